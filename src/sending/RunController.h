#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class Composer;
class HistoryAccess;
class OptOutCheck;
class RunSource;
class Runner;
class Settings;

// The road from the Send button to a started run: the run name, the checks before a run, the confirm
// sheet's state, and the start itself.
class RunController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString runName READ runName WRITE setRunName NOTIFY runNameChanged)
    Q_PROPERTY(bool confirmingRun READ confirmingRun WRITE setConfirmingRun NOTIFY confirmingRunChanged)
    // How the last run finished, counting what needs a look; empty unless a run under the current name
    // finished (not stopped).
    Q_PROPERTY(QString endLine READ endLine NOTIFY endLineChanged)

public:
    RunController(
        Settings &settings, Composer &composer, HistoryAccess &history, Runner &runner, QObject *parent = nullptr);

    // The people come from above; set once by the application before the first send.
    void setSource(RunSource *source) { m_source = source; }
    // Who asked not to be texted; a run that would text one of them does not start. May stay null.
    void setOptOutCheck(const OptOutCheck *check) { m_optOuts = check; }

    QString runName() const { return m_runName; }
    void setRunName(const QString &name);
    bool confirmingRun() const { return m_confirmingRun; }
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
    void runNameChanged();
    void confirmingRunChanged();
    void endLineChanged();
    void alertRaised(const QString &message);

private:
    Settings &m_settings;
    Composer &m_composer;
    HistoryAccess &m_history;
    Runner &m_runner;
    RunSource *m_source = nullptr;
    const OptOutCheck *m_optOuts = nullptr;
    QString m_runName;
    bool m_confirmingRun = false;
};
