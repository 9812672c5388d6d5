// Every run at a glance: the counts of the logs folder's run logs as the summary makes them, held against
// what `parlane --report --runs` prints and what Python's csv module counts over the same files; and the
// Runs view's model over a few logs, a damaged one among them.

#include <AppFolder.h>
#include <ModelFixture.h>
#include <OptOutStore.h>
#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QTimeZone>
#include <RecipientsController.h>
#include <RunController.h>
#include <RunLog.h>
#include <RunPlan.h>
#include <RunSummary.h>
#include <RunsModel.h>
#include <TestHome.h>

namespace {

// The path comes from the build as a string literal macro, which QStringLiteral needs. The program
// is run as a separate process, so it has to be built before this test runs.
const QString kApp = QStringLiteral(PARLANE_APP_PATH);
const QString kCounter = QStringLiteral(PARLANE_SOURCE_DIR "/tests/runs_count.py");
// Run logs and replies are timed relative to this fixed UTC moment, so expected times and dates in
// run names follow neither the clock nor the time zone of the machine.
const QDateTime kStart(QDate(2025, 2, 1), QTime(9, 0), QTimeZone::utc());

// The name is made from the last four digits of the number, so a check can tell who an entry is
// for: +15551230002 gives "Person 0002". An empty number gives "Nobody". Detail and line stay as
// LogEntry sets them, and a test that needs them fills them in afterwards.
LogEntry entry(const QString &runName, const QString &phone, const QString &status, const QDateTime &t)
{
    LogEntry e;
    e.time = t;
    e.runName = runName;
    e.name = phone.isEmpty() ? QStringLiteral("Nobody") : QStringLiteral("Person ") + phone.right(4);
    e.phone = phone;
    e.service = QStringLiteral("iMessage");
    e.status = status;
    return e;
}

// Writes a whole log in place of whatever the path held. Only the header gets a line feed here, so
// RunLogFormat::line must bring its own line ending. The tail goes in as raw bytes after the
// entries; with no entries that makes a log of a header and garbage. A failed QVERIFY returns from
// this helper alone, so the caller still carries on, with the test marked as failed.
void writeLog(const QString &path, const QList<LogEntry> &entries, const QByteArray &tail = {})
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QByteArray text = (RunLogFormat::header() + QLatin1Char('\n')).toUtf8();
    for (const LogEntry &e : entries)
        text += RunLogFormat::line(e).toUtf8();
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(text + tail), text.size() + tail.size());
}

// Logs as many runs leave them, from a fixed seed: most people sent, some not confirmed, failed or skipped,
// some texted again after a failure, entries without a number, times that do not read, details with commas,
// quotes and line feeds, statuses typed by hand; and the opt-outs of some of the people texted.
QList<OptOut> generateLogs(const QString &folder, int runs, int people)
{
    // The logs depend on the order of the draws: seconds, then a number (none for p == 3), then a
    // status. One more draw, or one less, changes everything generated after it.
    QRandomGenerator random(31);
    QList<OptOut> optOuts;
    // Eight entries to match bounded(8) below; "sent" fills four of them, so half of the draws
    // give it.
    const QString statuses[]
        = { "sent", "sent", "sent", "sent", "sent_unverified", "handed_to_phone", "failed", "skipped" };
    for (int r = 0; r < runs; ++r) {
        // Runs 0, 3, 6 and so on carry a list's name and a date, such as "Book Club 2025-02-04"
        // for r = 3. The others have a comma and quotes in the name, which the CSV writer must
        // quote and the readers must undo.
        const QString runName = r % 3 == 0
            ? QStringLiteral("Book Club %1").arg(kStart.addDays(r).date().toString(Qt::ISODate))
            : QStringLiteral("Run, \"%1\"").arg(r);
        QList<LogEntry> entries;
        // Runs start a day apart. Sixty people at 30 to 59 seconds each take less than an hour, so
        // one run ends long before the next begins.
        QDateTime t = kStart.addDays(r);
        for (int p = 0; p < people; ++p) {
            t = t.addSecs(30 + random.bounded(30));
            // Numbers are drawn from twice as many as there are people, +15550100000 to
            // +15550100119 for 60. The same number can therefore come up again within a run and in
            // other runs, which the counts must treat as one person per run.
            const QString phone = p == 3
                ? QString()
                : QStringLiteral("+1555010%1").arg(random.bounded(people * 2), 4, 10, QLatin1Char('0'));
            LogEntry e = entry(runName, phone, statuses[random.bounded(8)], t);
            if (p % 7 == 0)
                e.detail = QStringLiteral("Messages said \"no\",\nthen yes");
            // Replaces the status after it was drawn, so the sequence of draws stays the same. It
            // also comes before the check for "failed" below, so such an entry never gets a second
            // try.
            if (p % 11 == 0)
                e.status = QStringLiteral("sent_by_hand");
            if (p % 13 == 0)
                e.time = QDateTime(); // written empty: no time reads
            entries.append(e);
            // The second try follows five seconds later, less than the 30 seconds to the next
            // person, so the log stays in time order. Only even p get one, which leaves out the
            // entry without a number at p = 3.
            if (e.status == QLatin1String("failed") && p % 2 == 0)
                entries.append(entry(runName, phone, "sent", t.addSecs(5)));
            // The reply comes at least ten minutes after the text and, with 40 runs, before the
            // second time at 700 seconds. It is timed from t and not from e.time, which may have
            // been emptied above.
            if (e.countsAsSent() && !phone.isEmpty() && p % 9 == 1)
                optOuts.append(OptOut { phone, e.name, "STOP", t.addSecs(600 + r), t.addSecs(700), std::nullopt });
        }
        writeLog(QDir(folder).filePath(RunLogFormat::fileName(runName)), entries);
    }
    return optOuts;
}

