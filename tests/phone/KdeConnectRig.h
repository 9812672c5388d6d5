#pragma once

#include "FakePhoneProcess.h"
#include "KdeConnectDaemon.h"
#include "PrivateBus.h"

#include <QDBusConnection>
#include <QTemporaryDir>
#include <memory>

// The real daemon on a bus of its own, with a throw-away home, and the fake phone paired with it: what a
// test of the phone channel stands on. Everything it starts it stops when it goes, in reverse order.
class KdeConnectRig
{
public:
    // Why the daemon cannot run on this machine at all, or empty.
    static QString missing();

    KdeConnectRig();
    ~KdeConnectRig();

    bool startBus(QString *error);
    bool startDaemon(QString *error);
    // options: more of the fake phone's command line (--without-sms).
    bool startPhone(const QByteArray &scenarioJson, QString *error, const QStringList &options = {});
    // Accepts the phone's pairing request over the bus, as the user does in the daemon's own window, and waits
    // until the SMS plugin is loaded for it (unless the phone offers no SMS).
    bool acceptPairing(QString *error, bool withSms = true);
    // Bus, daemon, phone, pairing.
    bool startPaired(const QByteArray &scenarioJson, QString *error);

    QDBusConnection bus() const { return m_bus->connection(); }
    // For another process of the test to reach the daemon on the same bus.
    QString busAddress() const { return m_bus->address(); }
    KdeConnectDaemon &daemon() { return *m_daemon; }
    FakePhoneProcess &phone() { return *m_phone; }
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<PrivateBus> m_bus;
    std::unique_ptr<KdeConnectDaemon> m_daemon;
    std::unique_ptr<FakePhoneProcess> m_phone;
};
