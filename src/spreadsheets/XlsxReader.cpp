#include "XlsxReader.h"

#include "CellText.h"
#include "XmlReading.h"
#include "ZipArchive.h"

#include <QHash>
#include <QIODevice>
#include <QList>
#include <QXmlStreamReader>
#include <algorithm>
#include <numeric>

namespace {

// Excel's own limits; a reference beyond them is damage, not a cell.
constexpr int kMaxColumns = 16384;
constexpr int kMaxRows = 1048576;
// More cells than any list of people has; a sheet that spreads further is refused before it costs the
// memory.
constexpr qint64 kMaxCells = 20'000'000;

SheetRowsRead damaged(const QString &why)
{
    return { std::nullopt, QStringLiteral("is damaged: %1").arg(why) };
}

// An attribute by its local name, whatever namespace prefix it is written with ("r:id" in the transitional
// form and in the strict one).
QString attribute(const QXmlStreamReader &xml, QLatin1String name)
{
    for (const QXmlStreamAttribute &a : xml.attributes())
        if (a.name() == name)
            return a.value().toString();
    return QString();
}

// The part a relationship's target names, from the folder of the part that names it.
QString resolvedTarget(const QString &folder, const QString &target)
{
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    QStringList parts = folder.isEmpty() ? QStringList() : folder.split(QLatin1Char('/'));
    for (const QString &piece : target.split(QLatin1Char('/'))) {
        if (piece == QLatin1String(".."))
            parts.removeLast();
        else if (piece != QLatin1String(".") && !piece.isEmpty())
            parts.append(piece);
        if (parts.isEmpty() && piece == QLatin1String(".."))
            break;
    }
    return parts.join(QLatin1Char('/'));
}

// The relationships of a part: id → target part, and the first target of each type's last word
// ("sharedStrings", "styles").
struct Relationships
{
    QHash<QString, QString> byId;
    QHash<QString, QString> byType;
};

Relationships readRelationships(ZipArchive &zip, const QString &part)
{
    Relationships rels;
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : part.first(slash);
    const QString relsPart = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("_rels/")
        + part.mid(slash + 1) + QStringLiteral(".rels");
    const std::optional<QByteArray> bytes = zip.read(relsPart);
    if (!bytes)
        return rels;
    QXmlStreamReader xml(*bytes);
    while (reading(xml)) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Relationship")) {
            if (attribute(xml, QLatin1String("TargetMode")) == QLatin1String("External"))
                continue;
            const QString target = resolvedTarget(folder, attribute(xml, QLatin1String("Target")));
            rels.byId.insert(attribute(xml, QLatin1String("Id")), target);
            const QString type = attribute(xml, QLatin1String("Type")).section(QLatin1Char('/'), -1);
            if (!rels.byType.contains(type))
                rels.byType.insert(type, target);
        }
    }
    return rels;
}

// The text of a string item (<si>, <is>): its <t>, or its runs' <t> joined; phonetic guides (<rPh>) are
// not part of the text.
QString readStringItem(QXmlStreamReader &xml)
{
    QString text;
    const QString end = xml.name().toString();
    int phonetic = 0;
    while (reading(xml)) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0)
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return text;
}

std::optional<QStringList> readSharedStrings(ZipArchive &zip, const QString &part)
{
    QStringList strings;
    if (part.isEmpty() || !zip.contains(part))
        return strings;
    const std::optional<QByteArray> bytes = zip.read(part);
    if (!bytes)
        return std::nullopt;
    QXmlStreamReader xml(*bytes);
    while (reading(xml)) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("si"))
            strings.append(readStringItem(xml));
    }
    if (xml.hasError())
        return std::nullopt;
    return strings;
}

