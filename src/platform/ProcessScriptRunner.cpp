#include "ProcessScriptRunner.h"

#include "NextSignal.h"
#include "NextTurn.h"

#include <QProcess>
#include <QRegularExpression>

using namespace std::chrono_literals;

namespace {

// A killed program is gone at once; this only bounds the wait for the system to say so.
constexpr std::chrono::milliseconds kKillTimeout = 5s;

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

// One signal for "the program is over": QProcess says `finished` for a program that ran, but only
// `errorOccurred` for one that never started.
class ProcessEnd : public QObject
{
    Q_OBJECT

public:
    explicit ProcessEnd(QProcess &process)
    {
        connect(&process, &QProcess::finished, this, &ProcessEnd::end);
        connect(&process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                end();
        });
    }
    bool over() const { return m_over; }

signals:
    void ended();

private:
    void end()
    {
        if (m_over)
            return;
        m_over = true;
        emit ended();
    }
    bool m_over = false;
};

namespace {

QCoro::Task<bool> ended(ProcessEnd &end, std::chrono::milliseconds timeout)
{
    if (end.over())
        co_return true;
    // The limit and the program's end can come in one turn (a busy machine, a process stopped and continued):
    // the first of them decides, and the other reaches nothing.
    co_return co_await NextSignal(&end, &ProcessEnd::ended, timeout);
}

} // namespace

ProcessScriptRunner::ProcessScriptRunner(QString program, QStringList arguments, std::chrono::milliseconds answerLimit)
    : m_program(std::move(program))
    , m_arguments(std::move(arguments))
    , m_answerLimit(answerLimit)
{ }

QCoro::Task<ScriptOutcome> ProcessScriptRunner::run(QString script)
{
    QProcess process;
    ProcessEnd end(process);
    process.setProgram(m_program);
    process.setArguments(m_arguments);
    process.start(QIODevice::ReadWrite);
    // QProcess holds the text until the program runs, and drops it for one that never does.
    process.write(script.toUtf8());
    process.closeWriteChannel();

    const bool answered = co_await ended(end, m_answerLimit);
    if (!answered) {
        process.kill();
        co_await ended(end, kKillTimeout);
    }
    // The wake-up from `ended` is delivered to the process's watcher; both may only go once that delivery
    // is over.
    co_await NextTurn {};

    if (!answered)
        co_return ScriptOutcome { ScriptOutcome::NoAnswer, std::nullopt };
    if (process.error() == QProcess::FailedToStart)
        co_return ScriptOutcome { ScriptOutcome::NotPrepared, std::nullopt };
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        co_return ScriptOutcome { ScriptOutcome::Accepted, std::nullopt };
    co_return ScriptOutcome { ScriptOutcome::Failed, errorMessage(QString::fromUtf8(process.readAllStandardError())) };
}

#include "ProcessScriptRunner.moc"
