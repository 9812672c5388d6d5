// A run log damaged between two runs under the same run name: by a hand edit (a name saved in another
// encoding, a stray quote) or by something in the file's place that cannot be read. The second run goes
// through the real engine and the real Messages substitute; nobody may get the text twice.

#include <AppFolder.h>
#include <HistoryWriter.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <RunLog.h>
#include <Scenario.h>
#include <SentTexts.h>
#include <SimHome.h>

using namespace std::chrono_literals;

class RunLogDamageTest : public QObject
{
    Q_OBJECT

private slots:
    void aSecondRunTextsNobodyTwice_data();
    void aSecondRunTextsNobodyTwice();
};

namespace {

const QString kRunName = QStringLiteral("Spring party");

QString phone(int i)
{
    return QStringLiteral("+1555100%1").arg(i, 4, 10, QLatin1Char('0'));
}

// One whole run of `people` through the driver; its last message.
QString run(const QString &home, int people)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral(PARLANE_RUNNER_DRIVER_PATH),
        { home, QStringLiteral(PARLANE_SIM_PATH), kRunName, QString::number(people) });
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("(the run did not finish)");
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

void RunLogDamageTest::aSecondRunTextsNobodyTwice_data()
{
    QTest::addColumn<QByteArray>("from"); // replaced in the log of the first run
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<bool>("unreadable"); // a folder in the log's place instead
    QTest::addColumn<int>("fourth"); // texts the fourth person, new in the second run, gets

    QTest::newRow("a name saved in Latin-1") << QByteArray(",Person 1,") << QByteArray(",Ren\xE9 1,") << false << 1;
    QTest::newRow("an unbalanced quote") << QByteArray(",Person 1,") << QByteArray(",\"Person 1,") << false << 1;
    QTest::newRow("a quote typed mid-name") << QByteArray(",Person 2,") << QByteArray(",Person \"Two,") << false << 1;
    QTest::newRow("a log that cannot be read") << QByteArray() << QByteArray() << true << 0;
}

void RunLogDamageTest::aSecondRunTextsNobodyTwice()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(bool, unreadable);
    QFETCH(int, fourth);
    if (!QFileInfo(QStringLiteral(PARLANE_SIM_PATH)).isExecutable())
        QSKIP("the Messages substitute is not built");

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const SimHome simHome(home.path());
    AppFolder::setApplicationSupportFolder(QDir(home.path()).filePath(QStringLiteral("share")));
    Scenario scenario;
    scenario.lines = { QStringLiteral("+15559876543") };
    scenario.registered = scenario.lines;
    scenario.defaults.settleAfter = 100ms;
    QVERIFY(QDir().mkpath(QFileInfo(simHome.scenario()).absolutePath()));
    QVERIFY(scenario.save(simHome.scenario()));
    HistoryWriter { simHome.history() };

    QCOMPARE(run(home.path(), 3), QStringLiteral("Finished. 3 of 3 processed."));
    const QString path = runLogPath(kRunName);
    QCOMPARE(sentPhones(kRunName).size(), qsizetype(3));
    if (unreadable) {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        QVERIFY(bytes.contains(from));
        bytes.replace(from, to);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    const QString message = run(home.path(), 4);
    const QMap<QString, SentTexts> texts = sentTextsByNumber(simHome.history());
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(texts.value(phone(i)).all, 1);
    QCOMPARE(texts.value(phone(4)).all, fourth);
    if (unreadable) {
        QVERIFY2(message.startsWith(QStringLiteral("The run log for \"Spring party\" can't be read: it is a folder, "
                                                   "not a file")),
            qPrintable(message));
        QVERIFY(message.endsWith(QLatin1String("Nothing will be sent under this name until it can be.")));
        QVERIFY(QFileInfo(path).isDir());
    } else {
        QCOMPARE(message, QStringLiteral("Finished. 1 of 1 processed."));
        const QList<LogEntry> log = loadLog(kRunName);
        QCOMPARE(log.size(), 4);
        QCOMPARE(log.last().phone, phone(4));
    }
}

QTEST_GUILESS_MAIN(RunLogDamageTest)
#include "test_runlog_damage.moc"
