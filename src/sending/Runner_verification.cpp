#include "Runner.h"

#include "RunLogWriter.h"
#include "SendingLog.h"

#include <Clock.h>
#include <HistoryLine.h>
#include <HistoryTime.h>
#include <Phone.h>
#include <RunLog.h>
#include <qcoro/qcorofuture.h>

// What happens to each text: the send with its SMS fallback, the verdict from the history, pending sends
// settled later, and the safeguards that pause a run.

namespace {

const QString kFallbackLabel = QStringLiteral("SMS (fallback)");

QString serviceShown(const SentRecord &record, const QString &label)
{
    if ((record.sent || record.delivered) && label == kFallbackLabel)
        return kFallbackLabel;
    return record.service.isEmpty() ? label : record.service;
}

} // namespace

QCoro::Task<Runner::Outcome> Runner::sendOne(Item item, AppConfig config)
{
    const Service service = m_channel->firstService();
    const Attempt first = co_await attempt(item, service, m_channel->label(service), config, std::nullopt);
    if (first.unlogged)
        co_return Outcome { first.entry, std::nullopt, first.unlogged };
    const std::optional<Service> fallback
        = first.record ? m_channel->fallbackFor(*first.record, service) : std::nullopt;
    if (fallback) {
        const Attempt second = co_await attempt(item, *fallback, m_channel->label(*fallback), config, first.slot);
        // Stopped before the fallback's line was written: the iMessage entry stays as the file has it.
        if (second.unlogged)
            co_return Outcome { first.entry, first.slot, second.unlogged };
        co_return Outcome { second.entry, second.slot, std::nullopt };
    }
    co_return Outcome { first.entry, first.slot, std::nullopt };
}

QCoro::Task<Runner::Attempt> Runner::attempt(
    Item item, Service service, QString label, AppConfig config, std::optional<EntryId> replacing)
{
    const qint64 since = HistoryTime::fromDateTime(m_clock.now());
    // Taken before the entry is written, so that the entry a restart reads holds it.
    QCoro::Task<qint64> marking = m_channel->mark(m_worker);
    const qint64 mark = co_await marking;
    const EntryStatus unsettled = m_channel->unsettledStatus();
    const QString noRecordDetail = m_channel->unsettledDetail(false);

    // The person counts as sent in the run log before the text is handed over: a crash at any moment from
    // here on can at worst leave someone unsent, never texted twice by a later run under the same name.
    // A script that fails turns this entry into a Failed one.
    LogEntry handedOver;
    handedOver.time = m_clock.now();
    handedOver.runName = runName();
    handedOver.name = item.name;
    handedOver.phone = item.phone;
    handedOver.service = label;
    handedOver.setStatus(unsettled);
    handedOver.detail = noRecordDetail;
    handedOver.mark = mark;
    std::optional<EntryId> slot;
    if (!replacing) {
        // Only a line that is on disk may stand for the text; without it the text stays here.
        const std::function<std::optional<QString>()> write
            = [writer = m_logWriter, handedOver] { return writer->append(handedOver); };
        const std::optional<QString> failure = co_await writeLog(write);
        if (failure) {
            qCWarning(lcSending, "not handing a text over: couldn't add its line to %s: %s",
                qUtf8Printable(runLogPath(runName())), qUtf8Printable(*failure));
            co_return Attempt { handedOver, std::nullopt, std::nullopt, failure };
        }
        m_log.append(handedOver);
        emit logChanged();
        slot = handedOver.id;
    } else if (co_await replaceEntry(*replacing, handedOver)) {
        slot = handedOver.id;
    } else {
        co_return Attempt { handedOver, std::nullopt, std::nullopt, QStringLiteral("its line wasn't written") };
    }

    std::optional<QString> scriptError;
    const QCoro::Task<> handOver = m_channel->handOver(item, service);
    try {
        co_await handOver;
    } catch (const SendError &e) {
        qCDebug(lcSending, "%s refused a text: %s", qUtf8Printable(m_channel->name()), qUtf8Printable(e.description()));
        scriptError = e.description();
    }

    LogEntry entry;
    entry.runName = runName();
    entry.name = item.name;
    entry.phone = item.phone;
    entry.mark = mark;
    std::optional<SentRecord> record;
    if (scriptError) {
        // A script that gives up waiting for Messages (a time-out) may still have let the text out: the
        // history decides, and only a text it has no record of is a failed one.
        // A stop asked for meanwhile gets one look instead of the whole wait.
        if (m_channel->refusalIsFinal()) {
            // Nothing to look for: the channel never took the text.
        } else if (m_stopRequested) {
            const QList<MessageChannel::Handed> question { { item, since, mark } };
            QCoro::Task<MessageChannel::Verdicts> looking = m_channel->verdicts(m_worker, question);
            const MessageChannel::Verdicts looked = co_await looking;
            if (looked && !looked->isEmpty())
                record = looked->first();
        } else {
            QCoro::Task<std::optional<SentRecord>> waiting
                = m_channel->waitForVerdict(m_worker, { item, since, mark }, config.verifyWait);
            record = co_await waiting;
        }
        if (!record) {
            entry.time = m_clock.now();
            entry.service = label;
            entry.setStatus(EntryStatus::Failed);
            entry.detail = scriptError->left(200);
            co_return Attempt { entry, std::nullopt, slot, std::nullopt };
        }
        qCInfo(lcSending, "Messages recorded a text whose script failed; logged by its record");
    } else if (m_stopRequested) {
        // Stopped while Messages took the text: the run ends now rather than after the verification wait,
        // and the stop's last pass over the pending sends settles this one if the history already can.
        entry.time = m_clock.now();
        entry.service = label;
        entry.setStatus(unsettled);
        entry.detail = noRecordDetail;
        m_pending.append(Pending { item, since, service, label, entry.id, mark });
        co_return Attempt { entry, std::nullopt, slot, std::nullopt };
    } else {
        QCoro::Task<std::optional<SentRecord>> waiting
            = m_channel->waitForVerdict(m_worker, { item, since, mark }, config.verifyWait);
        record = co_await waiting;
    }

    entry.time = m_clock.now();
    if (!record) {
        entry.service = label;
        entry.setStatus(unsettled);
        entry.detail = noRecordDetail;
    } else {
        entry.service = serviceShown(*record, label);
        entry.line = record->line;
        if (record->error != 0) {
            entry.setStatus(EntryStatus::Failed);
            entry.detail = m_channel->failedDetail(*record);
        } else if (!record->sent && !record->delivered) {
            entry.setStatus(unsettled);
            entry.detail = m_channel->unsettledDetail(true);
        } else {
            entry.setStatus(EntryStatus::Sent);
        }
    }
    if (entry.is(unsettled))
        m_pending.append(Pending { item, since, service, label, entry.id, mark });
    co_return Attempt { entry, record, slot, std::nullopt };
}

