#pragma once

#include "Item.h"
#include "Service.h"

#include <LogEntry.h>
#include <QString>

// A send waiting for Messages to settle it.
struct Pending
{
    Item item;
    qint64 since = 0; // history date just before the send
    Service service = Service::iMessage;
    QString label;
    EntryId entryID = 0;
    qint64 mark = -1; // the history's highest message ROWID just before the send; -1 when unknown
};
