#include "SentTexts.h"

#include <HistoryTime.h>
#include <MessagesDB.h>
#include <limits>

QMap<QString, SentTexts> sentTextsByNumber(const QString &history, std::optional<QDateTime> since)
{
    QMap<QString, SentTexts> out;
    MessagesDB db(history);
    const auto rows = db.query(QStringLiteral("SELECT h.id, SUM(m.error = 0), COUNT(*) FROM message m "
                                              "JOIN handle h ON h.ROWID = m.handle_id "
                                              "WHERE m.is_from_me = 1 AND m.date >= ? GROUP BY h.id"),
        { Bind(since ? HistoryTime::fromDateTime(*since) : std::numeric_limits<qint64>::min()) });
    for (const MessagesDB::Row &r : rows)
        out.insert(std::get<QString>(r[0]), { int(std::get<qint64>(r[1])), int(std::get<qint64>(r[2])) });
    return out;
}
