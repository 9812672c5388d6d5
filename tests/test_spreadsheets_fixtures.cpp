/*
 * Checks the reading of spreadsheet files against independent readers run as child processes, and
 * pins the error sentences and the column guesses. For delimited text a Python script prints the
 * records of a fixture as JSON; the same file then goes through decodeSpreadsheetText,
 * findSeparator and parseDelimited one by one, and through readSpreadsheet as a whole.
 * compareWithRecords matches the table that comes out to those records. The workbook is compared
 * cell by cell with openpyxl, and both it and the .ods with a CSV of what their cells show.
 * Without a working Python the run ends in initTestCase.
 */
#include <ColumnGuess.h>
#include <CsvReader.h>
#include <PhoneRegion.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <SpreadsheetFile.h>
#include <TextEncoding.h>

using Rows = QList<QStringList>;

// The fixtures are files as spreadsheet programs export them (tests/data/spreadsheets/make-fixtures.py
// made them). Each is read here as an independent reader reads it: Python's csv module for delimited text,
// openpyxl for the workbook, and LibreOffice's own CSV conversion for what the sheets show.
class SpreadsheetFixturesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots and skips them if it fails. A slot ending in
    // _data fills a table, and the slot of the same name without the ending runs once for each row
    // of it.
    void initTestCase();
    void delimitedFilesReadAsPythonReadsThem_data();
    void delimitedFilesReadAsPythonReadsThem();
    void workbookCellsAsOpenpyxlReadsThem();
    void sheetsShowWhatLibreOfficeShows_data();
    void sheetsShowWhatLibreOfficeShows();
    void damagedAndForeignFilesGiveSentences_data();
    void damagedAndForeignFilesGiveSentences();
    void columnsGuessedOnExports_data();
    void columnsGuessedOnExports();

private:
    // Takes the files that the damaged-file test writes, so that the fixtures in the source tree
    // are only read. The folder goes away with the test object.
    QTemporaryDir m_dir;
};

