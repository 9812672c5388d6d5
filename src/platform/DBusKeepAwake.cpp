#include "DBusKeepAwake.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFileInfo>
#include <optional>

namespace {
const QString kApplication = QStringLiteral("Parlane");
const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
constexpr int kCallTimeoutMs = 5000;

// Without an address libdbus may try to launch a session bus of its own; only use one that is running.
bool sessionBusAvailable()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus")));
}
} // namespace

struct DBusKeepAwake::Activity
{
    bool ended = false;
    // logind holds its lock for as long as this descriptor stays open.
    std::optional<QDBusUnixFileDescriptor> fd;
    std::optional<uint> cookie;
};

namespace {

void releaseCookie(uint cookie)
{
    QDBusMessage m = QDBusMessage::createMethodCall(
        kScreenSaverService, kScreenSaverPath, kScreenSaverService, QStringLiteral("UnInhibit"));
    m << cookie;
    QDBusConnection::sessionBus().send(m);
}

void inhibitScreenSaver(const std::shared_ptr<DBusKeepAwake::Activity> &activity, const QString &reason)
{
    if (activity->ended || !sessionBusAvailable())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage m = QDBusMessage::createMethodCall(
        kScreenSaverService, kScreenSaverPath, kScreenSaverService, QStringLiteral("Inhibit"));
    m << kApplication << reason;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(m, kCallTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [activity](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<uint> reply = *w;
        w->deleteLater();
        if (reply.isError())
            return;
        if (activity->ended)
            releaseCookie(reply.value());
        else
            activity->cookie = reply.value();
    });
}

void inhibitLogind(const std::shared_ptr<DBusKeepAwake::Activity> &activity, const QString &reason)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        inhibitScreenSaver(activity, reason);
        return;
    }
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("Inhibit"));
    m << QStringLiteral("idle:sleep") << kApplication << reason << QStringLiteral("block");
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(m, kCallTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [activity, reason](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        w->deleteLater();
        if (reply.isError() || !reply.value().isValid()) {
            inhibitScreenSaver(activity, reason);
            return;
        }
        // Ended meanwhile: the descriptor closes as the reply goes, which drops the lock.
        if (!activity->ended)
            activity->fd = reply.value();
    });
}

} // namespace

DBusKeepAwake::DBusKeepAwake() = default;

DBusKeepAwake::~DBusKeepAwake()
{
    const QList<quint64> tokens = m_activities.keys();
    for (quint64 token : tokens)
        endActivity(token);
}

quint64 DBusKeepAwake::beginActivity(quint64, const QString &reason)
{
    // The options say "user-initiated, no idle sleep": an idle and sleep block lock is what Linux has.
    const quint64 token = m_next++;
    auto activity = std::make_shared<Activity>();
    m_activities.insert(token, activity);
    inhibitLogind(activity, reason);
    return token;
}

void DBusKeepAwake::endActivity(quint64 token)
{
    const std::shared_ptr<Activity> activity = m_activities.take(token);
    if (!activity)
        return;
    activity->ended = true;
    activity->fd.reset();
    if (activity->cookie) {
        releaseCookie(*activity->cookie);
        activity->cookie.reset();
    }
}

bool DBusKeepAwake::isHeld(quint64 token) const
{
    const std::shared_ptr<Activity> activity = m_activities.value(token);
    return activity && (activity->fd || activity->cookie);
}
