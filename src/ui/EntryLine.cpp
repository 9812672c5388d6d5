/*
 * Turns one log entry into the line, symbol, tone and reply text of its row. The first three go
 * through fromOtherLine(), so a text that left from an unexpected number changes all of them
 * together.
 */
#include "EntryLine.h"

#include "SheetTexts.h"

#include <HistoryLine.h>
#include <Phone.h>
#include <ReplyTracker.h>

namespace EntryLine {

bool fromOtherLine(const LogEntry &e, const QString &sender)
{
    // An entry that does not count as sent keeps its ordinary status look, whatever line it names.
    return e.countsAsSent() && HistoryLine::isOtherNumber(e.line, sender);
}

QString detail(const LogEntry &e, const QString &sender)
{
    const QString line = SheetTexts().detailLine(e.status, e.service, e.detail);
    if (!fromOtherLine(e, sender))
        return line;
    return line + QStringLiteral(" \u00B7 from ") + displayPhone(e.line) + QStringLiteral(", not ")
        + displayPhone(sender);
}

QString symbol(const LogEntry &e, const QString &sender)
{
    return fromOtherLine(e, sender) ? QStringLiteral("exclamationmark.triangle.fill")
                                    : SheetTexts().statusSymbol(e.status);
}

QString tone(const LogEntry &e, const QString &sender)
{
    return fromOtherLine(e, sender) ? QStringLiteral("orange") : SheetTexts().statusTone(e.status);
}

QString replyLine(const LogEntry &e, const ReplyTracker *replies)
{
    // Replies are looked up by phone number, and only for entries that count as sent.
    if (!replies || !e.countsAsSent())
        return QString();
    const auto r = replies->repliesOf(e.phone);
    return r ? ReplyTracker::replyLine(*r) : QString();
}

} // namespace EntryLine
