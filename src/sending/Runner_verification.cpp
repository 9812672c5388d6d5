#include "Runner.h"

#include <Clock.h>
#include <HistoryLine.h>
#include <HistoryTime.h>
#include <MessagesDB.h>
#include <Phone.h>
#include <RunLog.h>
#include <memory>

// What happens to each text: the send with its SMS fallback, the verdict from the history, pending sends
// settled later, and the safeguards that pause a run.

namespace {

const QString kIMessageLabel = QStringLiteral("iMessage");
const QString kFallbackLabel = QStringLiteral("SMS (fallback)");
const QString kStatusSent = QStringLiteral("sent");
const QString kStatusUnverified = QStringLiteral("sent_unverified");
const QString kStatusFailed = QStringLiteral("failed");
const QString kNoRecordDetail = QStringLiteral("No record in Messages yet. Check the thread on your phone.");
const QString kUnconfirmedDetail = QStringLiteral("Messages hasn't confirmed it yet. Check the thread.");
constexpr qint64 kLookBack = 120LL * 1000000000LL; // history date units (nanoseconds)

QString serviceShown(const SentRecord &record, const QString &label)
{
    if ((record.sent || record.delivered) && label == kFallbackLabel)
        return kFallbackLabel;
    return record.service.isEmpty() ? label : record.service;
}

QString errorDetail(qint64 error)
{
    return QStringLiteral("Messages error ") + QString::number(error);
}

} // namespace

QCoro::Task<Runner::Outcome> Runner::sendOne(Item item, AppConfig config)
{
    const Attempt first = co_await attempt(item, Service::iMessage, kIMessageLabel, config, std::nullopt);
    if (first.record && first.record->error != 0) {
        const Attempt second = co_await attempt(item, Service::sms, kFallbackLabel, config, first.slot);
        co_return Outcome { second.entry, second.slot };
    }
    co_return Outcome { first.entry, first.slot };
}

QCoro::Task<Runner::Attempt> Runner::attempt(
    Item item, Service service, QString label, AppConfig config, std::optional<QUuid> replacing)
{
    const qint64 since = HistoryTime::fromDateTime(m_clock.now());

    // The person counts as sent in the run log before the text is handed over: a crash at any moment from
    // here on can at worst leave someone unsent, never texted twice by a later run under the same name.
    // A script that fails turns this entry into a "failed" one.
    LogEntry handedOver;
    handedOver.time = m_clock.now();
    handedOver.batch = m_batch;
    handedOver.name = item.name;
    handedOver.phone = item.phone;
    handedOver.service = label;
    handedOver.status = kStatusUnverified;
    handedOver.detail = kNoRecordDetail;
    std::optional<QUuid> slot;
    if (!replacing) {
        addEntry(handedOver);
        slot = handedOver.id;
    } else if (replaceEntry(*replacing, handedOver)) {
        slot = handedOver.id;
    }

    std::optional<QString> scriptError;
    try {
        m_transport.send(item.phone, service, item.text);
    } catch (const SendError &e) {
        scriptError = e.description();
    }

    LogEntry entry;
    entry.batch = m_batch;
    entry.name = item.name;
    entry.phone = item.phone;
    if (scriptError) {
        entry.time = m_clock.now();
        entry.service = label;
        entry.status = kStatusFailed;
        entry.detail = scriptError->left(200);
        co_return Attempt { entry, std::nullopt, slot };
    }

    const std::optional<SentRecord> record
        = co_await MessagesDB::waitForRecord(m_clock, item.phone, since, config.verifyWait);

    entry.time = m_clock.now();
    if (!record) {
        entry.service = label;
        entry.status = kStatusUnverified;
        entry.detail = kNoRecordDetail;
    } else {
        entry.service = serviceShown(*record, label);
        entry.line = record->line;
        if (record->error != 0) {
            entry.status = kStatusFailed;
            entry.detail = errorDetail(record->error);
        } else if (!record->sent && !record->delivered) {
            entry.status = kStatusUnverified;
            entry.detail = kUnconfirmedDetail;
        } else {
            entry.status = kStatusSent;
        }
    }
    if (entry.status == kStatusUnverified)
        m_pending.append(Pending { item, since, service, label, entry.id });
    co_return Attempt { entry, record, slot };
}

void Runner::countOutcome(const LogEntry &entry)
{
    if (entry.status == kStatusSent) {
        m_failures = 0;
    } else if (entry.status == kStatusFailed) {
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
    std::unique_ptr<MessagesDB> reader;
    try {
        reader = std::make_unique<MessagesDB>();
    } catch (const DBError &) {
        co_return; // everything stays pending
    }

    const QList<Pending> pass = m_pending;
    for (const Pending &p : pass) {
        std::optional<SentRecord> record;
        try {
            record = reader->sentRecord(p.item.phone, p.since);
        } catch (const DBError &) {
            continue;
        }
        if (!record || (record->error == 0 && !record->sent && !record->delivered))
            continue;
        m_pending.removeIf([&](const Pending &q) { return q.entryID == p.entryID; });

        LogEntry settled;
        std::optional<QUuid> slot = p.entryID;
        if (record->error != 0 && p.service == Service::iMessage && !m_stopRequested) {
            const Attempt fallback = co_await attempt(p.item, Service::sms, kFallbackLabel, config, p.entryID);
            settled = fallback.entry;
            slot = fallback.slot;
        } else {
            settled.time = m_clock.now();
            for (const LogEntry &e : std::as_const(m_log)) {
                if (e.id == p.entryID) {
                    settled.time = e.time;
                    break;
                }
            }
            settled.batch = m_batch;
            settled.name = p.item.name;
            settled.phone = p.item.phone;
            settled.service = serviceShown(*record, p.label);
            settled.line = record->line;
            if (record->error != 0) {
                settled.status = kStatusFailed;
                settled.detail = errorDetail(record->error);
            } else {
                settled.status = kStatusSent;
            }
        }
        if (settled.status == kStatusFailed) {
            ++m_failures;
            ++m_failedCount;
        }
        // A send whose entry has gone is dropped rather than logged anew.
        if (slot)
            replaceEntry(*slot, settled);
    }
}

void Runner::reconcile()
{
    if (isActive())
        return;
    const std::optional<QList<LogEntry>> read = readLog(m_batch, m_clock.now());
    m_logRewritable = read.has_value();
    m_log = read.value_or(QList<LogEntry> {});
    emit logChanged();

    const bool allSent
        = std::all_of(m_log.cbegin(), m_log.cend(), [](const LogEntry &e) { return e.status == kStatusSent; });
    if (allSent)
        return;
    std::unique_ptr<MessagesDB> reader;
    try {
        reader = std::make_unique<MessagesDB>();
    } catch (const DBError &) {
        return;
    }
    bool changed = false;
    for (LogEntry &e : m_log) {
        if (e.status == kStatusSent)
            continue;
        std::optional<SentRecord> record;
        try {
            record = reader->sentRecord(e.phone, HistoryTime::fromDateTime(e.time) - kLookBack);
        } catch (const DBError &) {
            continue;
        }
        if (!record || record->error != 0 || (!record->sent && !record->delivered))
            continue;
        LogEntry upgraded;
        upgraded.time = e.time;
        upgraded.batch = e.batch;
        upgraded.name = e.name;
        upgraded.phone = e.phone;
        upgraded.service = record->service.isEmpty() ? e.service : record->service;
        upgraded.line = record->line;
        upgraded.status = kStatusSent;
        e = upgraded;
        changed = true;
    }
    if (changed) {
        rewriteLog();
        emit logChanged();
    }
}
