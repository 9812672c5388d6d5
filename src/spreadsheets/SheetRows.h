#pragma once

#include "SheetTable.h"

#include <QList>
#include <QStringList>

// The rows of a sheet as a reader finds them, before the header is chosen: each row's cells in column
// order (trailing empty cells may be absent) and its 1-based row number.
struct SheetRows
{
    QList<QStringList> cells;
    QList<int> numbers;

    void append(QStringList row, int number)
    {
        cells.append(std::move(row));
        numbers.append(number);
    }
};

// The table the rows make (SheetTable.h says how): the header chosen, blank rows left out, cells trimmed,
// every row as wide as the table. No header when no row holds a value.
SheetTable shapeTable(SheetRows rows);
