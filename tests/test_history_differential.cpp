// The history reader's quick lookups against the questions they answer, asked in their plain SQL form, on a
// generated history of realistic shape (the benchmarks' generator, at a size for CI) and on a small fixture
// made of the cases that could tell the two apart.

#include <HistoryGenerator.h>
#include <HistoryLine.h>
#include <HistoryTime.h>
#include <HistoryWriter.h>
#include <LineUseCache.h>
#include <MessagesDB.h>
#include <Phone.h>
#include <Population.h>
#include <QFile>
#include <QTest>
#include <QTimeZone>
#include <SendingNumbers.h>
#include <TestHome.h>
#include <sqlite3.h>

namespace {

const QDateTime kNow(QDate(2025, 3, 1), QTime(18, 0), QTimeZone::utc());

struct Person
{
    QString phone;
    QStringList ids;
};

QString in(qsizetype n)
{
    QStringList q;
    for (qsizetype i = 0; i < n; ++i)
        q.append(QStringLiteral("?"));
    return q.join(QLatin1Char(','));
}

QList<Bind> binds(const QStringList &texts)
{
    QList<Bind> out;
    for (const QString &t : texts)
        out.append(t);
    return out;
}

QString text(const MessagesDB::Row &row, int column)
{
    const QString *s = column < row.size() ? std::get_if<QString>(&row[column]) : nullptr;
    return s ? *s : QString();
}

// The conversation lookup in its plain form: every error-free message of the person's one-to-one chats,
// sorted by date, the newest taken; where it names no line, the newest that does.
std::optional<ThreadInfo> plainThread(MessagesDB &db, const Person &p)
{
    QStringList handles = phoneHandleVariants(p.phone) + p.ids;
    for (const QString &id : p.ids)
        handles.append(id.toLower());
    const QString joins = QStringLiteral("SELECT m.service, m.destination_caller_id FROM chat_handle_join ch\n"
                                         "JOIN handle h ON h.ROWID = ch.handle_id\n"
                                         "JOIN chat c ON c.ROWID = ch.chat_id AND c.style = 45\n"
                                         "JOIN chat_message_join j ON j.chat_id = c.ROWID\n"
                                         "JOIN message m ON m.ROWID = j.message_id\n"
                                         "WHERE h.id IN (")
        + in(handles.size()) + QStringLiteral(") AND m.error = 0");
    const QString order = QStringLiteral("\nORDER BY m.date DESC LIMIT 1");
    const QList<MessagesDB::Row> rows = db.query(joins + order, binds(handles));
    if (rows.isEmpty())
        return std::nullopt;
    ThreadInfo t { text(rows[0], 0), HistoryLine::folded(text(rows[0], 1)) };
    if (t.line.isEmpty()) {
        const QList<MessagesDB::Row> named = db.query(joins
                + QStringLiteral(" AND typeof(m.destination_caller_id) = 'text' AND m.destination_caller_id <> ''"
                                 " AND lower(m.destination_caller_id) NOT IN ('tel:', 'p:', 'e:')")
                + order,
            binds(handles));
        if (!named.isEmpty())
            t.line = HistoryLine::folded(text(named[0], 1));
    }
    return t;
}

// The numbers query in its plain form (GROUP BY), over lines folded in SQL; on a history of bare lines it is
// the query as first written.
QList<NumberInfo> plainNumbers(MessagesDB &db, bool fold)
{
    const QString line = fold ? QStringLiteral("CASE WHEN lower(substr(destination_caller_id, 1, 4)) = 'tel:' "
                                               "THEN substr(destination_caller_id, 5) "
                                               "WHEN lower(substr(destination_caller_id, 1, 2)) IN ('p:', 'e:') "
                                               "THEN substr(destination_caller_id, 3) "
                                               "ELSE destination_caller_id END")
                              : QStringLiteral("destination_caller_id");
    const qint64 cutoff = HistoryTime::fromDateTime(kNow) - 7776000000000000LL;
    const QList<MessagesDB::Row> rows = db.query(QStringLiteral("SELECT line, COUNT(*) FROM (SELECT ") + line
            + QStringLiteral(" AS line, is_from_me, date FROM message")
            + (fold ? QStringLiteral(" WHERE typeof(destination_caller_id) = 'text'") : QString())
            + QStringLiteral(")\n"
                             "WHERE line LIKE '+%' GROUP BY 1\n"
                             "HAVING MAX(CASE WHEN is_from_me = 1 THEN date END) >= ?\n"
                             "ORDER BY 2 DESC LIMIT 6"),
        { Bind(cutoff) });
    QList<NumberInfo> out;
    for (const MessagesDB::Row &r : rows)
        out.append({ text(r, 0), std::get<qint64>(r[1]) });
    return out;
}

// The record of a send as first written: only rows that name the person's handle.
std::optional<SentRecord> plainSentRecord(MessagesDB &db, const QString &phone, qint64 since)
{
    const QStringList handles = phoneHandleVariants(phone);
    QList<Bind> b = binds(handles);
    b.append(since);
    const QList<MessagesDB::Row> rows
        = db.query(QStringLiteral("SELECT m.service, m.destination_caller_id, m.error, m.is_sent, m.is_delivered "
                                  "FROM message m\nJOIN handle h ON m.handle_id = h.ROWID\nWHERE h.id IN (")
                + in(handles.size())
                + QStringLiteral(") AND m.is_from_me = 1 AND m.date >= ?\nORDER BY m.date DESC LIMIT 1"),
            b);
    if (rows.isEmpty())
        return std::nullopt;
    const auto integer = [&](int c) { return std::get_if<qint64>(&rows[0][c]) ? std::get<qint64>(rows[0][c]) : 0; };
    return SentRecord { text(rows[0], 0), HistoryLine::folded(text(rows[0], 1)), integer(2), integer(3) != 0,
        integer(4) != 0 };
}

const Population &population()
{
    static const Population p(400, 7);
    return p;
}

void generate(const QString &path)
{
    HistoryGenerator::Options o;
    o.messages = 30000;
    o.handles = 320;
    o.groupChats = 12;
    o.now = kNow;
    HistoryGenerator(population(), int(population().people().size()), o).write(path);
}

QList<Person> generatedPeople()
{
    QList<Person> out;
    for (const Population::Person &p : population().people()) {
        for (const Population::Phone &ph : p.phones) {
            if (ph.e164.startsWith(QLatin1Char('+')))
                out.append({ ph.e164, p.emails });
        }
    }
    return out;
}

const QString kSam = QStringLiteral("+15550000001");

// The cases that could tell a per-conversation lookup from the plain one, one person each.
QList<Person> writeFixture(const QString &path)
{
    HistoryWriter w(path);
    auto add = [&](const QString &handle, const QString &service, qint64 date, const QString &line, qint64 error = 0) {
        HistoryWriter::Message m;
        m.handle = handle;
        m.service = service;
        m.date = date;
        m.line = line;
        m.error = error;
        m.sent = m.delivered = true;
        return w.insertMessage(m);
    };
    const QString iMessage = QStringLiteral("iMessage"), sms = QStringLiteral("SMS");
    QList<Person> people;

    // Ties in date: between the person's iMessage and SMS chats and a chat under another form of the number,
    // and inside one chat.
    add(kSam, iMessage, 5000, QStringLiteral("+15559000001"));
    add(kSam, sms, 5000, QStringLiteral("+15559000002"));
    add(QStringLiteral("15550000001"), iMessage, 5000, QStringLiteral("+15559000003"));
    add(kSam, iMessage, 5000, QStringLiteral("+15559000004"));
    add(kSam, iMessage, 4000, QStringLiteral("+15559000005"));
    people.append({ kSam, {} });
    const QString oneChat = QStringLiteral("+15550000015");
    add(oneChat, iMessage, 4000, QStringLiteral("+15559000006"));
    add(oneChat, iMessage, 4000, QStringLiteral("+15559000007"));
    add(oneChat, iMessage, 3000, QStringLiteral("+15559000008"));
    people.append({ oneChat, {} });

    // message_date not the row's date: never written (0), or the newest row's date moved earlier or later;
    // and the same conversation as Messages writes it.
    for (const QString &phone : { QStringLiteral("+15550000002"), QStringLiteral("+15550000003") }) {
        add(phone, iMessage, 1000, QStringLiteral("+15559000011"));
        add(phone, iMessage, 3000, QStringLiteral("+15559000012"));
        add(phone, iMessage, 2000, QStringLiteral("+15559000013"));
        people.append({ phone, {} });
    }
    w.exec(QStringLiteral("UPDATE chat_message_join SET message_date = 0 WHERE chat_id = (SELECT ROWID FROM chat "
                          "WHERE guid = 'iMessage;-;+15550000002')"));
    const QString moved = QStringLiteral("+15550000004");
    add(moved, iMessage, 1000, QStringLiteral("+15559000021"));
    add(moved, iMessage, 2000, QStringLiteral("+15559000022"));
    add(moved, iMessage, 3000, QStringLiteral("+15559000023"));
    w.exec(QStringLiteral("UPDATE message SET date = 500 WHERE ROWID = (SELECT MAX(ROWID) FROM message)"));
    people.append({ moved, {} });
    const QString movedLater = QStringLiteral("+15550000005");
    add(movedLater, iMessage, 1000, QStringLiteral("+15559000031"));
    add(movedLater, iMessage, 2000, QStringLiteral("+15559000032"));
    w.exec(QStringLiteral("UPDATE message SET date = 8000 WHERE ROWID = (SELECT MAX(ROWID) FROM message)"));
    people.append({ movedLater, {} });

    // A newer group chat with the person is not their thread.
    const QString grouped = QStringLiteral("+15550000006");
    add(grouped, iMessage, 1000, QStringLiteral("+15559000041"));
    HistoryWriter::Message g;
    g.groupName = QStringLiteral("Friends");
    g.groupMembers = { grouped, QStringLiteral("+15550000099") };
    g.handle = grouped;
    g.fromMe = false;
    g.date = 6000;
    g.line = QStringLiteral("+15559000042");
    w.insertMessage(g);
    people.append({ grouped, {} });

    // Only errors: no thread at all; errors newer than the newest good message are passed over.
    add(QStringLiteral("+15550000007"), iMessage, 1000, QStringLiteral("+15559000051"), 22);
    add(QStringLiteral("+15550000007"), sms, 2000, QStringLiteral("+15559000052"), 39);
    people.append({ QStringLiteral("+15550000007"), {} });
    add(QStringLiteral("+15550000008"), iMessage, 1000, QStringLiteral("+15559000053"));
    add(QStringLiteral("+15550000008"), iMessage, 2000, QStringLiteral("+15559000054"), 22);
    people.append({ QStringLiteral("+15550000008"), {} });

    // E-mail handles, stored in lower case and given with capitals; a number chat older than the e-mail one.
    add(QStringLiteral("+15550000009"), iMessage, 1000, QStringLiteral("+15559000061"));
    add(QStringLiteral("ann.lee@example.com"), iMessage, 2000, QStringLiteral("me@icloud.com"));
    people.append({ QStringLiteral("+15550000009"), { QStringLiteral("Ann.Lee@Example.com") } });
    add(QStringLiteral("bo@example.com"), iMessage, 3000, QStringLiteral("me@icloud.com"));
    people.append({ QStringLiteral("+15550000010"), { QStringLiteral("bo@example.com") } });

    // Ten-digit and 1-prefixed handles of one number, each a chat of its own.
    add(QStringLiteral("5550000011"), sms, 2000, QStringLiteral("+15559000071"));
    add(QStringLiteral("15550000011"), sms, 1000, QStringLiteral("+15559000072"));
    add(QStringLiteral("+15550000011"), iMessage, 1500, QStringLiteral("+15559000073"));
    people.append({ QStringLiteral("+15550000011"), {} });

    // Lines as real rows write them: with prefixes, missing, or not text at all.
    const QString lines = QStringLiteral("+15550000012");
    add(lines, iMessage, 1000, QStringLiteral("tel:+15559000081"));
    add(lines, iMessage, 2000, QStringLiteral("P:+15559000082"));
    add(lines, iMessage, 3000, QString());
    w.exec(QStringLiteral("UPDATE message SET destination_caller_id = NULL WHERE ROWID = (SELECT MAX(ROWID) FROM "
                          "message)"));
    add(lines, sms, 2500, QStringLiteral("tel:"));
    people.append({ lines, {} });
    const QString noLine = QStringLiteral("+15550000013");
    add(noLine, iMessage, 1000, QStringLiteral("e:"));
    add(noLine, iMessage, 2000, QString());
    w.exec(QStringLiteral("UPDATE message SET destination_caller_id = x'2b31' WHERE ROWID = (SELECT MAX(ROWID) FROM "
                          "message)"));
    people.append({ noLine, {} });

    // A tie between a message without a line and one with a line, both ways round.
    for (const QString &phone : { QStringLiteral("+15550000016"), QStringLiteral("+15550000017") }) {
        const bool lineFirst = phone.endsWith(QLatin1Char('6'));
        add(phone, iMessage, 4000, lineFirst ? QStringLiteral("+15559000091") : QString());
        add(phone, iMessage, 4000, lineFirst ? QString() : QStringLiteral("+15559000092"));
        add(phone, iMessage, 3000, QStringLiteral("+15559000093"));
        people.append({ phone, {} });
    }
    w.exec(QStringLiteral("UPDATE message SET service = 'SMS' WHERE destination_caller_id = '' AND date = 4000"));

    // Nobody at all.
    people.append({ QStringLiteral("+15550000014"), { QStringLiteral("nobody@example.com") } });
    return people;
}

} // namespace

