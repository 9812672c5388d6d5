#include "ScriptReceiver.h"

#include "HistoryWriter.h"
#include "ScriptParser.h"

#include <QUuid>

namespace {

QString accountId(const QString &service)
{
    static const QUuid ns(QStringLiteral("{5d0c2b8e-6f7a-4c1e-9a53-2f1e8b7c4d10}"));
    return QUuid::createUuidV5(ns, service).toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

ScriptReceiver::ScriptReceiver(HistoryWriter &writer, const Scenario &scenario)
    : m_writer(writer)
    , m_scenario(scenario)
{ }

std::chrono::milliseconds ScriptReceiver::handOverDelay(const Scenario &scenario, const QString &script)
{
    try {
        return scenario.ruleFor(ScriptParser::parse(script).handle).handOverDelay;
    } catch (const ScriptError &) {
        return std::chrono::milliseconds(0);
    }
}

ScriptReceiver::Accepted ScriptReceiver::receive(const QString &script, qint64 date)
{
    const ScriptParser::Send send = ScriptParser::parse(script);
    const Scenario::Rule rule = m_scenario.ruleFor(send.handle);
    std::optional<ScriptError> refusal;
    if (rule.scriptError) {
        const QString message = !rule.scriptError->isEmpty()
            ? *rule.scriptError
            : QStringLiteral("Messages got an error: Can’t get participant \"%1\" of account id \"%2\".")
                  .arg(send.handle, accountId(send.service));
        refusal = ScriptError(ScriptError::Execution, send.sendStart, send.sendEnd, message, rule.scriptErrorNumber);
        if (!rule.recordedDespiteError)
            throw *refusal;
    }

    HistoryWriter::Message m;
    m.handle = send.handle;
    m.service = send.service;
    m.text = send.text;
    m.line = m_scenario.lineFor(rule);
    if (rule.lineForm == Scenario::Rule::LineForm::Tel)
        m.line = QStringLiteral("tel:") + m.line;
    m.noLine = rule.lineForm == Scenario::Rule::LineForm::None;
    m.withoutHandle = rule.withoutHandle;
    m.fromMe = true;
    m.date = date + std::chrono::nanoseconds(rule.dateShift).count();
    Accepted out;
    out.rowid = m_writer.insertMessage(m);
    out.handle = send.handle;
    out.service = send.service;
    out.text = send.text;
    out.line = m.noLine ? QString() : m.line;
    out.settleAfter = rule.settleAfter;
    out.settlement = Scenario::settlement(rule, send.service);
    out.error = refusal;
    out.reply = rule.reply;
    return out;
}
