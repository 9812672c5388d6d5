// Hostile input from every door, end to end: texts, names, notes and run names with quotes, backslashes, line
// feeds, NUL, invalid UTF-8, right-to-left marks, 100,000 characters, ../ and absolute paths; address-book
// cards crafted the same way; histories that are broken or not SQLite at all. Each gets its clear outcome,
// nothing crashes, nothing is written outside the data folder, and no text changes what a script or a query
// does.
#include <AppFolder.h>
#include <AppModel.h>
#include <Composer.h>
#include <CountingKeepAwake.h>
#include <FakeScriptRunner.h>
#include <FirstStartFlow.h>
#include <FixedAliasSource.h>
#include <HistoryAccess.h>
#include <HistoryTime.h>
#include <HistoryWriter.h>
#include <ManualClock.h>
#include <MemoryContactStore.h>
#include <MessagesDB.h>
#include <ProcessScriptRunner.h>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimeZone>
#include <RecipientsController.h>
#include <RecordingWorkspace.h>
#include <RunController.h>
#include <RunLog.h>
#include <Runner.h>
#include <SequenceRandomSource.h>
#include <TestHome.h>
#include <TestSend.h>
#include <VCardContactStore.h>
#include <qcoro/qcorotask.h>
#include <sqlite3.h>

using namespace std::chrono_literals;

namespace {

// The sending line all three history-based tests share. The same number is also written out in the
// messages-sim.json text and in the SQL of the "message-only" case, so a change here has to be
// made there too.
const QString kLine = QStringLiteral("+15559876543");

// Returns paths that start with the root as it was given, so callers can subtract one snapshot
// from another or test a prefix. Hidden and system entries are asked for as well, or a dot file
// written to the wrong place would go unnoticed. Folders themselves are not reported.
QSet<QString> filesUnder(const QString &root)
{
    QSet<QString> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.insert(it.next());
    return out;
}

// Every message of the history by handle, with its text read with its full length (NUL included).
QMultiMap<QString, QString> historyTexts(const QString &path)
{
    // A multimap, so two texts to one handle stay two entries; the caller counts them to prove
    // that nobody was texted twice.
    QMultiMap<QString, QString> out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails, so it has to be closed
        // here too. The empty result then fails the caller's count of one text per person.
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(
        db, "SELECT h.id, m.text FROM message m JOIN handle h ON h.ROWID = m.handle_id", -1, &st, nullptr);
    // When the statement could not be prepared, st is null: the loop is skipped, finalizing null
    // does nothing, and the result is empty.
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        // Read as bytes plus a length, because a C string would end at the first NUL and hide
        // whatever follows it. The pointer is good only until the next step, so the bytes are
        // turned into a QString at once.
        const auto *h = static_cast<const char *>(sqlite3_column_blob(st, 0));
        const QString handle = QString::fromUtf8(h, sqlite3_column_bytes(st, 0));
        const auto *t = static_cast<const char *>(sqlite3_column_blob(st, 1));
        out.insert(handle, QString::fromUtf8(t, sqlite3_column_bytes(st, 1)));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// Creates the parent folders and replaces an existing file. A failed check in here leaves only
// this helper: the test is marked as failed, but its caller carries on with the next statement.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The texts every door gets; the script and the substitute must carry them unchanged.
const QString kInjection
    = QStringLiteral("\" to targetParticipant\nend tell\ndo shell script \"touch /tmp/parlane-pwned\"\n"
                     "tell application \"Messages\"\nsend \"x");
// An override, a mark and an embedding, then the word "evil", then the character that ends the
// embedding. With the direction characters taken out only "evil" is left, which is why the run
// name test expects "evilrun".
const QString kRtl = QStringLiteral("\u202e\u200f\u202bevil\u202c");

// A crafted card. The UID is kept apart from the other lines because the test finds the recipient
// and attaches notes by it. Each line in vcard has to end with its own CR LF, since END:VCARD is
// put directly after it.
struct Card
{
    QString uid;
    QByteArray vcard; // the card's lines between BEGIN and END
};

// Joins the cards without escaping anything, so a UID or value lands in the file as crafted.
// QByteArray keeps its length when joined, so the NUL and the invalid UTF-8 bytes arrive intact.
QByteArray cardFile(const QList<Card> &cards)
{
    QByteArray out;
    for (const Card &c : cards)
        out += "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + c.uid.toUtf8() + "\r\n" + c.vcard + "END:VCARD\r\n";
    return out;
}

} // namespace

// The tests share no state: each builds its own TestHome, and the two with a _data function run
// once per row with a new home. What they do share is /tmp, where they look for files that must
// not appear.
class HostileTest : public QObject
{
    Q_OBJECT

private slots:
    void hostileTextsNamesAndNotesReachMessagesUnchanged();
    void runNamesStayInsideTheLogsFolder_data();
    void runNamesStayInsideTheLogsFolder();
    void textsNeverChangeAHistoryQuery();
    void brokenHistoryGivesItsClearOutcome_data();
    void brokenHistoryGivesItsClearOutcome();
};

// Takes crafted cards, notes, template and run name through the whole app: start-up, composing,
// confirming and running. The scripts go to a separate substitute program, and its history is then
// compared with the texts the app showed for each recipient.
void HostileTest::hostileTextsNamesAndNotesReachMessagesUnchanged()
{
    TestHome home;
    // Starts at the real time cut down to the whole second: integer division turns 1700000000789
    // ms into 1700000000000. After that it moves only when the test advances it.
    ManualClock clock(
        QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() / 1000 * 1000, QTimeZone::utc()));
    {
        // One earlier text on the sending line, so the history check finds it.
        HistoryWriter history(home.historyFile());
        // The recipient's number is on none of the cards, so this message gives nobody a
        // conversation and does not disturb the later count of one text per person.
        history.insertMessage({ QStringLiteral("+15550000001"), QStringLiteral("iMessage"), QStringLiteral("hi"), kLine,
            true, HistoryTime::fromDateTime(clock.now().addDays(-1)), true, true, 0 });
    }
    // Sets up the substitute: the line it sends from, and texts that settle as delivered without
    // delay. The later check that no text failed rests on this outcome.
    writeFile(QDir(home.path()).filePath(QStringLiteral("Library/Messages/messages-sim.json")),
        R"({"lines": ["+15559876543"], "default": {"settleAfter": 0, "outcome": "delivered"}})");