class HistoryDifferentialTest : public QObject
{
    Q_OBJECT

private slots:
    void threadMatchesThePlainQuery_data();
    void threadMatchesThePlainQuery();
    void fixtureAnswers();
    void numbersMatchThePlainQuery_data();
    void numbersMatchThePlainQuery();
    void sentRecordFindsRowsWithoutAHandleAsIfTheyHadOne();
    void keptLineCountsMatchAFullPass_data();
    void keptLineCountsMatchAFullPass();
};

void HistoryDifferentialTest::threadMatchesThePlainQuery_data()
{
    QTest::addColumn<bool>("generated");
    QTest::newRow("generated history") << true;
    QTest::newRow("adversarial fixture") << false;
}

void HistoryDifferentialTest::threadMatchesThePlainQuery()
{
    QFETCH(bool, generated);
    TestHome home;
    QList<Person> people;
    if (generated) {
        generate(home.historyFile());
        people = generatedPeople();
    } else {
        people = writeFixture(home.historyFile());
    }
    MessagesDB db;
    int found = 0;
    for (const Person &p : std::as_const(people)) {
        const std::optional<ThreadInfo> expected = plainThread(db, p);
        QCOMPARE(db.thread(p.phone, p.ids), expected);
        found += expected.has_value();
    }
    QVERIFY(found > 0);
}

