#pragma once

#include <QDateTime>

// The Messages history counts time in nanoseconds since 2001-01-01 00:00:00 UTC.
namespace HistoryTime {
qint64 fromDateTime(const QDateTime &t);
QDateTime toDateTime(qint64 date);
} // namespace HistoryTime
