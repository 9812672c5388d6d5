/*
 * Checks each stage of a spreadsheet import alone, with rows of input and expected result. Bytes
 * are decoded to text, a separator is found, the text is split into numbered records, and these
 * are shaped into a header with padded rows from which the column roles are guessed.
 * readDelimited() runs the stages up to the table in one call, and readSpreadsheet() starts from a
 * file on disk. Stored numbers, date formats and the XML scanner are tested directly, without a
 * workbook around them. The tests share a temporary folder and two process-wide settings, the
 * phone region and the default locale.
 */
#include <CellText.h>
#include <ColumnGuess.h>
#include <CsvReader.h>
#include <PhoneRegion.h>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <SheetRows.h>
#include <SpreadsheetFile.h>
#include <TextEncoding.h>
#include <XmlScanner.h>

using Rows = QList<QStringList>;

// Reading spreadsheet files into tables: delimited text in the encodings and shapes spreadsheet programs
// write, the header and row numbers, the sentences for files that give no table, and the column guess.
class SpreadsheetsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void records_data();
    void records();
    void separator_data();
    void separator();
    void encodings_data();
    void encodings();
    void shape_data();
    void shape();
    void rowNumbersCountRecordsNotLines();
    void unreadableFilesGiveSentences_data();
    void unreadableFilesGiveSentences();
    void guess_data();
    void guess();
    void numbers_data();
    void numbers();
    void scientificNotation_data();
    void scientificNotation();
    void dates_data();
    void dates();
    void xmlTokens_data();
    void xmlTokens();

private:
    // Shared by the whole run and deleted together with the test object.
    QTemporaryDir m_dir;
    QString write(const QString &name, const QByteArray &bytes);
};

void SpreadsheetsTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The phone region is process-wide. Fixing it before the first test keeps the guesses about
    // national numbers such as "0170 1234567" from depending on the machine.
    setPhoneRegion(QStringLiteral("DE"));
}

// Returns the full path of the new file. A name used twice overwrites the earlier file, since
// opening for writing truncates it.
QString SpreadsheetsTest::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    // A short write counts as a failure too. qFatal() ends the run because QVERIFY returns without
    // a value and so can't be used in a function that returns one.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void SpreadsheetsTest::records_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Rows>("rows");
    QTest::newRow("plain, LF") << QStringLiteral("a,b\nc,d\n") << Rows { { "a", "b" }, { "c", "d" } };
    QTest::newRow("CR LF, no last line end") << QStringLiteral("a,b\r\nc,d") << Rows { { "a", "b" }, { "c", "d" } };
    QTest::newRow("CR alone ends a line") << QStringLiteral("a\rb\r") << Rows { { "a" }, { "b" } };
    // A blank line gives a record with no fields at all, not one holding a single empty field, and
    // it still takes up a record number.
    QTest::newRow("empty line is an empty record") << QStringLiteral("a\n\nb\n") << Rows { { "a" }, {}, { "b" } };
    // Three separators make four fields, including the empty ones before the first and after the
    // last.
    QTest::newRow("empty fields") << QStringLiteral(",a,,\n") << Rows { { "", "a", "", "" } };
    // Inside quotes neither the separator nor a line break ends anything, and CR LF and LF are
    // both kept exactly as written.
    QTest::newRow("quoted separator and line breaks")
        << QStringLiteral("\"x,y\",\"one\r\ntwo\nthree\"\n") << Rows { { "x,y", "one\r\ntwo\nthree" } };
    // Within quotes a pair stands for one quote character. The second field is four quotes: an
    // opening one, a pair and a closing one, which leaves a single quote.
    QTest::newRow("doubled quotes") << QStringLiteral("\"say \"\"hi\"\"\",\"\"\"\"\n")
                                    << Rows { { "say \"hi\"", "\"" } };
    // A quote opens a quoted field only at the field's start, so an inch mark after a digit stays
    // ordinary text.
    QTest::newRow("quote inside an unquoted field is text")
        << QStringLiteral("5\" pipe,b\n") << Rows { { "5\" pipe", "b" } };
    QTest::newRow("text after a closing quote joins the field")
        << QStringLiteral("\"ab\"cd,e\n") << Rows { { "abcd", "e" } };
    // A missing closing quote is no error: the comma and the line break after it become part of
    // the last field, "b\nc,d".
    QTest::newRow("open quote runs to the end") << QStringLiteral("a,\"b\nc,d") << Rows { { "a", "b\nc,d" } };
    // Trimming is left to shapeTable(), so the parser has to hand spaces on.
    QTest::newRow("spaces are kept") << QStringLiteral(" a , b \n") << Rows { { " a ", " b " } };
}

