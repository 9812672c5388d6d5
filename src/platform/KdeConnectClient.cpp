/*
 * Turns method calls into awaited D-Bus messages to the daemon, and the daemon's signals into Qt
 * signals. Requests to the daemon go through call(), which throws a KdeConnectError for an error
 * reply; running() asks the bus itself instead. Listing phones takes one call for the ids and then
 * two for each phone. Signals of the daemon's own object are connected in the constructor, those
 * of a phone's object in follow(). Reports of reachability from both meet in noteReachable(),
 * which uses m_followed and m_reachable to pass on each change once.
 */
#include "KdeConnectClient.h"

#include "KdeConnectAddress.h"
#include "KdeConnectError.h"

#include <QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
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

// The id abc gives /modules/kdeconnect/devices/abc. deviceIdOf() undoes this by position, so a
// change in the depth of the path must be made in both.
QString devicePath(const QString &deviceId)
{
    return kDaemonPath + QStringLiteral("/devices/") + deviceId;
}

// Failed activation and timeouts count as not running too, since the caller gets no answer either
// way. After a timeout the daemon may still have acted on the call, so NotRunning does not prove
// that nothing was done.
bool meansNotRunning(const QString &errorName)
{
    return errorName == u"org.freedesktop.DBus.Error.ServiceUnknown"
        || errorName == u"org.freedesktop.DBus.Error.NameHasNoOwner"
        || errorName == u"org.freedesktop.DBus.Error.NoReply" || errorName == u"org.freedesktop.DBus.Error.Disconnected"
        || errorName == u"org.freedesktop.DBus.Error.Spawn.ChildExited"
        || errorName == u"org.freedesktop.DBus.Error.Spawn.ExecFailed"
        || errorName == u"org.freedesktop.DBus.Error.TimedOut" || errorName == u"org.freedesktop.DBus.Error.Timeout";
}

// A missing object, interface or method is read as a missing phone. call() applies this to
// whatever lies below a phone as well, so an absent /sms object also ends as UnknownDevice.
bool meansUnknownDevice(const QString &errorName)
{
    return errorName == u"org.freedesktop.DBus.Error.UnknownObject"
        || errorName == u"org.freedesktop.DBus.Error.UnknownInterface"
        || errorName == u"org.freedesktop.DBus.Error.UnknownMethod";
}

// A map in a reply arrives still marshalled, as a QDBusArgument, and has to be cast; toMap()
// serves a value that is already decoded. A reply without arguments gives an empty map, from which
// device() reads an empty name and false flags.
QVariantMap propertiesOf(const QDBusMessage &reply)
{
    if (reply.arguments().isEmpty())
        return {};
    const QVariant v = reply.arguments().first();
    if (v.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
    return v.toMap();
}

// Takes the value out of a QDBusVariant, which toString() and toBool() do not look into. A value
// without that wrapper, including the invalid one of a missing key, passes through unchanged.
QVariant unwrap(const QVariant &v)
{
    return v.userType() == qMetaTypeId<QDBusVariant>() ? v.value<QDBusVariant>().variant() : v;
}

} // namespace

KdeConnectClient::KdeConnectClient(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    // Has to come before any sendSms(): QtDBus cannot marshal a type whose operators are not
    // registered.
    KdeConnectAddress::registerType();
    // A daemon that ends (or crashes) says nothing of its phones on the way out.
    m_watcher = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &KdeConnectClient::onDaemonOwnerChanged);
    // These four signals belong to the daemon's object and cover all its phones, so they are
    // connected once. The slots are named by strings and matched to the signal's arguments at run
    // time: renaming one or changing its parameters breaks the connection without a compile error.
    m_bus.connect(
        kService, kDaemonPath, kDaemonInterface, QStringLiteral("deviceAdded"), this, SLOT(onDeviceAdded(QString)));
    m_bus.connect(
        kService, kDaemonPath, kDaemonInterface, QStringLiteral("deviceRemoved"), this, SLOT(onDeviceRemoved(QString)));
    m_bus.connect(kService, kDaemonPath, kDaemonInterface, QStringLiteral("deviceVisibilityChanged"), this,
        SLOT(onDeviceVisibilityChanged(QString, bool)));
    m_bus.connect(kService, kDaemonPath, kDaemonInterface, QStringLiteral("deviceListChanged"), this,
        SLOT(onDeviceListChanged()));
}

