// Reading a run log: loadLog and sentPhones over logs of 1,000 and 10,000 lines, next to the floor: reading
// the file's bytes.

#include "BenchEnv.h"
#include "PeakMemory.h"

#include <AppFolder.h>
#include <QElapsedTimer>
#include <QFile>
#include <RunLog.h>
#include <benchmark/benchmark.h>

namespace {

const QDateTime kReadingTime(QDate(2025, 3, 9), QTime(11, 0), Qt::UTC);

QString batchFor(qint64 entries)
{
    return entries >= BenchEnv::data().readOptions().logEntries ? BenchData::bigLogBatch() : BenchData::smallLogBatch();
}

void useHome()
{
    AppFolder::setApplicationSupportFolder(BenchData::supportFolder(BenchEnv::data().home(5000)));
}

void BM_LoadLog(benchmark::State &state)
{
    useHome();
    const QString batch = batchFor(state.range(0));
    qsizetype entries = 0;
    PeakMemory memory;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        entries = loadLog(batch, kReadingTime).size();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    BenchEnv::reportMemory(state, memory);
    state.counters["entries"] = benchmark::Counter(double(entries));
}

void BM_SentPhones(benchmark::State &state)
{
    useHome();
    const QString batch = batchFor(state.range(0));
    qsizetype numbers = 0;
    PeakMemory memory;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        numbers = sentPhones(batch).size();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    BenchEnv::reportMemory(state, memory);
    state.counters["numbers"] = benchmark::Counter(double(numbers));
}

void BM_LoadLog_Floor(benchmark::State &state)
{
    useHome();
    const QString path = logFileURL(batchFor(state.range(0)));
    PeakMemory memory;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(f.readAll().size());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    BenchEnv::reportMemory(state, memory);
}

} // namespace

BENCHMARK(BM_LoadLog)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SentPhones)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLog_Floor)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
