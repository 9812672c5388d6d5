// The GUI thread of the real application: how long it goes without answering while a person works the
// window, and how soon the window shows its first frame. Each measurement starts `build-bench/parlane` on a
// prepared home with the GUI probe preloaded (GuiProbe.cpp, GuiDriver.cpp, GuiWatch.cpp), which goes through
// one phase and prints what it saw; the time of a row is the phase's longest block. The baselines of the
// first frame are the application on an empty home and, below it, an empty Qt Quick window.

#include "BenchData.h"
#include "BenchEnv.h"

#include <AppConfig.h>
#include <AppFolder.h>
#include <ListInfo.h>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <benchmark/benchmark.h>
#include <ctime>

namespace {

// The run: short pacing so that the hand-over is most of each text's time.
constexpr double kRunDelaySeconds = 1;
// What the scenario asks of the Messages substitute for every text: take this long to accept the script,
// and settle the message soon after.
constexpr double kHandOverSeconds = 3;
constexpr double kSettleSeconds = 0.5;

std::int64_t monotonicNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

struct Launch
{
    bool ok = false;
    QString error;
    QJsonObject result;
    double firstFrameMs = 0; // start of the process to its first frame
    double readyMs = 0; // start of the process to the list loaded, nothing loading
    double peopleShownMs = 0; // start of the process to the first person's row on screen
};

Launch launch(const QString &program, const QStringList &arguments, const QString &home, const QString &phase)
{
    const QByteArray prefix = "parlane-gui-probe: ";
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!home.isEmpty()) {
        env.insert(QStringLiteral("HOME"), home);
        // Where the generated home keeps the data folder, named as well: a Mac does not find it by HOME.
        env.insert(QStringLiteral("PARLANE_SUPPORT_FOLDER"), BenchData::supportFolder(home));
    }
    env.insert(QStringLiteral("LD_PRELOAD"), BenchEnv::guiProbeLibrary());
    env.insert(QStringLiteral("PARLANE_GUI_PROBE"), phase);
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardErrorFile(QProcess::nullDevice());
    Launch out;
    const std::int64_t started = monotonicNs();
    p.start(program, arguments);
    if (!p.waitForStarted(10000)) {
        out.error = QStringLiteral("could not start ") + program;
        return out;
    }
    QElapsedTimer limit;
    limit.start();
    while (!out.ok && out.error.isEmpty() && limit.elapsed() < 11 * 60 * 1000) {
        if (!p.canReadLine() && !p.waitForReadyRead(1000)) {
            if (p.state() == QProcess::NotRunning && !p.canReadLine())
                break;
            continue;
        }
        while (p.canReadLine()) {
            QByteArray line = p.readLine().trimmed();
            if (!line.startsWith(prefix))
                continue;
            line = line.mid(prefix.size());
            if (line.startsWith("result ")) {
                out.result = QJsonDocument::fromJson(line.mid(7)).object();
                out.ok = true;
            } else if (line.startsWith("failed ")) {
                out.error = QString::fromUtf8(line.mid(7));
            } else if (line.startsWith("on screen: ")) {
                std::fprintf(stderr, "gui-bench: %s\n", line.constData());
            }
        }
    }
    if (!out.ok && out.error.isEmpty())
        out.error = QStringLiteral("the probe gave no result (exit %1)").arg(p.exitCode());
    // What the application does after the phase is not measured.
    p.kill();
    p.waitForFinished(10000);
    if (out.ok) {
        const auto since = [&](const char *key) {
            const double at = out.result.value(QLatin1String(key)).toDouble();
            return at > 0 ? (at - double(started)) / 1e6 : 0.0;
        };
        out.firstFrameMs = since("first_frame_at_ns");
        out.readyMs = since("ready_at_ns");
        out.peopleShownMs = since("people_shown_at_ns");
    }
    return out;
}

// The settings of a user who accepted the terms, chose a sending number and looks at "All Contacts": the
// window opens on it with no sheet in front.
void prepareSettings(const QString &home, const QString &phase)
{
    AppFolder::setApplicationSupportFolder(BenchData::supportFolder(home));
    AppConfig c;
    c.senderNumber = BenchData::senderNumber();
    c.selectedListId = kAllContactsID;
    c.termsAccepted = QStringLiteral("1");
    c.termsAcceptedAt = 760000000.0;
    if (phase == QLatin1String("run")) {
        c.delayMin = kRunDelaySeconds;
        c.delayMax = kRunDelaySeconds;
        // Any time of day is a sending hour.
        c.sendingStart = QStringLiteral("00:00");
        c.sendingEnd = QStringLiteral("23:59");
        c.templates.insert(kAllContactsID, QStringLiteral("Hi {first_name}, this is a test of the run."));
    }
    QFile::remove(AppFolder::configFile());
    c.save();
}

void copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(file));
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(file, target);
    }
}

// A run writes into the history (the substitute records each text) and into the run logs, so it gets a
// home of its own: the address book, the logs and a copy of the history, with the substitute's scenario.
class RunHome
{
public:
    RunHome(int people, qint64 messages)
        : m_source(BenchEnv::data().home(people, messages))
        , m_home(QDir(BenchEnv::data().root()).filePath(QStringLiteral("scratch-run")))
    {
        QDir(m_home).removeRecursively();
        copyTree(BenchData::contactsFolder(m_source), BenchData::contactsFolder(m_home));
        const QString history = QDir(m_home).filePath(QStringLiteral("Library/Messages/chat.db"));
        QDir().mkpath(QFileInfo(history).absolutePath());
        const QString shared = BenchEnv::data().historyFile(messages);
        for (const char *suffix : { "", "-wal" }) {
            if (QFileInfo::exists(shared + QLatin1String(suffix)))
                QFile::copy(shared + QLatin1String(suffix), history + QLatin1String(suffix));
        }
        writeScenario(QDir(m_home).filePath(QStringLiteral("Library/Messages/messages-sim.json")));
    }
    ~RunHome() { QDir(m_home).removeRecursively(); }

    QString path() const { return m_home; }

    // Before each launch: the run logs as generated, so every launch starts with nobody sent.
    void reset()
    {
        QDir(BenchData::logsFolder(m_home)).removeRecursively();
        copyTree(BenchData::logsFolder(m_source), BenchData::logsFolder(m_home));
    }

    // How long the substitute takes to accept one text in this home, timed from outside the application:
    // what a hand-over costs whoever waits for it.
    double handOverMs() const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LD_PRELOAD"));
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        p.start(BenchEnv::messagesProgram(), { QStringLiteral("--home"), m_home });
        if (!p.waitForStarted(10000))
            return -1;
        p.write("tell application \"Messages\"\n"
                "    set targetAccount to 1st account whose service type = iMessage\n"
                "    set targetParticipant to participant \"+15550000199\" of targetAccount\n"
                "    send \"timing the hand-over\" to targetParticipant\n"
                "end tell\n");
        p.closeWriteChannel();
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            return -1;
        return double(t.nsecsElapsed()) / 1e6;
    }

private:
    static void writeScenario(const QString &path)
    {
        const QString line = BenchData::senderNumber();
        const QJsonObject scenario {
            { QLatin1String("lines"), QJsonArray { line } },
            { QLatin1String("registered"), QJsonArray { line } },
            { QLatin1String("selected"), QJsonArray { line } },
            { QLatin1String("default"),
                QJsonObject { { QLatin1String("handOverDelay"), kHandOverSeconds },
                    { QLatin1String("settleAfter"), kSettleSeconds },
                    { QLatin1String("outcome"), QLatin1String("delivered") } } },
        };
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(QJsonDocument(scenario).toJson());
    }

    QString m_source;
    QString m_home;
};

void report(benchmark::State &state, const QList<Launch> &runs, const QString &phase)
{
    auto mean = [&](const std::function<double(const Launch &)> &f) {
        double sum = 0;
        for (const Launch &l : runs)
            sum += f(l);
        return runs.isEmpty() ? 0.0 : sum / double(runs.size());
    };
    auto value = [](const Launch &l, const char *key) { return l.result.value(QLatin1String(key)).toDouble(); };
    state.counters["first_frame_ms"] = mean([](const Launch &l) { return l.firstFrameMs; });
    state.counters["ready_ms"] = mean([](const Launch &l) { return l.readyMs; });
    state.counters["startup_block_ms"] = mean([&](const Launch &l) { return value(l, "startup_block_ms"); });
    state.counters["after_first_frame_block_ms"]
        = mean([&](const Launch &l) { return value(l, "startup_block_after_first_frame_ms"); });
    state.counters["phase_ms"] = mean([&](const Launch &l) { return value(l, "phase_ms"); });
    state.counters["probe_ms"] = mean([&](const Launch &l) { return value(l, "probe_ms"); });
    if (runs.isEmpty())
        return;
    // Each step's longest block: All Contacts and the group; the confirm and the run itself.
    const QJsonArray steps = runs.first().result.value(QLatin1String("steps")).toArray();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString name = steps.at(i).toObject().value(QLatin1String("name")).toString();
        state.counters[(QStringLiteral("step: ") + name).toStdString()] = mean([&](const Launch &l) {
            return l.result.value(QLatin1String("steps")).toArray().at(i).toObject().value(QLatin1String("block_ms")).toDouble();
        });
    }
    QStringList labels;
    const QJsonObject &r = runs.first().result;
    if (r.contains(QLatin1String("group")))
        labels << QStringLiteral("group \"%1\" (%2)")
                      .arg(r.value(QLatin1String("group")).toString(), r.value(QLatin1String("group_count")).toString());
    if (r.contains(QLatin1String("run_status")))
        labels << r.value(QLatin1String("run_status")).toString();
    if (r.value(QLatin1String("loading_objects")).toInt() == 0 && phase != QLatin1String("empty"))
        labels << QStringLiteral("no loading property found");
    for (const QJsonValue &n : r.value(QLatin1String("notes")).toArray())
        labels << n.toString();
    state.SetLabel(labels.join(QLatin1String("; ")).toStdString());
}

