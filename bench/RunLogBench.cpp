// Reading a run log: loadLog and sentPhones over logs of 1,000 and 10,000 lines, next to the floor: reading
// the file's bytes; and, for scale, what making every entry a record of texts costs (or the set of numbers)
// from fields already split and decoded.

#include "BenchEnv.h"
#include "PeakMemory.h"

#include <AppFolder.h>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTimeZone>
#include <RunLog.h>
#include <benchmark/benchmark.h>

namespace {

const QDateTime kReadingTime(QDate(2025, 3, 9), QTime(11, 0), QTimeZone::utc());

QString runNameFor(qint64 entries)
{
    return entries >= BenchEnv::data().readOptions().logEntries ? BenchData::bigLogRunName() : BenchData::smallLogRunName();
}

void useHome()
{
    AppFolder::setApplicationSupportFolder(BenchData::supportFolder(BenchEnv::data().home(5000)));
}

// Times `read` of the log for the benchmark's size, and reports `count` of its answer under `counter`.
template<typename Read, typename Count>
void timeReading(benchmark::State &state, const char *counter, Read read, Count count)
{
    useHome();
    const QString runName = runNameFor(state.range(0));
    qsizetype counted = 0;
    double best = 1e9;
    PeakMemory memory;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // Kept past the timer, as in the floors: freeing what was read is not part of reading it.
        const auto answer = read(runName);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
        counted = count(answer);
    }
    BenchEnv::reportMemory(state, memory);
    state.counters[counter] = benchmark::Counter(double(counted));
    state.counters["best_ms"] = best;
}

// The engine's reader: every entry a record of texts with its identifier.
void BM_LoadLog(benchmark::State &state)
{
    timeReading(
        state, "entries", [](const QString &runName) { return loadLog(runName, kReadingTime); },
        [](const QList<LogEntry> &read) { return read.size(); });
}

// The list load's: the numbers of the entries that count as sent.
void BM_SentPhones(benchmark::State &state)
{
    timeReading(
        state, "numbers", [](const QString &runName) { return sentPhones(runName); },
        [](const QSet<QString> &read) { return read.size(); });
}

// The floor: the file's bytes read.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void BM_LoadLog_Floor(benchmark::State &state)
{
    useHome();
    const QString path = runLogPath(runNameFor(state.range(0)));
    double best = 1e9;
    PeakMemory memory;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const QByteArray bytes = readBytes(path);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
        benchmark::DoNotOptimize(bytes.size());
    }
    BenchEnv::reportMemory(state, memory);
    state.counters["best_ms"] = best;
}

// A reader and the floor in turn, one call of each per iteration, which goes first alternating: on a machine
// whose speed drifts, both meet the same moments. The time is the reader's; "floor_ms" is the floor's mean,
// "ratio" the reader's total over the floor's, "best_ratio" the reader's fastest call over the floor's.
template<typename Read>
void timePaired(benchmark::State &state, Read read)
{
    useHome();
    const QString runName = runNameFor(state.range(0));
    const QString path = runLogPath(runName);
    // Both run a while first: the allocator settles how it hands out buffers of the file's size only after
    // the first ones were given back, and until then the floor's first reads fault in fresh pages.
    for (int i = 0; i < 50; ++i) {
        benchmark::DoNotOptimize(read(runName).size());
        benchmark::DoNotOptimize(readBytes(path).size());
    }
    double reads = 0, floors = 0, bestRead = 1e9, bestFloor = 1e9;
    qint64 calls = 0;
    PeakMemory memory;
    for (auto _ : state) {
        double readTime = 0;
        for (int half = 0; half < 2; ++half) {
            QElapsedTimer t;
            t.start();
            if ((half == 0) == (calls % 2 == 0)) {
                const auto answer = read(runName);
                readTime = double(t.nsecsElapsed()) / 1e6;
                benchmark::DoNotOptimize(answer.size());
            } else {
                const QByteArray bytes = readBytes(path);
                const double floorTime = double(t.nsecsElapsed()) / 1e6;
                benchmark::DoNotOptimize(bytes.size());
                floors += floorTime;
                bestFloor = std::min(bestFloor, floorTime);
            }
        }
        ++calls;
        reads += readTime;
        bestRead = std::min(bestRead, readTime);
        state.SetIterationTime(readTime / 1e3);
    }
    BenchEnv::reportMemory(state, memory);
    state.counters["floor_ms"] = calls ? floors / double(calls) : 0.0;
    state.counters["ratio"] = floors > 0 ? reads / floors : 0.0;
    state.counters["best_ratio"] = bestFloor < 1e9 ? bestRead / bestFloor : 0.0;
}

