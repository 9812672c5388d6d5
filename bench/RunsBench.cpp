// The Runs view's list: every run log of a logs folder summarised (the worker's read) and the view's model
// filled from it (the read and the rows applied on the GUI thread), over 1,000 logs of 60 entries each with
// 300 opt-outs, generated from a fixed seed in the process before anything is timed; next to the floor, the
// bytes of every log read.

#include "BenchEnv.h"
#include "PeakMemory.h"

#include <AppFolder.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <RunLog.h>
#include <RunSummary.h>
#include <RunsModel.h>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <random>

namespace {

constexpr int kEntries = 60;
constexpr int kOptOuts = 300;

struct Logs
{
    QTemporaryDir home;
    QString folder;
    QList<OptOut> optOuts;
};

// `runs` logs as a year of runs leaves them: 60 people a run (the most one run sends), mostly sent, some not
// confirmed, failed or skipped, now and then a detail with a comma and quotes.
const Logs &logs(int runs)
{
    static std::map<int, std::unique_ptr<Logs>> made;
    std::unique_ptr<Logs> &l = made[runs];
    if (l)
        return *l;
    l = std::make_unique<Logs>();
    AppFolder::setApplicationSupportFolder(l->home.path());
    l->folder = AppFolder::logsFolder();
    std::mt19937 random(20270102);
    const char *statuses[] = { "sent", "sent", "sent", "sent", "sent", "sent", "sent_unverified", "failed", "skipped" };
    const QDateTime start(QDate(2025, 1, 1), QTime(9, 0), QTimeZone::utc());
    QList<std::pair<QString, QDateTime>> texted;
    for (int r = 0; r < runs; ++r) {
        const QString runName
            = QStringLiteral("List %1 %2").arg(r % 40).arg(start.addDays(r / 3).date().toString(Qt::ISODate));
        QByteArray text = (RunLogFormat::header() + QLatin1Char('\n')).toUtf8();
        QDateTime t = start.addDays(r / 3).addSecs((r % 3) * 4 * 3600);
        for (int p = 0; p < kEntries; ++p) {
            t = t.addSecs(30 + int(random() % 30));
            LogEntry e;
            e.time = t;
            e.runName = runName;
            e.name = QStringLiteral("Person %1").arg(p);
            e.phone = QStringLiteral("+1555%1").arg(1000000 + random() % 5000, 7, 10, QLatin1Char('0'));
            e.service = QStringLiteral("iMessage");
            e.line = QStringLiteral("+15559876543");
            e.status = QString::fromLatin1(statuses[random() % 9]);
            if (p % 10 == 0)
                e.detail = QStringLiteral("Messages said \"not delivered\", then sent");
            text += RunLogFormat::line(e).toUtf8();
            if (e.countsAsSent())
                texted.append({ e.phone, t });
        }
        QFile f(QDir(l->folder).filePath(RunLogFormat::fileName(runName)));
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            throw std::runtime_error("could not write a run log");
    }
    for (int i = 0; i < kOptOuts && !texted.isEmpty(); ++i) {
        const auto &[phone, at] = texted.at(qsizetype(random() % texted.size()));
        l->optOuts.append(OptOut { phone, QString(), QStringLiteral("STOP"), at.addSecs(900), at.addSecs(960), {} });
    }
    return *l;
}

template<typename Body> void timed(benchmark::State &state, Body body)
{
    double best = 1e9;
    PeakMemory memory;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const qsizetype counted = body();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1e3);
        best = std::min(best, ms);
        state.counters["runs"] = double(counted);
    }
    BenchEnv::reportMemory(state, memory);
    state.counters["best_ms"] = best;
}

// The worker's read: every log parsed and counted, the opt-outs given to the runs they answered.
void BM_RunSummaries(benchmark::State &state)
{
    const Logs &l = logs(int(state.range(0)));
    timed(state, [&] { return RunSummary::readAll(l.folder, l.optOuts).size(); });
}

// The view's list until its rows are there: the read on the model's worker, the lists' names matched and
// the rows applied on the GUI thread.
void BM_RunsListed(benchmark::State &state)
{
    const Logs &l = logs(int(state.range(0)));
    AppFolder::setApplicationSupportFolder(l.home.path());
    timed(state, [&] {
        RunsModel model;
        QCoro::waitFor(model.refreshTask());
        return model.rowCount();
    });
}

// The floor: the bytes of every log read.
void BM_RunSummaries_Floor(benchmark::State &state)
{
    const Logs &l = logs(int(state.range(0)));
    timed(state, [&] {
        const QDir dir(l.folder);
        qsizetype bytes = 0, files = 0;
        for (const QString &name : dir.entryList({ QStringLiteral("*.csv") }, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                bytes += f.readAll().size();
            ++files;
        }
        state.counters["MB"] = double(bytes) / 1e6;
        return files;
    });
}

} // namespace

BENCHMARK(BM_RunSummaries)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunsListed)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunSummaries_Floor)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
