#include "HistoryWriter.h"

#include <HistoryLine.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <sqlite3.h>
#include <stdexcept>

namespace {

// The tables as Messages lays them out, reduced to the columns Parlane or a realistic fixture needs. Column
// types, defaults and constraints are the real ones; Messages' triggers are left out on purpose, since they
// call functions only Messages registers.
constexpr const char *kSchema = R"sql(
CREATE TABLE IF NOT EXISTS handle (
    ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE,
    id TEXT NOT NULL,
    country TEXT,
    service TEXT NOT NULL,
    uncanonicalized_id TEXT,
    person_centric_id TEXT,
    UNIQUE (id, service));
CREATE TABLE IF NOT EXISTS message (
    ROWID INTEGER PRIMARY KEY AUTOINCREMENT,
    guid TEXT UNIQUE NOT NULL,
    text TEXT,
    replace INTEGER DEFAULT 0,
    service_center TEXT,
    handle_id INTEGER DEFAULT 0,
    subject TEXT,
    country TEXT,
    attributedBody BLOB,
    version INTEGER DEFAULT 0,
    type INTEGER DEFAULT 0,
    service TEXT,
    account TEXT,
    account_guid TEXT,
    error INTEGER DEFAULT 0,
    date INTEGER,
    date_read INTEGER,
    date_delivered INTEGER,
    is_delivered INTEGER DEFAULT 0,
    is_finished INTEGER DEFAULT 0,
    is_from_me INTEGER DEFAULT 0,
    is_read INTEGER DEFAULT 0,
    is_sent INTEGER DEFAULT 0,
    cache_has_attachments INTEGER DEFAULT 0,
    cache_roomnames TEXT,
    other_handle INTEGER DEFAULT 0,
    destination_caller_id TEXT);
CREATE TABLE IF NOT EXISTS chat (
    ROWID INTEGER PRIMARY KEY AUTOINCREMENT,
    guid TEXT UNIQUE NOT NULL,
    style INTEGER,
    state INTEGER,
    account_id TEXT,
    properties BLOB,
    chat_identifier TEXT,
    service_name TEXT,
    room_name TEXT,
    account_login TEXT,
    is_archived INTEGER DEFAULT 0,
    last_addressed_handle TEXT,
    display_name TEXT,
    group_id TEXT);
CREATE TABLE IF NOT EXISTS chat_handle_join (
    chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE,
    handle_id INTEGER REFERENCES handle (ROWID) ON DELETE CASCADE,
    UNIQUE(chat_id, handle_id));
CREATE TABLE IF NOT EXISTS chat_message_join (
    chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE,
    message_id INTEGER REFERENCES message (ROWID) ON DELETE CASCADE,
    message_date INTEGER DEFAULT 0,
    PRIMARY KEY (chat_id, message_id));
CREATE INDEX IF NOT EXISTS message_idx_date ON message(date);
CREATE INDEX IF NOT EXISTS message_idx_handle ON message(handle_id, date);
CREATE INDEX IF NOT EXISTS message_idx_handle_id ON message(handle_id);
CREATE INDEX IF NOT EXISTS message_idx_is_sent_is_from_me_error ON message(is_sent, is_from_me, error);
CREATE INDEX IF NOT EXISTS chat_handle_join_idx_handle_id ON chat_handle_join(handle_id);
CREATE INDEX IF NOT EXISTS chat_message_join_idx_message_id_only ON chat_message_join(message_id);
CREATE INDEX IF NOT EXISTS chat_message_join_idx_chat_id ON chat_message_join(chat_id);
CREATE INDEX IF NOT EXISTS chat_message_join_idx_message_date_id_chat_id
    ON chat_message_join(chat_id, message_date, message_id);
)sql";

