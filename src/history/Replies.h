#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

class MessagesDB;

// What a person wrote back after a text: their incoming messages in the one-to-one conversation with
// them, from the text on. A message without a text (an attachment, a reaction) is a reply too.
struct Replies
{
    struct Message
    {
        QDateTime time;
        std::optional<QString> text; // none: an attachment or a reaction
        bool operator==(const Message &) const = default;
    };

    int count = 0;
    Message newest;
    // The first reply that asks not to be texted again.
    std::optional<Message> optOut;

    bool operator==(const Replies &) const = default;

    // The person's replies to a text handed to Messages at about `sent` (a run log entry's time). The text
    // itself is looked for from two minutes before that time, as the run log's re-check does: a reply
    // counts only after the user's own message there, or, without one, after `sent`. Nothing when there is
    // no reply. Throws DBError.
    static std::optional<Replies> after(MessagesDB &db, const QString &phone, const QDateTime &sent);
};
