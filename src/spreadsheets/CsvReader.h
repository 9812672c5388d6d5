#pragma once

#include "SheetRows.h"
#include "SheetTable.h"

#include <QByteArray>
#include <QChar>
#include <QStringView>

// Delimited text as spreadsheets write it: fields separated by one character, a field in double quotes may
// hold the separator, line breaks and doubled quotes (""), and records end with CR LF, LF or CR. The reading
// is lenient the way Python's csv module is: a quote inside an unquoted field is text, text after a closing
// quote joins the field, and a quote left open runs to the end of the file.

// The records of the text, each line a record (an empty line an empty record), numbered from 1.
SheetRows parseDelimited(QStringView text, QChar separator);

// The separator of the text: comma, semicolon or tab, whichever splits its first lines into the same number
// of fields most consistently; `preferred` wins a tie. A first line "sep=;" (Excel's hint) names it.
QChar findSeparator(QStringView text, QChar preferred = QLatin1Char(','));

// The table of a delimited file's bytes: the encoding found (TextEncoding.h), the separator found, an
// Excel "sep=" line left out.
SheetTable readDelimited(const QByteArray &bytes, QChar preferredSeparator = QLatin1Char(','));
