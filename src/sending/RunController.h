#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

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

public:
    // `source`: the people, from above; `optOuts`: who asked not to be texted, so that a run that would
    // text one of them does not start (may be null).
    RunController(Settings &settings, Composer &composer, HistoryAccess &history, Runner &runner, RunSource &source,
        const OptOutCheck *optOuts, QObject *parent = nullptr);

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

signals:
    void confirmingRunChanged();
    void endLineChanged();
    void alertRaised(const QString &message);

private:
    Settings &m_settings;
    Composer &m_composer;
    HistoryAccess &m_history;
    Runner &m_runner;
    RunSource &m_source;
    const OptOutCheck *m_optOuts;
};
