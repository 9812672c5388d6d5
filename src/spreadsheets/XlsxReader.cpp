/*
 * Reads an Excel workbook's first sheet out of its zip into numbered rows of display text. The
 * parts are followed in order: the package's relationships lead to the workbook, the workbook to
 * its first sheet, and the workbook's own relationships to the sheet, the shared strings and the
 * styles. Strings and styles are loaded before the sheet because its cells name them by index. The
 * small parts go through QXmlStreamReader, the shared strings and the sheet through XmlScanner. A
 * failure that would leave cells wrong or lost ends the read with a sentence about the damage.
 */
#include "XlsxReader.h"

#include "CellText.h"
#include "XmlReading.h"
#include "XmlScanner.h"
#include "ZipArchive.h"

#include <QHash>
#include <QIODevice>
#include <QList>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <charconv>
#include <numeric>

namespace {

// Excel's own limits; a reference beyond them is damage, not a cell.
constexpr int kMaxColumns = 16384;
constexpr int kMaxRows = 1048576;
// More cells than any list of people has; a sheet that spreads further is refused before it costs the
// memory.
constexpr qint64 kMaxCells = 20'000'000;
// The sheet's markup is read whole; this is far more than those cells take.
constexpr qint64 kLargestSheet = 1024LL * 1024 * 1024;

// A whole number written in ASCII digits, nothing else.
std::optional<int> integer(QByteArrayView text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it can't use, so "12a" is refused by comparing the
    // end, and a number too large for int by the error. A leading minus is accepted, so callers
    // check the lower bound themselves.
    if (text.isEmpty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A number's text as a cell shows it (CellText.h). Integers of up to fifteen digits, most numbers of a
// list, are already written so.
QString numberCellText(QByteArrayView stored, bool *isNumber, double *value)
{
    *isNumber = false;
    // The index of the first digit, past a minus sign.
    qsizetype digits = stored.startsWith('-') ? 1 : 0;
    // A double keeps fifteen decimal digits exactly, so such an integer can be shown as stored.
    // "0" qualifies, but "007" has a leading zero and "1E3" a letter, so both are written anew
    // from the parsed value.
    const bool integral = stored.size() > digits && stored.size() - digits <= 15
        && (stored.at(digits) != '0' || stored.size() == digits + 1)
        && std::all_of(stored.begin() + digits, stored.end(), [](char c) { return c >= '0' && c <= '9'; });
    QByteArrayView trimmed = stored.trimmed();
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), *value);
    // What doesn't parse completely is kept as text, with isNumber left false so that the caller
    // doesn't try it as a date.
    if (trimmed.isEmpty() || error != std::errc() || end != trimmed.data() + trimmed.size())
        return QString::fromUtf8(stored);
    *isNumber = true;
    return integral ? QString::fromLatin1(stored) : numberText(*value);
}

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
    // A target with a leading slash counts from the root of the zip, whose entry names have no
    // such slash.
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

// The relationships of a part lie beside it in a "_rels" folder: "xl/workbook.xml" has
// "xl/_rels/workbook.xml.rels", and the empty part, meaning the package itself, has "_rels/.rels".
// A missing file gives empty maps, and malformed markup ends the loop with what was found before
// it, so callers must expect an id or type to be absent.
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
            // An external target is an address outside the zip, not a part that could be read.
            if (attribute(xml, QLatin1String("TargetMode")) == QLatin1String("External"))
                continue;
            const QString target = resolvedTarget(folder, attribute(xml, QLatin1String("Target")));
            rels.byId.insert(attribute(xml, QLatin1String("Id")), target);
            // The type is a long URI that differs between the transitional and the strict form;
            // its last piece is the same in both.
            const QString type = attribute(xml, QLatin1String("Type")).section(QLatin1Char('/'), -1);
            if (!rels.byType.contains(type))
                rels.byType.insert(type, target);
        }
    }
    return rels;
}

// A string as the workbook escapes it: "_x000D_" is a carriage return, "_x005F_" an underscore.
QString unescapedString(QString text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    // Matches don't overlap, which is what makes an escaped underscore work: in "_x005F_x000D_"
    // the first seven characters become "_", the search goes on at "x000D_", which has lost its
    // leading underscore, and the result is the literal text "_x000D_".
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype last = 0;
    for (QRegularExpressionMatchIterator it = escape.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).sliced(last, m.capturedStart() - last);
        out += QChar(char16_t(m.capturedView(1).toUShort(nullptr, 16)));
        last = m.capturedEnd();
    }
    out += QStringView(text).sliced(last);
    return out;
}

