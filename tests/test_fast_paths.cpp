// The history reader's reused statements must answer exactly as the plain paths they stand in for.

#include <DBError.h>
#include <HistoryTime.h>
#include <HistoryWriter.h>
#include <MessagesDB.h>
#include <ParallelNumbers.h>
#include <QTest>
#include <TestHome.h>

class FastPathsTest : public QObject
{
    Q_OBJECT

private slots:
    void oneReaderAnswersEveryPersonOnItsOwn();
    void aReusedStatementForgetsItsValues();
    void aFailedStatementFailsAgainAndSparesTheReader();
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
