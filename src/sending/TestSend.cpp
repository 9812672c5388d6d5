#include "TestSend.h"

#include "HistoryCheck.h"
#include "MessagesTransport.h"

#include <Clock.h>
#include <HistoryAccess.h>
#include <HistoryTime.h>
#include <MessagesDB.h>
#include <Phone.h>
#include <QPointer>
#include <Settings.h>
#include <qcoro/qcorofuture.h>

TestSend::TestSend(
    Settings &settings, HistoryAccess &history, MessagesTransport &transport, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_history(history)
    , m_transport(transport)
    , m_clock(clock)
{ }

void TestSend::setTestPhone(const QString &phone)
{
    if (m_testPhone == phone)
        return;
    m_testPhone = phone;
    emit testPhoneChanged();
}

void TestSend::setTestResult(const QString &result)
{
    if (m_testResult == result)
        return;
    m_testResult = result;
    emit testResultChanged();
}

void TestSend::setTesting(bool on)
{
    if (m_testing == on)
        return;
    m_testing = on;
    emit testingChanged();
}

void TestSend::testSend()
{
    testSendTask();
}

QCoro::Task<> TestSend::testSendTask()
{
    const std::optional<QString> phone = normalizedPhone(m_testPhone);
    if (!phone) {
        setTestResult(QStringLiteral("Enter a valid phone number."));
        co_return;
    }
    QPointer<TestSend> self(this);
    setTesting(true);
    setTestResult(QStringLiteral("Sending and checking which line it used..."));
    // Taken before sending: the test text's record is the first to the number above the history's highest
    // message at this moment, whatever its date says (an earlier text dated ahead is not it).
    const qint64 since = HistoryTime::fromDateTime(m_clock.now());
    qint64 mark = -1;
    if (m_history.readable()) {
        const QFuture<qint64> marking = m_worker.run(&HistoryCheck::mark);
        mark = co_await marking;
        if (!self)
            co_return;
    }
    try {
        // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
        auto handOver = m_transport.send(*phone, Service::iMessage, QStringLiteral("Test from Parlane."));
        co_await handOver;
    } catch (const SendError &e) {
        setTestResult(e.description());
        setTesting(false);
        co_return;
    }
    if (!self)
        co_return;
    if (!m_history.readable()) {
        setTestResult(m_history.needsFullDiskAccess()
                ? QStringLiteral("Sent. Turn on Full Disk Access to see which line it used.")
                : QStringLiteral("Sent. ") + m_history.historyError());
        setTesting(false);
        co_return;
    }
    const std::optional<SentRecord> record
        = co_await MessagesDB::waitForRecord(m_worker, m_clock, *phone, since, m_settings.config().verifyWait, mark);
    if (!self)
        co_return;
    if (!record) {
        setTestResult(QStringLiteral("Sent, but Messages hasn't recorded it yet. Check the thread."));
    } else if (record->error != 0) {
        setTestResult(
            QStringLiteral("Messages reported error %1. That number may not have iMessage.").arg(record->error));
    } else {
        const QString line = record->line.isEmpty() ? QStringLiteral("an unknown line") : displayPhone(record->line);
        const QString sender = m_settings.config().senderNumber;
        const QString verdict = sender.isEmpty() || sameLine(sender, record->line)
            ? QStringLiteral("That matches your sending number.")
            : QStringLiteral("That is NOT your sending number.");
        setTestResult(QStringLiteral("Sent by ") + record->service + QStringLiteral(" from ") + line
            + QStringLiteral(". ") + verdict);
    }
    setTesting(false);
}
