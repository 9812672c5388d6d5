#pragma once

#include <Clock.h>
#include <QList>
#include <QStringList>
#include <ScriptRunner.h>
#include <chrono>
#include <functional>

// Records every script as it arrives; answers from a queue of outcomes, else from `decide` when set, else
// accepted. A hook runs for each accepted script, so a test can make it appear in a fixture history.
//
// Answers at once, unless given a hand-over time: then it takes that long on the given clock, as a slow
// Messages does, before it answers (the queue, `decide` and the hook all come at the answer).
class FakeScriptRunner : public ScriptRunner
{
public:
    QCoro::Task<ScriptOutcome> run(QString script) override
    {
        scripts.append(script);
        const std::chrono::milliseconds takes = handOverOf ? handOverOf(script) : handOver;
        if (clock && takes.count() > 0) {
            ++answering;
            co_await clock->sleep(takes);
            --answering;
        }
        const ScriptOutcome outcome = !answers.isEmpty() ? answers.takeFirst()
            : decide                                     ? decide(script)
                                                         : ScriptOutcome {};
        if (outcome.kind == ScriptOutcome::Accepted && onAccepted)
            onAccepted(script);
        co_return outcome;
    }

    void setHandOver(Clock &on, std::chrono::milliseconds takes)
    {
        clock = &on;
        handOver = takes;
    }

    QStringList scripts;
    QList<ScriptOutcome> answers;
    std::function<void(const QString &script)> onAccepted;
    // Answers a script when no queued answer is left (SimulatedMessages plays Messages through it).
    std::function<ScriptOutcome(const QString &script)> decide;

    Clock *clock = nullptr;
    std::chrono::milliseconds handOver { 0 };
    // A hand-over time per script, instead of `handOver` (SimulatedMessages takes it from its rules).
    std::function<std::chrono::milliseconds(const QString &script)> handOverOf;
    // Scripts taken and not answered yet.
    int answering = 0;
};
