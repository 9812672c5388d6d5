/*
 * Runs kdeconnectd as a child process on a given bus and waits until it can be used. start()
 * builds an environment whose home, XDG folders and bus address belong to the test, launches the
 * program, then polls in two stages: first for the daemon's name on the bus, then for a listening
 * TCP port read out of /proc. The second stage sets m_port, so port() is meaningful only after
 * start() returned true. Output goes to a log file in the home, which log() reads back and the
 * start errors quote.
 */
#include "KdeConnectDaemon.h"

#include "ChildProcess.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

namespace {

// The TCP ports the process listens on: its socket inodes (/proc/PID/fd) matched against the kernel's
// table of listening sockets.
QList<quint16> listeningPorts(qint64 pid)
{
    // Each open socket appears as a link such as socket:[48213]. symLinkTarget() may put the
    // folder in front of it, so only the part after the last slash counts; mid(8) then drops
    // "socket:[" and chopped(1) the bracket, leaving 48213.
    QSet<QString> inodes;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // The links lead to sockets and other things that are not regular files, which QDir lists only
    // with the System filter.
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
        const QString name = target.section(u'/', -1);
        if (name.startsWith(u"socket:["))
            inodes.insert(name.mid(8).chopped(1));
    }
    QList<quint16> ports;
    for (const QString &table : { QStringLiteral("/proc/net/tcp"), QStringLiteral("/proc/net/tcp6") }) {
        QFile f(table);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // The first line of the table holds the column titles.
        f.readLine();
        while (!f.atEnd()) {
            // The columns are padded with runs of spaces, so they are collapsed before the split.
            // A local address of 00000000:06B4 gives 06B4, which is port 1716.
            const QStringList fields = QString::fromLatin1(f.readLine()).simplified().split(u' ');
            // local_address is field 1 (ADDRESS:PORT in hex), st field 3 (0A: listening), inode field 9.
            if (fields.size() > 9 && fields[3] == u"0A" && inodes.contains(fields[9]))
                ports.append(quint16(fields[1].section(u':', -1).toUInt(nullptr, 16)));
        }
    }
    return ports;
}

} // namespace

QString KdeConnectDaemon::program()
{
    for (const QString &path : { QStringLiteral("/usr/lib/x86_64-linux-gnu/libexec/kdeconnectd"),
             QStringLiteral("/usr/lib/aarch64-linux-gnu/libexec/kdeconnectd"),
             QStringLiteral("/usr/libexec/kdeconnectd") })
        if (QFileInfo(path).isExecutable())
            return path;
    return {};
}

KdeConnectDaemon::KdeConnectDaemon(QString home, QString busAddress)
    : m_home(std::move(home))
    , m_busAddress(std::move(busAddress))
{ }

KdeConnectDaemon::~KdeConnectDaemon()
{
    stop();
}

bool KdeConnectDaemon::start(const QDBusConnection &bus, QString *error)
{
    const QString path = program();
    if (path.isEmpty()) {
        *error = QStringLiteral("kdeconnectd is not installed (package kdeconnect)");
        return false;
    }
    const QDir home(m_home);
    // The mode below is owner only (0700), as a runtime folder has to be.
    const QString runtime = home.filePath(QStringLiteral("run"));
    home.mkpath(QStringLiteral("run"));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // The file is truncated at each start, so after a restart log() shows the latest run only. The
    // merged channel mode sends stderr there as well.
    m_process.setStandardOutputFile(home.filePath(QStringLiteral("kdeconnectd.log")));
    dieWithTest(m_process);
    // Cleared for a second start() on the same object; otherwise the port of the earlier run would
    // end the last loop before it looked.
    m_port = 0;
    m_process.start(path, {});
    if (!m_process.waitForStarted(10000)) {
        *error = m_process.errorString();
        return false;
    }
    // One budget of 20 seconds covers both waits: if the name takes 15, the port has 5 left.
    const QDeadlineTimer deadline(20000);
    while (!bus.interface()->isServiceRegistered(QStringLiteral("org.kde.kdeconnect"))) {
        if (deadline.hasExpired() || m_process.state() != QProcess::Running) {
            *error = QStringLiteral("kdeconnectd did not take its name on the bus: ") + log();
            return false;
        }
        QThread::msleep(50);
    }
    while (m_port == 0) {
        const QList<quint16> ports = listeningPorts(m_process.processId());
        if (!ports.isEmpty())
            m_port = ports.first();
        else if (deadline.hasExpired()) {
            *error = QStringLiteral("kdeconnectd listens on no TCP port: ") + log();
            return false;
        } else
            QThread::msleep(50);
    }
    return true;
}

void KdeConnectDaemon::stop()
{
    stopProcess(m_process);
}

QString KdeConnectDaemon::log() const
{
    QFile f(QDir(m_home).filePath(QStringLiteral("kdeconnectd.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
