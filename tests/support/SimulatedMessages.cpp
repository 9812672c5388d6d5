#include "SimulatedMessages.h"

#include "FakeScriptRunner.h"

#include <HistoryTime.h>
#include <ManualClock.h>
#include <MessagesDB.h>
#include <ScriptReceiver.h>
#include <stdexcept>

struct SimulatedMessages::State
{
    State(ManualClock &c, FakeScriptRunner &r, const QString &path)
        : clock(c)
        , runner(r)
        , writer(path)
        , receiver(writer, scenario)
    { }
    ManualClock &clock;
    FakeScriptRunner &runner;
    Scenario scenario;
    HistoryWriter writer;
    ScriptReceiver receiver;
    QList<Send> sends;
};

SimulatedMessages::SimulatedMessages(ManualClock &clock, FakeScriptRunner &runner, const QString &historyPath)
    : m_state(std::make_shared<State>(clock, runner, historyPath.isEmpty() ? MessagesDB::location() : historyPath))
{
    m_state->runner.decide = [weak = std::weak_ptr<State>(m_state)](const QString &script) -> ScriptOutcome {
        const auto state = weak.lock();
        if (!state)
            return {};
        ScriptReceiver::Accepted accepted;
        try {
            accepted = state->receiver.receive(script, HistoryTime::fromDateTime(state->clock.now()));
        } catch (const ScriptError &e) {
            return { ScriptOutcome::Failed, e.message() };
        }
        state->sends.append({ accepted.rowid, accepted.handle, accepted.service, accepted.text, accepted.line,
            state->clock.now(), std::nullopt });
        if (accepted.settlement)
            settleLater(state, state->clock, int(state->sends.size() - 1), accepted.settleAfter, *accepted.settlement);
        if (accepted.reply)
            replyLater(state, state->clock, accepted, *accepted.reply);
        if (accepted.error)
            return { ScriptOutcome::Failed, accepted.error->message() };
        return {};
    };
    m_state->runner.clock = &clock;
    m_state->runner.handOverOf = [weak = std::weak_ptr<State>(m_state)](const QString &script) {
        const auto state = weak.lock();
        return state ? ScriptReceiver::handOverDelay(state->scenario, script) : std::chrono::milliseconds(0);
    };
}

SimulatedMessages::~SimulatedMessages()
{
    m_state->runner.decide = nullptr;
    m_state->runner.handOverOf = nullptr;
}

void SimulatedMessages::setLine(const QString &line)
{
    m_state->scenario.lines = QStringList { line };
}

SimulatedMessages::Rule &SimulatedMessages::defaults()
{
    return m_state->scenario.defaults;
}

SimulatedMessages::Rule &SimulatedMessages::when(const QString &number)
{
    auto &rules = m_state->scenario.recipients;
    if (!rules.contains(number))
        rules.insert(number, m_state->scenario.defaults);
    return rules[number];
}

const QList<SimulatedMessages::Send> &SimulatedMessages::sends() const
{
    return m_state->sends;
}

int SimulatedMessages::unsettled() const
{
    int n = 0;
    for (const Send &s : m_state->sends) {
        if (!s.settledAt)
            ++n;
    }
    return n;
}

HistoryWriter &SimulatedMessages::writer()
{
    return m_state->writer;
}

QCoro::Task<> SimulatedMessages::replyLater(
    std::weak_ptr<State> weak, ManualClock &clock, ScriptReceiver::Accepted accepted, Scenario::Reply reply)
{
    co_await clock.sleep(reply.after);
    const auto state = weak.lock();
    if (!state)
        co_return;
    HistoryWriter::Message m;
    m.handle = accepted.handle;
    m.service = accepted.service;
    m.line = accepted.line;
    m.fromMe = false;
    m.delivered = true;
    m.date = HistoryTime::fromDateTime(clock.now());
    m.noText = !reply.text;
    m.text = reply.text.value_or(QString());
    state->writer.insertMessage(m);
}

QCoro::Task<> SimulatedMessages::settleLater(std::weak_ptr<State> weak, ManualClock &clock, int index,
    std::chrono::milliseconds after, Scenario::Settlement outcome)
{
    co_await clock.sleep(after);
    const auto state = weak.lock();
    if (!state)
        co_return;
    SimulatedMessages::Send &send = state->sends[index];
    state->writer.settle(send.rowid, outcome.sent, outcome.delivered, outcome.error);
    send.settledAt = clock.now();
}
