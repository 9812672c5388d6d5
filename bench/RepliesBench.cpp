// Refreshing who replied to a 1,000-person run on the 1M-message history, as the window's worker does it:
// the run logs read, the history's stamp taken, then one lookup per text of the run (its replies in the
// person's one-to-one chats, from just before the text on) in one read transaction. Next to its floor: the
// same lookups, the same statement, in a bare loop on a plain connection, the log already in memory.

#include "BenchEnv.h"
#include "PeakMemory.h"

#include <AppFolder.h>
#include <HistoryTime.h>
#include <MessagesDB.h>
#include <Phone.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>
#include <ReplyScan.h>
#include <RunLog.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

const QDateTime kNow(QDate(2025, 3, 9), QTime(11, 0), QTimeZone::utc());
const QString kRun = QStringLiteral("Replies bench run");
constexpr int kPeople = 1000;

// A logs folder holding one run of 1,000 people: the first texts to 1,000 numbers of the benchmark's
// long run log, times and all.
struct RunFolder
{
    QTemporaryDir dir;
    QList<LogEntry> entries;

    RunFolder()
    {
        AppFolder::setApplicationSupportFolder(BenchData::supportFolder(BenchEnv::data().home(5000)));
        QSet<QString> seen;
        for (const LogEntry &e : loadLog(BenchData::bigLogRunName(), kNow)) {
            if (!e.countsAsSent() || seen.contains(e.phone))
                continue;
            seen.insert(e.phone);
            LogEntry copy = e;
            copy.runName = kRun;
            entries.append(copy);
            if (entries.size() == kPeople)
                break;
        }
        QString text = RunLogFormat::header();
        for (const LogEntry &e : std::as_const(entries))
            text += RunLogFormat::line(e);
        QFile f(QDir(dir.path()).filePath(RunLogFormat::fileName(kRun)));
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
    }
};

void BM_RepliesRefresh(benchmark::State &state)
{
    const QString path = BenchEnv::data().historyFile();
    RunFolder run;
    qsizetype replied = 0;
    PeakMemory memory;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const ReplyScan::Stamp stamp = ReplyScan::Stamp::of(path, run.dir.path(), kRun);
        MessagesDB db(path);
        const ReplyScan scan = ReplyScan::of(db, kRun, run.dir.path(), kNow);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(stamp);
        replied = scan.replies.size();
    }
    BenchEnv::reportMemory(state, memory);
    state.counters["texts"] = benchmark::Counter(double(run.entries.size()));
    state.counters["replied"] = benchmark::Counter(double(replied));
}

// What a refresh costs while nothing changed: the stamps of the history and of the run logs, compared.
void BM_RepliesRefresh_Unchanged(benchmark::State &state)
{
    const QString path = BenchEnv::data().historyFile();
    RunFolder run;
    const ReplyScan::Stamp last = ReplyScan::Stamp::of(path, run.dir.path(), kRun);
    bool same = false;
    PeakMemory memory;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        same = ReplyScan::Stamp::of(path, run.dir.path(), kRun) == last;
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    BenchEnv::reportMemory(state, memory);
    state.counters["unchanged"] = benchmark::Counter(same ? 1 : 0);
}

void BM_RepliesRefresh_Floor(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(BenchEnv::data().historyFile());
    RunFolder run;
    struct Text
    {
        std::vector<QByteArray> handles;
        qint64 since;
    };
    std::vector<Text> texts;
    for (const LogEntry &e : std::as_const(run.entries)) {
        Text t { {}, HistoryTime::fromDateTime(e.time) - 120LL * 1000000000LL };
        for (const QString &h : phoneHandleVariants(e.phone))
            t.handles.push_back(h.toUtf8());
        texts.push_back(t);
    }
    qsizetype replied = 0;
    PeakMemory memory;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        sqlite3 *db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db,
            "SELECT m.date, m.is_from_me, m.text, m.ROWID FROM handle h\n"
            "JOIN chat_handle_join ch ON ch.handle_id = h.ROWID\n"
            "JOIN chat c ON c.ROWID = ch.chat_id AND c.style = 45\n"
            "JOIN chat_message_join j ON j.chat_id = c.ROWID AND j.message_date >= ?\n"
            "JOIN message m ON m.ROWID = j.message_id\n"
            "WHERE h.id IN (?,?,?)\nORDER BY j.message_date, j.message_id",
            -1, &stmt, nullptr);
        replied = 0;
        for (const Text &text : texts) {
            sqlite3_bind_int64(stmt, 1, text.since);
            for (int i = 0; i < 3; ++i) {
                const QByteArray &h = text.handles[size_t(std::min<int>(i, int(text.handles.size()) - 1))];
                sqlite3_bind_text(stmt, i + 2, h.constData(), int(h.size()), SQLITE_STATIC);
            }
            bool any = false;
            while (sqlite3_step(stmt) == SQLITE_ROW)
                any = any || sqlite3_column_int64(stmt, 1) == 0;
            replied += any;
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    BenchEnv::reportMemory(state, memory);
    state.counters["texts"] = benchmark::Counter(double(texts.size()));
    state.counters["replied"] = benchmark::Counter(double(replied));
}

} // namespace

BENCHMARK(BM_RepliesRefresh)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepliesRefresh_Unchanged)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepliesRefresh_Floor)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
