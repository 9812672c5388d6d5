#pragma once

#include <HistoryWriter.h>
#include <QDateTime>
#include <QList>
#include <QString>
#include <Scenario.h>
#include <ScriptReceiver.h>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class FakeScriptRunner;
class ManualClock;

// Messages, in-process and on virtual time, for tests of everything that sends. It answers the scripts a
// FakeScriptRunner receives and writes what Messages would into the test home's history:
//
//     ModelFixture f;                                   // or any ManualClock + FakeScriptRunner + TestHome
//     SimulatedMessages sim(f.clock, f.scripts);        // creates the history at MessagesDB::location()
//     sim.setLine("+15559876543");                      // the user's line texts leave from
//     sim.defaults().settleAfter = 5s;                  // every recipient without a rule of their own
//     sim.when("+15551230001").iMessageError = 22;      // error 22 on iMessage, fine by SMS
//     sim.when("+15551230002").outcome = SimulatedMessages::Rule::Outcome::Sent;   // sent, never delivered
//     sim.when("+15551230003").line = "+15550104477";   // goes out on another of the user's lines
//     sim.when("+15551230004").outcome = SimulatedMessages::Rule::Outcome::Never;  // stays unsent
//     sim.when("+15551230005").scriptError = "Messages got an error: …";  // refused right away
//     sim.when("+15551230006").handOverDelay = 3s;      // Messages takes 3 s to answer the script
//     sim.when("+15551230007").reply = Scenario::Reply { 20s, "Stop" };  // writes back 20 s after the text
//
// when() starts a recipient's rule as a copy of defaults(), so change the defaults first.
//
// Timing, exactly: a script accepted at virtual time T is recorded at once with date T (history time), not
// sent and not delivered, on the rule's line. Unless the rule never settles, it is settled at exactly
// T + settleAfter (default 3 s): sent and delivered, only sent, or the error code for the service it went on.
// The settling sleeps on the clock from the moment of the send, so at a tie with a sleeper that went to
// sleep after the send (a poll 2 s later, say) the settling comes first and the poll sees it. A script the
// substitute cannot read, and a rule's scriptError, fail the send at once and record nothing. A rule's
// handOverDelay holds the answer back that long on the clock; the text is recorded (or refused) when the
// answer comes, and T above is that moment.
//
// Answers queued in FakeScriptRunner::answers still come first and bypass the simulation (nothing is
// recorded for them), so a test can make Messages accept a text it then never records.
class SimulatedMessages
{
public:
    using Rule = Scenario::Rule;

    struct Send
    {
        qint64 rowid = 0;
        QString handle;
        QString service; // "iMessage" or "SMS"
        QString text;
        QString line;
        QDateTime at;
        std::optional<QDateTime> settledAt;
    };

    SimulatedMessages(ManualClock &clock, FakeScriptRunner &runner, const QString &historyPath = QString());
    ~SimulatedMessages();
    SimulatedMessages(const SimulatedMessages &) = delete;
    SimulatedMessages &operator=(const SimulatedMessages &) = delete;

    void setLine(const QString &line);
    // The rule for every recipient without a rule of their own.
    Rule &defaults();
    // The rule for one number (matched as written, else by its normalised form), made from defaults() when new.
    Rule &when(const QString &number);

    // Every text recorded so far, in order.
    const QList<Send> &sends() const;
    int unsettled() const;
    // The history, for seeding older conversations or reading back what was written.
    HistoryWriter &writer();

private:
    struct State;
    // Holds only a weak reference, so a simulation that is gone by the time the clock reaches the settling
    // leaves the history alone.
    static QCoro::Task<> settleLater(std::weak_ptr<State> weak, ManualClock &clock, int index,
        std::chrono::milliseconds after, Scenario::Settlement outcome);
    static QCoro::Task<> replyLater(
        std::weak_ptr<State> weak, ManualClock &clock, ScriptReceiver::Accepted accepted, Scenario::Reply reply);
    std::shared_ptr<State> m_state;
};
