#pragma once

#include "SendError.h"
#include "Service.h"

#include <QString>

class ScriptRunner;

// Hands one text to Messages by script. Knows nothing of runs; reports only whether Messages accepted it.
class MessagesTransport
{
public:
    explicit MessagesTransport(ScriptRunner &runner);

    // Returns when Messages accepted the script; throws SendError otherwise.
    void send(const QString &phone, Service service, const QString &text);

    static QString script(const QString &phone, Service service, const QString &text);
    static QString escape(const QString &s);

private:
    ScriptRunner &m_runner;
};
