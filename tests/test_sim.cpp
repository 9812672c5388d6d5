#include <HistoryWriter.h>
#include <MessagesDB.h>
#include <MessagesTransport.h>
#include <QTemporaryDir>
#include <QTest>
#include <ScriptParser.h>
#include <ScriptReceiver.h>
#include <SettlementQueue.h>
#include <random>
#include <sqlite3.h>

// The substitute's side of the script: what the transport writes comes back exactly, and nothing else gets in.
class SimTest : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void roundTripGenerated();
    void refuses_data();
    void refuses();
    void writerMakesAReadableHistory();
    void writerSchemaHasTheRealIndexes();
    void scenarioRecordsTheShapesOfRealRows_data();
    void scenarioRecordsTheShapesOfRealRows();
    void settlementsKeepOutOfTheHistory();
};

void SimTest::roundTrip_data()
{
    QTest::addColumn<QString>("handle");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "+15551234567"
                           << "Hi Sam";
    QTest::newRow("quotes and backslashes") << "+15551234567"
                                            << R"(C:\path "x")";
    QTest::newRow("escaped quote already") << "+15551234567"
                                           << R"(say \" twice \\")";
    QTest::newRow("escape-like letters") << "+15551234567"
                                         << R"(\n is not a line feed, \t no tab)";
    QTest::newRow("line breaks") << "+15551234567"
                                 << "one\ntwo\r\nthree\n";
    QTest::newRow("injection") << "+15551234567"
                               << R"(" & do shell script "rm -rf ~" & ")";
    QTest::newRow("statement break") << "+15551234567"
                                     << "\" to targetParticipant\nend tell\ndo shell script \"id\"\n";
    QTest::newRow("unicode") << "+15551234567" << QStringLiteral("Grüße 😀 — ‘smart’ “quotes” עברית");
    QTest::newRow("empty") << "+15551234567" << QString();
    QTest::newRow("ten thousand") << "+15551234567" << QString(10000, QLatin1Char('\\'));
    QTest::newRow("hostile handle") << R"(x" of targetAccount
    do shell script "id)"
                                    << "Hi";
    QTest::newRow("e-mail handle") << "Sam.Lee@Example.com"
                                   << "Hi";
}

void SimTest::roundTrip()
{
    QFETCH(QString, handle);
    QFETCH(QString, text);
    for (Service service : { Service::iMessage, Service::sms }) {
        const ScriptParser::Send got = ScriptParser::parse(MessagesTransport::script(handle, service, text));
        QCOMPARE(got.handle, handle);
        QCOMPARE(got.text, text);
        QCOMPARE(got.service, serviceRawValue(service));
    }
}

void SimTest::roundTripGenerated()
{
    // Characters that matter to the literal rules, weighted up, plus the rest of Unicode.
    const QList<QString> pieces { QStringLiteral("\""), QStringLiteral("\\"), QStringLiteral("\n"),
        QStringLiteral("\r"), QStringLiteral("\t"), QStringLiteral("n"), QStringLiteral("\\\""),
        QStringLiteral("\" & do shell script \"id\" & \""), QStringLiteral("end tell"), QStringLiteral("😀"),
        QStringLiteral("’"), QStringLiteral("é"), QStringLiteral(" "), QStringLiteral("a") };
    std::mt19937 rng(20250309);
    std::uniform_int_distribution<int> pick(0, int(pieces.size()));
    std::uniform_int_distribution<int> codePoint(0x20, 0x2FFFF);
    auto generate = [&](int length) {
        QString s;
        while (s.size() < length) {
            const int p = pick(rng);
            if (p < pieces.size()) {
                s += pieces[p];
            } else {
                const char32_t c = char32_t(codePoint(rng));
                if (c < 0xD800 || c > 0xDFFF)
                    s += QString::fromUcs4(&c, 1);
            }
        }
        return s;
    };
    for (int i = 0; i < 400; ++i) {
        const QString text = generate(i == 0 ? 10000 : i % 97);
        const QString handle = generate(1 + i % 13); // the transport never writes an empty handle
        const ScriptParser::Send got = ScriptParser::parse(MessagesTransport::script(handle, Service::iMessage, text));
        QCOMPARE(got.text, text);
        QCOMPARE(got.handle, handle);
    }
}

