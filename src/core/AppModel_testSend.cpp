#include "AppModel.h"

#include <Clock.h>
#include <HistoryTime.h>
#include <MessagesDB.h>
#include <Phone.h>

void AppModel::testSend()
{
    testSendTask();
}

QCoro::Task<> AppModel::testSendTask()
{
    const std::optional<QString> phone = normalizedPhone(m_testPhone);
    if (!phone) {
        setTestResult(QStringLiteral("Enter a valid phone number."));
        co_return;
    }
    setTesting(true);
    setTestResult(QStringLiteral("Sending and checking which line it used..."));
    // Taken before sending, so the test text's own record is at or after it.
    const qint64 since = HistoryTime::fromDateTime(m_env.clock->now());
    try {
        co_await m_transport->send(*phone, Service::iMessage, QStringLiteral("Test from Parlane."));
    } catch (const SendError &e) {
        setTestResult(e.description());
        setTesting(false);
        co_return;
    }
    if (!m_dbOK) {
        setTestResult(QStringLiteral("Sent. Turn on Full Disk Access to see which line it used."));
        setTesting(false);
        co_return;
    }
    const std::optional<SentRecord> record
        = co_await MessagesDB::waitForRecord(*m_env.clock, *phone, since, m_config.verifyWait);
    if (!record) {
        setTestResult(QStringLiteral("Sent, but Messages hasn't recorded it yet. Check the thread."));
    } else if (record->error != 0) {
        setTestResult(
            QStringLiteral("Messages reported error %1. That number may not have iMessage.").arg(record->error));
    } else {
        const QString line = record->line.isEmpty() ? QStringLiteral("an unknown line") : displayPhone(record->line);
        const QString sender = m_config.senderNumber;
        const QString verdict = sender.isEmpty() || sender == record->line
            ? QStringLiteral("That matches your sending number.")
            : QStringLiteral("That is NOT your sending number.");
        setTestResult(QStringLiteral("Sent by ") + record->service + QStringLiteral(" from ") + line
            + QStringLiteral(". ") + verdict);
    }
    setTesting(false);
}
