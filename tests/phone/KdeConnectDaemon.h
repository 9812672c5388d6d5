#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

// Debian's KDE Connect daemon, run for one test with a home of its own on the test's bus. It survives its
// bus going away, so it is always stopped by its own signal.
class KdeConnectDaemon
{
public:
    static QString program();

    KdeConnectDaemon(QString home, QString busAddress);
    ~KdeConnectDaemon();
    KdeConnectDaemon(const KdeConnectDaemon &) = delete;
    KdeConnectDaemon &operator=(const KdeConnectDaemon &) = delete;

    // Starts the daemon and waits until it owns its name on the bus and listens on its TCP port.
    bool start(const QDBusConnection &bus, QString *error);
    void stop();
    // The daemon takes 1716, or the next free port when another daemon of the machine holds it.
    quint16 port() const { return m_port; }
    QString log() const;

private:
    QString m_home;
    QString m_busAddress;
    QProcess m_process;
    quint16 m_port = 0;
};