void HistoryDifferentialTest::fixtureAnswers()
{
    TestHome home;
    writeFixture(home.historyFile());
    MessagesDB db;
    const auto line = [&](const QString &phone, const QStringList &ids = {}) {
        const auto t = db.thread(phone, ids);
        return t ? t->line : QStringLiteral("(none)");
    };
    QCOMPARE(line(QStringLiteral("+15550000002")), QStringLiteral("+15559000012"));
    QCOMPARE(line(QStringLiteral("+15550000003")), QStringLiteral("+15559000012"));
    QCOMPARE(line(QStringLiteral("+15550000004")), QStringLiteral("+15559000022"));
    QCOMPARE(line(QStringLiteral("+15550000005")), QStringLiteral("+15559000032"));
    QCOMPARE(line(QStringLiteral("+15550000006")), QStringLiteral("+15559000041"));
    QCOMPARE(line(QStringLiteral("+15550000007")), QStringLiteral("(none)"));
    QCOMPARE(line(QStringLiteral("+15550000008")), QStringLiteral("+15559000053"));
    QCOMPARE(line(QStringLiteral("+15550000009"), { QStringLiteral("Ann.Lee@Example.com") }),
        QStringLiteral("me@icloud.com"));
    QCOMPARE(line(QStringLiteral("+15550000011")), QStringLiteral("+15559000071"));
    // The newest message names no line: the line is the newest named one, without its prefix.
    QCOMPARE(*db.thread(QStringLiteral("+15550000012"), {}),
        (ThreadInfo { QStringLiteral("iMessage"), QStringLiteral("+15559000082") }));
    QCOMPARE(*db.thread(QStringLiteral("+15550000013"), {}), (ThreadInfo { QStringLiteral("iMessage"), QString() }));
    // Of two messages of one date, the first recorded is the newest, as in the plain query.
    QCOMPARE(line(QStringLiteral("+15550000015")), QStringLiteral("+15559000006"));
    QCOMPARE(*db.thread(QStringLiteral("+15550000016"), {}),
        (ThreadInfo { QStringLiteral("iMessage"), QStringLiteral("+15559000091") }));
    QCOMPARE(*db.thread(QStringLiteral("+15550000017"), {}),
        (ThreadInfo { QStringLiteral("SMS"), QStringLiteral("+15559000092") }));
}