// What the three ways of counting are reduced to, so that they can be compared whole. The fields
// start at -1, which no real count equals; newest is -2 where a log has no time that reads, so
// "none" differs from "not filled in".
struct Counts
{
    int sent = -1, notConfirmed = -1, failed = -1, skipped = -1, askedToStop = -1;
    qint64 newest = -1;
    bool operator==(const Counts &) const = default;
};

// Text for a failed comparison. QMap goes through its keys in order, so the two lists printed
// under each other can be compared line by line.
QString describe(const QMap<QString, Counts> &runs)
{
    QStringList out;
    for (auto it = runs.cbegin(); it != runs.cend(); ++it)
        out.append(QStringLiteral("%1: %2/%3/%4/%5 stop %6 at %7")
                       .arg(it.key())
                       .arg(it->sent)
                       .arg(it->notConfirmed)
                       .arg(it->failed)
                       .arg(it->skipped)
                       .arg(it->askedToStop)
                       .arg(it->newest));
    return out.join('\n');
}

Counts countsOf(const QJsonObject &o)
{
    return Counts { o.value("sent").toInt(), o.value("notConfirmed").toInt(), o.value("failed").toInt(),
        o.value("skipped").toInt(), o.value("askedToStop").toInt(),
        o.value("newest").isNull() ? -2 : qint64(o.value("newest").toDouble()) };
}

// Runs a program to its end and returns what it printed. When it does not start, or needs more
// than a minute, the result is empty and *exitCode keeps the value it had; a crash sets it to -1.
// Error output is not part of the result.
QByteArray run(const QString &program, const QStringList &args, const QProcessEnvironment &env, int *exitCode)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return {};
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

} // namespace

// Qt Test calls initTestCase first and runs none of the tests if it fails. A slot ending in _data
// fills the table for the test of the same name, which then runs once per row.
class RunsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void countsAgreeWithTheReportAndPythonsCsv();
    void aPersonCountsOnceByTheirOutcome_data();
    void aPersonCountsOnceByTheirOutcome();
    void anOptOutGoesToTheRunItAnswered_data();
    void anOptOutGoesToTheRunItAnswered();
    void theListARunNameTells_data();
    void theListARunNameTells();
    void theViewsModelOverLogsWithADamagedOne();
};

void RunsTest::initTestCase()
{
    QVERIFY2(QFile::exists(kApp), "build parlane first");
    QVERIFY(QFile::exists(kCounter));
}

