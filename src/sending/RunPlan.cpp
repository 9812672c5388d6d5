/*
 * Moves a plan between drafting, waiting and running, and signals what changed. The frozen data is
 * replaced before the stage moves, because its properties are announced through stageChanged and
 * listeners read them at once.
 */
#include "RunPlan.h"

RunPlan::RunPlan(QObject *parent)
    : QObject(parent)
{ }

void RunPlan::setRunName(const QString &name)
{
    if (m_stage == Stage::waiting || m_stage == Stage::running || m_runName == name)
        return;
    m_runName = name;
    emit runNameChanged();
    // Whether the last run is this name's may have changed with it.
    emit stageChanged();
}

void RunPlan::setConfirming(bool on)
{
    if (m_confirming == on)
        return;
    m_confirming = on;
    emit confirmingChanged();
}

void RunPlan::planFor(const Frozen &frozen)
{
    if (m_stage == Stage::running)
        return;
    const bool again = m_stage == Stage::waiting;
    m_frozen = frozen;
    // A refusal belongs to the earlier time, so a new plan starts without one.
    setRefusal(QString());
    setStage(Stage::waiting);
    // A plan made again for another time is still a change of what it shows.
    if (again)
        emit stageChanged();
}

void RunPlan::restore(const QString &runName, const Frozen &frozen)
{
    if (m_stage == Stage::running || m_stage == Stage::waiting)
        return;
    // The name is set directly and before planFor, so listeners to stageChanged already see the
    // plan under its own name.
    if (m_runName != runName) {
        m_runName = runName;
        emit runNameChanged();
    }
    planFor(frozen);
}

void RunPlan::begin(const Frozen &frozen)
{
    m_frozen = frozen;
    setRefusal(QString());
    setStage(Stage::running);
}

void RunPlan::end()
{
    if (m_stage != Stage::running)
        return;
    // Recorded before the stage changes, so holdsLastRun stays true as the run ends. After a run
    // under A, switching to B makes it false, and returning to A makes it true again.
    m_lastRunName = m_runName;
    m_ran = true;
    setStage(Stage::drafting);
}

void RunPlan::cancel()
{
    if (m_stage != Stage::waiting)
        return;
    // Unlike end, which leaves the frozen data readable, this empties it: peopleCount drops to 0
    // and startsAt becomes invalid.
    m_frozen = {};
    setRefusal(QString());
    setStage(Stage::drafting);
}

void RunPlan::setRefusal(const QString &sentence)
{
    if (m_refusal == sentence)
        return;
    m_refusal = sentence;
    emit refusalChanged();
}

void RunPlan::askToChange()
{
    if (m_stage != Stage::waiting || m_askingToChange)
        return;
    m_askingToChange = true;
    emit askingToChangeChanged();
}

void RunPlan::keep()
{
    if (!m_askingToChange)
        return;
    m_askingToChange = false;
    emit askingToChangeChanged();
}

void RunPlan::setStage(Stage stage)
{
    if (m_stage == stage)
        return;
    m_stage = stage;
    // Only a waiting plan has anything to ask about.
    if (stage != Stage::waiting)
        keep();
    emit stageChanged();
}
