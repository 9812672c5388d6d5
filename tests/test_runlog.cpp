#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <RunLog.h>
#include <TestHome.h>
#include <functional>
#include <memory>
#include <random>

class RunLogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void fileName_data();
    void fileName();
    void punctuationKeepsNamesApart();
    void logsUnderThePlainNameAreStillFound();
    void aLinkIsNotWrittenThrough();
    void longRunNamesStayShortAndDistinct();
    void timesUseTheLocalOffset_data();
    void timesUseTheLocalOffset();
    void parseTime_data();
    void parseTime();
    void entriesRoundTripThroughTheFile();
    void pythonCsvReadsTheSameFields();
    void reading_data();
    void reading();
    void noiseReadsAndRewritesWhole();
    void longRowsRead();
    void appendAfterACutOffLine_data();
    void appendAfterACutOffLine();
    void sentPhonesCountsEverySentStatus();
    void statuses_data();
    void statuses();
    void unusablePathLosesNothing();

private:
    std::unique_ptr<TestHome> m_home;
    static LogEntry entry(
        const QString &runName, const QString &phone, const QString &status, const QString &detail = QString());
    static void writeFile(const QString &runName, const QByteArray &bytes);
    static QByteArray readFile(const QString &runName);
};

namespace {
const QDateTime kTime(QDate(2025, 3, 14), QTime(8, 26, 53), QTimeZone::utc()); // 09:26:53 in Berlin
// The moment of reading that stands in for a time that does not read.
const QDateTime kReading(QDate(2025, 3, 9), QTime(11, 0), QTimeZone::utc());
const QByteArray kNoFile = "(no file)";

// The fields as the file holds them: the eight named ones, and the mark when the entry has one.
QStringList fieldsOf(const LogEntry &e)
{
    QStringList out { RunLogFormat::formatTime(e.time), e.runName, e.name, e.phone, e.service, e.line, e.status,
        e.detail };
    if (e.mark >= 0)
        out.append(QString::number(e.mark));
    return out;
}

// An entry as the tables write it: its fields joined by '|', the time as the log writes it or "now" for the
// moment of reading.
QString shown(const LogEntry &e)
{
    QStringList fields = fieldsOf(e);
    if (e.time == kReading)
        fields.first() = QStringLiteral("now");
    return fields.join(QLatin1Char('|'));
}

QStringList shown(const QList<LogEntry> &entries)
{
    QStringList out;
    for (const LogEntry &e : entries)
        out.append(shown(e));
    return out;
}
} // namespace

void RunLogTest::initTestCase()
{
    // The log's zone is fixed at first use: set it before anything formats a time.
    qputenv("TZ", "Europe/Berlin");
}

void RunLogTest::init()
{
    m_home = std::make_unique<TestHome>();
}

LogEntry RunLogTest::entry(const QString &runName, const QString &phone, const QString &status, const QString &detail)
{
    LogEntry e;
    e.time = kTime;
    e.runName = runName;
    e.name = QStringLiteral("Ann Lee");
    e.phone = phone;
    e.service = QStringLiteral("iMessage");
    e.line = QStringLiteral("+15559876543");
    e.status = status;
    e.detail = detail;
    return e;
}

void RunLogTest::writeFile(const QString &runName, const QByteArray &bytes)
{
    QFile f(runLogPath(runName));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray RunLogTest::readFile(const QString &runName)
{
    QFile f(runLogPath(runName));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void RunLogTest::fileName_data()
{
    // The file's name as a pattern: a name with anything the kept set lacks ends in a hash of the whole name.
    QTest::addColumn<QString>("runName");
    QTest::addColumn<QString>("file");
    const QString hashed = QStringLiteral("~[0-9a-f]{16}\\.csv");
    QTest::newRow("exclamation") << "Spring party!"
                                 << "Spring-party" + hashed;
    QTest::newRow("dots only") << "..."
                               << "batch" + hashed;
    QTest::newRow("empty") << ""
                           << "batch\\.csv";
    QTest::newRow("accents kept") << "Café_1"
                                  << "Café_1\\.csv";
    QTest::newRow("slashes") << "Spring party 2025/03/14"
                             << "Spring-party-2025-03-14" + hashed;
    QTest::newRow("dashes") << "Spring-party-2025-03-14"
                            << "Spring-party-2025-03-14\\.csv";
    QTest::newRow("climbing out") << "../../etc/passwd"
                                  << "etc-passwd" + hashed;
    QTest::newRow("emoji is one dash") << "a🎉b"
                                       << "a-b" + hashed;
    QTest::newRow("runs not merged") << "a  b"
                                     << "a--b" + hashed;
    QTest::newRow("underscores stay at the ends") << "_x_"
                                                  << "_x_\\.csv";
    QTest::newRow("other scripts") << "Встреча日本١٢"
                                   << "Встреча日本١٢\\.csv";
    QTest::newRow("combining mark kept, composed")
        << QString::fromUtf8("e\xCC\x81t\xC3\xA9") << QString::fromUtf8("\xC3\xA9t\xC3\xA9\\.csv");
}

void RunLogTest::fileName()
{
    QFETCH(QString, runName);
    QFETCH(QString, file);
    const QString name = RunLogFormat::fileName(runName);
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(file)).match(name).hasMatch(), qPrintable(name));
    QCOMPARE(runLogPath(runName), QDir(m_home->logsFolder()).filePath(name));
}

