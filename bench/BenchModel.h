#pragma once

#include "BenchData.h"

#include <AppModel.h>
#include <Composer.h>
#include <FirstStartFlow.h>
#include <HistoryAccess.h>
#include <RecipientsController.h>
#include <RunController.h>
#include <Runner.h>
#include <TestSend.h>
#include <CountingKeepAwake.h>
#include <FakeScriptRunner.h>
#include <FixedAliasSource.h>
#include <ManualClock.h>
#include <QTimeZone>
#include <RecordingWorkspace.h>
#include <SequenceRandomSource.h>
#include <memory>

// A model over one of the generated homes: the real address-book store and history reader, the settings a
// user with a chosen list and sending number has, and fakes at the seams nothing here exercises (scripts,
// aliases, wake lock, workspace). Time is virtual.
class BenchModel
{
public:
    // Points the data folder and the history at the home of `people`, writes its settings afresh and makes
    // the model. The chosen list is "All Contacts" under the run name BenchData::listBatch().
    BenchModel(const BenchData &data, int people);
    ~BenchModel();

    AppModel &model() { return *m_model; }
    // A new model with a new store, as after a restart: nothing of the address book is cached.
    AppModel &restart();
    // Checks about half of the usable people and gives every tenth a note, as a list in use has; loads
    // the list first when it is not loaded. Written to the settings file once.
    void pickPeople();

    QString home() const { return m_home; }

private:
    QString m_home;
    ManualClock m_clock { QDateTime(QDate(2025, 3, 9), QTime(11, 0), QTimeZone::utc()) };
    SequenceRandomSource m_random;
    FakeScriptRunner m_scripts;
    FixedAliasSource m_aliases;
    CountingKeepAwake m_keepAwake;
    RecordingWorkspace m_workspace;
    std::unique_ptr<AppModel> m_model;
};
