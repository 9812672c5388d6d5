#include "MessagesDB.h"

#include "HistoryLine.h"
#include "HistoryTime.h"
#include "SendingNumbers.h"

#include <AppConfig.h>
#include <Clock.h>
#include <Phone.h>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QStringDecoder>
#include <QVarLengthArray>
#include <Worker.h>
#include <algorithm>
#include <cstring>
#include <qcoro/qcorofuture.h>
#include <sqlite3.h>

using namespace std::chrono_literals;

namespace {

bool isBusy(sqlite3 *db)
{
    const int code = sqlite3_errcode(db);
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

QMutex &locationLock()
{
    static QMutex m;
    return m;
}

QString &locationStore()
{
    static QString path;
    return path;
}

QString placeholders(qsizetype n)
{
    QString q;
    q.reserve(2 * n);
    for (qsizetype i = 0; i < n; ++i)
        q.append(i ? QLatin1String(",?") : QLatin1String("?"));
    return q;
}

QString textOr(const MessagesDB::Value &v)
{
    if (const QString *s = std::get_if<QString>(&v))
        return *s;
    return QString();
}

std::optional<qint64> intOf(const MessagesDB::Value &v)
{
    if (const qint64 *i = std::get_if<qint64>(&v))
        return *i;
    return std::nullopt;
}

} // namespace

// A text column as stored: every byte of its length (a NUL inside is part of the text), and a leading
// byte-order mark kept, since a reply that starts with one is still what the person wrote.
QString MessagesDB::columnText(QByteArrayView utf8)
{
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

namespace {

MessagesDB::Value valueOf(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(stmt, column));
    case SQLITE_TEXT:
        if (const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)))
            return MessagesDB::columnText(QByteArrayView(text, sqlite3_column_bytes(stmt, column)));
        return std::monostate {};
    default:
        return std::monostate {};
    }
}

// `sql` made a statement of `db`, or the error that says why it could not be.
sqlite3_stmt *prepared(sqlite3 *db, const QString &sql)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray sqlUtf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db, sqlUtf8.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        const bool busy = isBusy(db);
        sqlite3_finalize(stmt);
        throw DBError(DBError::Query, message, busy);
    }
    return stmt;
}

// Ends a kept statement's read transaction however its stepping ends, as finalizing did, and forgets the
// call's values; `stmt` is let go of when the statement is finalized instead.
struct StatementReset
{
    sqlite3_stmt *stmt;
    ~StatementReset()
    {
        if (stmt) {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
    }
};

// The error of a stepping that failed, the statement finalized: a statement that failed is not reused.
[[noreturn]] void failedStep(sqlite3 *db, StatementReset &reset)
{
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    const bool busy = isBusy(db);
    sqlite3_finalize(reset.stmt);
    reset.stmt = nullptr;
    throw DBError(DBError::Query, message, busy);
}

} // namespace

QString MessagesDB::location()
{
    QMutexLocker g(&locationLock());
    if (locationStore().isEmpty())
        locationStore() = QDir::home().filePath(QStringLiteral("Library/Messages/chat.db"));
    return locationStore();
}

void MessagesDB::setLocation(const QString &path)
{
    QMutexLocker g(&locationLock());
    locationStore() = path;
}

MessagesDB::MessagesDB()
    : MessagesDB(location())
{ }

MessagesDB::MessagesDB(const QString &path)
{
    // SQLite counts every allocation of every connection under one lock for the whole process. The history
    // is read on several threads at once (a list's lookups, the check of a run's log, the replies), and
    // that lock had them wait for each other at nearly every allocation; nothing here reads the counts.
    // It can only be said before SQLite starts: a process where another part opened a database first
    // keeps the counting.
    static const bool uncounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    Q_UNUSED(uncounted);
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("unknown error");
        sqlite3_close(db);
        db = nullptr;
        throw DBError(DBError::Open, message);
    }
    // Messages writes while we read; a lock it holds for a moment is waited out briefly rather than
    // failing the read, short enough that the window never stalls on it.
    sqlite3_busy_timeout(db, 100);
    try {
        checkForm();
    } catch (...) {
        finalizeStatements();
        sqlite3_close(db);
        db = nullptr;
        throw;
    }
}

