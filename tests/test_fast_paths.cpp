// The history reader's reused statements must answer exactly as the plain paths they stand in for.

#include <DBError.h>
#include <HistoryWriter.h>
#include <MessagesDB.h>
#include <QTest>
#include <TestHome.h>

class FastPathsTest : public QObject
{
    Q_OBJECT

private slots:
    void oneReaderAnswersEveryPersonOnItsOwn();
    void aReusedStatementForgetsItsValues();
    void aFailedStatementFailsAgainAndSparesTheReader();
};

// Each person gets a line of their own, +15559870000 for the first and +15559870002 for the third,
// so an answer that belongs to somebody else shows at once.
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
        // The second round meets statements that have already run, and going backwards makes the
        // order of asking differ from the order of writing.
        for (int i = people.size() - 1; i >= 0; --i) {
            const auto t = db.thread(people[i], {});
            QVERIFY(t);
            QCOMPARE(t->line, QStringLiteral("+1555987000%1").arg(i));
            // Follows directly on a hit: a number left bound from the previous call would find
            // that person's thread here.
            QVERIFY(!db.thread(QStringLiteral("+15550000099"), {}));
            QVERIFY(!db.thread(QStringLiteral("+15550000098"), { QStringLiteral("Ann@Example.com") }));
        }
    }
}

void FastPathsTest::aReusedStatementForgetsItsValues()
{
    TestHome home;
    {
        // The writer is opened and closed just to create the history, since MessagesDB refuses to
        // open a missing file.
        HistoryWriter w(home.historyFile());
    }
    MessagesDB db;
    const QString sql = QStringLiteral("SELECT ? IS NULL, ?");
    // The first column turns NULL into a number: with 5 bound, IS NULL gives 0; with nothing
    // bound, it gives 1.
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
            // Trivially true in the first pass. In the second, the rerun must report the original
            // error and not one about the state the failure left behind.
            QCOMPARE(e.description(), first);
            QVERIFY(e.description().startsWith(QLatin1String("Couldn't read Messages history: ")));
        }
    }
    // The same reader must still answer another query after two failures.
    QCOMPARE(db.query(QStringLiteral("SELECT 7")).first(), MessagesDB::Row { qint64(7) });
}

QTEST_GUILESS_MAIN(FastPathsTest)
#include "test_fast_paths.moc"
