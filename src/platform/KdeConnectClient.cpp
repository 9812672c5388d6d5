#include "KdeConnectClient.h"

#include "KdeConnectAddress.h"
#include "KdeConnectError.h"

#include <QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {
const QString kService = QStringLiteral("org.kde.kdeconnect");
const QString kDaemonPath = QStringLiteral("/modules/kdeconnect");
const QString kDaemonInterface = QStringLiteral("org.kde.kdeconnect.daemon");
const QString kDeviceInterface = QStringLiteral("org.kde.kdeconnect.device");
const QString kSmsInterface = QStringLiteral("org.kde.kdeconnect.device.sms");
const QString kConversationsInterface = QStringLiteral("org.kde.kdeconnect.device.conversations");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kSmsPlugin = QStringLiteral("kdeconnect_sms");
// A daemon that is starting (bus activation) answers within a few seconds; one that hangs must not hold a
// run for the bus's default 25 s.
constexpr int kCallTimeoutMs = 10000;

QString devicePath(const QString &deviceId)
{
    return kDaemonPath + QStringLiteral("/devices/") + deviceId;
}

bool meansNotRunning(const QString &errorName)
{
    return errorName == u"org.freedesktop.DBus.Error.ServiceUnknown"
        || errorName == u"org.freedesktop.DBus.Error.NameHasNoOwner"
        || errorName == u"org.freedesktop.DBus.Error.NoReply" || errorName == u"org.freedesktop.DBus.Error.Disconnected"
        || errorName == u"org.freedesktop.DBus.Error.Spawn.ChildExited"
        || errorName == u"org.freedesktop.DBus.Error.Spawn.ExecFailed"
        || errorName == u"org.freedesktop.DBus.Error.TimedOut" || errorName == u"org.freedesktop.DBus.Error.Timeout";
}

bool meansUnknownDevice(const QString &errorName)
{
    return errorName == u"org.freedesktop.DBus.Error.UnknownObject"
        || errorName == u"org.freedesktop.DBus.Error.UnknownInterface"
        || errorName == u"org.freedesktop.DBus.Error.UnknownMethod";
}

QVariantMap propertiesOf(const QDBusMessage &reply)
{
    if (reply.arguments().isEmpty())
        return {};
    const QVariant v = reply.arguments().first();
    if (v.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
    return v.toMap();
}

QVariant unwrap(const QVariant &v)
{
    return v.userType() == qMetaTypeId<QDBusVariant>() ? v.value<QDBusVariant>().variant() : v;
}

} // namespace

KdeConnectClient::KdeConnectClient(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    KdeConnectAddress::registerType();
    m_bus.connect(
        kService, kDaemonPath, kDaemonInterface, QStringLiteral("deviceAdded"), this, SLOT(onDeviceAdded(QString)));
    m_bus.connect(
        kService, kDaemonPath, kDaemonInterface, QStringLiteral("deviceRemoved"), this, SLOT(onDeviceRemoved(QString)));
    m_bus.connect(kService, kDaemonPath, kDaemonInterface, QStringLiteral("deviceVisibilityChanged"), this,
        SLOT(onDeviceVisibilityChanged(QString, bool)));
    m_bus.connect(kService, kDaemonPath, kDaemonInterface, QStringLiteral("deviceListChanged"), this,
        SLOT(onDeviceListChanged()));
}

QCoro::Task<QDBusMessage> KdeConnectClient::call(
    QString path, QString interface, QString method, QVariantList arguments)
{
    if (!m_bus.isConnected())
        throw KdeConnectError(KdeConnectError::NotRunning, m_bus.lastError().message());
    QDBusMessage m = QDBusMessage::createMethodCall(kService, path, interface, method);
    m.setArguments(arguments);
    const QDBusMessage reply = co_await m_bus.asyncCall(m, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QString error = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
        if (meansNotRunning(reply.errorName()))
            throw KdeConnectError(KdeConnectError::NotRunning, error);
        if (meansUnknownDevice(reply.errorName()))
            throw KdeConnectError(KdeConnectError::UnknownDevice, error);
        throw KdeConnectError(KdeConnectError::Call, error);
    }
    co_return reply;
}

QCoro::Task<bool> KdeConnectClient::running()
{
    if (!m_bus.isConnected() || !m_bus.interface())
        co_return false;
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("NameHasOwner"));
    m << kService;
    const QDBusMessage reply = co_await m_bus.asyncCall(m, kCallTimeoutMs);
    co_return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().first().toBool();
}

QCoro::Task<QList<KdeConnectDevice>> KdeConnectClient::smsDevices()
{
    QList<KdeConnectDevice> devices = co_await listDevices(true, true);
    devices.removeIf([](const KdeConnectDevice &d) { return !d.hasSms || !d.reachable || !d.paired; });
    co_return devices;
}

QCoro::Task<QList<KdeConnectDevice>> KdeConnectClient::allDevices()
{
    co_return co_await listDevices(false, false);
}

QCoro::Task<QList<KdeConnectDevice>> KdeConnectClient::listDevices(bool onlyReachable, bool onlyPaired)
{
    const QVariantList arguments { QVariant(onlyReachable), QVariant(onlyPaired) };
    const QDBusMessage reply = co_await call(kDaemonPath, kDaemonInterface, QStringLiteral("devices"), arguments);
    const QStringList ids = reply.arguments().value(0).toStringList();
    QList<KdeConnectDevice> devices;
    for (const QString &id : ids) {
        // A phone removed between the list and its own call is not a phone to offer.
        if (std::optional<KdeConnectDevice> d = co_await knownDevice(id))
            devices.append(*d);
    }
    co_return devices;
}