void RunLogTest::punctuationKeepsNamesApart()
{
    // Each of these is a run name of its own: no two may share a log.
    const QStringList apart { "a/b", "a-b", "a b", "a.b", "a🎉b", "a  b", "a--b", "a/b/", "/a/b", "a:b", "a~b", "..",
        "...", QString(300, QLatin1Char('a')) + " x", QString(300, QLatin1Char('a')) + "/x" };
    QSet<QString> files;
    for (const QString &name : apart)
        files.insert(RunLogFormat::fileName(name));
    QCOMPARE(files.size(), apart.size());
    appendLog(entry(QStringLiteral("a/b"), QStringLiteral("+15550000001"), QStringLiteral("sent")));
    appendLog(entry(QStringLiteral("a-b"), QStringLiteral("+15550000002"), QStringLiteral("sent")));
    QCOMPARE(sentPhones(QStringLiteral("a/b")), QSet<QString> { QStringLiteral("+15550000001") });
    QCOMPARE(sentPhones(QStringLiteral("a-b")), QSet<QString> { QStringLiteral("+15550000002") });

    // Names that look the same on screen still meet, punctuation and all.
    QCOMPARE(RunLogFormat::fileName(QString::fromUtf8("Caf\xC3\xA9 / 1")),
        RunLogFormat::fileName(QString::fromUtf8("Cafe\xCC\x81 /\xE2\x80\x8B 1")));
    appendLog(entry(QStringLiteral("Spring/Party"), QStringLiteral("+15550000003"), QStringLiteral("sent")));
    QCOMPARE(sentPhones(QStringLiteral("spring/party")), QSet<QString> { QStringLiteral("+15550000003") });
}

void RunLogTest::logsUnderThePlainNameAreStillFound()
{
    // A log made under the plain name keeps skipping the people it sent, and takes the name's new entries.
    const QString runName = QStringLiteral("Spring party 2025/03/14");
    const QString plain = QDir(m_home->logsFolder()).filePath(QStringLiteral("Spring-party-2025-03-14.csv"));
    QVERIFY(plain != runLogPath(runName));
    {
        QFile f(plain);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("time,batch,name,phone,service,line,status,detail\n"
                "2025-03-14T10:00:00+01:00,Spring party 2025/03/14,Ann Lee,+15550000001,iMessage,,sent,\n");
    }
    QCOMPARE(runLogPath(runName), plain);
    QCOMPARE(sentPhones(runName), QSet<QString> { QStringLiteral("+15550000001") });
    QVERIFY(appendLog(entry(runName, QStringLiteral("+15550000002"), QStringLiteral("sent"))));
    QCOMPARE(sentPhones(runName), (QSet<QString> { QStringLiteral("+15550000001"), QStringLiteral("+15550000002") }));
    QCOMPARE(QDir(m_home->logsFolder()).entryList(QDir::Files), QStringList { QFileInfo(plain).fileName() });

    // The plain name's own log belongs to the name without punctuation only: another name sharing it starts its own.
    const QString dashed = QStringLiteral("Spring-party-2025-03-14");
    QCOMPARE(runLogPath(dashed), plain);
    const QString spaced = QStringLiteral("Spring party 2025-03-14");
    QVERIFY(runLogPath(spaced) != plain);
    QVERIFY(sentPhones(spaced).isEmpty());

    // Once the name's own file is there, it is the one used.
    const QString other = QStringLiteral("a/b");
    QVERIFY(appendLog(entry(other, QStringLiteral("+15550000003"), QStringLiteral("sent"))));
    const QString own = runLogPath(other);
    {
        QFile f(QDir(m_home->logsFolder()).filePath(QStringLiteral("a-b.csv")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("time,batch,name,phone,service,line,status,detail\n"
                "2025-03-14T10:00:00+01:00,a/b,Ann Lee,+15550000004,iMessage,,sent,\n");
    }
    QCOMPARE(runLogPath(other), own);
    QCOMPARE(sentPhones(other), QSet<QString> { QStringLiteral("+15550000003") });
}

void RunLogTest::aLinkIsNotWrittenThrough()
{
    // A link in the log's place, for an append and for a rewrite alike: the file it points to stays as it is,
    // the link stays a link, and the write is reported failed.
    const QList<std::pair<const char *, std::function<bool(const QString &)>>> writes {
        { "append",
            [](const QString &runName) {
                return appendLog(entry(runName, QStringLiteral("+15550000001"), QStringLiteral("sent")));
            } },
        { "rewrite",
            [](const QString &runName) {
                return saveLog(runName, { entry(runName, QStringLiteral("+15550000001"), QStringLiteral("failed")) });
            } },
    };
    for (const auto &[what, write] : writes) {
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("target.csv"));
        const QByteArray before = "time,batch,name,phone,service,line,status,detail\n";
        {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before);
        }
        const QString runName = QStringLiteral("linked ") + QLatin1String(what);
        QVERIFY(QFile::link(target, runLogPath(runName)));
        QVERIFY2(!write(runName), what);
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        QVERIFY2(QFileInfo(runLogPath(runName)).isSymLink(), what);

        // A link to nowhere makes no file either.
        const QString dangling = QStringLiteral("dangling ") + QLatin1String(what);
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("absent.csv")), runLogPath(dangling)));
        QVERIFY2(!write(dangling), what);
        QVERIFY2(!QFileInfo::exists(elsewhere.filePath(QStringLiteral("absent.csv"))), what);
        QVERIFY2(QFileInfo(runLogPath(dangling)).isSymLink(), what);
    }
}

