#pragma once

#include "LogEntry.h"
#include "OptOut.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One run name's log at a glance: when it last sent, and what became of the people it went to. A person
// counts once, by what became of them in the end: a later text that counts as sent outweighs an earlier
// failure, and a failure or a skip after a sent text changes nothing (the person was texted). Entries
// without a number count one each.
struct RunSummary
{
    QString runName;
    QString path; // the log file
    QDateTime newest; // the newest entry's time; invalid when no entry's time reads
    int sent = 0; // confirmed by the history
    int unconfirmed = 0; // handed to Messages, no verdict yet
    int failed = 0;
    int skipped = 0;
    // Who answered is known only for the run name whose replies the application follows; none elsewhere.
    std::optional<int> replied;
    // The people whose reply to this run's text asked not to be texted again.
    int optedOut = 0;
    // Why a log that is there cannot be read, or holds rows but no entry; empty when it reads.
    QString problem;

    int people() const { return sent + unconfirmed + failed + skipped; }
    bool operator==(const RunSummary &) const = default;

    // The log at `path` by the run logs' own reader: nothing, with the sentence in `problem`, when the file is
    // not a regular file or cannot be read. A time that does not read stays invalid. Touches the disk.
    static std::optional<QList<LogEntry>> readEntries(const QString &path, QString *problem = nullptr);

    // The counts of one log's entries (opt-outs and replies left to the callers that know them).
    static RunSummary of(const QString &path, const QList<LogEntry> &entries);

    // Every log of `logsFolder`, newest first (logs without a readable time last, then by run name). An
    // opt-out goes to the run whose text the reply answered: the person's newest text that counts as sent
    // and was handed over before the reply. Touches the disk: for a worker thread.
    static QList<RunSummary> readAll(const QString &logsFolder, const QList<OptOut> &optOuts);

    // Sets `replied` of the run of that name (names compared as their logs' file names are).
    static void noteReplies(QList<RunSummary> &runs, const QString &runName, int replied);

    // The list a run came from, as far as its name tells: the index in `listNames` of the list whose proposed
    // run name (its name and a date) it is, the longest such name when several fit; none for a name the
    // user typed.
    static std::optional<qsizetype> listIndex(const QString &runName, const QStringList &listNames);
};
