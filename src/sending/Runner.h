#pragma once

#include "HistoryCheck.h"
#include "Item.h"
#include "MessageChannel.h"
#include "MessagesTransport.h"
#include "OptOutCheck.h"
#include "Pending.h"
#include "RunPlan.h"

#include <AppConfig.h>
#include <LogEntry.h>
#include <QFuture>
#include <QList>
#include <QObject>
#include <SentRecord.h>
#include <Worker.h>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class Clock;
class RandomSource;
class KeepAwake;
class MessagesAppChannel;
class RunLogWriter;

// The sending engine: sends a run's texts one at a time, paced, inside the sending hours, each handed to its
// channel (Messages, or the user's phone) and verified by what the channel can tell, pausing itself when a
// safeguard trips or the channel cannot take a text. Lives on the main thread and never holds it up: the
// hand-over is awaited, and every read of the history and of the run log runs on a worker thread with its
// answer applied back here.
//
// A text counts as sent in its run log from the moment it is handed to Messages: its line is written just
// before, as SentUnverified, and rewritten in place once its outcome is known (a failed script makes it
// Failed; an SMS fallback takes over the same line). So a crash or a quit at any point of a send never
// lets a later run under the same name text that person again. A text whose line cannot be written (a full
// disk, a folder that cannot be written) is not handed over at all: the run pauses with the reason, and
// Resume tries that person again. A stop pressed while Messages takes a text
// ends the run as soon as Messages has answered: the text keeps its line, and the stop's last look at the
// history settles it if it can.
class Runner : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool isActive READ isActive NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(int done READ done NOTIFY doneChanged)
    Q_PROPERTY(int total READ total NOTIFY totalChanged)
    Q_PROPERTY(QString current READ currentName NOTIFY currentChanged)
    Q_PROPERTY(bool hasCurrent READ hasCurrent NOTIFY currentChanged)
    Q_PROPERTY(int nextIn READ nextInSeconds NOTIFY nextInChanged)
    Q_PROPERTY(bool hasNextIn READ hasNextIn NOTIFY nextInChanged)
    // How many entries the run name's log holds; the entries themselves are the activity list's.
    Q_PROPERTY(int logCount READ logCount NOTIFY logChanged)
    // The plan's run name, the one the log belongs to.
    Q_PROPERTY(QString runName READ runName NOTIFY runNameChanged)
    Q_PROPERTY(RunPlan *plan READ planObject CONSTANT)
    // A run went, under another run name than the current one: its progress and finishing sentence are not
    // this name's.
    Q_PROPERTY(bool ranUnderAnotherName READ ranUnderAnotherName NOTIFY lastRunChanged)

public:
    enum class State { idle, running, paused, stopping, done };
    Q_ENUM(State)

    // The system activity a run holds to keep the computer awake.
    static constexpr quint64 kActivityOptions = 0x00FFFFFF;

    // Sends through Messages by the transport's scripts.
    // `plan`: whose run name the log is of and what a start sends; `optOuts`: asked before each text, so a
    // person who asked not to be texted meanwhile is skipped (may be null). Without a plan the runner keeps
    // one of its own.
    Runner(MessagesTransport &transport, Clock &clock, RandomSource &random, KeepAwake &keepAwake,
        RunPlan *plan = nullptr, OptOutCheck *optOuts = nullptr, QObject *parent = nullptr);
    // Sends through `channel`, which outlives the runner.
    Runner(MessageChannel &channel, Clock &clock, RandomSource &random, KeepAwake &keepAwake, RunPlan *plan = nullptr,
        OptOutCheck *optOuts = nullptr, QObject *parent = nullptr);
    ~Runner() override;

    State state() const { return m_state; }
    bool isActive() const;
    QString message() const { return m_message; }
    int done() const { return m_done; }
    int total() const { return m_total; }
    std::optional<QString> current() const { return m_current; }
    QString currentName() const { return m_current.value_or(QString()); }
    bool hasCurrent() const { return m_current.has_value(); }
    std::optional<int> nextIn() const { return m_nextIn; }
    int nextInSeconds() const { return m_nextIn.value_or(-1); }
    bool hasNextIn() const { return m_nextIn.has_value(); }
    const QList<LogEntry> &log() const { return m_log; }
    int logCount() const { return int(m_log.size()); }
    // One entry of the log, oldest first; an empty one outside it.
    Q_INVOKABLE LogEntry logEntry(int index) const
    {
        return index >= 0 && index < m_log.size() ? m_log.at(index) : LogEntry {};
    }
    QString runName() const { return m_plan->runName(); }
    RunPlan &plan() const { return *m_plan; }
    RunPlan *planObject() const { return m_plan; }
    bool ranUnderAnotherName() const { return m_state != State::idle && !m_plan->holdsLastRun(); }
    // The log holds the entries of the plan's run name (not still those of the name before).
    bool logIsCurrent() const { return m_logCurrent; }
    bool stopRequested() const { return m_stopRequested; }
    const QList<Pending> &pending() const { return m_pending; }
    int failures() const { return m_failures; }
    int failedCount() const { return m_failedCount; }
    bool hasActivity() const { return m_activity.has_value(); }

    // Runs the plan's frozen people now, under its run name, with these settings (the channel taken from the
    // plan where it has one).
    void execute(const RunPlan::Frozen &frozen, const AppConfig &config);
    // The same for a run name and its people made up on the spot.
    Q_INVOKABLE void start(const QString &runName, const QList<Item> &items, const AppConfig &config);
    // The user's pause: the text being handed over finishes, then the run waits for resume() or stop().
    Q_INVOKABLE void pauseRun();
    Q_INVOKABLE void resume();
    Q_INVOKABLE void stop();
    // Re-checks the current run name's earlier unconfirmed entries; does nothing during a run.
    Q_INVOKABLE void reconcile();
    // The same, for tests to await. An answer that a newer check, a change of run name or a run has
    // overtaken by the time it comes is dropped.
    QCoro::Task<> reconcileTask();

    // Where the run log is written; the file itself unless a test puts a failing writer in its place. Not
    // during a run.
    void setLogWriter(RunLogWriter &writer);
    // Where texts go. Not changed during a run: its texts keep the channel they started with.
    MessageChannel &channel() const { return *m_channel; }
    void setChannel(MessageChannel &channel);

    // The wait before the next text, in seconds, for the given settings and random draw.
    static double waitFor(const AppConfig &config, quint64 draw);

    // The run task of the last start, for tests to await; empty before the first start.
    QCoro::Task<> *runTask() { return m_runTask ? &*m_runTask : nullptr; }

