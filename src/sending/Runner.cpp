#include "Runner.h"

#include "MessagesAppChannel.h"
#include "RunLogWriter.h"
#include "SendingLog.h"

#include <Clock.h>
#include <HistoryTime.h>
#include <KeepAwake.h>
#include <NextTurn.h>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <RandomSource.h>
#include <RunLog.h>
#include <algorithm>
#include <cmath>
#include <qcoro/qcorofuture.h>

using namespace std::chrono_literals;

namespace {
// Waits beyond a day are not pacing but broken settings; a cap also keeps the millisecond sums in range.
constexpr double kMaxWaitSeconds = AppConfig::kMaxSeconds;
const QString kUserPause = QStringLiteral("Paused. Resume to go on.");

QString unwritableLog(const QString &runName, const QString &reason)
{
    return QStringLiteral("Couldn't write the run log for \"") + runName + QStringLiteral("\": ") + reason
        + QStringLiteral(". Nothing more is sent until it can be written. Resume to try again.");
}
} // namespace

// Parks the run loop until resume() or stop() hands it an answer.
struct Runner::ResumeAwaiter
{
    Runner *runner;
    bool answer = false;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { runner->m_resumeContinuation = Continuation { h, &answer }; }
    bool await_resume() const noexcept { return answer; }
};

Runner::Runner(MessagesTransport &transport, Clock &clock, RandomSource &random, KeepAwake &keepAwake, RunPlan *plan,
    OptOutCheck *optOuts, QObject *parent)
    : Runner(*new MessagesAppChannel(transport, clock), clock, random, keepAwake, plan, optOuts, parent)
{
    m_ownChannel.reset(static_cast<MessagesAppChannel *>(m_channel));
}

Runner::Runner(MessageChannel &channel, Clock &clock, RandomSource &random, KeepAwake &keepAwake, RunPlan *plan,
    OptOutCheck *optOuts, QObject *parent)
    : QObject(parent)
    , m_channel(&channel)
    , m_ownPlan(plan ? nullptr : std::make_unique<RunPlan>())
    , m_plan(plan ? plan : m_ownPlan.get())
    , m_logWriter(&RunLogWriter::files())
    , m_clock(clock)
    , m_random(random)
    , m_keepAwake(keepAwake)
    , m_optOuts(optOuts)
{
    connect(m_plan, &RunPlan::runNameChanged, this, &Runner::runNameChanging);
    connect(m_plan, &RunPlan::stageChanged, this, &Runner::lastRunChanged);
    connect(this, &Runner::stateChanged, this, &Runner::lastRunChanged);
}

Runner::~Runner()
{
    // Quitting mid-run must not leave the computer held awake.
    endActivity();
}

bool Runner::isActive() const
{
    return m_state == State::running || m_state == State::paused || m_state == State::stopping;
}

void Runner::runNameChanging()
{
    // A check of the old name's log still on its way must not land in the new name's file; until the new
    // name's log is read, `log` is still the old one's.
    ++m_logGeneration;
    m_logCurrent = false;
    emit runNameChanged();
}

void Runner::start(const QString &runName, const QList<Item> &items, const AppConfig &config)
{
    if (isActive())
        return;
    m_plan->setRunName(runName);
    RunPlan::Frozen frozen;
    frozen.people = items;
    execute(frozen, config);
}

void Runner::execute(const RunPlan::Frozen &frozen, const AppConfig &settings)
{
    if (isActive())
        return;
    m_plan->begin(frozen);
    AppConfig config = settings;
    if (!frozen.channel.isEmpty())
        config.senderNumber = frozen.channel;
    const QList<Item> &items = frozen.people;
    // The run reads the log afresh; a check started before it is out of date.
    ++m_logGeneration;
    const qint64 limit = config.maxPerRun < 1 ? 1 : config.maxPerRun;

    setDone(0);
    // The most this run can send, until the log has told who already has the text.
    setTotal(int(std::min<qint64>(items.size(), limit)));
    setMessage(QString());
    m_stopRequested = false;
    m_pauseRequested = false;
    m_pending.clear();
    m_failures = 0;
    m_failedCount = 0;
    setState(State::running);

    endActivity();
    const quint64 token = m_keepAwake.beginActivity(kActivityOptions, QStringLiteral("Sending your messages"));
    if (token != 0)
        m_activity = token;

    m_runTask.emplace(run(items, limit, config));
}

void Runner::pauseRun()
{
    if (m_state != State::running)
        return;
    m_pauseRequested = true;
    setState(State::paused);
    setMessage(kUserPause);
    setNextIn(std::nullopt);
}