void RunLogTest::longRunNamesStayShortAndDistinct()
{
    const QString a = QString(300, QLatin1Char('a'));
    const QString b = QString(299, QLatin1Char('a')) + QLatin1Char('b');
    const QString emoji = QString::fromUtf8("🎉x").repeated(150);
    for (const QString &name : { a, b, emoji }) {
        const QString file = RunLogFormat::fileName(name);
        QVERIFY2(file.toUtf8().size() <= 255, qPrintable(file));
        QCOMPARE(RunLogFormat::fileName(QString(name)), file);
        QCOMPARE(QFileInfo(runLogPath(name)).absolutePath(), QDir(m_home->logsFolder()).absolutePath());
        appendLog(entry(name, QStringLiteral("+15550000001"), QStringLiteral("sent")));
        QCOMPARE(sentPhones(name), QSet<QString> { QStringLiteral("+15550000001") });
    }
    QVERIFY(RunLogFormat::fileName(a) != RunLogFormat::fileName(b));
}

void RunLogTest::timesUseTheLocalOffset_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("winter") << kTime << "2025-03-14T09:26:53+01:00";
    QTest::newRow("summer") << QDateTime(QDate(2025, 7, 1), QTime(10, 0, 0), QTimeZone::utc())
                            << "2025-07-01T12:00:00+02:00";
    QTest::newRow("fraction dropped") << kTime.addMSecs(999) << "2025-03-14T09:26:53+01:00";
}

void RunLogTest::timesUseTheLocalOffset()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, text);
    QCOMPARE(RunLogFormat::formatTime(time), text);
    QCOMPARE(RunLogFormat::parseTime(text), time.addMSecs(-time.time().msec()));
}

void RunLogTest::parseTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("time");
    QTest::newRow("utc") << "2025-03-14T08:26:53Z" << kTime;
    QTest::newRow("negative offset") << "2025-03-14T03:26:53-05:00" << kTime;
    QTest::newRow("fractional seconds") << "2025-03-14T08:26:53.5Z" << QDateTime();
    QTest::newRow("no zone") << "2025-03-14T08:26:53" << QDateTime();
    QTest::newRow("blank separator") << "2025-03-14 08:26:53Z" << QDateTime();
    QTest::newRow("no such day") << "2025-02-30T08:26:53Z" << QDateTime();
    QTest::newRow("hour 24") << "2025-03-14T24:00:00Z" << QDateTime();
    QTest::newRow("text") << "yesterday" << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
}

void RunLogTest::parseTime()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, time);
    const QDateTime parsed = RunLogFormat::parseTime(text);
    QCOMPARE(parsed.isValid(), time.isValid());
    if (time.isValid())
        QCOMPARE(parsed, time);
}

void RunLogTest::entriesRoundTripThroughTheFile()
{
    const QString runName = QStringLiteral("Spring party");
    QList<LogEntry> entries {
        entry(runName, QStringLiteral("+15550000001"), QStringLiteral("sent")),
        entry(runName, QStringLiteral("+15550000002"), QStringLiteral("failed"), QStringLiteral("Said \"no\", twice")),
        entry(runName, QStringLiteral("+15550000003"), QStringLiteral("sent_unverified"),
            QStringLiteral("line one\nline two\r\nthree\rfour")),
    };
    entries[1].name = QStringLiteral("Zoë 🎉, Jr.");
    entries[2].line = QString();
    // The history's ROWID mark of a send, past the header's eight names; an entry without one keeps eight.
    entries[1].mark = 0;
    entries[2].mark = 9007199254740993; // beyond a double's exact integers

    appendLog(entries[0]);
    QCOMPARE(readFile(runName),
        QByteArray("time,batch,name,phone,service,line,status,detail\n"
                   "2025-03-14T09:26:53+01:00,Spring party,Ann Lee,+15550000001,iMessage,"
                   "+15559876543,sent,\n"));
    appendLog(entries[1]);
    QVERIFY(readFile(runName).endsWith(",failed,\"Said \"\"no\"\", twice\",0\n"));
    appendLog(entries[2]);
    QVERIFY(readFile(runName).contains("\"Said \"\"no\"\", twice\""));

    auto same = [](const QList<LogEntry> &got, const QList<LogEntry> &want) {
        QCOMPARE(got.size(), want.size());
        for (qsizetype i = 0; i < got.size(); ++i)
            QCOMPARE(fieldsOf(got[i]), fieldsOf(want[i]));
    };
    const QList<LogEntry> loaded = loadLog(runName);
    same(loaded, entries);
    QVERIFY(loaded[0].id != loaded[1].id);

    for (qsizetype i = 0; i < loaded.size(); ++i)
        QCOMPARE(loaded[i].mark, entries[i].mark);

    entries[0].status = QStringLiteral("failed");
    entries[0].mark = 41;
    entries[2].mark = -1;
    saveLog(runName, entries);
    same(loadLog(runName), entries);
    QCOMPARE(loadLog(runName).constFirst().mark, 41);
    QCOMPARE(loadLog(runName).constLast().mark, -1);
    QVERIFY(readFile(runName).startsWith((RunLogFormat::header() + QLatin1Char('\n')).toUtf8()));
    QVERIFY(readFile(runName).endsWith("\"\n"));
    QVERIFY(!readFile(runName).startsWith("\xEF\xBB\xBF"));
}