// For each cell style (the index a cell's "s" names), its date format code, or an empty text when it shows
// no date.
QList<QString> readDateStyles(ZipArchive &zip, const QString &part)
{
    QList<QString> styles;
    const std::optional<QByteArray> bytes = part.isEmpty() ? std::nullopt : zip.read(part);
    if (!bytes)
        return styles;
    QHash<int, QString> codes;
    QXmlStreamReader xml(*bytes);
    bool inCellStyles = false;
    while (reading(xml)) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("numFmt"))
                codes.insert(
                    attribute(xml, QLatin1String("numFmtId")).toInt(), attribute(xml, QLatin1String("formatCode")));
            else if (xml.name() == QLatin1String("cellXfs"))
                inCellStyles = true;
            else if (inCellStyles && xml.name() == QLatin1String("xf")) {
                const int id = attribute(xml, QLatin1String("numFmtId")).toInt();
                const QString code = codes.contains(id) ? codes.value(id) : builtInFormatCode(id);
                styles.append(isDateFormat(code) ? code : QString());
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
            inCellStyles = false;
        }
    }
    return styles;
}

// A cell reference's column and row, 0-based ("C5" → 2, 4); -1 for what is no reference.
std::pair<int, int> cellPosition(QStringView ref)
{
    int column = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref.at(i).isLetter(); ++i) {
        column = column * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        if (column > kMaxColumns)
            return { -1, -1 };
    }
    bool ok = false;
    const int row = ref.sliced(i).toInt(&ok);
    if (i == 0 || !ok || row < 1 || row > kMaxRows)
        return { -1, -1 };
    return { column - 1, row - 1 };
}

} // namespace

bool isXlsx(const ZipArchive &zip)
{
    return zip.contains(QStringLiteral("[Content_Types].xml"))
        && (zip.contains(QStringLiteral("xl/workbook.xml")) || zip.contains(QStringLiteral("_rels/.rels")));
}