void SpreadsheetsTest::records()
{
    QFETCH(QString, text);
    QFETCH(Rows, rows);
    const SheetRows parsed = parseDelimited(text, QLatin1Char(','));
    QCOMPARE(parsed.cells, rows);
    // Records are numbered from 1 without gaps, blank ones included: "a\n\nb\n" gives 1, 2, 3.
    // Later stages may drop rows, and these numbers are how the rest keep their place.
    QList<int> numbers;
    for (int i = 1; i <= rows.size(); ++i)
        numbers.append(i);
    QCOMPARE(parsed.numbers, numbers);
}

void SpreadsheetsTest::separator_data()
{
    QTest::addColumn<QString>("text");
    // What to fall back on when the text itself doesn't point to a separator.
    QTest::addColumn<QChar>("preferred");
    QTest::addColumn<QChar>("separator");
    const QChar comma = QLatin1Char(','), semicolon = QLatin1Char(';'), tab = QLatin1Char('\t');
    QTest::newRow("comma") << QStringLiteral("Name,Phone\nAnna,0170 1234567\n") << comma << comma;
    // Semicolons appear twice on each of the three lines, commas not at all, once and once. The
    // regular one wins even though the comma is preferred.
    QTest::newRow("semicolon with decimal commas")
        << QStringLiteral("Name;Betrag;Telefon\nAnna;12,50;0170 1234567\nBen;3,00;0171 7654321\n") << comma
        << semicolon;
    // Each line has one tab, while the only comma outside quotes is in "Lee, Ben".
    QTest::newRow("tab with commas in names")
        << QStringLiteral("Name\tPhone\n\"Berg, Anna\"\t0170\nLee, Ben\t0171\n") << comma << tab;
    // Outside the quotes each line has one comma and no semicolon, so the four quoted semicolons
    // and the preference for them must both give way.
    QTest::newRow("quoted semicolons do not count")
        << QStringLiteral("\"a;b;c\",d\n\"e;f;g\",h\n") << semicolon << comma;
    QTest::newRow("one column: the preferred one") << QStringLiteral("Phone\n0170\n") << tab << tab;
    // The hint decides by itself, against the preferred comma and against the comma in the data
    // line.
    QTest::newRow("Excel's hint line") << QStringLiteral("sep=;\na,b;c\n") << comma << semicolon;
}

void SpreadsheetsTest::separator()
{
    QFETCH(QString, text);
    QFETCH(QChar, preferred);
    QFETCH(QChar, separator);
    QCOMPARE(findSeparator(text, preferred), separator);
}

void SpreadsheetsTest::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("noted");
    // The euro sign and the curly quotes lie between 0x80 and 0x9F in Windows-1252, where Latin-1
    // has control characters, so a Latin-1 decoder would fail on this text.
    const QString text = QStringLiteral("Name;Note\nJosé Müller;€5 “ok”\n");
    QTest::newRow("UTF-8") << text.toUtf8() << text << false;
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << text << false;
    // Each array starts with its byte order mark, and the loop adds every 16-bit unit in that
    // order: "€" is U+20AC, so AC 20 in the first and 20 AC in the second.
    QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    for (const QChar c : text) {
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    QTest::newRow("UTF-16 LE") << le << text << false;
    QTest::newRow("UTF-16 BE") << be << text << false;
    // The literal is split after \x80 because a hex escape takes in every hex digit that follows,
    // and the "5" would have become part of it.
    QTest::newRow("Windows-1252") << QByteArray("Name;Note\nJos\xE9 M\xFCller;\x80"
                                                "5 \x93ok\x94\n")
                                  << text << true;
    // C3 opens a two-byte sequence in UTF-8, and here the second byte is absent. The bytes are
    // then read as Windows-1252, where C3 is "Ã", and the note is given.
    QTest::newRow("UTF-8 cut in a character is not UTF-8") << QByteArray("a\xC3") << QStringLiteral("a\u00C3") << true;
}

