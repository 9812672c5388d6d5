#pragma once

#include <QDateTime>
#include <chrono>

// The Messages history counts time in nanoseconds since 2001-01-01 00:00:00 UTC.
namespace HistoryTime {
qint64 fromDateTime(const QDateTime &t);
QDateTime toDateTime(qint64 date);

// How far a text's record may lie before the time its log entry gives: an entry's time is when the outcome
// was known, up to a verification wait after the text went out. Reading a text's record or the replies to it
// looks back this far, and a run checks its last unsettled texts for as long.
inline constexpr std::chrono::seconds kLookBack { 120 };
// The same span in the history's own units.
inline constexpr qint64 kLookBackDate = std::chrono::nanoseconds(kLookBack).count();
} // namespace HistoryTime
