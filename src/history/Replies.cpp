#include "Replies.h"

#include "HistoryTime.h"
#include "MessagesDB.h"

#include <OptOutPhrase.h>
#include <Phone.h>
#include <QSet>

std::optional<Replies> Replies::after(MessagesDB &db, const QString &phone, const QDateTime &sent)
{
    const QStringList handles = phoneHandleVariants(phone);
    const qint64 sentDate = HistoryTime::fromDateTime(sent);
    const qint64 from = sentDate - HistoryTime::kLookBackDate;
    QList<Bind> binds { Bind(from) };
    QString placeholders;
    for (const QString &h : handles) {
        binds.append(h);
        placeholders += placeholders.isEmpty() ? QStringLiteral("?") : QStringLiteral(",?");
    }
    // Each of the person's one-to-one chats read from its (chat_id, message_date, message_id) index, only
    // from shortly before the text: a long conversation is not read back to its start, and group chats
    // (style 43) never count.
    const QList<MessagesDB::Row> rows
        = db.query(QStringLiteral("SELECT m.date, m.is_from_me, m.text, m.ROWID FROM handle h\n"
                                  "JOIN chat_handle_join ch ON ch.handle_id = h.ROWID\n"
                                  "JOIN chat c ON c.ROWID = ch.chat_id AND c.style = 45\n"
                                  "JOIN chat_message_join j ON j.chat_id = c.ROWID AND j.message_date >= ?\n"
                                  "JOIN message m ON m.ROWID = j.message_id\n"
                                  "WHERE h.id IN (")
                + placeholders + QStringLiteral(")\nORDER BY j.message_date, j.message_id"),
            binds);

    std::optional<Replies> out;
    bool textSeen = false;
    QSet<qint64> seen;
    for (const MessagesDB::Row &r : rows) {
        const qint64 *date = r.size() > 0 ? std::get_if<qint64>(&r[0]) : nullptr;
        const qint64 *fromMe = r.size() > 1 ? std::get_if<qint64>(&r[1]) : nullptr;
        if (!date)
            continue;
        if (fromMe && *fromMe == 1) {
            textSeen = true;
            continue;
        }
        if (!(textSeen ? *date >= from : *date > sentDate))
            continue;
        // A chat reached through two of the person's handles gives its messages twice.
        const qint64 *rowid = r.size() > 3 ? std::get_if<qint64>(&r[3]) : nullptr;
        if (rowid && seen.contains(*rowid))
            continue;
        if (rowid)
            seen.insert(*rowid);
        Message m;
        m.time = HistoryTime::toDateTime(*date);
        if (const QString *text = r.size() > 2 ? std::get_if<QString>(&r[2]) : nullptr)
            m.text = *text;
        if (!out)
            out.emplace();
        ++out->count;
        out->newest = m;
        if (!out->optOut && m.text && isOptOutReply(*m.text))
            out->optOut = m;
    }
    return out;
}