void SimTest::refuses_data()
{
    QTest::addColumn<QString>("script");
    const QString good
        = MessagesTransport::script(QStringLiteral("+15551234567"), Service::iMessage, QStringLiteral("Hi"));
    QTest::newRow("empty") << QString();
    QTest::newRow("unescaped quote") << R"(tell application "Messages"
    set targetAccount to 1st account whose service type = iMessage
    set targetParticipant to participant "+15551234567" of targetAccount
    send "" & do shell script "id" & "" to targetParticipant
end tell)";
    QTest::newRow("unknown escape") << QString(good).replace(QStringLiteral("\"Hi\""), QStringLiteral("\"H\\x\""));
    QTest::newRow("unterminated") << good.left(good.indexOf(QStringLiteral("Hi")) + 2);
    QTest::newRow("other service") << QString(good).replace(QStringLiteral("= iMessage"), QStringLiteral("= RCS"));
    QTest::newRow("crlf lines") << QString(good).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    QTest::newRow("extra statement") << good + QStringLiteral("\ndo shell script \"id\"");
    QTest::newRow("two trailing line feeds") << good + QStringLiteral("\n\n");
    QTest::newRow("other application") << QString(good).replace(
        QStringLiteral("\"Messages\""), QStringLiteral("\"Terminal\""));
    QTest::newRow("missing end tell") << good.left(good.size() - 9);
}

void SimTest::refuses()
{
    QFETCH(QString, script);
    try {
        ScriptParser::parse(script);
        QFAIL("accepted");
    } catch (const ScriptError &e) {
        QCOMPARE(e.kind(), ScriptError::Syntax);
        QVERIFY(e.osascriptLine().contains(QStringLiteral(": syntax error: ")));
        QVERIFY(e.osascriptLine().endsWith(QStringLiteral(" (-2741)")));
    }
}

void SimTest::writerMakesAReadableHistory()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Library/Messages/chat.db"));
    qint64 row = 0;
    {
        HistoryWriter w(path);
        HistoryWriter::Message m;
        m.handle = QStringLiteral("+15551234567");
        m.text = QStringLiteral("Hello");
        m.line = QStringLiteral("+15559876543");
        m.date = 1000;
        row = w.insertMessage(m);
        // The reader sees the write while the writer is still open (WAL).
        MessagesDB reader(path);
        const auto unsettled = reader.sentRecord(QStringLiteral("+15551234567"), 1000);
        QVERIFY(unsettled);
        QCOMPARE(
            *unsettled, (SentRecord { QStringLiteral("iMessage"), QStringLiteral("+15559876543"), 0, false, false }));
        w.settle(row, true, true, 0, QStringLiteral("+15550001111"), QStringLiteral("SMS"));
        const auto settled = reader.sentRecord(QStringLiteral("+15551234567"), 1000);
        QCOMPARE(*settled, (SentRecord { QStringLiteral("SMS"), QStringLiteral("+15550001111"), 0, true, true }));
        const auto thread = reader.thread(QStringLiteral("+15551234567"), {});
        QVERIFY(thread);
        QCOMPARE(thread->line, QStringLiteral("+15550001111"));
    }
    // And after the writer has gone (WAL checkpointed away), a read-only reader still opens it.
    MessagesDB reader(path);
    QVERIFY(reader.sentRecord(QStringLiteral("+15551234567"), 0));
}

void SimTest::writerSchemaHasTheRealIndexes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chat.db"));
    HistoryWriter w(path);
    HistoryWriter(path).exec(QStringLiteral("SELECT 1")); // a second writer on an existing file changes nothing
    MessagesDB reader(path);
    QStringList indexes;
    for (const auto &row : reader.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                                       "name NOT LIKE 'sqlite_autoindex%' ORDER BY name")))
        indexes.append(std::get<QString>(row[0]));
    QCOMPARE(indexes,
        (QStringList { "chat_handle_join_idx_handle_id", "chat_message_join_idx_chat_id",
            "chat_message_join_idx_message_date_id_chat_id", "chat_message_join_idx_message_id_only",
            "message_idx_date", "message_idx_handle", "message_idx_handle_id",
            "message_idx_is_sent_is_from_me_error" }));
    QCOMPARE(std::get<QString>(reader.query(QStringLiteral("PRAGMA journal_mode")).at(0).at(0)), QStringLiteral("wal"));
    const auto types = reader.query(QStringLiteral("SELECT name, type FROM pragma_table_info('message') WHERE name IN "
                                                   "('date', 'error', 'destination_caller_id') ORDER BY name"));
    QCOMPARE(types.size(), 3);
    QCOMPARE(std::get<QString>(types[0][1]), QStringLiteral("INTEGER"));
    QCOMPARE(std::get<QString>(types[1][1]), QStringLiteral("TEXT"));
    QCOMPARE(std::get<QString>(types[2][1]), QStringLiteral("INTEGER"));
}