namespace {

// PARLANE_SOURCE_DIR has to be defined by the build as a string literal, because it is joined with
// the literal after it at compile time.
QString fixture(const QString &name)
{
    return QStringLiteral(PARLANE_SOURCE_DIR "/tests/data/spreadsheets/") + name;
}

// The first Python 3 that can import `module`: Debian's own, where the distribution's modules are, before
// whichever the PATH names first.
QString pythonWith(const QString &module)
{
    for (const QString &python : { QStringLiteral("/usr/bin/python3"), QStringLiteral("python3") }) {
        QProcess probe;
        probe.start(python, { QStringLiteral("-c"), QStringLiteral("import ") + module });
        // waitForFinished also returns false for a program that could not be started, so a missing
        // interpreter is passed over just like one that lacks the module. The exit status is
        // looked at as well because an exit code means nothing after a crash.
        if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return python;
    }
    // The empty string stands for "no Python has it"; callers test for it before they start a
    // script.
    return QString();
}

// What a Python script prints as JSON, or a failure that says why there is none.
QJsonDocument runPython(const QString &python, const QString &script, const QStringList &arguments)
{
    QProcess py;
    // With -c, Python puts the arguments that follow the script into sys.argv from index 1 on.
    // QProcess uses no shell, so paths and separators such as the semicolon need no quoting.
    py.start(python, QStringList { QStringLiteral("-c"), script } + arguments);
    // A failure is only logged. Output that is not whole JSON parses to a null document, whose
    // array() is empty, so callers have to check that they got rows before they compare anything
    // with them.
    if (!py.waitForFinished(60000) || py.exitCode() != 0)
        qWarning("python failed: %s", py.readAllStandardError().constData());
    return QJsonDocument::fromJson(py.readAllStandardOutput());
}

// Goes through QVariant because a JSON array turns into a variant list, which converts to a
// QStringList in one step.
Rows rowsOf(const QJsonArray &array)
{
    Rows rows;
    for (const QJsonValue &row : array)
        rows.append(row.toVariant().toStringList());
    return rows;
}

// Python's csv module on a file, with the encoding named as Python names it.
Rows pythonCsv(const QString &path, const QString &encoding, QChar separator)
{
    // Static, so the interpreter is probed for on the first call only; later calls reuse the path,
    // or the empty string if none was found.
    static const QString python = pythonWith(QStringLiteral("csv"));
    if (python.isEmpty())
        return {};
    // newline='' hands the line ends to the csv module as they are in the file. Without it Python
    // would turn a CRLF inside a quoted cell into LF before the module saw it, and the records
    // would no longer hold what the file holds.
    const QJsonDocument json = runPython(python,
        QStringLiteral("import csv, json, sys\n"
                       "with open(sys.argv[1], newline='', encoding=sys.argv[2]) as f:\n"
                       "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[3]))))\n"),
        { path, encoding, separator });
    return rowsOf(json.array());
}

// Checks a table against the records an independent reader gives for the same file: each row of the table
// is its record, trimmed and as wide as the header, and every record the table leaves out lies before the
// header or holds no value.
void compareWithRecords(const SheetTable &table, const Rows &records)
{
    // Brings a record to the shape of a table row. With a header of four columns, a record of two
    // cells gets two empty ones, and a record of five whose last is empty loses that one. A fifth
    // cell with a value stays, so the comparison with the row then fails instead of hiding a lost
    // value.
    auto trimmed = [&table](QStringList record) {
        for (QString &cell : record)
            cell = cell.trimmed();
        while (record.size() > table.header.size() && record.constLast().isEmpty())
            record.removeLast();
        while (record.size() < table.header.size())
            record.append(QString());
        return record;
    };
    // A record with no cells at all, which is what the csv module gives for an empty line, is
    // blank too, since all_of is true for an empty range.
    auto blank = [](const QStringList &record) {
        return std::all_of(record.cbegin(), record.cend(), [](const QString &c) { return c.trimmed().isEmpty(); });
    };
    // The two lists run in parallel: rowNumbers.at(i) is the place in the file of rows.at(i). A
    // failed check in this helper returns from the helper only; the calling test is marked failed
    // but goes on.
    QCOMPARE(table.rows.size(), table.rowNumbers.size());
    qsizetype headerAt = -1;
    // The first record equal to the header is taken as the header, so a title row above it is
    // passed over. Records before that point are not checked further.
    for (qsizetype i = 0; i < records.size() && headerAt < 0; ++i)
        if (trimmed(records.at(i)) == table.header)
            headerAt = i;
    QVERIFY2(headerAt >= 0, qPrintable(table.header.join(QLatin1Char('|'))));
    qsizetype next = 0;
    for (qsizetype i = headerAt + 1; i < records.size(); ++i) {
        // Row numbers count from 1, as a spreadsheet shows them: with the header in record 0, the
        // first record below it has index 1 and number 2.
        const int number = int(i) + 1;
        // Walks records and table rows side by side; `next` moves on only when the numbers meet,
        // so the row numbers have to ascend. With rows numbered 2, 3, 4 and 6, record 5 falls to
        // the other branch and has to be blank.
        if (next < table.rows.size() && table.rowNumbers.at(next) == number) {
            QCOMPARE(table.rows.at(next), trimmed(records.at(i)));
            ++next;
        } else {
            QVERIFY2(blank(records.at(i)), qPrintable(QStringLiteral("row %1 left out").arg(number)));
        }
    }
    // Catches table rows that no record accounts for, such as one whose number is out of order or
    // lies past the last record.
    QCOMPARE(next, table.rows.size());
}

} // namespace

void SpreadsheetFixturesTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The month names, and the short date of the built-in date style, as LibreOffice showed them when it
    // converted the fixtures.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Checked here once, because pythonCsv returns no records without an interpreter and the tests
    // built on it would fail one after another with a less helpful message.
    if (pythonWith(QStringLiteral("csv")).isEmpty())
        QFAIL("python3 is needed as the oracle (scripts/setup installs it)");
}

