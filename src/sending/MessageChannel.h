#pragma once

#include "HistoryCheck.h"
#include "Item.h"
#include "Service.h"

#include <EntryStatus.h>
#include <QDateTime>
#include <QList>
#include <QString>
#include <Replies.h>
#include <SentRecord.h>
#include <optional>
#include <qcoro/qcorotask.h>

class Worker;

// The way a run's texts leave and what can be learned of them afterwards: Messages with its history, or the
// user's phone. The run loop, its pacing, sending hours, safeguards, run logs, replies and opt-outs sit above
// it and are the same for every channel; only the hand-over and the verdicts differ.
//
// Every call is made on the GUI thread. `worker` is the caller's: a read that outlives the caller would
// answer into nothing, so a channel runs its slow reads there and never on a thread of its own.
class MessageChannel
{
public:
    // A text handed over, as its verdict is asked for.
    struct Handed
    {
        Item item;
        qint64 since = 0; // history date just before the hand-over
        qint64 mark = -1; // the channel's mark taken then (mark()); -1 when unknown
    };
    using Verdicts = std::optional<QList<std::optional<SentRecord>>>;

    virtual ~MessageChannel() = default;

    // Where texts go, as the sentences name it: "Messages", or the phone's name.
    virtual QString name() const = 0;
    // The service a text goes on first, and the label its entry shows for it.
    virtual Service firstService() const = 0;
    virtual QString label(Service service) const = 0;
    // The service a text is sent again on after this verdict on `service`; nothing when a failure stays one.
    virtual std::optional<Service> fallbackFor(const SentRecord &record, Service service) const = 0;

    // Why the channel cannot take a text at all (the preflight's and the sender setup's sentence), or nothing.
    virtual QCoro::Task<std::optional<QString>> missingAccess() = 0;
    // Why the channel cannot take the next text right now, as the run's pause sentence; nothing when it can.
    // A run asks before every text and retries the same person after a resume.
    virtual QCoro::Task<std::optional<QString>> unavailable() = 0;

    // Taken just before a hand-over and kept with its entry: what tells the text's own record from others.
    virtual QCoro::Task<qint64> mark(Worker &worker) = 0;
    // Completes when the channel took the text; otherwise the awaiting coroutine gets a SendError.
    virtual QCoro::Task<> handOver(Item item, Service service) = 0;
    // Whether a refused hand-over is known not to have let the text out, so no verdict need be waited for.
    virtual bool refusalIsFinal() const = 0;
    // The verdict on a text, waited for up to `timeout` seconds: nothing while there is none.
    virtual QCoro::Task<std::optional<SentRecord>> waitForVerdict(Worker &worker, Handed handed, double timeout) = 0;
    // The verdicts known now, in the order asked; nothing at all when none can be read.
    virtual QCoro::Task<Verdicts> verdicts(Worker &worker, QList<Handed> handed) = 0;
    // A run name's log as it stands, its unsettled entries settled where the channel can tell.
    virtual QCoro::Task<HistoryCheck::LogCheck> checkLog(Worker &worker, QString runName, QDateTime readingTime) = 0;

    // What an entry of a text handed over says while no verdict has come: its status, and its detail
    // (`recorded`: the channel holds the text but has not settled it).
    virtual EntryStatus unsettledStatus() const = 0;
    virtual QString unsettledDetail(bool recorded) const = 0;
    // The detail of a text the channel reported failed.
    virtual QString failedDetail(const SentRecord &record) const = 0;

    // Whether the channel can be asked again what became of the texts it has not reported, and the asking:
    // only when the user asks, since it resets what other programs see of the channel. Throws a
    // UserFacingError when the channel cannot be asked.
    virtual bool canAskAgain() const = 0;
    virtual QCoro::Task<> askAgain() = 0;

    // The person's replies the channel itself holds to a text handed over at about `sent`; nothing when it
    // holds none (Messages' replies are read from the history by those who track them).
    virtual std::optional<Replies> repliesAfter(const QString &phone, const QDateTime &sent) const = 0;
};
