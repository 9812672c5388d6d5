#pragma once

#include "Item.h"
#include "PlanFile.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <Worker.h>
#include <optional>
#include <qcoro/qcorotask.h>

class Clock;
class Composer;
class HistoryAccess;
class OptOutCheck;
Q_MOC_INCLUDE("RunPlan.h")
class RunPlan;
class RunSource;
class Runner;
class Settings;

// The road from the Send button to a started run: the checks before a run, the confirm sheet's state, the
// plan made at confirm, and the start itself. The run name is the plan's.
class RunController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(RunPlan *plan READ planObject CONSTANT)
    Q_PROPERTY(bool confirmingRun READ confirmingRun WRITE setConfirmingRun NOTIFY confirmingRunChanged)
    // How the last run finished, counting what needs a look; empty unless a run under the current name
    // finished (not stopped).
    Q_PROPERTY(QString endLine READ endLine NOTIFY endLineChanged)
    // The waiting plan as the activity view states it: "Starts Tuesday 3 February at 9:00 · 24 people".
    Q_PROPERTY(QString planLine READ planLine NOTIFY planTextsChanged)
    // A waiting plan's time passed more than a quarter of an hour ago: it starts only when the user says so.
    Q_PROPERTY(bool askingLateStart READ askingLateStart NOTIFY askingLateStartChanged)
    Q_PROPERTY(QString lateStartQuestion READ lateStartQuestion NOTIFY planTextsChanged)
    Q_PROPERTY(QString quitQuestion READ quitQuestion NOTIFY planTextsChanged)
    Q_PROPERTY(QString changeQuestion READ changeQuestion NOTIFY planTextsChanged)
    // Above the message while a plan waits: what it froze.
    Q_PROPERTY(QString planNotice READ planNotice NOTIFY planTextsChanged)
    // The days "Send Later…" offers, today first, and the day and time it proposes: the next start of the
    // sending hours.
    Q_PROPERTY(QStringList laterDays READ laterDays NOTIFY confirmingRunChanged)
    Q_PROPERTY(int proposedLaterDay READ proposedLaterDay NOTIFY confirmingRunChanged)
    Q_PROPERTY(QString proposedLaterTime READ proposedLaterTime NOTIFY confirmingRunChanged)

public:
    // `source`: the people, from above; `optOuts`: who asked not to be texted, so that a run that would
    // text one of them does not start (may be null).
    RunController(Settings &settings, Composer &composer, HistoryAccess &history, Runner &runner, RunSource &source,
        const OptOutCheck *optOuts, Clock &clock, QString planPath = PlanFile::defaultPath(),
        QObject *parent = nullptr);
    ~RunController() override;

    // A plan is late once its time is this far behind.
    static constexpr qint64 kLateAfterSeconds = 15 * 60;
    static constexpr int kLaterDays = 14;

    RunPlan &plan() const;
    RunPlan *planObject() const { return &plan(); }
    bool confirmingRun() const;
    void setConfirmingRun(bool on);

    QString endLine() const;

    // The first failed check as the sentence to show, or nothing when a run may start.
    std::optional<QString> preflight() const;
    Q_INVOKABLE void requestSend();
    QCoro::Task<> requestSendTask();
    Q_INVOKABLE void confirmSend();
    QCoro::Task<> confirmSendTask();
    void startRun();

    // "Send Later…": the same confirm, and the plan waits for `at` instead of starting.
    Q_INVOKABLE void confirmSendLater(int day, const QString &time);
    QCoro::Task<> confirmSendLaterTask(QDateTime at);
    // The time of an offered day and a clock time such as 9:00; invalid when the text is no time.
    Q_INVOKABLE QDateTime laterTime(int day, const QString &time) const;
    // Why that time cannot be chosen, or nothing.
    Q_INVOKABLE QString laterProblem(int day, const QString &time) const;
    QStringList laterDays() const;
    int proposedLaterDay() const;
    QString proposedLaterTime() const;
    // The next start of the sending hours after now; in an hour when they do not read.
    QDateTime nextSendingStart() const;

    QString planLine() const;
    bool askingLateStart() const { return m_askingLateStart; }
    QString lateStartQuestion() const;
    QString quitQuestion() const;
    QString changeQuestion() const;
    QString planNotice() const;
    // The waiting plan now, after the preflight; a refusal keeps it waiting and says why.
    Q_INVOKABLE void startPlanNow();
    // The waiting plan given up; nothing is sent.
    Q_INVOKABLE void cancelPlan();
    // A late plan keeps waiting, for Start Now.
    Q_INVOKABLE void notNow();
    // Takes up a plan kept from an earlier session; start-up awaits it before the run name is proposed.
    QCoro::Task<> restorePlanTask();
    // Completes once plan.json says what the plan is.
    QCoro::Task<> planFileWritten();
    // Checks a plan's time; tests call it after moving the clock, the application every half minute.
    void checkPlanTime();

signals:
    void confirmingRunChanged();
    void planTextsChanged();
    void askingLateStartChanged();
    void planFileSynced();
    void endLineChanged();
    void alertRaised(const QString &message);

private:
    QCoro::Task<> confirmTask(std::optional<QDateTime> at);
    std::optional<QString> preflightPlan() const;
    // The rules the preflight and a plan at its time share: the sending number and the history, then the
    // people (`count` of them checked).
    std::optional<QString> senderProblem(const QString &senderNumber) const;
    std::optional<QString> peopleProblem(const QList<Item> &people, qsizetype count) const;
    RunPlan::Frozen freeze(const QDateTime &at) const;
    bool startPlan();
    void setAskingLateStart(bool on);
    QCoro::Task<> watchPlan();
    QCoro::Task<> syncPlanFile();
    QString whenText(const QDateTime &at) const;

    Settings &m_settings;
    Composer &m_composer;
    HistoryAccess &m_history;
    Runner &m_runner;
    RunSource &m_source;
    const OptOutCheck *m_optOuts;
    Clock &m_clock;
    QString m_planPath;
    bool m_askingLateStart = false;
    // The user answered "Not Now" to the late plan: it waits for Start Now without asking again.
    bool m_lateAnswered = false;
    // plan.json holds, or may hold, this plan.
    bool m_fileHeld = false;
    quint64 m_watchGeneration = 0;
    bool m_fileSyncing = false;
    bool m_fileAgain = false;
    // Last, so it goes first: a write of plan.json on its way finishes.
    Worker m_worker;
};
