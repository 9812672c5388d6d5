// One running copy per data folder: a second start of the application brings the first window forward and
// ends, so two windows can never send under the same run name.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <SingleInstance.h>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

const QString kApp = QStringLiteral(PARLANE_APP_PATH);

// The application in a home of its own, headless.
void startApp(QProcess &p, const QTemporaryDir &home)
{
    // The child starts from the runner's environment and then has the variables that choose its
    // folders replaced, so its data, configuration and runtime files land inside the temporary
    // home.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.insert(QStringLiteral("HOME"), home.path());
    // This names the parent folder. The application adds "Parlane" below it, which is why
    // dataFolder() returns share/Parlane; the two have to change together.
    env.insert(QStringLiteral("PARLANE_SUPPORT_FOLDER"), QDir(home.path()).filePath(QStringLiteral("share")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home.path()).filePath(QStringLiteral("config")));
    // aCopyEndedBySignalLeavesNothingBehind works out the socket's path from this same value, so a
    // different runtime folder here would send it looking in the wrong place.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    p.setProcessEnvironment(env);
    // Returns before the process is up. Callers follow with waitForStarted() or waitForFinished()
    // before they judge anything.
    p.start(kApp, {});
}

// Builds the path only. Tests that need the folder before the application has run create it
// themselves.
QString dataFolder(const QTemporaryDir &home)
{
    return QDir(home.path()).filePath(QStringLiteral("share/Parlane"));
}

} // namespace

class SingleInstanceTest : public QObject
{
    Q_OBJECT

private slots:
    void oneCopyPerDataFolder();
    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once for
    // each row it added.
    void theApplicationKeepsToTheFolderItIsGiven_data();
    void theApplicationKeepsToTheFolderItIsGiven();
    void aSecondStartOfTheApplicationEnds();
    void aCopyThatDoesNotAnswerIsSaidToBeRunning();
    void theSocketLivesInTheRuntimeFolder_data();
    void theSocketLivesInTheRuntimeFolder();
    void aCopyEndedBySignalLeavesNothingBehind_data();
    void aCopyEndedBySignalLeavesNothingBehind();
    void aLeftoverLockIsTakenOver_data();
    void aLeftoverLockIsTakenOver();
    void aDataFolderThatCannotBeWrittenIsSaidSo_data();
    void aDataFolderThatCannotBeWrittenIsSaidSo();
};

// Objects in one process stand in for separate copies, so a claim must be refused even when the
// holder is this very process.
void SingleInstanceTest::oneCopyPerDataFolder()
{
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    QVERIFY(first.claim());
    QVERIFY(QFile::exists(first.lockFile()));
    QSignalSpy raised(&first, &SingleInstance::activationRequested);

    SingleInstance second(folder.path());
    QVERIFY(!second.claim());
    // Answered from this same thread's event loop, so the ask runs on a thread of its own.
    bool answered = false;
    // The asking object never claims the folder; it only reaches for the one that has. Waiting for
    // the answer on this thread would block the event loop that has to give it.
    std::thread asking([&] { answered = SingleInstance(folder.path()).bringRunningToFront(); });
    QVERIFY(raised.wait(5000));
    // The join comes before `answered` is read: it makes the other thread's write to the plain
    // bool visible here.
    asking.join();
    QVERIFY(answered);

    // Another data folder is another copy's business.
    QTemporaryDir other;
    QVERIFY(SingleInstance(other.path()).claim());
}

void SingleInstanceTest::theApplicationKeepsToTheFolderItIsGiven_data()
{
    QTest::addColumn<QString>("given"); // as the variable names it, from a working folder beside the home
    // FULL is replaced by the temporary root, so this row gives an absolute path. The next is
    // resolved against the working folder, which is that same root, and both must end in the same
    // place.
    QTest::newRow("a full path") << "FULL/chosen";
    QTest::newRow("a path from where it starts") << "chosen";
}

