#include "ReplyTracker.h"

#include <AppFolder.h>
#include <Clock.h>
#include <ContactsLog.h>
#include <MessageChannel.h>
#include <MessagesDB.h>
#include <NextSignal.h>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <RunLog.h>
#include <RunPlan.h>
#include <qcoro/qcorofuture.h>

using namespace std::chrono_literals;

namespace {

// The first line of a text, trimmed, cut with an ellipsis past `limit` characters.
QString firstLine(const QString &text, qsizetype limit)
{
    QString line = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (line.size() > limit)
        line = line.left(limit - 1).trimmed() + QChar(0x2026);
    return line;
}

} // namespace

ReplyTracker::ReplyTracker(RunPlan &plan, Clock &clock, QString storePath, QObject *parent)
    : QObject(parent)
    , m_plan(plan)
    , m_clock(clock)
    , m_storePath(std::move(storePath))
{
    // Another run name's texts have other replies.
    connect(&m_plan, &RunPlan::runNameChanged, this, &ReplyTracker::refresh);
}

ReplyTracker::~ReplyTracker()
{
    // A write still under way finishes before the tracker goes: an opt-out is never lost to a quit.
    m_lastWrite.waitForFinished();
}

QString ReplyTracker::notice(const OptOut &o)
{
    return QStringLiteral("Asked not to be texted (replied \"") + firstLine(o.reply, 40) + QStringLiteral("\" on ")
        + QLocale(QLocale::English).toString(o.replyTime.toLocalTime().date(), QStringLiteral("d MMM"))
        + QStringLiteral(").");
}

QString ReplyTracker::replyLine(const Replies &r)
{
    // Hours and minutes, in the user's order, whatever seconds the locale's short form carries.
    const QString format = QLocale().timeFormat(QLocale::ShortFormat).remove(QStringLiteral(":ss"));
    const QString time = QLocale().toString(r.newest.time.toLocalTime().time(), format);
    const QString dot = QStringLiteral(" \u00B7 ");
    if (!r.newest.text || firstLine(*r.newest.text, 80).isEmpty())
        return QStringLiteral("Replied (attachment or reaction)") + dot + time;
    return QStringLiteral("Replied") + dot + time + dot + firstLine(*r.newest.text, 80);
}

void ReplyTracker::load()
{
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    read();
}

QCoro::Task<> ReplyTracker::loadTask()
{
    load();
    if (!m_loaded)
        co_await NextSignal(this, &ReplyTracker::loadedChanged);
}

QCoro::Task<> ReplyTracker::read()
{
    QPointer<ReplyTracker> self(this);
    const QString path = m_storePath;
    const QDateTime now = m_clock.now();
    auto reading = m_worker.run([path, now] { return OptOutStore::read(path, now); });
    const OptOutStore::Read got = co_await reading;
    if (!self)
        co_return;
    m_store = OptOutStore(got.records);
    m_loaded = true;
    emit loadedChanged();
    if (got.keptAside)
        emit alertRaised(QStringLiteral("Parlane couldn't read its list of people who asked not to be texted (")
            + got.problem + QStringLiteral("). The file was kept as ") + *got.keptAside
            + QStringLiteral(", and Parlane now starts with nobody on that list. The README says how to bring "
                             "those people back from the kept file."));
    emit optOutsChanged();
}

std::optional<Replies> ReplyTracker::repliesOf(const QString &phone) const
{
    const auto it = m_replies.constFind(phone);
    if (it == m_replies.cend())
        return std::nullopt;
    return it->replies;
}

bool ReplyTracker::askedNotToBeTexted(const QString &phone) const
{
    return m_store.active(phone).has_value();
}

void ReplyTracker::refresh()
{
    refreshTask();
}

ReplyTracker::Look ReplyTracker::look(
    ReplyWatch &watch, const QString &runName, const std::optional<ReplyScan::Stamp> &last, const QDateTime &now)
{
    const QString logs = AppFolder::logsFolder();
    Look l { ReplyScan::Stamp::of(MessagesDB::location(), logs, runName), std::nullopt };
    if (last && *last == l.stamp)
        return l;
    try {
        MessagesDB db;
        l.scan = watch.look(db, runName, logs, now);
    } catch (const DBError &e) {
        // The history's own check tells the user; the replies wait for the next look.
        qCDebug(lcContacts) << "replies:" << e.description();
    }
    return l;
}

QCoro::Task<> ReplyTracker::refreshTask()
{
    // Until the opt-outs are read, a scan could not tell a new one from an old one; start-up looks once
    // they are.
    if (!m_loaded)
        co_return;
    if (m_refreshing) {
        // The look under way may have started before what the caller wants seen: one more follows it.
        m_refreshAgain = true;
        co_await NextSignal(this, &ReplyTracker::refreshed);
        co_return;
    }
    QPointer<ReplyTracker> self(this);
    m_refreshing = true;
    do {
        m_refreshAgain = false;
        const QString runName = m_plan.runName();
        const std::optional<ReplyScan::Stamp> last = m_lastStamp;
        const QDateTime now = m_clock.now();
        auto job = m_worker.run([watch = m_watch, runName, last, now] { return look(*watch, runName, last, now); });
        const Look l = co_await job;
        if (!self)
            co_return;
        if (!l.scan)
            continue;
        // A look that met a locked history is made again next time, whatever the stamps say.
        m_lastStamp = l.scan->complete ? std::optional<ReplyScan::Stamp>(l.stamp) : std::nullopt;
        if (runName == m_plan.runName())
            m_scanReplies = l.scan->replies;
        bool noted = false;
        for (const ReplyScan::Found &f : l.scan->optOuts) {
            const Replies::Message &m = *f.replies.optOut;
            noted |= m_store.note(OptOut { f.phone, f.name, m.text.value_or(QString()), m.time, now, std::nullopt });
        }
        if (noted) {
            co_await save();
            if (!self)
                co_return;
            emit optOutsChanged();
        }
    } while (m_refreshAgain);
    co_await takeChannelReplies(m_clock.now());
    if (!self)
        co_return;
    m_refreshing = false;
    emit refreshed();
}

