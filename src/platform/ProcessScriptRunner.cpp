#include "ProcessScriptRunner.h"

ProcessScriptRunner::ProcessScriptRunner(QString program, QStringList arguments)
    : m_program(std::move(program)), m_arguments(std::move(arguments))
{
}

ScriptOutcome ProcessScriptRunner::run(const QString &)
{
    return {ScriptOutcome::NotPrepared, std::nullopt};
}
