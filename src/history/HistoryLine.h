#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The user's own line as the history records it, in `message.destination_caller_id`: usually "+1…" or an
// e-mail address, but rows synced from the phone carry "tel:+1…", account columns "P:+1…" / "E:…" (any
// case), and the line may be missing. Every line is folded here before it is compared, shown, logged or
// counted, so that one line never looks like two.
namespace HistoryLine {

// The line without its "tel:", "P:" or "E:" prefix; an empty text when the history says nothing.
QString folded(const QString &line);
// A line that left from a phone number other than the sending number. E-mail accounts, empty lines and
// an unset sending number are never the wrong line.
bool isOtherNumber(QStringView line, QStringView senderNumber);
// How long the prefix is that folded() removes; the second form reads the line's UTF-8 bytes.
qsizetype prefixLength(QStringView line);
qsizetype prefixLength(QByteArrayView utf8);

} // namespace HistoryLine