void MessagesDB::checkForm()
{
    // The tables and columns the reader's questions name. Reading the schema is also the proof that the file
    // can be read at all: without Full Disk Access this is where it fails.
    static const QList<std::pair<QString, QStringList>> needed {
        { QStringLiteral("message"),
            { QStringLiteral("handle_id"), QStringLiteral("service"), QStringLiteral("error"), QStringLiteral("date"),
                QStringLiteral("is_delivered"), QStringLiteral("is_from_me"), QStringLiteral("is_sent"),
                QStringLiteral("destination_caller_id") } },
        { QStringLiteral("handle"), { QStringLiteral("id"), QStringLiteral("service") } },
        { QStringLiteral("chat"), { QStringLiteral("style") } },
        { QStringLiteral("chat_handle_join"), { QStringLiteral("chat_id"), QStringLiteral("handle_id") } },
        { QStringLiteral("chat_message_join"),
            { QStringLiteral("chat_id"), QStringLiteral("message_id"), QStringLiteral("message_date") } },
    };
    QHash<QString, QSet<QString>> columns;
    const QList<Row> rows = query(QStringLiteral("SELECT m.name, p.name FROM sqlite_master m "
                                                 "JOIN pragma_table_info(m.name) p WHERE m.type = 'table'"));
    for (const Row &r : rows)
        columns[textOr(r.value(0))].insert(textOr(r.value(1)));
    QStringList missing;
    for (const auto &[table, names] : needed) {
        const auto found = columns.constFind(table);
        if (found == columns.cend()) {
            missing.append(QStringLiteral("no table ") + table);
            continue;
        }
        for (const QString &name : names) {
            if (!found->contains(name))
                missing.append(QStringLiteral("no column ") + table + QLatin1Char('.') + name);
        }
    }
    if (!missing.isEmpty())
        throw DBError(DBError::Form, missing.join(QStringLiteral(", ")));
}

MessagesDB::~MessagesDB()
{
    finalizeStatements();
    if (db)
        sqlite3_close(db);
}

