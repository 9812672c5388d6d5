/*
 * Tells QtDBus how to write and read an address as a D-Bus struct of one string, so that a variant
 * holding one can travel in a call's arguments.
 */
#include "KdeConnectAddress.h"

#include <QDBusArgument>
#include <QDBusMetaType>

void KdeConnectAddress::registerType()
{
    qDBusRegisterMetaType<KdeConnectAddress>();
}

QDBusArgument &operator<<(QDBusArgument &argument, const KdeConnectAddress &address)
{
    argument.beginStructure();
    argument << address.address;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, KdeConnectAddress &address)
{
    argument.beginStructure();
    argument >> address.address;
    argument.endStructure();
    return argument;
}
