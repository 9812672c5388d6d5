#pragma once

#include "CountingKeepAwake.h"
#include "FakeScriptRunner.h"
#include "FixedAliasSource.h"
#include "MemoryContactStore.h"
#include "RecordingWorkspace.h"
#include "SequenceRandomSource.h"
#include "TestHome.h"

#include <AppModel.h>
#include <Composer.h>
#include <FirstStartFlow.h>
#include <HistoryAccess.h>
#include <RecipientsController.h>
#include <ReplyTracker.h>
#include <RunController.h>
#include <Runner.h>
#include <Settings.h>
#include <TestSend.h>
#include <qcoro/qcorotask.h>
#include <ManualClock.h>
#include <QCoreApplication>
#include <QThreadPool>
#include <QTimeZone>
#include <memory>

// A model wired to fakes at every seam, in a fresh home. Configure `store` before calling makeModel().
struct ModelFixture
{
    TestHome home;
    ManualClock clock{QDateTime(QDate(2025, 3, 9), QTime(11, 0), QTimeZone::utc())};
    SequenceRandomSource random;
    FakeScriptRunner scripts;
    FixedAliasSource aliases;
    CountingKeepAwake keepAwake;
    RecordingWorkspace workspace;
    MemoryContactStore *store = nullptr; // owned by the model once made
    std::unique_ptr<MemoryContactStore> pendingStore = std::make_unique<MemoryContactStore>();
    std::unique_ptr<AppModel> model;

    ModelFixture() { store = pendingStore.get(); }
    // Work still coming back from worker threads (a run log re-checked after a list read, say) is let
    // finish first, so no coroutine is left waiting for an event that never comes.
    // A read still running on a worker (a list read that the last change started) must end before the model,
    // and the store it reads, go away.
    ~ModelFixture()
    {
        ManualClock::drain();
        // A fixture that outlives the application (the window's tests keep one to the end) finds no pool.
        if (QThreadPool *workers = QCoreApplication::instance() ? QThreadPool::globalInstance() : nullptr)
            workers->waitForDone();
        ManualClock::drain();
        model.reset();
    }
    AppModel &makeModel()
    {
        model = std::make_unique<AppModel>(
            AppModel::Environment{&clock, &random, &scripts, &aliases, &keepAwake, &workspace}, std::move(pendingStore));
        // No run may go before the opt-outs are read (a file read on a worker); tests begin once they are, as
        // a user's first Send comes long after.
        QCoro::waitFor(model->replies()->loadTask());
        return *model;
    }
};