void RunLogTest::pythonCsvReadsTheSameFields()
{
    const QString runName = QStringLiteral("py");
    QList<LogEntry> entries {
        entry(runName, QStringLiteral("+15550000001"), QStringLiteral("sent"), QStringLiteral("a, \"b\"\nc\r\nd")),
        entry(runName, QStringLiteral("+15550000002"), QStringLiteral("failed"), QStringLiteral(" padded ")),
    };
    entries[1].name = QStringLiteral("\"Quoted\" Émile 日本");
    entries[1].line = QString();
    entries[1].mark = 1234;
    saveLog(runName, entries);

    QProcess py;
    py.start(QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import csv, json, sys\n"
                           "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                           "    print(json.dumps(list(csv.reader(f))))\n"),
            runLogPath(runName) });
    if (!py.waitForStarted(10000))
        QSKIP("python3 is not available");
    QVERIFY(py.waitForFinished(30000));
    QCOMPARE(py.exitCode(), 0);
    const QJsonArray rows = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].toVariant().toStringList(), RunLogFormat::header().split(QLatin1Char(',')));
    for (int i = 0; i < 2; ++i)
        QCOMPARE(rows[i + 1].toVariant().toStringList(), fieldsOf(entries[i]));
}

void RunLogTest::reading_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries"); // as shown() writes them
    QTest::addColumn<QStringList>("sent"); // the numbers that count as sent, in any order

    const QByteArray header = "time,batch,name,phone,service,line,status,detail\n";
    const QByteArray row = "2025-03-14T09:26:53+01:00,b,Ann,+1001,iMessage,,sent,\n";
    const QString ann = QStringLiteral("2025-03-14T09:26:53+01:00|b|Ann|+1001|iMessage||sent|");
    QTest::newRow("no file") << kNoFile << QStringList() << QStringList();
    QTest::newRow("empty") << QByteArray("") << QStringList() << QStringList();
    QTest::newRow("header only") << header << QStringList() << QStringList();
    QTest::newRow("no header: first row taken for one")
        << row + QByteArray(row).replace("+1001", "+1002")
        << QStringList { "2025-03-14T09:26:53+01:00|b|Ann|+1002|iMessage||sent|" } << QStringList { "+1002" };
    QTest::newRow("seven fields skipped, nine read")
        << header + "t,b,Ann,+1001,iMessage,,sent\n" + "t,b,Bo,+1002,iMessage,,sent,,extra\n" + row
        << QStringList { "now|b|Bo|+1002|iMessage||sent|", ann } << QStringList { "+1001", "+1002" };
    // A ninth field is the send's mark when it is a count; anything else there (an older tool's column) is no
    // mark, and the entry goes by the date rule as one of eight fields does.
    QTest::newRow("marks in the ninth field")
        << header + "t,b,A,+1,i,,sent,,0\n" + "t,b,B,+2,i,,failed,\"x, y\",1776\n" + "t,b,C,+3,i,,sent,,-3\n"
            + "t,b,D,+4,i,,sent,,12a\n" + "t,b,E,+5,i,,sent,,\n" + "t,b,F,+6,i,,sent,,99999999999999999999\n"
            + "t,b,H,+8,i,,sent,,8,more\n" + "t,b,I,+9,i,,sent,\n"
        << QStringList { "now|b|A|+1|i||sent||0", "now|b|B|+2|i||failed|x, y|1776", "now|b|C|+3|i||sent|",
               "now|b|D|+4|i||sent|", "now|b|E|+5|i||sent|", "now|b|F|+6|i||sent|", "now|b|H|+8|i||sent||8",
               "now|b|I|+9|i||sent|" }
        << QStringList { "+1", "+3", "+4", "+5", "+6", "+8", "+9" };
    QTest::newRow("seven and nine fields, no row after")
        << header + "t,b,Ann,+1001,iMessage,,sent\n" + "t,b,Bo,+1002,i,,sent,,extra\n"
        << QStringList { "now|b|Bo|+1002|i||sent|" } << QStringList { "+1002" };
    QTest::newRow("statuses") << header + row + "t,b,Bo,+1002,SMS,,sent_unverified,\n" + "t,b,Cy,+1003,SMS,,failed,x\n"
            + "t,b,Di,+1004,SMS,,Sent,\n"
                              << QStringList { ann, "now|b|Bo|+1002|SMS||sent_unverified|",
                                     "now|b|Cy|+1003|SMS||failed|x", "now|b|Di|+1004|SMS||Sent|" }
                              << QStringList { "+1001", "+1002" };
    QTest::newRow("times") << header + "2025-03-14T09:26:53+01:00,b,A,+1,i,,sent,\n"
            + "2025-03-14T08:26:53Z,b,B,+2,i,,sent,\n" + "2025-03-14T09:26:53.5+01:00,b,C,+3,i,,sent,\n"
            + "2025-02-30T09:26:53Z,b,D,+4,i,,sent,\n" + "2025-03-14T24:00:00Z,b,E,+5,i,,sent,\n"
            + "2025-03-14T09:26:53+19:00,b,F,+6,i,,sent,\n" + "0000-01-01T00:00:00Z,b,G,+7,i,,sent,\n"
            + "2024-02-29T23:59:59-09:30,b,H,+8,i,,sent,\n"
                           << QStringList { "2025-03-14T09:26:53+01:00|b|A|+1|i||sent|",
                                  "2025-03-14T09:26:53+01:00|b|B|+2|i||sent|", "now|b|C|+3|i||sent|",
                                  "now|b|D|+4|i||sent|", "now|b|E|+5|i||sent|", "now|b|F|+6|i||sent|",
                                  "now|b|G|+7|i||sent|", "2024-03-01T10:29:59+01:00|b|H|+8|i||sent|" }
                           << QStringList { "+1", "+2", "+3", "+4", "+5", "+6", "+7", "+8" };
    QTest::newRow("bad time is the reading time")
        << header + QByteArray(row).replace("53+01:00", "53.250+01:00")
        << QStringList { "now|b|Ann|+1001|iMessage||sent|" } << QStringList { "+1001" };
    QTest::newRow("repeated and changing fields")
        << header + "t,Run,A,+1,iMessage,+1555,sent,\n" + "t,Run,B,+2,iMessage,+1555,sent,\n"
            + "t,\"Run\",C,+3,SMS (fallback),+1555,failed,\"Messages error 22\"\n" + "t,Run,D,+4,iMessage,,sent,\n"
        << QStringList { "now|Run|A|+1|iMessage|+1555|sent|", "now|Run|B|+2|iMessage|+1555|sent|",
               "now|Run|C|+3|SMS (fallback)|+1555|failed|Messages error 22", "now|Run|D|+4|iMessage||sent|" }
        << QStringList { "+1", "+2", "+4" };
    QTest::newRow("crlf and a missing last line feed")
        << QByteArray(header).replace("\n", "\r\n") + QByteArray(row).replace("\n", "\r\n") + row.chopped(1)
        << QStringList { ann, ann } << QStringList { "+1001" };
    QTest::newRow("crlf header, cut-off last line")
        << QByteArray(header).replace("\n", "\r\n") + row.chopped(1) << QStringList { ann } << QStringList { "+1001" };
    QTest::newRow("lone carriage returns")
        << header + "t,b,A\rnn,+1,i,\r,sent,\r\n" + "t,b,\"B\r\",+2,i,,sent,\n"
        << QStringList { "now|b|Ann|+1|i||sent|", "now|b|B\r|+2|i||sent|" } << QStringList { "+1", "+2" };
    // A detail in quotes as the log writes one, and the shapes next to it that read otherwise: a doubled quote
    // right before the line end, text after the closing quote, a lone quote, a quoted line feed, a quote
    // after the eighth comma.
    QTest::newRow("quoted details")
        << header + "t,b,A,+1001,i,,sent,\"Said \"\"no\"\", error 22\"\n" + "t,b,B,+1002,i,,sent,\"\"\n"
            + "t,b,C,+1003,i,,sent,\"ab\"\"\n" + "t,b,D,+1004,i,,sent,x\n" + "t,b,E,+1005,i,,sent,\"ab\"x\n"
            + "t,b,F,+1006,i,,failed,\"\n" + "t,b,G,+1007,i,,sent,\"a\nb\"\n" + "t,b,H,+1008,i,,sent,\"a\"b\"\n"
            + "t,b,I,+1009,i,,sent,d,\"e\nf\"\n" + "t,b,J,+1010,i,,sent,\"\"\"\"\"\"\n" + "t,b,K,+1011,i,,sent,\"last\""
        << QStringList { "now|b|A|+1001|i||sent|Said \"no\", error 22", "now|b|B|+1002|i||sent|",
               "now|b|C|+1003|i||sent|ab", "now|b|D|+1004|i||sent|x", "now|b|E|+1005|i||sent|abx",
               "now|b|F|+1006|i||failed|", "now|b|G|+1007|i||sent|a\nb", "now|b|H|+1008|i||sent|ab",
               "now|b|I|+1009|i||sent|d", "now|b|J|+1010|i||sent|\"\"", "now|b|K|+1011|i||sent|last" }
        << QStringList { "+1001", "+1002", "+1003", "+1004", "+1005", "+1007", "+1008", "+1009", "+1010", "+1011" };
    QTest::newRow("quoted commas, quotes and line feeds")
        << header + "t,b,\"Lee, Ann\",\"+10\"\"05\",i,,\"sent\nlater\",\"a,b\"\n" + "t,b,\"x\ny\",+1006,i,,sent,\"\"\n"
        << QStringList { "now|b|Lee, Ann|+10\"05|i||sent\nlater|a,b", "now|b|x\ny|+1006|i||sent|" }
        << QStringList { "+10\"05", "+1006" };
    QTest::newRow("quoted line feeds still read")
        << header + "t,b,Ann,+1002,iMessage,,sent,\"one\ntwo, \"\"3\"\"\"\n" + row
        << QStringList { "now|b|Ann|+1002|iMessage||sent|one\ntwo, \"3\"", ann } << QStringList { "+1001", "+1002" };
    QTest::newRow("quote mid-field opens quoting")
        << header + "t,b,A\"n,n\"x,+1001,iMessage,,sent,\n"
        << QStringList { "now|b|An,nx|+1001|iMessage||sent|" } << QStringList { "+1001" };
    QTest::newRow("quotes in the middle") << header + "t,b,Ann \"the\" Lee,+1,i,,sent,x\"\"y\n"
                                          << QStringList { "now|b|Ann the Lee|+1|i||sent|xy" } << QStringList { "+1" };
    // A quote that does not close on its line is dropped: its row and every row after it still read.
    QTest::newRow("unbalanced quote") << header + row + "t,b,\"Ann,+1002,iMessage,,sent,\n" + row
                                      << QStringList { ann, "now|b|Ann|+1002|iMessage||sent|", ann }
                                      << QStringList { "+1001", "+1002" };
    QTest::newRow("unbalanced quote at a field's start")
        << header + row + "t,b,\"Ann,+1002,iMessage,,sent,\n" + row + "t,b,\"Lee, Bo\",+1003,iMessage,,sent,\n"
        << QStringList { ann, "now|b|Ann|+1002|iMessage||sent|", ann, "now|b|Lee, Bo|+1003|iMessage||sent|" }
        << QStringList { "+1001", "+1002", "+1003" };
    QTest::newRow("unbalanced quote mid-field")
        << header + "t,b,Ann \"Annie,+1002,iMessage,,sent,\n" + row + "t,b,Bo,+1003,iMessage,,sent,\"a\"\n"
        << QStringList { "now|b|Ann Annie|+1002|iMessage||sent|", ann, "now|b|Bo|+1003|iMessage||sent|a" }
        << QStringList { "+1001", "+1002", "+1003" };
    QTest::newRow("unbalanced quote on the last line")
        << header + row + "t,b,\"Ann,+1002,iMessage,,sent,\n"
        << QStringList { ann, "now|b|Ann|+1002|iMessage||sent|" } << QStringList { "+1001", "+1002" };
    QTest::newRow("byte-order mark in the header")
        << "\xEF\xBB\xBF" + header + row << QStringList { ann } << QStringList { "+1001" };
    QTest::newRow("byte-order mark, rows with bad times")
        << "\xEF\xBB\xBF" + header + "t,b,A,+1,i,,sent,\n"
        << QStringList { "now|b|A|+1|i||sent|" } << QStringList { "+1" };
    // A byte that is not UTF-8 spoils nothing but its own field.
    QTest::newRow("not UTF-8") << header + row + "t,b,\xC3\x28\xFF,+1002,iMessage,,sent,\xE2\x82\n"
                               << QStringList { ann, "now|b|\uFFFD(\uFFFD|+1002|iMessage||sent|\uFFFD\uFFFD" }
                               << QStringList { "+1001", "+1002" };
    QTest::newRow("not UTF-8 in the name alone")
        << header + row + "t,b,\xC3\x28,+1002,iMessage,,sent,\n"
        << QStringList { ann, "now|b|\uFFFD(|+1002|iMessage||sent|" } << QStringList { "+1001", "+1002" };
    QTest::newRow("surrogate bytes") << header + "t,b,\xED\xA0\x80,+1,i,,sent,\n"
                                     << QStringList { "now|b|\uFFFD\uFFFD\uFFFD|+1|i||sent|" } << QStringList { "+1" };
    QTest::newRow("overlong") << header + "t,b,\xC0\xAF,+1,i,,sent,\n"
                              << QStringList { "now|b|\uFFFD\uFFFD|+1|i||sent|" } << QStringList { "+1" };
    QTest::newRow("beyond the last character")
        << header + "t,b,\xF4\x90\x80\x80,+1,i,,sent,\n"
        << QStringList { "now|b|\uFFFD\uFFFD\uFFFD\uFFFD|+1|i||sent|" } << QStringList { "+1" };
    QTest::newRow("four-byte characters") << header + "t,b,\xF0\x9F\x98\x80,+1,i,,sent,\n"
                                          << QStringList { "now|b|\U0001F600|+1|i||sent|" } << QStringList { "+1" };
    QTest::newRow("cut inside a character")
        << header + row + "t,b,Zo\xC3" << QStringList { ann } << QStringList { "+1001" };
    QTest::newRow("cut after two of four bytes")
        << header + "t,b,A,+1,i,,sent,\xF0\x9F" << QStringList { "now|b|A|+1|i||sent|" } << QStringList { "+1" };
    QTest::newRow("cut inside a field in quotes")
        << header + "t,b,A,+1,i,,sent,\"a,b" << QStringList { "now|b|A|+1|i||sent|a,b" } << QStringList { "+1" };
    // Numbers are kept as the text they are, whatever their form: leading zeros, lengths on both sides of
    // E.164's, signs and blanks, and phone fields that only look like numbers.
    QByteArray numbers = header;
    QStringList numberEntries, sentNumbers;
    for (const char *phone :
        { "+1", "+12", "+012", "+0012", "+1234567", "+12345678", "+123456789", "+0123456789", "+123456789012345",
            "+012345678901234", "+1234567890123456", "+", "++1", "1234567", "+1 555", "+1555\xC3\xA9", "+1555\xFF",
            "\xEF\xBC\x8B"
            "15551234567",
            "+15551234567 ", "+1555:234567", "+1555/234567", "+15551234567" }) {
        numbers += QByteArray("t,b,N,") + phone + ",SMS,,sent,\n";
        const QString text = QString::fromUtf8(phone);
        numberEntries.append(QStringLiteral("now|b|N|") + text + QStringLiteral("|SMS||sent|"));
        sentNumbers.append(text);
    }
    numbers += "t,b,N,+15551234568,SMS,,failed,\n";
    numberEntries.append(QStringLiteral("now|b|N|+15551234568|SMS||failed|"));
    QTest::newRow("numbers of every form") << numbers << numberEntries << sentNumbers;
}

