#pragma once

#include "LogEntry.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// The CSV log of each run name in the data folder's "logs" folder. Nothing here throws: a failed write leaves
// the file as it was and returns false. Reading is lenient, so that one damaged line never reads as "nobody
// was sent": bytes that are not UTF-8 are replaced within their field, and a quote that does not close on its
// line is dropped instead of swallowing the rows after it. A file that is there and still cannot be read (an
// I/O error, no permission, a folder in its place) reads as empty through loadLog and sentPhones; callers that
// decide who gets a text use readLog or readSentPhones, which tell it apart and say why.
//
// `readingTime` stands in for a time that does not read; callers with a clock pass its now, others get
// the system time.
QString runLogPath(const QString &runName);
QList<LogEntry> loadLog(const QString &runName, const QDateTime &readingTime = {});
bool saveLog(const QString &runName, const QList<LogEntry> &entries);
bool appendLog(const LogEntry &entry);
QSet<QString> sentPhones(const QString &runName);

// The numbers of the entries that count as sent: the people a run under their run name must not text again.
QSet<QString> sentNumbersOf(const QList<LogEntry> &entries);

// Like loadLog, but tells an absent file (an empty list) from a file that is there and cannot be read
// (nothing, with the sentence for the user in `problem`): a caller that rewrites the log from what it read
// must not rewrite the latter, and no run may go by it.
std::optional<QList<LogEntry>> readLog(
    const QString &runName, const QDateTime &readingTime = {}, QString *problem = nullptr);
// Like sentPhones, with a file that cannot be read told apart as readLog does.
std::optional<QSet<QString>> readSentPhones(const QString &runName, QString *problem = nullptr);

// The text forms behind the file, for the readers and writers above and for tests.
namespace RunLogFormat {
QString header();
QString line(const LogEntry &entry);
QString formatTime(const QDateTime &t);
QDateTime parseTime(QStringView text); // the instant, in UTC; invalid when it does not read
QList<QStringList> parseRows(const QString &text);
QList<LogEntry> parse(const QString &text, const QDateTime &readingTime);
// The file name (without folder) of a run name.
QString fileName(const QString &runName);
// What must precede a line appended to `existing` so that it starts a row of its own: a line feed after
// a cut-off last line, and a closing quote first when the cut fell inside a quoted field.
QByteArray separatorAfter(const QByteArray &existing);
// The text of a file as the readers take it: an incomplete character at the very end (a write cut short) left
// out, other bytes that are not UTF-8 replaced. Quotes, commas and line ends are ASCII and never part of what
// is replaced, so the damage stays inside its field and the numbers keep their exact text.
QString decode(const QByteArray &bytes);
// The sentence for a run name whose log is there and cannot be read, `reason` saying why.
QString unreadable(const QString &runName, const QString &reason);
// The text of the log file at `path`: empty for an absent file; nothing for one that is there and cannot be
// read (a folder, a pipe, a dangling link, an I/O error), with why in `reason`.
std::optional<QString> readFile(const QString &path, QString *reason);
} // namespace RunLogFormat
