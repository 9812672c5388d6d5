/*
 * Turns a path into either a table or a sentence for the user that names the file and says why
 * there is none. The first bytes of the content, not the suffix, decide the route: a zip archive
 * goes to the workbook readers, an Excel compound file is refused, and what doesn't look binary is
 * read as delimited text. Workbook readers return raw rows that are shaped here, while
 * readDelimited() returns a table already shaped.
 */
#include "SpreadsheetFile.h"

#include "CsvReader.h"
#include "OdsReader.h"
#include "XlsxReader.h"
#include "ZipArchive.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Beyond this a file is no list of people, and reading it would only cost memory.
constexpr qint64 kLargestFile = 512LL * 1024 * 1024;

QString quoted(const QString &path)
{
    return QStringLiteral("“%1”").arg(QFileInfo(path).fileName());
}

SheetRead failure(QString sentence)
{
    return { std::nullopt, std::move(sentence) };
}

// Text that holds NUL or many other control characters is some other kind of file.
bool looksBinary(QByteArrayView bytes)
{
    const QByteArrayView head = bytes.first(std::min<qsizetype>(bytes.size(), 64 * 1024));
    // UTF-16 holds NUL bytes by nature; its byte-order mark says so.
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        return false;
    qsizetype control = 0;
    for (const char c : head) {
        // Where char is signed, accented letters are negative and would count as control
        // characters below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0)
            return true;
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f')
            ++control;
    }
    // More than one byte in a hundred: in a full 65536-byte head, 655 control characters still
    // pass as text and 656 do not.
    return control * 100 > head.size();
}

QString notASpreadsheet(const QString &path)
{
    return QStringLiteral("%1 is not a spreadsheet Parlane can read: it reads CSV and tab-separated text, "
                          "Excel (.xlsx) and OpenDocument (.ods) files.")
        .arg(quoted(path));
}

SheetRead readZipped(const QString &path, const QByteArray &bytes)
{
    ZipArchive zip(bytes);
    if (!zip.isOpen())
        return failure(QStringLiteral("%1 is damaged: it is a zip archive that can't be opened.").arg(quoted(path)));
    SheetRowsRead read;
    if (isXlsx(zip))
        read = readXlsx(zip);
    else if (isOds(zip))
        read = readOds(zip);
    else
        return failure(notASpreadsheet(path));
    // The reader's problem is only a predicate, such as "has no sheet.", so the file's name goes
    // before it as the subject.
    if (!read.rows)
        return failure(QStringLiteral("%1 %2").arg(quoted(path), read.problem));
    SheetTable table = shapeTable(std::move(*read.rows));
    if (table.header.isEmpty())
        return failure(QStringLiteral("The first sheet of %1 is empty.").arg(quoted(path)));
    return { std::move(table), {} };
}

} // namespace

SheetRead readSpreadsheet(const QString &path)
{
    QFile file(path);
    const QFileInfo info(path);
    if (info.isDir())
        return failure(QStringLiteral("%1 is a folder, not a spreadsheet.").arg(quoted(path)));
    if (!file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("%1 can't be read (%2).").arg(quoted(path), file.errorString()));
    if (file.size() > kLargestFile)
        return failure(QStringLiteral("%1 is too large to be a list of people (over 512 MB).").arg(quoted(path)));
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got even when reading fails midway; only error() tells a partial
    // file from a whole one.
    if (file.error() != QFileDevice::NoError)
        return failure(QStringLiteral("%1 can't be read (%2).").arg(quoted(path), file.errorString()));
    // Only the test uses the trimmed copy: leading blank lines stay in bytes, so row numbers still
    // match the file.
    if (bytes.trimmed().isEmpty())
        return failure(QStringLiteral("%1 is empty.").arg(quoted(path)));
    if (bytes.startsWith("PK\x03\x04") || bytes.startsWith("PK\x05\x06"))
        return readZipped(path, bytes);
    // The compound file of Excel 97-2003, and of a workbook protected with a password in any version.
    if (bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return failure(QStringLiteral("%1 is an older Excel workbook (.xls) or one protected by a password, which "
                                      "Parlane can't read; save it as .xlsx or CSV and add that.")
                           .arg(quoted(path)));
    // This has to follow the signature checks, since zip and compound files hold NUL bytes too and
    // would lose their own messages.
    if (looksBinary(bytes))
        return failure(notASpreadsheet(path));

    const QString suffix = info.suffix().toLower();
    // The suffix only settles ties: a .tsv file whose lines split consistently at semicolons is
    // still read with semicolons.
    const bool tabs = suffix == QLatin1String("tsv") || suffix == QLatin1String("tab");
    SheetTable table = readDelimited(bytes, tabs ? QLatin1Char('\t') : QLatin1Char(','));
    // A file of separators alone, such as ",,", passes the earlier emptiness test but yields no
    // header.
    if (table.header.isEmpty())
        return failure(QStringLiteral("%1 is empty.").arg(quoted(path)));
    return { std::move(table), {} };
}
