#pragma once

#include <QList>
#include <QStringList>
#include <ScriptRunner.h>
#include <functional>

// Records every script; answers from a queue of outcomes, else from `decide` when set, else accepted. A hook
// runs for each accepted script, so a test can make it appear in a fixture history.
class FakeScriptRunner : public ScriptRunner
{
public:
    ScriptOutcome run(const QString &script) override
    {
        scripts.append(script);
        const ScriptOutcome outcome = !answers.isEmpty() ? answers.takeFirst()
            : decide                                     ? decide(script)
                                                         : ScriptOutcome {};
        if (outcome.kind == ScriptOutcome::Accepted && onAccepted)
            onAccepted(script);
        return outcome;
    }

    QStringList scripts;
    QList<ScriptOutcome> answers;
    std::function<void(const QString &script)> onAccepted;
    // Answers a script when no queued answer is left (SimulatedMessages plays Messages through it).
    std::function<ScriptOutcome(const QString &script)> decide;
};
