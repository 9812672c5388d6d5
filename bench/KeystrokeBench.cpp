// One keystroke in the compose pane's editor: setTemplate (store the template, write the settings file,
// render every person) and the update of the people list, next to the floor: rendering alone.

#include "BenchEnv.h"
#include "BenchModel.h"
#include "PeakMemory.h"

#include <QElapsedTimer>
#include <RecipientListModel.h>
#include <Templates.h>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

// Typing at the end of the default template: each keystroke adds or takes away a character, so every
// keystroke changes the text, the file and (through {first_name}) nothing about who gets which version.
QString typed(qint64 keystroke)
{
    return defaultTemplate() + (keystroke % 2 ? QStringLiteral(" :)") : QStringLiteral(" :"));
}

void BM_Keystroke(benchmark::State &state)
{
    BenchModel bench(BenchEnv::data(), int(state.range(0)));
    bench.pickPeople();
    AppModel &m = bench.model();
    // The recipients pane's list, as the screen binds it.
    RecipientListModel list;
    list.setController(m.recipients());
    qint64 rowsChanged = 0;
    QObject::connect(&list, &QAbstractItemModel::dataChanged,
        [&](const QModelIndex &from, const QModelIndex &to) { rowsChanged += to.row() - from.row() + 1; });
    const int resetsBefore = list.resets();
    qint64 k = 0;
    PeakMemory memory;
    for (auto _ : state) {
        const QString text = typed(k++);
        QElapsedTimer t;
        t.start();
        m.composer()->setTemplate(text);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    BenchEnv::reportMemory(state, memory);
    state.counters["people"] = benchmark::Counter(double(m.recipients()->recipients().size()));
    state.counters["rows_updated"] = benchmark::Counter(double(rowsChanged) / double(std::max<qint64>(1, k)));
    state.counters["resets"] = benchmark::Counter(double(list.resets() - resetsBefore));
}

// The model's half of the keystroke alone (store, write the settings file, render), without the list.
void BM_SetTemplate(benchmark::State &state)
{
    BenchModel bench(BenchEnv::data(), int(state.range(0)));
    bench.pickPeople();
    AppModel &m = bench.model();
    qint64 k = 0;
    PeakMemory memory;
    for (auto _ : state) {
        const QString text = typed(k++);
        QElapsedTimer t;
        t.start();
        m.composer()->setTemplate(text);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    BenchEnv::reportMemory(state, memory);
}

// The settings write of a keystroke on its own: 0 = encoding the record, 1 = encoding and the atomic
// replacement of the file.
void BM_SettingsWrite(benchmark::State &state)
{
    BenchModel bench(BenchEnv::data(), int(state.range(0)));
    bench.pickPeople();
    const AppConfig config = bench.model().config();
    const bool write = state.range(1) != 0;
    PeakMemory memory;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (write)
            config.save();
        else
            benchmark::DoNotOptimize(config.toJson().size());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    BenchEnv::reportMemory(state, memory);
    state.counters["bytes"] = benchmark::Counter(double(config.toJson().size()));
}

void BM_Keystroke_Floor(benchmark::State &state)
{
    BenchModel bench(BenchEnv::data(), int(state.range(0)));
    bench.pickPeople();
    AppModel &m = bench.model();
    const QList<Recipient> people = m.recipients()->recipients();
    const QMap<QString, QString> notes = m.config().notes;
    std::vector<QString> texts(people.size());
    qint64 k = 0;
    PeakMemory memory;
    for (auto _ : state) {
        const QString text = typed(k++);
        QElapsedTimer t;
        t.start();
        const QStringList vs = versions(text);
        for (qsizetype i = 0; i < people.size(); ++i) {
            const Recipient &r = people[i];
            texts[size_t(i)] = r.usable ? renderText(vs, r.phone, r.firstName, notes.value(r.id)) : QString();
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    BenchEnv::reportMemory(state, memory);
}

} // namespace

BENCHMARK(BM_Keystroke)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(2000)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);
BENCHMARK(BM_SetTemplate)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(2000)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);
BENCHMARK(BM_SettingsWrite)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->ArgsProduct({ { 2000 }, { 0, 1 } })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);
BENCHMARK(BM_Keystroke_Floor)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(2000)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);
