#pragma once

#include "Replies.h"
#include "SendingNumbers.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

class MessagesDB;

// One look at who answered: the replies to the texts of the current run name, and, across every run log,
// the replies that ask not to be texted again. Made on a worker thread with a reader of its own.
struct ReplyScan
{
    struct Found
    {
        QString phone;
        QString name;
        Replies replies;
        bool operator==(const Found &) const = default;
    };

    // What the scan was made from: when none of it changed, neither did its answer.
    struct Stamp
    {
        QString runName;
        HistoryStamp history;
        QList<std::pair<QString, HistoryStamp::File>> logs;
        bool operator==(const Stamp &) const = default;

        static Stamp of(const QString &historyPath, const QString &logsFolder, const QString &runName);
    };

    // The run name's texts that were answered, by number: the replies to each number's first text.
    QHash<QString, Found> replies;
    // Every number whose replies to its newest text in any run log ask not to be texted.
    QList<Found> optOuts;
    // False when the history could not be read to the end (Messages held it locked): the scan is to be
    // made again even if nothing changed.
    bool complete = true;

    // The run logs in `folder`, in the order a scan reads them (ties in time go to the earlier).
    static QStringList logFiles(const QString &folder);

    // `runName`: the current run name; `logsFolder`: where the run logs are.
    static ReplyScan of(
        MessagesDB &db, const QString &runName, const QString &logsFolder, const QDateTime &readingTime);
};
