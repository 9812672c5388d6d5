#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The first sheet of a spreadsheet file as a table of text, whatever format it came in.
//
// The header is the first row with a value in it, except a title row above it (a row with one value over a
// row with more, as "Members 2027" over the column names). Every row after it that holds a value is kept; rows
// with no value in any cell are left out, but every row keeps the number it has in the file, so a notice can
// say "Row 14" and the user finds row 14 where they look.
//
// Every row has exactly header.size() cells. The width is the last column that has a header or a value in
// any row: a row shorter than that is padded with empty cells, and columns empty in the header and in every
// row at the right end are dropped. A column with values but no header keeps an empty header cell, and a
// header written twice stays twice; what a column is called is the caller's decision.
//
// Cells, header cells included, are trimmed of white space at both ends; line breaks inside a cell stay.
struct SheetTable
{
    QStringList header;
    QList<QStringList> rows;
    // Each row's 1-based row number in the file (CSV: the record's number, so a cell with a line break in it
    // still counts once) or in the sheet.
    QList<int> rowNumbers;
    // A sentence for the list's caption when the text was not read as Unicode (a Windows-1252 file);
    // empty otherwise.
    QString encodingNote;
};