void HistoryDifferentialTest::numbersMatchThePlainQuery_data()
{
    QTest::addColumn<QString>("history");
    QTest::newRow("generated history") << "generated";
    QTest::newRow("adversarial fixture") << "fixture";
    QTest::newRow("equal counts") << "ties";
    QTest::newRow("bare lines") << "bare";
}

void HistoryDifferentialTest::numbersMatchThePlainQuery()
{
    QFETCH(QString, history);
    TestHome home;
    const qint64 today = HistoryTime::fromDateTime(kNow);
    if (history == QLatin1String("generated")) {
        generate(home.historyFile());
    } else if (history == QLatin1String("fixture")) {
        writeFixture(home.historyFile());
        // Recent sends, so that the fixture's lines count.
        HistoryWriter w(home.historyFile());
        w.exec(QStringLiteral("UPDATE message SET date = date + %1, is_from_me = ROWID % 2").arg(today - 10000));
    } else {
        HistoryWriter w(home.historyFile());
        // Eight lines, all with the same use, so only the order of ties tells the answers apart; in the
        // first case some written with prefixes.
        for (int i = 0; i < 8; ++i) {
            const QString line = QStringLiteral("+1555900%1").arg(i * 37 % 8, 4, 10, QLatin1Char('0'));
            for (int k = 0; k < 3; ++k) {
                HistoryWriter::Message m;
                m.handle = QStringLiteral("+1555000%1").arg(k, 4, 10, QLatin1Char('0'));
                m.line = history == QLatin1String("ties") && k == 1 ? QStringLiteral("tel:") + line : line;
                m.fromMe = k == 0;
                m.date = today - i - k;
                w.insertMessage(m);
            }
        }
    }
    MessagesDB db;
    const QList<NumberInfo> numbers = db.numbers(kNow);
    QCOMPARE(numbers, plainNumbers(db, true));
    QVERIFY(!numbers.isEmpty());
    // Where no line has a prefix, the folded reference is the query as first written, word for word.
    if (history == QLatin1String("bare"))
        QCOMPARE(numbers, plainNumbers(db, false));
}