// The text of a string item (<si>, <is>), after its start: its <t>, or its runs' <t> joined; phonetic
// guides (<rPh>) are not part of the text.
QString readStringItem(XmlScanner &xml)
{
    QString text;
    // Counts the item itself and wrappers such as <r>. skipElement and readElementText consume the
    // end tags of their own elements, so those must not be counted here.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        xml.next();
        if (xml.kind() == XmlScanner::Kind::Start) {
            if (xml.name() == "rPh")
                xml.skipElement();
            else if (xml.name() == "t")
                text += xml.readElementText();
            else
                ++depth;
        } else if (xml.kind() == XmlScanner::Kind::End) {
            --depth;
        }
    }
    // Unescaping waits until the runs are joined, so an escape split between two runs is still
    // recognised.
    return unescapedString(std::move(text));
}

// Gives the workbook's strings in file order, the order cells index them by; an empty <si/>
// therefore still adds an empty string. A workbook without the part gives an empty list, while a
// part that can't be read or scanned to its end gives nullopt, since a shortened list would leave
// cells without their text.
std::optional<QStringList> readSharedStrings(ZipArchive &zip, const QString &part)
{
    QStringList strings;
    if (part.isEmpty() || !zip.contains(part))
        return strings;
    const std::optional<QByteArray> bytes = zip.read(part);
    if (!bytes)
        return std::nullopt;
    XmlScanner xml(*bytes);
    while (!xml.atEnd()) {
        xml.next();
        if (xml.isStart("si"))
            strings.append(readStringItem(xml));
    }
    if (xml.kind() == XmlScanner::Kind::Error)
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
    // <xf> elements also stand in <cellStyleXfs>, which cells don't index, so those outside
    // <cellXfs> must not be counted.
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
                // A format the workbook defines itself goes before the built-in one of the same
                // id. This relies on <numFmts> standing before <cellXfs>, as the file format
                // orders them.
                const QString code = codes.contains(id) ? codes.value(id) : builtInFormatCode(id);
                // Styles that show no date are appended too, as empty text, to keep the list's
                // positions equal to the cells' style indexes.
                styles.append(isDateFormat(code) ? code : QString());
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
            inCellStyles = false;
        }
    }
    return styles;
}

// A cell reference's column and row, 0-based ("C5" → 2, 4); -1 for what is no reference.
std::pair<int, int> cellPosition(QByteArrayView ref)
{
    int column = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        const char c = ref.at(i);
        const int letter = c >= 'A' && c <= 'Z' ? c - 'A' + 1 : c >= 'a' && c <= 'z' ? c - 'a' + 1 : 0;
        if (letter == 0)
            break;
        // Letters are digits of base 26 without a zero: "AA" is 1 * 26 + 1 = 27, index 26, and
        // "XFD" is 16384, the last column allowed. Checking the limit at each letter also keeps a
        // long run of letters from overflowing the int.
        column = column * 26 + letter;
        if (column > kMaxColumns)
            return { -1, -1 };
    }
    const std::optional<int> row = integer(ref.sliced(i));
    // i is 0 when no letter came first, as in "5" or "$A$1"; "C" alone fails because no row number
    // is left.
    if (i == 0 || !row || *row < 1 || *row > kMaxRows)
        return { -1, -1 };
    return { column - 1, *row - 1 };
}

} // namespace

// The workbook part may have another name than the usual one, so the package's relationships,
// which would lead to it, are accepted in its place.
bool isXlsx(const ZipArchive &zip)
{
    return zip.contains(QStringLiteral("[Content_Types].xml"))
        && (zip.contains(QStringLiteral("xl/workbook.xml")) || zip.contains(QStringLiteral("_rels/.rels")));
}

