// Reading a spreadsheet into a list: 100,000 people × 12 columns as CSV and as .xlsx, generated from a fixed
// seed once per process (outside the timer), next to their floors: the CSV's bytes read and decoded, and
// the workbook's parts unpacked. The column guess over the read table is timed on its own.

#include "BenchEnv.h"
#include "PeakMemory.h"

#include <ColumnGuess.h>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <SpreadsheetFile.h>
#include <benchmark/benchmark.h>
#include <quazip.h>
#include <quazipfile.h>
#include <random>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr int kPeople = 100'000;

// The order is shared by hand with the cell list in csv() and the column numbers in writeXlsx(); a
// column added or moved here has to change in both.
const QStringList kHeader { "Member No", "First name", "Last name", "Mobile", "Email", "Joined", "Fee", "Team", "Table",
    "Pickup time", "City", "Note" };

// One person's twelve cells, as text; the same for both files.
struct Person
{
    int number;
    QString first, last, mobile, email;
    // Date and fee stay typed, because the two files write them differently: text in the CSV,
    // numbers in the workbook.
    QDate joined;
    double fee;
    QString team;
    int table;
    QString pickup, city, note;
};

// Draws every cell from one engine in a fixed order. Adding, dropping or moving a draw shifts all
// values after it, and figures from before and after are then taken over different data.
QList<Person> people()
{
    static const QStringList firsts { "Anna", "José", "Zoë", "Łukasz", "Siobhán", "Matteo", "Åsa", "Noémie", "Kai",
        "Björn", "Renée", "Hélène", "Jürgen", "Chloé", "Ana María", "Émile" };
    static const QStringList lasts { "Berg", "Müller", "Ørsted", "Nowak", "O'Brien", "Rossi", "Lindqvist", "Lambert",
        "Ng", "Ångström", "Faÿ", "Lefèvre", "Groß", "Dubois", "García", "Zola" };
    static const QStringList teams { "U10", "U12", "U14", "Seniors", "Parents" };
    static const QStringList cities { "Berlin", "Paris", "Madrid", "Lisboa", "Roma", "Amsterdam", "London" };
    // Three of the seven are empty, so roughly three rows in seven have no note. The others bring
    // in a comma, quotes and a line break, the cases a CSV reader has to unquote.
    static const QStringList notes { "", "", "", "vegetarian, no nuts", "says \"hi\"", "first line\nsecond line",
        "brings the keys" };
    std::mt19937 random(20270102);
    // Captures the engine by reference; a copy would repeat the same draws and leave the shared
    // sequence where it was.
    auto pick = [&random](const QStringList &from) { return from.at(int(random() % from.size())); };
    QList<Person> all;
    all.reserve(kPeople);
    for (int i = 0; i < kPeople; ++i) {
        Person p;
        p.number = 1000 + i;
        p.first = pick(firsts);
        p.last = pick(lasts);
        // Seven digits from 1000000 to 9999999. Numbers may repeat, which does no harm here
        // because rows are counted, not distinct people.
        p.mobile = QStringLiteral("+49 17%1 %2").arg(random() % 10).arg(1000000 + random() % 9000000);
        p.email = QStringLiteral("member%1@example.org").arg(p.number);
        p.joined = QDate(2015, 1, 1).addDays(random() % 4000);
        // Whole cents from 0.00 to 49.99.
        p.fee = double(random() % 5000) / 100.0;
        p.team = pick(teams);
        p.table = int(random() % 40) + 1;
        // Hours 15 to 19 and quarter hours, with minutes padded to two digits: a draw of 0 gives
        // 00, not 0.
        p.pickup = QStringLiteral("%1:%2").arg(15 + random() % 5).arg((random() % 4) * 15, 2, 10, QLatin1Char('0'));
        p.city = pick(cities);
        p.note = pick(notes);
        all.append(p);
    }
    return all;
}