SheetRowsRead readXlsx(ZipArchive &zip)
{
    const Relationships package = readRelationships(zip, QString());
    QString workbook = package.byType.value(QStringLiteral("officeDocument"));
    if (workbook.isEmpty())
        workbook = QStringLiteral("xl/workbook.xml");
    const std::optional<QByteArray> workbookBytes = zip.read(workbook);
    if (!workbookBytes)
        return damaged(QStringLiteral("its workbook is missing."));

    QString firstSheetId;
    bool from1904 = false;
    {
        QXmlStreamReader xml(*workbookBytes);
        while (reading(xml) && firstSheetId.isEmpty()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("workbookPr")) {
                const QString value = attribute(xml, QLatin1String("date1904"));
                from1904 = value == QLatin1String("1") || value == QLatin1String("true");
            } else if (xml.name() == QLatin1String("sheet")) {
                firstSheetId = attribute(xml, QLatin1String("id"));
            }
        }
    }
    const Relationships rels = readRelationships(zip, workbook);
    const QString sheetPart = rels.byId.value(firstSheetId);
    if (firstSheetId.isEmpty() || !zip.contains(sheetPart))
        return damaged(QStringLiteral("its first sheet is missing."));
    const std::optional<QStringList> shared
        = readSharedStrings(zip, rels.byType.value(QStringLiteral("sharedStrings")));
    if (!shared)
        return damaged(QStringLiteral("its shared strings can't be read."));
    const QList<QString> dateStyles = readDateStyles(zip, rels.byType.value(QStringLiteral("styles")));

    std::unique_ptr<QIODevice> device = zip.open(sheetPart);
    if (!device)
        return damaged(QStringLiteral("its first sheet can't be read."));
    QXmlStreamReader xml(device.get());
    SheetRows rows;
    QStringList row;
    qint64 cells = 0;
    int rowIndex = -1;
    int nextRow = 0;
    int nextColumn = 0;
    bool inData = false;
    while (reading(xml)) {
        xml.readNext();
        if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("row") && inData) {
                if (!row.isEmpty())
                    rows.append(std::move(row), rowIndex + 1);
                row = QStringList();
            } else if (xml.name() == QLatin1String("sheetData")) {
                inData = false;
            }
            continue;
        }
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("sheetData")) {
            inData = true;
        } else if (inData && xml.name() == QLatin1String("row")) {
            const QString r = attribute(xml, QLatin1String("r"));
            bool ok = false;
            const int number = r.toInt(&ok);
            rowIndex = ok && number >= 1 && number <= kMaxRows ? number - 1 : nextRow;
            nextRow = rowIndex + 1;
            nextColumn = 0;
        } else if (inData && xml.name() == QLatin1String("c")) {
            const QString ref = attribute(xml, QLatin1String("r"));
            int column = nextColumn;
            if (!ref.isEmpty()) {
                const auto [c, r] = cellPosition(ref);
                if (c < 0)
                    return damaged(QStringLiteral("its first sheet has a cell at “%1”.").arg(ref));
                column = c;
                // A cell of another row than its <row> says belongs where its reference puts it; Excel
                // writes none, and a reader that trusts the reference places what others write.
                if (r != rowIndex && !row.isEmpty()) {
                    rows.append(std::move(row), rowIndex + 1);
                    row = QStringList();
                }
                rowIndex = r;
                nextRow = r + 1;
            }
            nextColumn = column + 1;
            const QString type = attribute(xml, QLatin1String("t"));
            const int style = attribute(xml, QLatin1String("s")).toInt();
            QString value;
            bool hasValue = false;
            while (reading(xml)) {
                xml.readNext();
                if (xml.isEndElement() && xml.name() == QLatin1String("c"))
                    break;
                if (!xml.isStartElement())
                    continue;
                if (xml.name() == QLatin1String("v")) {
                    value = xml.readElementText();
                    hasValue = true;
                } else if (xml.name() == QLatin1String("is")) {
                    value = readStringItem(xml);
                    hasValue = true;
                } else {
                    xml.skipCurrentElement();
                }
            }
            if (!hasValue)
                continue;
            QString text;
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int index = value.toInt(&ok);
                if (!ok || index < 0 || index >= shared->size())
                    return damaged(QStringLiteral("a cell names shared string %1, which it does not have.").arg(value));
                text = shared->at(index);
            } else if (type == QLatin1String("inlineStr") || type == QLatin1String("str")
                || type == QLatin1String("e")) {
                text = value;
            } else if (type == QLatin1String("b")) {
                text = value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (type == QLatin1String("d")) {
                // An ISO 8601 date written as text: its date, and its time when it has one.
                text = value.section(QLatin1Char('T'), 0, 0);
                const QString time = value.section(QLatin1Char('T'), 1).section(QLatin1Char('.'), 0, 0);
                if (!time.isEmpty() && time != QLatin1String("00:00:00"))
                    text += QLatin1Char(' ') + time;
            } else {
                bool ok = false;
                const double number = value.trimmed().toDouble(&ok);
                if (!ok)
                    text = value;
                else if (style >= 0 && style < dateStyles.size() && !dateStyles.at(style).isEmpty())
                    text = dateText(number, dateStyles.at(style), from1904);
                else
                    text = numberText(number);
            }
            cells += std::max<qint64>(1, column + 1 - row.size());
            if (cells > kMaxCells)
                return { std::nullopt, QStringLiteral("has more cells in its first sheet than Parlane reads.") };
            while (row.size() < column)
                row.append(QString());
            if (row.size() == column)
                row.append(text);
            else
                row[column] = text;
        }
    }
    if (xml.hasError())
        return damaged(QStringLiteral("its first sheet can't be read (%1).").arg(xml.errorString()));
    if (!std::is_sorted(rows.numbers.cbegin(), rows.numbers.cend())) {
        QList<qsizetype> order(rows.numbers.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
            [&rows](qsizetype a, qsizetype b) { return rows.numbers.at(a) < rows.numbers.at(b); });
        SheetRows sorted;
        for (const qsizetype i : order)
            sorted.append(std::move(rows.cells[i]), rows.numbers.at(i));
        rows = std::move(sorted);
    }
    return { std::move(rows), {} };
}