void Runner::resume()
{
    if (m_state != State::paused)
        return;
    m_pauseRequested = false;
    setState(State::running);
    setMessage(QString());
    wake(true);
}

void Runner::stop()
{
    if (!isActive())
        return;
    m_stopRequested = true;
    setState(State::stopping);
    wake(false);
}

void Runner::wake(bool answer)
{
    if (!m_resumeContinuation)
        return;
    const Continuation c = *m_resumeContinuation;
    m_resumeContinuation.reset();
    *c.answer = answer;
    QMetaObject::invokeMethod(
        this, [h = c.handle] { h.resume(); }, Qt::QueuedConnection);
}

void Runner::endActivity()
{
    if (!m_activity)
        return;
    const quint64 token = *m_activity;
    m_activity.reset();
    m_keepAwake.endActivity(token);
}

void Runner::setChannel(MessageChannel &channel)
{
    if (!isActive())
        m_channel = &channel;
}

void Runner::setLogWriter(RunLogWriter &writer)
{
    if (!isActive())
        m_logWriter = &writer;
}

double Runner::waitFor(const AppConfig &config, quint64 draw)
{
    double a = config.delayMin;
    double b = config.delayMax;
    // The settings window keeps these finite and positive; anything else still gets a real pause.
    if (!std::isfinite(a) && !std::isfinite(b)) {
        a = AppConfig().delayMin;
        b = AppConfig().delayMax;
    } else if (!std::isfinite(a)) {
        a = b;
    } else if (!std::isfinite(b)) {
        b = a;
    }
    a = std::clamp(a, 0.0, kMaxWaitSeconds);
    b = std::clamp(b, 0.0, kMaxWaitSeconds);
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    if (draw >= RandomSource::kMax)
        return hi;
    return lo + (hi - lo) * double(draw) * 0x1p-53;
}

double Runner::drawWait(const AppConfig &config)
{
    return waitFor(config, m_random.draw53());
}

void Runner::reconcile()
{
    reconcileTask();
}

QCoro::Task<> Runner::reconcileTask()
{
    if (isActive())
        co_return;
    const quint64 generation = ++m_logGeneration;
    // The check may come back after this runner has gone (a window closed while it read).
    const QPointer<Runner> self(this);
    co_await writesDone();
    if (!self)
        co_return;
    QCoro::Task<HistoryCheck::LogCheck> reading = m_channel->checkLog(m_worker, runName(), m_clock.now());
    const HistoryCheck::LogCheck check = co_await reading;
    if (!self)
        co_return;
    // Taken up from the event loop even when the read was over at once, so a newer check asked for in the
    // same turn always wins and reconcile() never changes `log` under its caller.
    co_await NextTurn { this };
    if (!self || generation != m_logGeneration)
        co_return;
    co_await adoptLogCheck(check, generation);
}

QCoro::Task<bool> Runner::adoptLogCheck(HistoryCheck::LogCheck check, quint64 generation)
{
    const QPointer<Runner> self(this);
    if (check.upgraded) {
        const std::function<std::optional<QString>()> write
            = [writer = m_logWriter, name = runName(), entries = check.entries] { return writer->save(name, entries); };
        const std::optional<QString> failure = co_await writeLog(write);
        if (!self)
            co_return false;
        if (failure)
            qCWarning(
                lcSending, "couldn't rewrite %s; it keeps its earlier lines", qUtf8Printable(runLogPath(runName())));
        if (generation != m_logGeneration)
            co_return false;
    }
    m_logRewritable = check.readable;
    m_log = check.entries;
    m_logCurrent = true;
    emit logChanged();
    co_return true;
}