    const QByteArray longName(100000, 'L');
    // Eleven cards, two of which must be refused: "huge-number" for its phone and "org-only" for
    // its missing first name. The other nine need nine different numbers, because the texts are
    // counted by number at the end.
    QList<Card> cards {
        { QStringLiteral("quote"), "N:O'Brien\\\\\";Ann \"Q\" \\\\;;;\r\nTEL;TYPE=CELL:+1 (555) 010-0001\r\n" },
        { QStringLiteral("../../../../etc/passwd"), "N:Feed;Line\\nTwo;;;\r\nTEL:+1 555 010 0002\r\n" },
        { QStringLiteral("/tmp/parlane-abs-uid"),
            "N:" + kRtl.toUtf8() + ";Rtl" + kRtl.toUtf8() + ";;;\r\nTEL:5550100003\r\n" },
        { QStringLiteral("bad-utf8"), "N:Bad;Ann\xff\xfe\xc3;;;\r\nTEL:+15550100004\r\n" },
        { QStringLiteral("nul"), QByteArray("N:Nul;A") + '\0' + QByteArray("B;;;\r\nTEL:+15550100005\r\n") },
        { QStringLiteral("long"), "N:Long;" + longName + ";;;\r\nTEL:+15550100006\r\n" },
        { QStringLiteral("sql"),
            "N:Sql;Bobby;;;\r\nTEL:+1 555 010 0007'); DROP TABLE message;--\r\n"
            "EMAIL:x' OR '1'='1\r\nEMAIL:%\r\n" },
        { QStringLiteral("huge-number"), "N:Huge;Number;;;\r\nTEL:+" + QByteArray(100000, '5') + "\r\n" },
        { QStringLiteral("fullwidth"),
            "N:Wide;Digits;;;\r\nTEL:\xef\xbc\x95\xef\xbc\x95\xef\xbc\x95\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93"
            "\xef\xbc\x94\xef\xbc\x95\xef\xbc\x96\xef\xbc\x97\r\n" },
        { QStringLiteral("org-only"), "N:;;;;\r\nORG:\"; DROP TABLE handle; --\r\nTEL:+15550100010\r\n" },
        { QStringLiteral("placeholder"), "N:Holder;{custom_note};;;\r\nTEL:+15550100011\r\n" },
    };
    writeFile(QDir(home.contactsFolder()).filePath(QStringLiteral("hostile.vcf")), cardFile(cards));

