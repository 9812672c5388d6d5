#pragma once

#include <LogEntry.h>
#include <QString>

class ReplyTracker;

// How an entry of a run log reads in a list of texts (the activity, a past run in the Runs view) once its
// verdict is in. `sender` is the sending number the texts were to leave from.
namespace EntryLine {

// Counted as sent, but it left from another of the user's lines: no plain success, so the row names that line.
bool fromOtherLine(const LogEntry &e, const QString &sender);
QString detail(const LogEntry &e, const QString &sender);
QString symbol(const LogEntry &e, const QString &sender);
QString tone(const LogEntry &e, const QString &sender);
// A person's replies belong to their first text of the run; a later line of theirs (a retry) says nothing of
// its own.
QString replyLine(const LogEntry &e, const ReplyTracker *replies);

} // namespace EntryLine