void SpreadsheetsTest::encodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(bool, noted);
    const DecodedText decoded = decodeSpreadsheetText(bytes);
    QCOMPARE(decoded.text, text);
    // The note tells of the fallback to Windows-1252; text recognised as UTF-8 or UTF-16 carries
    // an empty one.
    QCOMPARE(decoded.note, noted ? windows1252Note() : QString());
    // The combined reader must pass the decoder's note on unchanged.
    QCOMPARE(readDelimited(bytes).encodingNote, decoded.note);
}

void SpreadsheetsTest::shape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QList<int>>("numbers");
    // The records are a blank line, an empty row, the title, another blank line, the header as
    // number 5 and Anna as number 6. A title fills one cell only, which is why it isn't taken for
    // the header.
    QTest::newRow("blank and title rows before the header")
        << QStringLiteral("\n;;\nMembers 2027;;\n\nName;Phone\nAnna;0170\n") << QStringList { "Name", "Phone" }
        << Rows { { "Anna", "0170" } } << QList<int> { 6 };
    // Columns at the right edge with neither a header nor a value are dropped, as are the empty
    // rows at the end.
    QTest::newRow("empty trailing columns and rows")
        << QStringLiteral("Name;Phone;;\nAnna;0170;;\n;;;\n;;;\n") << QStringList { "Name", "Phone" }
        << Rows { { "Anna", "0170" } } << QList<int> { 2 };
    // The third column has no header, but "late" stands in it, so it is kept with an empty name.
    // Anna's single cell is filled up to three, so that every row is as wide as the header.
    QTest::newRow("short rows padded, a value without a header kept")
        << QStringLiteral("Name;Phone\nAnna\nBen;0171;late\n") << QStringList { "Name", "Phone", "" }
        << Rows { { "Anna", "", "" }, { "Ben", "0171", "late" } } << QList<int> { 2, 3 };
    QTest::newRow("the same header twice stays twice")
        << QStringLiteral("Name;Phone;Phone\nAnna;0170;0171\n") << QStringList { "Name", "Phone", "Phone" }
        << Rows { { "Anna", "0170", "0171" } } << QList<int> { 2 };
    // The trim happens after unquoting, so spaces just inside the quotes go as well, while the
    // line break in the middle stays.
    QTest::newRow("cells trimmed, inner line breaks kept")
        << QStringLiteral(" Name ;Note\n Anna ;\" line one\nline two \"\n") << QStringList { "Name", "Note" }
        << Rows { { "Anna", "line one\nline two" } } << QList<int> { 2 };
    // A lone filled cell counts as a title only where the table is wider than that; in a single
    // column it has to be the header.
    QTest::newRow("one column: its first value is the header")
        << QStringLiteral("Phone\n0170\n0171\n") << QStringList { "Phone" } << Rows { { "0170" }, { "0171" } }
        << QList<int> { 2, 3 };
    // A cell holding just a space is blank too. The result is an empty table, and
    // readSpreadsheet() reports such a file as empty.
    QTest::newRow("only blank rows") << QStringLiteral("\n;;\n \n") << QStringList() << Rows() << QList<int>();
}

void SpreadsheetsTest::shape()
{
    QFETCH(QString, text);
    QFETCH(QStringList, header);
    QFETCH(Rows, rows);
    QFETCH(QList<int>, numbers);
    const SheetTable table = shapeTable(parseDelimited(text, QLatin1Char(';')));
    QCOMPARE(table.header, header);
    QCOMPARE(table.rows, rows);
    // Runs parallel to the rows: entry i is the record number of row i.
    QCOMPARE(table.rowNumbers, numbers);
}

void SpreadsheetsTest::rowNumbersCountRecordsNotLines()
{
    // A spreadsheet shows a cell with line breaks in one row, so the rows after it keep their numbers.
    const SheetTable table = readDelimited("sep=,\r\nName,Note\r\nAnna,\"a\r\nb\r\nc\"\r\nBen,x\r\n");
    QCOMPARE(table.header, (QStringList { "Name", "Note" }));
    QCOMPARE(table.rows, (Rows { { "Anna", "a\r\nb\r\nc" }, { "Ben", "x" } }));
    // The hint line is record 1 and the header record 2. Anna's record covers three lines but
    // counts once, so Ben is number 4 although his text is on the sixth line.
    QCOMPARE(table.rowNumbers, (QList<int> { 3, 4 }));
}