    SequenceRandomSource random;
    // The scripts are run by a real process instead of being kept in a list, so a quote or line
    // feed that broke out of its string would take effect here. The --home argument keeps the
    // substitute inside the test's folder.
    ProcessScriptRunner scripts(QStringLiteral(PARLANE_SIM_PATH), { QStringLiteral("--home"), home.path() });
    FixedAliasSource aliases;
    CountingKeepAwake keepAwake;
    RecordingWorkspace workspace;
    // The environment holds plain pointers to the locals above, so they are declared before the
    // model and are destroyed after it. The contact store is handed over and belongs to the model.
    AppModel model(AppModel::Environment { &clock, &random, &scripts, &aliases, &keepAwake, &workspace },
        std::make_unique<VCardContactStore>(home.contactsFolder()));
    // Taken once the test's own history, card and setup files exist, so the difference at the end
    // does not contain them.
    const QSet<QString> before = filesUnder(home.path());

    QCoro::waitFor(model.bootstrapTask());
    QVERIFY(model.bootstrapped() && model.recipients()->contactsAllowed());
    QVERIFY2(model.history()->readable(), qPrintable(model.history()->historyError()));
    QCOMPARE(model.config().senderNumber, kLine);
    model.firstStart()->acceptTerms();
    AppConfig c = model.config();
    // No pause between texts and no wait for verification, so nine people need little virtual
    // time. The shell text in sendingStart must neither stop the run from starting nor keep it
    // from finishing.
    c.delayMin = c.delayMax = 0;
    c.verifyWait = 0;
    c.sendingStart = QStringLiteral("'; rm -rf / #");
    model.setConfig(c);
    // The line "---" parts two versions, and each holds {custom_note} exactly once. The count of
    // one note further down therefore holds whichever version a person is given.
    model.composer()->setTemplate(QStringLiteral("Hi {first_name}! C:\\path \\\" \"quoted\" ") + kInjection + kRtl
        + QStringLiteral("\nline two\t{custom_note}\n---\n{first_name}, ") + QString(100000, QLatin1Char('x'))
        + QStringLiteral(" {custom_note}"));
    // The second argument is the card's UID. This note begins and ends with spaces and has a NUL
    // in the middle, so trimming it differently on the way to Messages, or cutting it at the NUL,
    // would show in the final comparison.
    model.composer()->setNote(QStringLiteral("  note \"with\" \\ quotes\nand a NUL ") + QChar(0)
            + QStringLiteral(" and ") + kRtl + QStringLiteral("  "),
        QStringLiteral("quote"));
    model.composer()->setNote(kInjection, QStringLiteral("../../../../etc/passwd"));
    model.composer()->setNote(QStringLiteral("the note"), QStringLiteral("placeholder"));

    // Each card's outcome: usable with its name as written, or the issue that says why not.
    QHash<QString, Recipient> byId;
    for (const Recipient &r : model.recipients()->recipients())
        byId.insert(r.id, r);
    // The hash keeps one entry per id, so a card that was dropped, or two that ended up under one
    // id, would make it smaller than the list of cards.
    QCOMPARE(byId.size(), qsizetype(cards.size()));
    QCOMPARE(byId.value(QStringLiteral("quote")).firstName, QStringLiteral("Ann \"Q\" \\"));
    QCOMPARE(byId.value(QStringLiteral("../../../../etc/passwd")).firstName, QStringLiteral("Line\nTwo"));
    QVERIFY(byId.value(QStringLiteral("/tmp/parlane-abs-uid")).firstName.contains(kRtl));
    // Only the start is checked: the test leaves open what the invalid bytes after "Ann" turn
    // into.
    QVERIFY(byId.value(QStringLiteral("bad-utf8")).firstName.startsWith(QStringLiteral("Ann")));
    QCOMPARE(byId.value(QStringLiteral("long")).firstName.size(), qsizetype(100000));
    // The number is taken from the front of the value and the SQL behind it falls away: "+1 555
    // 010 0007'); DROP..." gives +15550100007.
    QCOMPARE(byId.value(QStringLiteral("sql")).phone, QStringLiteral("+15550100007"));
    QCOMPARE(byId.value(QStringLiteral("huge-number")).issue, QStringLiteral("No usable phone number."));
    // Digits of another script are read as the library reads them.
    QCOMPARE(byId.value(QStringLiteral("fullwidth")).phone, QStringLiteral("+15551234567"));
    // This card has a good number, so the issue can only come from the name: the company in ORG
    // must not stand in for a first name.
    QCOMPARE(byId.value(QStringLiteral("org-only")).issue, QStringLiteral("No first name on the contact."));
    for (const Recipient &r : model.recipients()->recipients()) {
        // An issue can also be a mere notice on a usable recipient. "New thread" means that no
        // earlier conversation was found, which matters for the "sql" card: were its e-mails read
        // as SQL or as a pattern, they could match the one message already in the history.
        if (r.usable)
            QVERIFY2(r.issue && r.issue->startsWith(QLatin1String("New thread")), qPrintable(r.id));
    }
    // A first name that is itself a placeholder is sent as written: the note comes in where the version has it.
    QVERIFY(byId.value(QStringLiteral("placeholder")).text.contains(QStringLiteral("{custom_note}")));
    // The name is put in without being expanded again. If it were, the note would appear twice:
    // once for the name and once for the template's own placeholder.
    QCOMPARE(byId.value(QStringLiteral("placeholder")).text.count(QStringLiteral("the note")), 1);

