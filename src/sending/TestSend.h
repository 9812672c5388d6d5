#pragma once

#include <QObject>
#include <QString>
#include <Worker.h>
#include <qcoro/qcorotask.h>

class Clock;
class HistoryAccess;
class MessageChannel;
class MessagesTransport;
class Settings;

// The settings window's test send: one text to a number the user types, and which line it left from.
class TestSend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString testPhone READ testPhone WRITE setTestPhone NOTIFY testPhoneChanged)
    Q_PROPERTY(QString testResult READ testResult NOTIFY testResultChanged)
    Q_PROPERTY(bool testing READ testing NOTIFY testingChanged)

public:
    TestSend(Settings &settings, HistoryAccess &history, MessagesTransport &transport, Clock &clock,
        QObject *parent = nullptr);

    QString testPhone() const { return m_testPhone; }
    void setTestPhone(const QString &phone);
    QString testResult() const { return m_testResult; }
    bool testing() const { return m_testing; }

    // The phone the test goes through instead of Messages, while one is chosen; null for Messages. Outlives
    // the test send, or is set back first.
    void setChannel(MessageChannel *channel) { m_channel = channel; }

    Q_INVOKABLE void testSend();
    QCoro::Task<> testSendTask();

signals:
    void testPhoneChanged();
    void testResultChanged();
    void testingChanged();

private:
    void setTestResult(const QString &result);
    // The test through the phone's channel: handed over, and what the phone reported within the wait.
    QCoro::Task<> throughChannel(QString phone);
    void setTesting(bool on);

    Settings &m_settings;
    HistoryAccess &m_history;
    MessagesTransport &m_transport;
    Clock &m_clock;
    MessageChannel *m_channel = nullptr;
    QString m_testPhone;
    QString m_testResult;
    bool m_testing = false;
    Worker m_worker;
};