// The file cache, fonts and shaders warm once per process, before the first measured launch.
bool firstOfProcess(const QString &key)
{
    static QSet<QString> warmed;
    if (warmed.contains(key))
        return false;
    warmed.insert(key);
    return true;
}

void BM_Gui(benchmark::State &state, const char *phaseName)
{
    const QString phase = QString::fromLatin1(phaseName);
    const int people = int(state.range(0));
    const qint64 messages = state.range(1);
    std::optional<RunHome> runHome;
    const BenchData &data = people > BenchEnv::data().readOptions().people ? BenchEnv::largeData() : BenchEnv::data();
    QString home = data.home(people, messages);
    if (!QFileInfo::exists(BenchData::contactsFolder(home))) {
        state.SkipWithError(("no home at " + home + " (bench/run generates it)").toStdString().c_str());
        return;
    }
    if (phase == QLatin1String("run")) {
        runHome.emplace(people, messages);
        home = runHome->path();
        state.counters["substitute_hand_over_ms"] = runHome->handOverMs();
    }
    auto once = [&] {
        if (runHome)
            runHome->reset();
        prepareSettings(home, phase);
        return launch(BenchEnv::appProgram(), {}, home, phase);
    };
    if (firstOfProcess(QStringLiteral("%1/%2/%3").arg(phase).arg(people).arg(messages)))
        once();
    QList<Launch> runs;
    for (auto _ : state) {
        const Launch l = once();
        if (!l.ok) {
            state.SkipWithError(l.error.toStdString().c_str());
            break;
        }
        const char *key = phase == QLatin1String("startup") ? "startup_block_ms" : "block_ms";
        state.SetIterationTime(l.result.value(QLatin1String(key)).toDouble() / 1000.0);
        runs.append(l);
    }
    report(state, runs, phase);
}

void BM_Gui_EmptyWindow(benchmark::State &state)
{
    const QStringList args { QStringLiteral("--no-probe") };
    if (firstOfProcess(QStringLiteral("empty")))
        launch(BenchEnv::windowProgram(), args, QString(), QStringLiteral("empty"));
    QList<Launch> runs;
    for (auto _ : state) {
        const Launch l = launch(BenchEnv::windowProgram(), args, QString(), QStringLiteral("empty"));
        if (!l.ok) {
            state.SkipWithError(l.error.toStdString().c_str());
            break;
        }
        state.SetIterationTime(l.firstFrameMs / 1000.0);
        runs.append(l);
    }
    report(state, runs, QStringLiteral("empty"));
}

// The application's own baseline: its window on the home of someone who never ran it, with nothing to read
// (no address book, no history, no settings; it opens on the terms).
void BM_Gui_EmptyHome(benchmark::State &state)
{
    const QString home = QDir(BenchEnv::data().root()).filePath(QStringLiteral("scratch-empty"));
    auto once = [&] {
        QDir(home).removeRecursively();
        QDir().mkpath(home);
        return launch(BenchEnv::appProgram(), {}, home, QStringLiteral("empty"));
    };
    if (firstOfProcess(QStringLiteral("empty home")))
        once();
    QList<Launch> runs;
    for (auto _ : state) {
        const Launch l = once();
        if (!l.ok) {
            state.SkipWithError(l.error.toStdString().c_str());
            break;
        }
        state.SetIterationTime(l.firstFrameMs / 1000.0);
        runs.append(l);
    }
    QDir(home).removeRecursively();
    report(state, runs, QStringLiteral("empty"));
}