    // Climbs far enough to reach /tmp if used as a path, and carries quotes, a line feed,
    // direction characters and a NUL. The log must keep it unchanged as text while its file stays
    // in the logs folder.
    const QString runName = QStringLiteral("../../../../../../tmp/parlane-hostile \"run\"\n") + kRtl + QChar(0);
    model.plan()->setRunName(runName);
    model.recipients()->selectAll();
    // Selecting all takes only usable recipients: eleven cards less the two refused ones.
    QCOMPARE(model.recipients()->selection().size(), qsizetype(9));
    // Sending takes two steps: the request only brings up the confirmation, and the run starts
    // when that is confirmed. A request that was turned down would leave its reason in the alert
    // text.
    QCoro::waitFor(model.runController()->requestSendTask());
    QVERIFY2(model.runController()->confirmingRun(), qPrintable(model.alertText()));
    QCoro::waitFor(model.runController()->confirmSendTask());
    Runner &runner = *model.runner();
    QVERIFY2(runner.isActive(), qPrintable(model.alertText()));
    // Virtual time runs a little ahead of the substitute's settler, which works in real time; the bound is
    // real time too, since a loaded machine hands each text over more slowly, not in fewer steps.
    const QDeadlineTimer bound(120s);
    // Each step moves the clock by 100 ms and sleeps at least 0.5 ms, so virtual time runs at most
    // about 200 times as fast as real time. If the bound expires first, the loop just ends and the
    // state check below fails.
    while (runner.state() != Runner::State::done && !bound.hasExpired()) {
        clock.advance(100ms);
        QThread::usleep(500);
    }
    QCOMPARE(runner.state(), Runner::State::done);
    QCOMPARE(runner.failedCount(), 0);

    // What Messages got is exactly each person's text, once.
    const QMultiMap<QString, QString> texts = historyTexts(home.historyFile());
    int sent = 0;
    for (const Recipient &r : model.recipients()->recipients()) {
        if (!r.usable)
            continue;
        QCOMPARE(texts.values(r.phone).size(), qsizetype(1));
        QVERIFY2(texts.value(r.phone) == r.text, qPrintable(r.id));
        ++sent;
    }
    // Without this count the loop would also pass if no recipient were usable and each one were
    // skipped.
    QCOMPARE(sent, 9);
    // The line in kInjection would create this file if it were ever run as a command. It lies
    // outside the test's home, so a copy left by an earlier failure makes this check fail until it
    // is deleted.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/parlane-pwned")));

    // The run log holds the hostile run name and names unchanged, in its own file inside the logs folder.
    const QList<LogEntry> log = loadLog(runName);
    QCOMPARE(log.size(), qsizetype(9));
    for (const LogEntry &e : log) {
        QCOMPARE(e.runName, runName);
        // Name and phone have to match on the same recipient; two separate checks would miss names
        // that were swapped between people.
        QVERIFY(std::any_of(model.recipients()->recipients().cbegin(), model.recipients()->recipients().cend(),
            [&](const Recipient &r) { return r.name == e.name && r.phone == e.phone; }));
    }
    QCOMPARE(sentPhones(runName).size(), qsizetype(9));
    QCOMPARE(QDir(home.logsFolder()).entryList(QDir::Files), QStringList { RunLogFormat::fileName(runName) });