// g++ 12 destroys a temporary of a co_await expression twice and loses a braced list that lives across one:
// every awaited call and every argument list below is a named local.
QCoro::Task<QDBusMessage> KdeConnectClient::call(
    QString path, QString interface, QString method, QVariantList arguments, int timeoutMs)
{
    // Without a bus nothing is sent, and the bus's own error becomes the detail. As in any
    // coroutine here, the exception reaches the caller at its co_await, not where the task is
    // made.
    if (!m_bus.isConnected())
        throw KdeConnectError(KdeConnectError::NotRunning, m_bus.lastError().message());
    QDBusMessage m = QDBusMessage::createMethodCall(kService, path, interface, method);
    m.setArguments(arguments);
    QDBusPendingCall pending = m_bus.asyncCall(m, timeoutMs);
    const QDBusMessage reply = co_await pending;
    // The order of the tests matters, because UnknownObject is in meansUnknownDevice() too. On
    // /modules/kdeconnect it becomes NotRunning, while on /modules/kdeconnect/devices/abc it
    // becomes UnknownDevice. An error in neither list, such as AccessDenied, becomes Call.
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QString error = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
        // A daemon that the bus has just started owns its name a moment before its own object exists.
        if (meansNotRunning(reply.errorName())
            || (path == kDaemonPath && reply.errorName() == u"org.freedesktop.DBus.Error.UnknownObject"))
            throw KdeConnectError(KdeConnectError::NotRunning, error);
        if (meansUnknownDevice(reply.errorName()))
            throw KdeConnectError(KdeConnectError::UnknownDevice, error);
        throw KdeConnectError(KdeConnectError::Call, error);
    }
    co_return reply;
}

// Asks the bus who owns the name, because a message to the daemon's own name could start it by
// activation. As this bypasses call(), an error reply gives false and does not throw.
QCoro::Task<bool> KdeConnectClient::running()
{
    if (!m_bus.isConnected())
        co_return false;
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("NameHasOwner"));
    m << kService;
    QDBusPendingCall pending = m_bus.asyncCall(m, kCallTimeoutMs);
    const QDBusMessage reply = co_await pending;
    co_return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().first().toBool();
}

QCoro::Task<QList<KdeConnectDevice>> KdeConnectClient::smsDevices()
{
    auto listing = listDevices(true, true);
    QList<KdeConnectDevice> devices = co_await listing;
    // The daemon has already filtered by reachability and pairing, but each phone is read by later
    // calls of its own and may have changed since. Whether the plugin is loaded is known only from
    // those calls.
    devices.removeIf([](const KdeConnectDevice &d) { return !d.hasSms || !d.reachable || !d.paired; });
    co_return devices;
}

QCoro::Task<QList<KdeConnectDevice>> KdeConnectClient::allDevices()
{
    auto listing = listDevices(false, false);
    QList<KdeConnectDevice> devices = co_await listing;
    co_return devices;
}

// Reads the phones one after another, which keeps the daemon's order but makes the time grow with
// their number.
QCoro::Task<QList<KdeConnectDevice>> KdeConnectClient::listDevices(bool onlyReachable, bool onlyPaired)
{
    const QVariantList arguments { QVariant(onlyReachable), QVariant(onlyPaired) };
    auto listing = call(kDaemonPath, kDaemonInterface, QStringLiteral("devices"), arguments);
    const QDBusMessage reply = co_await listing;
    const QStringList ids = reply.arguments().value(0).toStringList();
    QList<KdeConnectDevice> devices;
    for (const QString &id : ids) {
        // A phone removed between the list and its own call is not a phone to offer.
        auto one = knownDevice(id);
        const std::optional<KdeConnectDevice> d = co_await one;
        if (d)
            devices.append(*d);
    }
    co_return devices;
}

// Only UnknownDevice becomes an empty result. Other errors are thrown on and end the whole
// listing, so that a daemon that went away is not mistaken for one with fewer phones.
QCoro::Task<std::optional<KdeConnectDevice>> KdeConnectClient::knownDevice(QString deviceId)
{
    std::optional<KdeConnectDevice> d;
    try {
        auto one = device(deviceId);
        d = co_await one;
    } catch (const KdeConnectError &e) {
        if (e.kind() != KdeConnectError::UnknownDevice)
            throw;
    }
    co_return d;
}