// Start-up against its budgets, beside the bare window in the same run: each iteration starts the empty
// Qt Quick window and then the application on the home (a second start: the first of the process is a
// warm-up), and reports the first frame of each and their ratio, how long until the people show, the
// longest block between the first frame and the people, and the application's peak memory.
void BM_Gui_StartupBudgets(benchmark::State &state)
{
    const int people = int(state.range(0));
    const qint64 messages = state.range(1);
    const BenchData &data = people > BenchEnv::data().readOptions().people ? BenchEnv::largeData() : BenchEnv::data();
    const QString home = data.home(people, messages);
    if (!QFileInfo::exists(BenchData::contactsFolder(home))) {
        state.SkipWithError(("no home at " + home + " (bench/run generates it)").toStdString().c_str());
        return;
    }
    const QStringList bare { QStringLiteral("--no-probe") };
    auto once = [&] {
        prepareSettings(home, QStringLiteral("startup"));
        return launch(BenchEnv::appProgram(), {}, home, QStringLiteral("startup"));
    };
    if (firstOfProcess(QStringLiteral("budgets/%1/%2").arg(people).arg(messages))) {
        launch(BenchEnv::windowProgram(), bare, QString(), QStringLiteral("empty"));
        once();
    }
    QList<double> window, first, shown, block, memory;
    for (auto _ : state) {
        const Launch w = launch(BenchEnv::windowProgram(), bare, QString(), QStringLiteral("empty"));
        const Launch l = once();
        if (!w.ok || !l.ok) {
            state.SkipWithError((w.ok ? l.error : w.error).toStdString().c_str());
            break;
        }
        window.append(w.firstFrameMs);
        first.append(l.firstFrameMs);
        shown.append(l.peopleShownMs);
        block.append(l.result.value(QLatin1String("block_until_people_shown_ms")).toDouble());
        memory.append(l.result.value(QLatin1String("hwm_kib")).toDouble() / 1024.0);
        state.SetIterationTime(shown.last() / 1000.0);
    }
    const auto mean = [](const QList<double> &v) {
        double sum = 0;
        for (const double x : v)
            sum += x;
        return v.isEmpty() ? 0.0 : sum / double(v.size());
    };
    state.counters["bare_window_first_frame_ms"] = mean(window);
    state.counters["first_frame_ms"] = mean(first);
    state.counters["first_frame_over_bare"] = mean(window) > 0 ? mean(first) / mean(window) : 0.0;
    state.counters["people_shown_ms"] = mean(shown);
    state.counters["block_until_people_shown_ms"] = mean(block);
    state.counters["peak_memory_mib"] = mean(memory);
}

void homes(benchmark::internal::Benchmark *b)
{
    for (const int people : { 500, 2000, 5000 }) {
        for (const qint64 messages : { 100000, 1000000 })
            b->Args({ people, messages });
    }
}

} // namespace

#define PARLANE_GUI_BENCH(Name, phase)                                                                         \
    BENCHMARK_CAPTURE(BM_Gui, Name, phase)                                                                     \
        ->ComputeStatistics("min", BenchEnv::fastest)                                                          \
        ->Apply(homes)                                                                                         \
        ->UseManualTime()                                                                                      \
        ->Unit(benchmark::kMillisecond)                                                                        \
        ->Iterations(1)

// Applying the largest list and typing, on the largest address book.
#define PARLANE_GUI_BENCH_LARGE(Name, phase)                                                                   \
    BENCHMARK_CAPTURE(BM_Gui, Name, phase)                                                                     \
        ->ComputeStatistics("min", BenchEnv::fastest)                                                          \
        ->Args({ 20000, 1000000 })                                                                             \
        ->UseManualTime()                                                                                      \
        ->Unit(benchmark::kMillisecond)                                                                        \
        ->Iterations(1)

PARLANE_GUI_BENCH(Startup, "startup");
PARLANE_GUI_BENCH(Lists, "lists");
PARLANE_GUI_BENCH(Reload, "reload");
PARLANE_GUI_BENCH(Search, "search");
PARLANE_GUI_BENCH(Editor, "editor");
PARLANE_GUI_BENCH(Run, "run");
PARLANE_GUI_BENCH_LARGE(Lists, "lists");
PARLANE_GUI_BENCH_LARGE(Editor, "editor");
BENCHMARK(BM_Gui_StartupBudgets)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Args({ 5000, 1000000 })
    ->Args({ 20000, 5000000 })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_Gui_EmptyWindow)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_Gui_EmptyHome)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
