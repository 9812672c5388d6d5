#include "MessagesDB.h"

#include "HistoryTime.h"

#include <Clock.h>
#include <Phone.h>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>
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
    QStringList q;
    for (qsizetype i = 0; i < n; ++i)
        q.append(QStringLiteral("?"));
    return q.join(QLatin1Char(','));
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
{
}

MessagesDB::MessagesDB(const QString &path)
{
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("unknown error");
        sqlite3_close(db);
        db = nullptr;
        throw DBError(DBError::Open, message);
    }
    // Read through a memory map rather than copying every page: a thread lookup touches one row per message
    // of the conversation, all over a history of hundreds of megabytes. A setting SQLite refuses leaves the
    // ordinary reads in place.
    sqlite3_stmt *mmap = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA mmap_size=1073741824", -1, &mmap, nullptr) == SQLITE_OK)
        sqlite3_step(mmap);
    sqlite3_finalize(mmap);
    // Messages writes while we read; a lock it holds for a moment is waited out briefly rather than
    // failing the read, short enough that the window never stalls on it.
    sqlite3_busy_timeout(db, 100);
    try {
        query(QStringLiteral("SELECT 1 FROM message LIMIT 1"));
    } catch (...) {
        finalizeStatements();
        sqlite3_close(db);
        db = nullptr;
        throw;
    }
}

MessagesDB::~MessagesDB()
{
    finalizeStatements();
    if (db)
        sqlite3_close(db);
}

void MessagesDB::finalizeStatements()
{
    for (sqlite3_stmt *stmt : std::as_const(m_statements))
        sqlite3_finalize(stmt);
    m_statements.clear();
}

QList<MessagesDB::Row> MessagesDB::query(const QString &sql, const QList<Bind> &binds)
{
    sqlite3_stmt *stmt = m_statements.value(sql);
    if (!stmt) {
        const QByteArray sqlUtf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(db, sqlUtf8.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(db));
            const bool busy = isBusy(db);
            sqlite3_finalize(stmt);
            throw DBError(DBError::Query, message, busy);
        }
        m_statements.insert(sql, stmt);
    }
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
    QList<Row> rows;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(stmt);
        Row row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                row.append(qint64(sqlite3_column_int64(stmt, c)));
                break;
            case SQLITE_TEXT: {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
                if (text)
                    row.append(QString::fromUtf8(text));
                else
                    row.append(std::monostate{});
                break;
            }
            default:
                row.append(std::monostate{});
            }
        }
        rows.append(row);
    }
    if (rc != SQLITE_DONE) {
        // A statement that failed is not reused.
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        const bool busy = isBusy(db);
        m_statements.remove(sql);
        sqlite3_finalize(stmt);
        throw DBError(DBError::Query, message, busy);
    }
    // Ends the statement's read transaction now, as finalizing did, and forgets this call's values.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rows;
}

std::optional<ThreadInfo> MessagesDB::thread(const QString &phone, const QStringList &ids)
{
    QStringList handles = phoneHandleVariants(phone);
    handles += ids;
    for (const QString &id : ids)
        handles.append(id.toLower());
    const QString sql = QStringLiteral("SELECT m.service, m.destination_caller_id FROM chat_handle_join ch\n"
                                       "JOIN handle h ON h.ROWID = ch.handle_id\n"
                                       "JOIN chat c ON c.ROWID = ch.chat_id AND c.style = 45\n"
                                       "JOIN chat_message_join j ON j.chat_id = c.ROWID\n"
                                       "JOIN message m ON m.ROWID = j.message_id\n"
                                       "WHERE h.id IN (")
        + placeholders(handles.size()) + QStringLiteral(") AND m.error = 0\nORDER BY m.date DESC LIMIT 1");
    QList<Bind> binds;
    for (const QString &h : handles)
        binds.append(h);
    const QList<Row> rows = query(sql, binds);
    if (rows.isEmpty())
        return std::nullopt;
    const Row &r = rows.first();
    return ThreadInfo{r.size() > 0 ? textOr(r[0]) : QString(), r.size() > 1 ? textOr(r[1]) : QString()};
}

std::optional<SentRecord> MessagesDB::sentRecord(const QString &phone, qint64 since)
{
    const QStringList handles = phoneHandleVariants(phone);
    const QString sql = QStringLiteral("SELECT m.service, m.destination_caller_id, m.error, m.is_sent, m.is_delivered "
                                       "FROM message m\n"
                                       "JOIN handle h ON m.handle_id = h.ROWID\n"
                                       "WHERE h.id IN (")
        + placeholders(handles.size())
        + QStringLiteral(") AND m.is_from_me = 1 AND m.date >= ?\nORDER BY m.date DESC LIMIT 1");
    QList<Bind> binds;
    for (const QString &h : handles)
        binds.append(h);
    binds.append(since);
    const QList<Row> rows = query(sql, binds);
    if (rows.isEmpty())
        return std::nullopt;
    const Row &r = rows.first();
    auto col = [&](int i) { return i < r.size() ? r[i] : Value{}; };
    SentRecord rec;
    rec.service = textOr(col(0));
    rec.line = textOr(col(1));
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
    const qint64 cutoff = HistoryTime::fromDateTime(now) - 7776000000000000LL;
    const QList<Row> rows = query(QStringLiteral("SELECT destination_caller_id, COUNT(*) FROM message\n"
                                                 "WHERE destination_caller_id LIKE '+%' GROUP BY 1\n"
                                                 "HAVING MAX(CASE WHEN is_from_me = 1 THEN date END) >= ?\n"
                                                 "ORDER BY 2 DESC LIMIT 6"),
                                  {Bind(cutoff)});
    QList<NumberInfo> out;
    for (const Row &r : rows) {
        if (r.size() < 2)
            continue;
        const QString *number = std::get_if<QString>(&r[0]);
        const qint64 *count = std::get_if<qint64>(&r[1]);
        if (number && count)
            out.append({*number, *count});
    }
    return mergedLines(out);
}

// A function rather than a lambda: g++ 12 destroys the captures of a lambda written inside an awaited
// expression twice.
std::optional<SentRecord> MessagesDB::pollRecord(const QString &phone, qint64 since)
{
    try {
        MessagesDB reader;
        return reader.sentRecord(phone, since);
    } catch (const DBError &) {
        // A busy or unreadable history counts as nothing found this time.
        return std::nullopt;
    }
}

QCoro::Task<std::optional<SentRecord>> MessagesDB::waitForRecord(Clock &clock, QString phone, qint64 since,
                                                                 double timeout)
{
    if (!(timeout > 0))
        co_return std::nullopt;
    const QDateTime deadline = clock.now().addMSecs(qint64(timeout * 1000.0));
    std::optional<SentRecord> last;
    while (clock.now() < deadline) {
        // Each poll opens its own reader on a worker thread: the open and the query touch the disk.
        const QFuture<std::optional<SentRecord>> poll = QtConcurrent::run(&MessagesDB::pollRecord, phone, since);
        const std::optional<SentRecord> rec = co_await poll;
        if (rec) {
            if (rec->error != 0 || rec->sent || rec->delivered)
                co_return rec;
            last = rec;
        }
        co_await clock.sleep(2s);
    }
    if (last)
        co_return SentRecord{last->service, last->line, 0, false, false};
    co_return std::nullopt;
}
