#include "SheetList.h"

#include "InSlices.h"

#include <CellText.h>
#include <Phone.h>
#include <QFileInfo>
#include <SpreadsheetFile.h>

namespace {

// "A", "B", … "Z", "AA": the letters a spreadsheet program heads its columns with.
QString columnLetters(int index)
{
    QString letters;
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

int columnNamed(const QStringList &columns, const QString &name, int otherwise)
{
    if (name.isEmpty())
        return otherwise;
    const int at = int(columns.indexOf(name));
    // A chosen column renamed or removed in the file: the guess stands in until it is chosen again.
    return at >= 0 ? at : otherwise;
}

QString cell(const QStringList &row, int column)
{
    return column >= 0 && column < row.size() ? row.at(column) : QString();
}

} // namespace

std::optional<QString> scientificNotationProblem(const QString &cell)
{
    // Looked for before the expression runs: almost no cell of a phone column has an E in it.
    if (!cell.contains(QLatin1Char('E'), Qt::CaseInsensitive) || !isScientificNotation(cell))
        return std::nullopt;
    return QStringLiteral("The spreadsheet shows this number as ") + cell
        + QStringLiteral("; format the column as text and export it again.");
}

SheetList readSheetList(const QString &path, const AppConfig::Spreadsheet &choice)
{
    SheetList list;
    list.path = path;
    list.id = SheetList::idOf(path);
    list.name = QFileInfo(path).fileName();
    const SheetRead read = readSpreadsheet(path);
    if (!read.table) {
        list.problem = read.error;
        return list;
    }
    const SheetTable &table = *read.table;
    list.note = table.encodingNote;
    for (int i = 0; i < int(table.header.size()); ++i) {
        const QString &header = table.header.at(i);
        list.columns.append(header.isEmpty() ? QStringLiteral("Column ") + columnLetters(i) : header);
    }
    list.samples.resize(list.columns.size());
    for (const QStringList &row : table.rows) {
        bool more = false;
        for (qsizetype c = 0; c < list.samples.size(); ++c) {
            if (list.samples[c].size() < 3) {
                if (!cell(row, int(c)).isEmpty())
                    list.samples[c].append(cell(row, int(c)));
                more = true;
            }
        }
        if (!more)
            break;
    }

    const ColumnRoles guessed = guessColumns(table);
    ColumnRoles &roles = list.roles;
    roles.phone = columnNamed(list.columns, choice.phoneColumn, guessed.phone);
    roles.name = columnNamed(list.columns, choice.nameColumn, guessed.name);
    roles.firstName = columnNamed(list.columns, choice.firstNameColumn, guessed.firstName);
    // A chosen name column of its own leaves no room for a guessed surname beside it.
    roles.lastName = choice.nameColumn.isEmpty() ? guessed.lastName : -1;
    // Only the user says which column tells people apart: a guess that moved would part notes from people.
    roles.identity = columnNamed(list.columns, choice.identityColumn, -1);
    if (roles.phone < 0) {
        list.problem = QStringLiteral("No column of ") + list.name + QStringLiteral(" holds phone numbers.");
        return list;
    }

    // Reading the numbers is most of the work, and each is read on its own.
    const qsizetype rows = table.rows.size();
    QList<QString> numbers(rows);
    inSlices(rows, 2048, [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            const QString written = cell(table.rows.at(i), roles.phone);
            if (!scientificNotationProblem(written))
                numbers[i] = normalizedPhone(written).value_or(QString());
        }
    });

    list.people.reserve(rows);
    for (qsizetype i = 0; i < rows; ++i) {
        const QStringList &row = table.rows.at(i);
        SheetPerson p;
        p.row = table.rowNumbers.value(i);
        p.values = row;
        const QString written = cell(row, roles.phone);
        const std::optional<QString> scientific = scientificNotationProblem(written);
        p.phone = numbers.at(i);
        const QString wholeName = cell(row, roles.name);
        p.firstName
            = roles.firstName >= 0 && roles.firstName != roles.name ? cell(row, roles.firstName) : firstWord(wholeName);
        if (!wholeName.isEmpty())
            p.name = wholeName;
        else if (roles.lastName >= 0 && !cell(row, roles.lastName).isEmpty())
            p.name = (p.firstName + QLatin1Char(' ') + cell(row, roles.lastName)).trimmed();
        else if (!p.firstName.isEmpty())
            p.name = p.firstName;
        else
            p.name = QStringLiteral("(no name)");
        const QString identity = cell(row, roles.identity);
        p.key = !identity.isEmpty() ? identity
            : !p.phone.isEmpty()    ? p.phone
                                    : QStringLiteral("row ") + QString::number(p.row);
        p.identifier = list.id + QLatin1Char('#') + p.key;
        if (scientific)
            p.issue = *scientific;
        else if (p.phone.isEmpty())
            p.issue = QStringLiteral("Row ") + QString::number(p.row) + QStringLiteral(": no phone number.");
        list.people.append(std::move(p));
    }
    return list;
}
