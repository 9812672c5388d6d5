#include "SendingNumbers.h"

#include "HistoryTime.h"
#include "LineUseCache.h"
#include "MessagesDB.h"

#include <QFileInfo>
#include <QMutex>
#include <algorithm>
#include <optional>

namespace {

constexpr qint64 kNinetyDays = 7776000000000000LL; // in history date units (nanoseconds)
constexpr qsizetype kMaxNumbers = 6;

HistoryStamp::File stampOf(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    const QDateTime modified = info.lastModified();
    return { true, info.size(), modified.isValid() ? modified.toMSecsSinceEpoch() : 0 };
}

struct Scan
{
    QString path;
    HistoryStamp stamp;
    QList<LineUse> uses;
};

QMutex &scanLock()
{
    static QMutex m;
    return m;
}

std::optional<Scan> &lastScan()
{
    static std::optional<Scan> scan;
    return scan;
}

} // namespace

HistoryStamp HistoryStamp::of(const QString &path)
{
    return { stampOf(path), stampOf(path + QStringLiteral("-wal")) };
}

QList<NumberInfo> SendingNumbers::ranked(const QList<LineUse> &uses, const QDateTime &now)
{
    const qint64 cutoff = HistoryTime::fromDateTime(now) - kNinetyDays;
    QList<const LineUse *> active;
    for (const LineUse &u : uses) {
        if (u.lastSent && *u.lastSent >= cutoff)
            active.append(&u);
    }
    std::sort(active.begin(), active.end(), [](const LineUse *a, const LineUse *b) {
        if (a->count != b->count)
            return a->count > b->count;
        return a->line > b->line;
    });
    QList<NumberInfo> out;
    for (qsizetype i = 0; i < active.size() && i < kMaxNumbers; ++i)
        out.append(NumberInfo { active[i]->line, active[i]->count });
    return out;
}

QList<NumberInfo> SendingNumbers::cached(
    MessagesDB &db, const QDateTime &now, const QString &path, const QString &cacheFile)
{
    // Taken before the pass, so that a write made while it runs makes the next call look again.
    const HistoryStamp stamp = HistoryStamp::of(path);
    {
        QMutexLocker g(&scanLock());
        const std::optional<Scan> &scan = lastScan();
        if (scan && scan->path == path && scan->stamp == stamp)
            return ranked(scan->uses, now);
    }
    QList<LineUse> uses = cacheFile.isEmpty() ? db.lineUse() : LineUseCache::lineUse(db, path, cacheFile);
    const QList<NumberInfo> out = ranked(uses, now);
    QMutexLocker g(&scanLock());
    lastScan() = Scan { path, stamp, std::move(uses) };
    return out;
}
