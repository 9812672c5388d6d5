#include "LineUseCache.h"

#include "HistoryLog.h"

#include <AppFolder.h>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <SaveFile.h>

namespace {

constexpr int kFormat = 1;

// History dates are nanoseconds, beyond what a JSON number holds exactly: every integer goes as text.
QJsonValue integer(qint64 v)
{
    return QString::number(v);
}

QJsonValue integer(const std::optional<qint64> &v)
{
    return v ? integer(*v) : QJsonValue();
}

std::optional<qint64> integerOf(const QJsonValue &v, bool *ok)
{
    if (v.isNull())
        return std::nullopt;
    bool good = false;
    const qint64 n = v.toString().toLongLong(&good);
    if (!good)
        *ok = false;
    return n;
}

QJsonValue markJson(const std::optional<MessagesDB::RowMark> &m)
{
    if (!m)
        return QJsonValue();
    return QJsonArray { integer(m->rowid), integer(m->date) };
}

std::optional<MessagesDB::RowMark> markOf(const QJsonValue &v, bool *ok)
{
    if (v.isNull())
        return std::nullopt;
    const QJsonArray a = v.toArray();
    if (a.size() != 2) {
        *ok = false;
        return std::nullopt;
    }
    const std::optional<qint64> rowid = integerOf(a[0], ok);
    if (!rowid)
        *ok = false;
    return MessagesDB::RowMark { rowid.value_or(0), integerOf(a[1], ok) };
}

QList<LineUse> merged(QList<LineUse> kept, const QList<LineUse> &added)
{
    QHash<QString, qsizetype> byLine;
    for (qsizetype i = 0; i < kept.size(); ++i)
        byLine.insert(kept[i].line, i);
    for (const LineUse &a : added) {
        const auto found = byLine.constFind(a.line);
        if (found == byLine.cend()) {
            byLine.insert(a.line, kept.size());
            kept.append(a);
            continue;
        }
        LineUse &k = kept[*found];
        k.count += a.count;
        if (a.lastSent && (!k.lastSent || *a.lastSent > *k.lastSent))
            k.lastSent = a.lastSent;
    }
    return kept;
}

LineUseCache counted(MessagesDB &db, const QString &historyPath)
{
    const MessagesDB::Counted c = db.lineUseAbove(std::nullopt);
    LineUseCache out;
    out.history = historyPath;
    out.highest = c.highest;
    out.rows = c.rows;
    out.lowest = db.lowestMessage();
    out.last = c.rows > 0 ? db.messageAt(c.highest) : std::nullopt;
    out.uses = c.uses;
    return out;
}

} // namespace

QString LineUseCache::defaultPath()
{
    return QDir(AppFolder::path()).filePath(QStringLiteral("line-use.json"));
}

QByteArray LineUseCache::toJson() const
{
    QJsonArray lines;
    for (const LineUse &u : uses)
        lines.append(
            QJsonObject { { "line", u.line }, { "count", integer(u.count) }, { "lastSent", integer(u.lastSent) } });
    const QJsonObject o { { "format", kFormat }, { "history", history }, { "highest", integer(highest) },
        { "rows", integer(rows) }, { "lowest", markJson(lowest) }, { "last", markJson(last) }, { "lines", lines } };
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<LineUseCache> LineUseCache::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    if (o.value("format").toInt() != kFormat || !o.value("history").isString() || !o.value("lines").isArray())
        return std::nullopt;
    bool ok = true;
    LineUseCache c;
    c.history = o.value("history").toString();
    c.highest = integerOf(o.value("highest"), &ok).value_or(-1);
    c.rows = integerOf(o.value("rows"), &ok).value_or(-1);
    c.lowest = markOf(o.value("lowest"), &ok);
    c.last = markOf(o.value("last"), &ok);
    for (const QJsonValue &v : o.value("lines").toArray()) {
        const QJsonObject l = v.toObject();
        LineUse u { l.value("line").toString(), integerOf(l.value("count"), &ok).value_or(-1),
            integerOf(l.value("lastSent"), &ok) };
        if (u.line.isEmpty() || u.count < 0)
            ok = false;
        c.uses.append(u);
    }
    if (!ok || c.highest < 0 || c.rows < 0)
        return std::nullopt;
    return c;
}

QList<LineUse> LineUseCache::lineUse(MessagesDB &db, const QString &historyPath, const QString &cacheFile, bool *afresh)
{
    std::optional<LineUseCache> kept;
    {
        QFile f(cacheFile);
        if (f.open(QIODevice::ReadOnly))
            kept = fromJson(f.readAll());
    }
    // One state of the history for every question below: the count must be of the rows the pass read.
    const MessagesDB::Snapshot snapshot(&db);
    LineUseCache current;
    bool fresh = true;
    if (kept && kept->history == historyPath && db.lowestMessage() == kept->lowest
        && (kept->rows == 0 || db.messageAt(kept->highest) == kept->last)) {
        const MessagesDB::Counted above = db.lineUseAbove(kept->highest);
        if (db.messageCount() == kept->rows + above.rows) {
            fresh = false;
            current = *kept;
            if (above.rows > 0) {
                current.highest = above.highest;
                current.rows += above.rows;
                current.last = db.messageAt(above.highest);
                current.uses = merged(kept->uses, above.uses);
            }
        }
    }
    if (fresh) {
        if (kept)
            qCInfo(lcHistory) << "the kept line counts are of another history state; counting afresh";
        current = counted(db, historyPath);
    }
    if (afresh)
        *afresh = fresh;
    if (!kept || current != *kept) {
        if (const std::optional<QString> why = saveAtomically(cacheFile, current.toJson()))
            qCInfo(lcHistory) << "could not keep the line counts:" << *why;
    }
    return current.uses;
}
