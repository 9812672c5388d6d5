#include "OdsReader.h"

#include "CellText.h"
#include "XmlScanner.h"
#include "ZipArchive.h"

#include <charconv>

namespace {

// A spreadsheet's own limits, and as many cells as any list of people has (XlsxReader.cpp says why).
constexpr qint64 kMaxColumns = 16384;
constexpr qint64 kMaxRows = 1048576;
constexpr qint64 kMaxCells = 20'000'000;
// The content is read whole; this is far more than those cells take.
constexpr qint64 kLargestContent = 1024LL * 1024 * 1024;

// How many times the current row or cell stands for itself: its repeat count, 1 when it has none.
qint64 repeats(const XmlScanner &xml, QByteArrayView name)
{
    const QByteArrayView text = xml.rawAttribute(name).value_or(QByteArrayView());
    qint64 n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    return !text.isEmpty() && error == std::errc() && end == text.data() + text.size() && n > 0 ? n : 1;
}

// The text of a paragraph, after its start: its spaces (<text:s text:c="3"/>), tabs and line breaks, and
// the text of its spans and links; notes (<office:annotation>) are no part of it.
QString readParagraph(XmlScanner &xml)
{
    QString text;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.next()) {
        case XmlScanner::Kind::Text:
            text += xml.text();
            break;
        case XmlScanner::Kind::Start:
            if (xml.name() == "s") {
                const qint64 n = repeats(xml, "c");
                text += QString(std::min<qint64>(n, 1000), QLatin1Char(' '));
                xml.skipElement();
            } else if (xml.name() == "tab") {
                text += QLatin1Char('\t');
                xml.skipElement();
            } else if (xml.name() == "line-break") {
                text += QLatin1Char('\n');
                xml.skipElement();
            } else if (xml.name() == "annotation") {
                xml.skipElement();
            } else {
                ++depth;
            }
            break;
        case XmlScanner::Kind::End:
            --depth;
            break;
        default:
            break;
        }
    }
    return text;
}

// A cell's text, after its start: the number it holds when it holds one, else its paragraphs joined by
// line breaks.
QString readCell(XmlScanner &xml)
{
    const bool isFloat = xml.rawAttribute("value-type").value_or(QByteArrayView()) == "float";
    const QByteArrayView value = xml.rawAttribute("value").value_or(QByteArrayView());
    QStringList paragraphs;
    while (!xml.atEnd()) {
        const XmlScanner::Kind kind = xml.next();
        if (kind == XmlScanner::Kind::End)
            break;
        if (kind != XmlScanner::Kind::Start)
            continue;
        if (xml.name() == "p")
            paragraphs.append(readParagraph(xml));
        else
            xml.skipElement();
    }
    if (isFloat && !value.isEmpty())
        return numberText(QString::fromLatin1(value));
    return paragraphs.join(QLatin1Char('\n'));
}

} // namespace

bool isOds(ZipArchive &zip)
{
    // A text document or a presentation has a content.xml too; its mimetype tells them apart.
    return zip.contains(QStringLiteral("content.xml"))
        && (!zip.contains(QStringLiteral("mimetype"))
            || zip.read(QStringLiteral("mimetype"), 256).value_or(QByteArray()).trimmed()
                == "application/vnd.oasis.opendocument.spreadsheet");
}

SheetRowsRead readOds(ZipArchive &zip)
{
    const std::optional<QByteArray> content = zip.read(QStringLiteral("content.xml"), kLargestContent);
    if (!content)
        return { std::nullopt, QStringLiteral("is damaged: its content can't be read.") };
    XmlScanner xml(*content);
    SheetRows rows;
    qint64 cells = 0;
    qint64 rowNumber = 0;
    bool inTable = false;
    bool found = false;
    while (!xml.atEnd()) {
        xml.next();
        if (inTable && xml.isEnd("table"))
            break;
        if (xml.kind() != XmlScanner::Kind::Start)
            continue;
        if (xml.name() == "table") {
            inTable = found = true;
            continue;
        }
        if (!inTable || xml.name() != "table-row")
            continue;
        const qint64 rowRepeats = repeats(xml, "number-rows-repeated");
        QStringList row;
        // Empty cells seen since the last value: they become cells only when a value follows them.
        qint64 emptyRun = 0;
        qint64 column = 0;
        while (!xml.atEnd()) {
            const XmlScanner::Kind kind = xml.next();
            if (kind == XmlScanner::Kind::End)
                break;
            if (kind != XmlScanner::Kind::Start)
                continue;
            if (xml.name() != "table-cell" && xml.name() != "covered-table-cell") {
                xml.skipElement();
                continue;
            }
            const qint64 n = repeats(xml, "number-columns-repeated");
            const QString text = readCell(xml);
            if (text.isEmpty()) {
                emptyRun += n;
                column += n;
                continue;
            }
            if (column + n > kMaxColumns)
                return { std::nullopt,
                    QStringLiteral("has more columns in its first sheet than a spreadsheet holds.") };
            for (; emptyRun > 0; --emptyRun)
                row.append(QString());
            for (qint64 i = 0; i < n; ++i)
                row.append(text);
            column += n;
        }
        if (!row.isEmpty()) {
            cells += row.size() * rowRepeats;
            if (cells > kMaxCells || rowNumber + rowRepeats > kMaxRows)
                return { std::nullopt, QStringLiteral("has more cells in its first sheet than Parlane reads.") };
            for (qint64 i = 0; i < rowRepeats; ++i)
                rows.append(row, int(rowNumber + i + 1));
        }
        rowNumber += rowRepeats;
    }
    if (xml.kind() == XmlScanner::Kind::Error)
        return { std::nullopt, QStringLiteral("is damaged: its first sheet can't be read.") };
    if (!found)
        return { std::nullopt, QStringLiteral("has no sheet.") };
    return { std::move(rows), {} };
}