MessagesDB::Snapshot::Snapshot(MessagesDB *reader)
{
    // Deferred: the lock is taken by the first question. Without the transaction each statement still reads
    // on its own, so a failure here is not one.
    if (reader && reader->db && sqlite3_exec(reader->db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK)
        m_reader = reader;
}

MessagesDB::Snapshot::~Snapshot()
{
    if (m_reader)
        sqlite3_exec(m_reader->db, "COMMIT", nullptr, nullptr, nullptr);
}

void MessagesDB::finalizeStatements()
{
    for (sqlite3_stmt *stmt : std::as_const(m_statements))
        sqlite3_finalize(stmt);
    m_statements.clear();
    for (sqlite3_stmt *stmt : std::as_const(m_lookups))
        sqlite3_finalize(stmt);
    m_lookups.clear();
}

sqlite3_stmt *MessagesDB::statement(const QString &sql)
{
    if (sqlite3_stmt *stmt = m_statements.value(sql))
        return stmt;
    sqlite3_stmt *stmt = prepared(db, sql);
    m_statements.insert(sql, stmt);
    return stmt;
}

void MessagesDB::step(const QString &sql, const QList<Bind> &binds, const std::function<bool(sqlite3_stmt *)> &row)
{
    sqlite3_stmt *stmt = statement(sql);
    StatementReset reset { stmt };
    int index = 1;
    for (const Bind &b : binds) {
        if (const QString *s = std::get_if<QString>(&b)) {
            const QByteArray utf8 = s->toUtf8();
            sqlite3_bind_text(stmt, index, utf8.constData(), -1, SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int64(stmt, index, std::get<qint64>(b));
        }
        ++index;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!row(stmt))
            return;
    }
    if (rc != SQLITE_DONE) {
        m_statements.remove(sql);
        failedStep(db, reset);
    }
}

QList<MessagesDB::Row> MessagesDB::query(const QString &sql, const QList<Bind> &binds)
{
    QList<Row> rows;
    step(sql, binds, [&](sqlite3_stmt *stmt) {
        const int columns = sqlite3_column_count(stmt);
        Row row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(valueOf(stmt, c));
        rows.append(row);
        return true;
    });
    return rows;
}

// The newest error-free message of one chat, walked from the chat's (chat_id, message_date, message_id)
// index backwards: rows come newest first by message_date, and among equal dates by falling message_id.
struct MessagesDB::Newest
{
    struct Pick
    {
        qint64 date = 0;
        QString service;
        QString line;
        bool found = false;
    };
    Pick newest;
    Pick withLine; // the newest that names a line
    // The walk orders by message_date; its answer stands for message.date only where the two agree.
    bool trustworthy = true;

    // Takes one row (message_date, date, service, line); false once nothing later can change the answer.
    bool take(sqlite3_stmt *s)
    {
        if (sqlite3_column_type(s, 0) != SQLITE_INTEGER || sqlite3_column_type(s, 1) != SQLITE_INTEGER
            || sqlite3_column_int64(s, 0) != sqlite3_column_int64(s, 1)) {
            trustworthy = false;
            return false;
        }
        const qint64 date = sqlite3_column_int64(s, 1);
        if (withLine.found && date != withLine.date)
            return false;
        // Among messages of one date the plain query (every message of the chats, sorted by date) keeps
        // the one it meets first, the lowest ROWID: the last of the group here.
        if (!newest.found || date == newest.date) {
            newest.date = date;
            newest.service = textAt(s, 2);
            newest.found = true;
        }
        const QString line = HistoryLine::folded(textAt(s, 3));
        if (!line.isEmpty()) {
            withLine.date = date;
            withLine.line = line;
            withLine.found = true;
        }
        return true;
    }

    static QString textAt(sqlite3_stmt *s, int column)
    {
        if (sqlite3_column_type(s, column) != SQLITE_TEXT)
            return QString();
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
        return text ? MessagesDB::columnText(QByteArrayView(text, sqlite3_column_bytes(s, column))) : QString();
    }
};

qsizetype MessagesDB::lookupKey(Lookup question, qsizetype handles)
{
    return 2 * handles + (question == Lookup::ChatsOf ? 1 : 0);
}

sqlite3_stmt *MessagesDB::lookupStatement(Lookup question, qsizetype handles)
{
    const qsizetype key = lookupKey(question, handles);
    if (sqlite3_stmt *stmt = m_lookups.value(key))
        return stmt;
    // One statement answers nearly every lookup: the messages of each one-to-one chat's newest error-free
    // date, found by walking the chat's (chat_id, message_date, message_id) index backwards, in the order the
    // plain query meets them (so that a tie in date goes to the same message). The other lists the person's
    // one-to-one chats in that order, for when the newest names no line.
    const QString sql = question == Lookup::NewestOfChats
        ? QStringLiteral("SELECT ch.chat_id, j.message_date, m.date, m.service, m.destination_caller_id\n"
                         "FROM handle h\n"
                         "JOIN chat_handle_join ch ON ch.handle_id = h.ROWID\n"
                         "JOIN chat c ON c.ROWID = ch.chat_id AND c.style = 45\n"
                         "JOIN chat_message_join j ON j.chat_id = c.ROWID AND j.message_date = (\n"
                         "  SELECT n.message_date FROM chat_message_join n JOIN message e ON e.ROWID = n.message_id\n"
                         "  WHERE n.chat_id = c.ROWID AND e.error = 0 ORDER BY n.message_date DESC LIMIT 1)\n"
                         "JOIN message m ON m.ROWID = j.message_id AND m.error = 0\n"
                         "WHERE h.id IN (")
            + placeholders(handles) + QStringLiteral(")\nORDER BY h.id, h.service, ch.ROWID, j.message_id")
        : QStringLiteral("SELECT ch.chat_id FROM handle h\n"
                         "JOIN chat_handle_join ch ON ch.handle_id = h.ROWID\n"
                         "JOIN chat c ON c.ROWID = ch.chat_id AND c.style = 45\n"
                         "WHERE h.id IN (")
            + placeholders(handles) + QStringLiteral(")\nORDER BY h.id, h.service, ch.ROWID");
    sqlite3_stmt *stmt = prepared(db, sql);
    m_lookups.insert(key, stmt);
    return stmt;
}

template<typename RowFunction>
void MessagesDB::stepLookup(Lookup question, const QList<QByteArray> &handles, RowFunction row)
{
    sqlite3_stmt *stmt = lookupStatement(question, handles.size());
    StatementReset reset { stmt };
    for (qsizetype i = 0; i < handles.size(); ++i)
        sqlite3_bind_text(stmt, int(i + 1), handles[i].constData(), int(handles[i].size()), SQLITE_STATIC);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!row(stmt))
            return;
    }
    if (rc != SQLITE_DONE) {
        m_lookups.remove(lookupKey(question, handles.size()));
        failedStep(db, reset);
    }
}

