// Finding the user's sending numbers at start-up: the reader's numbers() over the 1M-message history, next
// to the floor: its query stepped bare on a plain connection. The query groups every message by line; there
// is no index on the line, so it reads the whole table whatever the reader does.

#include "BenchEnv.h"
#include "PeakMemory.h"

#include <HistoryTime.h>
#include <MessagesDB.h>
#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

const QDateTime kNow(QDate(2025, 3, 9), QTime(11, 0), Qt::UTC);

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

void BM_Numbers_Floor(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(BenchEnv::data().historyFile());
    const qint64 cutoff = HistoryTime::fromDateTime(kNow) - 7776000000000000LL;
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
BENCHMARK(BM_Numbers_Floor)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
