#include "MessagesAppChannel.h"

#include "MessagesTransport.h"

#include <MessagesDB.h>
#include <Worker.h>
#include <qcoro/qcorofuture.h>

namespace {
const QString kIMessageLabel = QStringLiteral("iMessage");
const QString kFallbackLabel = QStringLiteral("SMS (fallback)");
} // namespace

MessagesAppChannel::MessagesAppChannel(MessagesTransport &transport, Clock &clock)
    : m_transport(transport)
    , m_clock(clock)
{ }

QString MessagesAppChannel::name() const
{
    return QStringLiteral("Messages");
}

QString MessagesAppChannel::label(Service service) const
{
    return service == Service::iMessage ? kIMessageLabel : kFallbackLabel;
}

std::optional<Service> MessagesAppChannel::fallbackFor(const SentRecord &record, Service service) const
{
    if (record.error != 0 && service == Service::iMessage)
        return Service::sms;
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> MessagesAppChannel::missingAccess()
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> MessagesAppChannel::unavailable()
{
    co_return std::nullopt;
}

QCoro::Task<qint64> MessagesAppChannel::mark(Worker &worker)
{
    const QFuture<qint64> marking = worker.run(&HistoryCheck::mark);
    co_return co_await marking;
}

QCoro::Task<> MessagesAppChannel::handOver(Item item, Service service)
{
    QCoro::Task<> sending = m_transport.send(item.phone, service, item.text);
    co_await sending;
}

QCoro::Task<std::optional<SentRecord>> MessagesAppChannel::waitForVerdict(Worker &worker, Handed handed, double timeout)
{
    QCoro::Task<std::optional<SentRecord>> waiting
        = MessagesDB::waitForRecord(worker, m_clock, handed.item.phone, handed.since, timeout, handed.mark);
    co_return co_await waiting;
}

QCoro::Task<MessageChannel::Verdicts> MessagesAppChannel::verdicts(Worker &worker, QList<Handed> handed)
{
    QList<HistoryCheck::Question> questions;
    questions.reserve(handed.size());
    for (const Handed &h : std::as_const(handed))
        questions.append({ h.item.phone, h.since, h.mark });
    const QFuture<Verdicts> reading = worker.run(HistoryCheck::sentRecords, questions);
    co_return co_await reading;
}

QCoro::Task<HistoryCheck::LogCheck> MessagesAppChannel::checkLog(Worker &worker, QString runName, QDateTime readingTime)
{
    const QFuture<HistoryCheck::LogCheck> reading = worker.run(HistoryCheck::checkLog, runName, readingTime);
    co_return co_await reading;
}

QString MessagesAppChannel::unsettledDetail(bool recorded) const
{
    return recorded ? QStringLiteral("Messages hasn't confirmed it yet. Check the thread.")
                    : QStringLiteral("No record in Messages yet. Check the thread on your phone.");
}

QCoro::Task<> MessagesAppChannel::askAgain()
{
    co_return;
}
