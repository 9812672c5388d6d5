// Starts the real application again and again, several at once on a busy processor, each on a home with an
// address book, a history with replies (one of them a STOP), a run log and settings, and ends each through
// its own event loop at a random moment of its start-up. Two events that meet in one turn of the event loop
// (a look at the history asked for twice, a window's first frame and a read coming back) happen at random
// under load; none may crash the application.
//
//     PARLANE_RELIABILITY_STARTS=2000 PARLANE_RELIABILITY_AT_ONCE=8 PARLANE_RELIABILITY_BURNERS=8
//         ./build/tests/reliability/reliability_starts
//
// CTest runs a few dozen starts; PARLANE_RELIABILITY_SEED repeats a run's moments.
#include <HistoryTime.h>
#include <HistoryWriter.h>
#include <LogEntry.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <RunLog.h>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

const QString kApp = QStringLiteral(PARLANE_APP_PATH);
const QString kSim = QStringLiteral(PARLANE_SIM_PATH);
const QString kQuitAfter = QStringLiteral(PARLANE_QUIT_AFTER_PATH);
const QString kLine = QStringLiteral("+15559876543");

int setting(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

quint32 seed()
{
    static const quint32 s = quint32(setting("PARLANE_RELIABILITY_SEED", 20250314));
    return s;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool copyTree(const QString &from, const QString &to)
{
    const QDir source(from);
    for (const QFileInfo &e : source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(e.fileName());
        if (e.isDir()) {
            if (!QDir().mkpath(target) || !copyTree(e.filePath(), target))
                return false;
        } else if (!QFile::copy(e.filePath(), target)) {
            return false;
        }
    }
    return true;
}

// Keeps every core busy with arithmetic for as long as it lives.
class Burners
{
public:
    explicit Burners(int count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                volatile quint64 x = 1;
                while (!m_stop.load(std::memory_order_relaxed))
                    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            });
    }
    ~Burners()
    {
        m_stop = true;
        for (std::thread &t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop { false };
    std::vector<std::thread> m_threads;
};

struct Start
{
    std::unique_ptr<QProcess> process;
    QElapsedTimer took;
    int quitAfter = 0;
};

} // namespace

class StartsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startsUnderLoadNeverCrash();
    void cleanupTestCase();

private:
    bool makeTemplate();

    QTemporaryDir m_root;
    QString m_template;
    std::vector<QString> m_homes;
    QRandomGenerator m_rng { seed() };
    int m_atOnce = 0;
    int m_burners = 0;
    int m_finished = 0;
    int m_crashes = 0;
    int m_failures = 0;
    int m_hangs = 0;
    std::vector<qint64> m_quitTimes;
};