void HistoryDifferentialTest::sentRecordFindsRowsWithoutAHandleAsIfTheyHadOne()
{
    // The generated history has the user's texts typed on the phone, recorded without a handle. Given their
    // handle (the chat's), the plain lookup finds them: its answers there are the reader's answers here.
    TestHome home;
    generate(home.historyFile());
    const QString withHandles = QDir(home.path()).filePath(QStringLiteral("with-handles.db"));
    QVERIFY(QFile::copy(home.historyFile(), withHandles));
    {
        HistoryWriter w(withHandles);
        w.exec(
            QStringLiteral("UPDATE message SET handle_id = (SELECT ch.handle_id FROM chat_message_join j JOIN chat c "
                           "ON c.ROWID = j.chat_id AND c.style = 45 JOIN chat_handle_join ch ON ch.chat_id = c.ROWID "
                           "WHERE j.message_id = message.ROWID) WHERE handle_id = 0 AND EXISTS (SELECT 1 FROM "
                           "chat_message_join j JOIN chat c ON c.ROWID = j.chat_id AND c.style = 45 WHERE "
                           "j.message_id = message.ROWID)"));
    }
    MessagesDB db;
    MessagesDB reference(withHandles);
    const qint64 today = HistoryTime::fromDateTime(kNow);
    int found = 0;
    for (const Person &p : generatedPeople()) {
        for (const qint64 since : { qint64(0), today - 400LL * 86400 * 1000000000LL }) {
            const std::optional<SentRecord> got = db.sentRecord(p.phone, since);
            QCOMPARE(got, plainSentRecord(reference, p.phone, since));
            found += got.has_value();
        }
    }
    QVERIFY(found > 0);
    // Asked from the moment of each text typed on the phone, the record is that text, which the handle alone
    // never finds.
    const QList<MessagesDB::Row> unhandled = db.query(
        QStringLiteral("SELECT h.id, m.date FROM message m JOIN chat_message_join j ON j.message_id = m.ROWID "
                       "JOIN chat c ON c.ROWID = j.chat_id AND c.style = 45 JOIN chat_handle_join ch ON ch.chat_id "
                       "= c.ROWID JOIN handle h ON h.ROWID = ch.handle_id WHERE m.handle_id = 0 AND m.is_from_me = 1 "
                       "AND h.id LIKE '+%'"));
    QVERIFY(!unhandled.isEmpty());
    int onlyThroughTheChat = 0;
    for (const MessagesDB::Row &r : unhandled) {
        const QString phone = text(r, 0);
        const qint64 since = std::get<qint64>(r[1]);
        const std::optional<SentRecord> got = db.sentRecord(phone, since);
        QVERIFY(got);
        QCOMPARE(got, plainSentRecord(reference, phone, since));
        onlyThroughTheChat += !plainSentRecord(db, phone, since);
    }
    QVERIFY(onlyThroughTheChat > 0);
}