void SpreadsheetFixturesTest::delimitedFilesReadAsPythonReadsThem_data()
{
    // The encoding is a name Python knows and goes only to the reference reader; the code under
    // test has to find it out from the bytes. The windows1252 column says whether a note about the
    // encoding is expected.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<bool>("windows1252");
    QTest::addColumn<QStringList>("header");
    const QChar comma = QLatin1Char(','), semicolon = QLatin1Char(';'), tab = QLatin1Char('\t');
    // utf-8-sig drops a byte order mark at the start of the file. With plain utf-8 Python would
    // leave it in front of the first header cell, and the records would differ by that one
    // character.
    QTest::newRow("German Excel, CSV UTF-8")
        << "excel-windows-de.csv"
        << "utf-8-sig" << semicolon << false
        << QStringList { "Vorname", "Nachname", "Handy", "Betrag", "Abholzeit", "Notiz" };
    QTest::newRow("Excel, CSV in Windows-1252")
        << "excel-ansi.csv"
        << "cp1252" << comma << true << QStringList { "First Name", "Last Name", "Mobile Phone", "Amount", "Note" };
    QTest::newRow("Google Sheets, with a title row")
        << "google-sheets.csv"
        << "utf-8" << comma << false << QStringList { "Name", "Phone number", "Table", "Pickup time", "Note" };
    QTest::newRow("Numbers, a header twice")
        << "numbers.csv"
        << "utf-8" << comma << false << QStringList { "Name", "Phone", "Phone", "Team" };
    // Python's utf-16 takes the byte order from the mark at the start of the file and leaves the
    // mark out of the text.
    QTest::newRow("Excel, Unicode text") << "excel-unicode-text.txt"
                                         << "utf-16" << tab << false
                                         << QStringList { "Nom", "Prénom", "Portable", "Remarque" };
    const QStringList members { "Member No", "First name", "Last name", "Mobile", "Joined", "Fee", "Pickup time",
        "Note" };
    QTest::newRow("LibreOffice") << "libreoffice.csv"
                                 << "utf-8" << comma << false << members;
    QTest::newRow("LibreOffice, semicolons") << "libreoffice-semicolon.csv"
                                             << "utf-8" << semicolon << false << members;
}

void SpreadsheetFixturesTest::delimitedFilesReadAsPythonReadsThem()
{
    QFETCH(QString, file);
    QFETCH(QString, encoding);
    QFETCH(QChar, separator);
    QFETCH(bool, windows1252);
    QFETCH(QStringList, header);
    // The reference comes first and must not be empty: an empty list would mean that Python
    // failed.
    const Rows records = pythonCsv(fixture(file), encoding, separator);
    QVERIFY(!records.isEmpty());

    QFile in(fixture(file));
    QVERIFY(in.open(QIODevice::ReadOnly));
    const DecodedText decoded = decodeSpreadsheetText(in.readAll());
    // The note is there exactly when the text was taken as Windows-1252; the other rows must come
    // out with none.
    QCOMPARE(decoded.note.isEmpty(), !windows1252);
    QCOMPARE(findSeparator(decoded.text), separator);
    // The cells are compared untrimmed here, so blanks and line breaks inside them have to match
    // Python's exactly. Trimming and the choice of the header come in only with readSpreadsheet
    // below.
    QCOMPARE(parseDelimited(decoded.text, separator).cells, records);

    const SheetRead read = readSpreadsheet(fixture(file));
    QVERIFY2(read.table, qPrintable(read.error));
    QCOMPARE(read.table->header, header);
    QCOMPARE(read.table->encodingNote, decoded.note);
    compareWithRecords(*read.table, records);
}

void SpreadsheetFixturesTest::workbookCellsAsOpenpyxlReadsThem()
{
    // Looked up apart from the csv interpreter, since the first Python found may lack openpyxl
    // while the second has it.
    const QString python = pythonWith(QStringLiteral("openpyxl"));
    if (python.isEmpty())
        QFAIL("python3-openpyxl is needed as the oracle of the workbook (scripts/setup installs it)");
    // Numbers as the digits they hold (an integer as one, others to a spreadsheet's fifteen digits);
    // dates and times as null, which LibreOffice's conversion checks instead.
    const QJsonDocument json = runPython(python,
        QStringLiteral("import datetime, json, sys, openpyxl\n"
                       "sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                       "def text(v):\n"
                       "    if v is None: return ''\n"
                       "    if isinstance(v, (datetime.date, datetime.time)): return None\n"
                       "    if isinstance(v, bool): return 'TRUE' if v else 'FALSE'\n"
                       "    if isinstance(v, float) and v.is_integer(): return str(int(v))\n"
                       "    if isinstance(v, float): return format(v, '.15g')\n"
                       "    return str(v)\n"
                       "print(json.dumps([[r[0].row, [text(c.value) for c in r]] for r in sheet.iter_rows()]))\n"),
        { fixture(QStringLiteral("openpyxl.xlsx")) });
    const QJsonArray rows = json.array();
    QVERIFY(!rows.isEmpty());

    const SheetRead read = readSpreadsheet(fixture(QStringLiteral("openpyxl.xlsx")));
    QVERIFY2(read.table, qPrintable(read.error));
    const SheetTable &table = *read.table;
    int compared = 0;
    for (const QJsonValue &row : rows) {
        const int number = row[0].toInt();
        const QJsonArray cells = row[1].toArray();
        // Row 1 is the header, which the table keeps apart from its rows; other rows are searched
        // for by number. The pointer stays good because it points into `read`, which lives to the
        // end of the test.
        const QStringList *ours = number == 1 ? &table.header : nullptr;
        for (qsizetype i = 0; i < table.rowNumbers.size() && !ours; ++i)
            if (table.rowNumbers.at(i) == number)
                ours = &table.rows.at(i);
        // A row the table leaves out is fine only if openpyxl finds no text in it.
        if (!ours) {
            for (const QJsonValue &cell : cells)
                QVERIFY2(cell.toString().isEmpty(), qPrintable(QStringLiteral("row %1 left out").arg(number)));
            continue;
        }
        for (qsizetype column = 0; column < cells.size(); ++column) {
            if (cells.at(column).isNull())
                continue;
            // A cell past the end of our row counts as empty, so openpyxl may report a wider row
            // as long as the extra cells are empty.
            QCOMPARE(column < ours->size() ? ours->at(column) : QString(), cells.at(column).toString().trimmed());
            ++compared;
        }
    }
    // Keeps the test from passing with next to nothing compared, for instance if most cells came
    // back as null. With a header of eight columns at least 25 cells must have been compared.
    QCOMPARE_GT(compared, table.header.size() * 3);
}