signals:
    void stateChanged();
    void messageChanged();
    void doneChanged();
    void totalChanged();
    void currentChanged();
    void nextInChanged();
    // Any change of `log`: entries added, the list reloaded, or one entry replaced.
    void logChanged();
    // One entry of `log` was brought to its outcome in place (emitted before logChanged).
    void logEntryChanged(int index);
    void runNameChanged();
    void lastRunChanged();

private:
    // A send's verdict, and the `log` entry that has stood for the send since it was handed over (none when
    // the entry it was to take over has gone).
    struct Outcome
    {
        LogEntry entry;
        std::optional<EntryId> slot;
        // Why the text was not handed over: its line could not be written first.
        std::optional<QString> unlogged;
    };
    struct Attempt
    {
        LogEntry entry;
        std::optional<SentRecord> record;
        std::optional<EntryId> slot;
        std::optional<QString> unlogged;
    };
    struct ResumeAwaiter;

    QCoro::Task<> run(QList<Item> items, qint64 limit, AppConfig config);
    QCoro::Task<bool> delay(double seconds, AppConfig config);
    QCoro::Task<bool> pause(QString reason);
    QCoro::Task<Outcome> sendOne(Item item, AppConfig config);
    // `replacing`: the entry of an earlier send of the same text that this one takes over.
    QCoro::Task<Attempt> attempt(
        Item item, Service service, QString label, AppConfig config, std::optional<EntryId> replacing);
    QCoro::Task<> verifyPending(AppConfig config);
    QCoro::Task<bool> checkFailures(AppConfig config);
    QCoro::Task<bool> checkLine(QString name, LogEntry entry, AppConfig config);
    void countOutcome(const LogEntry &entry);
    // Takes a check of the log as `log`, after writing its upgrades; false when the check was out of date by
    // then (`generation` is the count it was started under).
    QCoro::Task<bool> adoptLogCheck(HistoryCheck::LogCheck check, quint64 generation);
    double drawWait(const AppConfig &config);

    // Keeping `log` and the run-log file in step: the file is written first, on a worker thread, and `log`
    // and its signals follow once the write is done.
    QCoro::Task<> addEntry(LogEntry entry);
    QCoro::Task<bool> replaceEntry(EntryId id, LogEntry entry);
    // Where the entry of this identity is in `log`, or -1.
    qsizetype logIndexOf(EntryId id) const;
    // Runs a write of the run-log file on a worker thread, after every write asked for before it; why it
    // failed, or nothing.
    QCoro::Task<std::optional<QString>> writeLog(std::function<std::optional<QString>()> write);
    // Completes when no write of the run-log file is under way, so a read sees all of them.
    QCoro::Task<> writesDone();
    void wake(bool answer);
    void endActivity();

    void runNameChanging();
    void setState(State s);
    void setMessage(const QString &m);
    void setDone(int d);
    void setTotal(int t);
    void setCurrent(std::optional<QString> c);
    void setNextIn(std::optional<int> n);

    // The channel of a runner made with a transport: Messages.
    std::unique_ptr<MessagesAppChannel> m_ownChannel;
    MessageChannel *m_channel;
    std::unique_ptr<RunPlan> m_ownPlan;
    RunPlan *m_plan;
    RunLogWriter *m_logWriter;
    Clock &m_clock;
    RandomSource &m_random;
    KeepAwake &m_keepAwake;
    OptOutCheck *m_optOuts = nullptr;

    State m_state = State::idle;
    QString m_message;
    int m_done = 0;
    int m_total = 0;
    std::optional<QString> m_current;
    std::optional<int> m_nextIn;
    QList<LogEntry> m_log;
    // False when the run name's file is there but could not be read: `log` then does not hold its lines,
    // so the file is only ever appended to, never rewritten from `log`.
    bool m_logRewritable = true;
    // Counts the log's checks against the history; one that comes back to another count is out of date.
    quint64 m_logGeneration = 0;
    // The last write of the run-log file handed to a worker.
    QFuture<void> m_lastWrite;
    bool m_logCurrent = false;
    bool m_stopRequested = false;
    bool m_pauseRequested = false;
    // The parked run loop while paused; woken at most once, with true to go on or false to stop.
    struct Continuation
    {
        std::coroutine_handle<> handle;
        bool *answer = nullptr;
    };
    std::optional<Continuation> m_resumeContinuation;
    std::optional<quint64> m_activity;
    QList<Pending> m_pending;
    int m_failures = 0;
    int m_failedCount = 0;
    std::optional<QCoro::Task<>> m_runTask;
    // Last, so it goes first: a log write or history read still on its way finishes before the rest goes.
    Worker m_worker;
};