// A prepared statement that finalizes itself; every failure becomes std::runtime_error with SQLite's text.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql)
        : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            fail();
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int i, const QString &s)
    {
        const QByteArray utf8 = s.toUtf8();
        sqlite3_bind_text(m_stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement &bind(int i, qint64 v)
    {
        sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    Statement &bindNull(int i)
    {
        sqlite3_bind_null(m_stmt, i);
        return *this;
    }
    // Steps once; true when a row came back.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    QString text(int column) const
    {
        return QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column)), sqlite3_column_bytes(m_stmt, column));
    }

private:
    [[noreturn]] void fail() const { throw std::runtime_error(sqlite3_errmsg(m_db)); }

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

void run(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

// BEGIN IMMEDIATE takes the write lock up front, so a writer never fails half-way through on a lock upgrade;
// the transaction rolls back when the scope is left by an exception.
class Transaction
{
public:
    explicit Transaction(sqlite3 *db)
        : m_db(db)
    {
        run(m_db, "BEGIN IMMEDIATE");
    }
    ~Transaction()
    {
        if (!m_done)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit()
    {
        run(m_db, "COMMIT");
        m_done = true;
    }

private:
    sqlite3 *m_db;
    bool m_done = false;
};

// The account columns as Messages fills them: "p:" or "e:" and the bare line on a message, "P:" or "E:" on
// its chat's login.
QString accountFor(const QString &line, bool login = false)
{
    const QString bare = HistoryLine::folded(line);
    if (bare.isEmpty())
        return QString();
    const bool phone = bare.startsWith(QLatin1Char('+'));
    return (login ? (phone ? QStringLiteral("P:") : QStringLiteral("E:"))
                  : (phone ? QStringLiteral("p:") : QStringLiteral("e:")))
        + bare;
}

QString loginFor(const QString &line)
{
    return accountFor(line, true);
}

} // namespace

HistoryWriter::HistoryWriter(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int rc = sqlite3_open_v2(
        QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "unknown error";
        sqlite3_close(m_db);
        m_db = nullptr;
        throw std::runtime_error(message);
    }
    try {
        // Parlane reads while this writes, from another process: readers never wait on a WAL writer, and
        // writers queue behind each other instead of failing.
        sqlite3_busy_timeout(m_db, 5000);
        run(m_db, "PRAGMA journal_mode=WAL");
        // What WAL databases normally run with: still crash-safe, without a sync on every short transaction.
        run(m_db, "PRAGMA synchronous=NORMAL");
        Transaction t(m_db);
        run(m_db, kSchema);
        t.commit();
    } catch (...) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

HistoryWriter::~HistoryWriter()
{
    sqlite3_close(m_db);
}

qint64 HistoryWriter::insertMessage(const Message &m)
{
    Transaction t(m_db);

    auto handleRow = [&](const QString &id) {
        Statement(m_db, "INSERT OR IGNORE INTO handle (id, service, uncanonicalized_id) VALUES (?, ?, ?)")
            .bind(1, id)
            .bind(2, m.service)
            .bind(3, id)
            .step();
        Statement find(m_db, "SELECT ROWID FROM handle WHERE id = ? AND service = ?");
        find.bind(1, id).bind(2, m.service);
        if (!find.step())
            throw std::runtime_error("handle row missing after insert");
        return find.integer(0);
    };

    const bool group = !m.groupMembers.isEmpty();
    QList<qint64> members;
    if (group) {
        for (const QString &member : m.groupMembers)
            members.append(handleRow(member));
    }
    const qint64 handleId = group && m.fromMe ? 0 : handleRow(m.handle);
    if (!group)
        members.append(handleId);

    // A group chat is known by its name and members, so that every message of it lands in the same chat.
    static const QUuid groupNamespace(QStringLiteral("{0f7d3c52-8e1a-4b69-a2d4-6c5e9b1f3a87}"));
    const QString identifier = group ? QStringLiteral("chat")
            + QUuid::createUuidV5(
                groupNamespace, m.groupName + QLatin1Char('|') + m.groupMembers.join(QLatin1Char(',')))
                  .toString(QUuid::Id128)
                                     : m.handle;
    const QString chatGuid = m.service + (group ? QStringLiteral(";+;") : QStringLiteral(";-;")) + identifier;
    const QString line = m.noLine ? QString() : m.line;
    Statement insertChat(m_db,
        "INSERT OR IGNORE INTO chat (guid, style, state, account_id, chat_identifier, service_name, "
        "account_login, last_addressed_handle, display_name) VALUES (?, ?, 3, ?, ?, ?, ?, ?, ?)");
    insertChat.bind(1, chatGuid)
        .bind(2, qint64(group ? 43 : 45))
        .bind(3, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
        .bind(4, identifier)
        .bind(5, m.service)
        .bind(6, loginFor(line))
        .bind(7, line);
    if (group)
        insertChat.bind(8, m.groupName);
    else
        insertChat.bindNull(8);
    insertChat.step();
    Statement findChat(m_db, "SELECT ROWID FROM chat WHERE guid = ?");
    findChat.bind(1, chatGuid);
    if (!findChat.step())
        throw std::runtime_error("chat row missing after insert");
    const qint64 chatId = findChat.integer(0);

    for (const qint64 member : std::as_const(members)) {
        Statement(m_db, "INSERT OR IGNORE INTO chat_handle_join (chat_id, handle_id) VALUES (?, ?)")
            .bind(1, chatId)
            .bind(2, member)
            .step();
    }

    Statement insert(m_db,
        "INSERT INTO message (guid, text, handle_id, service, account, error, date, date_read, "
        "date_delivered, is_delivered, is_finished, is_from_me, is_read, is_sent, "
        "destination_caller_id) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, 1, ?, ?, ?, ?)");
    insert.bind(1, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
        .bind(3, m.withoutHandle ? qint64(0) : handleId)
        .bind(4, m.service)
        .bind(5, accountFor(line))
        .bind(6, m.error)
        .bind(7, m.date)
        .bind(8, m.delivered ? m.date : qint64(0))
        .bind(9, qint64(m.delivered))
        .bind(10, qint64(m.fromMe))
        .bind(11, qint64(!m.fromMe))
        .bind(12, qint64(m.sent));
    if (m.noText)
        insert.bindNull(2);
    else
        insert.bind(2, m.text);
    if (m.noLine)
        insert.bindNull(13);
    else
        insert.bind(13, m.line);
    insert.step();
    const qint64 rowid = sqlite3_last_insert_rowid(m_db);

    Statement(m_db, "INSERT INTO chat_message_join (chat_id, message_id, message_date) VALUES (?, ?, ?)")
        .bind(1, chatId)
        .bind(2, rowid)
        .bind(3, m.date)
        .step();

    t.commit();
    return rowid;
}

QString HistoryWriter::guidOf(qint64 rowid)
{
    Statement find(m_db, "SELECT guid FROM message WHERE ROWID = ?");
    find.bind(1, rowid);
    return find.step() ? find.text(0) : QString();
}

void HistoryWriter::settle(
    qint64 rowid, bool sent, bool delivered, qint64 error, std::optional<QString> line, std::optional<QString> service)
{
    Transaction t(m_db);
    Statement update(m_db,
        "UPDATE message SET is_sent = ?, is_delivered = ?, error = ?, "
        "date_delivered = CASE WHEN ? THEN date ELSE 0 END, "
        "destination_caller_id = COALESCE(?, destination_caller_id), "
        "account = COALESCE(?, account), service = COALESCE(?, service) WHERE ROWID = ?");
    update.bind(1, qint64(sent)).bind(2, qint64(delivered)).bind(3, error).bind(4, qint64(delivered));
    if (line)
        update.bind(5, *line).bind(6, accountFor(*line));
    else
        update.bindNull(5).bindNull(6);
    if (service)
        update.bind(7, *service);
    else
        update.bindNull(7);
    update.bind(8, rowid);
    update.step();
    t.commit();
}

void HistoryWriter::exec(const QString &sql)
{
    run(m_db, sql.toUtf8().constData());
}
