// Finding the user's sending numbers at start-up over the 1M-message history: the reader's numbers() (one
// pass over the messages, grouping as it goes), the same through the cache the application keeps while the
// history file is unchanged, next to the floor: that one pass stepped bare on a plain connection, the line
// read as bytes; and the plain GROUP BY the floor used to be (which sorts every message by line).

#include "BenchEnv.h"
#include "PeakMemory.h"

#include <HistoryTime.h>
#include <MessagesDB.h>
#include <QElapsedTimer>
#include <QFile>
#include <QTimeZone>
#include <SendingNumbers.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <sqlite3.h>
#include <vector>

namespace {

const QDateTime kNow(QDate(2025, 3, 9), QTime(11, 0), QTimeZone::utc());
constexpr qint64 kNinetyDays = 7776000000000000LL;

void BM_Numbers(benchmark::State &state)
{
    const QString path = BenchEnv::data().historyFile();
    qsizetype found = 0;
    PeakMemory memory;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        MessagesDB db(path);
        found = db.numbers(kNow).size();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    BenchEnv::reportMemory(state, memory);
    state.counters["numbers"] = benchmark::Counter(double(found));
}

// What a refresh costs once the history has been read and has not changed: the reader is opened (the
// access check) and the file's and -wal's sizes and times compared.
void BM_Numbers_Unchanged(benchmark::State &state)
{
    const QString path = BenchEnv::data().historyFile();
    {
        MessagesDB db(path);
        SendingNumbers::cached(db, kNow, path);
    }
    qsizetype found = 0;
    PeakMemory memory;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        MessagesDB db(path);
        found = SendingNumbers::cached(db, kNow, path).size();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    BenchEnv::reportMemory(state, memory);
    state.counters["numbers"] = benchmark::Counter(double(found));
}

// The least work for the same answer: one pass over every message's line, whether the user sent it, and its
// date, grouped into the few lines there are as the rows go by; the "tel:"/"P:"/"E:" prefix skipped in place.
void BM_Numbers_Floor(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(BenchEnv::data().historyFile());
    const qint64 cutoff = HistoryTime::fromDateTime(kNow) - kNinetyDays;
    struct Line
    {
        std::string text;
        qint64 count = 0;
        qint64 lastSent = std::numeric_limits<qint64>::min();
    };
    qsizetype found = 0;
    PeakMemory memory;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        sqlite3 *db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT destination_caller_id, is_from_me, date FROM message", -1, &stmt, nullptr);
        std::vector<Line> lines;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            if (sqlite3_column_type(stmt, 0) != SQLITE_TEXT)
                continue;
            const char *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
            int n = sqlite3_column_bytes(stmt, 0);
            for (const char *prefix : { "tel:", "p:", "e:" }) {
                const int k = int(std::strlen(prefix));
                if (n >= k && qstrnicmp(text, prefix, uint(k)) == 0) {
                    text += k;
                    n -= k;
                    break;
                }
            }
            if (n == 0 || *text != '+')
                continue;
            auto it = std::find_if(lines.begin(), lines.end(), [&](const Line &l) {
                return l.text.size() == size_t(n) && std::memcmp(l.text.data(), text, size_t(n)) == 0;
            });
            if (it == lines.end())
                it = lines.insert(lines.end(), Line { std::string(text, size_t(n)) });
            ++it->count;
            if (sqlite3_column_int64(stmt, 1) == 1 && sqlite3_column_type(stmt, 2) == SQLITE_INTEGER)
                it->lastSent = std::max(it->lastSent, qint64(sqlite3_column_int64(stmt, 2)));
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        lines.erase(std::remove_if(lines.begin(), lines.end(), [&](const Line &l) { return l.lastSent < cutoff; }),
            lines.end());
        std::sort(lines.begin(), lines.end(),
            [](const Line &a, const Line &b) { return a.count != b.count ? a.count > b.count : a.text > b.text; });
        found = std::min<qsizetype>(6, qsizetype(lines.size()));
        benchmark::DoNotOptimize(lines.data());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    BenchEnv::reportMemory(state, memory);
    state.counters["numbers"] = benchmark::Counter(double(found));
}

// The plain GROUP BY, stepped bare: the floor as it used to be.
void BM_Numbers_GroupBy(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(BenchEnv::data().historyFile());
    const qint64 cutoff = HistoryTime::fromDateTime(kNow) - kNinetyDays;
    PeakMemory memory;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        sqlite3 *db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db,
            "SELECT destination_caller_id, COUNT(*) FROM message\n"
            "WHERE destination_caller_id LIKE '+%' GROUP BY 1\n"
            "HAVING MAX(CASE WHEN is_from_me = 1 THEN date END) >= ?\n"
            "ORDER BY 2 DESC LIMIT 6",
            -1, &stmt, nullptr);
        sqlite3_bind_int64(stmt, 1, cutoff);
        qint64 seen = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            seen += sqlite3_column_int64(stmt, 1);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        benchmark::DoNotOptimize(seen);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    BenchEnv::reportMemory(state, memory);
}

} // namespace

BENCHMARK(BM_Numbers)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK(BM_Numbers_Unchanged)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Numbers_Floor)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK(BM_Numbers_GroupBy)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
