// The spreadsheet reader meets whatever file a user adds as a list: any bytes, in any encoding, with any
// quoting. Reading never crashes; the records read are the records that, written back with every field
// quoted, read again the same; and the table made of them keeps its promises: one header with a value,
// every row as wide as it, no blank row, rows numbered upwards within the file, cells trimmed.
#include "FuzzCheck.h"

#include <CsvReader.h>
#include <QByteArray>
#include <QString>
#include <SheetRows.h>
#include <TextEncoding.h>
#include <cstdint>

namespace {

QString quotedRecords(const QList<QStringList> &records, QChar separator)
{
    QString text;
    for (const QStringList &record : records) {
        for (qsizetype i = 0; i < record.size(); ++i) {
            if (i > 0)
                text += separator;
            text += QLatin1Char('"') + QString(record.at(i)).replace(QLatin1Char('"'), QLatin1String("\"\""))
                + QLatin1Char('"');
        }
        text += QLatin1String("\r\n");
    }
    return text;
}

qsizetype lineEnds(const QString &text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text.at(i) == QLatin1Char('\n')
            || (text.at(i) == QLatin1Char('\r') && (i + 1 == text.size() || text.at(i + 1) != QLatin1Char('\n'))))
            ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const DecodedText decoded = decodeSpreadsheetText(bytes);
    // Text that is UTF-8 is never said to be anything else.
    if (QString::fromUtf8(bytes).toUtf8() == bytes && !bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF"))
        FUZZ_CHECK(decoded.note.isEmpty());

    const QChar separator = findSeparator(decoded.text);
    const SheetRows rows = parseDelimited(decoded.text, separator);
    FUZZ_CHECK(rows.cells.size() == rows.numbers.size());
    FUZZ_CHECK(rows.cells.size() <= lineEnds(decoded.text) + 1);
    // Records with one empty field and records with none both write as an empty line; only the first
    // kind is quoted, and so keeps its field.
    FUZZ_CHECK(parseDelimited(quotedRecords(rows.cells, separator), separator).cells == rows.cells);

    const SheetTable table = readDelimited(bytes);
    FUZZ_CHECK(table.encodingNote == decoded.note);
    FUZZ_CHECK(table.rows.size() == table.rowNumbers.size());
    if (table.header.isEmpty()) {
        FUZZ_CHECK(table.rows.isEmpty());
        return 0;
    }
    auto filled = [](const QStringList &row) {
        for (const QString &cell : row) {
            FUZZ_CHECK(cell == cell.trimmed());
            if (!cell.isEmpty())
                return true;
        }
        return false;
    };
    FUZZ_CHECK(filled(table.header));
    int previous = 0;
    for (qsizetype i = 0; i < table.rows.size(); ++i) {
        FUZZ_CHECK(table.rows.at(i).size() == table.header.size());
        FUZZ_CHECK(filled(table.rows.at(i)));
        FUZZ_CHECK(table.rowNumbers.at(i) > previous);
        previous = table.rowNumbers.at(i);
    }
    // The last column holds something: in the header or in a row.
    bool lastUsed = !table.header.constLast().isEmpty();
    for (const QStringList &row : table.rows)
        lastUsed = lastUsed || !row.constLast().isEmpty();
    FUZZ_CHECK(lastUsed);
    return 0;
}
