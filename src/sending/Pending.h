#pragma once

#include "Item.h"
#include "Service.h"

#include <QString>
#include <QUuid>

// A send waiting for Messages to settle it.
struct Pending
{
    Item item;
    qint64 since = 0; // history date just before the send
    Service service = Service::iMessage;
    QString label;
    QUuid entryID;
};