// Every test that starts the application gives it its folder this way; were it ignored, the copy under test
// would work in the runner's own data folder (on a Mac, one that no HOME moves).
void SingleInstanceTest::theApplicationKeepsToTheFolderItIsGiven()
{
    QFETCH(QString, given);
    QTemporaryDir root;
    const QDir at(root.path());
    const QString home = at.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    // Looked up in the test's own environment, not the child's: this is where the runner's real
    // data would be.
    const QString runnersLock = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                    .filePath(QStringLiteral("Parlane/parlane.lock"));
    // A copy the runner already has open would own this lock, and finding it later would prove
    // nothing. The check at the end is made only when the lock was absent beforehand.
    const bool runnersCopyRuns = QFile::exists(runnersLock);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The environment is built here and not by startApp(), because that removes XDG_DATA_HOME,
    // while this test needs it set as a decoy.
    env.insert(QStringLiteral("HOME"), home);
    // Where the desktop's own rule would put it, there to be passed over.
    env.insert(QStringLiteral("XDG_DATA_HOME"), at.filePath(QStringLiteral("xdg")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), at.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    // replace() changes the string in place, hence the copy. With a root of /tmp/x, "FULL/chosen"
    // becomes /tmp/x/chosen, and "chosen" passes through unchanged.
    env.insert(QStringLiteral("PARLANE_SUPPORT_FOLDER"), QString(given).replace(QStringLiteral("FULL"), root.path()));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(root.path());
    p.start(kApp, {});
    QVERIFY(p.waitForStarted());
    const QString lock = at.filePath(QStringLiteral("chosen/Parlane/parlane.lock"));
    // The lock is the first visible sign of which folder was picked. If it doesn't appear within
    // 20 seconds, the child's error output becomes the failure message.
    QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(lock); }, 20000), qPrintable(p.readAllStandardError()));
    // These are the XDG folder and the usual defaults under HOME on Linux and on a Mac. They are
    // looked at only after the lock exists, when the application has already settled on a folder.
    for (const QString &elsewhere :
        { at.filePath(QStringLiteral("xdg/Parlane")), QDir(home).filePath(QStringLiteral(".local/share/Parlane")),
            QDir(home).filePath(QStringLiteral("Library/Application Support/Parlane")) })
        QVERIFY2(!QFileInfo::exists(elsewhere), qPrintable(elsewhere));
    if (!runnersCopyRuns)
        QVERIFY2(!QFile::exists(runnersLock), qPrintable(runnersLock));

    // On Unix this sends SIGTERM, which the application must turn into an ordinary end: exit code
    // 0 and the lock removed.
    p.terminate();
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(!QFile::exists(lock));
}

void SingleInstanceTest::aSecondStartOfTheApplicationEnds()
{
    QTemporaryDir home;
    QProcess first;
    startApp(first, home);
    QVERIFY(first.waitForStarted());
    // Until the lock exists the first copy has claimed nothing, and a second started too early
    // could win the folder instead.
    QVERIFY(QTest::qWaitFor(
        [&] { return QFile::exists(QDir(dataFolder(home)).filePath(QStringLiteral("parlane.lock"))); }, 20000));

    QProcess second;
    startApp(second, home);
    QVERIFY(second.waitForStarted());
    QVERIFY2(second.waitForFinished(20000), "the second copy kept running");
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0); // it reached the first, which came forward
    QCOMPARE(first.state(), QProcess::Running);

    // SIGKILL gives the process no chance to clean up, so its lock file stays on disk for the
    // third start to deal with.
    first.kill();
    first.waitForFinished();
    // A lock left by a copy that died is no obstacle to the next start.
    QProcess third;
    startApp(third, home);
    QVERIFY(third.waitForStarted());
    // Running out of the 3 seconds is the success here: a copy that gave way to the old lock would
    // have ended, as the second did.
    QVERIFY(!third.waitForFinished(3000));
    third.kill();
    third.waitForFinished();
}

void SingleInstanceTest::aCopyThatDoesNotAnswerIsSaidToBeRunning()
{
    QTemporaryDir home;
    QVERIFY(QDir().mkpath(dataFolder(home)));
    // The data folder held by a live process that does not listen (this test).
    QLockFile held(QDir(dataFolder(home)).filePath(QStringLiteral("parlane.lock")));
    // Zero turns off judging a lock stale by its age, and tryLock(0) makes a single attempt
    // without waiting.
    held.setStaleLockTime(0);
    QVERIFY(held.tryLock(0));
    QProcess p;
    startApp(p, home);
    QVERIFY(p.waitForFinished(30000));
    // Exit code 1 sets this case apart from a second start that reached the running copy, which
    // ends with 0.
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("Parlane is already running.")));
    // The refused copy must stop before it writes settings into a folder that another process
    // holds.
    QVERIFY(!QFile::exists(QDir(dataFolder(home)).filePath(QStringLiteral("config.json"))));
}

void SingleInstanceTest::theSocketLivesInTheRuntimeFolder_data()
{
    QTest::addColumn<bool>("runtimeFolder");
    QTest::addColumn<QString>("dataFolder"); // under a temporary folder
    QTest::addColumn<QString>("socketFolder"); // "runtime", "data" or "temp"
    QTest::newRow("in the runtime folder") << true << "share/Parlane" << "runtime";
    QTest::newRow("no runtime folder: the data folder") << false << "share/Parlane" << "data";
    // The part below the temporary folder alone is 40 + 1 + 40 + 8 = 89 characters. A Unix
    // socket's path may take only 108 bytes on Linux and 104 on macOS, so with the temporary path
    // and a file name added it no longer fits.
    QTest::newRow("a data folder too deep for a socket's path")
        << false << (QString(40, QLatin1Char('d')) + '/' + QString(40, QLatin1Char('e')) + "/Parlane") << "temp";
}

