#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>
#include <RunLog.h>
#include <TestHome.h>
#include <memory>

class RunLogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void fileName_data();
    void fileName();
    void longRunNamesStayShortAndDistinct();
    void timesUseTheLocalOffset_data();
    void timesUseTheLocalOffset();
    void parseTime_data();
    void parseTime();
    void entriesRoundTripThroughTheFile();
    void pythonCsvReadsTheSameFields();
    void readingOddFiles_data();
    void readingOddFiles();
    void appendAfterACutOffLine_data();
    void appendAfterACutOffLine();
    void sentPhonesCountsEverySentStatus();
    void unusablePathLosesNothing();

private:
    std::unique_ptr<TestHome> m_home;
    static LogEntry entry(
        const QString &batch, const QString &phone, const QString &status, const QString &detail = QString());
    static void writeFile(const QString &batch, const QByteArray &bytes);
    static QByteArray readFile(const QString &batch);
};

namespace {
const QDateTime kTime(QDate(2025, 3, 14), QTime(8, 26, 53), Qt::UTC); // 09:26:53 in Berlin

QStringList fieldsOf(const LogEntry &e)
{
    return { RunLogFormat::formatTime(e.time), e.batch, e.name, e.phone, e.service, e.line, e.status, e.detail };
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

LogEntry RunLogTest::entry(const QString &batch, const QString &phone, const QString &status, const QString &detail)
{
    LogEntry e;
    e.time = kTime;
    e.batch = batch;
    e.name = QStringLiteral("Ann Lee");
    e.phone = phone;
    e.service = QStringLiteral("iMessage");
    e.line = QStringLiteral("+15559876543");
    e.status = status;
    e.detail = detail;
    return e;
}

void RunLogTest::writeFile(const QString &batch, const QByteArray &bytes)
{
    QFile f(logFileURL(batch));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray RunLogTest::readFile(const QString &batch)
{
    QFile f(logFileURL(batch));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void RunLogTest::fileName_data()
{
    QTest::addColumn<QString>("batch");
    QTest::addColumn<QString>("file");
    QTest::newRow("exclamation") << "Spring party!"
                                 << "Spring-party.csv";
    QTest::newRow("dots only") << "..."
                               << "batch.csv";
    QTest::newRow("empty") << ""
                           << "batch.csv";
    QTest::newRow("accents kept") << "Café_1"
                                  << "Café_1.csv";
    QTest::newRow("slashes share with dashes") << "Spring party 2025/03/14"
                                               << "Spring-party-2025-03-14.csv";
    QTest::newRow("dashes") << "Spring party 2025-03-14"
                            << "Spring-party-2025-03-14.csv";
    QTest::newRow("climbing out") << "../../etc/passwd"
                                  << "etc-passwd.csv";
    QTest::newRow("emoji is one dash") << "a🎉b"
                                       << "a-b.csv";
    QTest::newRow("runs not merged") << "a  b"
                                     << "a--b.csv";
    QTest::newRow("underscores stay at the ends") << "_x_"
                                                  << "_x_.csv";
    QTest::newRow("other scripts") << "Встреча 日本 ١٢"
                                   << "Встреча-日本-١٢.csv";
    QTest::newRow("combining mark kept, composed") << QString::fromUtf8("e\xCC\x81t\xC3\xA9")
                                                   << QString::fromUtf8("\xC3\xA9t\xC3\xA9.csv");
}

void RunLogTest::fileName()
{
    QFETCH(QString, batch);
    QFETCH(QString, file);
    QCOMPARE(RunLogFormat::fileName(batch), file);
    QCOMPARE(logFileURL(batch), QDir(m_home->logsFolder()).filePath(file));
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
        QCOMPARE(QFileInfo(logFileURL(name)).absolutePath(), QDir(m_home->logsFolder()).absolutePath());
        appendLog(entry(name, QStringLiteral("+15550000001"), QStringLiteral("sent")));
        QCOMPARE(sentPhones(name), QSet<QString> { QStringLiteral("+15550000001") });
    }
    QVERIFY(RunLogFormat::fileName(a) != RunLogFormat::fileName(b));
    // Names that differ only where the rule turns them into dashes still share their long file.
    QCOMPARE(RunLogFormat::fileName(a + QStringLiteral(" x")), RunLogFormat::fileName(a + QStringLiteral("/x")));
}

void RunLogTest::timesUseTheLocalOffset_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("winter") << kTime << "2025-03-14T09:26:53+01:00";
    QTest::newRow("summer") << QDateTime(QDate(2025, 7, 1), QTime(10, 0, 0), Qt::UTC) << "2025-07-01T12:00:00+02:00";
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
    const QString batch = QStringLiteral("Spring party");
    QList<LogEntry> entries {
        entry(batch, QStringLiteral("+15550000001"), QStringLiteral("sent")),
        entry(batch, QStringLiteral("+15550000002"), QStringLiteral("failed"), QStringLiteral("Said \"no\", twice")),
        entry(batch, QStringLiteral("+15550000003"), QStringLiteral("sent_unverified"),
            QStringLiteral("line one\nline two\r\nthree\rfour")),
    };
    entries[1].name = QStringLiteral("Zoë 🎉, Jr.");
    entries[2].line = QString();

    appendLog(entries[0]);
    QCOMPARE(readFile(batch),
        QByteArray("time,batch,name,phone,service,line,status,detail\n"
                   "2025-03-14T09:26:53+01:00,Spring party,Ann Lee,+15550000001,iMessage,"
                   "+15559876543,sent,\n"));
    appendLog(entries[1]);
    appendLog(entries[2]);
    QVERIFY(readFile(batch).contains("\"Said \"\"no\"\", twice\""));

    auto same = [](const QList<LogEntry> &got, const QList<LogEntry> &want) {
        QCOMPARE(got.size(), want.size());
        for (qsizetype i = 0; i < got.size(); ++i)
            QCOMPARE(fieldsOf(got[i]), fieldsOf(want[i]));
    };
    const QList<LogEntry> loaded = loadLog(batch).toList();
    same(loaded, entries);
    QVERIFY(loaded[0].id != loaded[1].id && !loaded[0].id.isNull());

    entries[0].status = QStringLiteral("failed");
    saveLog(batch, entries);
    same(loadLog(batch).toList(), entries);
    QVERIFY(readFile(batch).endsWith("\"\n"));
    QVERIFY(!readFile(batch).startsWith("\xEF\xBB\xBF"));
}

void RunLogTest::pythonCsvReadsTheSameFields()
{
    const QString batch = QStringLiteral("py");
    QList<LogEntry> entries {
        entry(batch, QStringLiteral("+15550000001"), QStringLiteral("sent"), QStringLiteral("a, \"b\"\nc\r\nd")),
        entry(batch, QStringLiteral("+15550000002"), QStringLiteral("failed"), QStringLiteral(" padded ")),
    };
    entries[1].name = QStringLiteral("\"Quoted\" Émile 日本");
    entries[1].line = QString();
    saveLog(batch, entries);

    QProcess py;
    py.start(QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import csv, json, sys\n"
                           "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                           "    print(json.dumps(list(csv.reader(f))))\n"),
            logFileURL(batch) });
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

void RunLogTest::readingOddFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("phones"); // phone of each entry read, in order
    QTest::addColumn<bool>("readingTime"); // the first entry's time is the moment of reading

    const QByteArray header = "time,batch,name,phone,service,line,status,detail\n";
    const QByteArray row = "2025-03-14T09:26:53+01:00,b,Ann,+1001,iMessage,,sent,\n";
    QTest::newRow("empty") << QByteArray() << QStringList() << false;
    QTest::newRow("header only") << header << QStringList() << false;
    QTest::newRow("no header: first row taken for one")
        << row + QByteArray(row).replace("+1001", "+1002") << QStringList { "+1002" } << false;
    QTest::newRow("seven fields skipped, nine read")
        << header + "t,b,Ann,+1001,iMessage,,sent\n" + "t,b,Bo,+1002,iMessage,,sent,,extra\n" + row
        << QStringList { "+1002", "+1001" } << true;
    QTest::newRow("bad time is the reading time")
        << header + QByteArray(row).replace("53+01:00", "53.250+01:00") << QStringList { "+1001" } << true;
    QTest::newRow("crlf and a missing last line feed")
        << QByteArray(header).replace("\n", "\r\n") + QByteArray(row).replace("\n", "\r\n") + row.chopped(1)
        << QStringList { "+1001", "+1001" } << false;
    QTest::newRow("quote mid-field opens quoting") << header + "t,b,A\"n,n\"x,+1001,iMessage,,sent,\n"
                                                   << QStringList { "+1001" } << true;
    // A quote that does not close on its line is dropped: its row and every row after it still read.
    QTest::newRow("unbalanced quote at a field's start")
        << header + row + "t,b,\"Ann,+1002,iMessage,,sent,\n" + row + "t,b,\"Lee, Bo\",+1003,iMessage,,sent,\n"
        << QStringList { "+1001", "+1002", "+1001", "+1003" } << false;
    QTest::newRow("unbalanced quote mid-field")
        << header + "t,b,Ann \"Annie,+1002,iMessage,,sent,\n" + row + "t,b,Bo,+1003,iMessage,,sent,\"a\"\n"
        << QStringList { "+1002", "+1001", "+1003" } << true;
    QTest::newRow("quoted line feeds still read")
        << header + "t,b,Ann,+1002,iMessage,,sent,\"one\ntwo, \"\"3\"\"\"\n" + row
        << QStringList { "+1002", "+1001" } << true;
    QTest::newRow("unbalanced quote on the last line") << header + row + "t,b,\"Ann,+1002,iMessage,,sent,\n"
                                                       << QStringList { "+1001", "+1002" } << false;
    QTest::newRow("byte-order mark in the header") << "\xEF\xBB\xBF" + header + row << QStringList { "+1001" } << false;
    // A byte that is not UTF-8 spoils nothing but its own field.
    QTest::newRow("not UTF-8") << header + row + "t,b,\xC3\x28\xFF,+1002,iMessage,,sent,\xE2\x82\n"
                               << QStringList { "+1001", "+1002" } << false;
    QTest::newRow("cut inside a character") << header + row + "t,b,Zo\xC3" << QStringList { "+1001" } << false;
}

void RunLogTest::readingOddFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, phones);
    QFETCH(bool, readingTime);
    const QString batch = QStringLiteral("odd");
    writeFile(batch, bytes);
    const QDateTime reading(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
    const QList<LogEntry> got = loadLog(batch, reading).toList();
    QStringList gotPhones;
    for (const LogEntry &e : got)
        gotPhones.append(e.phone);
    QCOMPARE(gotPhones, phones);
    if (!got.isEmpty())
        QCOMPARE(got.first().time == reading, readingTime);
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
    const QString batch = QStringLiteral("b");
    const QByteArray before = "time,batch,name,phone,service,line,status,detail\n"
                              "2025-03-14T09:26:53+01:00,b,Ann,+1001,iMessage,,sent,\n";
    writeFile(batch, before + tail);
    appendLog(entry(batch, QStringLiteral("+1003"), QStringLiteral("sent_unverified")));
    appendLog(entry(batch, QStringLiteral("+1004"), QStringLiteral("sent")));

    QVERIFY(readFile(batch).startsWith(before));
    const QList<LogEntry> got = loadLog(batch).toList();
    QVERIFY(got.size() >= 3);
    QCOMPARE(got.first().phone, QStringLiteral("+1001"));
    QCOMPARE(got[got.size() - 2].phone, QStringLiteral("+1003"));
    QCOMPARE(got.last().phone, QStringLiteral("+1004"));
    QCOMPARE(got.last().status, QStringLiteral("sent"));
    QVERIFY(sentPhones(batch).contains(QStringLiteral("+1003")));
}

