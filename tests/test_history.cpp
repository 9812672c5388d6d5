#include <FakeScriptRunner.h>
#include <HistoryTime.h>
#include <HistoryWriter.h>
#include <ManualClock.h>
#include <MessagesDB.h>
#include <Worker.h>
#include <MessagesTransport.h>
#include <QFile>
#include <QTest>
#include <QTimeZone>
#include <SendingNumbers.h>
#include <SimulatedMessages.h>
#include <TestHome.h>
#include <qcoro/qcorotask.h>
#include <sqlite3.h>

using namespace std::chrono_literals;

namespace {

const QString kSam = QStringLiteral("+15551234567");
const QString kLine = QStringLiteral("+15559876543");

qint64 insert(HistoryWriter &w, const QString &handle, const QString &line, bool fromMe, qint64 date, qint64 error = 0,
    bool sent = true)
{
    HistoryWriter::Message m;
    m.handle = handle;
    m.line = line;
    m.fromMe = fromMe;
    m.date = date;
    m.error = error;
    m.sent = sent && fromMe;
    m.delivered = sent;
    m.text = QStringLiteral("text");
    return w.insertMessage(m);
}

// Runs the clock from one wake-up to the next until the task is done, so its end time is exact.
template<typename T> bool finish(ManualClock &clock, QCoro::Task<T> &task, std::chrono::milliseconds limit = 120s)
{
    const QDateTime end = clock.now().addMSecs(limit.count());
    ManualClock::drain();
    while (!task.isReady()) {
        const QDateTime next = clock.nextDeadline();
        if (!next.isValid() || next > end)
            return false;
        clock.advance(std::chrono::milliseconds(clock.now().msecsTo(next)));
    }
    return true;
}

} // namespace

class HistoryTest : public QObject
{
    Q_OBJECT

private slots:
    void openFailures_data();
    void openFailures();
    void handleForms_data();
    void handleForms();
    void threadSkipsErrorsAndGroupChats();
    void sentRecordRules();
    void unexpectedColumnTypes();
    void textColumnsKeepEveryCharacter_data();
    void textColumnsKeepEveryCharacter();
    void waitForRecord_data();
    void waitForRecord();
    void waitForRecordRidesOutALockedHistory();
    void numbersRanksActiveLines();
    void linesAreFolded_data();
    void linesAreFolded();
    void numbersAreKeptWhileTheHistoryIsUnchanged();
    void aSnapshotReadsOneStateOfTheHistory();
};

void HistoryTest::openFailures_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("description");
    QTest::newRow("missing") << QByteArray() << "Couldn't open Messages history: unable to open database file";
    QTest::newRow("not sqlite") << QByteArray(4096, 'x') << "Couldn't read Messages history: file is not a database";
    // Readable but not a history the reader understands: no permission would help, so it says so.
    QTest::newRow("wrong schema") << QByteArray("schema")
                                  << "This Messages history has a form Parlane doesn't know (no table message, no "
                                     "column handle.service, no table chat, no table chat_handle_join, no table "
                                     "chat_message_join).";
    QTest::newRow("a column missing")
        << QByteArray("CREATE TABLE message (ROWID INTEGER PRIMARY KEY, handle_id INTEGER, service TEXT, error INTEGER, "
                      "date INTEGER, is_delivered INTEGER, is_from_me INTEGER, is_sent INTEGER);"
                      "CREATE TABLE handle (ROWID INTEGER PRIMARY KEY, id TEXT, service TEXT);"
                      "CREATE TABLE chat (ROWID INTEGER PRIMARY KEY, style INTEGER);"
                      "CREATE TABLE chat_handle_join (chat_id INTEGER, handle_id INTEGER);"
                      "CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER, message_date INTEGER);")
        << "This Messages history has a form Parlane doesn't know (no column message.destination_caller_id).";
}

