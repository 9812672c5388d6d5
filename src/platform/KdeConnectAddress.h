#pragma once

#include <QMetaType>
#include <QString>

class QDBusArgument;

// One address of a text to send, as the daemon's sendSms takes it: a struct of one string inside a variant.
struct KdeConnectAddress
{
    QString address;

    // Once per process, before the first call that carries one.
    static void registerType();
};

QDBusArgument &operator<<(QDBusArgument &argument, const KdeConnectAddress &address);
const QDBusArgument &operator>>(const QDBusArgument &argument, KdeConnectAddress &address);

Q_DECLARE_METATYPE(KdeConnectAddress)