void RunLogTest::reading()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, sent);
    const QString runName = QStringLiteral("odd");
    if (bytes != kNoFile)
        writeFile(runName, bytes);
    const std::optional<QList<LogEntry>> read = readLog(runName, kReading);
    QVERIFY(read);
    QCOMPARE(shown(*read), entries);
    const std::optional<QSet<QString>> numbers = readSentPhones(runName);
    QVERIFY(numbers);
    QStringList gotSent = numbers->values();
    gotSent.sort();
    sent.sort();
    QCOMPARE(gotSent, sent);
}

void RunLogTest::noiseReadsAndRewritesWhole()
{
    // Short logs made of the pieces that matter to the reader; every other one with loose bytes that make or
    // break UTF-8 (leads, continuations, overlongs, surrogates, bytes past the last character). Whatever they
    // read as, the numbers are those of the entries that count as sent, and a rewrite of what was read (the
    // engine's, after settling a send) reads back the same.
    const QString runName = QStringLiteral("noise");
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
        writeFile(runName, bytes);
        const QList<LogEntry> read = loadLog(runName, kReading);
        QSet<QString> sent;
        for (const LogEntry &e : read) {
            if (e.countsAsSent())
                sent.insert(e.phone);
        }
        QCOMPARE(sentPhones(runName), sent);
        QVERIFY(saveLog(runName, read));
        QCOMPARE(shown(loadLog(runName, kReading)), shown(read));
        entries += read.size();
    }
    // The noise makes whole entries, not only rows too short to read.
    QVERIFY(entries > 0);
}