QCoro::Task<> ReplyTracker::takeChannelReplies(QDateTime now)
{
    // Replies the channel itself holds (the phone's inbox), to each number's first text of the run name, as
    // the history's scan takes them.
    QPointer<ReplyTracker> self(this);
    QHash<QString, ReplyScan::Found> replies = m_scanReplies;
    QList<LogEntry> log;
    if (m_channel) {
        const QString runName = m_plan.runName();
        const QFuture<QList<LogEntry>> reading = m_worker.run([runName] { return loadLog(runName); });
        log = co_await reading;
        if (!self)
            co_return;
    }
    QSet<QString> seen;
    bool noted = false;
    for (const LogEntry &e : std::as_const(log)) {
        // The channel may have been put back to Messages while the log was read.
        if (!m_channel)
            break;
        if (!e.countsAsSent() || seen.contains(e.phone))
            continue;
        seen.insert(e.phone);
        const std::optional<Replies> r = m_channel->repliesAfter(e.phone, e.time);
        if (!r)
            continue;
        if (!replies.contains(e.phone))
            replies.insert(e.phone, ReplyScan::Found { e.phone, e.name, *r });
        if (r->optOut) {
            const Replies::Message &m = *r->optOut;
            noted |= m_store.note(OptOut { e.phone, e.name, m.text.value_or(QString()), m.time, now, std::nullopt });
        }
    }
    if (replies != m_replies) {
        m_replies = replies;
        emit repliesChanged();
    }
    if (noted) {
        co_await save();
        if (!self)
            co_return;
        emit optOutsChanged();
    }
}

void ReplyTracker::refreshEveryMinute()
{
    // A timer the tracker owns, not a sleeping loop: a loop parked in its sleep when the application ends is
    // never resumed nor freed, and the refresh reads nothing while the history is unchanged anyway.
    if (m_minute.isActive())
        return;
    m_minute.setInterval(std::chrono::minutes(1));
    connect(&m_minute, &QTimer::timeout, this, &ReplyTracker::refresh, Qt::UniqueConnection);
    m_minute.start();
}

QCoro::Task<> ReplyTracker::save()
{
    // One write at a time, in order, each of the whole store as it is when its turn comes.
    QPointer<ReplyTracker> self(this);
    while (!m_lastWrite.isFinished()) {
        const QFuture<std::optional<QString>> previous = m_lastWrite;
        co_await previous;
        if (!self)
            co_return;
    }
    const QString path = m_storePath;
    const QList<OptOut> records = m_store.records();
    const QFuture<std::optional<QString>> writing
        = m_worker.run([path, records] { return OptOutStore::write(path, records); });
    m_lastWrite = writing;
    // The replies in the history opt the people out again at the next start; only an "Allow again" waits
    // for the next change to be written.
    if (const std::optional<QString> why = co_await writing)
        qCWarning(lcContacts) << "could not write" << path << ":" << *why
                              << "; the opt-outs are kept in memory until the next change";
}

QCoro::Task<> ReplyTracker::noteTask(OptOut optOut)
{
    if (!m_store.note(optOut))
        co_return;
    QPointer<ReplyTracker> self(this);
    co_await save();
    if (self)
        emit optOutsChanged();
}

void ReplyTracker::askToAllowAgain(const QString &phone)
{
    if (!m_store.active(phone) || m_asking == phone)
        return;
    m_asking = phone;
    emit askingChanged();
}

void ReplyTracker::cancelAllowAgain()
{
    if (!m_asking)
        return;
    m_asking.reset();
    emit askingChanged();
}

void ReplyTracker::confirmAllowAgain()
{
    if (!m_asking)
        return;
    const QString phone = *m_asking;
    m_asking.reset();
    emit askingChanged();
    allowAgainTask(phone);
}

QString ReplyTracker::allowTitle() const
{
    const auto o = m_asking ? m_store.active(*m_asking) : std::nullopt;
    return o ? QStringLiteral("Allow ") + o->name + QStringLiteral(" again?") : QString();
}

QString ReplyTracker::allowText() const
{
    const auto o = m_asking ? m_store.active(*m_asking) : std::nullopt;
    if (!o)
        return QString();
    return o->name + QStringLiteral(" replied \"") + firstLine(o->reply, 200) + QStringLiteral("\" on ")
        + QLocale(QLocale::English).toString(o->replyTime.toLocalTime().date(), QStringLiteral("d MMM yyyy"))
        + QStringLiteral(". Allow them again only if they told you they want your texts after all.");
}

QCoro::Task<> ReplyTracker::allowAgainTask(QString phone)
{
    if (!m_store.allowAgain(phone, m_clock.now()))
        co_return;
    QPointer<ReplyTracker> self(this);
    co_await save();
    if (self)
        emit optOutsChanged();
}
