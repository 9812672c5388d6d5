#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

class QDBusArgument;
class QVariant;

// One SMS of the phone's conversations as the KDE Connect daemon hands it over D-Bus: Android's own record,
// with its type and its ids.
struct KdeConnectMessage
{
    // Android's message types.
    enum Type { Inbox = 1, Sent = 2, Draft = 3, Outbox = 4, Failed = 5, Queued = 6 };
    // Bits of `event`.
    enum Event { TextMessage = 1, MultiTarget = 2 };

    int event = 0;
    QString body;
    QStringList addresses;
    qint64 dateMs = 0;
    int type = 0;
    int read = 0;
    qint64 threadId = 0;
    int uId = 0;
    qint64 subId = -1;

    bool operator==(const KdeConnectMessage &) const = default;

    // The message in a signal's or a reply's variant, or nothing when it is not the daemon's message struct.
    static std::optional<KdeConnectMessage> fromDBus(const QVariant &value);
    static std::optional<KdeConnectMessage> fromDBus(const QDBusArgument &argument);
};

Q_DECLARE_METATYPE(KdeConnectMessage)
