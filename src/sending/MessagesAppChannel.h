#pragma once

#include "MessageChannel.h"

class Clock;
class MessagesTransport;

// Texts through Messages: handed over by script (MessagesTransport), settled from the Messages history, an
// iMessage error sent again by SMS.
class MessagesAppChannel : public MessageChannel
{
public:
    MessagesAppChannel(MessagesTransport &transport, Clock &clock);

    QString name() const override;
    Service firstService() const override { return Service::iMessage; }
    QString label(Service service) const override;
    std::optional<Service> fallbackFor(const SentRecord &record, Service service) const override;

    // The history's access is the preflight's own check; the script needs nothing more.
    QCoro::Task<std::optional<QString>> missingAccess() override;
    QCoro::Task<std::optional<QString>> unavailable() override;

    QCoro::Task<qint64> mark(Worker &worker) override;
    QCoro::Task<> handOver(Item item, Service service) override;
    // A script that gives up waiting for Messages may still have let the text out.
    bool refusalIsFinal() const override { return false; }
    QCoro::Task<std::optional<SentRecord>> waitForVerdict(Worker &worker, Handed handed, double timeout) override;
    QCoro::Task<Verdicts> verdicts(Worker &worker, QList<Handed> handed) override;
    QCoro::Task<HistoryCheck::LogCheck> checkLog(Worker &worker, QString runName, QDateTime readingTime) override;

    EntryStatus unsettledStatus() const override { return EntryStatus::SentUnverified; }
    QString unsettledDetail(bool recorded) const override;
    QString failedDetail(const SentRecord &record) const override { return record.errorDetail(); }
    std::optional<Replies> repliesAfter(const QString &, const QDateTime &) const override { return std::nullopt; }
    // The history is read afresh at every look anyway.
    bool canAskAgain() const override { return false; }
    QCoro::Task<> askAgain() override;

private:
    MessagesTransport &m_transport;
    Clock &m_clock;
};