QString MessagesDB::repeatedText(sqlite3_stmt *stmt, int column, Skip skip)
{
    // The type first: reading a value of another type as text converts it, and it would then read as text.
    if (sqlite3_column_type(stmt, column) != SQLITE_TEXT)
        return QString();
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    if (!text)
        return QString();
    QByteArrayView utf8(text, sqlite3_column_bytes(stmt, column));
    if (skip == Skip::LinePrefix)
        utf8 = utf8.sliced(HistoryLine::prefixLength(utf8));
    for (const auto &[bytes, made] : std::as_const(m_texts)) {
        if (bytes == utf8)
            return made;
    }
    QString made = columnText(utf8);
    // A few values repeat; anything else (an unusual line) is made each time rather than kept.
    constexpr qsizetype kKept = 16;
    if (m_texts.size() < kKept)
        m_texts.append({ utf8.toByteArray(), made });
    return made;
}

QList<QByteArray> MessagesDB::handles(const QString &phone, const QStringList &ids)
{
    // Bound as UTF-8 made once per person, not once per statement; up to a first NUL, as every text bound
    // by step() is, so that they are bound by their length.
    const auto utf8 = [](const QString &text) {
        QByteArray bytes = text.toUtf8();
        if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
            bytes.truncate(nul);
        return bytes;
    };
    const QStringList variants = phoneHandleVariants(phone);
    QList<QByteArray> out;
    out.reserve(variants.size() + 2 * ids.size());
    for (const QString &v : variants)
        out.append(utf8(v));
    for (const QString &id : ids)
        out.append(utf8(id));
    for (const QString &id : ids)
        out.append(utf8(id.toLower()));
    return out;
}

std::optional<ThreadInfo> MessagesDB::thread(const QString &phone, const QStringList &ids)
{
    return thread(handles(phone, ids));
}