void SpreadsheetFixturesTest::sheetsShowWhatLibreOfficeShows_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("the workbook") << "openpyxl.xlsx";
    QTest::newRow("LibreOffice's spreadsheet of it") << "libreoffice.ods";
}

void SpreadsheetFixturesTest::sheetsShowWhatLibreOfficeShows()
{
    QFETCH(QString, file);
    // LibreOffice converted the workbook into the .ods and both into CSV, every cell as it shows it; a
    // number shows as the digits it holds in this sheet's General style, so the two agree on every cell.
    const Rows shown = pythonCsv(fixture(QStringLiteral("libreoffice.csv")), QStringLiteral("utf-8"), QLatin1Char(','));
    QVERIFY(!shown.isEmpty());
    const SheetRead read = readSpreadsheet(fixture(file));
    QVERIFY2(read.table, qPrintable(read.error));
    QVERIFY(read.table->encodingNote.isEmpty());
    compareWithRecords(*read.table, shown);
    // Row 5 is blank and left out, yet the row after it keeps its own number 6: the numbers are
    // places in the sheet, not a running count of the rows kept.
    QCOMPARE(read.table->rowNumbers, (QList<int> { 2, 3, 4, 6 }));
}

void SpreadsheetFixturesTest::damagedAndForeignFilesGiveSentences_data()
{
    // The bytes column has three meanings: empty takes the fixture of that name, a single "-"
    // names a file that is never made, and anything else is written to the temporary folder first.
    // An empty error stands for any sentence that says the file is damaged.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QFile xlsx(fixture(QStringLiteral("openpyxl.xlsx")));
    QVERIFY(xlsx.open(QIODevice::ReadOnly));
    const QByteArray workbook = xlsx.readAll();
    QFile ods(fixture(QStringLiteral("libreoffice.ods")));
    QVERIFY(ods.open(QIODevice::ReadOnly));
    const QByteArray spreadsheet = ods.readAll();

    QTest::newRow("a zip cut short") << "Cut.xlsx" << workbook.first(workbook.size() / 2)
                                     << "“Cut.xlsx” is damaged: it is a zip archive that can't be opened.";
    // The first sheet's packed bytes scrambled: the entry's checksum no longer holds.
    QByteArray scrambled = workbook;
    const qsizetype sheet = scrambled.indexOf("xl/worksheets/sheet1.xml");
    // indexOf gives -1 when the name is not found, and the loop would then scramble bytes in the
    // wrong place.
    QVERIFY(sheet > 0);
    // The name is 24 characters long, so the change starts 16 bytes after it and the entry can
    // still be found by name. XOR with a value other than zero changes each of the 200 bytes.
    for (qsizetype i = sheet + 40; i < sheet + 240; ++i)
        scrambled[i] = char(scrambled.at(i) ^ 0x5A);
    QTest::newRow("a scrambled sheet") << "Scrambled.xlsx" << scrambled << "";
    QByteArray noContent = spreadsheet;
    // The new name has the same length as the old, so the offsets stored in the archive still
    // hold. The archive opens as before and only the entry is missing.
    noContent.replace("content.xml", "content.xmk");
    QTest::newRow("an .ods without its content")
        << "Parts.ods" << noContent
        << "“Parts.ods” is not a spreadsheet Parlane can read: it reads CSV and tab-separated text, Excel (.xlsx) "
           "and OpenDocument (.ods) files.";
    QTest::newRow("a text document") << "letter.docx" << QByteArray()
                                     << "“letter.docx” is not a spreadsheet Parlane can read: it reads CSV and "
                                        "tab-separated text, Excel (.xlsx) and OpenDocument (.ods) files.";
    QTest::newRow("an empty first sheet")
        << "empty-first-sheet.xlsx" << QByteArray() << "The first sheet of “empty-first-sheet.xlsx” is empty.";
    // The length is given because the bytes contain zeros: without it the array would end at the
    // first one and hold 8 bytes instead of 12.
    QTest::newRow("an old Excel workbook")
        << "Old.xls" << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0", 12)
        << "“Old.xls” is an older Excel workbook (.xls) or one protected by a password, which Parlane can't read; "
           "save it as .xlsx or CSV and add that.";
    QTest::newRow("a file that is not there")
        << "Missing.csv" << QByteArray("-") << "“Missing.csv” can't be read (No such file or directory).";
}

