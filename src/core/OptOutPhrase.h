#pragma once

#include <QString>

// Whether a reply asks not to be texted again: read with compatibility forms as plain letters (NFKC),
// trimmed, without punctuation and in any case (case folding), it is one of the words people send for it
// (STOP, UNSUBSCRIBE, ...) or begins with one of the phrases ("please stop", "remove me", ...). Words that
// only contain such a word ("stop by later") do not count.
bool isOptOutReply(const QString &text);