std::optional<ThreadInfo> MessagesDB::thread(const QList<QByteArray> &handles)
{
    const auto wholeChats = [&] { return threadFromWholeChats(handles); };

    {
        bool trusted = true;
        bool found = false;
        qint64 newestDate = 0;
        QString service, line;
        QVarLengthArray<qint64, 8> seen;
        qint64 lastChat = -1;
        stepLookup(Lookup::NewestOfChats, handles, [&](sqlite3_stmt *s) {
            if (sqlite3_column_type(s, 1) != SQLITE_INTEGER || sqlite3_column_type(s, 2) != SQLITE_INTEGER
                || sqlite3_column_int64(s, 1) != sqlite3_column_int64(s, 2)) {
                trusted = false;
                return false;
            }
            const qint64 chat = sqlite3_column_int64(s, 0);
            // The first row of a chat is its newest message; a chat met again through another handle
            // has been counted.
            if (chat == lastChat || std::find(seen.cbegin(), seen.cend(), chat) != seen.cend())
                return true;
            lastChat = chat;
            seen.append(chat);
            const qint64 date = sqlite3_column_int64(s, 2);
            if (!found || date > newestDate) {
                found = true;
                newestDate = date;
                service = repeatedText(s, 3);
                line = repeatedText(s, 4, Skip::LinePrefix);
            }
            return true;
        });
        if (!trusted)
            return wholeChats();
        if (!found)
            return std::nullopt;
        if (!line.isEmpty())
            return ThreadInfo { service, line };
    }

    // The person's one-to-one chats in the order the plain query meets them, so that a tie in date
    // between two chats goes to the same one.
    QList<qint64> chats;
    stepLookup(Lookup::ChatsOf, handles, [&](sqlite3_stmt *s) {
        const qint64 chat = sqlite3_column_int64(s, 0);
        if (!chats.contains(chat))
            chats.append(chat);
        return true;
    });

    Newest::Pick newest, withLine;
    for (const qint64 chat : std::as_const(chats)) {
        Newest walk;
        step(QStringLiteral("SELECT j.message_date, m.date, m.service, m.destination_caller_id\n"
                            "FROM chat_message_join j JOIN message m ON m.ROWID = j.message_id\n"
                            "WHERE j.chat_id = ? AND m.error = 0\n"
                            "ORDER BY j.message_date DESC, j.message_id DESC"),
            { Bind(chat) }, [&](sqlite3_stmt *s) { return walk.take(s); });
        if (!walk.trustworthy)
            return wholeChats();
        if (walk.newest.found && (!newest.found || walk.newest.date > newest.date))
            newest = walk.newest;
        if (walk.withLine.found && (!withLine.found || walk.withLine.date > withLine.date))
            withLine = walk.withLine;
    }
    if (!newest.found)
        return std::nullopt;
    return ThreadInfo { newest.service, withLine.line };
}

std::optional<ThreadInfo> MessagesDB::threadFromWholeChats(const QList<QByteArray> &handles)
{
    // Texts of valid UTF-8, as toUtf8() makes them: bound again, they are the same bytes.
    QList<Bind> binds;
    for (const QByteArray &h : handles)
        binds.append(QString::fromUtf8(h));
    const QString joins = QStringLiteral("SELECT m.service, m.destination_caller_id FROM chat_handle_join ch\n"
                                         "JOIN handle h ON h.ROWID = ch.handle_id\n"
                                         "JOIN chat c ON c.ROWID = ch.chat_id AND c.style = 45\n"
                                         "JOIN chat_message_join j ON j.chat_id = c.ROWID\n"
                                         "JOIN message m ON m.ROWID = j.message_id\n"
                                         "WHERE h.id IN (")
        + placeholders(handles.size()) + QStringLiteral(") AND m.error = 0");
    const QString order = QStringLiteral("\nORDER BY m.date DESC LIMIT 1");
    const QList<Row> rows = query(joins + order, binds);
    if (rows.isEmpty())
        return std::nullopt;
    const Row &r = rows.first();
    ThreadInfo info { r.size() > 0 ? textOr(r[0]) : QString(),
        HistoryLine::folded(r.size() > 1 ? textOr(r[1]) : QString()) };
    if (info.line.isEmpty()) {
        // The same fold, in SQL: a line that is nothing but a prefix names no line either.
        const QList<Row> named = query(joins
                + QStringLiteral(" AND typeof(m.destination_caller_id) = 'text'"
                                 " AND m.destination_caller_id <> ''"
                                 " AND lower(m.destination_caller_id) NOT IN ('tel:', 'p:', 'e:')")
                + order,
            binds);
        if (!named.isEmpty() && named.first().size() > 1)
            info.line = HistoryLine::folded(textOr(named.first()[1]));
    }
    return info;
}

