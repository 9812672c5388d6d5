// Listing the groups with their member counts: cold (a fresh store, so the address book is read and
// parsed inside the call, as at start-up) and warm (files unchanged since the last read), next to the floor:
// one parse of the address book.

#include "BenchEnv.h"
#include "PeakMemory.h"

#include <ContactsService.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <VCardBook.h>
#include <VCardContactStore.h>
#include <VCardParser.h>
#include <benchmark/benchmark.h>

namespace {

QString contactsOf(int people)
{
    return BenchData::contactsFolder(BenchEnv::data().home(people));
}

void BM_Groups_Cold(benchmark::State &state)
{
    const QString folder = contactsOf(int(state.range(0)));
    qsizetype lists = 0;
    PeakMemory memory;
    for (auto _ : state) {
        ContactsService service(std::make_unique<VCardContactStore>(folder));
        QElapsedTimer t;
        t.start();
        lists = service.lists().size();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    BenchEnv::reportMemory(state, memory);
    state.counters["groups"] = benchmark::Counter(double(lists));
}

void BM_Groups_Warm(benchmark::State &state)
{
    ContactsService service(std::make_unique<VCardContactStore>(contactsOf(int(state.range(0)))));
    service.lists();
    qsizetype lists = 0;
    PeakMemory memory;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        lists = service.lists().size();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    BenchEnv::reportMemory(state, memory);
    state.counters["groups"] = benchmark::Counter(double(lists));
}

void BM_Groups_Floor(benchmark::State &state)
{
    const QDir dir(contactsOf(int(state.range(0))));
    PeakMemory memory;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        VCardBook book;
        for (const QString &name : dir.entryList({ QStringLiteral("*.vcf") }, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                book.addFile(name, VCardParser::parse(f));
        }
        book.resolve();
        benchmark::DoNotOptimize(book.contacts().size());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    BenchEnv::reportMemory(state, memory);
}

} // namespace

BENCHMARK(BM_Groups_Cold)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(2000)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);
BENCHMARK(BM_Groups_Warm)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(2000)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);
BENCHMARK(BM_Groups_Floor)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(2000)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);
