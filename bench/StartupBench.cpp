// Start-up to the first full frame of the main window: the application itself on a prepared home (5,000 or
// 2,000 contacts, the 1M-message history), with the frame probe preloaded, timed from the start of the
// process to the first frame built after the model finished starting up; next to the floor, an empty
// Qt Quick window's first frame.

#include "BenchData.h"
#include "BenchEnv.h"

#include <AppConfig.h>
#include <AppFolder.h>
#include <ListInfo.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <benchmark/benchmark.h>

namespace {

struct Launch
{
    double seconds = 0; // start of the process to the awaited frame
    double firstSeconds = 0; // start of the process to its first frame
    double hwmKiB = 0;
    bool ok = false;
};

Launch launch(const QString &home, bool empty)
{
    const QByteArray prefix = "parlane-probe: ";
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!empty) {
        env.insert(QStringLiteral("HOME"), home);
        // Where the generated home keeps the data folder, named as well: a Mac does not find it by HOME.
        env.insert(QStringLiteral("PARLANE_SUPPORT_FOLDER"), BenchData::supportFolder(home));
        env.insert(QStringLiteral("LD_PRELOAD"), BenchEnv::probeLibrary());
    }
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardErrorFile(QProcess::nullDevice());
    Launch out;
    QElapsedTimer t;
    t.start();
    p.start(empty ? BenchEnv::windowProgram() : BenchEnv::appProgram(), QStringList());
    if (!p.waitForStarted(10000))
        return out;
    while (p.state() != QProcess::NotRunning || p.bytesAvailable()) {
        if (!p.canReadLine() && !p.waitForReadyRead(60000) && !p.canReadLine())
            break;
        while (p.canReadLine()) {
            QByteArray line = p.readLine().trimmed();
            if (!line.startsWith(prefix))
                continue;
            line = line.mid(prefix.size());
            if (line == "first")
                out.firstSeconds = double(t.nsecsElapsed()) / 1e9;
            else if (line == "full") {
                out.seconds = double(t.nsecsElapsed()) / 1e9;
                out.ok = true;
            } else if (line.startsWith("hwm ")) {
                out.hwmKiB = line.mid(4).toDouble();
                p.kill(); // what the application does after its frame is not measured
            }
        }
    }
    p.waitForFinished(10000);
    return out;
}

// The settings of a user who accepted the terms, chose a sending number and looks at "All Contacts": the
// main window opens straight onto the list, with no sheet in front.
void prepareHome(const QString &home)
{
    AppFolder::setApplicationSupportFolder(BenchData::supportFolder(home));
    AppConfig c;
    c.senderNumber = BenchData::senderNumber();
    c.selectedListId = kAllContactsID;
    c.termsAccepted = QStringLiteral("1");
    c.termsAcceptedAt = 760000000.0;
    QFile::remove(AppFolder::configFile());
    c.save();
}

void report(benchmark::State &state, const QList<Launch> &runs)
{
    double first = 0, hwm = 0;
    for (const Launch &l : runs) {
        first += l.firstSeconds;
        hwm = std::max(hwm, l.hwmKiB);
    }
    state.counters["first_frame_ms"] = benchmark::Counter(runs.isEmpty() ? 0 : first * 1000 / double(runs.size()));
    state.counters["rss_peak_MiB"] = benchmark::Counter(hwm / 1024.0);
    state.counters["op_peak_MiB"] = benchmark::Counter(hwm / 1024.0); // the whole process is the operation
}

void run(benchmark::State &state, const QString &home, bool empty)
{
    QList<Launch> runs;
    launch(home, empty); // warm the file cache and the shader and font caches
    for (auto _ : state) {
        const Launch l = launch(home, empty);
        if (!l.ok) {
            state.SkipWithError("the window showed no full frame");
            break;
        }
        state.SetIterationTime(l.seconds);
        runs.append(l);
    }
    report(state, runs);
}

void BM_Startup(benchmark::State &state)
{
    const QString home = BenchEnv::data().home(int(state.range(0)));
    prepareHome(home);
    run(state, home, false);
}

void BM_Startup_Floor(benchmark::State &state)
{
    run(state, QString(), true);
}

} // namespace

BENCHMARK(BM_Startup)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(2000)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_Startup_Floor)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