QCoro::Task<> Runner::run(QList<Item> items, qint64 limit, AppConfig config)
{
    co_await NextTurn { this };

    // Who this run name has already texted: its log, first brought up to date with the history.
    co_await writesDone();
    QCoro::Task<HistoryCheck::LogCheck> reading = m_channel->checkLog(m_worker, runName(), m_clock.now());
    const HistoryCheck::LogCheck check = co_await reading;
    co_await adoptLogCheck(check, m_logGeneration);
    if (!check.readable) {
        // Without its log nobody can tell whom this run name has already texted: an empty list would text
        // them all again.
        endActivity();
        setTotal(0);
        setMessage(check.problem);
        setState(State::done);
        co_return;
    }
    const QSet<QString> sent = check.sentPhones();
    QList<Item> queue;
    for (const Item &item : std::as_const(items)) {
        if (qint64(queue.size()) >= limit)
            break;
        if (!sent.contains(item.phone))
            queue.append(item);
    }
    setTotal(int(queue.size()));

    bool hoursOverridden = false;
    for (qsizetype i = 0; i < queue.size(); ++i) {
        const Item item = queue.at(i);
        if (m_stopRequested)
            break;
        if (m_pauseRequested && !co_await pause(kUserPause))
            break;
        if (!hoursOverridden && config.isOutsideSendingHours(m_clock.now())) {
            const bool goOn = co_await pause(QStringLiteral("Outside your sending hours (") + config.sendingStart
                + QStringLiteral(" to ") + config.sendingEnd
                + QStringLiteral("). Resume to send anyway, or stop and run later."));
            if (!goOn)
                break;
            hoursOverridden = true;
        }
        if (m_optOuts) {
            // A reply to an earlier text may have come in since the run began.
            QCoro::Task<> looking = m_optOuts->lookAgain();
            co_await looking;
            if (m_stopRequested)
                break;
        }
        if (m_optOuts && m_optOuts->askedNotToBeTexted(item.phone)) {
            // Found out during the run (a reply to an earlier text): logged, so the run shows why.
            LogEntry skipped;
            skipped.time = m_clock.now();
            skipped.runName = runName();
            skipped.name = item.name;
            skipped.phone = item.phone;
            skipped.setStatus(EntryStatus::Skipped);
            skipped.detail = QStringLiteral("Asked not to be texted.");
            co_await addEntry(skipped);
            setDone(m_done + 1);
            continue;
        }
        {
            // A phone away or unpaired takes nothing: nothing is handed over, and a resume tries the same
            // person again.
            QCoro::Task<std::optional<QString>> asking = m_channel->unavailable();
            const std::optional<QString> away = co_await asking;
            if (away) {
                if (!co_await pause(*away))
                    break;
                --i;
                continue;
            }
        }
        setCurrent(item.name);
        const Outcome outcome = co_await sendOne(item, config);
        if (outcome.unlogged) {
            // Nothing went to Messages: a text the log does not hold could be sent again by the next run.
            setCurrent(std::nullopt);
            const bool goOn = co_await pause(unwritableLog(runName(), *outcome.unlogged));
            if (!goOn)
                break;
            --i; // the same person again
            continue;
        }
        bool replaced = false;
        if (outcome.slot)
            replaced = co_await replaceEntry(*outcome.slot, outcome.entry);
        if (!replaced)
            co_await addEntry(outcome.entry);
        setDone(m_done + 1);
        setCurrent(std::nullopt);

        countOutcome(outcome.entry);
        if (!co_await checkLine(item.name, outcome.entry, config))
            break;
        if (!co_await checkFailures(config))
            break;

        if (i + 1 < queue.size()) {
            if (!co_await delay(drawWait(config), config))
                break;
            if (!co_await checkFailures(config))
                break;
        }
    }

    if (m_stopRequested) {
        co_await verifyPending(config);
    } else if (!m_pending.isEmpty()) {
        setMessage(QStringLiteral("Checking the last sends."));
        const QDateTime deadline = m_clock.now().addSecs(HistoryTime::kLookBack.count());
        while (!m_pending.isEmpty() && !m_stopRequested && m_clock.now() < deadline) {
            co_await verifyPending(config);
            co_await m_clock.sleep(5s);
        }
    }

    endActivity();
    setCurrent(std::nullopt);
    setNextIn(std::nullopt);
    QString finish = m_stopRequested ? QStringLiteral("Stopped after %1 of %2.").arg(m_done).arg(m_total)
                                     : QStringLiteral("Finished. %1 of %2 processed.").arg(m_done).arg(m_total);
    if (m_failedCount >= 1)
        finish += QStringLiteral(" %1 failed.").arg(m_failedCount);
    setMessage(finish);
    setState(State::done);
}

QCoro::Task<bool> Runner::delay(double seconds, AppConfig config)
{
    const qint64 start = m_clock.now().toMSecsSinceEpoch();
    qint64 end = start + AppConfig::milliseconds(seconds);
    qint64 nextCheck = start + 5000;
    for (;;) {
        const qint64 now = m_clock.now().toMSecsSinceEpoch();
        if (now >= end) {
            setNextIn(std::nullopt);
            co_return !m_stopRequested;
        }
        if (m_stopRequested) {
            setNextIn(std::nullopt);
            co_return false;
        }
        if (m_pauseRequested) {
            // The wait left over is kept, so a resume never sends sooner than the pace allows.
            const qint64 left = end - now;
            if (!co_await pause(kUserPause))
                co_return false;
            end = m_clock.now().toMSecsSinceEpoch() + left;
            continue;
        }
        setNextIn(int((end - now + 999) / 1000));
        if (now >= nextCheck) {
            co_await verifyPending(config);
            nextCheck = m_clock.now().toMSecsSinceEpoch() + 5000;
        }
        co_await m_clock.sleep(500ms);
    }
}