// A log of long rows of every length: fields that put the seventh comma anywhere up to some 300 bytes in,
// details plain, in quotes, with a quote or a ninth field far into the row, quoted line feeds, carriage
// returns before some line feeds, and a last row without its line feed.
void RunLogTest::longRowsRead()
{
    const QString runName = QStringLiteral("long");
    std::mt19937 random(20251219);
    const auto some
        = [&](int most, char c) { return QByteArray(std::uniform_int_distribution<int>(0, most)(random), c); };
    QByteArray bytes = "time,batch,name,phone,service,line,status,detail\n";
    QStringList expected;
    QSet<QString> sent;
    int row = 0;
    while (bytes.size() < 50000) {
        const QByteArray phone = "+1555" + QByteArray::number(1000000 + row);
        const char *status = row % 5 == 4 ? "failed" : row % 7 == 3 ? "sent_unverified" : "sent";
        QByteArray detail, read;
        switch (row % 6) {
        case 1:
            detail = read = some(200, 'd');
            break;
        case 2: {
            const QByteArray a = some(150, 'q'), b = some(100, 'q');
            detail = "\"" + a + "\"\"" + b + "\"";
            read = a + "\"" + b;
            break;
        }
        case 3: {
            // A quote after the field's start that does not close on its line is dropped.
            const QByteArray d = "d" + some(140, 'd');
            detail = d + "\"x";
            read = d + "x";
            break;
        }
        case 4: {
            const QByteArray b = some(300, 'b');
            detail = "\"a\n" + b + "\"";
            read = "a\n" + b;
            break;
        }
        case 5:
            read = some(150, 'd');
            detail = read + ",a ninth field";
            break;
        }
        const QByteArray runName = some(90, 'b'), name = some(60, 'n'), line = some(20, 'l');
        bytes += "2025-03-14T09:26:53Z," + runName + "," + name + "," + phone + ",iMessage," + line + "," + status + ","
            + detail + (row % 11 == 10 ? "\r\n" : "\n");
        expected.append(QStringList { QStringLiteral("2025-03-14T10:26:53+01:00"), runName, name, phone,
            QStringLiteral("iMessage"), line, status, read }
                            .join(QLatin1Char('|')));
        if (qstrncmp(status, "sent", 4) == 0)
            sent.insert(phone);
        ++row;
    }
    const QByteArray last = some(300, 'e');
    bytes += "t,b,Last,+15559999999,SMS,,sent," + last;
    expected.append(QStringLiteral("now|b|Last|+15559999999|SMS||sent|") + last);
    sent.insert(QStringLiteral("+15559999999"));
    writeFile(runName, bytes);
    QCOMPARE(shown(loadLog(runName, kReading)), expected);
    QCOMPARE(sentPhones(runName), sent);
}

