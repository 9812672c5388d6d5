#pragma once

#include <QLatin1StringView>
#include <QStringView>
#include <optional>

// What became of a text, as a run log stores it in an entry's status field. A log edited by hand may hold any
// other text there: such a status is kept as it is, names none of these, and counts as sent only when it
// begins with the text of Sent, as the texts of every status of a text handed to Messages do, or is
// HandedToPhone's.
enum class EntryStatus {
    Sent, // Messages recorded the text as sent or delivered
    SentUnverified, // handed to Messages, no verdict from the history yet
    Failed, // not sent: the script failed, or Messages recorded an error
    Skipped, // never handed over: the person asked not to be texted during the run
    HandedToPhone, // taken by the user's phone, which has not reported it sent or failed
};

// The status's text in the log.
QLatin1StringView statusText(EntryStatus status);
// The status a stored text names, if any.
std::optional<EntryStatus> entryStatus(QStringView text);
// Whether an entry of this stored status keeps its person from being texted again under the run name.
bool statusCountsAsSent(QStringView text);
