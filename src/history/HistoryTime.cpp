#include "HistoryTime.h"
#include <QTimeZone>

namespace {
constexpr qint64 kReferenceMsSinceEpoch = 978307200000LL; // 2001-01-01T00:00:00Z
}

qint64 HistoryTime::fromDateTime(const QDateTime &t)
{
    return (t.toMSecsSinceEpoch() - kReferenceMsSinceEpoch) * 1000000LL;
}

QDateTime HistoryTime::toDateTime(qint64 date)
{
    return QDateTime::fromMSecsSinceEpoch(date / 1000000LL + kReferenceMsSinceEpoch, QTimeZone::utc());
}