void RunLogTest::appendAfterACutOffLine_data()
{
    QTest::addColumn<QByteArray>("tail"); // what a crash left after one complete entry

    QTest::newRow("complete") << QByteArray();
    QTest::newRow("cut mid-row") << QByteArray("2025-03-14T09:27:00+01:00,b,Bo,+10");
    QTest::newRow("cut inside quotes") << QByteArray("2025-03-14T09:27:00+01:00,b,\"Lee, B");
    QTest::newRow("cut after a quoted line feed") << QByteArray("2025-03-14T09:27:00+01:00,b,\"Lee\n");
    QTest::newRow("cut after a closing quote") << QByteArray("2025-03-14T09:27:00+01:00,b,\"Lee\"");
    QTest::newRow("cut inside a character") << QByteArray("2025-03-14T09:27:00+01:00,b,Zo\xC3");
    QTest::newRow("cut carriage return") << QByteArray("2025-03-14T09:27:00+01:00,b,Bo,+1002\r");
}

void RunLogTest::appendAfterACutOffLine()
{
    QFETCH(QByteArray, tail);
    const QString runName = QStringLiteral("b");
    const QByteArray before = "time,batch,name,phone,service,line,status,detail\n"
                              "2025-03-14T09:26:53+01:00,b,Ann,+1001,iMessage,,sent,\n";
    writeFile(runName, before + tail);
    appendLog(entry(runName, QStringLiteral("+1003"), QStringLiteral("sent_unverified")));
    appendLog(entry(runName, QStringLiteral("+1004"), QStringLiteral("sent")));

    QVERIFY(readFile(runName).startsWith(before));
    const QList<LogEntry> got = loadLog(runName);
    QVERIFY(got.size() >= 3);
    QCOMPARE(got.first().phone, QStringLiteral("+1001"));
    QCOMPARE(got[got.size() - 2].phone, QStringLiteral("+1003"));
    QCOMPARE(got.last().phone, QStringLiteral("+1004"));
    QCOMPARE(got.last().status, QStringLiteral("sent"));
    QVERIFY(sentPhones(runName).contains(QStringLiteral("+1003")));
}

