#pragma once

#include "LineUse.h"
#include "MessagesDB.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// What the sending-number discovery has counted of a history, kept in the data folder so that a start
// reads only the messages written since the last one. The counts are all-time counts and the newest send
// of each line, so the 90-day ranking made from them as of any moment is the one a full pass would make.
//
// A history is known again by its location, its lowest message and the message at the highest ROWID
// counted (each ROWID with its date, nanoseconds that two histories do not share), and by holding as
// many messages up to that ROWID as were counted there. A history replaced by another (a restore, a new
// Mac) differs in its first rows; one renumbered by a rebuild no longer has the counted message at its
// ROWID; one that lost messages (Messages' "keep messages" setting deletes old ones) holds fewer. Any of
// these starts the count over.
struct LineUseCache
{
    QString history;
    qint64 highest = 0; // the highest ROWID counted
    qint64 rows = 0; // messages up to and including it
    std::optional<MessagesDB::RowMark> lowest;
    std::optional<MessagesDB::RowMark> last;
    QList<LineUse> uses;

    bool operator==(const LineUseCache &) const = default;

    QByteArray toJson() const;
    static std::optional<LineUseCache> fromJson(const QByteArray &json);

    // The lines of the history at `historyPath`, read through `db` (a reader of that file): the counts kept
    // in `cacheFile` brought up to date with the messages above them, or counted afresh when the file is
    // missing, damaged or of another history. The file is replaced (atomically) when the counts moved; a
    // failed write only costs the next start a longer read. `afresh` tells whether every message was read.
    // Throws DBError as the reader does.
    static QList<LineUse> lineUse(
        MessagesDB &db, const QString &historyPath, const QString &cacheFile, bool *afresh = nullptr);
    // The kept counts' place in the data folder.
    static QString defaultPath();
};
