#include "SingleInstance.h"

#include "AppLog.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <SaveFile.h>
#include <algorithm>
#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {
const QByteArray kRaise = QByteArrayLiteral("raise\n");

// A copy that is making its lock file this very moment has it empty until it has written its number into it.
constexpr qint64 kBeingMadeMs = 5000;

bool processAlive(qint64 pid)
{
#ifdef Q_OS_UNIX
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#else
    Q_UNUSED(pid);
    return true;
#endif
}

// Whether a process holds the lock file's native lock, which QLockFile takes as it makes the file and keeps
// while it holds it.
bool heldNatively(const QString &path)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
#else
    Q_UNUSED(path);
    return false;
#endif
}

// Why no file can be made in `folder`, as the system says it; nothing when one can.
std::optional<QString> whyUnwritable(const QString &folder)
{
    QFile probe(QDir(folder).filePath(QStringLiteral(".parlane-write-%1").arg(QCoreApplication::applicationPid())));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return asReason(probe.errorString());
    probe.close();
    probe.remove();
    return std::nullopt;
}

} // namespace

SingleInstance::SingleInstance(const QString &dataFolder, QObject *parent)
    : QObject(parent)
    , m_folder(dataFolder)
    , m_name(serverName(dataFolder))
    , m_lock(QDir(dataFolder).filePath(QStringLiteral("parlane.lock")))
{
    // A lock is stale only when its process is gone, never by its age: the first copy may run for days.
    m_lock.setStaleLockTime(0);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains(kRaise.trimmed()))
                    emit activationRequested();
                socket->disconnectFromServer();
            });
        }
    });
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString &dataFolder)
{
    const QString folder = QDir(dataFolder).canonicalPath().isEmpty() ? QDir(dataFolder).absolutePath()
                                                                      : QDir(dataFolder).canonicalPath();
    const QString name = QStringLiteral("parlane-")
        + QString::fromLatin1(QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
    // The user's own runtime folder, which only the user may enter and the session empties; without one, the
    // data folder itself. A socket's path holds at most 103 bytes on every system Parlane runs on.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString path = !runtime.isEmpty() && QFileInfo(runtime).isDir()
        ? QDir(runtime).filePath(name)
        : QDir(folder).filePath(QStringLiteral("parlane.socket"));
    if (QFile::encodeName(path).size() <= 103)
        return path;
    return QDir(QDir::tempPath()).filePath(name);
}

bool SingleInstance::claim()
{
    m_writeProblem.reset();
    if (!m_lock.tryLock(0)) {
        if (m_lock.error() != QLockFile::LockFailedError) {
            // No lock file could be made at all: the folder refuses, and waiting for a copy to answer would
            // only end in "already running".
            m_writeProblem = QStringLiteral("Parlane can't write to its data folder %1: %2.")
                                 .arg(QDir::toNativeSeparators(m_folder),
                                     whyUnwritable(m_folder).value_or(QStringLiteral("its lock file can't be made")));
            return false;
        }
        if (!takeOverLeftover())
            return false;
    }
    // Holding the lock, any server of that name is a leftover of a copy that crashed.
    QLocalServer::removeServer(m_name);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_name))
        qCWarning(lcApp) << "later starts can't reach this window:" << m_server.errorString();
    return true;
}

bool SingleInstance::takeOverLeftover()
{
    const QString path = m_lock.fileName();
    // One start at a time decides, as QLockFile does for the leftovers it knows itself, so two starts never
    // both remove one file and each make their own.
    QLockFile deciding(path + QStringLiteral(".rmlock"));
    if (!deciding.tryLock(0))
        return false;
    qint64 pid = 0;
    QString host;
    QString application;
    // A number that names no process here is a leftover whichever machine wrote it: a data folder is one
    // user's, on one machine, whose name may have changed since. This process's own number is a leftover of
    // an earlier life (numbers come round again after a restart), unless the lock is held natively.
    const bool named = m_lock.getLockInfo(&pid, &host, &application) && pid > 0;
    const bool alive = named && pid != QCoreApplication::applicationPid() && processAlive(pid);
    if (alive || heldNatively(path))
        return false;
    if (!named && qAbs(QFileInfo(path).lastModified().msecsTo(QDateTime::currentDateTime())) < kBeingMadeMs)
        return false;
    qCInfo(lcApp) << "taking over the lock file" << path
                  << (named ? "of a process that is gone" : "that names no process");
    if (!QFile::remove(path) && QFileInfo::exists(path))
        return false;
    return m_lock.tryLock(0);
}

bool SingleInstance::bringRunningToFront(std::chrono::milliseconds timeout)
{
    // The first copy may itself be starting: its lock taken, its window still loading, so its server not yet
    // listening or its event loop not yet running. It is given the whole time to answer.
    QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(m_name);
        if (socket.waitForConnected(int(std::max<qint64>(deadline.remainingTime(), 0))))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    socket.write(kRaise);
    if (!socket.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 0))))
        return false;
    // Answered when the running copy has read it and hung up.
    return socket.state() == QLocalSocket::UnconnectedState
        || socket.waitForDisconnected(int(std::max<qint64>(deadline.remainingTime(), 0)));
}
