// The reader's reused statements and the run log's quick number scan must answer exactly as the plain paths
// they stand in for.

#include <DBError.h>
#include <HistoryWriter.h>
#include <HistoryTime.h>
#include <MessagesDB.h>
#include <ParallelNumbers.h>
#include <QFile>
#include <QTest>
#include <RunLog.h>
#include <TestHome.h>

class FastPathsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("TZ", "Europe/Berlin"); }
    void oneReaderAnswersEveryPersonOnItsOwn();
    void aReusedStatementForgetsItsValues();
    void aFailedStatementFailsAgainAndSparesTheReader();
    void sentPhonesMatchesTheEntries_data();
    void sentPhonesMatchesTheEntries();
    void numbersReadInParallelAsByOneReader_data();
    void numbersReadInParallelAsByOneReader();
};

void FastPathsTest::oneReaderAnswersEveryPersonOnItsOwn()
{
    TestHome home;
    HistoryWriter w(home.historyFile());
    const QStringList people
        = { QStringLiteral("+15550000001"), QStringLiteral("+15550000002"), QStringLiteral("+15550000003") };
    for (int i = 0; i < people.size(); ++i) {
        HistoryWriter::Message m;
        m.handle = people[i];
        m.line = QStringLiteral("+1555987000%1").arg(i);
        m.date = 1000 + i;
        m.sent = true;
        w.insertMessage(m);
    }
    MessagesDB db;
    // Asked in turns, with a stranger and an e-mail id between them (another parameter count).
    for (int round = 0; round < 2; ++round) {
        for (int i = people.size() - 1; i >= 0; --i) {
            const auto t = db.thread(people[i], {});
            QVERIFY(t);
            QCOMPARE(t->line, QStringLiteral("+1555987000%1").arg(i));
            QVERIFY(!db.thread(QStringLiteral("+15550000099"), {}));
            QVERIFY(!db.thread(QStringLiteral("+15550000098"), { QStringLiteral("Ann@Example.com") }));
        }
    }
}

void FastPathsTest::aReusedStatementForgetsItsValues()
{
    TestHome home;
    {
        HistoryWriter w(home.historyFile());
    }
    MessagesDB db;
    const QString sql = QStringLiteral("SELECT ? IS NULL, ?");
    QCOMPARE(db.query(sql, { Bind(qint64(5)), Bind(QStringLiteral("x")) }).first(),
        (MessagesDB::Row { qint64(0), QStringLiteral("x") }));
    // Values not given this time are NULL, not what the last call bound.
    QCOMPARE(db.query(sql, {}).first(), (MessagesDB::Row { qint64(1), std::monostate {} }));
}

void FastPathsTest::aFailedStatementFailsAgainAndSparesTheReader()
{
    TestHome home;
    {
        HistoryWriter w(home.historyFile());
    }
    MessagesDB db;
    // Fails while stepping, not while preparing.
    const QString overflow = QStringLiteral("SELECT abs(-9223372036854775807 - 1)");
    QString first;
    for (int i = 0; i < 2; ++i) {
        try {
            db.query(overflow);
            QFAIL("the query should fail");
        } catch (const DBError &e) {
            if (i == 0)
                first = e.description();
            QCOMPARE(e.description(), first);
            QVERIFY(e.description().startsWith(QLatin1String("Couldn't read Messages history: ")));
        }
    }
    QCOMPARE(db.query(QStringLiteral("SELECT 7")).first(), MessagesDB::Row { qint64(7) });
}