// Needs two answers, the properties and then hasPlugin. If either call fails the task throws, so a
// half-filled device is never returned.
QCoro::Task<KdeConnectDevice> KdeConnectClient::device(QString deviceId)
{
    const QVariantList getAll { kDeviceInterface };
    auto propsCall = call(devicePath(deviceId), kPropertiesInterface, QStringLiteral("GetAll"), getAll);
    const QDBusMessage props = co_await propsCall;
    const QVariantMap p = propertiesOf(props);
    KdeConnectDevice d;
    d.id = deviceId;
    d.name = unwrap(p.value(QStringLiteral("name"))).toString();
    d.reachable = unwrap(p.value(QStringLiteral("isReachable"))).toBool();
    // 22.12 calls it isTrusted; later releases isPaired.
    d.paired = unwrap(p.value(QStringLiteral("isTrusted"), p.value(QStringLiteral("isPaired")))).toBool();
    const QVariantList plugin { kSmsPlugin };
    auto hasCall = call(devicePath(deviceId), kDeviceInterface, QStringLiteral("hasPlugin"), plugin);
    const QDBusMessage has = co_await hasCall;
    d.hasSms = has.arguments().value(0).toBool();
    co_return d;
}

QCoro::Task<> KdeConnectClient::sendSms(QString deviceId, QString address, QString text, qint64 subId)
{
    // The interface also has a three-argument sendSms; only this exact signature (av s av x) reaches the one
    // that takes the SIM.
    const QVariantList addresses { QVariant::fromValue(KdeConnectAddress { address }) };
    // The types here decide the signature: each QVariantList goes out as av and the qint64 as x. A
    // plain int for the SIM would go out as i and miss the method, as would leaving out the empty
    // list.
    const QVariantList arguments { QVariant(addresses), text, QVariant(QVariantList()),
        QVariant::fromValue<qint64>(subId) };
    auto sending
        = call(devicePath(deviceId) + QStringLiteral("/sms"), kSmsInterface, QStringLiteral("sendSms"), arguments);
    co_await sending;
}

QCoro::Task<> KdeConnectClient::requestAllConversationThreads(QString deviceId)
{
    auto asking = call(
        devicePath(deviceId), kConversationsInterface, QStringLiteral("requestAllConversationThreads"), QVariantList());
    co_await asking;
}

QCoro::Task<> KdeConnectClient::requestConversation(QString deviceId, qint64 threadId, int startIndex, int count)
{
    // The thread id is forced to 64 bits, so it goes out as x whatever its value; the other two go
    // out as i.
    const QVariantList arguments { QVariant::fromValue<qint64>(threadId), startIndex, count };
    auto asking = call(devicePath(deviceId), kConversationsInterface, QStringLiteral("requestConversation"), arguments);
    co_await asking;
}

QCoro::Task<> KdeConnectClient::reloadConversations(QString deviceId)
{
    // Turning a plugin off and on writes the device's settings and unloads and loads the plugin, which a busy
    // disk can hold up well past an ordinary call's time; the user asked for it and waits for it.
    constexpr int kPluginTimeoutMs = 60000;
    const QVariantList off { kSmsPlugin, false };
    auto disabling
        = call(devicePath(deviceId), kDeviceInterface, QStringLiteral("setPluginEnabled"), off, kPluginTimeoutMs);
    // Each step is awaited before the next is sent, which keeps the order off, on, ask. A step
    // that fails throws, and the later ones are not sent.
    co_await disabling;
    const QVariantList on { kSmsPlugin, true };
    auto enabling
        = call(devicePath(deviceId), kDeviceInterface, QStringLiteral("setPluginEnabled"), on, kPluginTimeoutMs);
    co_await enabling;
    auto asking = requestAllConversationThreads(deviceId);
    co_await asking;
}