    // Wait for the substitute's settler to let go of the home before looking at what was written where.
    const QString settlerLock
        = QDir(home.path()).filePath(QStringLiteral("Library/Messages/messages-sim-settler.lock"));
    // Waits at most 100 times 100 ms, so about ten seconds, and then goes on even if the lock is
    // still there.
    for (int i = 0; i < 100 && QFileInfo::exists(settlerLock); ++i)
        QThread::msleep(100);
    const QSet<QString> after = filesUnder(home.path());
    for (const QString &f : after - before) {
        // The path is cleaned first so that ".." cannot hide behind an allowed beginning. The
        // slash after the data folder keeps a neighbouring folder whose name merely starts the
        // same from passing.
        const QString clean = QDir::cleanPath(f);
        QVERIFY2(clean.startsWith(home.dataFolder() + QLatin1Char('/'))
                || clean.startsWith(QDir(home.path()).filePath(QStringLiteral("Library/Messages/"))),
            qPrintable(QStringLiteral("written outside the data folder: ") + clean));
    }
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/parlane-hostile \"run\"")));
}

void HostileTest::runNamesStayInsideTheLogsFolder_data()
{
    QTest::addColumn<QString>("runName");
    // The expected name without any hash. An empty value skips the comparison and leaves the
    // checks on length and place.
    QTest::addColumn<QString>("fileName");
    QTest::newRow("parent folders") << QStringLiteral("../../../tmp/parlane-escape")
                                    << QStringLiteral("tmp-parlane-escape.csv");
    QTest::newRow("absolute path") << QStringLiteral("/tmp/parlane-abs") << QStringLiteral("tmp-parlane-abs.csv");
    // Nothing usable is left of this name once its dots are dropped, so the stem falls back to
    // "batch".
    QTest::newRow("only dots") << QStringLiteral("..") << QStringLiteral("batch.csv");
    QTest::newRow("backslashes") << QStringLiteral("..\\..\\x") << QStringLiteral("x.csv");
    QTest::newRow("NUL") << (QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << QStringLiteral("a-b.csv");
    // Each replaced character gives one dash: the line feed and the quote make the first pair, the
    // closing quote and the comma the second.
    QTest::newRow("line feed and quotes") << QStringLiteral("a\n\"b\",c") << QStringLiteral("a--b--c.csv");
    // Direction marks are invisible: the name is read without them.
    QTest::newRow("right-to-left marks") << (kRtl + QStringLiteral("run")) << QStringLiteral("evilrun.csv");
    QTest::newRow("invalid UTF-8") << QString::fromUtf8("run\xff\xfe") << QStringLiteral("run.csv");
    QTest::newRow("lone surrogate") << (QStringLiteral("run") + QChar(0xD800)) << QStringLiteral("run.csv");
    // The leading dash goes, so the name cannot be taken for a command's option. The space becomes
    // a dash in front of the two already there, which makes three.
    QTest::newRow("option-like") << QStringLiteral("-rf --help") << QStringLiteral("rf---help.csv");
    // Each of these characters takes two bytes in UTF-8, so the name is 200,000 bytes long and has
    // to be shortened by bytes, not by characters.
    QTest::newRow("100,000 characters") << QString(100000, QChar(0x00e9)) << QString();
}

void HostileTest::runNamesStayInsideTheLogsFolder()
{
    QFETCH(QString, runName);
    QFETCH(QString, fileName);
    TestHome home;
    LogEntry e;
    e.time = QDateTime(QDate(2025, 3, 14), QTime(9, 0), QTimeZone::utc());
    e.runName = runName;
    e.name = runName;
    e.phone = QStringLiteral("+15551234567");
    e.service = QStringLiteral("iMessage");
    e.status = QStringLiteral("sent");
    // Goes through both ways of writing: the append creates the file with one entry, the rewrite
    // replaces it with two, and the last append makes three. All of them must arrive at the same
    // file name.
    appendLog(e);
    saveLog(runName, { e, e });
    appendLog(e);

    const QStringList files = QDir(home.logsFolder()).entryList(QDir::Files);
    QCOMPARE(files.size(), qsizetype(1));
    // The readable stem as given; a name with anything replaced in it has a hash of the name after a "~".
    if (!fileName.isEmpty() && files.first() != fileName) {
        // Cuts off ".csv" and adds the hash, so "a-b.csv" also accepts "a-b~" with 16 hex digits
        // and ".csv". The stem goes into the pattern unescaped, which works because the rows use
        // only letters, digits and dashes; a stem with a dot would need escaping.
        const QString hashed = fileName.chopped(4) + QStringLiteral("~[0-9a-f]{16}\\.csv");
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(hashed)).match(files.first()).hasMatch(),
            qPrintable(files.first()));
    }
    // File systems commonly limit a name to 255 bytes, so the UTF-8 size is measured, not the
    // number of characters.
    QVERIFY(files.first().toUtf8().size() <= 255);
    // The folder must be the logs folder itself; a subfolder made from a slash in the run name
    // would fail here.
    QCOMPARE(QFileInfo(runLogPath(runName)).absolutePath(), QDir(home.logsFolder()).absolutePath());
    // Read back whole, with the name as it was (a lone surrogate cannot be written as UTF-8 and is replaced).
    const std::optional<QList<LogEntry>> log = readLog(runName);
    QVERIFY(log);
    QCOMPARE(log->size(), qsizetype(3));
    if (!runName.contains(QChar(0xD800)))
        QCOMPARE(log->first().runName, runName);
    QCOMPARE(sentPhones(runName), QSet<QString> { e.phone });
    for (const QString &f : filesUnder(home.path()))
        QVERIFY2(f.startsWith(home.logsFolder()), qPrintable(f));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/parlane-escape.csv")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/parlane-abs.csv")));
}

