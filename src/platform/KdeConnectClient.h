#pragma once

#include "KdeConnectDevice.h"
#include "KdeConnectMessage.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <optional>
#include <qcorotask.h>

class QDBusMessage;
class QDBusServiceWatcher;

// The KDE Connect daemon over the session bus (service org.kde.kdeconnect), typed: its phones that can send
// texts, the send itself, and the phones' conversation messages as they come. Every call is asynchronous;
// a call the daemon cannot take throws KdeConnectError, whose sentence is the one to show.
class KdeConnectClient : public QObject
{
    Q_OBJECT
public:
    explicit KdeConnectClient(QDBusConnection bus, QObject *parent = nullptr);

    // Whether a daemon owns the service name now; false also when there is no session bus.
    QCoro::Task<bool> running();
    // The paired, reachable phones with the SMS plugin loaded, in the daemon's order.
    QCoro::Task<QList<KdeConnectDevice>> smsDevices();
    // Every phone the daemon knows, paired or not, reachable or not; each with whether its SMS plugin is loaded.
    QCoro::Task<QList<KdeConnectDevice>> allDevices();
    QCoro::Task<KdeConnectDevice> device(QString deviceId);
    // One text to one address: two addresses would make a group MMS on the phone. The daemon answers the call
    // as soon as it queued the packet and says nothing of the outcome; that comes as messages. subId -1 is the
    // phone's default SIM.
    QCoro::Task<> sendSms(QString deviceId, QString address, QString text, qint64 subId = -1);
    // The phone pushes new messages only after the desktop has asked for its conversations once.
    QCoro::Task<> requestAllConversationThreads(QString deviceId);
    // Asks the phone for up to `count` messages of one conversation from `startIndex` on; they arrive as
    // messageArrived signals.
    QCoro::Task<> requestConversation(QString deviceId, qint64 threadId, int startIndex, int count);
    // Drops what the daemon holds of the phone's conversations and asks the phone for them again. The daemon
    // keeps the first state it saw of each message (a text pushed as outbox stays outbox over the bus); a
    // reloaded SMS plugin starts empty and takes the states the phone has now, arriving as messageArrived.
    // It rewrites the phone's plugin settings and resets every other client's view, so only when asked to.
    QCoro::Task<> reloadConversations(QString deviceId);
    // The newest message of each conversation the daemon holds for the phone.
    QCoro::Task<QList<KdeConnectMessage>> activeConversations(QString deviceId);

    // Starts passing on the phone's messages and reachability; idempotent. Phones removed stay followed, so
    // one that comes back under the same id is heard again.
    void follow(const QString &deviceId);

signals:
    // A message the daemon took for one of the followed phones: new, or a conversation brought up to date.
    void messageArrived(const QString &deviceId, const KdeConnectMessage &message);
    // Once per change of a followed phone; a phone the daemon removes is no longer reachable.
    void reachableChanged(const QString &deviceId, bool reachable);
    // A followed phone was paired or unpaired (from either end).
    void pairedChanged(const QString &deviceId, bool paired);
    void deviceAdded(const QString &deviceId);
    void deviceRemoved(const QString &deviceId);
    // The daemon came onto the bus or left it; every followed phone is unreachable while it is away.
    void runningChanged(bool running);
    // The daemon's list of phones changed in any way (added, removed, paired, seen, lost): time to list again.
    void devicesChanged();

private slots:
    void onConversationSignal(const QDBusMessage &message);
    void onReachableChanged(const QDBusMessage &message);
    void onTrustedChanged(const QDBusMessage &message);
    void onDeviceAdded(const QString &deviceId);
    void onDeviceRemoved(const QString &deviceId);
    void onDeviceVisibilityChanged(const QString &deviceId, bool visible);
    void onDeviceListChanged();
    void onDaemonOwnerChanged(const QString &service, const QString &oldOwner, const QString &newOwner);

private:
    QCoro::Task<QDBusMessage> call(
        QString path, QString interface, QString method, QVariantList arguments, int timeoutMs = 10000);
    QCoro::Task<QList<KdeConnectDevice>> listDevices(bool onlyReachable, bool onlyPaired);
    QCoro::Task<std::optional<KdeConnectDevice>> knownDevice(QString deviceId);

    QDBusConnection m_bus;
    void noteReachable(const QString &deviceId, bool reachable);

    QDBusServiceWatcher *m_watcher = nullptr;
    QSet<QString> m_followed;
    // The daemon tells of one change both on the phone's object and on its own, and sometimes twice.
    QHash<QString, bool> m_reachable;
};
