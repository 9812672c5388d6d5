#pragma once

#include <QString>
#include <optional>

// Runs one Messages script text and reports what Messages answered.
struct ScriptOutcome
{
    enum Kind { Accepted, Failed, NotPrepared };
    Kind kind = Accepted;
    // For Failed: the error's message text, when the scripting system gave one.
    std::optional<QString> errorMessage;
};

class ScriptRunner
{
public:
    virtual ~ScriptRunner() = default;
    // Blocks until Messages has answered.
    virtual ScriptOutcome run(const QString &script) = 0;
};
