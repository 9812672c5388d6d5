#pragma once

#include "LineUse.h"
#include "NumberInfo.h"

#include <QDateTime>
#include <QList>
#include <QString>

class MessagesDB;

// The candidate sending numbers of a history: its phone lines that the user sent from in the last 90
// days, most used first, at most six.
namespace SendingNumbers {

// Ranks a history's lines as of `now`. Lines of equal use come in the order SQLite's ORDER BY ... LIMIT
// gives GROUP BY's groups: falling by the line's text.
QList<NumberInfo> ranked(const QList<LineUse> &uses, const QDateTime &now);

// The numbers of the history at `path`, read through `db` (a reader of that file). The pass over every
// message is made again only when the file or its -wal has changed in size or modification time since
// the last one in this process; the ranking, which moves with `now`, is made on every call. With a
// `cacheFile`, that pass reads only the messages above those counted there (LineUseCache).
QList<NumberInfo> cached(MessagesDB &db, const QDateTime &now, const QString &path, const QString &cacheFile = {});

} // namespace SendingNumbers

// What tells one state of a history file from another without reading it: the size and modification
// time of the file and of its write-ahead log.
struct HistoryStamp
{
    struct File
    {
        bool exists = false;
        qint64 size = 0;
        qint64 modifiedMs = 0;
        bool operator==(const File &) const = default;
    };
    File db;
    File wal;

    static HistoryStamp of(const QString &path);
    bool operator==(const HistoryStamp &) const = default;
};
