#include "RunLogWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <RunLog.h>

std::optional<QString> RunLogWriter::append(const LogEntry &entry)
{
    if (appendLog(entry))
        return std::nullopt;
    return reasonFor(entry.batch);
}

std::optional<QString> RunLogWriter::save(const QString &batch, const QList<LogEntry> &entries)
{
    if (saveLog(batch, entries))
        return std::nullopt;
    return reasonFor(batch);
}

RunLogWriter &RunLogWriter::files()
{
    static RunLogWriter writer;
    return writer;
}

QString RunLogWriter::reasonFor(const QString &batch)
{
    const QFileInfo file(logFileURL(batch));
    const QFileInfo folder(file.absolutePath());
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
    if (!folder.isWritable() || (file.exists() && !file.isWritable()))
        return QStringLiteral("%1 can't be written to").arg(QDir::toNativeSeparators(file.absoluteFilePath()));
    return QStringLiteral("%1 can't be written").arg(QDir::toNativeSeparators(file.absoluteFilePath()));
}