void SpreadsheetsTest::unreadableFilesGiveSentences_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << "Empty.csv" << QByteArray() << "“Empty.csv” is empty.";
    QTest::newRow("white space only") << "Blank.csv" << QByteArray(" \r\n\r\n") << "“Blank.csv” is empty.";
    // Separators alone don't make content: the file has bytes but not one value.
    QTest::newRow("blank cells only") << "Cells.csv" << QByteArray(";;;\r\n;;\r\n") << "“Cells.csv” is empty.";
    // The length is given because the data contains zero bytes, at which a plain C string would
    // end. The .csv name doesn't help; the content is what gets the file refused.
    QTest::newRow("binary")
        << "Photo.csv" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
        << "“Photo.csv” is not a spreadsheet Parlane can read: it reads CSV and tab-separated text, Excel (.xlsx) "
           "and OpenDocument (.ods) files.";
}

void SpreadsheetsTest::unreadableFilesGiveSentences()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    // The sentence quotes the bare file name, although the path passed in is a full one.
    const SheetRead read = readSpreadsheet(write(name, bytes));
    QVERIFY(!read.table);
    QCOMPARE(read.error, error);
}

void SpreadsheetsTest::guess_data()
{
    QTest::addColumn<QString>("csv");
    // The columns of the phone, the first name, the name, the surname and the identity.
    QTest::addColumn<QList<int>>("roles");
    // Roles are column positions counted from 0, and -1 marks a role that no column fills. Here
    // the phone is column 2, the first name 1 and the whole name 0.
    QTest::newRow("English") << "Name;First Name;Mobile Phone\nAnna Berg;Anna;0170 1234567\n"
                             << QList<int> { 2, 1, 0, -1, -1 };
    QTest::newRow("German") << "Nachname;Vorname;Mitgliedsnummer;Handynummer\nBerg;Anna;17;0170 1234567\n"
                            << QList<int> { 3, 1, -1, 0, 2 };
    // "Nom" beside "Prénom" is the surname. The same header without a first name column is read as
    // the whole name further down.
    QTest::newRow("French") << "Nom;Prénom;Téléphone portable\nBerg;Anna;0612345678\n"
                            << QList<int> { 2, 1, -1, 0, -1 };
    QTest::newRow("Spanish") << "Nombre;Apellidos;Teléfono Móvil\nAna;Berg;612345678\n"
                             << QList<int> { 2, 0, -1, 1, -1 };
    QTest::newRow("Portuguese") << "Primeiro Nome;Telemóvel\nAna;912345678\n" << QList<int> { 1, 0, -1, -1, -1 };
    QTest::newRow("Italian") << "Nome;Cognome;Cellulare\nAnna;Berg;3123456789\n" << QList<int> { 2, 0, -1, 1, -1 };
    QTest::newRow("Dutch") << "Voornaam;Achternaam;Mobiel nummer\nAnna;Berg;0612345678\n"
                           << QList<int> { 2, 0, -1, 1, -1 };
    // One column may fill two roles: with no separate first name, column 0 serves as the whole
    // name and as the source of the first name.
    QTest::newRow("a French Nom alone is the whole name") << "Nom;Portable\nAnna Berg;0612345678\n"
                                                          << QList<int> { 1, 0, 0, -1, -1 };
    QTest::newRow("a Spanish Nombre alone is the whole name") << "Nombre;Móvil\nAna García;612345678\n"
                                                              << QList<int> { 1, 0, 0, -1, -1 };
    // The header "Name" is ambiguous, so the values matter. One surname of two words, "von Ost",
    // among five must not turn the column into whole names.
    QTest::newRow("a German Name beside Vorname is the surname")
        << "Name;Vorname;Handy\nBerg;Anna;0170 1234567\nvon Ost;Ben;0171 7654321\nLee;Cem;0172 1234567\nNg;Dana;0173 "
           "1234567\nOh;Eda;0174 1234567\n"
        << QList<int> { 2, 1, -1, 0, -1 };
    // Here the value "Anna Berg" holds more than a surname, so the column keeps the role of the
    // whole name and no surname is reported.
    QTest::newRow("a Name of whole names beside a first name stays the name")
        << "Name;First name;Phone\nAnna Berg;Anna;0170 1234567\n"
        << QList<int> { 2, 1, 0, -1, -1 };
    QTest::newRow("spelled with underscores and case") << "FIRST_NAME;phone_number\nAnna;0170 1234567\n"
                                                       << QList<int> { 1, 0, -1, -1, -1 };
    // Both headers mean a phone, and the landline column comes first; position must not decide.
    QTest::newRow("a mobile column wins over a landline") << "Name;Telefon;Handy\nAnna;030 1234567;0170 1234567\n"
                                                          << QList<int> { 2, 0, 0, -1, -1 };
    // None of these headers settles a role. The phone column is found by its values, written
    // internationally, nationally and in scientific notation, and it is the only role filled.
    QTest::newRow("phone from the content, first name from the name")
        << "Wer;Kontakt Nr;Tisch\nAnna Berg;+49 170 1234567;4\nBen Lee;0171 7654321;5\nCem Aydin;4.47701E+11;6\n"
        << QList<int> { 1, -1, -1, -1, -1 };
    // Table numbers of one digit are too short to be phone numbers, so the guess is to leave the
    // role empty.
    QTest::newRow("no column of numbers") << "Who;Table\nAnna;4\nBen;5\n" << QList<int> { -1, -1, -1, -1, -1 };
}