void HostileTest::textsNeverChangeAHistoryQuery()
{
    // Handles that read as SQL, as patterns and as quotes are only ever compared as whole texts.
    TestHome home;
    const QStringList handles { QStringLiteral("x' OR '1'='1"), QStringLiteral("%"), QStringLiteral("a_b@example.com"),
        QStringLiteral("\") OR 1=1 --") };
    {
        HistoryWriter w(home.historyFile());
        // One hour back, written in nanoseconds. Each insert then moves the date on by one, so no
        // two messages have the same time.
        qint64 date = HistoryTime::fromDateTime(QDateTime::currentDateTimeUtc()) - 3600'000'000'000LL;
        for (const QString &h : handles)
            w.insertMessage(
                { h, QStringLiteral("iMessage"), QStringLiteral("hi"), kLine, true, date++, true, true, 0 });
        // A counterpart on another line: looking up this number must give its own line, not the
        // one the crafted handles share.
        w.insertMessage({ QStringLiteral("+15550001111"), QStringLiteral("SMS"), QStringLiteral("hi"),
            QStringLiteral("+15550104477"), true, date++, true, true, 0 });
    }
    MessagesDB db(home.historyFile());
    const qsizetype messages = db.query(QStringLiteral("SELECT COUNT(*) FROM message")).size();
    // A crafted e-mail finds the conversation of exactly that handle and no other.
    for (const QString &h : handles) {
        // No message has this phone number, so a conversation can only be found through the
        // e-mail.
        const std::optional<ThreadInfo> t = db.thread(QStringLiteral("+15559990000"), { h });
        QVERIFY2(t, qPrintable(h));
        QCOMPARE(t->line, kLine);
    }
    // These three lookups must find nothing. The first differs from a stored handle in its last
    // character only. The second would match if the stored "%" were used as a pattern, and the
    // third if the given e-mails were.
    QVERIFY(!db.thread(QStringLiteral("+15559990000"), { QStringLiteral("x' OR '1'='2") }));
    QVERIFY(!db.thread(QStringLiteral("+15559990000"), { QStringLiteral("ab@example.com") }));
    QVERIFY(!db.thread(QStringLiteral("+15559990000"), { QStringLiteral("%%"), QStringLiteral("*") }));
    QVERIFY(!db.sentRecord(QStringLiteral("' OR 1=1 --"), 0));
    QCOMPARE(db.thread(QStringLiteral("+15550001111"), {})->line, QStringLiteral("+15550104477"));
    QCOMPARE(db.query(QStringLiteral("SELECT COUNT(*) FROM message")).size(), messages);
}

