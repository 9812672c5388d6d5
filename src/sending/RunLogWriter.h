#pragma once

#include <LogEntry.h>
#include <QList>
#include <QString>
#include <optional>

// How the sending engine writes a run name's log file. This one writes the file itself; a test puts one in
// its place that fails when told, so a full disk or a folder that cannot be written is met without either.
// Called on worker threads, one call at a time.
class RunLogWriter
{
public:
    virtual ~RunLogWriter() = default;

    // Each gives nothing when the file took the write, else why not, as a few words for the user.
    virtual std::optional<QString> append(const LogEntry &entry);
    virtual std::optional<QString> save(const QString &runName, const QList<LogEntry> &entries);

    // The writer of the file itself, for engines that are given none.
    static RunLogWriter &files();

protected:
    // Why a write to the run name's file failed, as far as the file system tells.
    static QString reasonFor(const QString &runName);
};