std::optional<SentRecord> MessagesDB::sentRecord(const QString &phone, qint64 since, qint64 above, qint64 upTo)
{
    if (above >= 0)
        return markedRecord(phone, above, upTo);
    const QStringList handles = phoneHandleVariants(phone);
    QList<Bind> binds;
    for (const QString &h : handles)
        binds.append(h);
    binds.append(since);
    QList<Row> rows = query(QStringLiteral("SELECT m.service, m.destination_caller_id, m.error, m.is_sent, "
                                           "m.is_delivered, m.date FROM message m\n"
                                           "JOIN handle h ON m.handle_id = h.ROWID\n"
                                           "WHERE h.id IN (")
            + placeholders(handles.size())
            + QStringLiteral(") AND m.is_from_me = 1 AND m.date >= ?\nORDER BY m.date DESC LIMIT 1"),
        binds);
    // Texts typed on another device have no handle; only their chat tells whom they went to. Each of the
    // person's one-to-one chats is read from its date index, only as far back as `since` (the unary plus
    // keeps SQLite from starting at every handle-less message since then instead, the user's group
    // messages among them).
    QList<Bind> chatBinds { Bind(since) };
    for (const QString &h : handles)
        chatBinds.append(h);
    chatBinds.append(since);
    const QList<Row> unhandled
        = query(QStringLiteral("SELECT m.service, m.destination_caller_id, m.error, m.is_sent, m.is_delivered, m.date "
                               "FROM handle h\n"
                               "JOIN chat_handle_join ch ON ch.handle_id = h.ROWID\n"
                               "JOIN chat c ON c.ROWID = ch.chat_id AND c.style = 45\n"
                               "JOIN chat_message_join j ON j.chat_id = c.ROWID AND j.message_date >= ?\n"
                               "JOIN message m ON m.ROWID = j.message_id\n"
                               "WHERE h.id IN (")
                + placeholders(handles.size())
                + QStringLiteral(") AND +m.handle_id = 0 AND m.is_from_me = 1 AND +m.date >= ?\n"
                                 "ORDER BY m.date DESC LIMIT 1"),
            chatBinds);
    if (!unhandled.isEmpty()) {
        const auto dateOf = [](const Row &r) { return r.size() > 5 ? intOf(r[5]) : std::nullopt; };
        if (rows.isEmpty() || dateOf(unhandled.first()) > dateOf(rows.first()))
            rows = unhandled;
    }
    return recordOf(rows);
}

std::optional<SentRecord> MessagesDB::markedRecord(const QString &phone, qint64 above, qint64 upTo)
{
    // The first message to the number the history took after the mark is the send's: a later one is a text
    // typed since or another send's, whatever their dates say.
    const qint64 last = upTo >= 0 ? upTo : std::numeric_limits<qint64>::max();
    const QStringList handles = phoneHandleVariants(phone);
    QList<Bind> binds;
    for (const QString &h : handles)
        binds.append(h);
    binds.append(above);
    binds.append(last);
    QList<Row> rows = query(QStringLiteral("SELECT m.service, m.destination_caller_id, m.error, m.is_sent, "
                                           "m.is_delivered, m.ROWID FROM message m\n"
                                           "JOIN handle h ON m.handle_id = h.ROWID\n"
                                           "WHERE h.id IN (")
            + placeholders(handles.size())
            + QStringLiteral(") AND m.is_from_me = 1 AND m.ROWID > ? AND m.ROWID <= ?\n"
                             "ORDER BY m.ROWID LIMIT 1"),
        binds);
    QList<Bind> chatBinds;
    for (const QString &h : handles)
        chatBinds.append(h);
    chatBinds.append(above);
    chatBinds.append(last);
    const QList<Row> unhandled
        = query(QStringLiteral("SELECT m.service, m.destination_caller_id, m.error, m.is_sent, m.is_delivered, m.ROWID "
                               "FROM handle h\n"
                               "JOIN chat_handle_join ch ON ch.handle_id = h.ROWID\n"
                               "JOIN chat c ON c.ROWID = ch.chat_id AND c.style = 45\n"
                               "JOIN chat_message_join j ON j.chat_id = c.ROWID\n"
                               "JOIN message m ON m.ROWID = j.message_id\n"
                               "WHERE h.id IN (")
                + placeholders(handles.size())
                + QStringLiteral(") AND +m.handle_id = 0 AND m.is_from_me = 1 AND m.ROWID > ? AND m.ROWID <= ?\n"
                                 "ORDER BY m.ROWID LIMIT 1"),
            chatBinds);
    if (!unhandled.isEmpty()) {
        const auto idOf = [](const Row &r) { return r.size() > 5 ? intOf(r[5]) : std::nullopt; };
        if (rows.isEmpty() || idOf(unhandled.first()) < idOf(rows.first()))
            rows = unhandled;
    }
    return recordOf(rows);
}