void RunLogTest::sentPhonesCountsEverySentStatus()
{
    const QString batch = QStringLiteral("s");
    QVERIFY(sentPhones(batch).isEmpty());
    appendLog(entry(batch, QStringLiteral("+1001"), QStringLiteral("sent")));
    appendLog(entry(batch, QStringLiteral("+1002"), QStringLiteral("sent_unverified")));
    appendLog(entry(batch, QStringLiteral("+1003"), QStringLiteral("failed")));
    QCOMPARE(sentPhones(batch), (QSet<QString> { QStringLiteral("+1001"), QStringLiteral("+1002") }));

    // An existing empty file (left by a crash) gets its header, or the first entry would be taken for one.
    writeFile(QStringLiteral("e"), QByteArray());
    appendLog(entry(QStringLiteral("e"), QStringLiteral("+1001"), QStringLiteral("sent")));
    QCOMPARE(sentPhones(QStringLiteral("e")), QSet<QString> { QStringLiteral("+1001") });
}

void RunLogTest::unusablePathLosesNothing()
{
    // A folder where the file should be: nothing can be read or written there, and nothing breaks.
    const QString batch = QStringLiteral("blocked");
    QVERIFY(QDir().mkpath(logFileURL(batch)));
    QVERIFY(!readLog(batch).has_value());
    appendLog(entry(batch, QStringLiteral("+1001"), QStringLiteral("sent")));
    saveLog(batch, { entry(batch, QStringLiteral("+1001"), QStringLiteral("sent")) });
    QVERIFY(QFileInfo(logFileURL(batch)).isDir());
    QVERIFY(loadLog(batch).isEmpty());

    QString problem;
    QVERIFY(!readSentPhones(batch, &problem).has_value());
    QCOMPARE(problem,
        QStringLiteral("The run log for \"blocked\" can't be read: it is a folder, not a file (") + logFileURL(batch)
            + QStringLiteral("). Nothing will be sent under this name until it can be."));
    QVERIFY(readLog(QStringLiteral("absent"), {}, &problem).has_value());

    // A pipe in the place of the file must not hold the reader up, and a file it may not read is no empty log.
    const QString piped = QStringLiteral("piped");
    QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), { logFileURL(piped) }), 0);
    QVERIFY(!readLog(piped, {}, &problem).has_value());
    QVERIFY2(problem.contains(QLatin1String("it isn't a regular file")), qPrintable(problem));
    const QString locked = QStringLiteral("locked");
    writeFile(locked, "time,batch,name,phone,service,line,status,detail\n");
    QFile::setPermissions(logFileURL(locked), QFileDevice::WriteOwner);
    if (QFile(logFileURL(locked)).open(QIODevice::ReadOnly))
        QSKIP("running with the right to read every file");
    QVERIFY(!readLog(locked, {}, &problem).has_value());
    QVERIFY2(problem.contains(QLatin1String("can't be read: ")), qPrintable(problem));
    QVERIFY(!readSentPhones(locked).has_value());
}

QTEST_GUILESS_MAIN(RunLogTest)
#include "test_runlog.moc"
