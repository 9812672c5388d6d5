#pragma once

#include <QString>
#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>

// Runs one Messages script text and reports what Messages answered.
struct ScriptOutcome
{
    // NoAnswer: Messages kept the script waiting past the answer limit; the text may still have gone out.
    enum Kind { Accepted, Failed, NotPrepared, NoAnswer };
    Kind kind = Accepted;
    // For Failed: the error's message text, when the scripting system gave one.
    std::optional<QString> errorMessage;
};

class ScriptRunner
{
public:
    // How long Messages may keep a script waiting before it answers: its own scripting timeout.
    static constexpr std::chrono::minutes kAnswerLimit { 2 };

    virtual ~ScriptRunner() = default;
    // Completes when Messages has answered; Messages may take seconds, and the caller's thread stays free
    // meanwhile. The script is taken by value: it has to outlive the caller's suspension.
    virtual QCoro::Task<ScriptOutcome> run(QString script) = 0;
};
