#pragma once

#include "SheetRows.h"

#include <QString>
#include <optional>

class ZipArchive;

// What a reader of a zipped spreadsheet found: the rows of its first sheet, or what is wrong with it, as
// the end of a sentence that begins with the file's name ("is damaged: its first sheet is missing").
struct SheetRowsRead
{
    std::optional<SheetRows> rows;
    QString problem;
};

// Whether the archive is an Excel workbook (.xlsx, .xlsm).
bool isXlsx(const ZipArchive &zip);

// The first sheet of an Excel workbook: the workbook's first sheet found through its relationships;
// shared, inline and formula strings; numbers as the digits they hold and dates in their cell's date
// format (CellText.h); each cell placed by its reference, not by its position in the row.
SheetRowsRead readXlsx(ZipArchive &zip);
