#pragma once

#include <QString>

// Whether a reply asks not to be texted again: after trimming, dropping punctuation and ignoring case, it
// is one of the words people send for it (STOP, UNSUBSCRIBE, ...) or begins with one of the phrases
// ("please stop", "remove me", ...). Words that only contain such a word ("stop by later") do not count.
bool isOptOutReply(const QString &text);
