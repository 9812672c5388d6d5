#pragma once

#include <QObject>
#include <QString>
#include <Worker.h>
#include <qcoro/qcorotask.h>

class Clock;
class HistoryAccess;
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

    Q_INVOKABLE void testSend();
    QCoro::Task<> testSendTask();

signals:
    void testPhoneChanged();
    void testResultChanged();
    void testingChanged();

private:
    void setTestResult(const QString &result);
    void setTesting(bool on);

    Settings &m_settings;
    HistoryAccess &m_history;
    MessagesTransport &m_transport;
    Clock &m_clock;
    QString m_testPhone;
    QString m_testResult;
    bool m_testing = false;
    Worker m_worker;
};
