#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <functional>

// The fake phone (tools/fake-phone) as a process of the test: what it reports, what it was asked to send,
// and commands to it.
class FakePhoneProcess
{
public:
    FakePhoneProcess(QString folder, QString deviceId, QString name);
    ~FakePhoneProcess();
    FakePhoneProcess(const FakePhoneProcess &) = delete;
    FakePhoneProcess &operator=(const FakePhoneProcess &) = delete;

    bool start(quint16 daemonPort, const QByteArray &scenarioJson, QString *error, const QStringList &options = {});
    void stop();
    QString deviceId() const { return m_deviceId; }
    QString name() const { return m_name; }

    // Everything the phone reported so far, oldest first.
    QList<QJsonObject> events();
    // Waits, running the event loop, until the phone reported an event named `event` (and matching `match`)
    // at or after the index `from` of events(); its index, or -1 when it did not within the time.
    qsizetype waitFor(const QString &event, int timeoutMs, qsizetype from = 0,
        const std::function<bool(const QJsonObject &)> &match = {});
    // The texts the phone was asked to send, one object per sendSms: addresses, body, subID.
    QList<QJsonObject> recorded() const;
    void command(const QByteArray &line);

private:
    void readEvents();

    QString m_folder;
    QString m_deviceId;
    QString m_name;
    QProcess m_process;
    QByteArray m_buffer;
    QList<QJsonObject> m_events;
};
