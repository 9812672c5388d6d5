#include "ReplyScan.h"

#include "HistoryLog.h"
#include "MessagesDB.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <RunLog.h>

namespace {

QList<LogEntry> entriesOf(const QString &file, const QDateTime &readingTime)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const std::optional<QString> text = RunLogFormat::decode(f.readAll());
    return text ? RunLogFormat::parse(*text, readingTime) : QList<LogEntry>();
}

} // namespace

QStringList ReplyScan::logFiles(const QString &folder)
{
    QStringList out;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({ QStringLiteral("*.csv") }, QDir::Files, QDir::Name))
        out.append(dir.filePath(name));
    return out;
}

ReplyScan::Stamp ReplyScan::Stamp::of(const QString &historyPath, const QString &logsFolder, const QString &runName)
{
    Stamp s { runName, HistoryStamp::of(historyPath), {} };
    for (const QString &file : logFiles(logsFolder))
        s.logs.append({ file, HistoryStamp::of(file).db });
    return s;
}

ReplyScan ReplyScan::of(MessagesDB &db, const QString &runName, const QString &logsFolder, const QDateTime &readingTime)
{
    ReplyScan scan;
    const QString current = QDir(logsFolder).filePath(RunLogFormat::fileName(runName));
    // Per number: the first text of the current run name, and the newest text of any run.
    QHash<QString, LogEntry> first;
    QHash<QString, LogEntry> newest;
    for (const QString &file : logFiles(logsFolder)) {
        const bool isCurrent = file == current;
        for (const LogEntry &e : entriesOf(file, readingTime)) {
            if (!e.countsAsSent() || e.phone.isEmpty())
                continue;
            if (isCurrent && !first.contains(e.phone))
                first.insert(e.phone, e);
            const auto n = newest.constFind(e.phone);
            if (n == newest.cend() || n->time < e.time)
                newest.insert(e.phone, e);
        }
    }

    // One state of the history for the whole scan, and one lookup per text even when a text is both.
    const MessagesDB::Snapshot snapshot(&db);
    QHash<std::pair<QString, qint64>, std::optional<Replies>> asked;
    auto repliesTo = [&](const LogEntry &e) -> std::optional<Replies> {
        const std::pair<QString, qint64> key { e.phone, e.time.toMSecsSinceEpoch() };
        const auto known = asked.constFind(key);
        if (known != asked.cend())
            return *known;
        std::optional<Replies> found;
        if (scan.complete) {
            try {
                found = Replies::after(db, e.phone, e.time);
            } catch (const DBError &err) {
                // A lock Messages holds would make every later lookup wait it out too.
                qCDebug(lcHistory) << "replies:" << err.description();
                scan.complete = false;
            }
        }
        asked.insert(key, found);
        return found;
    };
    QSet<QString> optedOut;
    for (auto it = first.cbegin(); it != first.cend(); ++it) {
        if (const auto r = repliesTo(*it)) {
            scan.replies.insert(it.key(), Found { it->phone, it->name, *r });
            if (r->optOut) {
                scan.optOuts.append(Found { it->phone, it->name, *r });
                optedOut.insert(it.key());
            }
        }
    }
    for (auto it = newest.cbegin(); it != newest.cend(); ++it) {
        if (optedOut.contains(it.key()))
            continue;
        if (const auto r = repliesTo(*it); r && r->optOut)
            scan.optOuts.append(Found { it->phone, it->name, *r });
    }
    return scan;
}
