#pragma once

#include "NumberInfo.h"

#include <QDateTime>
#include <QList>
#include <QString>

// What MessagesDB::numbers(now) answers for the history at `path`, read by up to `readers` connections at
// once, each on a thread of its own counting one range of the message table. The question reads every
// message, so a long history shares out well: a million messages take a fraction of the one reader's time.
// Lines with equal counts come as SQLite orders them for the one reader's question: by their text, the
// last first. Each reader takes at least `messagesPerReader`
// messages: below that a reader of its own costs more than it saves. Throws DBError.
QList<NumberInfo> numbersReadInParallel(
    const QString &path, const QDateTime &now, int readers, qint64 messagesPerReader = 100000);
