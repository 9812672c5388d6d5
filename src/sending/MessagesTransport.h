#pragma once

#include "SendError.h"
#include "Service.h"

#include <QString>
#include <qcoro/qcorotask.h>

class ScriptRunner;

// Hands one text to Messages by script. Knows nothing of runs; reports only whether Messages accepted it.
class MessagesTransport
{
public:
    explicit MessagesTransport(ScriptRunner &runner);

    // Completes when Messages accepted the script; otherwise the awaiting coroutine gets a SendError.
    QCoro::Task<> send(QString phone, Service service, QString text);

    static QString script(const QString &phone, Service service, const QString &text);
    static QString escape(const QString &s);

private:
    ScriptRunner &m_runner;
};