void RunLogTest::sentPhonesCountsEverySentStatus()
{
    const QString runName = QStringLiteral("s");
    QVERIFY(sentPhones(runName).isEmpty());
    appendLog(entry(runName, QStringLiteral("+1001"), QStringLiteral("sent")));
    appendLog(entry(runName, QStringLiteral("+1002"), QStringLiteral("sent_unverified")));
    appendLog(entry(runName, QStringLiteral("+1003"), QStringLiteral("failed")));
    QCOMPARE(sentPhones(runName), (QSet<QString> { QStringLiteral("+1001"), QStringLiteral("+1002") }));

    // An existing empty file (left by a crash) gets its header, or the first entry would be taken for one.
    writeFile(QStringLiteral("e"), QByteArray());
    appendLog(entry(QStringLiteral("e"), QStringLiteral("+1001"), QStringLiteral("sent")));
    QCOMPARE(sentPhones(QStringLiteral("e")), QSet<QString> { QStringLiteral("+1001") });
}

void RunLogTest::statuses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<EntryStatus>>("status");
    QTest::addColumn<bool>("countsAsSent");
    QTest::addColumn<bool>("unconfirmed");
    QTest::newRow("sent") << "sent" << std::optional(EntryStatus::Sent) << true << false;
    QTest::newRow("sent unverified") << "sent_unverified" << std::optional(EntryStatus::SentUnverified) << true << true;
    QTest::newRow("failed") << "failed" << std::optional(EntryStatus::Failed) << false << false;
    QTest::newRow("skipped") << "skipped" << std::optional(EntryStatus::Skipped) << false << false;
    QTest::newRow("handed to the phone") << "handed_to_phone" << std::optional(EntryStatus::HandedToPhone) << true
                                         << true;
    QTest::newRow("handed with more") << "handed_to_phone by hand" << std::optional<EntryStatus>() << false << false;
    // Texts a hand edit may leave: kept as they are, and sent only when they begin with "sent".
    QTest::newRow("sent with more") << "sent by hand" << std::optional<EntryStatus>() << true << false;
    QTest::newRow("capital") << "Sent" << std::optional<EntryStatus>() << false << false;
    QTest::newRow("blank first") << " sent" << std::optional<EntryStatus>() << false << false;
    QTest::newRow("unsent") << "unsent" << std::optional<EntryStatus>() << false << false;
    QTest::newRow("empty") << "" << std::optional<EntryStatus>() << false << false;
}

void RunLogTest::statuses()
{
    QFETCH(QString, text);
    QFETCH(std::optional<EntryStatus>, status);
    QFETCH(bool, countsAsSent);
    QFETCH(bool, unconfirmed);
    QCOMPARE(entryStatus(text), status);
    if (status)
        QCOMPARE(QString(statusText(*status)), text);
    const QString runName = QStringLiteral("s");
    LogEntry e = entry(runName, QStringLiteral("+1001"), text);
    QCOMPARE(e.countsAsSent(), countsAsSent);
    QCOMPARE(e.unconfirmed(), unconfirmed);
    appendLog(e);
    QCOMPARE(loadLog(runName).last().status, text);
    QCOMPARE(sentPhones(runName).contains(e.phone), countsAsSent);
}

void RunLogTest::unusablePathLosesNothing()
{
    // A folder where the file should be: nothing can be read or written there, and nothing breaks.
    const QString runName = QStringLiteral("blocked");
    QVERIFY(QDir().mkpath(runLogPath(runName)));
    QVERIFY(!readLog(runName).has_value());
    appendLog(entry(runName, QStringLiteral("+1001"), QStringLiteral("sent")));
    saveLog(runName, { entry(runName, QStringLiteral("+1001"), QStringLiteral("sent")) });
    QVERIFY(QFileInfo(runLogPath(runName)).isDir());
    QVERIFY(loadLog(runName).isEmpty());

    QString problem;
    QVERIFY(!readSentPhones(runName, &problem).has_value());
    QCOMPARE(problem,
        QStringLiteral("The run log for \"blocked\" can't be read: it is a folder, not a file (") + runLogPath(runName)
            + QStringLiteral("). Nothing will be sent under this name until it can be."));
    QVERIFY(readLog(QStringLiteral("absent"), {}, &problem).has_value());

    // A pipe in the place of the file must not hold the reader up, and a file it may not read is no empty log.
    const QString piped = QStringLiteral("piped");
    QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), { runLogPath(piped) }), 0);
    QVERIFY(!readLog(piped, {}, &problem).has_value());
    QVERIFY2(problem.contains(QLatin1String("it isn't a regular file")), qPrintable(problem));
    const QString locked = QStringLiteral("locked");
    writeFile(locked, "time,batch,name,phone,service,line,status,detail\n");
    QFile::setPermissions(runLogPath(locked), QFileDevice::WriteOwner);
    if (QFile(runLogPath(locked)).open(QIODevice::ReadOnly))
        QSKIP("running with the right to read every file");
    QVERIFY(!readLog(locked, {}, &problem).has_value());
    QVERIFY2(problem.contains(QLatin1String("can't be read: ")), qPrintable(problem));
    QVERIFY(!readSentPhones(locked).has_value());
}

QTEST_GUILESS_MAIN(RunLogTest)
#include "test_runlog.moc"