namespace {

QList<LineUse> sortedByLine(QList<LineUse> uses)
{
    std::sort(uses.begin(), uses.end(), [](const LineUse &a, const LineUse &b) { return a.line < b.line; });
    return uses;
}

void generateSmall(const QString &path, quint64 seed)
{
    HistoryGenerator::Options o;
    o.messages = 4000;
    o.handles = 60;
    o.groupChats = 4;
    o.now = kNow;
    o.seed = seed;
    HistoryGenerator(population(), int(population().people().size()), o).write(path);
}

} // namespace

void HistoryDifferentialTest::keptLineCountsMatchAFullPass_data()
{
    // What happens to the history between the two starts, and whether the second may build on the first.
    QTest::addColumn<quint64>("seed");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("afresh");
    for (const quint64 seed : { 1, 2, 3, 4, 5, 6, 7, 8 })
        QTest::addRow("grows, seed %llu", seed) << seed << "grows" << false;
    for (const quint64 seed : { 9, 10 })
        QTest::addRow("unchanged, seed %llu", seed) << seed << "nothing" << false;
    for (const quint64 seed : { 11, 12 })
        QTest::addRow("replaced, seed %llu", seed) << seed << "replaced" << true;
    for (const quint64 seed : { 13, 14 })
        QTest::addRow("renumbered, seed %llu", seed) << seed << "renumbered" << true;
    for (const quint64 seed : { 15, 16 })
        QTest::addRow("loses a message, seed %llu", seed) << seed << "deleted" << true;
    QTest::addRow("loses its oldest messages") << quint64(17) << "oldest deleted" << true;
    QTest::addRow("kept counts damaged") << quint64(18) << "damaged" << true;
}

