#pragma once

#include <LogEntry.h>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <SentRecord.h>
#include <optional>

// The sending engine's reads of the Messages history and of run logs, made to run whole on a worker
// thread: each takes its questions by value, opens a history connection of its own, touches nothing of the
// engine's, and hands back answers for the GUI thread to apply.
namespace HistoryCheck {

struct Question
{
    QString phone;
    qint64 since = 0; // history date
    // The send's mark and the next hand-over's (MessagesDB::sentRecord); with a mark the date is not used.
    qint64 above = -1;
    qint64 upTo = -1;
};

// The history's highest message ROWID, taken just before a hand-over; -1 when the history does not read.
qint64 mark();

// What the history holds of each send, in the order asked: nothing for one it has no record of or could
// not be read for. Nothing at all when the history does not open.
std::optional<QList<std::optional<SentRecord>>> sentRecords(const QList<Question> &questions);

// A run name's log as it stands, with every entry the history shows went out after all brought up to Sent,
// and every unconfirmed one the history shows failed brought down to Failed. An entry with a mark is settled
// by its own record only: the first text to the person after its mark and before the mark of their next
// entry, so neither a later text (typed by hand, another run name's) nor a date ahead of the clock is taken
// for it. An entry without one goes by dates,
// its unconfirmed one not failed while an earlier text to the same person lies close enough that the failed
// record may be that one's.
struct LogCheck
{
    // False when the file is there and does not read: `entries` is then empty, and the file must never be
    // rewritten from them.
    bool readable = true;
    // Why it does not read, as the sentence for the user; no run may go by this name meanwhile.
    QString problem;
    QList<LogEntry> entries;
    // Some entry was settled, so the file no longer says what `entries` say.
    bool upgraded = false;

    // The people this run name has already texted.
    QSet<QString> sentPhones() const;
};
LogCheck checkLog(const QString &runName, const QDateTime &readingTime);
// The run name's log as it is in the file, nothing settled: what a check starts from.
LogCheck readLogCheck(const QString &runName, const QDateTime &readingTime);

} // namespace HistoryCheck
