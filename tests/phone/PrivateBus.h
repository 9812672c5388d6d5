#pragma once

#include <QDBusConnection>
#include <QList>
#include <QProcess>
#include <QString>
#include <utility>

// A session bus of the test's own. It knows only the activatable services the test gives it, so nothing
// starts on it that the test did not arrange (the system's service files would start a daemon the test
// cannot stop).
class PrivateBus
{
public:
    explicit PrivateBus(QString folder);
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Before start: a service the bus starts on the first call to `name`, by running `exec` (one line,
    // arguments separated by spaces).
    void addService(const QString &name, const QString &exec);
    bool start(QString *error);
    QString address() const { return m_address; }
    // The test's own connection to the bus.
    QDBusConnection connection() const;

private:
    QString m_folder;
    QString m_address;
    QString m_connectionName;
    QList<std::pair<QString, QString>> m_services;
    QProcess m_daemon;
};