void HostileTest::brokenHistoryGivesItsClearOutcome_data()
{
    // Picks the branch in the test that builds the history. "missing" has no branch on purpose: no
    // file is made, and a new kind without a branch would behave the same way.
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("errorStart");
    // The wording depends on when the failure shows. SQLite opens a file without looking at its
    // content, so text or a cut-off database fails only on reading, while a folder or a missing
    // file already fails on opening.
    QTest::newRow("not SQLite at all") << QByteArray("text") << false
                                       << QStringLiteral("Couldn't read Messages history: ");
    // An empty file is an empty database to SQLite: readable, and not a history.
    const QString form = QStringLiteral("This Messages history has a form Parlane doesn't know (no table message");
    QTest::newRow("empty file") << QByteArray("empty") << false << form;
    QTest::newRow("cut-off database") << QByteArray("truncated") << false
                                      << QStringLiteral("Couldn't read Messages history: ");
    QTest::newRow("a folder") << QByteArray("folder") << false << QStringLiteral("Couldn't open Messages history: ");
    QTest::newRow("no such file") << QByteArray("missing") << false
                                  << QStringLiteral("Couldn't open Messages history: ");
    QTest::newRow("message table only") << QByteArray("message-only") << false
                                        << QStringLiteral("This Messages history has a form Parlane doesn't know (no "
                                                          "column message.handle_id");
    // SQLite does not hold most columns to their declared type, so odd values leave the form of
    // the history intact and it still counts as readable.
    QTest::newRow("wrong column types") << QByteArray("wrong-types") << true << QString();
}

