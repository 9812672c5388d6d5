/*
 * Builds a synthetic message history as an SQLite file, from a population of people and a few
 * options. write() lets HistoryWriter create the schema, picks the handles, gives each a chat and
 * adds group chats, shares the message total out unevenly, scatters the dates and inserts the rows
 * in date order within one transaction. The choices in write() come from one seeded generator, so
 * a draw added, dropped or moved changes everything generated after it. SQLite failures in
 * preparing, running or opening are thrown as runtime_error.
 */
#include "HistoryGenerator.h"

#include <HistoryTime.h>
#include <HistoryWriter.h>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <random>
#include <sqlite3.h>
#include <stdexcept>
#include <vector>

namespace {

// Message bodies, picked with equal chance. Several hold emoji, so the text column carries
// multi-byte UTF-8 as well as ASCII.
const char *const kTexts[] = { "On my way!", "Running 10 min late, sorry", "Sounds good 👍", "Can you grab milk?",
    "Happy birthday!! 🎉🎂", "Are we still on for Saturday?", "lol", "Call me when you get a chance",
    "Thanks so much, that was really kind of you.", "Did you see the game last night?", "ok", "Love you ❤️",
    "What time does it start?", "I'll be there around 7", "Can't make it tonight, next week?",
    "Your order has shipped and will arrive Tuesday.", "Here's the address: 221 Pine St, Apt 3B",
    "Congrats on the new job!", "Yes", "No worries", "Haha that's amazing", "Miss you guys",
    "Don't forget the dentist tomorrow at 9:30", "Did the kids get to school ok?", "Just landed ✈️",
    "Let me check and get back to you", "Perfect, see you then", "Your verification code is 482913. Do not share it.",
    "Sent you the photos from the weekend", "Who's bringing the cake?", "Traffic is terrible on 101",
    "Good luck today!", "Thinking of you", "Can we move the meeting to 3?", "👀", "Where did you park?",
    "Dinner at ours on Friday? Bring the kids.", "I left the keys under the mat",
    "Merry Christmas and happy new year to you all!", "Reminder: rent is due on the 1st", "That's hilarious 😂😂", "brb",
    "Can you send me that recipe?" };

// A prepared statement that is run once per row. run() resets it but bindings survive a reset, so
// a column that is not bound again repeats the previous row's value; that is why the callers bind
// null explicitly.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql)
        : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    void text(int i, const QByteArray &utf8)
    {
        // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because callers pass
        // temporaries that are gone before run().
        sqlite3_bind_text(m_stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void integer(int i, qint64 v) { sqlite3_bind_int64(m_stmt, i, v); }
    void null(int i) { sqlite3_bind_null(m_stmt, i); }
    void run()
    {
        if (sqlite3_step(m_stmt) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        sqlite3_reset(m_stmt);
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // Copied before the buffer is freed, since the exception outlives it.
        const std::string message = error ? error : "sqlite error";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

// Takes both halves from rng, so identifiers repeat with the seed. The fixed bits make the third
// group start with 4 and the fourth with 8, the shape of a random (version 4) UUID.
QByteArray guid(std::mt19937_64 &rng)
{
    const std::uint64_t a = rng(), b = rng();
    return QString::asprintf("%08X-%04X-%04X-%04X-%012llX", unsigned(a >> 32), unsigned((a >> 16) & 0xffff),
        unsigned(0x4000 | (a & 0x0fff)), unsigned(0x8000 | (b >> 52 & 0x3fff)),
        static_cast<unsigned long long>(b & 0xffffffffffffULL))
        .toLatin1();
}

// A line that starts with a plus is a phone number and gets "p:", any other counts as an e-mail
// address and gets "e:".
QByteArray account(const QString &line)
{
    return ((line.startsWith(QLatin1Char('+')) ? QStringLiteral("p:") : QStringLiteral("e:")) + line).toUtf8();
}

// A chat's account_login names the account in capitals.
QByteArray login(const QString &line)
{
    return ((line.startsWith(QLatin1Char('+')) ? QStringLiteral("P:") : QStringLiteral("E:")) + line).toUtf8();
}

} // namespace

// The order matters, as write() picks by index: the first line carries all SMS chats, all groups
// and most iMessage chats. The third is the one without a leading plus, so it never gets the
// "tel:" form.
const QStringList &HistoryGenerator::lines()
{
    static const QStringList l
        = { QStringLiteral("+15559876543"), QStringLiteral("+15551234567"), QStringLiteral("kim.lee@icloud.com") };
    return l;
}

HistoryGenerator::HistoryGenerator(const Population &population, int bookPeople, Options options)
    : m_population(population)
    , m_bookPeople(bookPeople)
    , m_options(options)
{ }

HistoryGenerator::Summary HistoryGenerator::write(const QString &path) const
{
    // A -wal or -shm left from an earlier file would be taken as belonging to the new database, so
    // they go together with it.
    for (const char *suffix : { "", "-wal", "-shm" })
        QFile::remove(path + QLatin1String(suffix));
    // The substitute's writer lays down the schema: the very tables and indexes the application reads.
    {
        HistoryWriter schema(path);
    }

    std::mt19937_64 rng(m_options.seed);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };

    // The other parties. Handles are rows of `handle`: a number on both services is two rows.
    struct Handle
    {
        QString id;
        QString service;
    };
    QList<Handle> handles;
    QSet<QString> taken; // a number two cards share is one handle
    // The two shares round down and personRows takes the rest: 1000 handles give 80 for e-mail,
    // 150 for strangers and 770 for people's numbers.
    const int emailHandles = m_options.handles * 8 / 100;
    const int strangers = m_options.handles * 15 / 100;
    const int personRows = m_options.handles - emailHandles - strangers;
    QList<int> candidates;
    for (int i = 0; i < m_bookPeople && i < m_population.people().size(); ++i) {
        const auto &p = m_population.people()[i];
        if (!p.phones.isEmpty() && !p.phones.first().e164.startsWith(QLatin1String("local:")))
            candidates.append(i);
    }
    std::shuffle(candidates.begin(), candidates.end(), rng);
    for (int k = 0; k < candidates.size() && handles.size() < personRows; ++k) {
        const auto &p = m_population.people()[candidates[k]];
        // Mostly the first number; sometimes the conversation runs on another of the person's numbers.
        const auto &ph = p.phones.size() > 1 && chance(0.15) ? p.phones[1] : p.phones.first();
        // Checked again because the second number was not part of the candidate test, and because
        // another card may already have supplied this one.
        if (ph.e164.startsWith(QLatin1String("local:")) || taken.contains(ph.e164))
            continue;
        taken.insert(ph.e164);
        handles.append({ ph.e164, QStringLiteral("iMessage") });
        // The second row for the same number counts towards personRows too, so the size is tested
        // again before it is added.
        if (chance(0.3) && handles.size() < personRows)
            handles.append({ ph.e164, QStringLiteral("SMS") });
    }
    for (const QString &n : m_population.strangerNumbers(strangers, m_options.seed + 1))
        handles.append(
            { n, n.startsWith(QLatin1Char('+')) && chance(0.5) ? QStringLiteral("iMessage") : QStringLiteral("SMS") });
    int personEmails = 0;
    // At most half of the e-mail share comes from the book. The stride of 7919 scatters the picks
    // instead of taking the first cards: with 10000 people it visits 0, 7919, 5838 and so on.
    for (int i = 0; i < m_bookPeople && handles.size() < m_options.handles && personEmails < emailHandles / 2; ++i) {
        const auto &p = m_population.people()[(i * 7919) % m_bookPeople];
        if (!p.emails.isEmpty() && !taken.contains(p.emails.first().toLower())) {
            taken.insert(p.emails.first().toLower());
            handles.append({ p.emails.first().toLower(), QStringLiteral("iMessage") });
            ++personEmails;
        }
    }
    // Made-up addresses fill whatever is left, so the total reaches m_options.handles even when
    // the book had too few usable numbers or addresses.
    for (int i = 0; handles.size() < m_options.handles; ++i)
        handles.append({ QStringLiteral("someone%1@icloud.com").arg(i), QStringLiteral("iMessage") });

    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails, and it has to be closed
        // as well.
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path.toStdString());
    }
    // Declared ahead of the statements that use the connection, so on return or on a throw they
    // are finalized first; sqlite3_close() refuses a connection that still has statements.
    struct Closer
    {
        sqlite3 *db;
        ~Closer() { sqlite3_close(db); }
    } closer { db };
    // Giving up syncing costs little for a file that can be generated again. It must precede
    // BEGIN, as the setting cannot change inside a transaction. A negative cache_size is in KiB,
    // here about 1 GB.
    exec(db, "PRAGMA synchronous=OFF; PRAGMA cache_size=-1000000; BEGIN");

    // Chats: one per handle row (style 45, as Messages keys them by service and id), plus group chats.
    struct Chat
    {
        qint64 rowid;
        // Row ids in the `handle` table, not positions in `handles`.
        QList<qint64> handleRows; // first is the one-to-one handle
        QString service;
        QString line;
        QString otherLine; // the line a conversation moved to late in its life, or empty
        bool group = false;
    };
    QList<Chat> chats;
    {
        Statement insertHandle(
            db, "INSERT INTO handle (id, country, service, uncanonicalized_id) VALUES (?, 'us', ?, ?)");
        Statement insertChat(db,
            "INSERT INTO chat (guid, style, state, account_id, chat_identifier, service_name, account_login, "
            "last_addressed_handle, display_name) VALUES (?, ?, 3, ?, ?, ?, ?, ?, ?)");
        Statement join(db, "INSERT INTO chat_handle_join (chat_id, handle_id) VALUES (?, ?)");
        for (qsizetype i = 0; i < handles.size(); ++i) {
            const Handle &h = handles[i];
            insertHandle.text(1, h.id.toUtf8());
            insertHandle.text(2, h.service.toUtf8());
            insertHandle.text(3, h.id.toUtf8());
            insertHandle.run();
            // Read before the chat is inserted, because the next successful insert on this
            // connection replaces the value.
            const qint64 handleRow = sqlite3_last_insert_rowid(db);
            Chat c;
            c.handleRows = { handleRow };
            c.service = h.service;
            const double r = std::uniform_real_distribution<double>(0, 1)(rng);
            // SMS chats always use the first line; iMessage chats split about 70, 20 and 10
            // percent over the three.
            c.line = h.service == QLatin1String("SMS") || r < 0.7 ? lines()[0] : r < 0.9 ? lines()[1] : lines()[2];
            // One chat in ten changes line later on: from the first to the second, or from either
            // of the others to the first.
            if (chance(0.1))
                c.otherLine = lines()[c.line == lines()[0] ? 1 : 0];
            insertChat.text(1, (h.service + QStringLiteral(";-;") + h.id).toUtf8());
            insertChat.integer(2, 45);
            insertChat.text(3, guid(rng));
            insertChat.text(4, h.id.toUtf8());
            insertChat.text(5, h.service.toUtf8());
            insertChat.text(6, login(c.line));
            insertChat.text(7, c.line.toUtf8());
            insertChat.null(8);
            insertChat.run();
            c.rowid = sqlite3_last_insert_rowid(db);
            join.integer(1, c.rowid);
            join.integer(2, handleRow);
            join.run();
            chats.append(c);
        }
        for (int g = 0; g < m_options.groupChats; ++g) {
            Chat c;
            c.group = true;
            c.service = QStringLiteral("iMessage");
            c.line = lines()[0];
            const int members = std::uniform_int_distribution<int>(2, 8)(rng);
            // Draws until the members are distinct, so groups need at least eight handles to be
            // sure of ending. The index stays below handles.size(), where the one-to-one chats
            // sit; groups are appended after them and are never drawn.
            while (c.handleRows.size() < members) {
                const qint64 h
                    = chats[std::uniform_int_distribution<qsizetype>(0, handles.size() - 1)(rng)].handleRows.first();
                if (!c.handleRows.contains(h))
                    c.handleRows.append(h);
            }
            const QByteArray identifier = "chat" + QByteArray::number(qulonglong(rng() % 1000000000000ULL));
            insertChat.text(1, "iMessage;+;" + identifier);
            insertChat.integer(2, 43);
            insertChat.text(3, guid(rng));
            insertChat.text(4, identifier);
            insertChat.text(5, "iMessage");
            insertChat.text(6, login(c.line));
            insertChat.text(7, c.line.toUtf8());
            insertChat.text(8, QStringLiteral("Group %1").arg(g + 1).toUtf8());
            insertChat.run();
            c.rowid = sqlite3_last_insert_rowid(db);
            for (qint64 h : c.handleRows) {
                join.integer(1, c.rowid);
                join.integer(2, h);
                join.run();
            }
            chats.append(c);
        }
    }

    // Conversation sizes: Zipf-like over a random order of the chats.
    std::vector<int> order(chats.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<double> weight(chats.size());
    double total = 0;
    // The weight falls with the rank: 1, then about 0.48, then about 0.32. `order` decides which
    // chat holds which rank, so size has nothing to do with the order of insertion.
    for (size_t rank = 0; rank < order.size(); ++rank)
        total += weight[order[rank]] = 1.0 / std::pow(double(rank + 1), 1.05);
    std::vector<qint64> sizes(chats.size());
    qint64 assigned = 0;
    // Shares round down, but no chat is left empty. With 10 messages over three chats this gives
    // 5, 2 and 1; the loop below hands the two left over to the largest chats, for 6, 3 and 1.
    for (size_t i = 0; i < size_t(chats.size()); ++i)
        assigned += sizes[i] = std::max<qint64>(1, qint64(double(m_options.messages) * weight[i] / total));
    for (size_t rank = 0; assigned < m_options.messages; rank = (rank + 1) % order.size(), ++assigned)
        ++sizes[order[rank]];
    // The minimum of one can push the sum over the target. One pass from the smallest chat upwards
    // takes a message from each that can spare it; with more chats than messages the sum stays
    // above the target.
    for (size_t rank = order.size(); assigned > m_options.messages && rank-- > 0;) {
        qint64 &s = sizes[order[rank]];
        if (s > 1) {
            --s;
            --assigned;
        }
    }

    // Each conversation lives over its own span of the last eight years; messages go in in date order.
    const qint64 nowNs = HistoryTime::fromDateTime(m_options.now);
    // Dates are in nanoseconds, and a year is taken as 365 days.
    const qint64 eightYears = qint64(8) * 365 * 86400 * 1000000000LL;
    struct Pending
    {
        qint64 date;
        int chat;
        float position; // 0..1 through the conversation's life
    };
    std::vector<Pending> all;
    all.reserve(size_t(m_options.messages));
    for (size_t c = 0; c < size_t(chats.size()); ++c) {
        qint64 start = nowNs - std::uniform_int_distribution<qint64>(86400LL * 1000000000LL, eightYears)(rng);
        qint64 end = std::uniform_int_distribution<qint64>(start, nowNs)(rng);
        if (sizes[c] > 2000) // the long threads are the ones still going
            end = nowNs - std::uniform_int_distribution<qint64>(0, 3LL * 86400 * 1000000000LL)(rng);
        for (qint64 k = 0; k < sizes[c]; ++k) {
            const qint64 d = std::uniform_int_distribution<qint64>(start, end)(rng);
            // The lower bound of 1 keeps the division defined when start and end coincide.
            all.push_back({ d, int(c), float(double(d - start) / double(std::max<qint64>(1, end - start))) });
        }
    }
    // Rows are inserted in this order, so row ids rise with the date and the chats are interleaved
    // as in a history that grew over time.
    std::sort(all.begin(), all.end(), [](const Pending &a, const Pending &b) { return a.date < b.date; });

    // is_finished is the literal 1, so parameter 11 is is_from_me and 14 is destination_caller_id.
    Statement insert(db,
        "INSERT INTO message (guid, text, handle_id, service, account, error, date, date_read, date_delivered, "
        "is_delivered, is_finished, is_from_me, is_read, is_sent, destination_caller_id) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?)");
    Statement link(db, "INSERT INTO chat_message_join (chat_id, message_id, message_date) VALUES (?, ?, ?)");
    std::uniform_int_distribution<size_t> textPick(0, std::size(kTexts) - 1);
    std::vector<QByteArray> texts;
    for (const char *t : kTexts)
        texts.emplace_back(t);
    for (const Pending &p : all) {
        const Chat &c = chats[p.chat];
        const bool fromMe = chance(0.45);
        // About 3 percent of incoming SMS messages become rows with no text and error 39.
        const bool junk = !fromMe && c.service == QLatin1String("SMS") && chance(0.03);
        qint64 error = 0;
        if (junk)
            error = 39;
        else if (fromMe && c.service == QLatin1String("iMessage"))
            error = chance(0.008) ? 22 : chance(0.002) ? 3 : 0;
        // A chat that changes line does so for the last fifth of its span: over 100 days, messages
        // after day 80 name the other line.
        const QString &line = !c.otherLine.isEmpty() && p.position > 0.8f ? c.otherLine : c.line;
        // What real histories hold besides bare lines: the user's texts typed on the phone reach the history
        // without a handle and with the line as "tel:+1…"; now and then a message names no line at all.
        const bool fromPhone = fromMe && !c.group && line.startsWith(QLatin1Char('+')) && chance(0.04);
        const bool noLine = chance(0.005);
        // Handle 0 means no other party is named: the user's own group messages and those typed on
        // the phone. An incoming group message gets a random member as its sender.
        const qint64 handleRow = c.group
            ? (fromMe ? 0 : c.handleRows[std::uniform_int_distribution<qsizetype>(0, c.handleRows.size() - 1)(rng)])
            : fromPhone ? 0
                        : c.handleRows.first();
        insert.text(1, guid(rng));
        if (junk)
            insert.null(2);
        else
            insert.text(2, texts[textPick(rng)]);
        insert.integer(3, handleRow);
        insert.text(4, c.service.toUtf8());
        insert.text(5, account(line));
        insert.integer(6, error);
        insert.integer(7, p.date);
        // Incoming messages are read one minute after they arrive. The user's own are delivered
        // after two seconds, unless they carry an error, which also leaves is_delivered and
        // is_sent at 0.
        insert.integer(8, fromMe ? 0 : p.date + 60000000000LL);
        insert.integer(9, fromMe && error == 0 ? p.date + 2000000000LL : 0);
        insert.integer(10, fromMe && error == 0 ? 1 : 0);
        insert.integer(11, fromMe ? 1 : 0);
        insert.integer(12, fromMe ? 0 : 1);
        insert.integer(13, fromMe && error == 0 ? 1 : 0);
        // Just this column loses the line; `account` above still names it.
        if (noLine)
            insert.null(14);
        else
            insert.text(14, ((fromPhone ? QStringLiteral("tel:") : QString()) + line).toUtf8());
        insert.run();
        link.integer(1, c.rowid);
        // Still the message's row id here, as the link row has not been inserted yet.
        link.integer(2, sqlite3_last_insert_rowid(db));
        link.integer(3, p.date);
        link.run();
    }
    exec(db, "COMMIT");
    // Has to follow COMMIT, as a checkpoint cannot run inside a transaction. If the schema uses a
    // write-ahead log, this moves its content into the main file, so the size taken below covers
    // all the data.
    exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");

    Summary s;
    // Counted from the rows made, not copied from the options, since the two can differ when there
    // are many small chats.
    s.messages = qint64(all.size());
    s.handles = int(handles.size());
    s.chats = int(chats.size());
    s.longestThread = *std::max_element(sizes.begin(), sizes.end());
    s.bytes = QFileInfo(path).size();
    return s;
}
