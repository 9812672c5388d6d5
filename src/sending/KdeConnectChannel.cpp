/*
 * Sends a run's texts through a paired phone by KDE Connect and works out what became of them from
 * the messages the phone reports. A hand-over first has the phone's conversations requested, then
 * sends; the reports come in through take(), which keeps them in m_messages by their uId.
 * Verdicts, log checks and replies are all answered from that one store, without asking the phone
 * again. A send returns no identifier, so a text is matched to its report by number and date or
 * mark, and by its wording where that is known.
 */
#include "KdeConnectChannel.h"

#include "SendError.h"
#include "SendingLog.h"

#include <Clock.h>
#include <HistoryTime.h>
#include <KdeConnectClient.h>
#include <KdeConnectError.h>
#include <OptOutPhrase.h>
#include <Phone.h>
#include <QPointer>
#include <QTimeZone>
#include <RunLog.h>
#include <Worker.h>
#include <qcoro/qcorofuture.h>

using namespace std::chrono_literals;

namespace {

const QString kNotRunning = QStringLiteral("KDE Connect isn't running. Start it, pair your phone, then try again.");
// The phone's clock and this computer's need not agree to the second.
constexpr qint64 kClockSlackMs = 120 * 1000;
// How far back a conversation is asked for again: a run texts each person once, and replies are few.
constexpr int kThreadMessages = 20;

// Brings a history date to the milliseconds since the epoch that a phone's message dates are
// compared in.
qint64 msOf(qint64 historyDate)
{
    return HistoryTime::toDateTime(historyDate).toMSecsSinceEpoch();
}

// Waiting and failed texts count as well as sent ones, so a text can be found before the phone has
// settled it.
bool outgoing(const KdeConnectMessage &m)
{
    return m.type == KdeConnectMessage::Sent || m.type == KdeConnectMessage::Failed
        || m.type == KdeConnectMessage::Outbox || m.type == KdeConnectMessage::Queued;
}

// A message to or from the person alone: a group's messages are nobody's reply.
bool withPerson(const KdeConnectMessage &m, const QString &phone)
{
    return m.addresses.size() == 1 && normalizedPhone(m.addresses.first()) == phone;
}

SentRecord recordFrom(const KdeConnectMessage &m)
{
    SentRecord r;
    r.service = QStringLiteral("SMS");
    // Android's subscription id: the SIM the phone sent it from; -1 says the default one without naming it.
    if (m.subId >= 0)
        r.line = QStringLiteral("SIM ") + QString::number(m.subId);
    // A text in the outbox or queue gets neither `sent` nor an error, which waitForVerdict() takes
    // as still undecided.
    r.sent = m.type == KdeConnectMessage::Sent;
    r.error = m.type == KdeConnectMessage::Failed ? KdeConnectMessage::Failed : 0;
    return r;
}

} // namespace