QString csvField(const QString &value)
{
    // Only a comma, a quote or a line feed calls for quoting; other values go out as they are.
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\n')))
        return value;
    // Works on a copy, since replace() changes the string in place. The note says "hi" comes out
    // as "says ""hi""".
    return QLatin1Char('"') + QString(value).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

QByteArray csv(const QList<Person> &all)
{
    // The header skips csvField(), so its names must stay free of commas, quotes and line breaks.
    QString text = kHeader.join(QLatin1Char(',')) + QLatin1String("\r\n");
    for (const Person &p : all) {
        // The fee uses the default six significant digits, enough for 49.99, and drops trailing
        // zeros: 12.50 is written as 12.5.
        const QStringList cells { QString::number(p.number), p.first, p.last, p.mobile, p.email,
            p.joined.toString(QStringLiteral("yyyy-MM-dd")), QString::number(p.fee), p.team, QString::number(p.table),
            p.pickup, p.city, p.note };
        QStringList fields;
        for (const QString &cell : cells)
            fields.append(csvField(cell));
        // Records end in CR LF, while the break inside a note is a lone LF within quotes, so a
        // reader cannot simply split the text into lines.
        text += fields.join(QLatin1Char(',')) + QLatin1String("\r\n");
    }
    return text.toUtf8();
}

QString xmlEscaped(const QString &text)
{
    // Also escapes double quotes, which XML allows in element text; a reader gets the original
    // back.
    return text.toHtmlEscaped();
}

// A workbook as Excel writes one: every string a shared string, numbers as numbers, the date in the
// built-in short date style.
void writeXlsx(const QString &path, const QList<Person> &all)
{
    // Maps each string to its position in the list below. The two grow together, because a cell
    // stores only the position and the shared string part is written in list order.
    QHash<QString, int> index;
    QStringList strings;
    auto shared = [&](const QString &s) {
        auto it = index.constFind(s);
        if (it != index.cend())
            return *it;
        // The size before appending is the position the new string is about to take. The header
        // comes first and gets 0 to 11; a city is stored once however many rows use it.
        index.insert(s, int(strings.size()));
        strings.append(s);
        return int(strings.size() - 1);
    };
    // One letter only, enough for the columns A to L used here.
    auto column = [](int c) { return QString(QChar(u'A' + c)); };
    QString sheet = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
                                   "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>");
    // Writes nothing for an empty text, so a row without a note ends at column K and the reader
    // has to cope with the missing cell.
    auto stringCell = [&](int c, int r, const QString &s) {
        if (!s.isEmpty())
            sheet += QStringLiteral("<c r=\"%1%2\" t=\"s\"><v>%3</v></c>").arg(column(c)).arg(r).arg(shared(s));
    };
    // The style is a position in the cellXfs list of the styles part. 0 is the default and needs
    // no attribute; 1 is the date style.
    auto numberCell = [&](int c, int r, const QString &v, int style = 0) {
        sheet += style ? QStringLiteral("<c r=\"%1%2\" s=\"%3\"><v>%4</v></c>").arg(column(c)).arg(r).arg(style).arg(v)
                       : QStringLiteral("<c r=\"%1%2\"><v>%3</v></c>").arg(column(c)).arg(r).arg(v);
    };
    sheet += QStringLiteral("<row r=\"1\">");
    for (int c = 0; c < kHeader.size(); ++c)
        stringCell(c, 1, kHeader.at(c));
    sheet += QStringLiteral("</row>");
    for (int i = 0; i < all.size(); ++i) {
        const Person &p = all.at(i);
        // Sheet rows count from 1 and the header has the first, so person 0 is in row 2.
        const int r = i + 2;
        sheet += QStringLiteral("<row r=\"%1\">").arg(r);
        numberCell(0, r, QString::number(p.number));
        stringCell(1, r, p.first);
        stringCell(2, r, p.last);
        stringCell(3, r, p.mobile);
        stringCell(4, r, p.email);
        // Spreadsheets store a date as a count of days, and counting from 30 December 1899 gives
        // Excel's numbers: 1 January 2015 becomes 42005. Style 1 is what marks the cell as a date;
        // without it a reader sees a plain number.
        numberCell(5, r, QString::number(QDate(1899, 12, 30).daysTo(p.joined)), 1);
        // Seventeen significant digits bring back the exact double, but show its rounding: a fee
        // of 0.1 is written as 0.10000000000000001, where the CSV has 0.1.
        numberCell(6, r, QString::number(p.fee, 'g', 17));
        stringCell(7, r, p.team);
        numberCell(8, r, QString::number(p.table));
        stringCell(9, r, p.pickup);
        stringCell(10, r, p.city);
        stringCell(11, r, p.note);
        sheet += QStringLiteral("</row>");
    }
    sheet += QStringLiteral("</sheetData></worksheet>");
    // Can only be built once all rows are done, as the cells fill the string list while they are
    // written. The entries must keep the order of that list, or cells would show other cells'
    // texts.
    QString sst = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst "
                                 "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">");
    for (const QString &s : strings)
        sst += QStringLiteral("<si><t xml:space=\"preserve\">%1</t></si>").arg(xmlEscaped(s));
    sst += QStringLiteral("</sst>");

    const QString main = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
    // Serves twice: as the namespace of r:id in the workbook, and as the prefix of the
    // relationship types, for instance with /worksheet added.
    const QString rel = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
    // Each part has to be known under the same name in the content types and in the relationship
    // that points to it. The styles part holds the two cell formats numberCell() refers to, the
    // second with the built-in date format 14.
    const QList<std::pair<QString, QByteArray>> parts {
        { QStringLiteral("[Content_Types].xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
            "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
            "ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/><Override "
            "PartName=\"/xl/worksheets/sheet1.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/><Override "
            "PartName=\"/xl/sharedStrings.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/><Override "
            "PartName=\"/xl/styles.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/></Types>" },
        { QStringLiteral("_rels/.rels"),
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                           "Id=\"rId1\" Type=\"%1/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>")
                .arg(rel)
                .toUtf8() },
        { QStringLiteral("xl/workbook.xml"),
            QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"%1\" xmlns:r=\"%2\"><sheets><sheet "
                "name=\"Members\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")
                .arg(main, rel)
                .toUtf8() },
        { QStringLiteral("xl/_rels/workbook.xml.rels"),
            QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
                "Type=\"%1/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
                "Type=\"%1/sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" Type=\"%1/styles\" "
                "Target=\"styles.xml\"/></Relationships>")
                .arg(rel)
                .toUtf8() },
        { QStringLiteral("xl/styles.xml"),
            QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"%1\"><cellXfs count=\"2\"><xf "
                "numFmtId=\"0\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>")
                .arg(main)
                .toUtf8() },
        { QStringLiteral("xl/sharedStrings.xml"), sst.toUtf8() },
        { QStringLiteral("xl/worksheets/sheet1.xml"), sheet.toUtf8() },
    };
    QuaZip zip(path);
    // Ends the process on failure, since timings over a broken file would mean nothing.
    if (!zip.open(QuaZip::mdCreate))
        qFatal("cannot write %s", qPrintable(path));
    for (const auto &[name, bytes] : parts) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s in %s", qPrintable(name), qPrintable(path));
        // The archive takes one part at a time, so this one is finished before the next is opened.
        file.close();
    }
    // Writes the central directory; until then the file is no readable archive.
    zip.close();
}

