#include "ConversationLookup.h"

#include <memory>

ConversationLookup conversationLookup(MessagesDB &db)
{
    auto locked = std::make_shared<bool>(false);
    return [&db, locked](const QString &phone, const QStringList &ids) -> std::optional<ThreadInfo> {
        if (*locked)
            return std::nullopt;
        try {
            return db.thread(phone, ids);
        } catch (const DBError &e) {
            *locked = e.busy();
            return std::nullopt;
        }
    };
}
