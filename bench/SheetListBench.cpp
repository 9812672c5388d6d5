// A spreadsheet of 100,000 people × 12 columns becoming the chosen list: from "Add Spreadsheet" to the
// people being in the list, with the longest time the GUI thread went without answering (GuiWatch) and the
// memory the list takes. The file is generated once per process, outside the timer; every round reads it
// afresh (a new model: nothing is kept from the round before).

#include "GuiWatch.h"
#include "PeakMemory.h"

#include <ManualClock.h>
#include <ModelFixture.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <RecipientsController.h>
#include <benchmark/benchmark.h>
#include <random>

namespace {

constexpr int kRows = 100'000;

// Twelve columns as a membership export has them; numbers unique, so every row is a person.
QByteArray members()
{
    static const QByteArray bytes = [] {
        std::mt19937 random(20270102);
        const char *firsts[] = { "Anna", "José", "Zoë", "Łukasz", "Siobhán", "Matteo", "Åsa", "Noémie" };
        const char *lasts[] = { "Berg", "Müller", "Ørsted", "Nowak", "O'Brien", "Rossi", "Lindqvist", "Lambert" };
        QByteArray out = "Member no,First name,Last name,Mobile,Email,Joined,Fee,Team,Table,Pickup time,City,Note\r\n";
        out.reserve(kRows * 120);
        for (int i = 0; i < kRows; ++i) {
            out += QByteArray::number(1000 + i) + ',' + firsts[random() % 8] + ',' + lasts[random() % 8] + ",+49 17"
                + QByteArray::number(int(random() % 10)) + ' ' + QByteArray::number(1000000 + i) + ",member"
                + QByteArray::number(i) + "@example.org,2021-03-0" + QByteArray::number(1 + i % 9) + ','
                + QByteArray::number(i % 50) + ".50,U1" + QByteArray::number(i % 5) + ',' + QByteArray::number(i % 40)
                + ",1" + QByteArray::number(i % 10) + ":30,Berlin,\"says \"\"hi\"\"\"\r\n";
        }
        return out;
    }();
    return bytes;
}

void BM_SpreadsheetBecomesList(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("Members.csv"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(members());
    }
    double longestBlockMs = 0;
    qint64 memory = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<ModelFixture>();
        AppModel &m = fixture->makeModel();
        m.composer()->setTemplate(QStringLiteral("Hi {first_name}, table {Table}, at {pickup_time|noon}."));
        ManualClock::drain();
        QCoreApplication::processEvents();
        GuiWatch watch;
        PeakMemory peak;
        state.ResumeTiming();
        const std::int64_t from = GuiWatch::now();
        m.recipients()->addSpreadsheet(path);
        while (m.recipients()->loading() || m.recipients()->recipients().size() < kRows)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const std::int64_t to = GuiWatch::now();
        state.PauseTiming();
        longestBlockMs = std::max(longestBlockMs, double(watch.longestBlock(from, to)) / 1e6);
        memory = std::max(memory, peak.growth());
        fixture.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = benchmark::Counter(kRows);
    state.counters["longest_gui_block_ms"] = benchmark::Counter(longestBlockMs);
    state.counters["memory_MB"] = benchmark::Counter(double(memory) / (1024.0 * 1024.0));
    state.counters["file_MB"] = benchmark::Counter(double(members().size()) / (1024.0 * 1024.0));
}

} // namespace

BENCHMARK(BM_SpreadsheetBecomesList)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
