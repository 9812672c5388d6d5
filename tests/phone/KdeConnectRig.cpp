/*
 * Builds the test setup in layers inside one temporary folder: a private bus, the daemon on it,
 * the fake phone connected to the daemon's port, and the pairing between them. Each step uses what
 * the one before it made, so startBus(), startDaemon(), startPhone() and acceptPairing() have to
 * be called in that order, as startPaired() does. Failures come back as false with the reason in
 * *error.
 */
#include "KdeConnectRig.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

namespace {
const QString kService = QStringLiteral("org.kde.kdeconnect");
// The id becomes the last element of a D-Bus object path, which allows only letters, digits and
// underscores.
const QString kDeviceId = QStringLiteral("fakephone_parlane_01");
const QString kPhoneName = QStringLiteral("Pixel 7");
} // namespace

QString KdeConnectRig::missing()
{
    if (KdeConnectDaemon::program().isEmpty())
        return QStringLiteral("kdeconnectd is not installed (package kdeconnect; scripts/setup installs it)");
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        return QStringLiteral("dbus-daemon is not installed (package dbus-daemon; scripts/setup installs it)");
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        return QStringLiteral("openssl is not installed (package openssl; scripts/setup installs it)");
    return {};
}

KdeConnectRig::KdeConnectRig() = default;

KdeConnectRig::~KdeConnectRig()
{
    // The phone goes before the daemon it talks to, and the daemon before its bus. m_dir is
    // destroyed after this body, so the folder outlives the processes that use it.
    m_phone.reset();
    m_daemon.reset();
    m_bus.reset();
}

bool KdeConnectRig::startBus(QString *error)
{
    if (!m_dir.isValid()) {
        *error = m_dir.errorString();
        return false;
    }
    m_bus = std::make_unique<PrivateBus>(m_dir.filePath(QStringLiteral("bus")));
    return m_bus->start(error);
}

bool KdeConnectRig::startDaemon(QString *error)
{
    m_daemon = std::make_unique<KdeConnectDaemon>(m_dir.filePath(QStringLiteral("home")), m_bus->address());
    return m_daemon->start(bus(), error);
}

bool KdeConnectRig::startPhone(const QByteArray &scenarioJson, QString *error, const QStringList &options)
{
    m_phone = std::make_unique<FakePhoneProcess>(m_dir.filePath(QStringLiteral("phone")), kDeviceId, kPhoneName);
    return m_phone->start(m_daemon->port(), scenarioJson, error, options);
}

bool KdeConnectRig::acceptPairing(QString *error, bool withSms)
{
    // Works by retrying: the accept call is repeated until the daemon answers it and the phone
    // reports "paired", then the plugin is polled for.
    const QString path = QStringLiteral("/modules/kdeconnect/devices/") + m_phone->deviceId();
    // The device's object appears once the daemon has read the identity and finished the handshake.
    if (m_phone->waitFor(QStringLiteral("encrypted"), 20000) < 0) {
        *error = QStringLiteral("the phone's TLS handshake with the daemon did not finish");
        return false;
    }
    // Shared by both loops, so a slow pairing leaves less time for the plugin.
    const QDeadlineTimer deadline(20000);
    for (;;) {
        const QDBusMessage accept = QDBusMessage::createMethodCall(
            kService, path, QStringLiteral("org.kde.kdeconnect.device"), QStringLiteral("acceptPairing"));
        const QDBusMessage reply = bus().call(accept, QDBus::Block, 5000);
        // A reply from the daemon alone is not enough; without the phone's own "paired" event
        // within 2 seconds the call is made again.
        if (reply.type() == QDBusMessage::ReplyMessage && m_phone->waitFor(QStringLiteral("paired"), 2000) >= 0) {
            if (!withSms)
                return true;
            break;
        }
        if (deadline.hasExpired()) {
            *error = QStringLiteral("the daemon did not pair: ") + reply.errorMessage();
            return false;
        }
        // Used as a pause of 100 ms that keeps the event loop running, unlike a plain sleep.
        m_phone->waitFor(QStringLiteral("never"), 100);
    }
    for (;;) {
        const QDBusMessage has = QDBusMessage::createMethodCall(
            kService, path, QStringLiteral("org.kde.kdeconnect.device"), QStringLiteral("hasPlugin"));
        QDBusMessage call = has;
        call << QStringLiteral("kdeconnect_sms");
        const QDBusReply<bool> loaded = bus().call(call, QDBus::Block, 5000);
        if (loaded.isValid() && loaded.value())
            return true;
        if (deadline.hasExpired()) {
            *error = QStringLiteral("the daemon loaded no SMS plugin for the phone");
            return false;
        }
        m_phone->waitFor(QStringLiteral("never"), 100);
    }
}

bool KdeConnectRig::startPaired(const QByteArray &scenarioJson, QString *error)
{
    // The chain stops at the first step that fails, so *error holds that step's reason.
    return startBus(error) && startDaemon(error) && startPhone(scenarioJson, error) && acceptPairing(error);
}