void StartsTest::initTestCase()
{
    QVERIFY2(QFileInfo(kApp).isExecutable(), "build the application first");
    QVERIFY(m_root.isValid());
    QVERIFY(makeTemplate());
    m_atOnce = setting("PARLANE_RELIABILITY_AT_ONCE", 4);
    m_burners = setting("PARLANE_RELIABILITY_BURNERS", 2);
    // One home for each place a start can run in; the starts in it follow each other, as a user's do.
    for (int s = 0; s < m_atOnce; ++s) {
        m_homes.push_back(m_root.filePath(QStringLiteral("home-%1").arg(s)));
        QVERIFY(QDir().mkpath(m_homes.back()) && copyTree(m_template, m_homes.back()));
        QVERIFY(QFile::setPermissions(
            m_homes.back(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    qInfo("moments from seed %u (PARLANE_RELIABILITY_SEED)", seed());
}

// The home every start begins from: the demo's address book and history, settings with the terms accepted,
// a run log whose people replied after their text, one of them asking to stop.
bool StartsTest::makeTemplate()
{
    m_template = m_root.filePath(QStringLiteral("template"));
    QProcess seeding;
    seeding.start(kSim, { QStringLiteral("--home"), m_template, QStringLiteral("seed-demo") });
    if (!seeding.waitForFinished(60000) || seeding.exitCode() != 0)
        return false;
    const QString data = QDir(m_template).filePath(QStringLiteral(".local/share/Parlane"));
    if (!writeFile(QDir(data).filePath(QStringLiteral("config.json")),
            QByteArrayLiteral(R"({"senderNumber": "+15559876543", "termsAccepted": "1", "quietStart": "00:00",)"
                              R"( "quietEnd": "23:59"})")))
        return false;

    const QDateTime sent = QDateTime::currentDateTimeUtc().addDays(-1);
    HistoryWriter history(QDir(m_template).filePath(QStringLiteral("Library/Messages/chat.db")));
    QByteArray log = "time,batch,name,phone,service,line,status,detail\n";
    const QList<std::pair<QString, QString>> people { { QStringLiteral("Ann Lee"), QStringLiteral("+15550100101") },
        { QStringLiteral("Bob Stone"), QStringLiteral("+15550100102") },
        { QStringLiteral("Dev Patel"), QStringLiteral("+15550100104") } };
    for (qsizetype i = 0; i < people.size(); ++i) {
        HistoryWriter::Message text;
        text.handle = people[i].second;
        text.text = QStringLiteral("Hi, party on Friday?");
        text.line = kLine;
        text.date = HistoryTime::fromDateTime(sent.addSecs(i * 60));
        text.sent = text.delivered = true;
        history.insertMessage(text);
        HistoryWriter::Message reply;
        reply.handle = people[i].second;
        reply.fromMe = false;
        reply.text = i == 1 ? QStringLiteral("Stop") : QStringLiteral("See you there!");
        reply.date = HistoryTime::fromDateTime(sent.addSecs(i * 60).addMSecs(45250));
        history.insertMessage(reply);
        LogEntry e;
        e.time = sent.addSecs(i * 60 + 10);
        e.runName = QStringLiteral("Spring party");
        e.name = people[i].first;
        e.phone = people[i].second;
        e.service = QStringLiteral("iMessage");
        e.line = kLine;
        e.status = QStringLiteral("sent");
        log += RunLogFormat::line(e).toUtf8();
    }
    return writeFile(QDir(data).filePath(QStringLiteral("logs/Spring-party.csv")), log);
}

void StartsTest::startsUnderLoadNeverCrash()
{
    const int count = setting("PARLANE_RELIABILITY_STARTS", 24);
    const Burners busy(m_burners);
    std::vector<Start> places(static_cast<size_t>(m_atOnce));
    int started = 0, finished = 0, crashes = 0, failures = 0, hangs = 0;
    QStringList reports;
    auto launch = [&](int s) {
        Start &place = places[size_t(s)];
        // From the first frames of the window to well after its start-up: the whole of it, at random.
        place.quitAfter = int(m_rng.bounded(200, 5000));
        place.process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" })
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), m_homes[size_t(s)]);
        env.insert(QStringLiteral("PARLANE_SUPPORT_FOLDER"),
            QDir(m_homes[size_t(s)]).filePath(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_homes[size_t(s)]);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        env.insert(QStringLiteral("LD_PRELOAD"), kQuitAfter);
        env.insert(QStringLiteral("PARLANE_QUIT_AFTER_MS"), QString::number(place.quitAfter));
        // What is looked for here is a crash; a sanitized build still reports every memory error, as one.
        if (env.contains(QStringLiteral("ASAN_OPTIONS")))
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        place.process->setProcessEnvironment(env);
        place.process->setWorkingDirectory(m_homes[size_t(s)]);
        place.process->start(kApp, {});
        place.took.start();
        ++started;
    };
    auto settle = [&](int s) {
        Start &place = places[size_t(s)];
        if (!place.process)
            return;
        const int number = m_finished + finished + 1;
        if (place.process->state() != QProcess::NotRunning) {
            if (place.took.elapsed() < place.quitAfter + 60000)
                return;
            // Where it is stuck, when a debugger is at hand.
            QProcess gdb;
            gdb.start(QStringLiteral("gdb"),
                { QStringLiteral("-p"), QString::number(place.process->processId()), QStringLiteral("-batch"),
                    QStringLiteral("-ex"), QStringLiteral("thread apply all bt 30") });
            gdb.waitForFinished(60000);
            qWarning("start %d is stuck:\n%s", number, gdb.readAllStandardOutput().right(20000).constData());
            place.process->kill();
            place.process->waitForFinished();
            ++hangs;
            reports.append(QStringLiteral("start %1 did not end a minute after its quit: %2")
                               .arg(number)
                               .arg(QString::fromUtf8(place.process->readAllStandardError().right(2000))));
        } else if (place.process->exitStatus() == QProcess::CrashExit) {
            ++crashes;
            reports.append(QStringLiteral("start %1 (quit after %2 ms) crashed, signal %3: %4")
                               .arg(number)
                               .arg(place.quitAfter)
                               .arg(place.process->exitCode())
                               .arg(QString::fromUtf8(place.process->readAllStandardError().right(2000))));
        } else if (place.process->exitCode() != 0) {
            ++failures;
            reports.append(QStringLiteral("start %1 ended with %2: %3")
                               .arg(number)
                               .arg(place.process->exitCode())
                               .arg(QString::fromUtf8(place.process->readAllStandardError().right(2000))));
        } else {
            m_quitTimes.push_back(place.took.elapsed() - place.quitAfter);
        }
        place.process.reset();
        ++finished;
        if (finished % 100 == 0)
            qInfo("%d of %d starts over: %d crashed, %d failed, %d hung", finished, count, crashes, failures, hangs);
    };

    while (finished < count) {
        for (int s = 0; s < m_atOnce; ++s) {
            settle(s);
            if (!places[size_t(s)].process && started < count)
                launch(s);
        }
        QTest::qWait(10);
    }
    m_finished += finished;
    m_crashes += crashes;
    m_failures += failures;
    m_hangs += hangs;
    for (const QString &r : std::as_const(reports))
        qWarning("%s", qUtf8Printable(r));
    QCOMPARE(crashes, 0);
    QCOMPARE(failures, 0);
    QCOMPARE(hangs, 0);
    // The starts get as far as the history: the STOP in it is noted.
    const auto noted = std::count_if(m_homes.cbegin(), m_homes.cend(), [](const QString &home) {
        return QFile::exists(QDir(home).filePath(QStringLiteral(".local/share/Parlane/optouts.json")));
    });
    QVERIFY(noted > 0);
}

void StartsTest::cleanupTestCase()
{
    std::sort(m_quitTimes.begin(), m_quitTimes.end());
    const qint64 median = m_quitTimes.empty() ? 0 : m_quitTimes[m_quitTimes.size() / 2];
    qInfo("%d starts, %d at once, %d busy threads: %d crashed, %d failed, %d hung; a quit took %lld ms (median)",
        m_finished, m_atOnce, m_burners, m_crashes, m_failures, m_hangs, median);
}

int main(int argc, char **argv)
{
    // A long run lasts longer than the five minutes QtTest gives a test function; every start is bounded on its
    // own instead, to a minute after its quit.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(24 * 60 * 60 * 1000));
    QCoreApplication app(argc, argv);
    StartsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_starts.moc"