void Runner::countOutcome(const LogEntry &entry)
{
    if (entry.is(EntryStatus::Sent)) {
        m_failures = 0;
    } else if (entry.is(EntryStatus::Failed)) {
        ++m_failures;
        ++m_failedCount;
    }
}

QCoro::Task<bool> Runner::checkLine(QString name, LogEntry entry, AppConfig config)
{
    // E-mail accounts and unknown lines are never the wrong line.
    if (!HistoryLine::isOtherNumber(entry.line, config.senderNumber))
        co_return true;
    co_return co_await pause(name + QStringLiteral(" got it from ") + displayPhone(entry.line)
        + QStringLiteral(", not ") + displayPhone(config.senderNumber)
        + QStringLiteral(". Fix the line on your iPhone, then resume."));
}

QCoro::Task<bool> Runner::checkFailures(AppConfig config)
{
    if (m_failures < config.maxFailures)
        co_return true;
    const bool answer = co_await pause(QString::number(m_failures)
        + QStringLiteral(" sends in a row failed. Check Messages and your iPhone, then resume."));
    m_failures = 0;
    co_return answer;
}

QCoro::Task<> Runner::verifyPending(AppConfig config)
{
    if (m_pending.isEmpty())
        co_return;
    const QList<Pending> pass = m_pending;
    qsizetype next = 0;
    while (next < pass.size()) {
        // The rest of the pass is read at once; after a fallback, which takes its own time, it is read again.
        QList<MessageChannel::Handed> questions;
        for (qsizetype i = next; i < pass.size(); ++i)
            questions.append({ pass.at(i).item, pass.at(i).since, pass.at(i).mark });
        QCoro::Task<MessageChannel::Verdicts> reading = m_channel->verdicts(m_worker, questions);
        const MessageChannel::Verdicts records = co_await reading;
        if (!records)
            co_return; // everything left stays pending

        bool fellBack = false;
        for (qsizetype k = 0; k < records->size() && !fellBack; ++k) {
            const Pending p = pass.at(next++);
            const std::optional<SentRecord> &record = records->at(k);
            if (!record || (record->error == 0 && !record->sent && !record->delivered))
                continue;
            m_pending.removeIf([&](const Pending &q) { return q.entryID == p.entryID; });

            LogEntry settled;
            std::optional<EntryId> slot = p.entryID;
            const std::optional<Service> fallbackService = m_channel->fallbackFor(*record, p.service);
            if (fallbackService && !m_stopRequested) {
                const Attempt fallback
                    = co_await attempt(p.item, *fallbackService, m_channel->label(*fallbackService), config, p.entryID);
                settled = fallback.entry;
                slot = fallback.slot;
                fellBack = true;
            } else {
                const qsizetype handedOverAt = logIndexOf(p.entryID);
                settled.time = handedOverAt >= 0 ? m_log.at(handedOverAt).time : m_clock.now();
                settled.runName = runName();
                settled.name = p.item.name;
                settled.phone = p.item.phone;
                settled.service = serviceShown(*record, p.label);
                settled.line = record->line;
                settled.mark = p.mark;
                if (record->error != 0) {
                    settled.setStatus(EntryStatus::Failed);
                    settled.detail = m_channel->failedDetail(*record);
                } else {
                    settled.setStatus(EntryStatus::Sent);
                }
            }
            if (settled.is(EntryStatus::Failed)) {
                ++m_failures;
                ++m_failedCount;
            }
            // A send whose entry has gone is dropped rather than logged anew.
            if (slot)
                co_await replaceEntry(*slot, settled);
        }
    }
}