void SpreadsheetsTest::guess()
{
    QFETCH(QString, csv);
    QFETCH(QList<int>, roles);
    const ColumnRoles guessed = guessColumns(readDelimited(csv.toUtf8()));
    // The order in this list has to match the order of the expected roles, since the comparison
    // goes by position only.
    QCOMPARE(
        (QList<int> { guessed.phone, guessed.firstName, guessed.name, guessed.lastName, guessed.identity }), roles);
}

void SpreadsheetsTest::numbers_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("text");
    QTest::newRow("a phone number held in full") << "447911123456"
                                                 << "447911123456";
    QTest::newRow("an integer written with .0") << "7.0"
                                                << "7";
    // The exponent moves the point eleven places, and the eleven decimals fill them exactly: no
    // digit is lost or invented.
    QTest::newRow("an integer written with an exponent") << "4.47911123456E+11"
                                                         << "447911123456";
    // Fifteen significant digits is what a double holds reliably, so at this length the number
    // must still come out in full, without an exponent.
    QTest::newRow("fifteen digits") << "999999999999999"
                                    << "999999999999999";
    QTest::newRow("a negative integer") << "-42"
                                        << "-42";
    QTest::newRow("a fraction") << "12.5"
                                << "12.5";
    // The stored value has seventeen significant digits; rounded to fifteen it is 0.3, the number
    // that was meant.
    QTest::newRow("binary noise below fifteen digits") << "0.30000000000000004"
                                                       << "0.3";
    // What doesn't parse as a number is passed through as it is.
    QTest::newRow("text that is no number") << "n/a"
                                            << "n/a";
}

void SpreadsheetsTest::numbers()
{
    QFETCH(QString, stored);
    QFETCH(QString, text);
    QCOMPARE(numberText(QStringView(stored)), text);
}

void SpreadsheetsTest::scientificNotation_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("scientific");
    // Such a cell has lost digits: 4.47701E+11 says only 447701000000, whatever the full number
    // was. Recognising it keeps it from passing as a phone number.
    QTest::newRow("as Excel shows a long number") << "4.47701E+11" << true;
    QTest::newRow("with a decimal comma") << "4,47701E+11" << true;
    QTest::newRow("lower case, no sign") << "4.47701e11" << true;
    QTest::newRow("no fraction") << "4E+11" << true;
    QTest::newRow("with spaces around") << " 4.47701E+11 " << true;
    QTest::newRow("a phone number") << "+44 7700 900123" << false;
    QTest::newRow("digits") << "447700900123" << false;
    // An exponent with no digit in front of it is not a number.
    QTest::newRow("a word with an E") << "E+11" << false;
    // The notation puts exactly one digit before the decimal mark, so two mean that this is
    // something else.
    QTest::newRow("two digits before the mark") << "44.7701E+10" << false;
}

