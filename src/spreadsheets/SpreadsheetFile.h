#pragma once

#include "SheetTable.h"

#include <QString>
#include <optional>

// What reading a spreadsheet file gave: the table, or the sentence that says why there is none.
struct SheetRead
{
    std::optional<SheetTable> table;
    // A sentence to show the user, naming the file; empty when there is a table.
    QString error;
};

// Reads the first sheet of a CSV, TSV, Excel (.xlsx) or OpenDocument (.ods) file. The format is found from
// the content: a zip is an .xlsx or .ods by the parts it holds, anything else is read as delimited text
// (the extension only decides a tie between separators, tab for .tsv and .tab). Never writes the file.
// Blocks while it reads: call it off the GUI thread.
SheetRead readSpreadsheet(const QString &path);
