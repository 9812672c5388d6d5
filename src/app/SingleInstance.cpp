#include "SingleInstance.h"

#include "AppLog.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <algorithm>

namespace {
const QByteArray kRaise = QByteArrayLiteral("raise\n");
}

SingleInstance::SingleInstance(const QString &dataFolder, QObject *parent)
    : QObject(parent)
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
    if (!m_lock.tryLock(0))
        return false;
    // Holding the lock, any server of that name is a leftover of a copy that crashed.
    QLocalServer::removeServer(m_name);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_name))
        qCWarning(lcApp) << "later starts can't reach this window:" << m_server.errorString();
    return true;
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
