#pragma once

#include <QString>
#include <QStringView>

// How a spreadsheet's stored values become the text a list shows.

// A number as the digits it holds: an integer without ".0" and without an exponent (447911123456),
// anything else with the fifteen significant digits a spreadsheet keeps (0.1 + 0.2 is 0.3).
QString numberText(double value);
// The stored text of a number ("7.0", "4.47911123456E+11") as numberText() writes it; text that is no
// number comes back unchanged.
QString numberText(QStringView stored);

// Whether a cell holds a number as a spreadsheet shows it in scientific notation ("4.47701E+11", or
// "4,47701E+11" where the decimal mark is a comma): what a CSV export writes for a long phone number kept as
// a number, its last digits lost.
bool isScientificNotation(const QString &value);

// The format code of a built-in number format of an .xlsx file, by its id; empty for General and for the
// ids the format does not define. The short date (14) is written as the default locale writes dates, with
// four-digit years, as a spreadsheet program shows it in that locale.
QString builtInFormatCode(int id);
// Whether a number format code shows a date or a time ("dd.mm.yyyy", "h:mm AM/PM", "[$-407]d. mmmm yyyy").
bool isDateFormat(const QString &code);
// A date serial number (days since 1899-12-30, or since 1904-01-01 in a workbook made that way, the time
// of day as the fraction) written in a date format code, with the default locale's month and day names.
QString dateText(double serial, const QString &code, bool from1904 = false);