void HistoryTest::openFailures()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, description);
    TestHome home;
    QDir().mkpath(QFileInfo(home.historyFile()).absolutePath());
    if (content == "schema" || content.startsWith("CREATE")) {
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(home.historyFile()).constData(), &db);
        sqlite3_exec(db, content == "schema" ? "CREATE TABLE handle (id TEXT)" : content.constData(), nullptr,
            nullptr, nullptr);
        sqlite3_close(db);
    } else if (!content.isEmpty()) {
        QFile f(home.historyFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    try {
        MessagesDB db;
        QFAIL("opened");
    } catch (const DBError &e) {
        QCOMPARE(e.description(), description);
    }
    // Reading only: a failed open never leaves a file behind.
    QCOMPARE(QFile::exists(home.historyFile()), !content.isEmpty());
}

void HistoryTest::handleForms_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<bool>("found");
    QTest::newRow("full") << "+15551234567" << QStringList() << true;
    QTest::newRow("no plus") << "15551234567" << QStringList() << true;
    QTest::newRow("national") << "5551234567" << QStringList() << true;
    QTest::newRow("other number") << "+15551234568" << QStringList() << false;
    QTest::newRow("e-mail as given") << "Sam@Example.com" << QStringList { "Sam@Example.com" } << true;
    QTest::newRow("e-mail lower case") << "sam@example.com" << QStringList { "Sam@Example.com" } << true;
    QTest::newRow("e-mail not given") << "sam@example.com" << QStringList() << false;
}

void HistoryTest::handleForms()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, ids);
    QFETCH(bool, found);
    TestHome home;
    {
        HistoryWriter w(home.historyFile());
        insert(w, stored, kLine, true, 5000);
    }
    MessagesDB db;
    const auto thread = db.thread(kSam, ids);
    QCOMPARE(bool(thread), found);
    if (thread)
        QCOMPARE(*thread, (ThreadInfo { QStringLiteral("iMessage"), kLine }));
    // The record of a send looks only at the number's forms, never at e-mail ids.
    const bool numberForm = !stored.contains(QLatin1Char('@'));
    QCOMPARE(bool(db.sentRecord(kSam, 0)), found && numberForm);
}

void HistoryTest::threadSkipsErrorsAndGroupChats()
{
    TestHome home;
    HistoryWriter w(home.historyFile());
    insert(w, kSam, QStringLiteral("+15550000001"), false, 1000);
    const qint64 failed = insert(w, kSam, QStringLiteral("+15550000002"), true, 2000, 7, false);
    {
        MessagesDB db;
        QCOMPARE(db.thread(kSam, {})->line, QStringLiteral("+15550000001"));
        const auto record = db.sentRecord(kSam, 1500);
        QVERIFY(record);
        QCOMPARE(record->error, 7);
        QVERIFY(!record->sent);
    }
    // A newer message in a group chat with the same person is not their thread.
    w.exec(QStringLiteral("INSERT INTO chat (guid, style) VALUES ('iMessage;+;chat1', 43)"));
    w.exec(QStringLiteral("INSERT INTO chat_handle_join (chat_id, handle_id) SELECT c.ROWID, h.ROWID FROM chat c, "
                          "handle h WHERE c.guid = 'iMessage;+;chat1'"));
    const qint64 groupMessage = insert(w, QStringLiteral("+15550009999"), QStringLiteral("+15550000003"), true, 3000);
    w.exec(QStringLiteral("DELETE FROM chat_message_join WHERE message_id = %1").arg(groupMessage));
    w.exec(QStringLiteral("INSERT INTO chat_message_join (chat_id, message_id, message_date) SELECT ROWID, %1, 3000 "
                          "FROM chat WHERE guid = 'iMessage;+;chat1'")
               .arg(groupMessage));
    MessagesDB db;
    QCOMPARE(db.thread(kSam, {})->line, QStringLiteral("+15550000001"));
    // With every one-to-one message in error, there is no thread at all.
    w.exec(QStringLiteral("UPDATE message SET error = 39 WHERE ROWID <> %1").arg(failed));
    QVERIFY(!db.thread(kSam, {}));
}

void HistoryTest::sentRecordRules()
{
    TestHome home;
    HistoryWriter w(home.historyFile());
    insert(w, kSam, QStringLiteral("+15550000001"), true, 1000);
    insert(w, kSam, QStringLiteral("+15550000002"), true, 2000, 0, false);
    insert(w, kSam, QStringLiteral("+15550000003"), false, 3000); // a reply is not the user's send
    MessagesDB db;
    QCOMPARE(*db.sentRecord(kSam, 0),
        (SentRecord { QStringLiteral("iMessage"), QStringLiteral("+15550000002"), 0, false, false }));
    QCOMPARE(db.sentRecord(kSam, 1000)->line, QStringLiteral("+15550000002"));
    QCOMPARE(db.sentRecord(kSam, 2000)->line, QStringLiteral("+15550000002")); // at `since` counts
    QVERIFY(!db.sentRecord(kSam, 2001));
}

