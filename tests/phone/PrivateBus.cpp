/*
 * Starts a dbus-daemon from a configuration written into the test's folder and connects the test
 * to it. start() writes one file per service added beforehand, then the configuration, launches
 * the daemon and reads the bus address from its standard output. connection() uses that address,
 * so it works only after start() has read it.
 */
#include "PrivateBus.h"

#include "ChildProcess.h"

#include <QDBusError>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>

namespace {
// %1 is the folder for the socket and %2 the only folder searched for services. With a dir address
// the daemon picks the socket's name itself, which is why start() has to read the address back.
const char kConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%2</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
} // namespace

// Qt keeps connections in a table for the whole process, keyed by name. The UUID keeps two buses
// in one test from sharing an entry.
PrivateBus::PrivateBus(QString folder)
    : m_folder(std::move(folder))
    , m_connectionName(QStringLiteral("private-bus-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{ }

PrivateBus::~PrivateBus()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
    stopProcess(m_daemon);
}

void PrivateBus::addService(const QString &name, const QString &exec)
{
    m_services.append({ name, exec });
}

bool PrivateBus::start(QString *error)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        *error = QStringLiteral("dbus-daemon is not installed (package dbus-daemon)");
        return false;
    }
    const QString services = QDir(m_folder).filePath(QStringLiteral("services"));
    // Creates m_folder on the way, which the configuration file and the socket need too.
    QDir().mkpath(services);
    for (const auto &[name, exec] : std::as_const(m_services)) {
        QFile file(QDir(services).filePath(name + QStringLiteral(".service")));
        if (!file.open(QIODevice::WriteOnly)
            || file.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n").arg(name, exec).toUtf8()) < 0) {
            *error = file.errorString();
            return false;
        }
    }
    const QString configPath = QDir(m_folder).filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly)
        || config.write(QString::fromLatin1(kConfig).arg(m_folder, services).toUtf8()) < 0) {
        *error = config.errorString();
        return false;
    }
    // Writes out what QFile still buffers, so the daemon finds the whole configuration.
    config.close();
    dieWithTest(m_daemon);
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Without forking, the bus stays the process that m_daemon holds and stopProcess() can end it.
    m_daemon.start(program,
        { QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1") });
    if (!m_daemon.waitForStarted(10000)) {
        *error = m_daemon.errorString();
        return false;
    }
    // One read may bring only part of the line, so this repeats until a line end is there.
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(10000)) {
            *error = QStringLiteral("dbus-daemon printed no address");
            return false;
        }
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (!connection().isConnected()) {
        *error = QStringLiteral("cannot connect to the private bus: ") + connection().lastError().message();
        return false;
    }
    return true;
}

QDBusConnection PrivateBus::connection() const
{
    // The first call opens the connection; later calls with the same name get that one back.
    return QDBusConnection::connectToBus(m_address, m_connectionName);
}