QCoro::Task<bool> Runner::pause(QString reason)
{
    if (m_stopRequested)
        co_return false;
    setState(State::paused);
    setMessage(reason);
    setNextIn(std::nullopt);
    const bool answer = co_await ResumeAwaiter { this };
    // A stop that came after a resume but before the loop woke still wins.
    co_return answer && !m_stopRequested;
}

QCoro::Task<> Runner::addEntry(LogEntry entry)
{
    const std::function<std::optional<QString>()> write
        = [writer = m_logWriter, entry] { return writer->append(entry); };
    const std::optional<QString> failure = co_await writeLog(write);
    if (failure)
        qCWarning(lcSending, "couldn't add an entry to %s: %s", qUtf8Printable(runLogPath(runName())),
            qUtf8Printable(*failure));
    m_log.append(entry);
    emit logChanged();
}

qsizetype Runner::logIndexOf(EntryId id) const
{
    for (qsizetype i = 0; i < m_log.size(); ++i) {
        if (m_log.at(i).id == id)
            return i;
    }
    return -1;
}

QCoro::Task<bool> Runner::replaceEntry(EntryId id, LogEntry entry)
{
    if (logIndexOf(id) < 0)
        co_return false;
    // Until the file holds the entry, the text it stands for must not go out (an SMS fallback would have no
    // line of its own, and a quit would let the next run text the person again): the run pauses as for an
    // append, and only a stop gives the entry up (false).
    while (m_logRewritable) {
        QList<LogEntry> next = m_log;
        next.replace(logIndexOf(id), entry);
        const std::function<std::optional<QString>()> write
            = [writer = m_logWriter, name = runName(), next] { return writer->save(name, next); };
        const std::optional<QString> failure = co_await writeLog(write);
        if (!failure)
            break;
        qCWarning(
            lcSending, "couldn't rewrite %s: %s", qUtf8Printable(runLogPath(runName())), qUtf8Printable(*failure));
        if (!isActive() || !co_await pause(unwritableLog(runName(), *failure)) || logIndexOf(id) < 0)
            co_return false;
    }
    const qsizetype i = logIndexOf(id);
    if (i < 0)
        co_return false;
    m_log.replace(i, entry);
    emit logEntryChanged(int(i));
    emit logChanged();
    co_return true;
}

QCoro::Task<std::optional<QString>> Runner::writeLog(std::function<std::optional<QString>()> write)
{
    // An append with its flush to disk is a fraction of a millisecond, but a rewrite grows with the log
    // (7 ms at 1,000 lines, 60 ms at 10,000, measured on an ordinary disk), so every write goes to a worker:
    // one at a time and in order, so a rewrite never lands over an entry appended after it. The send after
    // an append awaits it, so the entry is still on disk before the text is handed over.
    const QPointer<Runner> self(this);
    co_await writesDone();
    if (!self)
        co_return QStringLiteral("the application is closing");
    const QFuture<std::optional<QString>> writing = m_worker.run(std::move(write));
    m_lastWrite = writing;
    co_return co_await writing;
}

QCoro::Task<> Runner::writesDone()
{
    const QPointer<Runner> self(this);
    // Another write may have been handed out while this one waited.
    while (self && !m_lastWrite.isFinished()) {
        const QFuture<void> previous = m_lastWrite;
        co_await previous;
    }
}

void Runner::setState(State s)
{
    if (m_state == s)
        return;
    m_state = s;
    if (s == State::done)
        m_plan->end();
    emit stateChanged();
}

void Runner::setMessage(const QString &m)
{
    if (m_message == m)
        return;
    m_message = m;
    emit messageChanged();
}

void Runner::setDone(int d)
{
    if (m_done == d)
        return;
    m_done = d;
    emit doneChanged();
}

void Runner::setTotal(int t)
{
    if (m_total == t)
        return;
    m_total = t;
    emit totalChanged();
}

void Runner::setCurrent(std::optional<QString> c)
{
    if (m_current == c)
        return;
    m_current = std::move(c);
    emit currentChanged();
}

void Runner::setNextIn(std::optional<int> n)
{
    if (m_nextIn == n)
        return;
    m_nextIn = n;
    emit nextInChanged();
}
