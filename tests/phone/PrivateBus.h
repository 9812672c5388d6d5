#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

// A session bus of the test's own. It knows no activatable services, so nothing starts on it that the test
// did not start itself (the system's service files would start a daemon the test cannot stop).
class PrivateBus
{
public:
    explicit PrivateBus(QString folder);
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool start(QString *error);
    QString address() const { return m_address; }
    // The test's own connection to the bus.
    QDBusConnection connection() const;

private:
    QString m_folder;
    QString m_address;
    QString m_connectionName;
    QProcess m_daemon;
};
