// The reader's reused statements and the run log's quick number scan must answer exactly as the plain paths
// they stand in for.

#include <DBError.h>
#include <HistoryWriter.h>
#include <HistoryTime.h>
#include <MessagesDB.h>
#include <ParallelNumbers.h>
#include <QFile>
#include <QStringDecoder>
#include <QTest>
#include <RunLog.h>
#include <RunLogBitmap.h>
#include <RunLogRowBytes.h>
#include <TestHome.h>
#include <random>
#include <vector>

class FastPathsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("TZ", "Europe/Berlin"); }
    void oneReaderAnswersEveryPersonOnItsOwn();
    void aReusedStatementForgetsItsValues();
    void aFailedStatementFailsAgainAndSparesTheReader();
    void sentPhonesMatchesTheEntries_data();
    void sentPhonesMatchesTheEntries();
    void numbersReadInParallelAsByOneReader_data();
    void numbersReadInParallelAsByOneReader();
    void loadLogMatchesThePlainReading_data();
    void loadLogMatchesThePlainReading();
    void loadLogMatchesThePlainReadingOnNoise();
    void longRowsReadAsThePlainReading();
    void theClassifiersAgree();
};

namespace {

// The log as the plain path reads it: the whole text decoded, then parsed into rows and entries.
std::optional<QList<LogEntry>> plainReading(const QByteArray &bytes, const QDateTime &readingTime)
{
    return RunLogFormat::parse(RunLogFormat::decode(bytes), readingTime);
}

// Entries compared by everything the file holds; identifiers are fresh on every reading.
QStringList lines(const std::optional<QList<LogEntry>> &entries)
{
    if (!entries)
        return { QStringLiteral("(unreadable)") };
    QStringList out;
    for (const LogEntry &e : *entries)
        out.append(RunLogFormat::line(e) + QString::number(e.time.toMSecsSinceEpoch()));
    return out;
}

// The reader's entries, each made on its own and all of them at once: both must read as the plain path.
QStringList lines(const std::optional<RunLogEntries> &entries)
{
    if (!entries)
        return { QStringLiteral("(unreadable)") };
    const QStringList one = lines(QList<LogEntry>(entries->begin(), entries->end()));
    const QStringList all = lines(entries->toList());
    return one == all ? one : QStringList { QStringLiteral("(the entries one by one differ from the list)") };
}

void writeLog(const QString &batch, const QByteArray &bytes)
{
    QFile f(logFileURL(batch));
    QDir().mkpath(QFileInfo(f).absolutePath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

const QDateTime kReading(QDate(2025, 3, 9), QTime(11, 0), Qt::UTC);

} // namespace

void FastPathsTest::oneReaderAnswersEveryPersonOnItsOwn()
{
    TestHome home;
    HistoryWriter w(home.historyFile());
    const QStringList people
        = { QStringLiteral("+15550000001"), QStringLiteral("+15550000002"), QStringLiteral("+15550000003") };
    for (int i = 0; i < people.size(); ++i) {
        HistoryWriter::Message m;
        m.handle = people[i];
        m.line = QStringLiteral("+1555987000%1").arg(i);
        m.date = 1000 + i;
        m.sent = true;
        w.insertMessage(m);
    }
    MessagesDB db;
    // Asked in turns, with a stranger and an e-mail id between them (another parameter count).
    for (int round = 0; round < 2; ++round) {
        for (int i = people.size() - 1; i >= 0; --i) {
            const auto t = db.thread(people[i], {});
            QVERIFY(t);
            QCOMPARE(t->line, QStringLiteral("+1555987000%1").arg(i));
            QVERIFY(!db.thread(QStringLiteral("+15550000099"), {}));
            QVERIFY(!db.thread(QStringLiteral("+15550000098"), { QStringLiteral("Ann@Example.com") }));
        }
    }
}

void FastPathsTest::aReusedStatementForgetsItsValues()
{
    TestHome home;
    {
        HistoryWriter w(home.historyFile());
    }
    MessagesDB db;
    const QString sql = QStringLiteral("SELECT ? IS NULL, ?");
    QCOMPARE(db.query(sql, { Bind(qint64(5)), Bind(QStringLiteral("x")) }).first(),
        (MessagesDB::Row { qint64(0), QStringLiteral("x") }));
    // Values not given this time are NULL, not what the last call bound.
    QCOMPARE(db.query(sql, {}).first(), (MessagesDB::Row { qint64(1), std::monostate {} }));
}

void FastPathsTest::aFailedStatementFailsAgainAndSparesTheReader()
{
    TestHome home;
    {
        HistoryWriter w(home.historyFile());
    }
    MessagesDB db;
    // Fails while stepping, not while preparing.
    const QString overflow = QStringLiteral("SELECT abs(-9223372036854775807 - 1)");
    QString first;
    for (int i = 0; i < 2; ++i) {
        try {
            db.query(overflow);
            QFAIL("the query should fail");
        } catch (const DBError &e) {
            if (i == 0)
                first = e.description();
            QCOMPARE(e.description(), first);
            QVERIFY(e.description().startsWith(QLatin1String("Couldn't read Messages history: ")));
        }
    }
    QCOMPARE(db.query(QStringLiteral("SELECT 7")).first(), MessagesDB::Row { qint64(7) });
}

void FastPathsTest::sentPhonesMatchesTheEntries_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray header = "time,batch,name,phone,service,line,status,detail\n";
    const QByteArray row = "2025-03-14T09:26:53+01:00,b,Ann,+1001,iMessage,,sent,\n";
    QTest::newRow("no file") << QByteArray("-");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("header only") << header;
    QTest::newRow("statuses") << header + row + "t,b,Bo,+1002,SMS,,sent_unverified,\n" + "t,b,Cy,+1003,SMS,,failed,x\n"
            + "t,b,Di,+1004,SMS,,Sent,\n";
    QTest::newRow("no header") << row + QByteArray(row).replace("+1001", "+1002");
    QTest::newRow("seven and nine fields")
        << header + "t,b,Ann,+1001,iMessage,,sent\n" + "t,b,Bo,+1002,i,,sent,,extra\n";
    // A detail in quotes as the log writes one, and the shapes next to it that read otherwise: a doubled quote
    // right before the line end, text after the closing quote, a lone quote, a quoted line feed, a quote
    // after the eighth comma.
    QTest::newRow("quoted details") << header + "t,b,A,+1001,i,,sent,\"Said \"\"no\"\", error 22\"\n"
            + "t,b,B,+1002,i,,sent,\"\"\n" + "t,b,C,+1003,i,,sent,\"ab\"\"\n" + "t,b,D,+1004,i,,sent,x\n"
            + "t,b,E,+1005,i,,sent,\"ab\"x\n" + "t,b,F,+1006,i,,failed,\"\n" + "t,b,G,+1007,i,,sent,\"a\nb\"\n"
            + "t,b,H,+1008,i,,sent,\"a\"b\"\n" + "t,b,I,+1009,i,,sent,d,\"e\nf\"\n" + "t,b,J,+1010,i,,sent,\"\"\"\"\"\"\n"
            + "t,b,K,+1011,i,,sent,\"last\"";
    QTest::newRow("quoted commas, quotes and line feeds")
        << header + "t,b,\"Lee, Ann\",\"+10\"\"05\",i,,\"sent\nlater\",\"a,b\"\n" + "t,b,\"x\ny\",+1006,i,,sent,\"\"\n";
    QTest::newRow("crlf, cut-off last line") << QByteArray(header).replace("\n", "\r\n") + row.chopped(1);
    QTest::newRow("unbalanced quote") << header + row + "t,b,\"Ann,+1002,iMessage,,sent,\n" + row;
    QTest::newRow("not UTF-8") << header + row + "t,b,\xC3\x28,+1002,iMessage,,sent,\n";
    QTest::newRow("cut inside a character") << header + row + "t,b,Zo\xC3";
    // Numbers kept packed next to ones kept as text: lengths on both sides of every limit, leading zeros,
    // and phone fields that only look like numbers.
    QByteArray numbers = header;
    for (const char *phone : { "+1", "+12", "+012", "+0012", "+1234567", "+12345678", "+123456789", "+0123456789",
             "+123456789012345", "+012345678901234", "+1234567890123456", "+", "++1", "1234567", "+1 555",
             "+1555\xC3\xA9", "+1555\xFF", "\xEF\xBC\x8B" "15551234567", "+15551234567 ", "+1555:234567",
             "+1555/234567", "+15551234567" }) {
        numbers += QByteArray("t,b,N,") + phone + ",SMS,,sent,\n";
    }
    numbers += "t,b,N,+15551234568,SMS,,failed,\n";
    QTest::newRow("numbers packed and not") << numbers;
}

void FastPathsTest::sentPhonesMatchesTheEntries()
{
    QFETCH(QByteArray, bytes);
    TestHome home;
    const QString batch = QStringLiteral("odd");
    if (bytes != "-") {
        QFile f(logFileURL(batch));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QSet<QString> expected;
    for (const LogEntry &e : loadLog(batch)) {
        if (e.countsAsSent())
            expected.insert(e.phone);
    }
    const SentNumbers sent = sentPhones(batch);
    QCOMPARE(sent, expected);
    QCOMPARE(sent.toSet(), expected);
    // Neighbours of every number answer as the texts do.
    for (const QString &phone : expected) {
        for (const QString &near : { phone + QLatin1Char('0'), phone.left(phone.size() - 1), QLatin1Char('0') + phone })
            QCOMPARE(sent.contains(near), expected.contains(near));
    }
}

void FastPathsTest::numbersReadInParallelAsByOneReader_data()
{
    QTest::addColumn<int>("readers");
    for (const int readers : { 1, 2, 3, 7, 64 })
        QTest::addRow("%d readers", readers) << readers;
}

void FastPathsTest::numbersReadInParallelAsByOneReader()
{
    QFETCH(int, readers);
    TestHome home;
    const QDateTime now(QDate(2025, 3, 9), QTime(11, 0), Qt::UTC);
    const qint64 today = HistoryTime::fromDateTime(now);
    const qint64 cutoff = today - 7776000000000000LL;
    {
        HistoryWriter w(home.historyFile());
        auto insert = [&](const QString &line, bool fromMe, qint64 date) {
            HistoryWriter::Message m;
            m.handle = QStringLiteral("+15550001000");
            m.line = line;
            m.fromMe = fromMe;
            m.date = date;
            w.insertMessage(m);
        };
        // Eight lines written in turns, so every range holds some of each: counts 12 down to 5, with two
        // pairs of equal counts written in the order opposite to their text's, one pair across the sixth
        // place.
        const QList<int> counts { 12, 9, 9, 8, 7, 6, 6, 5 };
        for (int round = 0; round < 12; ++round) {
            for (int i = counts.size() - 1; i >= 0; --i) {
                if (round < counts[i])
                    insert(QStringLiteral("+1555000000%1").arg(i), false, today - 5000 + round);
            }
        }
        // The user's only recent sends: the busiest line's in the last range, the others' in the first.
        insert(QStringLiteral("+15550000000"), true, today - 10);
        for (int i = 1; i < counts.size(); ++i)
            insert(QStringLiteral("+1555000000%1").arg(i), true, i == 7 ? cutoff - 1 : cutoff);
        for (int k = 0; k < 30; ++k)
            insert(QStringLiteral("me@example.com"), true, today - k);
    }
    MessagesDB db;
    const QList<NumberInfo> expected = db.numbers(now);
    QCOMPARE(expected.size(), 6);
    QCOMPARE(numbersReadInParallel(home.historyFile(), now, readers, 1), expected);
}

void FastPathsTest::loadLogMatchesThePlainReading_data()
{
    sentPhonesMatchesTheEntries_data();
    const QByteArray header = "time,batch,name,phone,service,line,status,detail\n";
    QTest::newRow("times") << header + "2025-03-14T09:26:53+01:00,b,A,+1,i,,sent,\n"
            + "2025-03-14T08:26:53Z,b,B,+2,i,,sent,\n" + "2025-03-14T09:26:53.5+01:00,b,C,+3,i,,sent,\n"
            + "2025-02-30T09:26:53Z,b,D,+4,i,,sent,\n" + "2025-03-14T24:00:00Z,b,E,+5,i,,sent,\n"
            + "2025-03-14T09:26:53+19:00,b,F,+6,i,,sent,\n" + "0000-01-01T00:00:00Z,b,G,+7,i,,sent,\n"
            + "2024-02-29T23:59:59-09:30,b,H,+8,i,,sent,\n";
    QTest::newRow("repeated and changing fields") << header + "t,Run,A,+1,iMessage,+1555,sent,\n"
            + "t,Run,B,+2,iMessage,+1555,sent,\n" + "t,\"Run\",C,+3,SMS (fallback),+1555,failed,\"Messages error 22\"\n"
            + "t,Run,D,+4,iMessage,,sent,\n";
    QTest::newRow("byte order mark") << "\xEF\xBB\xBF" + header + "t,b,A,+1,i,,sent,\n";
    QTest::newRow("lone carriage returns") << header + "t,b,A\rnn,+1,i,\r,sent,\r\n" + "t,b,\"B\r\",+2,i,,sent,\n";
    QTest::newRow("quote in the middle") << header + "t,b,Ann \"the\" Lee,+1,i,,sent,x\"\"y\n";
    QTest::newRow("surrogate bytes") << header + "t,b,\xED\xA0\x80,+1,i,,sent,\n";
    QTest::newRow("overlong") << header + "t,b,\xC0\xAF,+1,i,,sent,\n";
    QTest::newRow("beyond the last character") << header + "t,b,\xF4\x90\x80\x80,+1,i,,sent,\n";
    QTest::newRow("four-byte characters") << header + "t,b,\xF0\x9F\x98\x80,+1,i,,sent,\n";
    QTest::newRow("cut after two of four bytes") << header + "t,b,A,+1,i,,sent,\xF0\x9F";
    QTest::newRow("cut inside a field in quotes") << header + "t,b,A,+1,i,,sent,\"a,b";
}

void FastPathsTest::loadLogMatchesThePlainReading()
{
    QFETCH(QByteArray, bytes);
    TestHome home;
    const QString batch = QStringLiteral("odd");
    if (bytes != "-")
        writeLog(batch, bytes);
    const std::optional<QList<LogEntry>> plain = bytes == "-" ? QList<LogEntry> {} : plainReading(bytes, kReading);
    QCOMPARE(lines(readLog(batch, kReading)), lines(plain));
    QCOMPARE(lines(loadLog(batch, kReading)), lines(plain.value_or(QList<LogEntry> {})));
}

void FastPathsTest::loadLogMatchesThePlainReadingOnNoise()
{
    // Short logs made of the pieces that matter to the reader; every other one with loose bytes that make or
    // break UTF-8 (leads, continuations, overlongs, surrogates, bytes past the last character).
    TestHome home;
    const QString batch = QStringLiteral("noise");
    const QList<QByteArray> pieces { ",", ",", ",", ",", "\"", "\r", "\n", "a", "1", "\xC3\xA9", "\xE2\x82\xAC",
        "\xF0\x9F\x98\x80", "2025-03-14T09:26:53Z", "2025-03-14T09:26:53+01:00", "sent", "+1555" };
    const QList<QByteArray> loose { "\xED", "\xC0", "\xF0", "\x80", "\xBF", "\xE0", "\xF4", "\x90", "\xA0", "\xC2" };
    std::mt19937 random(20250314);
    qsizetype entries = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes
            = round % 3 == 0 ? QByteArray("time,batch,name,phone,service,line,status,detail\n") : QByteArray();
        const int n = std::uniform_int_distribution<int>(0, 60)(random);
        const qsizetype choices = pieces.size() + (round % 2 ? loose.size() : 0);
        for (int i = 0; i < n; ++i) {
            const qsizetype pick = std::uniform_int_distribution<qsizetype>(0, choices - 1)(random);
            bytes += pick < pieces.size() ? pieces[pick] : loose[pick - pieces.size()];
        }
        writeLog(batch, bytes);
        const std::optional<QList<LogEntry>> plain = plainReading(bytes, kReading);
        QCOMPARE(lines(readLog(batch, kReading)), lines(plain));
        QSet<QString> sent;
        for (const LogEntry &e : plain.value_or(QList<LogEntry> {})) {
            if (e.countsAsSent())
                sent.insert(e.phone);
        }
        QCOMPARE(sentPhones(batch), sent);
        entries += plain.value_or(QList<LogEntry> {}).size();
    }
    // The noise makes whole entries, not only rows too short to read.
    QVERIFY(entries > 0);
}

// Rows of every length around the places the reader of numbers cuts the text at: fields that put the seventh
// comma on both sides of 64 and 128 bytes, details past the row's window, plain, in quotes, with a quote or a
// ninth field after the window, and a log of several stretches, so rows and quoted fields cross from one into
// the next.
void FastPathsTest::longRowsReadAsThePlainReading()
{
    TestHome home;
    const QString batch = QStringLiteral("long");
    std::mt19937 random(20251219);
    const auto some = [&](int most, char c) {
        return QByteArray(std::uniform_int_distribution<int>(0, most)(random), c);
    };
    QByteArray bytes = "time,batch,name,phone,service,line,status,detail\n";
    int row = 0;
    while (bytes.size() < 3 * RunLogBitmap::kStretch + 5000) {
        const QByteArray phone = "+1555" + QByteArray::number(1000000 + row % 700);
        const char *status = row % 5 == 4 ? "failed" : row % 7 == 3 ? "sent_unverified" : "sent";
        QByteArray detail;
        switch (row % 6) {
        case 1: detail = some(200, 'd'); break;
        case 2: detail = "\"" + some(150, 'q') + "\"\"" + some(100, 'q') + "\""; break;
        case 3: detail = some(140, 'd') + "\"x"; break; // a quote past the window, not opening the field
        case 4: detail = "\"a\n" + some(300, 'b') + "\""; break; // a quoted line feed
        case 5: detail = some(150, 'd') + ",a ninth field"; break;
        }
        bytes += "2025-03-14T09:26:53Z," + some(90, 'b') + "," + some(60, 'n') + "," + phone + ",iMessage,"
            + some(20, 'l') + "," + status + "," + detail + (row % 11 == 10 ? "\r\n" : "\n");
        ++row;
    }
    bytes += "t,b,Last,+15559999999,SMS,,sent," + some(300, 'e');
    writeLog(batch, bytes);
    const std::optional<QList<LogEntry>> plain = plainReading(bytes, kReading);
    QSet<QString> sent;
    for (const LogEntry &e : plain.value_or(QList<LogEntry> {})) {
        if (e.countsAsSent())
            sent.insert(e.phone);
    }
    QVERIFY(plain && plain->size() == row + 1 && sent.size() > 100);
    QCOMPARE(lines(readLog(batch, kReading)), lines(plain));
    QCOMPARE(sentPhones(batch), sent);
}

// The processor's best instructions and the baseline ones mark the same bytes, at every place of a window
// and up to the end of a text that stops short.
void FastPathsTest::theClassifiersAgree()
{
    std::mt19937 random(7);
    const char alphabet[] = { ',', '"', '\n', '\r', 'a', '\0', char(0xAC), ' ' };
    QByteArray text(RunLogBitmap::kStretch + 300, Qt::Uninitialized);
    for (char &c : text)
        c = alphabet[std::uniform_int_distribution<int>(0, 7)(random)];
    for (const qsizetype length : { qsizetype(0), qsizetype(1), qsizetype(63), qsizetype(64), qsizetype(200), text.size() }) {
        const char *end = text.constData() + length;
        RunLogBitmap best, baseline;
        best.classify(text.constData(), end, RunLogBitmap::Instructions::Best);
        baseline.classify(text.constData(), end, RunLogBitmap::Instructions::Baseline);
        for (qsizetype at = 0; at < std::min(length, RunLogBitmap::kStretch); ++at) {
            const RunLogScan::RowWindow a = best.windowAt(text.constData() + at);
            const RunLogScan::RowWindow b = baseline.windowAt(text.constData() + at);
            for (int w = 0; w < 2; ++w) {
                QCOMPARE(a.commas[w], b.commas[w]);
                QCOMPARE(a.specials[w], b.specials[w]);
            }
            // The windows read from a row's own bytes, with and without AVX2, the same.
            std::vector<RunLogScan::RowWindow> fromBytes { RunLogRowBytes::window(text.constData() + at, end) };
#if defined(PARLANE_RUNLOG_AVX2)
            if (RunLogRowBytes::hasAvx2())
                fromBytes.push_back(RunLogRowBytes::windowAvx2(text.constData() + at, end));
#endif
            for (const RunLogScan::RowWindow &c : fromBytes) {
                for (int w = 0; w < 2; ++w) {
                    QCOMPARE(c.commas[w], a.commas[w]);
                    QCOMPARE(c.specials[w], a.specials[w]);
                }
            }
            // And all as the bytes say.
            for (int i = 0; i < RunLogScan::RowWindow::kSize; ++i) {
                const char c = at + i < length ? text[at + i] : 'a';
                QCOMPARE(bool(a.commas[i / 64] >> (i % 64) & 1), c == ',');
                QCOMPARE(bool(a.specials[i / 64] >> (i % 64) & 1), c == '"' || c == '\n' || c == '\r');
            }
        }
    }
}

QTEST_GUILESS_MAIN(FastPathsTest)
#include "test_fast_paths.moc"