void BM_LoadLog_Paired(benchmark::State &state)
{
    timePaired(state, [](const QString &runName) { return loadLog(runName, kReadingTime); });
}

void BM_SentPhones_Paired(benchmark::State &state)
{
    timePaired(state, [](const QString &runName) { return sentPhones(runName); });
}

// The log's fields, split and kept as bytes, for the answer floors below.
QList<QList<QByteArray>> splitFields(const QString &runName)
{
    QList<QList<QByteArray>> rows;
    const QList<LogEntry> entries = loadLog(runName, kReadingTime);
    for (const LogEntry &e : entries) {
        rows.append({ QByteArray::number(e.time.toMSecsSinceEpoch()), e.runName.toUtf8(), e.name.toUtf8(),
            e.phone.toUtf8(), e.service.toUtf8(), e.line.toUtf8(), e.status.toUtf8(), e.detail.toUtf8() });
    }
    return rows;
}

// The entries alone: for each line a fresh identifier, its time, its own two texts (name and number) and the
// texts it shares with the line before; what remains of loadLog once the bytes are read and split.
void BM_LoadLog_Entries(benchmark::State &state)
{
    useHome();
    const QList<QList<QByteArray>> rows = splitFields(runNameFor(state.range(0)));
    PeakMemory memory;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QList<LogEntry> out;
        out.reserve(rows.size());
        QString shared[8];
        QByteArray sharedBytes[8];
        for (const QList<QByteArray> &r : rows) {
            LogEntry &e = out.emplaceBack();
            e.time = QDateTime::fromMSecsSinceEpoch(r[0].toLongLong(), QTimeZone::utc());
            e.name = QString::fromUtf8(r[2]);
            e.phone = QString::fromUtf8(r[3]);
            QString *fields[] = { &e.runName, &e.service, &e.line, &e.status, &e.detail };
            const int columns[] = { 1, 4, 5, 6, 7 };
            for (int k = 0; k < 5; ++k) {
                const int c = columns[k];
                if (r[c] != sharedBytes[c]) {
                    sharedBytes[c] = r[c];
                    shared[c] = QString::fromUtf8(r[c]);
                }
                *fields[k] = shared[c];
            }
        }
        benchmark::DoNotOptimize(out.size());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    BenchEnv::reportMemory(state, memory);
}

// The set alone: the numbers of the sent lines, each made into a text once.
void BM_SentPhones_Set(benchmark::State &state)
{
    useHome();
    QList<QByteArray> sent;
    for (const QList<QByteArray> &r : splitFields(runNameFor(state.range(0)))) {
        if (r[6].startsWith("sent"))
            sent.append(r[3]);
    }
    PeakMemory memory;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QSet<QString> out;
        QSet<QByteArray> seen;
        for (const QByteArray &phone : sent) {
            if (!seen.contains(phone)) {
                seen.insert(phone);
                out.insert(QString::fromUtf8(phone));
            }
        }
        benchmark::DoNotOptimize(out.size());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    BenchEnv::reportMemory(state, memory);
}

} // namespace

BENCHMARK(BM_LoadLog_Entries)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SentPhones_Set)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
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
BENCHMARK(BM_LoadLog_Paired)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SentPhones_Paired)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLog_Floor)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