QCoro::Task<std::optional<KdeConnectDevice>> KdeConnectClient::knownDevice(QString deviceId)
{
    std::optional<KdeConnectDevice> d;
    try {
        d = co_await device(deviceId);
    } catch (const KdeConnectError &e) {
        if (e.kind() != KdeConnectError::UnknownDevice)
            throw;
    }
    co_return d;
}

QCoro::Task<KdeConnectDevice> KdeConnectClient::device(QString deviceId)
{
    // g++ 12 loses a braced list that lives across a co_await: each argument list is a named local.
    const QVariantList getAll { kDeviceInterface };
    const QDBusMessage props
        = co_await call(devicePath(deviceId), kPropertiesInterface, QStringLiteral("GetAll"), getAll);
    const QVariantMap p = propertiesOf(props);
    KdeConnectDevice d;
    d.id = deviceId;
    d.name = unwrap(p.value(QStringLiteral("name"))).toString();
    d.reachable = unwrap(p.value(QStringLiteral("isReachable"))).toBool();
    // 22.12 calls it isTrusted; later releases isPaired.
    d.paired = unwrap(p.value(QStringLiteral("isTrusted"), p.value(QStringLiteral("isPaired")))).toBool();
    const QVariantList plugin { kSmsPlugin };
    const QDBusMessage has = co_await call(devicePath(deviceId), kDeviceInterface, QStringLiteral("hasPlugin"), plugin);
    d.hasSms = has.arguments().value(0).toBool();
    co_return d;
}

QCoro::Task<> KdeConnectClient::sendSms(QString deviceId, QString address, QString text, qint64 subId)
{
    // The interface also has a three-argument sendSms; only this exact signature (av s av x) reaches the one
    // that takes the SIM.
    const QVariantList addresses { QVariant::fromValue(KdeConnectAddress { address }) };
    const QVariantList arguments { QVariant(addresses), text, QVariant(QVariantList()),
        QVariant::fromValue<qint64>(subId) };
    co_await call(devicePath(deviceId) + QStringLiteral("/sms"), kSmsInterface, QStringLiteral("sendSms"), arguments);
}

QCoro::Task<> KdeConnectClient::requestAllConversationThreads(QString deviceId)
{
    co_await call(
        devicePath(deviceId), kConversationsInterface, QStringLiteral("requestAllConversationThreads"), QVariantList());
}

QCoro::Task<> KdeConnectClient::requestConversation(QString deviceId, qint64 threadId, int startIndex, int count)
{
    const QVariantList arguments { QVariant::fromValue<qint64>(threadId), startIndex, count };
    co_await call(devicePath(deviceId), kConversationsInterface, QStringLiteral("requestConversation"), arguments);
}

QCoro::Task<QList<KdeConnectMessage>> KdeConnectClient::activeConversations(QString deviceId)
{
    const QDBusMessage reply = co_await call(
        devicePath(deviceId), kConversationsInterface, QStringLiteral("activeConversations"), QVariantList());
    QList<KdeConnectMessage> messages;
    const QVariant list = reply.arguments().value(0);
    if (list.userType() != qMetaTypeId<QDBusArgument>())
        co_return messages;
    const QDBusArgument arg = list.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant item;
        arg >> item;
        if (const std::optional<KdeConnectMessage> m = KdeConnectMessage::fromDBus(item.variant()))
            messages.append(*m);
    }
    arg.endArray();
    co_return messages;
}

void KdeConnectClient::follow(const QString &deviceId)
{
    if (m_followed.contains(deviceId))
        return;
    m_followed.insert(deviceId);
    const QString path = devicePath(deviceId);
    m_bus.connect(kService, path, kConversationsInterface, QStringLiteral("conversationCreated"), this,
        SLOT(onConversationSignal(QDBusMessage)));
    m_bus.connect(kService, path, kConversationsInterface, QStringLiteral("conversationUpdated"), this,
        SLOT(onConversationSignal(QDBusMessage)));
    m_bus.connect(kService, path, kDeviceInterface, QStringLiteral("reachableChanged"), this,
        SLOT(onReachableChanged(QDBusMessage)));
}

namespace {
QString deviceIdOf(const QDBusMessage &message)
{
    return message.path().section(u'/', 4, 4);
}
} // namespace

void KdeConnectClient::onConversationSignal(const QDBusMessage &message)
{
    if (message.arguments().isEmpty())
        return;
    if (const std::optional<KdeConnectMessage> m = KdeConnectMessage::fromDBus(message.arguments().first()))
        emit messageArrived(deviceIdOf(message), *m);
}

void KdeConnectClient::onReachableChanged(const QDBusMessage &message)
{
    emit reachableChanged(deviceIdOf(message), message.arguments().value(0).toBool());
}

void KdeConnectClient::onDeviceAdded(const QString &deviceId)
{
    emit deviceAdded(deviceId);
}

void KdeConnectClient::onDeviceRemoved(const QString &deviceId)
{
    emit deviceRemoved(deviceId);
    if (m_followed.contains(deviceId))
        emit reachableChanged(deviceId, false);
}

void KdeConnectClient::onDeviceVisibilityChanged(const QString &deviceId, bool visible)
{
    if (m_followed.contains(deviceId))
        emit reachableChanged(deviceId, visible);
    emit devicesChanged();
}

void KdeConnectClient::onDeviceListChanged()
{
    emit devicesChanged();
}