void SpreadsheetFixturesTest::damagedAndForeignFilesGiveSentences()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QString path = fixture(file);
    // Nothing is written in this branch, so the path leads to a file that does not exist.
    if (bytes == "-") {
        path = m_dir.filePath(file);
    } else if (!bytes.isEmpty()) {
        path = m_dir.filePath(file);
        // `out` is closed at the end of this block, which puts the bytes on disk before
        // readSpreadsheet opens the file.
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(bytes), bytes.size());
    }
    const SheetRead read = readSpreadsheet(path);
    QVERIFY(!read.table);
    // Only the start of the sentence is fixed for such a row; what follows the colon is left open.
    if (error.isEmpty())
        QVERIFY2(read.error.startsWith(QStringLiteral("“%1” is damaged: ").arg(file)), qPrintable(read.error));
    else
        QCOMPARE(read.error, error);
}

void SpreadsheetFixturesTest::columnsGuessedOnExports_data()
{
    // The last four columns hold the header text of the column expected for each role; an empty
    // string means that no column is to be found for it. One column may serve two roles, as "Name"
    // does where there is no separate first name.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("identity");
    QTest::newRow("German Excel") << "excel-windows-de.csv"
                                  << "DE"
                                  << "Handy"
                                  << "Vorname"
                                  << ""
                                  << "";
    QTest::newRow("Excel, Windows-1252") << "excel-ansi.csv"
                                         << "GB"
                                         << "Mobile Phone"
                                         << "First Name"
                                         << ""
                                         << "";
    QTest::newRow("Google Sheets: a first name from the name") << "google-sheets.csv"
                                                               << "US"
                                                               << "Phone number"
                                                               << "Name"
                                                               << "Name"
                                                               << "";
    QTest::newRow("Numbers: the first of two phone columns") << "numbers.csv"
                                                             << "FR"
                                                             << "Phone"
                                                             << "Name"
                                                             << "Name"
                                                             << "";
    QTest::newRow("Excel, Unicode text") << "excel-unicode-text.txt"
                                         << "FR"
                                         << "Portable"
                                         << "Prénom"
                                         << ""
                                         << "";
    QTest::newRow("a workbook") << "openpyxl.xlsx"
                                << "GB"
                                << "Mobile"
                                << "First name"
                                << ""
                                << "Member No";
    QTest::newRow("an OpenDocument sheet") << "libreoffice.ods"
                                           << "GB"
                                           << "Mobile"
                                           << "First name"
                                           << ""
                                           << "Member No";
}

void SpreadsheetFixturesTest::columnsGuessedOnExports()
{
    QFETCH(QString, file);
    QFETCH(QString, region);
    QFETCH(QString, phone);
    QFETCH(QString, firstName);
    QFETCH(QString, name);
    QFETCH(QString, identity);
    // Set before the file is read, and by each row for itself, so no row depends on the region an
    // earlier one left behind.
    setPhoneRegion(region);
    const SheetRead read = readSpreadsheet(fixture(file));
    QVERIFY2(read.table, qPrintable(read.error));
    const ColumnRoles roles = guessColumns(*read.table);
    // A role without a column has a negative index, which must not reach at(); it becomes the
    // empty string used in the rows above.
    auto header = [&read](int column) { return column < 0 ? QString() : read.table->header.at(column); };
    QCOMPARE(header(roles.phone), phone);
    QCOMPARE(header(roles.firstName), firstName);
    QCOMPARE(header(roles.name), name);
    QCOMPARE(header(roles.identity), identity);
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(SpreadsheetFixturesTest)
#include "test_spreadsheets_fixtures.moc"
