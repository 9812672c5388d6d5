#pragma once

#include <OptOutCheck.h>
#include <OptOutStore.h>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <ReplyScan.h>
#include <ReplyWatch.h>
#include <Worker.h>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class Clock;
class MessageChannel;
class RunPlan;

// Who answered the texts of the current run name, and who asked not to be texted again. The history is
// read on a worker thread: when asked (the window became active), every minute while the application
// runs, and on a change of run name, but only when the history or a run log changed since the last look.
// A reply that asks to stop is noted in optouts.json at once and holds until the user allows the person
// again, which is noted too.
class ReplyTracker : public QObject, public OptOutCheck
{
    Q_OBJECT
    Q_PROPERTY(bool askingToAllow READ askingToAllow NOTIFY askingChanged)
    Q_PROPERTY(QString allowTitle READ allowTitle NOTIFY askingChanged)
    Q_PROPERTY(QString allowText READ allowText NOTIFY askingChanged)

public:
    ReplyTracker(
        RunPlan &plan, Clock &clock, QString storePath = OptOutStore::defaultPath(), QObject *parent = nullptr);
    ~ReplyTracker() override;

    // Reads optouts.json, once; a damaged file is kept aside and the user told through alertRaised.
    void load();
    // Completes once the file has been read.
    QCoro::Task<> loadTask();
    bool loaded() const { return m_loaded; }

    // The channel whose own conversations (the phone's inbox) hold replies beside the history's; null for
    // Messages, whose replies are the history's. It outlives the tracker's use of it: set again, or to null,
    // before it goes.
    void setChannel(const MessageChannel *channel) { m_channel = channel; }

    Q_INVOKABLE void refresh();
    QCoro::Task<> refreshTask();
    // Refreshes every minute from now on, for as long as the tracker lives.
    void refreshEveryMinute();

    // The current run name's answered texts, by number.
    const QHash<QString, ReplyScan::Found> &replies() const { return m_replies; }
    std::optional<Replies> repliesOf(const QString &phone) const;
    const OptOutStore &optOuts() const { return m_store; }
    bool askedNotToBeTexted(const QString &phone) const override;
    bool ready() const override { return m_loaded; }
    QCoro::Task<> lookAgain() override { return refreshTask(); }

    // The sentence under an opted-out person: Asked not to be texted (replied "STOP" on 12 Mar).
    static QString notice(const OptOut &optOut);
    // The line of an answered text in the activity view: "Replied · 14:05 · See you there" or
    // "Replied (attachment or reaction) · 14:05".
    static QString replyLine(const Replies &replies);

    // The "Allow again…" sheet: asked for a number, confirmed or cancelled.
    Q_INVOKABLE void askToAllowAgain(const QString &phone);
    Q_INVOKABLE void confirmAllowAgain();
    Q_INVOKABLE void cancelAllowAgain();
    bool askingToAllow() const { return m_asking.has_value(); }
    QString allowTitle() const;
    QString allowText() const;
    QCoro::Task<> allowAgainTask(QString phone);

    // Test hook: notes an opt-out as a scan would have found it, written as one would be.
    QCoro::Task<> noteTask(OptOut optOut);

signals:
    void repliesChanged();
    // Someone was opted out or allowed again.
    void optOutsChanged();
    void askingChanged();
    void alertRaised(const QString &message);
    void loadedChanged();
    // A look at the history (and the run logs) is over.
    void refreshed();

private:
    struct Look
    {
        ReplyScan::Stamp stamp;
        std::optional<ReplyScan> scan; // none: nothing changed, or the history could not be read
    };
    static Look look(
        ReplyWatch &watch, const QString &runName, const std::optional<ReplyScan::Stamp> &last, const QDateTime &now);
    QCoro::Task<> save();
    QCoro::Task<> read();
    QCoro::Task<> takeChannelReplies(QDateTime now);

    RunPlan &m_plan;
    Clock &m_clock;
    const MessageChannel *m_channel = nullptr;
    QString m_storePath;
    OptOutStore m_store;
    bool m_loaded = false;
    bool m_loadStarted = false;
    QHash<QString, ReplyScan::Found> m_replies;
    // What the last look at the history found; `replies` adds what the run's channel holds.
    QHash<QString, ReplyScan::Found> m_scanReplies;
    std::optional<ReplyScan::Stamp> m_lastStamp;
    // What the looks have read so far; used by one look at a time, on the worker.
    std::shared_ptr<ReplyWatch> m_watch = std::make_shared<ReplyWatch>();
    bool m_refreshing = false;
    bool m_refreshAgain = false;
    QTimer m_minute;
    std::optional<QString> m_asking;
    QFuture<std::optional<QString>> m_lastWrite;
    // Last, so it goes first: its destructor waits for reads still running.
    Worker m_worker;
};
