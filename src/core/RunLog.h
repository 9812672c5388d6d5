#pragma once

#include "LogEntry.h"

#include <QList>
#include <QSet>
#include <QString>

// The CSV log of each run name in the data folder's "logs" folder. Nothing here reports failure: an
// unreadable file reads as empty, a failed write leaves the file as it was.
QString logFileURL(const QString &batch);
QList<LogEntry> loadLog(const QString &batch);
void saveLog(const QString &batch, const QList<LogEntry> &entries);
void appendLog(const LogEntry &entry);
QSet<QString> sentPhones(const QString &batch);

// The text forms behind the file, for the readers and writers above and for tests.
namespace RunLogFormat {
QString header();
QString line(const LogEntry &entry);
QString formatTime(const QDateTime &t);
QDateTime parseTime(const QString &text); // invalid when it does not read
QList<QStringList> parseRows(const QString &text);
QList<LogEntry> parse(const QString &text, const QDateTime &readingTime);
} // namespace RunLogFormat