void SpreadsheetsTest::scientificNotation()
{
    QFETCH(QString, value);
    QFETCH(bool, scientific);
    QCOMPARE(isScientificNotation(value), scientific);
}

void SpreadsheetsTest::dates_data()
{
    QTest::addColumn<QString>("locale");
    // Days, with the time of day as the fraction.
    QTest::addColumn<double>("serial");
    // A built-in style by its id, which a format code never is.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isDate");
    // 46389 is 2 January 2027; .78125 is 18:45.
    QTest::newRow("German date") << "de_DE" << 46389.0 << "dd.mm.yyyy"
                                 << "02.01.2027" << true;
    QTest::newRow("month name in the locale") << "de_DE" << 46389.0 << "d. mmmm yyyy"
                                              << "2. Januar 2027" << true;
    // The code column holds "14" here, which dates() turns into the format built in under that id.
    // The result follows the locale: 1/2/2027 in the US, 02.01.2027 in Germany.
    QTest::newRow("short date, US") << "en_US" << 46389.0 << "14"
                                    << "1/2/2027" << true;
    QTest::newRow("short date, German") << "de_DE" << 46389.0 << "14"
                                        << "02.01.2027" << true;
    // "mm" occurs twice with two meanings: after the year it is the month, after the hours the
    // minutes.
    QTest::newRow("minutes after hours, not months") << "en_US" << 46389.78125 << "yyyy-mm-dd h:mm"
                                                     << "2027-01-02 18:45" << true;
    // Half a day plus 61 seconds is 12:01:01. No hours are written, so only the "ss" that follows
    // tells that "mm" means minutes.
    QTest::newRow("minutes before seconds") << "en_US" << 0.5 + 61.0 / 86400 << "mm:ss"
                                            << "01:01" << true;
    QTest::newRow("twelve hours") << "en_US" << 0.78125 << "18"
                                  << "6:45 PM" << true;
    // Twelve-hour time has no hour 0, so noon must come out as 12 and as PM.
    QTest::newRow("noon") << "en_US" << 0.5 << "h:mm AM/PM"
                          << "12:00 PM" << true;
    // The tag in brackets prints nothing, and the quoted words are copied as they stand; otherwise
    // the "w" and "e" in them could be taken for format letters.
    QTest::newRow("quoted text and a locale tag") << "en_US" << 46389.0 << "[$-409]ddd, \"week of\" mmm d"
                                                  << "Sat, week of Jan 2" << true;
    // Brackets make the hours a running total: 1.5 days are 36 hours, not 12 on the next day.
    QTest::newRow("elapsed hours") << "en_US" << 1.5 << "[h]:mm"
                                   << "36:00" << true;
    // Serial 60 is 29 February 1900, a day spreadsheets count and the calendar lacks. Serials
    // below it therefore need an offset one day different from later ones, and 59 has to give 28
    // February.
    QTest::newRow("before the leap day that never was") << "en_US" << 59.0 << "yyyy-mm-dd"
                                                        << "1900-02-28" << true;
    QTest::newRow("a number format") << "en_US" << 46389.0 << "#,##0.00"
                                     << "46389" << false;
    // The "d" in [Red] must not be read as a day. For the rows that are no date the text column is
    // not compared.
    QTest::newRow("a colour is no date") << "en_US" << 46389.0 << "[Red]0.00;[Blue]-0.00"
                                         << "46389" << false;
    QTest::newRow("General") << "en_US" << 46389.0 << "General"
                             << "46389" << false;
}

void SpreadsheetsTest::dates()
{
    QFETCH(QString, locale);
    QFETCH(double, serial);
    QFETCH(QString, code);
    QFETCH(QString, text);
    QFETCH(bool, isDate);
    // dateText() is given no locale and takes month names and short forms from the default one, so
    // that is set before the call and put back to C at the end.
    QLocale::setDefault(QLocale(locale));
    bool builtIn = false;
    // Only a code that is a whole number, such as "14", parses; "dd.mm.yyyy" does not and is used
    // as it stands.
    const int id = code.toInt(&builtIn);
    if (builtIn)
        code = builtInFormatCode(id);
    QCOMPARE(isDateFormat(code), isDate);
    if (isDate)
        QCOMPARE(dateText(serial, code), text);
    QLocale::setDefault(QLocale::c());
}

