#pragma once

#include "LogEntry.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The CSV log of each run name in the data folder's "logs" folder. Nothing here throws: an unreadable file
// reads as empty, a failed write leaves the file as it was and returns false.
//
// `readingTime` stands in for a time that does not read; callers with a clock pass its now, others get
// the system time.
QString logFileURL(const QString &batch);
QList<LogEntry> loadLog(const QString &batch, const QDateTime &readingTime = {});
bool saveLog(const QString &batch, const QList<LogEntry> &entries);
bool appendLog(const LogEntry &entry);
QSet<QString> sentPhones(const QString &batch);

// The run name a list's run goes by unless the user names it: the list's name and the local date.
QString defaultRunName(const QString &listName, const QDateTime &now);

// Like loadLog, but tells an absent file (an empty list) from a file that is there and cannot be read
// (nothing): a caller that rewrites the log from what it read must not rewrite the latter.
std::optional<QList<LogEntry>> readLog(const QString &batch, const QDateTime &readingTime = {});

// The text forms behind the file, for the readers and writers above and for tests.
namespace RunLogFormat {
QString header();
QString line(const LogEntry &entry);
QString formatTime(const QDateTime &t);
QDateTime parseTime(const QString &text); // invalid when it does not read
QList<QStringList> parseRows(const QString &text);
QList<LogEntry> parse(const QString &text, const QDateTime &readingTime);
// The file name (without folder) of a run name.
QString fileName(const QString &batch);
// What must precede a line appended to `existing` so that it starts a row of its own: a line feed after
// a cut-off last line, and a closing quote first when the cut fell inside a quoted field.
QByteArray separatorAfter(const QByteArray &existing);
// The UTF-8 text of a file, with an incomplete character at the very end (a write cut short) left out;
// nothing when the bytes are not UTF-8.
std::optional<QString> decode(const QByteArray &bytes);
} // namespace RunLogFormat