SheetRowsRead readXlsx(ZipArchive &zip)
{
    const Relationships package = readRelationships(zip, QString());
    QString workbook = package.byType.value(QStringLiteral("officeDocument"));
    // Without a usable package relationship the conventional place is tried before giving up.
    if (workbook.isEmpty())
        workbook = QStringLiteral("xl/workbook.xml");
    const std::optional<QByteArray> workbookBytes = zip.read(workbook);
    if (!workbookBytes)
        return damaged(QStringLiteral("its workbook is missing."));

    QString firstSheetId;
    bool from1904 = false;
    {
        QXmlStreamReader xml(*workbookBytes);
        // Stops at the first sheet that has an id. The date system is known by then, because
        // <workbookPr> stands before <sheets> in a workbook.
        while (reading(xml) && firstSheetId.isEmpty()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("workbookPr")) {
                const QString value = attribute(xml, QLatin1String("date1904"));
                from1904 = value == QLatin1String("1") || value == QLatin1String("true");
            } else if (xml.name() == QLatin1String("sheet")) {
                // The local name "id" finds "r:id", the relationship's id; the sheet's own number
                // is called "sheetId" and doesn't match.
                firstSheetId = attribute(xml, QLatin1String("id"));
            }
        }
    }
    // Targets are resolved from the workbook's folder: "worksheets/sheet1.xml" named by
    // "xl/workbook.xml" becomes "xl/worksheets/sheet1.xml".
    const Relationships rels = readRelationships(zip, workbook);
    const QString sheetPart = rels.byId.value(firstSheetId);
    if (firstSheetId.isEmpty() || !zip.contains(sheetPart))
        return damaged(QStringLiteral("its first sheet is missing."));
    const std::optional<QStringList> shared
        = readSharedStrings(zip, rels.byType.value(QStringLiteral("sharedStrings")));
    if (!shared)
        return damaged(QStringLiteral("its shared strings can't be read."));
    const QList<QString> dateStyles = readDateStyles(zip, rels.byType.value(QStringLiteral("styles")));

    const std::optional<QByteArray> sheetBytes = zip.read(sheetPart, kLargestSheet);
    if (!sheetBytes)
        return damaged(QStringLiteral("its first sheet can't be read."));
    // The scanner and the views taken from it point into sheetBytes, which must stay alive and
    // unchanged until the loop is done.
    XmlScanner xml(*sheetBytes);
    SheetRows rows;
    QStringList row;
    QHash<std::pair<int, double>, QString> dates;
    // The widest row so far, for the next row's room.
    qsizetype width = 0;
    // Counts the empty cells that fill gaps as well, since they take memory too.
    qint64 cells = 0;
    int rowIndex = -1;
    // Where a row or cell without a reference goes: right after the one before it.
    int nextRow = 0;
    int nextColumn = 0;
    bool inData = false;
    while (!xml.atEnd()) {
        xml.next();
        if (xml.kind() == XmlScanner::Kind::End) {
            if (xml.name() == "row" && inData) {
                // A row with no values adds nothing. The number stored with each row, counted from
                // 1, still shows the gap.
                if (!row.isEmpty())
                    rows.append(std::move(row), rowIndex + 1);
                row = QStringList();
            } else if (xml.name() == "sheetData") {
                inData = false;
            }
            continue;
        }
        if (xml.kind() != XmlScanner::Kind::Start)
            continue;
        if (xml.name() == "sheetData") {
            inData = true;
        } else if (inData && xml.name() == "row") {
            const std::optional<int> number = integer(xml.rawAttribute("r").value_or(QByteArrayView()));
            // A missing or impossible number falls back to the running count: after a row with
            // r="3", nextRow is 3, so a row without "r" is stored as number 4.
            rowIndex = number && *number >= 1 && *number <= kMaxRows ? *number - 1 : nextRow;
            nextRow = rowIndex + 1;
            nextColumn = 0;
            row.reserve(width);
        } else if (inData && xml.name() == "c") {
            const QByteArrayView ref = xml.rawAttribute("r").value_or(QByteArrayView());
            int column = nextColumn;
            if (!ref.isEmpty()) {
                const auto [c, r] = cellPosition(ref);
                // A reference that can't be placed ends the read, because guessing a column could
                // put a value under the wrong heading.
                if (c < 0)
                    return damaged(QStringLiteral("its first sheet has a cell at “%1”.").arg(QString::fromUtf8(ref)));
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
            // Moved on before the value is looked at, so that an empty cell without a reference
            // still takes up its column.
            nextColumn = column + 1;
            const QByteArrayView type = xml.rawAttribute("t").value_or(QByteArrayView());
            // A missing or malformed style counts as 0, which is not looked up among the date
            // styles.
            const int style = integer(xml.rawAttribute("s").value_or(QByteArrayView())).value_or(0);
            QByteArrayView value;
            QString inlineText;
            bool hasValue = false;
            bool inlineString = false;
            int depth = 1;
            // Each branch consumes its child element whole, so the next end tag seen here is the
            // cell's own. Formulas (<f>) are skipped; their stored result is in <v>.
            while (depth > 0 && !xml.atEnd()) {
                xml.next();
                if (xml.kind() == XmlScanner::Kind::End) {
                    --depth;
                } else if (xml.kind() == XmlScanner::Kind::Start) {
                    if (xml.name() == "v") {
                        value = xml.readElementBytes();
                        hasValue = true;
                    } else if (xml.name() == "is") {
                        inlineText = readStringItem(xml);
                        hasValue = inlineString = true;
                    } else {
                        xml.skipElement();
                    }
                }
            }
            // A cell with formatting but no value doesn't widen the row. If a later cell follows,
            // the gap is filled with empty text below.
            if (!hasValue)
                continue;
            QString text;
            if (inlineString) {
                text = inlineText;
            } else if (type == "s") {
                const std::optional<int> index = integer(value.trimmed());
                // Covers an index that is no number, is negative or lies past the list, including
                // any index at all when the workbook has no shared strings.
                if (!index || *index < 0 || *index >= shared->size())
                    return damaged(QStringLiteral("a cell names shared string %1, which it does not have.")
                                       .arg(QString::fromUtf8(value)));
                text = shared->at(*index);
            } else if (type == "inlineStr" || type == "str") {
                text = unescapedString(QString::fromUtf8(value));
            } else if (type == "e") {
                text = QString::fromUtf8(value);
            } else if (type == "b") {
                text = value.trimmed() == "1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (type == "d") {
                // An ISO 8601 date written as text: its date, and its time when it has one.
                const QString iso = QString::fromUtf8(value);
                // "2024-03-05T14:30:00.000" becomes "2024-03-05 14:30:00"; a time of exactly
                // midnight is left out, as for a plain date.
                text = iso.section(QLatin1Char('T'), 0, 0);
                const QString time = iso.section(QLatin1Char('T'), 1).section(QLatin1Char('.'), 0, 0);
                if (!time.isEmpty() && time != QLatin1String("00:00:00"))
                    text += QLatin1Char(' ') + time;
            } else {
                bool isNumber = false;
                double number = 0;
                text = numberCellText(value, &isNumber, &number);
                // The size check matters when the styles part is missing or short: the number is
                // then shown as a number.
                if (isNumber && style > 0 && style < dateStyles.size() && !dateStyles.at(style).isEmpty()) {
                    // A list's dates repeat (a day of joining, an event's day): each is written once.
                    const std::pair<int, double> key { style, number };
                    auto known = dates.constFind(key);
                    if (known == dates.cend())
                        known = dates.insert(key, dateText(number, dateStyles.at(style), from1904));
                    text = *known;
                }
            }
            // With two cells in the row, one for column index 5 adds 6 - 2 = 4: three fillers and
            // itself. A cell that lands inside the row counts as 1. The limit is tested before the
            // filling, so a far reference can't take the memory first.
            cells += std::max<qint64>(1, column + 1 - row.size());
            if (cells > kMaxCells)
                return { std::nullopt, QStringLiteral("has more cells in its first sheet than Parlane reads.") };
            while (row.size() < column)
                row.append(QString());
            // A cell may name a column the row already has, out of order or twice; it then
            // replaces what is there, so the last one wins.
            if (row.size() == column)
                row.append(text);
            else
                row[column] = text;
            width = std::max(width, row.size());
        }
    }
    // The rows gathered so far are dropped, so that a part of a sheet is not taken for the whole.
    if (xml.kind() == XmlScanner::Kind::Error)
        return damaged(QStringLiteral("its first sheet can't be read."));
    // Rows are usually in order already, and then nothing is moved. Otherwise the positions are
    // sorted instead of the rows, and each row is moved once into its place; the stable sort keeps
    // rows of equal number in file order.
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