qint64 MessagesDB::highestMessage()
{
    const QList<Row> rows = query(QStringLiteral("SELECT MAX(ROWID) FROM message"));
    return rows.isEmpty() || rows.first().isEmpty() ? 0 : intOf(rows.first().first()).value_or(0);
}

std::optional<SentRecord> MessagesDB::recordOf(const QList<Row> &rows)
{
    if (rows.isEmpty())
        return std::nullopt;
    const Row &r = rows.first();
    auto col = [&](int i) { return i < r.size() ? r[i] : Value {}; };
    SentRecord rec;
    rec.service = textOr(col(0));
    rec.line = HistoryLine::folded(textOr(col(1)));
    rec.error = intOf(col(2)).value_or(0);
    rec.sent = intOf(col(3)).value_or(0) != 0;
    rec.delivered = intOf(col(4)).value_or(0) != 0;
    return rec;
}

QList<NumberInfo> mergedLines(const QList<NumberInfo> &lines)
{
    QList<NumberInfo> out;
    for (const NumberInfo &line : lines) {
        const QString number = normalizedPhone(line.number).value_or(line.number);
        const auto same = std::find_if(out.begin(), out.end(), [&](const NumberInfo &n) { return n.number == number; });
        if (same != out.end())
            same->count += line.count;
        else
            out.append({ number, line.count });
    }
    std::stable_sort(
        out.begin(), out.end(), [](const NumberInfo &a, const NumberInfo &b) { return a.count > b.count; });
    return out;
}

QList<NumberInfo> MessagesDB::numbers(const QDateTime &now)
{
    return mergedLines(SendingNumbers::ranked(lineUse(), now));
}

QList<LineUse> MessagesDB::lineUse()
{
    return lineUseAbove(std::nullopt).uses;
}

