#pragma once

#include "MessagesDB.h"

#include "ThreadInfo.h"

#include <QByteArray>
#include <QList>
#include <functional>
#include <optional>

// The latest conversation with a person, asked by everything the history may file it under (their number's
// forms and e-mail addresses, MessagesDB::handles); nothing when there is none or it could not be looked up.
using ConversationLookup = std::function<std::optional<ThreadInfo>(const QList<QByteArray> &handles)>;

// The conversation lookups of one list load on one open reader. A failed lookup reads as no conversation.
// A lock held by Messages would make every later lookup wait it out in turn, freezing the load for the
// whole list, so once one lookup meets it the rest of the load reads as no conversation at once.
ConversationLookup conversationLookup(MessagesDB &db);
