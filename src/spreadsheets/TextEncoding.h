#pragma once

#include <QByteArray>
#include <QString>

// The text of a delimited file and how it was read.
struct DecodedText
{
    QString text;
    // Empty for Unicode; the caption's sentence when the bytes were read as Windows-1252.
    QString note;
};

// Reads the bytes as a spreadsheet program writes them: UTF-8 with or without a byte-order mark, UTF-16 LE
// or BE with one (a spreadsheet's "Unicode text"), and Windows-1252 (Excel's "CSV" in western locales) when
// the bytes are not UTF-8. The byte-order mark is not part of the text.
DecodedText decodeSpreadsheetText(const QByteArray &bytes);

// The sentence the list's caption shows for a file read as Windows-1252.
QString windows1252Note();