QCoro::Task<QList<KdeConnectMessage>> KdeConnectClient::activeConversations(QString deviceId)
{
    auto asking
        = call(devicePath(deviceId), kConversationsInterface, QStringLiteral("activeConversations"), QVariantList());
    const QDBusMessage reply = co_await asking;
    QList<KdeConnectMessage> messages;
    const QVariant list = reply.arguments().value(0);
    // Anything other than a still marshalled array, a reply without arguments included, counts as
    // no conversations.
    if (list.userType() != qMetaTypeId<QDBusArgument>())
        co_return messages;
    // The const matters: on a non-const argument, endArray() would resolve to the overload for
    // writing.
    const QDBusArgument arg = list.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant item;
        arg >> item;
        // An element that cannot be read as a message is left out, and the loop goes on with the
        // next.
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
    // This set both guards against connecting again and decides whose reachability noteReachable()
    // passes on. No current state is fetched here, so m_reachable has no entry until the first
    // report.
    m_followed.insert(deviceId);
    const QString path = devicePath(deviceId);
    // One slot serves all followed phones, so it takes the whole QDBusMessage: the message's path
    // is what tells the phone.
    m_bus.connect(kService, path, kConversationsInterface, QStringLiteral("conversationCreated"), this,
        SLOT(onConversationSignal(QDBusMessage)));
    m_bus.connect(kService, path, kConversationsInterface, QStringLiteral("conversationUpdated"), this,
        SLOT(onConversationSignal(QDBusMessage)));
    m_bus.connect(kService, path, kDeviceInterface, QStringLiteral("reachableChanged"), this,
        SLOT(onReachableChanged(QDBusMessage)));
    // 22.12 names it trustedChanged(b); later releases pairStateChanged(i), 3 being paired.
    m_bus.connect(
        kService, path, kDeviceInterface, QStringLiteral("trustedChanged"), this, SLOT(onTrustedChanged(QDBusMessage)));
    m_bus.connect(kService, path, kDeviceInterface, QStringLiteral("pairStateChanged"), this,
        SLOT(onTrustedChanged(QDBusMessage)));
}

namespace {
QString deviceIdOf(const QDBusMessage &message)
{
    // The leading slash makes field 0 empty, so in /modules/kdeconnect/devices/abc the fields are
    // modules 1, kdeconnect 2, devices 3 and abc 4. A deeper path such as abc/sms still gives abc.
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
    noteReachable(deviceIdOf(message), message.arguments().value(0).toBool());
}

void KdeConnectClient::onTrustedChanged(const QDBusMessage &message)
{
    const QVariant state = message.arguments().value(0);
    // The argument's type tells the two signals apart and must be tested first, since toBool()
    // would turn any nonzero state into true. So true and 3 mean paired; false, 1 and a missing
    // argument, which reads as 0, mean not paired.
    const bool paired = state.typeId() == QMetaType::Bool ? state.toBool() : state.toInt() == 3;
    emit pairedChanged(deviceIdOf(message), paired);
}

// The reports true, true, false lead to two signals, true and then false. A phone's first report
// is passed on even when it is false, as there is nothing to compare it with.
void KdeConnectClient::noteReachable(const QString &deviceId, bool reachable)
{
    if (!m_followed.contains(deviceId))
        return;
    const auto known = m_reachable.constFind(deviceId);
    if (known != m_reachable.cend() && *known == reachable)
        return;
    // Stored before the signal goes out, so that a directly connected slot that leads back here
    // finds the new state and causes no second signal.
    m_reachable.insert(deviceId, reachable);
    emit reachableChanged(deviceId, reachable);
}

void KdeConnectClient::onDeviceAdded(const QString &deviceId)
{
    emit deviceAdded(deviceId);
}

void KdeConnectClient::onDeviceRemoved(const QString &deviceId)
{
    // Listeners hear that the phone is unreachable before they hear that it is gone. The stored
    // false also makes its return count as a change.
    noteReachable(deviceId, false);
    emit deviceRemoved(deviceId);
    emit devicesChanged();
}

void KdeConnectClient::onDeviceVisibilityChanged(const QString &deviceId, bool visible)
{
    noteReachable(deviceId, visible);
}

void KdeConnectClient::onDaemonOwnerChanged(const QString &, const QString &oldOwner, const QString &newOwner)
{
    // A start has no old owner, an end no new one, and a handover has both, as from :1.5 to :1.9.
    // In a handover the phones are first set unreachable, since what the old daemon reported no
    // longer holds, and then runningChanged(true) follows.
    if (!oldOwner.isEmpty())
        for (const QString &id : std::as_const(m_followed))
            noteReachable(id, false);
    emit runningChanged(!newOwner.isEmpty());
    if (!oldOwner.isEmpty() || !newOwner.isEmpty())
        emit devicesChanged();
}

void KdeConnectClient::onDeviceListChanged()
{
    emit devicesChanged();
}
