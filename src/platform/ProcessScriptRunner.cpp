#include "ProcessScriptRunner.h"

#include <QProcess>
#include <QRegularExpression>

namespace {

// Long enough for any real answer; Messages' own scripting timeout is two minutes.
constexpr int kAnswerTimeoutMs = 120 * 1000;

// osascript's report of a failed script: "157:259: execution error: <message> (<number>)"; compile
// failures say "syntax error" instead. The message is what the user is shown.
std::optional<QString> errorMessage(const QString &stderrText)
{
    static const QRegularExpression line(
        QStringLiteral("^(?:-?\\d+:-?\\d+: )?(?:execution|syntax) error: (.*?)(?: \\((-?\\d+)\\))?$"));
    const QStringList lines = stderrText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QRegularExpressionMatch m = line.match(it->trimmed());
        if (m.hasMatch()) {
            const QString message = m.captured(1).trimmed();
            if (!message.isEmpty())
                return message;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

ProcessScriptRunner::ProcessScriptRunner(QString program, QStringList arguments)
    : m_program(std::move(program))
    , m_arguments(std::move(arguments))
{ }

ScriptOutcome ProcessScriptRunner::run(const QString &script)
{
    QProcess process;
    process.setProgram(m_program);
    process.setArguments(m_arguments);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted())
        return { ScriptOutcome::NotPrepared, std::nullopt };
    process.write(script.toUtf8());
    process.closeWriteChannel();
    if (!process.waitForFinished(kAnswerTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return { ScriptOutcome::Failed, std::nullopt };
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return { ScriptOutcome::Accepted, std::nullopt };
    return { ScriptOutcome::Failed, errorMessage(QString::fromUtf8(process.readAllStandardError())) };
}
