#include "OutsideRecords.h"

#include "UiProbe.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <algorithm>
#include <sqlite3.h>

namespace {

// RFC 4180 as the run log writes it: quoted fields may hold commas, doubled quotes and line feeds.
QList<QStringList> csvRows(const QString &text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            row << field;
            rows << row;
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    if (!field.isEmpty() || !row.isEmpty()) {
        row << field;
        rows << row;
    }
    return rows;
}

QString columnText(sqlite3_stmt *s, int i)
{
    const unsigned char *t = sqlite3_column_text(s, i);
    return t ? QString::fromUtf8(reinterpret_cast<const char *>(t)) : QString();
}

class ReadOnlyHistory
{
public:
    explicit ReadOnlyHistory(const QString &path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw StepFailure(QStringLiteral("can't open the history %1: %2").arg(path, error()));
        sqlite3_busy_timeout(m_db, 2000);
    }
    ~ReadOnlyHistory() { sqlite3_close(m_db); }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }
    sqlite3 *db() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
};

} // namespace

OutsideRecords::OutsideRecords(QString home)
    : m_home(std::move(home))
{ }

QString OutsideRecords::dataFolder() const
{
    return QDir(m_home).filePath(QStringLiteral(".local/share/Parlane"));
}

QString OutsideRecords::historyFile() const
{
    return QDir(m_home).filePath(QStringLiteral("Library/Messages/chat.db"));
}

QStringList OutsideRecords::runLogFiles() const
{
    return QDir(QDir(dataFolder()).filePath(QStringLiteral("logs")))
        .entryList({ QStringLiteral("*.csv") }, QDir::Files, QDir::Name);
}

QList<OutsideRecords::LogRow> OutsideRecords::runLog(const QString &fileName, QString *header) const
{
    QFile f(QDir(dataFolder()).filePath(QStringLiteral("logs/") + fileName));
    if (!f.open(QIODevice::ReadOnly))
        throw StepFailure(QStringLiteral("no run log %1").arg(f.fileName()));
    const QString text = QString::fromUtf8(f.readAll());
    if (header)
        *header = text.section(QLatin1Char('\n'), 0, 0);
    QList<LogRow> out;
    const QList<QStringList> rows = csvRows(text);
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QStringList &r = rows.at(i);
        // Eight columns, and a ninth (the history's ROWID mark of the send) where the engine knew it.
        if (r.size() != 8
            && (r.size() != 9 || !std::all_of(r[8].cbegin(), r[8].cend(), [](QChar c) { return c.isDigit(); })))
            throw StepFailure(
                QStringLiteral("run log row %1 has %2 fields: %3").arg(i).arg(r.size()).arg(r.join(QLatin1Char('|'))));
        out << LogRow { r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7] };
    }
    return out;
}

QList<OutsideRecords::Message> OutsideRecords::sentMessages(qint64 sinceRowid) const
{
    ReadOnlyHistory h(historyFile());
    sqlite3_stmt *s = nullptr;
    const char *sql = "SELECT m.ROWID, h.id, m.service, m.destination_caller_id, m.text, m.is_from_me, m.is_sent, "
                      "m.is_delivered, m.error, m.date FROM message m LEFT JOIN handle h ON h.ROWID = m.handle_id "
                      "WHERE m.ROWID > ? AND m.is_from_me = 1 ORDER BY m.ROWID";
    if (sqlite3_prepare_v2(h.db(), sql, -1, &s, nullptr) != SQLITE_OK)
        throw StepFailure(QStringLiteral("can't read the history: %1").arg(h.error()));
    sqlite3_bind_int64(s, 1, sinceRowid);
    QList<Message> out;
    while (sqlite3_step(s) == SQLITE_ROW) {
        Message m;
        m.rowid = sqlite3_column_int64(s, 0);
        m.handle = columnText(s, 1);
        m.service = columnText(s, 2);
        m.line = columnText(s, 3);
        m.text = columnText(s, 4);
        m.fromMe = sqlite3_column_int64(s, 5) != 0;
        m.sent = sqlite3_column_int64(s, 6) != 0;
        m.delivered = sqlite3_column_int64(s, 7) != 0;
        m.error = sqlite3_column_int64(s, 8);
        m.date = sqlite3_column_int64(s, 9);
        out << m;
    }
    sqlite3_finalize(s);
    return out;
}

qint64 OutsideRecords::lastRowid() const
{
    ReadOnlyHistory h(historyFile());
    sqlite3_stmt *s = nullptr;
    qint64 last = 0;
    if (sqlite3_prepare_v2(h.db(), "SELECT COALESCE(MAX(ROWID), 0) FROM message", -1, &s, nullptr) == SQLITE_OK
        && sqlite3_step(s) == SQLITE_ROW)
        last = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return last;
}

QJsonObject OutsideRecords::config() const
{
    QFile f(QDir(dataFolder()).filePath(QStringLiteral("config.json")));
    if (!f.open(QIODevice::ReadOnly))
        throw StepFailure(QStringLiteral("no settings file %1").arg(f.fileName()));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    if (!doc.isObject())
        throw StepFailure(QStringLiteral("config.json is not a JSON object: %1").arg(error.errorString()));
    return doc.object();
}

QJsonObject OutsideRecords::optOuts() const
{
    QFile f(QDir(dataFolder()).filePath(QStringLiteral("optouts.json")));
    if (!f.open(QIODevice::ReadOnly))
        throw StepFailure(QStringLiteral("no opt-out file %1").arg(f.fileName()));
    return QJsonDocument::fromJson(f.readAll()).object();
}
