#include "OdsReader.h"

#include "CellText.h"
#include "XmlReading.h"
#include "ZipArchive.h"

#include <QIODevice>
#include <QXmlStreamReader>

namespace {

const QString kTable = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kOffice = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kText = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");

// A spreadsheet's own limits, and as many cells as any list of people has (XlsxReader.cpp says why).
constexpr qint64 kMaxColumns = 16384;
constexpr qint64 kMaxRows = 1048576;
constexpr qint64 kMaxCells = 20'000'000;

qint64 repeats(const QXmlStreamReader &xml, QLatin1String name)
{
    bool ok = false;
    const qint64 n = xml.attributes().value(kTable, name).toLongLong(&ok);
    return ok && n > 0 ? n : 1;
}

// The text of a paragraph, with its spaces (<text:s text:c="3"/>), tabs and line breaks, and the text of
// its spans and links; notes (<office:annotation>) are no part of it.
QString readParagraph(QXmlStreamReader &xml)
{
    QString text;
    int depth = 1;
    while (depth > 0 && reading(xml)) {
        xml.readNext();
        if (xml.isCharacters()) {
            text += xml.text();
        } else if (xml.isStartElement()) {
            if (xml.namespaceUri() == kOffice && xml.name() == QLatin1String("annotation")) {
                xml.skipCurrentElement();
            } else if (xml.namespaceUri() == kText && xml.name() == QLatin1String("s")) {
                bool ok = false;
                const int n = xml.attributes().value(kText, QLatin1String("c")).toInt(&ok);
                text += QString(ok && n > 0 ? std::min(n, 1000) : 1, QLatin1Char(' '));
                xml.skipCurrentElement();
            } else if (xml.namespaceUri() == kText && xml.name() == QLatin1String("tab")) {
                text += QLatin1Char('\t');
                xml.skipCurrentElement();
            } else if (xml.namespaceUri() == kText && xml.name() == QLatin1String("line-break")) {
                text += QLatin1Char('\n');
                xml.skipCurrentElement();
            } else {
                ++depth;
            }
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    return text;
}

// A cell's text, after its start element: the number it holds when it holds one, else its paragraphs.
QString readCell(QXmlStreamReader &xml)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    const QStringView type = attributes.value(kOffice, QLatin1String("value-type"));
    const QStringView value = attributes.value(kOffice, QLatin1String("value"));
    QStringList paragraphs;
    while (reading(xml)) {
        xml.readNext();
        if (xml.isEndElement())
            break;
        if (!xml.isStartElement())
            continue;
        if (xml.namespaceUri() == kText && xml.name() == QLatin1String("p"))
            paragraphs.append(readParagraph(xml));
        else
            xml.skipCurrentElement();
    }
    if (type == QLatin1String("float") && !value.isEmpty())
        return numberText(value);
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
    std::unique_ptr<QIODevice> device = zip.open(QStringLiteral("content.xml"));
    if (!device)
        return { std::nullopt, QStringLiteral("is damaged: its content can't be read.") };
    QXmlStreamReader xml(device.get());
    SheetRows rows;
    qint64 cells = 0;
    qint64 rowNumber = 0;
    bool inTable = false;
    bool found = false;
    while (reading(xml)) {
        xml.readNext();
        if (xml.isEndElement() && xml.namespaceUri() == kTable && xml.name() == QLatin1String("table") && inTable)
            break;
        if (!xml.isStartElement() || xml.namespaceUri() != kTable)
            continue;
        if (xml.name() == QLatin1String("table")) {
            inTable = found = true;
            continue;
        }
        if (!inTable || xml.name() != QLatin1String("table-row"))
            continue;
        const qint64 rowRepeats = repeats(xml, QLatin1String("number-rows-repeated"));
        QStringList row;
        // Empty cells seen since the last value: they become cells only when a value follows them.
        qint64 emptyRun = 0;
        qint64 column = 0;
        while (reading(xml)) {
            xml.readNext();
            if (xml.isEndElement())
                break;
            if (!xml.isStartElement())
                continue;
            const bool cell = xml.namespaceUri() == kTable
                && (xml.name() == QLatin1String("table-cell") || xml.name() == QLatin1String("covered-table-cell"));
            if (!cell) {
                xml.skipCurrentElement();
                continue;
            }
            const qint64 n = repeats(xml, QLatin1String("number-columns-repeated"));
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
    if (xml.hasError())
        return { std::nullopt,
            QStringLiteral("is damaged: its first sheet can't be read (%1).").arg(xml.errorString()) };
    if (!found)
        return { std::nullopt, QStringLiteral("has no sheet.") };
    return { std::move(rows), {} };
}
