/*
 * Hands each write to the run log and, only when that fails, inspects the file system to word a
 * reason. The answer describes the folder and disk as they stand after the failure, not during it.
 */
#include "RunLogWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <RunLog.h>

std::optional<QString> RunLogWriter::append(const LogEntry &entry)
{
    if (appendLog(entry))
        return std::nullopt;
    return reasonFor(entry.runName);
}

std::optional<QString> RunLogWriter::save(const QString &runName, const QList<LogEntry> &entries)
{
    if (saveLog(runName, entries))
        return std::nullopt;
    return reasonFor(runName);
}

RunLogWriter &RunLogWriter::files()
{
    static RunLogWriter writer;
    return writer;
}

QString RunLogWriter::reasonFor(const QString &runName)
{
    const QFileInfo file(runLogPath(runName));
    const QFileInfo folder(file.absolutePath());
    // Checked first, since the disk and permission checks below mean little without a folder.
    if (!folder.isDir())
        return QStringLiteral("the logs folder %1 %2")
            .arg(QDir::toNativeSeparators(folder.absoluteFilePath()),
                folder.exists() ? QStringLiteral("isn't a folder") : QStringLiteral("is missing"));
    const QStorageInfo disk(folder.absoluteFilePath());
    // A few kilobytes: the next line and the rewrite's copy beside the file.
    if (disk.isValid() && disk.bytesAvailable() < 64 * 1024)
        return QStringLiteral("the disk is full");
    if (disk.isValid() && disk.isReadOnly())
        return QStringLiteral("the disk is read-only");
    // A file not yet created reports itself as not writable, so its own permission counts only
    // once it exists; before that the folder's decides.
    if (!folder.isWritable() || (file.exists() && !file.isWritable()))
        return QStringLiteral("%1 can't be written to").arg(QDir::toNativeSeparators(file.absoluteFilePath()));
    return QStringLiteral("%1 can't be written").arg(QDir::toNativeSeparators(file.absoluteFilePath()));
}
