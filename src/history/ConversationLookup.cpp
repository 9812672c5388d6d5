#include "ConversationLookup.h"

#include <memory>

ConversationLookup conversationLookup(MessagesDB &db)
{
    auto locked = std::make_shared<bool>(false);
    return [&db, locked](const QList<QByteArray> &handles) -> std::optional<ThreadInfo> {
        if (*locked)
            return std::nullopt;
        try {
            return db.thread(handles);
        } catch (const DBError &e) {
            *locked = e.busy();
            return std::nullopt;
        }
    };
}