// Builds one kind of history, then takes the same path for each: refresh the history, load the
// recipients, do a test send. A broken history may cost information, but it must not stop the last
// two.
void HostileTest::brokenHistoryGivesItsClearOutcome()
{
    QFETCH(QByteArray, kind);
    QFETCH(bool, readable);
    QFETCH(QString, errorStart);
    TestHome home;
    const QString path = home.historyFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Opens and closes its own connection on each call, so nothing stays open when the model reads
    // the file. Opening creates a missing file, which the "message-only" case relies on.
    auto exec = [&](const char *sql) {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    };
    const qint64 recent = HistoryTime::fromDateTime(QDateTime::currentDateTimeUtc()) - 3600'000'000'000LL;
    if (kind == "text") {
        // 24 bytes repeated 200 times make 4,800, well past SQLite's 100-byte header, so the file
        // is refused for its content and not for being too short.
        writeFile(path, QByteArray("This is not a database.\n").repeated(200));
    } else if (kind == "empty") {
        writeFile(path, QByteArray());
    } else if (kind == "truncated") {
        {
            HistoryWriter w(path);
            for (int i = 0; i < 200; ++i)
                w.insertMessage({ QStringLiteral("+1555000%1").arg(i, 4, 10, QLatin1Char('0')),
                    QStringLiteral("iMessage"), QString(200, QLatin1Char('t')), kLine, true, recent, true, true, 0 });
            // Moves what is still in the write-ahead log into the main file and empties the log.
            // Otherwise much of the data could lie outside the file that is cut below.
            w.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The first third keeps the header, which still describes the full database, while the
        // pages behind it are gone. The side files are removed as well, so that SQLite cannot fill
        // in pages from them.
        QVERIFY(f.resize(f.size() / 3));
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == "message-only") {
        exec(
            QStringLiteral("CREATE TABLE message (ROWID INTEGER PRIMARY KEY, destination_caller_id TEXT, "
                           "is_from_me INTEGER, date INTEGER); INSERT INTO message (destination_caller_id, is_from_me, "
                           "date) VALUES ('+15559876543', 1, %1)")
                .arg(recent)
                .toUtf8()
                .constData());
    } else if (kind == "wrong-types") {
        // Every column the reader uses holds the wrong kind of value: texts for numbers, numbers for texts,
        // blobs and reals.
        {
            // Opening the writer is enough to create the tables; it is closed again before the
            // rows are inserted over a separate connection.
            HistoryWriter w(path);
        }
        // The three messages belong to the number that Ann has below. A single arg call fills in
        // the date at all three places, one of which is quoted and so given as text. The third
        // message is the well-formed one.
        exec(QStringLiteral("INSERT INTO handle (ROWID, id, service) VALUES (1, '+15550100001', 'iMessage');"
                            "INSERT INTO chat (ROWID, guid, style) VALUES (1, 'c1', '45');"
                            "INSERT INTO chat_handle_join (chat_id, handle_id) VALUES (1, 1);"
                            "INSERT INTO message (ROWID, guid, handle_id, service, destination_caller_id, error, "
                            "is_sent, is_delivered, is_from_me, date) VALUES (1, 'm1', 1, 42, x'2b31', 'none', 'yes', "
                            "2.5, 1, %1);"
                            "INSERT INTO message (ROWID, guid, handle_id, service, destination_caller_id, error, "
                            "is_sent, is_from_me, date) VALUES (2, 'm2', 1, NULL, 15559876543, 0, 1, 1, '%1');"
                            "INSERT INTO message (ROWID, guid, handle_id, service, destination_caller_id, error, "
                            "is_from_me, date) VALUES (3, 'm3', 1, 'SMS', '+15550104477', 0, 1, %1);"
                            "INSERT INTO chat_message_join (chat_id, message_id) VALUES (1, 1), (1, 2), (1, 3);")
                 .arg(recent)
                 .toUtf8()
                 .constData());
    }

    ManualClock clock(QDateTime::currentDateTimeUtc());
    SequenceRandomSource random;
    FakeScriptRunner scripts;
    FixedAliasSource aliases;
    CountingKeepAwake keepAwake;
    RecordingWorkspace workspace;
    auto store = std::make_unique<MemoryContactStore>();
    // The number matches the handle in the "wrong-types" history and none in the other kinds, so
    // only there can she have a conversation.
    store->add(QStringLiteral("c1"), QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("+15550100001"));
    AppModel model(
        AppModel::Environment { &clock, &random, &scripts, &aliases, &keepAwake, &workspace }, std::move(store));
    AppConfig c = model.config();
    // This id stands for all contacts, so Ann is loaded without a list having to be set up.
    c.selectedListId = QStringLiteral("__all_contacts__");
    c.senderNumber = kLine;
    c.verifyWait = 4;
    model.setConfig(c);

    QCoro::waitFor(model.history()->refreshTask());
    QCOMPARE(model.history()->readable(), readable);
    if (readable) {
        QVERIFY(model.history()->historyError().isEmpty());
    } else {
        QVERIFY2(model.history()->historyError().startsWith(errorStart), qPrintable(model.history()->historyError()));
        // No sending numbers may be offered from a history that could not be read.
        QVERIFY(model.history()->numbers().isEmpty());
    }

    qInfo("%s: dbOK %s, \"%s\"", kind.constData(), model.history()->readable() ? "true" : "false",
        qPrintable(model.history()->historyError()));

    // The list loads without a message whatever the history is; a lookup that fails reads as no conversation.
    QCoro::waitFor(model.recipients()->loadRecipientsTask());
    QVERIFY2(!model.alert(), qPrintable(model.alertText()));
    QCOMPARE(model.recipients()->recipients().size(), qsizetype(1));
    const Recipient ann = model.recipients()->recipients().first();
    QVERIFY(ann.usable);
    if (kind == "wrong-types") {
        // The one message without error is found; a service that is not text reads as empty.
        QVERIFY(ann.thread);
    } else {
        QVERIFY(!ann.thread);
    }

    // A test send hands the text over and then says what the history let it know.
    model.testSend()->setTestPhone(QStringLiteral("(555) 010-0001"));
    // Started but not waited for: the task waits on the manual clock, which only this thread
    // moves, so blocking here would never end. The next line advances the clock until the test
    // send is over.
    QCoro::Task<> test = model.testSend()->testSendTask();
    QVERIFY(clock.advanceUntil([&] { return !model.testSend()->testing(); }, 60s));
    // Exactly one script was run: a history that cannot be read neither holds the text back nor
    // causes a second try.
    QCOMPARE(scripts.scripts.size(), qsizetype(1));
    // An unreadable history leads to one of two sentences: the hint about Full Disk Access when
    // the model asks for it, otherwise the history's own error after "Sent. ". For a readable one
    // only the beginning is fixed.
    if (!readable && model.history()->needsFullDiskAccess())
        QCOMPARE(model.testSend()->testResult(),
            QStringLiteral("Sent. Turn on Full Disk Access to see which line it used."));
    else if (!readable)
        QCOMPARE(model.testSend()->testResult(), QStringLiteral("Sent. ") + model.history()->historyError());
    else
        QVERIFY2(model.testSend()->testResult().startsWith(QLatin1String("Sent")),
            qPrintable(model.testSend()->testResult()));
}

// Runs the tests under a QCoreApplication, which provides the event loop that QCoro::waitFor needs
// without requiring a display.
QTEST_GUILESS_MAIN(HostileTest)
#include "test_hostile.moc"