void HistoryDifferentialTest::keptLineCountsMatchAFullPass()
{
    QFETCH(quint64, seed);
    QFETCH(QString, change);
    QFETCH(bool, afresh);
    TestHome home;
    const QString path = home.historyFile();
    const QString whole = QDir(home.path()).filePath(QStringLiteral("whole.db"));
    const QString cache = QDir(home.path()).filePath(QStringLiteral("line-use.json"));
    generateSmall(whole, seed);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QVERIFY(QFile::copy(whole, path));
    // The first start sees the history as it was some messages ago (all of it when nothing changes).
    const qint64 cut = 1000 + qint64(seed * 2654435761u % 2500);
    if (change != QLatin1String("nothing")) {
        HistoryWriter w(path);
        w.exec(QStringLiteral("DELETE FROM message WHERE ROWID > %1").arg(cut));
    }
    bool fresh = false;
    {
        MessagesDB db;
        QCOMPARE(sortedByLine(LineUseCache::lineUse(db, path, cache, &fresh)), sortedByLine(db.lineUse()));
        QVERIFY(fresh);
    }

    const qint64 today = HistoryTime::fromDateTime(kNow);
    const auto grow = [&](const QString &from) {
        HistoryWriter w(path);
        w.exec(QStringLiteral("ATTACH '%1' AS later").arg(from));
        w.exec(QStringLiteral("INSERT INTO message SELECT * FROM later.message WHERE ROWID > (SELECT MAX(ROWID) FROM "
                              "main.message)"));
        w.exec(QStringLiteral("DETACH later"));
        // A line the first start never saw, and more on one it did, written with a prefix.
        HistoryWriter::Message m;
        m.handle = QStringLiteral("+15550007777");
        m.line = QStringLiteral("tel:+15559990000");
        m.date = today - 1000;
        w.insertMessage(m);
        m.line = QStringLiteral("P:") + HistoryGenerator::lines().first();
        m.fromMe = false;
        w.insertMessage(m);
    };
    if (change == QLatin1String("grows")) {
        grow(whole);
    } else if (change == QLatin1String("replaced")) {
        // Another history at the same place, larger than the first.
        QVERIFY(QFile::remove(path));
        generateSmall(path, seed + 1000);
    } else if (change == QLatin1String("renumbered")) {
        grow(whole);
        HistoryWriter w(path);
        // Rebuilt as a repair would: the same messages under ROWIDs of their own, in the same order.
        w.exec(QStringLiteral("UPDATE message SET ROWID = ROWID + 1000000"));
        w.exec(QStringLiteral("UPDATE message SET ROWID = ROWID - 1000000 + 7"));
    } else if (change == QLatin1String("deleted")) {
        grow(whole);
        HistoryWriter w(path);
        w.exec(QStringLiteral("DELETE FROM message WHERE ROWID = %1").arg(cut / 2));
    } else if (change == QLatin1String("oldest deleted")) {
        grow(whole);
        HistoryWriter w(path);
        w.exec(QStringLiteral("DELETE FROM message WHERE ROWID < 50"));
    } else if (change == QLatin1String("damaged")) {
        grow(whole);
        QFile f(cache);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(f.size() / 2));
    }

    MessagesDB db;
    const QList<LineUse> kept = LineUseCache::lineUse(db, path, cache, &fresh);
    const QList<LineUse> full = db.lineUse();
    QCOMPARE(fresh, afresh);
    QCOMPARE(sortedByLine(kept), sortedByLine(full));
    QVERIFY(!SendingNumbers::ranked(full, kNow).isEmpty());
    // The ranking moves with the clock: as of every moment it is the full pass's.
    for (const int days : { 0, 30, 89, 91, 200, 400 })
        QCOMPARE(SendingNumbers::ranked(kept, kNow.addDays(days)), SendingNumbers::ranked(full, kNow.addDays(days)));
    // A third start on the same state reads only what is new: nothing.
    MessagesDB again;
    QCOMPARE(sortedByLine(LineUseCache::lineUse(again, path, cache, &fresh)), sortedByLine(full));
    QVERIFY(!fresh);
}

QTEST_GUILESS_MAIN(HistoryDifferentialTest)
#include "test_history_differential.moc"
