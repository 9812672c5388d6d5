#pragma once

#include "ScriptError.h"

#include <QString>

// Reads the one script form Parlane hands to Messages:
//
//     tell application "Messages"
//         set targetAccount to 1st account whose service type = iMessage
//         set targetParticipant to participant "+15551234567" of targetAccount
//         send "Hi \"Sam\"" to targetParticipant
//     end tell
//
// String literals follow the scripting language's rules (\" and \\, plus \n \r \t; raw line breaks allowed
// inside), so any text comes back exactly as it was written. Every other script is refused with a syntax
// error, the way the scripting system refuses what it cannot compile: nothing but these five lines can ever
// make Messages do anything.
class ScriptParser
{
public:
    struct Send
    {
        QString service; // "iMessage" or "SMS", the service type named by the script
        QString handle;
        QString text;
        // Character range of the send command, for error reports that point at it.
        qsizetype sendStart = 0;
        qsizetype sendEnd = 0;
    };

    // Throws ScriptError (syntax) for anything but the form above; one trailing line feed is tolerated. An
    // empty handle, and a NUL anywhere but in the text, are refused: the transport never writes them.
    static Send parse(const QString &script);
    // The script as it arrives on standard input: refused unless it is UTF-8 without a byte-order mark, the
    // only form the transport writes (a lenient decoding would send replacement characters instead of what
    // was written).
    static Send parse(const QByteArray &script);
    static QString decode(const QByteArray &script);
};
