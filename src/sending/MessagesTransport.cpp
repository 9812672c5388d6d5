#include "MessagesTransport.h"

#include <ScriptRunner.h>

MessagesTransport::MessagesTransport(ScriptRunner &runner)
    : m_runner(runner)
{ }

QString MessagesTransport::escape(const QString &s)
{
    QString out = s;
    out.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    out.replace(QLatin1String("\""), QLatin1String("\\\""));
    return out;
}

QString MessagesTransport::script(const QString &phone, Service service, const QString &text)
{
    return QStringLiteral("tell application \"Messages\"\n    set targetAccount to 1st account whose service type = ")
        + serviceRawValue(service) + QStringLiteral("\n    set targetParticipant to participant \"") + escape(phone)
        + QStringLiteral("\" of targetAccount\n    send \"") + escape(text)
        + QStringLiteral("\" to targetParticipant\nend tell");
}

QCoro::Task<> MessagesTransport::send(QString phone, Service service, QString text)
{
    const ScriptOutcome outcome = co_await m_runner.run(script(phone, service, text));
    switch (outcome.kind) {
    case ScriptOutcome::Accepted:
        co_return;
    case ScriptOutcome::NotPrepared:
        throw SendError(QStringLiteral("Couldn't prepare the Messages script."));
    case ScriptOutcome::Failed:
        throw SendError(outcome.errorMessage.value_or(QStringLiteral("Messages reported an error.")));
    case ScriptOutcome::NoAnswer:
        throw SendError(QStringLiteral("Messages didn't answer in %1 minutes.")
                            .arg(std::chrono::duration_cast<std::chrono::minutes>(ScriptRunner::kAnswerLimit).count()));
    }
}
