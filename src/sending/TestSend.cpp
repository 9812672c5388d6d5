#include "TestSend.h"

#include "HistoryCheck.h"
#include "MessageChannel.h"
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
    if (m_channel) {
        co_await throughChannel(*phone);
        co_return;
    }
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

QCoro::Task<> TestSend::throughChannel(QString phone)
{
    QPointer<TestSend> self(this);
    MessageChannel &channel = *m_channel;
    const QString name = channel.name();
    setTesting(true);
    setTestResult(QStringLiteral("Handing it to ") + name + QStringLiteral(" and waiting for its report..."));
    QCoro::Task<std::optional<QString>> asking = channel.missingAccess();
    const std::optional<QString> missing = co_await asking;
    if (!self)
        co_return;
    if (missing) {
        setTestResult(*missing);
        setTesting(false);
        co_return;
    }
    const Item item { QString(), phone, QStringLiteral("Test from Parlane.") };
    const qint64 since = HistoryTime::fromDateTime(m_clock.now());
    try {
        auto handOver = channel.handOver(item, channel.firstService());
        co_await handOver;
    } catch (const SendError &e) {
        if (self) {
            setTestResult(e.description());
            setTesting(false);
        }
        co_return;
    }
    if (!self)
        co_return;
    auto waiting = channel.waitForVerdict(m_worker, { item, since, -1 }, m_settings.config().verifyWait);
    const std::optional<SentRecord> record = co_await waiting;
    if (!self)
        co_return;
    const QString handed = QStringLiteral("Handed to ") + name + QStringLiteral("; ");
    if (record && record->error != 0)
        setTestResult(handed + QStringLiteral("it reported that it couldn't send the text."));
    else if (record && record->sent)
        setTestResult(handed + QStringLiteral("it reported the text sent")
            + (record->line.isEmpty() ? QString() : QStringLiteral(" from ") + record->line) + QStringLiteral("."));
    else
        setTestResult(handed + QStringLiteral("the phone has not reported it yet."));
    setTesting(false);
}