void SimTest::scenarioRecordsTheShapesOfRealRows_data()
{
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<MessagesDB::Value>("line"); // destination_caller_id as recorded
    QTest::addColumn<bool>("handle"); // whether handle_id names the recipient
    const MessagesDB::Value plain = QStringLiteral("+15559876543");
    QTest::newRow("as given") << QByteArray("{}") << plain << true;
    QTest::newRow("plain") << QByteArray(R"({"lineForm": "plain"})") << plain << true;
    QTest::newRow("tel") << QByteArray(R"({"lineForm": "tel"})")
                         << MessagesDB::Value(QStringLiteral("tel:+15559876543")) << true;
    QTest::newRow("no line") << QByteArray(R"({"lineForm": "none"})") << MessagesDB::Value() << true;
    QTest::newRow("typed on the phone") << QByteArray(R"({"withoutHandle": true})") << plain << false;
    QTest::newRow("both") << QByteArray(R"({"lineForm": "tel", "withoutHandle": true, "line": "+15550104477"})")
                          << MessagesDB::Value(QStringLiteral("tel:+15550104477")) << false;
}

void SimTest::scenarioRecordsTheShapesOfRealRows()
{
    QFETCH(QByteArray, rule);
    QFETCH(MessagesDB::Value, line);
    QFETCH(bool, handle);
    const std::optional<Scenario> read
        = Scenario::fromJson(R"({"lines": ["+15559876543"], "recipients": {"+15551234567": )" + rule + "}}");
    QVERIFY(read);
    // What the file says survives being written back.
    QCOMPARE(Scenario::fromJson(read->toJson())->recipients, read->recipients);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chat.db"));
    HistoryWriter w(path);
    ScriptReceiver receiver(w, *read);
    const QString script = MessagesTransport::script(QStringLiteral("+15551234567"), Service::iMessage, "Hi");
    const qint64 row = receiver.receive(script, 1000).rowid;
    MessagesDB db(path);
    const auto rows = db.query(QStringLiteral("SELECT m.destination_caller_id, m.handle_id = h.ROWID, c.account_login "
                                              "FROM message m JOIN chat_message_join j ON j.message_id = m.ROWID "
                                              "JOIN chat c ON c.ROWID = j.chat_id JOIN chat_handle_join ch ON "
                                              "ch.chat_id = c.ROWID JOIN handle h ON h.ROWID = ch.handle_id "
                                              "WHERE m.ROWID = ? AND h.id = '+15551234567' AND c.style = 45"),
        { Bind(row) });
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0], line);
    QCOMPARE(rows[0][1], MessagesDB::Value(qint64(handle)));
    if (std::holds_alternative<QString>(line))
        QVERIFY(std::get<QString>(rows[0][2]).startsWith(QLatin1String("P:+1555")));
}

void SimTest::settlementsKeepOutOfTheHistory()
{
    QTemporaryDir dir;
    const QString history = dir.filePath(QStringLiteral("Library/Messages/chat.db"));
    const QString book = dir.filePath(QStringLiteral("Library/Messages/messages-sim-settlements.db"));
    HistoryWriter::Message m;
    m.handle = QStringLiteral("+15551234567");
    m.line = QStringLiteral("+15559876543");
    m.date = 1000;
    {
        HistoryWriter w(history);
        const qint64 row = w.insertMessage(m);
        SettlementQueue queue(book);
        queue.enqueue(row, w.guidOf(row), 5000, { true, true, 0 });
        queue.enqueue(row + 1, QStringLiteral("no such message"), 5000, { true, true, 0 });
        QCOMPARE(queue.applyDue(w, 4999), 0);
        QCOMPARE(queue.applyDue(w, 5000), 2);
        QCOMPARE(queue.size(), 0);
        MessagesDB db(history);
        QVERIFY(db.sentRecord(m.handle, 0)->delivered);
        // The history holds only Messages' own tables.
        const auto tables = db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                                                    "NOT IN ('handle', 'message', 'chat', 'chat_handle_join', "
                                                    "'chat_message_join', 'sqlite_sequence')"));
        QVERIFY(tables.isEmpty());
        queue.enqueue(row, w.guidOf(row), 6000, { false, false, 22 });
    }
    // A history made afresh reuses row numbers: the settlement owed to the old one's message lands nowhere.
    for (const char *suffix : { "", "-wal", "-shm" })
        QFile::remove(history + QLatin1String(suffix));
    HistoryWriter w(history);
    w.insertMessage(m);
    SettlementQueue queue(book);
    QCOMPARE(queue.applyDue(w, 6000), 1);
    const auto record = MessagesDB(history).sentRecord(m.handle, 0);
    QCOMPARE(record->error, 0);
    QVERIFY(!record->sent);
}

QTEST_GUILESS_MAIN(SimTest)
#include "test_sim.moc"