void SingleInstanceTest::theSocketLivesInTheRuntimeFolder()
{
    QFETCH(bool, runtimeFolder);
    QFETCH(QString, dataFolder);
    QFETCH(QString, socketFolder);
    QTemporaryDir base;
    QTemporaryDir runtime;
    const QString data = QDir(base.path()).filePath(dataFolder);
    QVERIFY(QDir().mkpath(data));
    const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
    // A failed QVERIFY leaves the function by returning, and the guard runs on that way out too.
    const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", before); });
    if (runtimeFolder)
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    else
        qunsetenv("XDG_RUNTIME_DIR");
    // The name depends on XDG_RUNTIME_DIR at the time of the call, so the variable is set first
    // and stays as it is while the copies below run.
    const QString name = SingleInstance::serverName(data);
    // canonicalPath() resolves links, such as the one /tmp is on macOS, and gives an empty string
    // for a folder that doesn't exist. That is why the data folder was created above.
    const QString expectedFolder = socketFolder == QLatin1String("runtime") ? runtime.path()
        : socketFolder == QLatin1String("data")                           ? QDir(data).canonicalPath()
                                                                          : QDir::tempPath();
    QCOMPARE(QFileInfo(name).path(), expectedFolder);

    {
        SingleInstance first(data);
        QVERIFY(first.claim());
        QVERIFY(QFileInfo(name).exists());
        std::thread asking([&] { SingleInstance(data).bringRunningToFront(std::chrono::seconds(2)); });
        // The spy may be set up after the thread has started, because the request is answered by
        // this thread's event loop, and that runs only inside wait().
        QSignalSpy raised(&first, &SingleInstance::activationRequested);
        QVERIFY(raised.wait(5000));
        asking.join();
    }
    // Gone with the copy that listened on it.
    QVERIFY(!QFileInfo::exists(name));
}

// A logout, `kill` or Ctrl+C ends the window the way closing it does: nothing of the running copy remains.
void SingleInstanceTest::aCopyEndedBySignalLeavesNothingBehind_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void SingleInstanceTest::aCopyEndedBySignalLeavesNothingBehind()
{
    QFETCH(int, signal);
    QTemporaryDir home;
    QVERIFY(QDir().mkpath(dataFolder(home)));
    const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
    // serverName() reads this process's environment, while the child gets its runtime folder from
    // startApp(). Setting the same value for the length of the call makes both arrive at one path.
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    const QString socket = SingleInstance::serverName(dataFolder(home));
    qputenv("XDG_RUNTIME_DIR", before);
    // Were the socket expected elsewhere, its absence at the end of the test would mean nothing.
    QCOMPARE(QFileInfo(socket).path(), home.path());
    const QString lock = QDir(dataFolder(home)).filePath(QStringLiteral("parlane.lock"));

    QProcess p;
    startApp(p, home);
    QVERIFY(p.waitForStarted());
    // Waiting for the socket keeps the signal from arriving while the copy is still starting. The
    // lock must already exist by then.
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 20000));
    QVERIFY(QFile::exists(lock));
    ::kill(pid_t(p.processId()), signal);
    QVERIFY(p.waitForFinished(20000));
    // QProcess reports a process killed by an unhandled signal as CrashExit, so NormalExit shows
    // that the signal was caught and the application closed itself.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(socket));
    QVERIFY(!QFile::exists(lock));
}

void SingleInstanceTest::aLeftoverLockIsTakenOver_data()
{
    QTest::addColumn<QByteArray>("content"); // GONE and ALIVE stand for the number of such a process
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("unreadable");
    QTest::addColumn<bool>("takenOver");
    // With no process number to go by, age decides. This row and "empty, just made" differ only in
    // their 3600 and 0 seconds, and only the old file is taken over.
    QTest::newRow("empty, left by a power cut") << QByteArray() << 3600 << false << true;
    QTest::newRow("not a lock file's text") << QByteArray("\x01\x02 not a number\n") << 3600 << false << true;
    // A lock written this second under another host's name is still taken over, since the process
    // it names no longer exists.
    QTest::newRow("a process that is gone") << QByteArray("GONE\nParlane\nanother-host\n") << 0 << false << true;
    // The named process is alive, but the file can't be read to learn that, so its age of an hour
    // settles the matter.
    QTest::newRow("unreadable") << QByteArray("ALIVE\nParlane\n") << 3600 << true << true;
    // Another copy making its lock this very moment, and one that runs.
    QTest::newRow("empty, just made") << QByteArray() << 0 << false << false;
    // A live process outweighs age: an hour-old lock stays with its owner, even under another
    // host's name.
    QTest::newRow("a process that runs") << QByteArray("ALIVE\nParlane\nanother-host\n") << 3600 << false << false;
}

