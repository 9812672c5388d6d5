#pragma once

#include "Scenario.h"
#include "ScriptError.h"

#include <QString>
#include <optional>

class HistoryWriter;

// Messages as the substitute plays it, for one script: refuses it, or records the text in the history as a
// message from the user that is not sent yet and tells how and when it is to settle. Settling itself is the
// caller's business (a detached settler process, or the tests' virtual clock).
class ScriptReceiver
{
public:
    struct Accepted
    {
        qint64 rowid = 0;
        QString handle;
        QString service;
        QString text;
        QString line;
        std::chrono::milliseconds settleAfter { 0 };
        std::optional<Scenario::Settlement> settlement; // nothing: it never settles
        // Recorded, and yet the script's answer is this error (the rule's recordedDespiteError).
        std::optional<ScriptError> error;
        std::optional<Scenario::Reply> reply; // what the recipient writes back, and when
    };

    ScriptReceiver(HistoryWriter &writer, const Scenario &scenario);

    // How long Messages takes over a script before it answers: its recipient's rule's handOverDelay (none for
    // a script that does not read).
    static std::chrono::milliseconds handOverDelay(const Scenario &scenario, const QString &script);
    // `date` is the history date the message is recorded with. Throws ScriptError when refused; a history
    // that cannot be written throws std::runtime_error.
    Accepted receive(const QString &script, qint64 date);

private:
    HistoryWriter &m_writer;
    const Scenario &m_scenario;
};