KdeConnectChannel::KdeConnectChannel(
    KdeConnectClient &client, Clock &clock, QString deviceId, QString deviceName, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_clock(clock)
    , m_deviceId(std::move(deviceId))
    , m_name(std::move(deviceName))
{
    m_client.follow(m_deviceId);
    connect(&m_client, &KdeConnectClient::messageArrived, this, &KdeConnectChannel::take);
    // Once the phone drops out, the earlier request no longer counts, and the next hand-over asks
    // for the conversations again.
    connect(&m_client, &KdeConnectClient::reachableChanged, this, [this](const QString &id, bool reachable) {
        if (id == m_deviceId && !reachable)
            m_asked = false;
    });
    connect(&m_client, &KdeConnectClient::runningChanged, this, [this] { m_asked = false; });
}

QString KdeConnectChannel::awaySentence(const QString &name)
{
    return name + QStringLiteral(" is not reachable. Resume when it is back.");
}

QString KdeConnectChannel::unsettledDetail(bool) const
{
    return QStringLiteral("Handed to ") + m_name + QStringLiteral("; the phone has not reported it yet.");
}

QString KdeConnectChannel::failedDetail(const SentRecord &) const
{
    return m_name + QStringLiteral(" reported that it couldn't send it.");
}

// The checks go from the daemon to the pairing, the connection and the SMS permission, so the
// sentence names the first obstacle in the way. An error other than NotRunning is told as a lost
// pairing. No value means that nothing is missing.
QCoro::Task<std::optional<QString>> KdeConnectChannel::missingAccess()
{
    KdeConnectDevice device;
    try {
        QCoro::Task<bool> asking = m_client.running();
        if (!co_await asking)
            co_return kNotRunning;
        QCoro::Task<KdeConnectDevice> reading = m_client.device(m_deviceId);
        device = co_await reading;
    } catch (const KdeConnectError &e) {
        if (e.kind() == KdeConnectError::NotRunning)
            co_return kNotRunning;
        co_return m_name + QStringLiteral(" isn't paired with KDE Connect any more. Pair it again, then try again.");
    }
    if (!device.paired)
        co_return m_name + QStringLiteral(" isn't paired with KDE Connect any more. Pair it again, then try again.");
    if (!device.reachable)
        co_return m_name + QStringLiteral(" is not reachable. Open KDE Connect on the phone, then try again.");
    if (!device.hasSms)
        co_return m_name
            + QStringLiteral(" doesn't let KDE Connect send texts. Allow SMS for KDE Connect on the phone, then "
                             "try again.");
    co_return std::nullopt;
}

// Coarser than missingAccess(): apart from a daemon that isn't running, whatever is wrong gives
// the one sentence that tells the user to resume later.
QCoro::Task<std::optional<QString>> KdeConnectChannel::unavailable()
{
    try {
        QCoro::Task<KdeConnectDevice> reading = m_client.device(m_deviceId);
        const KdeConnectDevice device = co_await reading;
        if (device.paired && device.reachable && device.hasSms)
            co_return std::nullopt;
    } catch (const KdeConnectError &e) {
        if (e.kind() == KdeConnectError::NotRunning)
            co_return kNotRunning;
    }
    co_return awaySentence(m_name);
}

QCoro::Task<qint64> KdeConnectChannel::mark(Worker &)
{
    // A mark is kept in the run log, where a run of the same name through Messages would take it for a
    // place in the Messages history: texts through the phone go by their dates.
    co_return qint64(-1);
}

QCoro::Task<> KdeConnectChannel::askOnce()
{
    if (m_asked)
        co_return;
    QCoro::Task<> asking = m_client.requestAllConversationThreads(m_deviceId);
    co_await asking;
    // Set only after the request went through: an exception leaves it false, so the next hand-over
    // tries again.
    m_asked = true;
}

QCoro::Task<> KdeConnectChannel::handOver(Item item, Service)
{
    // A failure at this point comes before sendSms(), so the text has not gone out and the item
    // can be reported as not sent.
    try {
        QCoro::Task<> asking = askOnce();
        co_await asking;
    } catch (const KdeConnectError &e) {
        throw SendError(e.description());
    }
    std::optional<KdeConnectError> refused;
    try {
        QCoro::Task<> sending = m_client.sendSms(m_deviceId, item.phone, item.text);
        co_await sending;
    } catch (const KdeConnectError &e) {
        refused = e;
    }
    if (!refused)
        co_return;
    // A call that timed out may have been queued all the same: the text is then taken as handed over, and
    // only the phone's report can say more.
    if (refused->dbusError().contains(QLatin1String("NoReply"))
        || refused->dbusError().contains(QLatin1String("Timeout"))
        || refused->dbusError().contains(QLatin1String("TimedOut"))) {
        qCWarning(lcSending, "the phone's daemon didn't answer a send: %s", qUtf8Printable(refused->dbusError()));
        co_return;
    }
    throw SendError(refused->kind() == KdeConnectError::NotRunning ? kNotRunning : refused->description());
}

void KdeConnectChannel::take(const QString &deviceId, const KdeConnectMessage &message)
{
    if (deviceId != m_deviceId)
        return;
    const auto known = m_messages.constFind(message.uId);
    // A message that settled stays settled; an older state heard again does not take it back.
    if (known != m_messages.cend() && known->type == message.type && known->body == message.body)
        return;
    // Outbox followed by Sent becomes Sent, and Sent followed by Outbox stays Sent. Failed
    // followed by Sent becomes Sent, since one settled state may replace another.
    const bool settledBefore = known != m_messages.cend()
        && (known->type == KdeConnectMessage::Sent || known->type == KdeConnectMessage::Failed);
    if (!settledBefore || message.type == KdeConnectMessage::Sent || message.type == KdeConnectMessage::Failed)
        m_messages.insert(message.uId, message);
    emit messagesChanged();
}

// The result points into m_messages and holds only until that changes, so it must not be kept
// across a co_await; recordOf() copies what it needs at once.
const KdeConnectMessage *KdeConnectChannel::messageOf(const Handed &handed) const
{
    // A text handed over at 12:00:00 is matched by messages the phone dates 11:58:00 or later.
    const qint64 from = msOf(handed.since) - kClockSlackMs;
    const KdeConnectMessage *best = nullptr;
    for (const KdeConnectMessage &m : m_messages) {
        if (!outgoing(m) || m.body != handed.item.text || !withPerson(m, handed.item.phone))
            continue;
        // A mark of 0 or more is compared with the uId and the date is then ignored; with -1,
        // which is what mark() gives, the date decides.
        if (handed.mark >= 0 ? m.uId <= handed.mark : m.dateMs < from)
            continue;
        // The first such message is the text's own; a later one would be another hand-over of it.
        if (!best || m.uId < best->uId)
            best = &m;
    }
    return best;
}

std::optional<SentRecord> KdeConnectChannel::recordOf(const Handed &handed) const
{
    const KdeConnectMessage *m = messageOf(handed);
    if (!m)
        return std::nullopt;
    return recordFrom(*m);
}

// Looks at m_messages four times a second while take() fills it in between. The result is a
// settled record, an undecided one when the time ran out, or nothing when no matching message was
// seen.
QCoro::Task<std::optional<SentRecord>> KdeConnectChannel::waitForVerdict(Worker &, Handed handed, double timeout)
{
    const QPointer<KdeConnectChannel> self(this);
    // A negative timeout counts as 0, and 1.5 becomes 1500 ms. The record is looked up before the
    // deadline is tested, so even a timeout of 0 gets one look.
    const QDateTime deadline = m_clock.now().addMSecs(qint64(std::max(0.0, timeout) * 1000));
    for (;;) {
        const std::optional<SentRecord> record = recordOf(handed);
        if (record && (record->sent || record->error != 0))
            co_return record;
        if (m_clock.now() >= deadline)
            co_return record;
        co_await m_clock.sleep(250ms);
        // The channel may have been destroyed during the sleep, and the next round would read its
        // members.
        if (!self)
            co_return std::nullopt;
    }
}

// Needs no worker, as the answers are already in memory. They keep the order asked, with an empty
// place for a text the phone has shown no message of.
QCoro::Task<MessageChannel::Verdicts> KdeConnectChannel::verdicts(Worker &, QList<Handed> handed)
{
    QList<std::optional<SentRecord>> out;
    out.reserve(handed.size());
    for (const Handed &h : std::as_const(handed))
        out.append(recordOf(h));
    co_return out;
}

// Starts from the log as it stands in the file, without the Messages history, and settles entries
// from the phone's reports. A log that doesn't read has no entries, so it comes back unchanged.
QCoro::Task<HistoryCheck::LogCheck> KdeConnectChannel::checkLog(Worker &worker, QString runName, QDateTime readingTime)
{
    const QPointer<KdeConnectChannel> self(this);
    const QFuture<HistoryCheck::LogCheck> reading = worker.run(HistoryCheck::readLogCheck, runName, readingTime);
    HistoryCheck::LogCheck check = co_await reading;
    if (!self)
        co_return check;
    // An entry the phone has reported on since: settled by the first settled text to the person from the
    // entry's time on (an entry has no text to match), each message settling one entry at most.
    QSet<int> used;
    // With two waiting entries to one person and reports 41 and 45 that fit both, the first entry
    // takes 41 and the second, finding 41 used, takes 45.
    for (qsizetype i = 0; i < check.entries.size(); ++i) {
        const LogEntry &e = check.entries.at(i);
        if (!e.is(EntryStatus::HandedToPhone))
            continue;
        const qint64 from = e.time.toMSecsSinceEpoch() - kClockSlackMs;
        const KdeConnectMessage *found = nullptr;
        for (const KdeConnectMessage &m : std::as_const(m_messages)) {
            if ((m.type != KdeConnectMessage::Sent && m.type != KdeConnectMessage::Failed) || !withPerson(m, e.phone)
                || m.dateMs < from || (e.mark >= 0 && m.uId <= e.mark) || used.contains(m.uId))
                continue;
            if (!found || m.uId < found->uId)
                found = &m;
        }
        if (!found)
            continue;
        used.insert(found->uId);
        LogEntry out = e;
        // The copy still has the old entry's identifier, and a settled entry goes into the log as
        // a new line with one of its own.
        out.id = freshEntryId();
        const SentRecord record = recordFrom(*found);
        out.line = record.line;
        if (record.sent) {
            out.setStatus(EntryStatus::Sent);
            out.detail.clear();
        } else {
            out.setStatus(EntryStatus::Failed);
            out.detail = failedDetail(record);
        }
        // `e` refers to the entry being replaced here, so it must not be read for the old state
        // after this.
        check.entries.replace(i, out);
        check.upgraded = true;
    }
    co_return check;
}

std::optional<Replies> KdeConnectChannel::repliesAfter(const QString &phone, const QDateTime &sent) const
{
    // A reply counts from the text itself on when the phone showed it, else from the entry's time.
    qint64 from = sent.toMSecsSinceEpoch();
    // Say the entry is from 14:00:00 and the phone's clock runs 30 seconds behind. The text, dated
    // 13:59:30, is found because the search starts at 13:58:00, and a reply dated 13:59:50 then
    // counts, though it seems older than the entry.
    const qint64 textFrom = from - kClockSlackMs;
    std::optional<qint64> textAt;
    for (const KdeConnectMessage &m : m_messages) {
        if (outgoing(m) && withPerson(m, phone) && m.dateMs >= textFrom && (!textAt || m.dateMs < *textAt))
            textAt = m.dateMs;
    }
    if (textAt)
        from = *textAt;
    QList<const KdeConnectMessage *> in;
    for (const KdeConnectMessage &m : m_messages) {
        if (m.type == KdeConnectMessage::Inbox && withPerson(m, phone) && m.dateMs >= from)
            in.append(&m);
    }
    if (in.isEmpty())
        return std::nullopt;
    // Both the newest reply and the first opt-out are read off this order; the uId decides between
    // messages of the same millisecond.
    std::sort(in.begin(), in.end(), [](const KdeConnectMessage *a, const KdeConnectMessage *b) {
        return a->dateMs != b->dateMs ? a->dateMs < b->dateMs : a->uId < b->uId;
    });
    Replies r;
    r.count = int(in.size());
    const auto messageOf = [](const KdeConnectMessage &m) {
        return Replies::Message { QDateTime::fromMSecsSinceEpoch(m.dateMs, QTimeZone::utc()),
            m.body.isEmpty() ? std::nullopt : std::optional<QString>(m.body) };
    };
    r.newest = messageOf(*in.constLast());
    // Goes from the oldest on, so the first request to stop is the one kept: "STOP" at 14:05 and
    // "ok" at 14:10 give a count of 2, "ok" as the newest and "STOP" as the opt-out.
    for (const KdeConnectMessage *m : std::as_const(in)) {
        if (isOptOutReply(m->body)) {
            r.optOut = messageOf(*m);
            break;
        }
    }
    return r;
}

QCoro::Task<> KdeConnectChannel::askAgain()
{
    // Gathered before the first co_await, because take() can change m_messages while this waits.
    // As a set, it has each conversation asked for once, however many of its texts are unreported.
    QSet<qint64> unreported;
    for (const KdeConnectMessage &m : std::as_const(m_messages)) {
        if (m.type == KdeConnectMessage::Outbox || m.type == KdeConnectMessage::Queued)
            unreported.insert(m.threadId);
    }
    try {
        QCoro::Task<> reloading = m_client.reloadConversations(m_deviceId);
        co_await reloading;
        // The reload stands in for the request askOnce() would make, so the next hand-over goes
        // straight to sending.
        m_asked = true;
        for (const qint64 thread : std::as_const(unreported)) {
            QCoro::Task<> asking = m_client.requestConversation(m_deviceId, thread, 0, kThreadMessages);
            co_await asking;
        }
    } catch (const KdeConnectError &e) {
        // The first error ends the round, leaving the remaining conversations unasked; other than
        // NotRunning, it is told as the phone being away.
        throw SendError(e.kind() == KdeConnectError::NotRunning ? kNotRunning : awaySentence(m_name));
    }
}