void SingleInstanceTest::aLeftoverLockIsTakenOver()
{
    QFETCH(QByteArray, content);
    QFETCH(int, ageSeconds);
    QFETCH(bool, unreadable);
    QFETCH(bool, takenOver);
    // Root passes permission checks, so the file would be readable after all and the row would
    // test something else.
    if (unreadable && ::geteuid() == 0)
        QSKIP("root reads every file");
    QProcess gone;
    gone.start(QStringLiteral("true"));
    QVERIFY(gone.waitForStarted());
    // Taken while the process is running, because processId() gives 0 once it has finished.
    // Waiting for it afterwards reaps it, so that the number belongs to no process.
    const qint64 gonePid = gone.processId();
    QVERIFY(gone.waitForFinished());
    QProcess alive;
    // Thirty seconds is meant to outlast the checks; the process is killed at the end.
    alive.start(QStringLiteral("sleep"), { QStringLiteral("30") });
    QVERIFY(alive.waitForStarted());
    // If the finished process was 4321, "GONE\nParlane\nanother-host\n" is written to disk as
    // "4321\nParlane\nanother-host\n".
    content.replace("GONE", QByteArray::number(gonePid));
    content.replace("ALIVE", QByteArray::number(alive.processId()));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("parlane.lock"));
    {
        QFile lock(path);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(content);
        // The bytes must reach the file before its time is set back; a buffered write at closing
        // would make it look new again.
        QVERIFY(lock.flush());
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    }
    // Done last, after the file was written and closed. Removing it needs write permission on the
    // folder only, so it can still be replaced.
    if (unreadable)
        QVERIFY(QFile::setPermissions(path, {}));

    SingleInstance instance(folder.path());
    QCOMPARE(instance.claim(), takenOver);
    // Neither outcome counts as a folder that can't be written; a lock held by another copy is a
    // refusal of a different kind.
    QVERIFY(!instance.writeProblem());
    if (takenOver) {
        // getLockInfo() only reads the file and takes no lock. Finding this process's number there
        // proves that the old content was replaced, not merely ignored.
        QLockFile mine(path);
        qint64 pid = 0;
        QString host;
        QString application;
        QVERIFY(mine.getLockInfo(&pid, &host, &application));
        QCOMPARE(pid, QCoreApplication::applicationPid());
        QVERIFY(!SingleInstance(folder.path()).claim());
    }
    alive.kill();
    alive.waitForFinished();
}

void SingleInstanceTest::aDataFolderThatCannotBeWrittenIsSaidSo_data()
{
    QTest::addColumn<bool>("readOnly"); // else a file where the folder should be
    QTest::addColumn<QString>("reason");
    QTest::newRow("a file in its place") << false << "not a directory";
    QTest::newRow("a read-only folder") << true << "permission denied";
}

void SingleInstanceTest::aDataFolderThatCannotBeWrittenIsSaidSo()
{
    QFETCH(bool, readOnly);
    QFETCH(QString, reason);
    if (readOnly && ::geteuid() == 0)
        QSKIP("root writes every folder");
    QTemporaryDir home;
    const QString data = dataFolder(home);
    // Only the parent is created, which leaves the last step free to be either a folder or a file.
    QVERIFY(QDir().mkpath(QFileInfo(data).absolutePath()));
    if (readOnly) {
        QVERIFY(QDir().mkpath(data));
        // The owner may list and enter the folder but not create anything in it, so the lock can't
        // be made.
        QVERIFY(QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else {
        // Opening for writing creates an empty file, and one standing where the folder belongs
        // also keeps mkpath() from succeeding.
        QFile blocker(data);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    QElapsedTimer took;
    took.start();
    QProcess p;
    startApp(p, home);
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 1);
    const QString said = QString::fromUtf8(p.readAllStandardError());
    // Both values go into one arg() call, so a "%2" that happened to be in the path would not be
    // filled in by mistake.
    const QString sentence = QStringLiteral("Parlane can't write to its data folder %1: %2.\n").arg(data, reason);
    QVERIFY2(said.contains(sentence), qPrintable(said));
    QVERIFY(!said.contains(QStringLiteral("already running")));
    // At once: there is no running copy to wait for.
    QVERIFY2(took.elapsed() < 8000, qPrintable(QString::number(took.elapsed())));
    if (readOnly)
        QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A QCoreApplication without a display is enough: it provides the event loop that the signal spies
// wait on.
QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "test_single_instance.moc"