// The generated files, made once per process.
struct Files
{
    QTemporaryDir dir;
    QString csv;
    QString xlsx;
};

const Files &files()
{
    // Runs on the first call only. Both files come from the same people, so the two formats are
    // compared over the same content.
    static const Files *made = [] {
        auto *f = new Files;
        const QList<Person> all = people();
        f->csv = f->dir.filePath(QStringLiteral("Members.csv"));
        f->xlsx = f->dir.filePath(QStringLiteral("Members.xlsx"));
        QFile out(f->csv);
        if (!out.open(QIODevice::WriteOnly) || out.write(csv(all)) < 0)
            qFatal("cannot write %s", qPrintable(f->csv));
        // Flushes what is still buffered, so the file is complete before anything reads or
        // measures it.
        out.close();
        writeXlsx(f->xlsx, all);
#ifdef __GLIBC__
        // What generating took goes back to the system, so that the memory a read needs shows as growth.
        malloc_trim(0);
#endif
        return f;
    }();
    return *made;
}

const QString &fileFor(const benchmark::State &state)
{
    // Refers into the object kept by files(), so the reference stays good. The first call writes
    // both files, whichever one is asked for, and therefore belongs before any timer.
    return state.range(0) == 0 ? files().csv : files().xlsx;
}

void BM_ReadSpreadsheet(benchmark::State &state)
{
    const QString &path = fileFor(state);
    state.SetLabel(state.range(0) == 0 ? "csv" : "xlsx");
    qsizetype rows = 0;
    // The files are made before the measurement starts.
    files();
    // Made after the files exist, so that generating them does not count as memory needed for
    // reading.
    PeakMemory memory;
    for (auto _ : state) {
        // The benchmark is registered with manual time: only what is handed to SetIterationTime(),
        // in seconds, counts. Checking the result and freeing the table stay outside.
        QElapsedTimer t;
        t.start();
        // Kept past the timer: freeing the table is not part of reading it.
        const SheetRead read = readSpreadsheet(path);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        // A failed read is reported with its own message and ends the run, so it cannot pass for a
        // fast one.
        if (!read.table)
            state.SkipWithError(qPrintable(read.error));
        else
            rows = read.table->rows.size();
    }
    BenchEnv::reportMemory(state, memory);
    state.counters["rows"] = benchmark::Counter(double(rows));
    state.counters["file_mb"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}

// The floor: the CSV's bytes read and decoded; the workbook's bytes read and every part unpacked.
void BM_ReadSpreadsheet_Floor(benchmark::State &state)
{
    // Fetched before the memory watch and the loop, as this call may have to generate the files.
    const QString &path = fileFor(state);
    state.SetLabel(state.range(0) == 0 ? "csv" : "xlsx");
    PeakMemory memory;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        qsizetype size = 0;
        if (state.range(0) == 0) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            // Decoding is included because the real read has to turn the bytes into text too.
            size = QString::fromUtf8(f.readAll()).size();
        } else {
            QuaZip zip(path);
            zip.open(QuaZip::mdUnzip);
            QuaZipFile file(&zip);
            // Moving through the archive sets its current part, and open() takes whichever is
            // current, so one file object serves for all of them.
            for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
                file.open(QIODevice::ReadOnly);
                size += file.readAll().size();
                file.close();
            }
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        // Keeps the compiler from dropping work whose result is otherwise unused.
        benchmark::DoNotOptimize(size);
    }
    BenchEnv::reportMemory(state, memory);
}

void BM_GuessColumns(benchmark::State &state)
{
    // Read once outside the loop, so only the guess is timed. The CSV is enough here, as the guess
    // works on the table and not on the file.
    const SheetRead read = readSpreadsheet(files().csv);
    ColumnRoles roles;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        roles = guessColumns(*read.table);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    // Shows next to the time which column was taken for the phone number, so a faster guess that
    // picks another column is noticed.
    state.counters["phone_column"] = roles.phone;
}

} // namespace

// 0: CSV, 1: .xlsx. One read per repetition: a second read in the same run would reuse the memory the
// first one freed, and show no growth.
BENCHMARK(BM_ReadSpreadsheet)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Unlike the read above, the number of iterations is left to the library.
BENCHMARK(BM_ReadSpreadsheet_Floor)
    ->ComputeStatistics("min", BenchEnv::fastest)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Takes no argument, as the table comes from the CSV in every run.
BENCHMARK(BM_GuessColumns)->ComputeStatistics("min", BenchEnv::fastest)->UseManualTime()->Unit(benchmark::kMillisecond);
