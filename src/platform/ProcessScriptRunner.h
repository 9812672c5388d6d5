#pragma once

#include "ScriptRunner.h"

#include <QStringList>
#include <chrono>

// Runs a Messages script through a program that reads it on standard input and answers the way
// `osascript -` does: exit 0 when accepted, else "…: execution error: <message> (<number>)" on standard
// error. On Linux the program is the Messages substitute; on macOS the same class can run osascript.
// The program runs while the calling thread goes on with its events; an answer that takes longer than
// `answerLimit` (by default Messages' own scripting timeout) is no answer, and the program is killed.
class ProcessScriptRunner : public ScriptRunner
{
public:
    explicit ProcessScriptRunner(
        QString program, QStringList arguments = {}, std::chrono::milliseconds answerLimit = kAnswerLimit);
    QCoro::Task<ScriptOutcome> run(QString script) override;

private:
    QString m_program;
    QStringList m_arguments;
    std::chrono::milliseconds m_answerLimit;
};
