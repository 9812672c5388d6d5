#include "DBusKeepAwake.h"

quint64 DBusKeepAwake::beginActivity(quint64, const QString &)
{
    return 0;
}

void DBusKeepAwake::endActivity(quint64) {}
