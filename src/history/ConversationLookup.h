#pragma once

#include "MessagesDB.h"

#include <RecipientAnalysis.h>

// The conversation lookups of one list load on one open reader. A failed lookup reads as no conversation.
// A lock held by Messages would make every later lookup wait it out in turn, freezing the load for the
// whole list, so once one lookup meets it the rest of the load reads as no conversation at once.
ConversationLookup conversationLookup(MessagesDB &db);