void SpreadsheetsTest::xmlTokens_data()
{
    // Each start written with its "r" attribute, each text in brackets; "!" marks an error.
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("tokens");
    // Nothing outside the root element shows up as a token, white space included. The self-closing
    // b gives a start and an end, just as a written pair would.
    QTest::newRow("declaration, comment, white space outside")
        << QByteArray("<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<a r=\"1\"><b/></a>\n") << "<a 1><b></b></a>";
    // Names lose their prefix at both ends, so a workbook that writes x:c is read like one that
    // writes c.
    QTest::newRow("prefixes dropped, either quote")
        << QByteArray("<x:c r='A1' x:t=\"s\"><x:v>3</x:v></x:c>") << "<c A1><v>[3]</v></c>";
    // The named and numeric references are decoded in attributes and text alike: 197 is "Å" and
    // hexadecimal 263A is "☺". An unknown name is left as written and is not an error.
    QTest::newRow("entities and numeric references")
        << QByteArray("<t r=\"&lt;&amp;&gt;\">&#197;sa &#x263A; &quot;&apos; &bogus;</t>")
        << "<t <&>>[Åsa ☺ \"' &bogus;]</t>";
    // References are not decoded inside CDATA, and "<" opens no tag there.
    QTest::newRow("CDATA is text as written") << QByteArray("<t><![CDATA[a < b & c]]></t>") << "<t>[a < b & c]</t>";
    QTest::newRow("a '>' inside a quoted value") << QByteArray("<c r=\"a>b\"/>") << "<c a>b></c>";
    // CR LF and a lone CR each turn into one LF, unlike in delimited text, where they are kept.
    QTest::newRow("line ends as XML reads them") << QByteArray("<t>a\r\nb\rc</t>") << "<t>[a\nb\nc]</t>";
    // The declaration inside the brackets has a ">" of its own, which must not end the DOCTYPE
    // early.
    QTest::newRow("a DOCTYPE with its subset") << QByteArray("<!DOCTYPE x [<!ENTITY e \"v\">]><x/>") << "<x></x>";
    // What was complete before the fault is still delivered; the error comes once the input ends
    // with "a" open.
    QTest::newRow("an element left open") << QByteArray("<a><b>text</b>") << "<a><b>[text]</b>!";
    QTest::newRow("an end without a start") << QByteArray("<a/></a>") << "<a></a>!";
    QTest::newRow("a tag cut short") << QByteArray("<a><b r=\"1") << "<a>!";
    // The length of 18 is the mark's two bytes plus eight characters of two bytes each. It is
    // given because the data is full of zero bytes.
    QTest::newRow("UTF-16 with its mark") << QByteArray("\xFF\xFE<\0t\0>\0\xE9\0<\0/\0t\0>\0", 18) << "<t>[é]</t>";
}

void SpreadsheetsTest::xmlTokens()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, tokens);
    XmlScanner scanner(xml);
    QString seen;
    // This ends only if an error also brings the scanner to its end, and the single "!" closing
    // each faulty row checks just that.
    while (!scanner.atEnd()) {
        switch (scanner.next()) {
        case XmlScanner::Kind::Start: {
            // A missing attribute is told apart from an empty one, so an element without "r" is
            // written as its bare name.
            const std::optional<QString> r = scanner.attribute("r");
            seen += QLatin1Char('<') + QString::fromUtf8(scanner.name()) + (r ? QLatin1Char(' ') + *r : QString())
                + QLatin1Char('>');
            break;
        }
        case XmlScanner::Kind::End:
            seen += QStringLiteral("</") + QString::fromUtf8(scanner.name()) + QLatin1Char('>');
            break;
        case XmlScanner::Kind::Text:
            seen += QLatin1Char('[') + scanner.text() + QLatin1Char(']');
            break;
        case XmlScanner::Kind::Error:
            seen += QLatin1Char('!');
            break;
        // Other kinds of token leave no trace in the result, so a row can't tell whether any were
        // returned.
        default:
            break;
        }
    }
    QCOMPARE(seen, tokens);
}

// None of these tests needs a window, so the run gets by without a display.
QTEST_GUILESS_MAIN(SpreadsheetsTest)
#include "test_spreadsheets.moc"
