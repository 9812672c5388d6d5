// What `parlane` does with its command line, answered without a display, and what a start leaves behind:
// no session bus of its own.
#include <CommandLine.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <vector>

namespace {

const QString kApp = QStringLiteral(PARLANE_APP_PATH);

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// As a person runs it in a terminal without a display.
Run runApp(const QStringList &args, const QString &home)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME" })
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("PARLANE_SUPPORT_FOLDER"), QDir(home).filePath(QStringLiteral(".local/share")));
    p.setProcessEnvironment(env);
    p.start(kApp, args);
    Run r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

std::vector<QByteArray> storage;
std::vector<char *> argv(const QStringList &args)
{
    storage.clear();
    storage.push_back("parlane");
    for (const QString &a : args)
        storage.push_back(a.toUtf8());
    std::vector<char *> out;
    for (QByteArray &b : storage)
        out.push_back(b.data());
    return out;
}

// The session buses running with this home in their environment: started for a process of that home.
QStringList busesOfHome(const QString &home)
{
    QStringList out;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString dir = it.next();
        QFile comm(dir + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "dbus-daemon")
            continue;
        QFile environ(dir + QStringLiteral("/environ"));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains("HOME=" + home.toUtf8()))
            out.append(it.fileName());
    }
    return out;
}

} // namespace

Q_DECLARE_METATYPE(CommandLine::Action)

class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void answeredWithoutADisplay_data();
    void answeredWithoutADisplay();
    void noSessionBusIsStarted();
};

void CommandLineTest::read_data()
{
    using A = CommandLine::Action;
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<CommandLine::Action>("action");
    QTest::addColumn<QString>("problem");
    QTest::newRow("nothing") << QStringList {} << A::Window << "";
    QTest::newRow("Qt's options with their values")
        << QStringList { "-platform", "offscreen", "--style=Fusion", "-session", "1234", "-reverse" } << A::Window
        << "";
    QTest::newRow("help") << QStringList { "--help" } << A::Help << "";
    QTest::newRow("short help") << QStringList { "-h" } << A::Help << "";
    QTest::newRow("help after the report") << QStringList { "--report", "--help" } << A::Help << "";
    QTest::newRow("help after a mistake") << QStringList { "--bogus", "-h" } << A::Help << "";
    QTest::newRow("version") << QStringList { "--version" } << A::Version << "";
    QTest::newRow("version with more") << QStringList { "--version", "--report" } << A::Mistake
                                       << "--version goes alone.";
    QTest::newRow("report") << QStringList { "--report", "--json", "--list", "Book Club" } << A::Report << "";
    QTest::newRow("a list named like an option") << QStringList { "--report", "--list", "--bogus" } << A::Report << "";
    QTest::newRow("report options alone, for the report to refuse") << QStringList { "--json" } << A::Report << "";
    QTest::newRow("a stray argument of the report, for the report to refuse")
        << QStringList { "--report", "friends" } << A::Report << "";
    QTest::newRow("unknown option") << QStringList { "--bogus" } << A::Mistake
                                    << "Parlane has no option \u201C--bogus\u201D.";
    QTest::newRow("unknown option of the report")
        << QStringList { "--report", "-v" } << A::Mistake << "Parlane has no option \u201C-v\u201D.";
    QTest::newRow("an argument") << QStringList { "contacts.vcf" } << A::Mistake
                                 << "Parlane takes no argument \u201Ccontacts.vcf\u201D.";
}

void CommandLineTest::read()
{
    QFETCH(QStringList, args);
    std::vector<char *> v = argv(args);
    const CommandLine::Request r = CommandLine::read(int(v.size()), v.data());
    QTEST(r.action, "action");
    QTEST(r.problem, "problem");
}

void CommandLineTest::answeredWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // "usage": the usage text
    QTest::addColumn<QString>("err");
    const QString usage = QStringLiteral("usage");
    QTest::newRow("--help") << QStringList { "--help" } << 0 << usage << "";
    QTest::newRow("-h") << QStringList { "-h" } << 0 << usage << "";
    QTest::newRow("--report --help") << QStringList { "--report", "--help" } << 0 << usage << "";
    QTest::newRow("--bogus") << QStringList { "--bogus" } << 2 << ""
                             << QStringLiteral("Parlane has no option \u201C--bogus\u201D.\n\n") + CommandLine::usage();
}

void CommandLineTest::answeredWithoutADisplay()
{
    QFETCH(QStringList, args);
    QFETCH(QString, out);
    QTemporaryDir home;
    const Run run = runApp(args, home.path());
    QTEST(run.exitCode, "exitCode");
    QCOMPARE(run.out, out == QLatin1String("usage") ? CommandLine::usage() : out);
    QTEST(run.err, "err");
    // Nothing was started that would write the data folder.
    QVERIFY(!QFile::exists(QDir(home.path()).filePath(QStringLiteral(".local/share/Parlane"))));
}

void CommandLineTest::noSessionBusIsStarted()
{
    // The version, as the build gives it, first: a start that prints it needs no display either.
    QTemporaryDir home;
    const Run version = runApp({ "--version" }, home.path());
    QCOMPARE(version.exitCode, 0);
    QVERIFY2(QRegularExpression(QStringLiteral("^parlane \\d+\\.\\d+\\.\\d+\n$")).match(version.out).hasMatch(),
        qPrintable(version.out));
    QCOMPARE(version.out, CommandLine::versionLine() + '\n');

    // A desktop without a session bus: libdbus would start one for the window's first D-Bus user.
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        QSKIP("Xvfb is not installed (package xvfb)");
    QProcess server;
    server.start(xvfb, { "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp" });
    QVERIFY(server.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return server.canReadLine(); }, 20000));
    const QString display = QLatin1Char(':') + QString::fromLatin1(server.readLine().trimmed());

    // A bus started all the same is ended with the test, not left running.
    const auto endBuses = qScopeGuard([&] {
        for (const QString &pid : busesOfHome(home.path()))
            ::kill(pid_t(pid.toInt()), SIGTERM);
    });
    QTemporaryDir runtime;
    QProcess app;
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("PARLANE_SUPPORT_FOLDER"), QDir(home.path()).filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    // What would connect to the accessibility bus, through the session bus, as a desktop's would.
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    app.setProcessEnvironment(env);
    app.start(kApp, {});
    QVERIFY(app.waitForStarted());
    const QString lock = QDir(home.path()).filePath(QStringLiteral(".local/share/Parlane/parlane.lock"));
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(lock); }, 20000));
    // The window is up and has had its moment to reach for a bus.
    QTest::qWait(3000);
    QCOMPARE(app.state(), QProcess::Running);
    QCOMPARE(busesOfHome(home.path()), QStringList());
    app.terminate();
    QVERIFY(app.waitForFinished(20000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(busesOfHome(home.path()), QStringList());
    server.terminate();
    server.waitForFinished();
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "test_command_line.moc"
