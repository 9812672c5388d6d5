// Run names that look the same to a person share one run log, so a second run under what looks like the
// same name skips everybody the first one texted.
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimeZone>
#include <RunLog.h>
#include <RunName.h>
#include <TestHome.h>

class RunNameTest : public QObject
{
    Q_OBJECT

private slots:
    void lookAlikesShareOneLog_data();
    void lookAlikesShareOneLog();
    void aLogOfAnotherCaseIsUsed();
};

void RunNameTest::lookAlikesShareOneLog_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("composed and decomposed accent")
        << QStringLiteral("Caf\u00E9 night") << QStringLiteral("Cafe\u0301 night");
    QTest::newRow("zero-width space") << QStringLiteral("Party") << QStringLiteral("Par\u200Bty");
    QTest::newRow("joiners") << QStringLiteral("Party") << QStringLiteral("P\u200Dar\u200Cty\u2060");
    QTest::newRow("direction marks") << QStringLiteral("Party 2025")
                                     << QStringLiteral("\u200FParty\u202A 2025\u202C\u200E");
    QTest::newRow("byte-order mark and soft hyphen") << QStringLiteral("Party") << QStringLiteral("\uFEFFPar\u00ADty");
    QTest::newRow("a mark brought to its base") << QStringLiteral("Caf\u00E9") << QStringLiteral("Cafe\u200B\u0301");
}

void RunNameTest::lookAlikesShareOneLog()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    TestHome home;
    QCOMPARE(RunLogFormat::fileName(second), RunLogFormat::fileName(first));
    LogEntry e;
    e.time = QDateTime(QDate(2025, 3, 14), QTime(9, 0), QTimeZone::utc());
    e.runName = first;
    e.name = QStringLiteral("Sam");
    e.phone = QStringLiteral("+15550000001");
    e.status = QStringLiteral("sent");
    QVERIFY(appendLog(e));
    QCOMPARE(sentPhones(second), QSet<QString> { e.phone });
    QCOMPARE(QDir(home.logsFolder()).entryList(QDir::Files).size(), 1);
}

void RunNameTest::aLogOfAnotherCaseIsUsed()
{
    TestHome home;
    // A log written before, under "Spring Party", as a Mac's disk keeps it: "spring party" is the same file.
    QVERIFY(QDir().mkpath(home.logsFolder()));
    QFile old(QDir(home.logsFolder()).filePath(QStringLiteral("Spring-Party.csv")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("time,batch,name,phone,service,line,status,detail\n"
              "2025-03-14T09:00:00Z,Spring Party,Sam,+15550000001,iMessage,,sent,\n");
    old.close();
    QCOMPARE(sentPhones(QStringLiteral("spring party")), QSet<QString> { QStringLiteral("+15550000001") });
    LogEntry e;
    e.time = QDateTime(QDate(2025, 3, 14), QTime(9, 5), QTimeZone::utc());
    e.runName = QStringLiteral("SPRING PARTY");
    e.phone = QStringLiteral("+15550000002");
    e.status = QStringLiteral("sent_unverified");
    QVERIFY(appendLog(e));
    QCOMPARE(QDir(home.logsFolder()).entryList(QDir::Files), QStringList { QStringLiteral("Spring-Party.csv") });
    QCOMPARE(sentPhones(QStringLiteral("Spring Party")).size(), 2);
    // A file of exactly the name still comes first.
    QCOMPARE(RunName::fileIn(home.logsFolder(), QStringLiteral("Spring-Party.csv")), old.fileName());
}

QTEST_GUILESS_MAIN(RunNameTest)
#include "test_runname.moc"