void FastPathsTest::sentPhonesMatchesTheEntries_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray header = "time,batch,name,phone,service,line,status,detail\n";
    const QByteArray row = "2025-03-14T09:26:53+01:00,b,Ann,+1001,iMessage,,sent,\n";
    QTest::newRow("no file") << QByteArray("-");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("header only") << header;
    QTest::newRow("statuses") << header + row + "t,b,Bo,+1002,SMS,,sent_unverified,\n" + "t,b,Cy,+1003,SMS,,failed,x\n"
            + "t,b,Di,+1004,SMS,,Sent,\n";
    QTest::newRow("no header") << row + QByteArray(row).replace("+1001", "+1002");
    QTest::newRow("seven and nine fields")
        << header + "t,b,Ann,+1001,iMessage,,sent\n" + "t,b,Bo,+1002,i,,sent,,extra\n";
    QTest::newRow("quoted commas, quotes and line feeds")
        << header + "t,b,\"Lee, Ann\",\"+10\"\"05\",i,,\"sent\nlater\",\"a,b\"\n" + "t,b,\"x\ny\",+1006,i,,sent,\"\"\n";
    QTest::newRow("crlf, cut-off last line") << QByteArray(header).replace("\n", "\r\n") + row.chopped(1);
    QTest::newRow("unbalanced quote") << header + row + "t,b,\"Ann,+1002,iMessage,,sent,\n" + row;
    QTest::newRow("not UTF-8") << header + row + "t,b,\xC3\x28,+1002,iMessage,,sent,\n";
    QTest::newRow("cut inside a character") << header + row + "t,b,Zo\xC3";
}

void FastPathsTest::sentPhonesMatchesTheEntries()
{
    QFETCH(QByteArray, bytes);
    TestHome home;
    const QString batch = QStringLiteral("odd");
    if (bytes != "-") {
        QFile f(logFileURL(batch));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QSet<QString> expected;
    for (const LogEntry &e : loadLog(batch)) {
        if (e.countsAsSent())
            expected.insert(e.phone);
    }
    QCOMPARE(sentPhones(batch), expected);
}

void FastPathsTest::numbersReadInParallelAsByOneReader_data()
{
    QTest::addColumn<int>("readers");
    for (const int readers : { 1, 2, 3, 7, 64 })
        QTest::addRow("%d readers", readers) << readers;
}

void FastPathsTest::numbersReadInParallelAsByOneReader()
{
    QFETCH(int, readers);
    TestHome home;
    const QDateTime now(QDate(2025, 3, 9), QTime(11, 0), Qt::UTC);
    const qint64 today = HistoryTime::fromDateTime(now);
    const qint64 cutoff = today - 7776000000000000LL;
    {
        HistoryWriter w(home.historyFile());
        auto insert = [&](const QString &line, bool fromMe, qint64 date) {
            HistoryWriter::Message m;
            m.handle = QStringLiteral("+15550001000");
            m.line = line;
            m.fromMe = fromMe;
            m.date = date;
            w.insertMessage(m);
        };
        // Eight lines written in turns, so every range holds some of each: counts 12 down to 5, with two
        // pairs of equal counts written in the order opposite to their text's, one pair across the sixth
        // place.
        const QList<int> counts { 12, 9, 9, 8, 7, 6, 6, 5 };
        for (int round = 0; round < 12; ++round) {
            for (int i = counts.size() - 1; i >= 0; --i) {
                if (round < counts[i])
                    insert(QStringLiteral("+1555000000%1").arg(i), false, today - 5000 + round);
            }
        }
        // The user's only recent sends: the busiest line's in the last range, the others' in the first.
        insert(QStringLiteral("+15550000000"), true, today - 10);
        for (int i = 1; i < counts.size(); ++i)
            insert(QStringLiteral("+1555000000%1").arg(i), true, i == 7 ? cutoff - 1 : cutoff);
        for (int k = 0; k < 30; ++k)
            insert(QStringLiteral("me@example.com"), true, today - k);
    }
    MessagesDB db;
    const QList<NumberInfo> expected = db.numbers(now);
    QCOMPARE(expected.size(), 6);
    QCOMPARE(numbersReadInParallel(home.historyFile(), now, readers, 1), expected);
}

QTEST_GUILESS_MAIN(FastPathsTest)
#include "test_fast_paths.moc"