MessagesDB::Counted MessagesDB::lineUseAbove(std::optional<qint64> above)
{
    // Grouped as the rows go by, instead of sorting the whole table by line as GROUP BY does: a history has
    // a handful of lines, and there is no index on the line. Rows are read as bytes, without a text made for
    // each.
    struct Use
    {
        QByteArray line;
        qint64 count = 0;
        std::optional<qint64> lastSent;
    };
    QList<Use> uses;
    QHash<QByteArray, qsizetype> byLine;
    qsizetype last = -1;
    Counted counted;
    const QString sql = above ? QStringLiteral("SELECT destination_caller_id, is_from_me, date, ROWID FROM message "
                                               "WHERE ROWID > ?")
                              : QStringLiteral("SELECT destination_caller_id, is_from_me, date, ROWID FROM message");
    const QList<Bind> binds = above ? QList<Bind> { Bind(*above) } : QList<Bind> {};
    step(sql, binds, [&](sqlite3_stmt *s) {
        ++counted.rows;
        counted.highest = std::max(counted.highest, qint64(sqlite3_column_int64(s, 3)));
        if (sqlite3_column_type(s, 0) != SQLITE_TEXT)
            return true;
        const char *text = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
        qsizetype size = sqlite3_column_bytes(s, 0);
        if (!text)
            return true;
        const qsizetype prefix = HistoryLine::prefixLength(QByteArrayView(text, size));
        text += prefix;
        size -= prefix;
        if (size == 0 || *text != '+')
            return true;
        const bool sameAsLast
            = last >= 0 && uses[last].line.size() == size && std::memcmp(uses[last].line.constData(), text, size) == 0;
        if (!sameAsLast) {
            const auto found = byLine.constFind(QByteArray::fromRawData(text, size));
            if (found == byLine.cend()) {
                last = uses.size();
                uses.append(Use { QByteArray(text, size), 0, std::nullopt });
                byLine.insert(uses[last].line, last);
            } else {
                last = *found;
            }
        }
        Use &use = uses[last];
        ++use.count;
        if (sqlite3_column_type(s, 1) == SQLITE_INTEGER && sqlite3_column_int64(s, 1) == 1
            && sqlite3_column_type(s, 2) == SQLITE_INTEGER) {
            const qint64 date = sqlite3_column_int64(s, 2);
            if (!use.lastSent || date > *use.lastSent)
                use.lastSent = date;
        }
        return true;
    });
    counted.uses.reserve(uses.size());
    for (const Use &u : std::as_const(uses))
        counted.uses.append(LineUse { QString::fromUtf8(u.line), u.count, u.lastSent });
    return counted;
}

qint64 MessagesDB::messageCount()
{
    const QList<Row> rows = query(QStringLiteral("SELECT COUNT(*) FROM message"));
    return rows.isEmpty() || rows.first().isEmpty() ? 0 : intOf(rows.first().first()).value_or(0);
}

std::optional<MessagesDB::RowMark> MessagesDB::lowestMessage()
{
    const QList<Row> rows = query(QStringLiteral("SELECT ROWID, date FROM message ORDER BY ROWID LIMIT 1"));
    if (rows.isEmpty() || rows.first().size() < 2)
        return std::nullopt;
    return RowMark { intOf(rows.first()[0]).value_or(0), intOf(rows.first()[1]) };
}

std::optional<MessagesDB::RowMark> MessagesDB::messageAt(qint64 rowid)
{
    const QList<Row> rows = query(QStringLiteral("SELECT ROWID, date FROM message WHERE ROWID = ?"), { Bind(rowid) });
    if (rows.isEmpty() || rows.first().size() < 2)
        return std::nullopt;
    return RowMark { rowid, intOf(rows.first()[1]) };
}

// A function rather than a lambda: g++ 12 destroys the captures of a lambda written inside an awaited
// expression twice.
std::optional<SentRecord> MessagesDB::pollRecord(const QString &phone, qint64 since, qint64 above)
{
    try {
        MessagesDB reader;
        return reader.sentRecord(phone, since, above);
    } catch (const DBError &) {
        // A busy or unreadable history counts as nothing found this time.
        return std::nullopt;
    }
}

QCoro::Task<std::optional<SentRecord>> MessagesDB::waitForRecord(
    Worker &worker, Clock &clock, QString phone, qint64 since, double timeout, qint64 above)
{
    if (!(timeout > 0))
        co_return std::nullopt;
    // Held to a day, as the settings are: a product beyond 64 bits would be undefined.
    const QDateTime deadline = clock.now().addMSecs(AppConfig::milliseconds(timeout));
    std::optional<SentRecord> last;
    while (clock.now() < deadline) {
        // Each poll opens its own reader on a worker thread: the open and the query touch the disk.
        const QFuture<std::optional<SentRecord>> poll = worker.run(&MessagesDB::pollRecord, phone, since, above);
        const std::optional<SentRecord> rec = co_await poll;
        if (rec) {
            if (rec->error != 0 || rec->sent || rec->delivered)
                co_return rec;
            last = rec;
        }
        co_await clock.sleep(2s);
    }
    if (last)
        co_return SentRecord { last->service, last->line, 0, false, false };
    co_return std::nullopt;
}
