#pragma once

#include "Item.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

// A run from its draft to its end: the one place the run name lives. As a draft it is only the run name
// the list is read under; a confirm freezes the list, the people with their texts, the sending number and
// when it starts, and the runner executes what was frozen. Once the run ends the plan is a draft again
// under the same name, which keeps knowing that the last run went under it. A plan for later waits in the
// data folder until its time.
class RunPlan : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString runName READ runName WRITE setRunName NOTIFY runNameChanged)
    Q_PROPERTY(Stage stage READ stage NOTIFY stageChanged)
    // The confirm sheet is open: the draft is about to be frozen.
    Q_PROPERTY(bool confirming READ confirming WRITE setConfirming NOTIFY confirmingChanged)
    Q_PROPERTY(bool waiting READ waiting NOTIFY stageChanged)
    // The run the runner shows (running, or ended) went under the current run name.
    Q_PROPERTY(bool holdsLastRun READ holdsLastRun NOTIFY stageChanged)
    Q_PROPERTY(QDateTime startsAt READ startsAt NOTIFY stageChanged)
    Q_PROPERTY(int peopleCount READ peopleCount NOTIFY stageChanged)
    Q_PROPERTY(QString listName READ listName NOTIFY stageChanged)
    Q_PROPERTY(QString message READ message NOTIFY stageChanged)
    // An edit of what a waiting plan froze (the list, the checks, the message) was tried: the window asks
    // whether to change the plan.
    Q_PROPERTY(bool askingToChange READ askingToChange NOTIFY askingToChangeChanged)
    // Why a waiting plan did not start at its time; empty otherwise.
    Q_PROPERTY(QString refusal READ refusal NOTIFY refusalChanged)

public:
    enum class Stage { drafting, waiting, running };
    Q_ENUM(Stage)

    // What a confirm freezes.
    struct Frozen
    {
        QString listId;
        QString listName;
        QString message;
        // The sending number the texts leave from.
        QString channel;
        QList<Item> people;
        // Invalid: at once.
        QDateTime startsAt;

        bool operator==(const Frozen &) const = default;
    };

    explicit RunPlan(QObject *parent = nullptr);

    QString runName() const { return m_runName; }
    // Ignored while a plan waits or runs: what they send belongs to the name they were made under.
    void setRunName(const QString &name);

    Stage stage() const { return m_stage; }
    bool confirming() const { return m_confirming; }
    void setConfirming(bool on);
    bool waiting() const { return m_stage == Stage::waiting; }
    bool holdsLastRun() const { return m_stage == Stage::running || (m_ran && m_lastRunName == m_runName); }
    const Frozen &frozen() const { return m_frozen; }
    QDateTime startsAt() const { return m_frozen.startsAt; }
    int peopleCount() const { return int(m_frozen.people.size()); }
    QString listName() const { return m_frozen.listName; }
    QString message() const { return m_frozen.message; }
    QString refusal() const { return m_refusal; }

    // A confirm for later: the plan waits until its time. Not while a run goes.
    void planFor(const Frozen &frozen);
    // A plan kept from an earlier session, with the name it was made under.
    void restore(const QString &runName, const Frozen &frozen);
    // The runner takes the plan up: frozen until the run ends.
    void begin(const Frozen &frozen);
    void end();
    // A waiting plan given up: back to a draft under the same run name.
    void cancel();
    void setRefusal(const QString &sentence);

    bool askingToChange() const { return m_askingToChange; }
    // Asked by whatever would change what a waiting plan froze; nothing when no plan waits.
    Q_INVOKABLE void askToChange();
    // The plan stays as it is.
    Q_INVOKABLE void keep();

signals:
    void runNameChanged();
    void stageChanged();
    void confirmingChanged();
    void refusalChanged();
    void askingToChangeChanged();

private:
    void setStage(Stage stage);

    QString m_runName;
    Stage m_stage = Stage::drafting;
    bool m_confirming = false;
    bool m_askingToChange = false;
    Frozen m_frozen;
    // Which name the last run went under: its progress and end line belong to that name, also after
    // another list was looked at in between.
    QString m_lastRunName;
    bool m_ran = false;
    QString m_refusal;
};
