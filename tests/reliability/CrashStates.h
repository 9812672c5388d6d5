#pragma once

#include <AppConfig.h>
#include <LogEntry.h>
#include <QString>
#include <optional>

// The records the crash tests' driver writes, made from a round number alone, so the test can tell from a
// file which write it holds and whether that write is whole.
namespace CrashStates {

// A settings record of a few hundred kilobytes (long templates and notes with quotes, backslashes, line
// feeds and non-ASCII text), so that a kill often lands in the middle of writing it.
AppConfig settings(qint64 round);
// The round a record was made for (its maxPerRun), when it is exactly the record of that round.
std::optional<qint64> settingsRound(const AppConfig &config);

// Entry `index` of the run-log crash test: a number of its own, a name and detail that need quoting.
LogEntry logEntry(const QString &runName, int index, const QString &status);
// The index an entry's number was made from, or -1.
int logIndex(const LogEntry &entry);
QString phoneOf(int index);

} // namespace CrashStates