void HistoryTest::unexpectedColumnTypes()
{
    TestHome home;
    HistoryWriter w(home.historyFile());
    insert(w, kSam, kLine, true, 1000);
    w.exec(QStringLiteral("UPDATE message SET service = NULL, destination_caller_id = x'2b31', error = 'x', "
                          "is_sent = 'yes', is_delivered = 2.5"));
    MessagesDB db;
    QCOMPARE(*db.sentRecord(kSam, 0), (SentRecord { QString(), QString(), 0, false, false }));
    QCOMPARE(*db.thread(kSam, {}), (ThreadInfo { QString(), QString() }));
}

void HistoryTest::textColumnsKeepEveryCharacter_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QString>("text");

    QTest::newRow("a NUL inside") << QByteArray("53746f70006e6f77")
                                  << QStringLiteral("Stop").append(QChar(0)).append("now");
    QTest::newRow("a leading byte-order mark") << QByteArray("efbbbf53544f50") << QStringLiteral("\uFEFFSTOP");
    QTest::newRow("a mark after a NUL") << QByteArray("00efbbbf") << QString(QChar(0)).append(QChar(0xFEFF));
}

void HistoryTest::textColumnsKeepEveryCharacter()
{
    QFETCH(QByteArray, hex);
    QFETCH(QString, text);
    TestHome home;
    HistoryWriter w(home.historyFile());
    insert(w, kSam, kLine, true, 1000);
    // Bytes as Messages may store them, not as a bound string would become.
    w.exec(QStringLiteral("UPDATE message SET text = CAST(x'%1' AS TEXT), service = CAST(x'%1' AS TEXT)")
               .arg(QString::fromLatin1(hex)));
    MessagesDB db;
    const QList<MessagesDB::Row> rows = db.query(QStringLiteral("SELECT text FROM message"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(std::get<QString>(rows[0][0]), text);
    QCOMPARE(db.sentRecord(kSam, 0)->service, text);
}

void HistoryTest::waitForRecord_data()
{
    QTest::addColumn<int>("settleAfterMs");
    QTest::addColumn<int>("outcome"); // SimulatedMessages::Rule::Outcome
    QTest::addColumn<int>("iMessageError");
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<double>("timeout");
    QTest::addColumn<int>("returnsAtMs");
    QTest::addColumn<bool>("hasRecord");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<qint64>("error");
    const int delivered = int(SimulatedMessages::Rule::Outcome::Delivered);
    const int never = int(SimulatedMessages::Rule::Outcome::Never);
    QTest::newRow("settles on the third poll") << 3000 << delivered << 0 << true << 20.0 << 4000 << true << true << 0LL;
    QTest::newRow("settles at a poll") << 2000 << delivered << 0 << true << 20.0 << 2000 << true << true << 0LL;
    QTest::newRow("error at once") << 0 << delivered << 22 << true << 20.0 << 0 << true << false << 22LL;
    QTest::newRow("never settles") << 0 << never << 0 << true << 20.0 << 20000 << true << false << 0LL;
    QTest::newRow("settles too late") << 30000 << delivered << 0 << true << 20.0 << 20000 << true << false << 0LL;
    QTest::newRow("never recorded") << 0 << delivered << 0 << false << 20.0 << 20000 << false << false << 0LL;
    QTest::newRow("odd timeout") << 0 << never << 0 << true << 3.5 << 4000 << true << false << 0LL;
    QTest::newRow("no time at all") << 0 << delivered << 0 << true << 0.0 << 0 << false << false << 0LL;
}

void HistoryTest::waitForRecord()
{
    Worker worker;
    QFETCH(int, settleAfterMs);
    QFETCH(int, outcome);
    QFETCH(int, iMessageError);
    QFETCH(bool, recorded);
    QFETCH(double, timeout);
    QFETCH(int, returnsAtMs);
    QFETCH(bool, hasRecord);
    QFETCH(bool, sent);
    QFETCH(qint64, error);

    TestHome home;
    ManualClock clock;
    FakeScriptRunner scripts;
    SimulatedMessages sim(clock, scripts);
    sim.setLine(kLine);
    SimulatedMessages::Rule &rule = sim.when(kSam);
    rule.settleAfter = std::chrono::milliseconds(settleAfterMs);
    rule.outcome = SimulatedMessages::Rule::Outcome(outcome);
    rule.iMessageError = iMessageError;
    if (!recorded)
        scripts.answers.append(ScriptOutcome {});

    const QDateTime start = clock.now();
    const qint64 since = HistoryTime::fromDateTime(start);
    MessagesTransport transport(scripts);
    QCoro::waitFor(transport.send(kSam, Service::iMessage, QStringLiteral("Hi")));
    auto task = MessagesDB::waitForRecord(worker, clock, kSam, since, timeout);
    QVERIFY(finish(clock, task));
    QCOMPARE(start.msecsTo(clock.now()), returnsAtMs);
    const std::optional<SentRecord> record = QCoro::waitFor(task);
    QCOMPARE(bool(record), hasRecord);
    if (record) {
        QCOMPARE(record->service, QStringLiteral("iMessage"));
        QCOMPARE(record->line, kLine);
        QCOMPARE(record->sent, sent);
        QCOMPARE(record->delivered, sent);
        QCOMPARE(record->error, error);
    }
}

void HistoryTest::waitForRecordRidesOutALockedHistory()
{
    Worker worker;
    TestHome home;
    {
        HistoryWriter w(home.historyFile());
        insert(w, kSam, kLine, true, 1000);
        // A rollback-journal history, where a writer really does shut readers out.
        w.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    sqlite3 *locker = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(home.historyFile()).constData(), &locker), SQLITE_OK);
    QCOMPARE(sqlite3_exec(locker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    try {
        MessagesDB db;
        QFAIL("a locked history opened");
    } catch (const DBError &e) {
        QCOMPARE(e.description(), QStringLiteral("Couldn't read Messages history: database is locked"));
    }

    ManualClock clock;
    const QDateTime start = clock.now();
    auto task = MessagesDB::waitForRecord(worker, clock, kSam, 0, 20);
    clock.advance(5s);
    QVERIFY(!task.isReady());
    sqlite3_exec(locker, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(locker);
    QVERIFY(finish(clock, task));
    QCOMPARE(start.msecsTo(clock.now()), 6000);
    QVERIFY(QCoro::waitFor(task)->sent);
}

void HistoryTest::numbersRanksActiveLines()
{
    TestHome home;
    const QDateTime now(QDate(2025, 3, 9), QTime(11, 0), QTimeZone::utc());
    const qint64 today = HistoryTime::fromDateTime(now);
    const qint64 cutoff = today - 7776000000000000LL;
    {
        HistoryWriter w(home.historyFile());
        // Seven active lines with 9 down to 3 messages, each with one send of the user's and the rest replies.
        for (int i = 0; i < 7; ++i) {
            const QString line = QStringLiteral("+1555000000%1").arg(i + 1);
            const int count = 9 - i;
            // The sixth line's only send is exactly 90 days old: still active.
            insert(w, kSam, line, true, i == 5 ? cutoff : today - 1000);
            for (int k = 1; k < count; ++k)
                insert(w, QStringLiteral("+1555111%1").arg(k, 4, 10, QLatin1Char('0')), line, false, today - k);
        }
        // The busiest line of all only receives lately: its last send is one nanosecond too old.
        const QString receiving = QStringLiteral("+15550000099");
        insert(w, kSam, receiving, true, cutoff - 1);
        for (int k = 0; k < 20; ++k)
            insert(w, kSam, receiving, false, today - k);
        // E-mail accounts are never sending numbers.
        for (int k = 0; k < 20; ++k)
            insert(w, kSam, QStringLiteral("me@example.com"), true, today - k);
    }
    MessagesDB db;
    const QList<NumberInfo> numbers = db.numbers(now);
    const QList<NumberInfo> expected { { "+15550000001", 9 }, { "+15550000002", 8 }, { "+15550000003", 7 },
        { "+15550000004", 6 }, { "+15550000005", 5 }, { "+15550000006", 4 } };
    QCOMPARE(numbers, expected);
}

void HistoryTest::linesAreFolded_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("line");
    QTest::newRow("bare") << "+15559876543"
                          << "+15559876543";
    QTest::newRow("tel") << "tel:+15559876543"
                         << "+15559876543";
    QTest::newRow("TEL") << "TEL:+15559876543"
                         << "+15559876543";
    QTest::newRow("P") << "P:+15559876543"
                       << "+15559876543";
    QTest::newRow("p") << "p:+15559876543"
                       << "+15559876543";
    QTest::newRow("E") << "E:me@icloud.com"
                       << "me@icloud.com";
    QTest::newRow("e-mail") << "me@icloud.com"
                            << "me@icloud.com";
    QTest::newRow("prefix only") << "tel:"
                                 << "";
}

void HistoryTest::linesAreFolded()
{
    QFETCH(QString, stored);
    QFETCH(QString, line);
    TestHome home;
    const QDateTime now(QDate(2025, 3, 9), QTime(11, 0), QTimeZone::utc());
    const qint64 today = HistoryTime::fromDateTime(now);
    {
        HistoryWriter w(home.historyFile());
        // The same line written bare on an older message: one line, counted once with both messages.
        insert(w, kSam, line.isEmpty() ? kLine : line, true, today - 2000);
        insert(w, kSam, stored, true, today - 1000);
    }
    MessagesDB db;
    QCOMPARE(db.sentRecord(kSam, today - 1000)->line, line);
    // A line that is nothing but its prefix names none: the thread keeps the older message's.
    QCOMPARE(db.thread(kSam, {})->line, line.isEmpty() ? kLine : line);
    const QList<NumberInfo> numbers = db.numbers(now);
    if (line.startsWith(QLatin1Char('+')))
        QCOMPARE(numbers, (QList<NumberInfo> { { line, 2 } }));
    else if (line.isEmpty())
        QCOMPARE(numbers, (QList<NumberInfo> { { kLine, 1 } }));
    else
        QVERIFY(numbers.isEmpty());
}

void HistoryTest::numbersAreKeptWhileTheHistoryIsUnchanged()
{
    TestHome home;
    const QDateTime now(QDate(2025, 3, 9), QTime(11, 0), QTimeZone::utc());
    const qint64 today = HistoryTime::fromDateTime(now);
    const QString other = QStringLiteral("+15550104477");
    {
        HistoryWriter w(home.historyFile());
        insert(w, kSam, kLine, true, today - 1000);
        insert(w, kSam, other, true, today - 1000);
        insert(w, kSam, other, false, today - 900);
        // Without a write-ahead log, a change in place can leave the file's size as it was.
        w.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    const QList<NumberInfo> before { { other, 2 }, { kLine, 1 } };
    {
        MessagesDB db;
        QCOMPARE(SendingNumbers::cached(db, now, home.historyFile()), before);
    }
    const QDateTime modified = QFileInfo(home.historyFile()).lastModified();
    const qint64 size = QFileInfo(home.historyFile()).size();
    {
        // Written in place, as the history's writer would, but without its switch back to a write-ahead log.
        sqlite3 *writer = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(home.historyFile()).constData(), &writer), SQLITE_OK);
        const QByteArray update = "UPDATE message SET destination_caller_id = '" + kLine.toUtf8() + "'";
        QCOMPARE(sqlite3_exec(writer, update.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(writer);
    }
    QCOMPARE(QFileInfo(home.historyFile()).size(), size);
    const auto touch = [&](const QDateTime &t) {
        QFile f(home.historyFile());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(t, QFileDevice::FileModificationTime));
    };
    touch(modified);
    {
        // Same size, same time: the last pass stands, ranked as of the new moment; the 90 days run on.
        MessagesDB db;
        QCOMPARE(SendingNumbers::cached(db, now, home.historyFile()), before);
        QVERIFY(SendingNumbers::cached(db, now.addDays(91), home.historyFile()).isEmpty());
    }
    touch(modified.addSecs(1));
    MessagesDB db;
    QCOMPARE(SendingNumbers::cached(db, now, home.historyFile()), (QList<NumberInfo> { { kLine, 3 } }));
}

void HistoryTest::aSnapshotReadsOneStateOfTheHistory()
{
    TestHome home;
    HistoryWriter w(home.historyFile());
    insert(w, kSam, QStringLiteral("+15550000001"), true, 1000);
    MessagesDB db;
    {
        const MessagesDB::Snapshot snapshot(&db);
        QCOMPARE(db.thread(kSam, {})->line, QStringLiteral("+15550000001"));
        // Messages writes while the list is being read: the rest of the list reads what the first person saw.
        insert(w, kSam, QStringLiteral("+15550000002"), true, 2000);
        QCOMPARE(db.thread(kSam, {})->line, QStringLiteral("+15550000001"));
    }
    QCOMPARE(db.thread(kSam, {})->line, QStringLiteral("+15550000002"));
    // Without a reader there is nothing to hold.
    const MessagesDB::Snapshot none(nullptr);
}

QTEST_GUILESS_MAIN(HistoryTest)
#include "test_history.moc"
