#include "SettlementQueue.h"

#include "HistoryWriter.h"

#include <HistoryTime.h>
#include <QDateTime>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTimeZone>
#include <sqlite3.h>
#include <stdexcept>

namespace {

void check(sqlite3 *db, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

struct Due
{
    qint64 rowid;
    QString guid;
    Scenario::Settlement settlement;
};

} // namespace

SettlementQueue::SettlementQueue(const QString &path)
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
    sqlite3_busy_timeout(m_db, 5000);
    const int created = sqlite3_exec(m_db,
        "CREATE TABLE IF NOT EXISTS settlement ("
        "message_id INTEGER PRIMARY KEY, message_guid TEXT NOT NULL, due_ms INTEGER NOT NULL, "
        "is_sent INTEGER NOT NULL, is_delivered INTEGER NOT NULL, "
        "error INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS reply ("
        "id INTEGER PRIMARY KEY, due_ms INTEGER NOT NULL, handle TEXT NOT NULL, service TEXT NOT NULL, "
        "line TEXT NOT NULL, text TEXT)",
        nullptr, nullptr, nullptr);
    if (created != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(m_db);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw std::runtime_error(message);
    }
}

SettlementQueue::~SettlementQueue()
{
    sqlite3_close(m_db);
}

void SettlementQueue::enqueue(qint64 rowid, const QString &guid, qint64 dueMs, const Scenario::Settlement &settlement)
{
    sqlite3_stmt *stmt = nullptr;
    check(m_db,
        sqlite3_prepare_v2(m_db,
            "INSERT OR REPLACE INTO settlement (message_id, message_guid, due_ms, is_sent, "
            "is_delivered, error) VALUES (?, ?, ?, ?, ?, ?)",
            -1, &stmt, nullptr));
    const QByteArray guidUtf8 = guid.toUtf8();
    sqlite3_bind_int64(stmt, 1, rowid);
    sqlite3_bind_text(stmt, 2, guidUtf8.constData(), int(guidUtf8.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(stmt, 3, dueMs);
    sqlite3_bind_int64(stmt, 4, settlement.sent);
    sqlite3_bind_int64(stmt, 5, settlement.delivered);
    sqlite3_bind_int64(stmt, 6, settlement.error);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    check(m_db, rc);
}

void SettlementQueue::enqueueReply(
    const QString &handle, const QString &service, const QString &line, qint64 dueMs, const std::optional<QString> &text)
{
    sqlite3_stmt *stmt = nullptr;
    check(m_db,
        sqlite3_prepare_v2(
            m_db, "INSERT INTO reply (due_ms, handle, service, line, text) VALUES (?, ?, ?, ?, ?)", -1, &stmt, nullptr));
    const QByteArray h = handle.toUtf8(), sv = service.toUtf8(), l = line.toUtf8();
    sqlite3_bind_int64(stmt, 1, dueMs);
    sqlite3_bind_text(stmt, 2, h.constData(), int(h.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 3, sv.constData(), int(sv.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 4, l.constData(), int(l.size()), SQLITE_TRANSIENT);
    const QByteArray t = text.value_or(QString()).toUtf8();
    if (text)
        sqlite3_bind_text(stmt, 5, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    else
        sqlite3_bind_null(stmt, 5);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    check(m_db, rc);
}

int SettlementQueue::applyDue(HistoryWriter &writer, qint64 nowMs)
{
    const int settled = applyDueSettlements(writer, nowMs);
    struct Reply
    {
        qint64 id;
        qint64 dueMs;
        HistoryWriter::Message message;
    };
    QList<Reply> replies;
    {
        sqlite3_stmt *stmt = nullptr;
        check(m_db,
            sqlite3_prepare_v2(m_db,
                "SELECT id, due_ms, handle, service, line, text FROM reply WHERE due_ms <= ? ORDER BY due_ms, id", -1,
                &stmt, nullptr));
        sqlite3_bind_int64(stmt, 1, nowMs);
        auto text = [&](int c) {
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)));
        };
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            Reply r { sqlite3_column_int64(stmt, 0), sqlite3_column_int64(stmt, 1), {} };
            r.message.handle = text(2);
            r.message.service = text(3);
            r.message.line = text(4);
            r.message.fromMe = false;
            r.message.delivered = true;
            r.message.noText = sqlite3_column_type(stmt, 5) == SQLITE_NULL;
            r.message.text = r.message.noText ? QString() : text(5);
            replies.append(r);
        }
        sqlite3_finalize(stmt);
        check(m_db, rc);
    }
    for (Reply &r : replies) {
        r.message.date = HistoryTime::fromDateTime(QDateTime::fromMSecsSinceEpoch(r.dueMs, QTimeZone::utc()));
        writer.insertMessage(r.message);
        sqlite3_stmt *stmt = nullptr;
        check(m_db, sqlite3_prepare_v2(m_db, "DELETE FROM reply WHERE id = ?", -1, &stmt, nullptr));
        sqlite3_bind_int64(stmt, 1, r.id);
        const int rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        check(m_db, rc);
    }
    return settled + int(replies.size());
}

int SettlementQueue::applyDueSettlements(HistoryWriter &writer, qint64 nowMs)
{
    QList<Due> due;
    {
        sqlite3_stmt *stmt = nullptr;
        check(m_db,
            sqlite3_prepare_v2(m_db,
                "SELECT message_id, message_guid, is_sent, is_delivered, error FROM settlement "
                "WHERE due_ms <= ? ORDER BY due_ms, message_id",
                -1, &stmt, nullptr));
        sqlite3_bind_int64(stmt, 1, nowMs);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            Due d;
            d.rowid = sqlite3_column_int64(stmt, 0);
            d.guid = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)));
            d.settlement.sent = sqlite3_column_int64(stmt, 2) != 0;
            d.settlement.delivered = sqlite3_column_int64(stmt, 3) != 0;
            d.settlement.error = sqlite3_column_int64(stmt, 4);
            due.append(d);
        }
        sqlite3_finalize(stmt);
        check(m_db, rc);
    }
    for (const Due &d : due) {
        // Applying twice is harmless, so a crash between the two steps only repeats an update.
        if (writer.guidOf(d.rowid) == d.guid)
            writer.settle(d.rowid, d.settlement.sent, d.settlement.delivered, d.settlement.error);
        sqlite3_stmt *stmt = nullptr;
        check(m_db, sqlite3_prepare_v2(m_db, "DELETE FROM settlement WHERE message_id = ?", -1, &stmt, nullptr));
        sqlite3_bind_int64(stmt, 1, d.rowid);
        const int rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        check(m_db, rc);
    }
    return int(due.size());
}

std::optional<qint64> SettlementQueue::nextDue() const
{
    sqlite3_stmt *stmt = nullptr;
    check(m_db,
        sqlite3_prepare_v2(m_db,
            "SELECT MIN(due) FROM (SELECT MIN(due_ms) AS due FROM settlement UNION ALL SELECT MIN(due_ms) FROM reply)",
            -1, &stmt, nullptr));
    std::optional<qint64> out;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW && sqlite3_column_type(stmt, 0) == SQLITE_INTEGER)
        out = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    check(m_db, rc);
    return out;
}

int SettlementQueue::size() const
{
    sqlite3_stmt *stmt = nullptr;
    check(m_db, sqlite3_prepare_v2(m_db, "SELECT COUNT(*) FROM settlement", -1, &stmt, nullptr));
    int out = 0;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        out = int(sqlite3_column_int64(stmt, 0));
    sqlite3_finalize(stmt);
    check(m_db, rc);
    return out;
}
