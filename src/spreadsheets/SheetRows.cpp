#include "SheetRows.h"

#include <algorithm>

namespace {

qsizetype filledCells(const QStringList &row)
{
    return std::count_if(row.cbegin(), row.cend(), [](const QString &cell) { return !cell.isEmpty(); });
}

// The last column with a value, plus one.
qsizetype usedWidth(const QStringList &row)
{
    qsizetype width = row.size();
    while (width > 0 && row.at(width - 1).isEmpty())
        --width;
    return width;
}

} // namespace

SheetTable shapeTable(SheetRows rows)
{
    SheetTable table;
    for (QStringList &row : rows.cells)
        for (QString &cell : row)
            cell = cell.trimmed();

    qsizetype first = 0;
    while (first < rows.cells.size() && filledCells(rows.cells.at(first)) == 0)
        ++first;
    if (first == rows.cells.size())
        return table;
    // A title above the header holds one value; the header under it holds more. A sheet of one column has
    // no title row to skip: its header is the first value.
    for (qsizetype next = first + 1; next < rows.cells.size() && filledCells(rows.cells.at(first)) == 1; ++next) {
        const qsizetype filled = filledCells(rows.cells.at(next));
        if (filled == 0)
            continue;
        if (filled > 1)
            first = next;
        break;
    }

    qsizetype width = usedWidth(rows.cells.at(first));
    for (qsizetype i = first + 1; i < rows.cells.size(); ++i)
        width = std::max(width, usedWidth(rows.cells.at(i)));

    auto fitted = [width](QStringList row) {
        if (row.size() > width)
            row.resize(width);
        while (row.size() < width)
            row.append(QString());
        return row;
    };
    table.header = fitted(std::move(rows.cells[first]));
    for (qsizetype i = first + 1; i < rows.cells.size(); ++i) {
        if (filledCells(rows.cells.at(i)) == 0)
            continue;
        table.rows.append(fitted(std::move(rows.cells[i])));
        table.rowNumbers.append(rows.numbers.at(i));
    }
    return table;
}