// Counts the same 41 logs three times: in this process through RunSummary, in the built program,
// and in a script that shares no code with either. A mistake in the reading or the counting would
// have to be made alike in all of them to go unseen.
void RunsTest::countsAgreeWithTheReportAndPythonsCsv()
{
    TestHome home;
    const QList<OptOut> optOuts = generateLogs(home.logsFolder(), 40, 60);
    // Without opt-outs, every askedToStop would be 0 on all sides and the comparison would say
    // nothing about them.
    QVERIFY(!optOuts.isEmpty());
    // The summary below gets the opt-outs handed over, while the other two processes can only read
    // files, so the same list must be on disk before they start. A result that converts to true is
    // an error here.
    QVERIFY(!OptOutStore::write(OptOutStore::defaultPath(), optOuts));
    // A damaged log: no row of it is an entry.
    writeLog(QDir(home.logsFolder()).filePath("damaged.csv"), {}, QByteArray("\xff\xfe garbage and more\n"));

    const QList<RunSummary> summary = RunSummary::readAll(home.logsFolder(), optOuts);
    QMap<QString, Counts> ours;
    QString damaged;
    for (const RunSummary &s : summary) {
        // The damaged log stays out of the map, so the map holds the 40 generated runs. The script
        // has to leave it out as well, because its result is compared as a whole.
        if (!s.problem.isEmpty()) {
            damaged = s.runName;
            continue;
        }
        ours.insert(s.runName,
            Counts { s.sent, s.unconfirmed, s.failed, s.skipped, s.optedOut,
                s.newest.isValid() ? s.newest.toSecsSinceEpoch() : -2 });
    }
    QCOMPARE(damaged, QStringLiteral("damaged"));
    QCOMPARE(ours.size(), 40);
    // Newest first.
    for (qsizetype i = 1; i < summary.size(); ++i)
        QVERIFY(!summary.at(i).newest.isValid() || summary.at(i - 1).newest >= summary.at(i).newest);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The report has to work from a plain shell, so the child gets no display and no platform
    // plugin named. The rest of the environment stays, as PATH is needed to find python3.
    for (const char *name : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY" })
        env.remove(QLatin1String(name));
    // Both variables point the child at the test's home, so that it reads the logs written above
    // and not those of the user running the test.
    env.insert("HOME", home.path());
    env.insert("PARLANE_SUPPORT_FOLDER", home.supportFolder());
    int status = -1;
    const QByteArray reportOut = run(kApp, { "--report", "--runs", "--json" }, env, &status);
    QCOMPARE(status, 0);
    const QJsonObject report = QJsonDocument::fromJson(reportOut).object();
    QCOMPARE(report.value("reportFormat").toInt(), 1);
    QMap<QString, Counts> reported;
    for (const QJsonValue &v : report.value("runs").toArray()) {
        const QJsonObject o = v.toObject();
        if (o.value("problem").isString()) {
            QCOMPARE(o.value("runName").toString(), QStringLiteral("damaged"));
            continue;
        }
        Counts c = countsOf(o);
        // The report writes the time as ISO text; turned into seconds it can be compared with the
        // other two whatever offset it is written with.
        c.newest = o.value("newest").isNull()
            ? -2
            : QDateTime::fromString(o.value("newest").toString(), Qt::ISODate).toSecsSinceEpoch();
        reported.insert(o.value("runName").toString(), c);
        // Nobody follows a run name's replies without a chosen list.
        QVERIFY(o.value("replied").isNull());
    }
    // Comparing whole maps also catches a run that is missing or listed too many, not just a wrong
    // count.
    QVERIFY2(reported == ours, qPrintable(describe(reported) + "\n---\n" + describe(ours)));

    const QByteArray counted
        = run("python3", { kCounter, home.logsFolder(), OptOutStore::defaultPath() }, env, &status);
    QCOMPARE(status, 0);
    QMap<QString, Counts> python;
    const QJsonObject byRun = QJsonDocument::fromJson(counted).object();
    // Here the run names are the keys of one object, where the report has an array of runs that
    // each carry their name.
    for (auto it = byRun.begin(); it != byRun.end(); ++it)
        python.insert(it.key(), countsOf(it.value().toObject()));
    QVERIFY2(python == ours, qPrintable(describe(python) + "\n---\n" + describe(ours)));
}

void RunsTest::aPersonCountsOnceByTheirOutcome_data()
{
    QTest::addColumn<QStringList>("entries"); // number:status, in the log's order
    QTest::addColumn<QList<int>>("counts"); // sent, not confirmed, failed, skipped

    QTest::newRow("one of each") << QStringList { "1:sent", "2:sent_unverified", "3:failed", "4:skipped" }
                                 << QList<int> { 1, 1, 1, 1 };
    QTest::newRow("failed, then sent on a second run")
        << QStringList { "1:failed", "1:sent" } << QList<int> { 1, 0, 0, 0 };
    QTest::newRow("a failure after a text changes nothing")
        << QStringList { "1:sent_unverified", "1:failed", "1:skipped" } << QList<int> { 0, 1, 0, 0 };
    QTest::newRow("the latest text decides")
        << QStringList { "1:sent_unverified", "1:sent" } << QList<int> { 1, 0, 0, 0 };
    QTest::newRow("skipped, then failed") << QStringList { "1:skipped", "1:failed" } << QList<int> { 0, 0, 1, 0 };
    // Statuses the program does not write itself still have to land somewhere: "sent by hand"
    // counts as sent, "oops" as failed.
    QTest::newRow("a status typed by hand") << QStringList { "1:sent by hand", "2:oops" } << QList<int> { 1, 0, 1, 0 };
    // With no number there is nothing to tell people apart by, so the three entries are three
    // people: two failed, one sent.
    QTest::newRow("entries without a number count one each")
        << QStringList { ":failed", ":failed", ":sent" } << QList<int> { 1, 0, 2, 0 };
}

void RunsTest::aPersonCountsOnceByTheirOutcome()
{
    QFETCH(QStringList, entries);
    QFETCH(QList<int>, counts);
    QList<LogEntry> log;
    for (const QString &e : entries) {
        const QString number = e.section(':', 0, 0);
        // The digit completes the number, so "1" gives +15550100001, and the same digit twice
        // means the same person. log.size() is taken before the append, which puts the entries at
        // 0, 60 and 120 seconds.
        log.append(entry("Run", number.isEmpty() ? QString() : "+1555010000" + number, e.section(':', 1),
            kStart.addSecs(log.size() * 60)));
    }
    const RunSummary s = RunSummary::of("Run.csv", log);
    QCOMPARE((QList<int> { s.sent, s.unconfirmed, s.failed, s.skipped }), counts);
    // The newest time is that of the last entry whatever its status; after three entries it is 120
    // seconds past the start, even when the last one was skipped.
    QCOMPARE(s.newest, kStart.addSecs((log.size() - 1) * 60));
    QCOMPARE(s.runName, QStringLiteral("Run"));
}

void RunsTest::anOptOutGoesToTheRunItAnswered_data()
{
    QTest::addColumn<int>("replyAfterMinutes"); // after the first run's text; the second texts a day later
    QTest::addColumn<bool>("allowedAgain");
    QTest::addColumn<QList<int>>("optedOut"); // first run, second run

    QTest::newRow("a reply to the first run") << 60 << false << QList<int> { 1, 0 };
    QTest::newRow("a reply to the second run") << 24 * 60 + 5 << false << QList<int> { 0, 1 };
    QTest::newRow("allowed again since: they still asked") << 24 * 60 + 5 << true << QList<int> { 0, 1 };
    // Minute 1439 is one minute before the second run's "sent" entry at minute 1440. An entry is
    // written after its text has gone out, so a quick reply can carry the earlier time and still
    // belongs to that run.
    QTest::newRow("written just before the entry, as a text is") << 24 * 60 - 1 << false << QList<int> { 0, 1 };
    QTest::newRow("before any text") << -10 << false << QList<int> { 0, 0 };
}

void RunsTest::anOptOutGoesToTheRunItAnswered()
{
    QFETCH(int, replyAfterMinutes);
    QFETCH(bool, allowedAgain);
    QFETCH(QList<int>, optedOut);
    TestHome home;
    const QString ann = QStringLiteral("+15550100001");
    writeLog(QDir(home.logsFolder()).filePath("First.csv"),
        { entry("First", ann, "sent", kStart), entry("First", "+15550100002", "sent", kStart.addSecs(60)) });
    // The failed try shares the run and the number with the text that follows it, so the run must
    // still count Ann's reply once.
    writeLog(QDir(home.logsFolder()).filePath("Second.csv"),
        { entry("Second", ann, "failed", kStart.addDays(1).addSecs(-60)),
            entry("Second", ann, "sent", kStart.addDays(1)) });
    const QDateTime reply = kStart.addSecs(replyAfterMinutes * 60);
    OptOut o { ann, "Ann", "STOP", reply, reply.addSecs(60), std::nullopt };
    if (allowedAgain)
        o.allowedAgainAt = reply.addDays(2);
    // Someone the logs never texted changes nothing.
    const OptOut stranger { "+15550109999", "Zoe", "STOP", reply, reply, std::nullopt };
    // Starts at -1, so a run missing from the summaries shows up as a wrong value and not as a
    // plausible 0. The slot is chosen by name, which keeps the order of readAll out of this test.
    QList<int> got(2, -1);
    for (const RunSummary &s : RunSummary::readAll(home.logsFolder(), { o, stranger }))
        got[s.runName == QLatin1String("First") ? 0 : 1] = s.optedOut;
    QCOMPARE(got, optedOut);
}

void RunsTest::theListARunNameTells_data()
{
    QTest::addColumn<QString>("runName");
    QTest::addColumn<int>("list"); // in Book, Book Club, All Contacts; -1 for none

    QTest::newRow("a list's proposed name") << "Book 2025-03-09" << 0;
    // "Book" also begins this name, but what follows it is "Club 2025-03-09", which is no date;
    // the answer must be index 1 and not 0.
    QTest::newRow("the longest name that fits") << "Book Club 2025-03-09" << 1;
    QTest::newRow("All Contacts") << "All Contacts 2025-01-31" << 2;
    QTest::newRow("not a date") << "Book Club 2025-13-09" << -1;
    QTest::newRow("a name typed") << "Spring party" << -1;
    QTest::newRow("more after the date") << "Book Club 2025-03-09 again" << -1;
    QTest::newRow("letter case tells lists apart") << "book club 2025-03-09" << -1;
}

void RunsTest::theListARunNameTells()
{
    QFETCH(QString, runName);
    QFETCH(int, list);
    const std::optional<qsizetype> found = RunSummary::listIndex(runName, { "Book", "Book Club", "All Contacts" });
    QCOMPARE(found ? int(*found) : -1, list);
}

// Follows the Runs view from loading to sending again: three logs are read, a damaged and a
// readable one are chosen in turn, and the readable one is handed back to the controllers, which
// must then know who already got the text.
void RunsTest::theViewsModelOverLogsWithADamagedOne()
{
    ModelFixture f;
    f.store->add("a", "Ann", "Lee", "555 123 0001");
    f.store->add("b", "Bob", "Stone", "555 123 0002");
    f.store->addGroup("g", "Friends", { "a", "b" });
    AppModel &m = f.makeModel();
    // The lists have to be known before the runs are shown, since "Friends 2025-03-08" can only
    // lead to a list that is loaded.
    QCoro::waitFor(m.recipients()->loadListsTask());
    const QString logs = f.home.logsFolder();
    const QString friends = QStringLiteral("Friends 2025-03-08");
    // Ann's text left from another of the user's lines.
    LogEntry ann = entry(friends, "+15551230001", "sent", kStart.addDays(35));
    ann.line = QStringLiteral("+15550104477");
    writeLog(QDir(logs).filePath(RunLogFormat::fileName(friends)),
        { ann, entry(friends, "+15551230002", "failed", kStart.addDays(35).addSecs(60)) });
    writeLog(QDir(logs).filePath(RunLogFormat::fileName("Spring party")),
        { entry("Spring party", "+15551230002", "sent_unverified", kStart) });
    writeLog(QDir(logs).filePath("broken.csv"), {}, QByteArray("not,a\nrun log\n"));

    RunsModel runs;
    // Attached while the model is still empty, so that the tester also checks the signals and
    // indexes of the rows as they are filled in.
    QAbstractItemModelTester tester(&runs, QAbstractItemModelTester::FailureReportingMode::QtTest);
    runs.setRecipients(m.recipients());
    runs.setRunController(m.runController());
    runs.setReplies(m.replies());
    runs.setRunner(m.runner());
    runs.setSenderNumber(QStringLiteral("+15559876543"));
    runs.show();
    QVERIFY(runs.shown());
    // Polled, because the rows may arrive after show() has returned.
    QTRY_COMPARE(runs.count(), 3);
    QTRY_VERIFY(!runs.loading());
    const auto at = [&](int row, int role) { return runs.data(runs.index(row), role); };
    QCOMPARE(at(0, RunsModel::RunNameRole).toString(), friends);
    QCOMPARE(at(0, RunsModel::ListNameRole).toString(), QStringLiteral("Friends"));
    QCOMPARE(at(0, RunsModel::CountsTextRole).toString(),
        QStringLiteral("1 sent \u00B7 0 not confirmed \u00B7 1 failed \u00B7 0 skipped"));
    // Shares are parts of the people counted: one sent and one failed give 0.5 each. The damaged
    // log further down counts nobody, and its share is 0.
    QCOMPARE(at(0, RunsModel::SentShareRole).toDouble(), 0.5);
    QCOMPARE(at(0, RunsModel::FailedShareRole).toDouble(), 0.5);
    QCOMPARE(at(1, RunsModel::RunNameRole).toString(), QStringLiteral("Spring party"));
    QCOMPARE(at(1, RunsModel::ListNameRole).toString(), QString());
    QCOMPARE(at(1, RunsModel::UnconfirmedShareRole).toDouble(), 1.0);
    QCOMPARE(
        at(1, RunsModel::RepliesTextRole).toString(), QStringLiteral("Replies not looked for \u00B7 0 asked to stop"));
    // The damaged log is listed last, with why, and offers nothing to send again.
    QCOMPARE(at(2, RunsModel::RunNameRole).toString(), QStringLiteral("broken"));
    QCOMPARE(at(2, RunsModel::ProblemRole).toString(), QStringLiteral("This log holds no entry Parlane can read."));
    QCOMPARE(at(2, RunsModel::SentShareRole).toDouble(), 0.0);
    runs.choose(2);
    QCOMPARE(runs.chosenProblem(), QStringLiteral("This log holds no entry Parlane can read."));
    QVERIFY(!runs.canSendAgain());
    QTRY_COMPARE(runs.entries()->count(), 0);

    runs.choose(0);
    QCOMPARE(runs.chosenRow(), 0);
    QVERIFY(at(0, RunsModel::ChosenRole).toBool());
    QVERIFY(!at(2, RunsModel::ChosenRole).toBool());
    QCOMPARE(
        runs.chosenLogFileUrl(), QUrl::fromLocalFile(QDir(logs).filePath(RunLogFormat::fileName(friends))).toString());
    QTRY_COMPARE(runs.entries()->count(), 2);
    const auto entryAt = [&](int row, int role) { return runs.entries()->data(runs.entries()->index(row), role); };
    // Newest first, in the activity view's words.
    QCOMPARE(entryAt(0, RunEntriesModel::NameRole).toString(), QStringLiteral("Person 0002"));
    QCOMPARE(entryAt(0, RunEntriesModel::DetailLineRole).toString(), QStringLiteral("failed \u00B7 iMessage"));
    // Ann's entry names a line other than the sender number set above, so the detail shows both,
    // and the symbol and colour warn although the status is "sent".
    QCOMPARE(entryAt(1, RunEntriesModel::DetailLineRole).toString(),
        QStringLiteral("sent \u00B7 iMessage \u00B7 from (555) 010-4477, not (555) 987-6543"));
    QCOMPARE(entryAt(1, RunEntriesModel::SymbolRole).toString(), QStringLiteral("exclamationmark.triangle.fill"));
    QCOMPARE(entryAt(1, RunEntriesModel::ToneRole).toString(), QStringLiteral("orange"));

    // Sending again chooses the list and the run name; the person it sent shows as already sent.
    QVERIFY(runs.canSendAgain());
    runs.sendAgain();
    QVERIFY(!runs.shown());
    QCOMPARE(m.config().selectedListId, std::optional<QString>("g"));
    // The run name is taken over unchanged, because the log of that name is what tells who was
    // already sent to.
    QCOMPARE(m.plan()->runName(), friends);
    QTRY_VERIFY(!m.recipients()->loading());
    // Loading the people and marking them from the log are waited for separately; alreadySent
    // means nothing until the marks are current. Bob's entry is a failure, so he stays open to be
    // sent to.
    QTRY_VERIFY(m.recipients()->marksCurrent());
    QStringList sent;
    for (const Recipient &r : m.recipients()->recipients()) {
        if (r.alreadySent)
            sent.append(r.name);
    }
    QCOMPARE(sent, QStringList { "Ann Lee" });
}

// Creates a QCoreApplication and no window system, which is enough for the event loop the polling
// needs. The moc file is included below because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(RunsTest)
#include "test_runs.moc"
