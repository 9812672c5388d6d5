#pragma once

#include "MessageChannel.h"

#include <KdeConnectMessage.h>
#include <QHash>
#include <QObject>
#include <QSet>

class Clock;
class KdeConnectClient;

// Texts through the user's Android phone by the KDE Connect daemon: one address per sendSms, verdicts from
// the phone's conversation messages as the daemon passes them on (sent, failed), replies from its inbox.
// The daemon keeps the first state it sees of a message, and a phone that pushes a text as outbox first
// never reports it settled over the bus: such a text stays "handed to the phone", which counts as sent.
class KdeConnectChannel : public QObject, public MessageChannel
{
    Q_OBJECT
public:
    KdeConnectChannel(
        KdeConnectClient &client, Clock &clock, QString deviceId, QString deviceName, QObject *parent = nullptr);

    QString deviceId() const { return m_deviceId; }
    QString name() const override { return m_name; }
    Service firstService() const override { return Service::sms; }
    QString label(Service) const override { return QStringLiteral("SMS"); }
    std::optional<Service> fallbackFor(const SentRecord &, Service) const override { return std::nullopt; }

    QCoro::Task<std::optional<QString>> missingAccess() override;
    QCoro::Task<std::optional<QString>> unavailable() override;

    QCoro::Task<qint64> mark(Worker &worker) override;
    QCoro::Task<> handOver(Item item, Service service) override;
    // The daemon refuses a call it has not queued.
    bool refusalIsFinal() const override { return true; }
    QCoro::Task<std::optional<SentRecord>> waitForVerdict(Worker &worker, Handed handed, double timeout) override;
    QCoro::Task<Verdicts> verdicts(Worker &worker, QList<Handed> handed) override;
    QCoro::Task<HistoryCheck::LogCheck> checkLog(Worker &worker, QString runName, QDateTime readingTime) override;

    EntryStatus unsettledStatus() const override { return EntryStatus::HandedToPhone; }
    QString unsettledDetail(bool recorded) const override;
    QString failedDetail(const SentRecord &) const override;
    std::optional<Replies> repliesAfter(const QString &phone, const QDateTime &sent) const override;

    // The sentence of a phone that cannot take a text during a run.
    static QString awaySentence(const QString &name);

    // Drops what the daemon holds of the phone's conversations and asks for them again, so that texts the
    // phone settled after it first showed them come with their states now (KdeConnectClient); the
    // conversations of texts still unreported are asked for whole, as a later message hides them otherwise.
    bool canAskAgain() const override { return true; }
    QCoro::Task<> askAgain() override;

signals:
    // A message came from the phone: a verdict, or a reply to look at.
    void messagesChanged();

private:
    void take(const QString &deviceId, const KdeConnectMessage &message);
    // The phone's message of a text handed over: to its number, with its text, not dated before it.
    const KdeConnectMessage *messageOf(const Handed &handed) const;
    std::optional<SentRecord> recordOf(const Handed &handed) const;
    QCoro::Task<> askOnce();

    KdeConnectClient &m_client;
    Clock &m_clock;
    QString m_deviceId;
    QString m_name;
    // The phone's messages by their id, each in the newest state heard.
    QHash<int, KdeConnectMessage> m_messages;
    // The phone pushes new messages only after it was asked once since it last came.
    bool m_asked = false;
};
