// A spreadsheet of 100,000 people × 12 columns becoming the chosen list: from "Add Spreadsheet" to the
// people being in the list, with the longest time the GUI thread went without answering (GuiWatch) and the
// memory the list takes. The file is generated once per process, outside the timer; every round reads it
// afresh (a new model: nothing is kept from the round before).

#include "GuiWatch.h"
#include "PeakMemory.h"

#include <ManualClock.h>
#include <ModelFixture.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <RecipientsController.h>
#include <benchmark/benchmark.h>
#include <quazip.h>
#include <quazipfile.h>
#include <random>

namespace {

// The benchmark waits until the list holds this many people, so every generated row has to survive
// as its own recipient.
constexpr int kRows = 100'000;

// Twelve columns as a membership export has them; numbers unique, so every row is a person.
QByteArray members()
{
    // Built on the first call and kept, so the CSV and the workbook carry the same table and no
    // later call pays for generating it.
    static const QByteArray bytes = [] {
        std::mt19937 random(20270102);
        const char *firsts[] = { "Anna", "José", "Zoë", "Łukasz", "Siobhán", "Matteo", "Åsa", "Noémie" };
        const char *lasts[] = { "Berg", "Müller", "Ørsted", "Nowak", "O'Brien", "Rossi", "Lindqvist", "Lambert" };
        QByteArray out = "Member no,First name,Last name,Mobile,Email,Joined,Fee,Team,Table,Pickup time,City,Note\r\n";
        // Room for about 120 bytes a row, 12 MB in all, spares the repeated growing and copying.
        out.reserve(kRows * 120);
        for (int i = 0; i < kRows; ++i) {
            // The last seven digits of the mobile number count up with i, which keeps numbers
            // unique although the digit before them is random. Row i = 12 has member 1012, a
            // number ending in 1000012, joined 2021-03-04, fee 12.50, team U12, table 12 and
            // pickup 12:30. The day stays within 1 to 9, so the fixed zero before it gives a valid
            // date.
            out += QByteArray::number(1000 + i) + ',' + firsts[random() % 8] + ',' + lasts[random() % 8] + ",+49 17"
                + QByteArray::number(int(random() % 10)) + ' ' + QByteArray::number(1000000 + i) + ",member"
                + QByteArray::number(i) + "@example.org,2021-03-0" + QByteArray::number(1 + i % 9) + ','
                + QByteArray::number(i % 50) + ".50,U1" + QByteArray::number(i % 5) + ',' + QByteArray::number(i % 40)
                + ",1" + QByteArray::number(i % 10) + ":30,Berlin,\"says \"\"hi\"\"\"\r\n";
        }
        return out;
    }();
    return bytes;
}

QString xmlEscaped(QString text)
{
    // The ampersand goes first: replaced last, it would turn the &lt; just made into &amp;lt;.
    // Quotes can stay, as the result is only used as element text, not in an attribute.
    return text.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
}

// The same table as a workbook whose one sheet holds every cell as an inline string.
void writeWorkbook(const QString &path)
{
    QByteArray sheet = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                       R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    // Splitting at line feeds works because no generated cell contains one.
    const QList<QByteArray> lines = members().split('\n');
    // Counts written rows, not pieces of the split, so numbering has no gaps: the header is row 1,
    // the first person row 2.
    int r = 0;
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        // The text ends in a line break, so the split leaves an empty last piece, which must not
        // become a row.
        if (line.isEmpty())
            continue;
        ++r;
        sheet += "<row r=\"" + QByteArray::number(r) + "\">";
        // The generated cells hold a comma only inside the quoted note, the last column.
        QList<QByteArray> cells = line.split(',');
        // Folds surplus pieces back into the twelfth cell, each with the comma the split took
        // away, so a row never gets past column L.
        while (cells.size() > 12)
            cells[11] += ',' + cells.takeAt(12);
        for (qsizetype c = 0; c < cells.size(); ++c) {
            // Takes off the CSV quoting, since a workbook cell holds the plain value: the outer
            // quotes go and doubled ones become single, leaving says "hi".
            QString text = QString::fromUtf8(cells.at(c));
            if (text.startsWith(u'"'))
                text = text.mid(1, text.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
            // Cell references are one letter plus the row, such as D2 for the first person's
            // mobile number; the letter arithmetic holds for up to 26 columns.
            sheet += "<c r=\"" + QByteArray(1, char('A' + c)) + QByteArray::number(r) + "\" t=\"inlineStr\"><is><t>"
                + xmlEscaped(text).toUtf8() + "</t></is></c>";
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    // The least a reader needs to find the sheet: the root relationships lead to the workbook, and
    // its own relationships resolve rId1 to the sheet. Names, targets and ids have to agree across
    // these parts.
    const std::pair<const char *, QByteArray> parts[] = {
        { "[Content_Types].xml",
            R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
            R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
            R"(<Default Extension="xml" ContentType="application/xml"/>)"
            R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
            R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>)" },
        { "_rels/.rels",
            R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)" },
        { "xl/workbook.xml",
            R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
            R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Members" sheetId="1" r:id="rId1"/></sheets></workbook>)" },
        { "xl/_rels/workbook.xml.rels",
            R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)" },
        { "xl/worksheets/sheet1.xml", sheet },
    };
    QuaZip zip(path);
    zip.open(QuaZip::mdCreate);
    // Parts are written one after the other, each closed before the next is opened, as the archive
    // has a single write position.
    for (const auto &[name, bytes] : parts) {
        QuaZipFile file(&zip);
        file.open(QIODevice::WriteOnly, QuaZipNewInfo(QString::fromLatin1(name)));
        file.write(bytes);
        file.close();
    }
    // Closing writes the zip's central directory, without which the archive cannot be opened.
    zip.close();
}

// state.range(0): 0 the CSV, 1 the workbook.
void BM_SpreadsheetBecomesList(benchmark::State &state)
{
    // Holds the input for all rounds and is removed with its contents on return, so the file size
    // has to be taken before then.
    QTemporaryDir dir;
    const bool workbook = state.range(0) == 1;
    const QString path
        = QDir(dir.path()).filePath(workbook ? QStringLiteral("Members.xlsx") : QStringLiteral("Members.csv"));
    state.SetLabel(workbook ? "xlsx" : "csv");
    if (workbook) {
        writeWorkbook(path);
    } else {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(members());
    }
    // Both keep the worst round, not the average.
    double longestBlockMs = 0;
    qint64 memory = 0;
    for (auto _ : state) {
        // Making the model and setting the template are not part of adding a spreadsheet, so the
        // timer stands still for them.
        state.PauseTiming();
        auto fixture = std::make_unique<ModelFixture>();
        AppModel &m = fixture->makeModel();
        m.composer()->setTemplate(QStringLiteral("Hi {first_name}, table {Table}, at {pickup_time|noon}."));
        ManualClock::drain();
        // Runs events the setup left queued, so that they are not charged to the import.
        QCoreApplication::processEvents();
        GuiWatch watch;
        PeakMemory peak;
        state.ResumeTiming();
        // Marks the stretch the watch is asked about; blocks outside it do not count. The division
        // by 1e6 below turns nanoseconds into milliseconds.
        const std::int64_t from = GuiWatch::now();
        m.recipients()->addSpreadsheet(path);
        // Needs both the end of loading and the full count. The events have to be run here, since
        // this thread is the GUI thread whose answering is being measured.
        while (m.recipients()->loading() || m.recipients()->recipients().size() < kRows)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const std::int64_t to = GuiWatch::now();
        state.PauseTiming();
        longestBlockMs = std::max(longestBlockMs, double(watch.longestBlock(from, to)) / 1e6);
        memory = std::max(memory, peak.growth());
        // Destroyed while the timer is paused, as freeing 100,000 people is no part of the import.
        fixture.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = benchmark::Counter(kRows);
    state.counters["longest_gui_block_ms"] = benchmark::Counter(longestBlockMs);
    state.counters["memory_MB"] = benchmark::Counter(double(memory) / (1024.0 * 1024.0));
    state.counters["file_MB"] = benchmark::Counter(double(QFileInfo(path).size()) / (1024.0 * 1024.0));
}

} // namespace

// Real time, because CPU time of this thread alone would leave out work done on other threads and
// any waiting for it.
BENCHMARK(BM_SpreadsheetBecomesList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
