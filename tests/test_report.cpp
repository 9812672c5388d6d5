// The report of what Parlane sees: gathered in-process with a clock of the test's own, and as the real
// program prints it, without a window, on the demo home and on an address book of collections.

#include <AppConfig.h>
#include <AppFolder.h>
#include <CommandLine.h>
#include <ContactsService.h>
#include <DemoAddressBook.h>
#include <DemoSeed.h>
#include <FixedAliasSource.h>
#include <HistoryTime.h>
#include <HistoryWriter.h>
#include <ManualClock.h>
#include <OptOutStore.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QTest>
#include <QTimeZone>
#include <Report.h>
#include <RunLog.h>
#include <RunName.h>
#include <SheetList.h>
#include <TestHome.h>
#include <VCardContactStore.h>

namespace {

const QString kApp = QStringLiteral(PARLANE_APP_PATH);
const QString kSim = QStringLiteral(PARLANE_SIM_PATH);
const QString kSender = QStringLiteral("+15559876543");
const QString kOtherLine = QStringLiteral("+15550104477");
const QDateTime kNow(QDate(2025, 3, 9), QTime(11, 0), QTimeZone::utc());

QByteArray card(const QByteArray &lines)
{
    return "BEGIN:VCARD\nVERSION:3.0\n" + lines + "\nEND:VCARD\n";
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// An address book kept as vdirsyncer and khard keep it, one card a file, under the data folder's own
// contacts folder and under a folder added in Settings; a history with conversations on two lines.
void writeCollections(const TestHome &home, const QString &added)
{
    const QDir own(home.contactsFolder());
    writeFile(own.filePath("friends/a1.vcf"), card("UID:a1\nN:Lee;Ann;;;\nTEL;TYPE=CELL:+1 555 010 0001"));
    writeFile(own.filePath("friends/b2.vcf"), card("UID:b2\nN:Stone;Bob;;;\nTEL;TYPE=HOME:555 010 0002"));
    writeFile(own.filePath("friends/c3.vcf"), card("UID:c3\nN:;;;;\nFN:Hisoka Morrow\nTEL:555 0003"));
    writeFile(own.filePath("friends/displayname"), "Close Friends\n");
    writeFile(own.filePath("family/a1.vcf"), card("UID:a1\nN:Lee;Ann;;;\nTEL;TYPE=CELL:+1 555 010 0001"));
    writeFile(own.filePath("family/d4.vcf"), card("UID:d4\nN:Lee;Dora;;;\nTEL;TYPE=CELL:+1 555 010 0004\nTEL:"));
    writeFile(QDir(added).filePath("kdeconnect-7f/e5.vcf"),
        card("UID:e5\nN:Park;Eve;;;\nitem1.TEL:+1 555 010 0005\n"
             "item1.X-ABLabel:mobile"));
}

void writeHistory(const TestHome &home)
{
    HistoryWriter w(home.historyFile());
    const qint64 today = HistoryTime::fromDateTime(kNow);
    auto insert = [&](const QString &handle, const QString &line, qint64 ago) {
        HistoryWriter::Message m;
        m.handle = handle;
        m.line = line;
        m.date = today - ago;
        m.sent = m.delivered = true;
        w.insertMessage(m);
    };
    insert("+15550100001", kSender, 3000);
    insert("+15550100001", kSender, 2000);
    insert("+15550100002", kOtherLine, 1000);
}

void writeSettings(const QStringList &addedFolders)
{
    AppConfig c;
    c.senderNumber = kSender;
    c.addressBookFolders = addedFolders;
    QVERIFY(c.save(AppFolder::configFile()));
}

// Ann Lee|+15550100001|mobile|usable|sent|iMessage on +15559876543|-
QStringList people(const QJsonObject &report)
{
    QStringList out;
    for (const QJsonValue &v : report.value("list").toObject().value("people").toArray()) {
        const QJsonObject p = v.toObject();
        const QJsonObject c = p.value("conversation").toObject();
        out.append(
            QStringList { p.value("name").toString(), p.value("phone").toString(), p.value("phoneLabel").toString(),
                p.value("usable").toBool() ? "usable" : "unusable", p.value("alreadySent").toBool() ? "sent" : "-",
                c.isEmpty() ? "-" : c.value("service").toString() + " on " + c.value("line").toString(),
                p.value("notice").isNull() ? "-" : p.value("notice").toString() }
                .join('|'));
    }
    return out;
}

QStringList lists(const QJsonObject &report)
{
    QStringList out;
    for (const QJsonValue &v : report.value("lists").toArray())
        out.append(v.toObject().value("name").toString() + '=' + QString::number(v.toObject().value("count").toInt()));
    return out;
}

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The program as a person runs it in a terminal without a display: no window system to be had. Its data
// folder is in the home, where Linux keeps it by default, unless the test names another place for it.
Run runApp(const QString &home, const QStringList &args, const QString &supportFolder = QString())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME" })
        env.remove(QLatin1String(name));
    env.insert("HOME", home);
    env.insert("PARLANE_SUPPORT_FOLDER", supportFolder.isEmpty() ? QDir(home).filePath(".local/share") : supportFolder);
    p.setProcessEnvironment(env);
    p.start(kApp, args);
    Run r;
    if (!p.waitForFinished(60000))
        return r;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

} // namespace

class ReportTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tellsWhatTheWindowWouldShow();
    void listsAreNamedOnceOrNotAtAll();
    void historyThatCantBeRead();
    void aRunLogThatCantBeReadIsSaid();
    void writesNoFile();
    void demoHome();
    void collectionsAndAddedFolders();
    void numbersReadInTheSettingsRegion_data();
    void numbersReadInTheSettingsRegion();
    void badInput_data();
    void badInput();
    void spreadsheetsAddedAndNot();
    void runsAsTheWindowCountsThem();
};

void ReportTest::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY2(QFile::exists(kApp) && QFile::exists(kSim), "build parlane and parlane-messages-sim first");
}

void ReportTest::tellsWhatTheWindowWouldShow()
{
    TestHome home;
    const QString added = QDir(home.path()).filePath("kpeoplevcard");
    writeCollections(home, added);
    writeHistory(home);
    writeSettings({ added });
    // Ann was sent under the run name the list's runs go by today.
    LogEntry sent;
    sent.time = kNow;
    sent.runName = RunName::proposed("Close Friends", kNow);
    sent.name = "Ann Lee";
    sent.phone = "+15550100001";
    sent.status = "sent";
    appendLog(sent);
    ManualClock clock(kNow);
    FixedAliasSource aliases;
    aliases.value = QVariantMap { { "allAliases", QStringList { "+15550109999" } } };
    ContactsService contacts(std::make_unique<VCardContactStore>(AppFolder::contactsFolder()));

    const QJsonObject r = Report(contacts, &aliases, clock).gather(QStringLiteral("close friends"));
    QCOMPARE(r.value("dataFolder").toString(), home.dataFolder());
    QCOMPARE(r.value("settingsFile").toObject().value("state").toString(), QStringLiteral("read"));
    QCOMPARE(r.value("senderNumber").toString(), kSender);
    QVERIFY(r.value("history").toObject().value("readable").toBool());
    QCOMPARE(r.value("sendingNumbers").toArray(),
        (QJsonArray { QJsonObject { { "number", kSender }, { "count", 2 } },
            QJsonObject { { "number", kOtherLine }, { "count", 1 } },
            QJsonObject { { "number", "+15550109999" }, { "count", 0 } } }));

    const QJsonObject book = r.value("addressBook").toObject();
    QStringList folders;
    for (const QJsonValue &v : book.value("folders").toArray()) {
        const QJsonObject f = v.toObject();
        folders.append(QDir(home.path()).relativeFilePath(f.value("path").toString()) + ' ' + f.value("kind").toString()
            + ' ' + f.value("state").toString() + ' ' + f.value("list").toObject().value("name").toString() + ' '
            + QString::number(f.value("files").toArray().size()));
    }
    QCOMPARE(folders,
        (QStringList { "share/Parlane/contacts own read  0", "share/Parlane/contacts/family collection read family 2",
            "share/Parlane/contacts/friends collection read Close Friends 3", "kpeoplevcard added read  0",
            "kpeoplevcard/kdeconnect-7f collection read kdeconnect-7f 1" }));
    QCOMPARE(book.value("cards").toInt(), 6);
    QCOMPARE(book.value("people").toInt(), 5);
    const QJsonArray skipped = book.value("skipped").toArray();
    QCOMPARE(skipped.size(), 2);
    QCOMPARE(skipped[0].toObject().value("file").toString(), QDir(home.contactsFolder()).filePath("family/d4.vcf"));
    QCOMPARE(skipped[0].toObject().value("reason").toString(),
        QStringLiteral("A TEL property without a number was skipped."));
    QVERIFY(skipped[1].toObject().value("reason").toString().contains("same UID"));

    QCOMPARE(lists(r), (QStringList { "All Contacts=5", "Close Friends=3", "family=2", "kdeconnect-7f=1" }));
    const QJsonObject list = r.value("list").toObject();
    QCOMPARE(list.value("name").toString(), QStringLiteral("Close Friends"));
    QCOMPARE(list.value("runName").toString(), QStringLiteral("Close Friends 2025-03-09"));
    QCOMPARE(people(r),
        (QStringList { "Ann Lee|+15550100001|mobile|usable|sent|iMessage on +15559876543|-",
            "Bob Stone|+15550100002|home|usable|-|iMessage on +15550104477|Your thread with them is on (555) 010-4477. "
            "Text them once by hand from (555) 987-6543 first.",
            "Hisoka Morrow|||unusable|-|-|No usable phone number." }));

    // The text form tells the same.
    const QString text = Report::text(r);
    for (const QString &expected : { home.dataFolder(), QStringLiteral("(555) 010-4477 (1 messages)"),
             QStringLiteral("  Close Friends: 3"), QStringLiteral("family/d4.vcf, line 1: A TEL property"),
             QStringLiteral("Bob Stone, (555) 010-0002 (home), conversation on (555) 010-4477 (iMessage)"),
             QStringLiteral("Ann Lee, (555) 010-0001 (mobile), already sent under this run name") })
        QVERIFY2(text.contains(expected), qPrintable(expected + "\n\n" + text));
    QVERIFY(Report::problems(r).isEmpty());
}

void ReportTest::listsAreNamedOnceOrNotAtAll()
{
    TestHome home;
    writeFile(QDir(home.contactsFolder()).filePath("export.vcf"),
        card("N:Lee;Ann;;;\nTEL:+15550100001\nCATEGORIES:Friends") + card("N:Stone;Bob;;;\nTEL:+15550100002"));
    writeFile(QDir(home.contactsFolder()).filePath("friends/b.vcf"), card("UID:b\nN:Ode;Joy;;;\nTEL:+15550100003"));
    writeFile(QDir(home.contactsFolder()).filePath("friends/displayname"), "Friends");
    ManualClock clock(kNow);
    ContactsService contacts(std::make_unique<VCardContactStore>(AppFolder::contactsFolder()));
    Report report(contacts, nullptr, clock);

    try {
        report.gather(QStringLiteral("Work"));
        QFAIL("an unknown list must be refused");
    } catch (const ReportError &e) {
        QCOMPARE(e.description(),
            QStringLiteral("There is no list named \u201CWork\u201D. The lists are: All Contacts, Friends, Friends."));
    }
    const QString collection = VCardContactStore::collectionIdentifier(QDir(home.contactsFolder()).filePath("friends"));
    try {
        report.gather(QStringLiteral("FRIENDS"));
        QFAIL("a name two lists share must be refused");
    } catch (const ReportError &e) {
        QCOMPARE(e.description(),
            QStringLiteral("2 lists are named \u201CFRIENDS\u201D; name one of them by its identifier instead: "
                           "category:Friends, ")
                + collection + '.');
    }
    QCOMPARE(people(report.gather(collection)), QStringList { "Joy Ode|+15550100003||usable|-|-|-" });
    QCOMPARE(report.gather(QStringLiteral("all contacts")).value("list").toObject().value("count").toInt(), 3);
}

void ReportTest::historyThatCantBeRead()
{
    TestHome home;
    writeFile(QDir(home.contactsFolder()).filePath("export.vcf"), card("N:Lee;Ann;;;\nTEL:+15550100001"));
    writeFile(home.historyFile(), "not a database");
    ManualClock clock(kNow);
    FixedAliasSource aliases;
    aliases.value = QVariantMap { { "allAliases", QStringList { "+15550109999" } } };
    ContactsService contacts(std::make_unique<VCardContactStore>(AppFolder::contactsFolder()));

    const QJsonObject r = Report(contacts, &aliases, clock).gather(kAllContactsName);
    const QJsonObject history = r.value("history").toObject();
    QVERIFY(!history.value("readable").toBool());
    QVERIFY(history.value("problem").toString().startsWith("Couldn't "));
    // As in the window: no registered numbers without the history, no notices about conversations.
    QVERIFY(r.value("sendingNumbers").toArray().isEmpty());
    QCOMPARE(people(r), QStringList { "Ann Lee|+15550100001||usable|-|-|-" });
    QCOMPARE(r.value("settingsFile").toObject().value("state").toString(), QStringLiteral("missing"));
}

void ReportTest::aRunLogThatCantBeReadIsSaid()
{
    TestHome home;
    writeFile(QDir(home.contactsFolder()).filePath("export.vcf"), card("N:Lee;Ann;;;\nTEL:+15550100001"));
    ManualClock clock(kNow);
    ContactsService contacts(std::make_unique<VCardContactStore>(AppFolder::contactsFolder()));
    Report report(contacts, nullptr, clock);
    const QString runName = report.gather(kAllContactsName).value("list").toObject().value("runName").toString();
    QVERIFY(QDir().mkpath(runLogPath(runName)));

    const QJsonObject list = report.gather(kAllContactsName).value("list").toObject();
    const QString problem = list.value("runLogProblem").toString();
    QVERIFY2(problem.startsWith(QStringLiteral("The run log for \"") + runName + QStringLiteral("\" can't be read: ")),
        qPrintable(problem));
    QVERIFY(Report::text(report.gather(kAllContactsName)).contains(problem));
}

void ReportTest::writesNoFile()
{
    // Settings of an earlier version stay as they are: only the window carries them over.
    TestHome home;
    writeFile(QDir(home.contactsFolder()).filePath("Contacts.vcf"), card("N:Lee;Ann;;;\nTEL:+15550100001"));
    AppConfig old;
    old.notes.insert("Contacts.vcf#1", "Ann's note");
    QVERIFY(old.save(AppFolder::configFile()));
    writeHistory(home);
    auto files = [&] {
        QStringList out;
        QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // SQLite's own companions of the history (-shm, -wal) come and go with any reader.
            if (it.next().startsWith(home.historyFile() + '-'))
                continue;
            QFile f(it.filePath());
            out.append(f.fileName() + ' '
                + (f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().toBase64()) : "unreadable"));
        }
        out.sort();
        return out;
    };
    const QStringList before = files();
    ManualClock clock(kNow);
    ContactsService contacts(std::make_unique<VCardContactStore>(AppFolder::contactsFolder()));
    Report(contacts, nullptr, clock).gather(kAllContactsName);
    QCOMPARE(files(), before);
}

void ReportTest::demoHome()
{
    QTemporaryDir dir;
    QProcess seed;
    seed.start(kSim, { "--home", dir.path(), "seed-demo" });
    QVERIFY(seed.waitForFinished(60000));
    QCOMPARE(seed.exitCode(), 0);

    const Run text = runApp(dir.path(), { "--report" });
    QCOMPARE(text.exitCode, 0);
    QVERIFY2(text.err.isEmpty(), text.err.constData());
    const QString out = QString::fromUtf8(text.out);
    QVERIFY2(
        out.contains("History         " + QDir(dir.path()).filePath("Library/Messages/chat.db") + " (can be read)"),
        qPrintable(out));
    QVERIFY2(out.contains("  Book Club: 8"), qPrintable(out));

    const Run json = runApp(dir.path(), { "--report", "--json", "--list", DemoAddressBook::bookClub() });
    QCOMPARE(json.exitCode, 0);
    QJsonParseError error {};
    const QJsonObject r = QJsonDocument::fromJson(json.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(r.value("reportFormat").toInt(), Report::format);
    QCOMPARE(r.value("dataFolder").toString(), QFileInfo(DemoAddressBook::contactsFolder(dir.path())).path());
    QStringList names;
    for (const QJsonValue &v : r.value("lists").toArray())
        names.append(v.toObject().value("name").toString());
    QCOMPARE(names, QStringList { kAllContactsName } + DemoAddressBook::groupNames());
    QStringList numbers;
    for (const QJsonValue &v : r.value("sendingNumbers").toArray()) {
        numbers.append(v.toObject().value("number").toString());
        QVERIFY(v.toObject().value("count").toInt() > 0);
    }
    numbers.sort();
    QStringList lines = DemoSeed::defaultLines();
    lines.sort();
    QCOMPARE(numbers, lines);
    const QStringList book = people(r);
    QCOMPARE(book.size(), 8);
    QCOMPARE(book.filter("|unusable|"), QStringList { "Pat Quinn|||unusable|-|-|No usable phone number." });
    QVERIFY(book.filter(" on +").size() >= 3);
}

void ReportTest::collectionsAndAddedFolders()
{
    TestHome home;
    const QString added = QDir(home.path()).filePath("kpeoplevcard");
    writeCollections(home, added);
    writeHistory(home);
    writeSettings({ added });

    const Run run = runApp(home.path(), { "--report", "--json", "--list", "kdeconnect-7f" }, home.supportFolder());
    QCOMPARE(run.exitCode, 0);
    const QJsonObject r = QJsonDocument::fromJson(run.out).object();
    QCOMPARE(lists(r), (QStringList { "All Contacts=5", "Close Friends=3", "family=2", "kdeconnect-7f=1" }));
    QCOMPARE(people(r),
        QStringList { "Eve Park|+15550100005|mobile|usable|-|-|New thread. Your iPhone uses their "
                      "preferred line, or your default line." });

    const Run text = runApp(home.path(), { "--report", "--list=Close Friends" }, home.supportFolder());
    QCOMPARE(text.exitCode, 0);
    const QString out = QString::fromUtf8(text.out);
    for (const QString &expected :
        { QDir(home.contactsFolder()).filePath("friends") + " (the list \u201CClose Friends\u201D)",
            added + " (added in Settings)", QStringLiteral("      c3.vcf: 1 card"),
            QStringLiteral("  Hisoka Morrow, can't be texted") })
        QVERIFY2(out.contains(expected), qPrintable(expected + "\n\n" + out));
}

void ReportTest::numbersReadInTheSettingsRegion_data()
{
    QTest::addColumn<QString>("region"); // empty: none chosen
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("phone"); // empty: no usable number
    QTest::addColumn<QString>("notice");
    QTest::newRow("a British mobile in the United Kingdom") << "GB" << kSender << "07911 123456"
                                                            << "+447911123456"
                                                            << "New thread. Your iPhone uses their preferred line, "
                                                               "or your default line.";
    QTest::newRow("a British mobile with a digit missing")
        << "GB" << kSender << "07911 12345"
        << ""
        << "07911 12345 doesn't look like a complete number for the United Kingdom.";
    QTest::newRow("the trunk zero after the country code") << "US" << kSender << "+44 (0)20 7946 0958"
                                                           << "+442079460958"
                                                           << "New thread. Your iPhone uses their preferred line, "
                                                              "or your default line.";
    QTest::newRow("no area code") << "US" << kSender << "(000) 000-0000"
                                  << ""
                                  << "No usable phone number.";
    QTest::newRow("no region chosen: the sending number's") << ""
                                                            << "+447911123456"
                                                            << "07911 123456"
                                                            << "+447911123456"
                                                            << "New thread. Your iPhone uses their preferred line, "
                                                               "or your default line.";
}

// As the window reads them: in the region of the settings, or without one in the sending number's.
void ReportTest::numbersReadInTheSettingsRegion()
{
    QFETCH(QString, region);
    QFETCH(QString, sender);
    QFETCH(QString, written);
    TestHome home;
    writeFile(QDir(home.contactsFolder()).filePath("export.vcf"), card("N:Lee;Ann;;;\nTEL:" + written.toUtf8()));
    writeHistory(home);
    AppConfig c;
    c.senderNumber = sender;
    c.setPhoneRegionText(region);
    QVERIFY(c.save(AppFolder::configFile()));

    const Run run = runApp(home.path(), { "--report", "--json", "--list", kAllContactsName }, home.supportFolder());
    QCOMPARE(run.exitCode, 0);
    const QJsonObject list = QJsonDocument::fromJson(run.out).object().value("list").toObject();
    const QJsonArray people = list.value("people").toArray();
    QCOMPARE(people.size(), 1);
    const QJsonObject ann = people.first().toObject();
    QTEST(ann.value("phone").toString(), "phone");
    QCOMPARE(ann.value("usable").toBool(), !ann.value("phone").toString().isEmpty());
    QTEST(ann.value("notice").toString(), "notice");
}

void ReportTest::badInput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("addedFolders");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<bool>("printsTheReport");
    QTest::addColumn<bool>("withUsage");

    QTest::newRow("unknown list")
        << QStringList { "--report", "--list", "Nobody" } << QStringList {}
        << "There is no list named \u201CNobody\u201D. The lists are: All Contacts, Close Friends, "
           "family, kdeconnect-7f."
        << false << false;
    QTest::newRow("unknown option") << QStringList { "--report", "--verbose" } << QStringList {}
                                    << "Parlane has no option \u201C--verbose\u201D." << false << true;
    QTest::newRow("options without --report") << QStringList { "--json" } << QStringList {}
                                              << "--json, --runs and --list go with --report." << false << false;
    QTest::newRow("a list without its name")
        << QStringList { "--report", "--list" } << QStringList {} << "Missing value after '--list'." << false << false;
    QTest::newRow("an argument of no option")
        << QStringList { "--report", "friends" } << QStringList {}
        << "The report takes no other arguments than --json, --runs and --list NAME." << false << false;
    QTest::newRow("an added folder that is gone")
        << QStringList { "--report" } << QStringList { "/nonexistent/contacts" }
        << "The address book folder /nonexistent/contacts doesn't exist." << true << false;
}

void ReportTest::badInput()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, addedFolders);
    QFETCH(QString, sentence);
    QFETCH(bool, printsTheReport);
    QFETCH(bool, withUsage);
    TestHome home;
    writeCollections(home, QDir(home.path()).filePath("kpeoplevcard"));
    writeSettings(addedFolders + QStringList { QDir(home.path()).filePath("kpeoplevcard") });
    const Run run = runApp(home.path(), args, home.supportFolder());
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(QString::fromUtf8(run.err), sentence + '\n' + (withUsage ? '\n' + CommandLine::usage() : QString()));
    QCOMPARE(!run.out.isEmpty(), printsTheReport);
}

void ReportTest::spreadsheetsAddedAndNot()
{
    TestHome home;
    const QString members = QDir(home.path()).filePath("Members.csv");
    writeFile(members, "Nr;Name;Handy;Tisch\r\n7;Ann Lee;+15550100001;4\r\n8;Bob Stone;+15550100002;\r\n");
    const QString guests = QDir(home.path()).filePath("Guests.csv");
    writeFile(guests, "Guest,Phone\nJoy Ode,+15550100003\nNo Number,\n");
    AppConfig c;
    c.senderNumber = kSender;
    c.spreadsheets = { { members, {}, {}, {}, QStringLiteral("Nr") } };
    c.templates.insert(SheetList::idOf(members), QStringLiteral("Hi {first_name}, table {tisch}."));
    QVERIFY(c.save(AppFolder::configFile()));
    ManualClock clock(kNow);
    ContactsService contacts(std::make_unique<VCardContactStore>(AppFolder::contactsFolder()));
    Report report(contacts, nullptr, clock);

    const QJsonObject all = report.gather();
    QCOMPARE(all.value("reportFormat").toInt(), Report::format);
    const QJsonArray sheets = all.value("spreadsheets").toArray();
    QCOMPARE(sheets.size(), 1);
    const QJsonObject sheet = sheets.first().toObject();
    QCOMPARE(sheet.value("name").toString(), QStringLiteral("Members.csv"));
    QCOMPARE(sheet.value("count").toInt(), 2);
    QCOMPARE(sheet.value("columns").toArray().toVariantList(), (QVariantList { "Nr", "Name", "Handy", "Tisch" }));
    QCOMPARE(sheet.value("mapping").toObject().value("phone").toString(), QStringLiteral("Handy"));
    QCOMPARE(sheet.value("mapping").toObject().value("identity").toString(), QStringLiteral("Nr"));
    QCOMPARE(sheet.value("chosen").toObject().toVariantMap(), (QVariantMap { { "identity", "Nr" } }));
    // The lists of the address book stay as they were.
    QCOMPARE(lists(all), QStringList { "All Contacts=0" });

    // By its name, in any case: each person with the cells of their row; the message decides who lacks a value.
    const QJsonObject byName = report.gather(QStringLiteral("members.CSV"));
    QCOMPARE(people(byName),
        (QStringList {
            "Ann Lee|+15550100001||usable|-|-|-", "Bob Stone|+15550100002||unusable|-|-|No value for {tisch}." }));
    const QJsonObject ann = byName.value("list").toObject().value("people").toArray().first().toObject();
    QCOMPARE(ann.value("fields").toObject().toVariantMap(),
        (QVariantMap { { "Nr", "7" }, { "Name", "Ann Lee" }, { "Handy", "+15550100001" }, { "Tisch", "4" } }));
    QCOMPARE(ann.value("id").toString(), SheetList::idOf(members) + "#7");

    // A file not added, by its path: read with the columns found in it.
    const QJsonObject byPath = report.gather(guests);
    QCOMPARE(byPath.value("spreadsheet").toObject().value("added").toBool(), false);
    QCOMPARE(people(byPath),
        (QStringList { "Joy Ode|+15550100003||usable|-|-|-", "No Number|||unusable|-|-|Row 3: no phone number." }));
    const QString text = Report::text(byPath);
    QVERIFY2(text.contains("Guests.csv: 2 (not added)"), qPrintable(text));
    QVERIFY2(text.contains("phone: \u201CPhone\u201D"), qPrintable(text));
}

void ReportTest::runsAsTheWindowCountsThem()
{
    TestHome home;
    const QString added = QDir(home.path()).filePath("kpeoplevcard");
    writeCollections(home, added);
    writeSettings({ added });
    ManualClock clock(kNow);
    ContactsService contacts(std::make_unique<VCardContactStore>(AppFolder::contactsFolder()));
    QString friends;
    for (const QJsonValue &v : Report(contacts, nullptr, clock).gather().value("lists").toArray()) {
        if (v.toObject().value("name").toString() == QLatin1String("Close Friends"))
            friends = v.toObject().value("id").toString();
    }
    QVERIFY(!friends.isEmpty());
    AppConfig c = AppConfig::load(AppFolder::configFile());
    c.selectedListId = friends;
    QVERIFY(c.save(AppFolder::configFile()));

    // Today's run of the chosen list texted Ann and Bob; Bob answered "Stop". A run of a name typed by hand
    // texted Ann earlier.
    const QString today = RunName::proposed("Close Friends", kNow);
    const auto log = [](const QString &runName, const QString &phone, const QDateTime &t, const QString &status) {
        LogEntry e;
        e.time = t;
        e.runName = runName;
        e.name = phone;
        e.phone = phone;
        e.service = "iMessage";
        e.status = status;
        QVERIFY(appendLog(e));
    };
    log("Spring party", "+15550100001", kNow.addDays(-7), "sent_unverified");
    log(today, "+15550100001", kNow.addSecs(-600), "sent");
    log(today, "+15550100002", kNow.addSecs(-540), "sent");
    {
        HistoryWriter w(home.historyFile());
        const auto insert = [&](const QString &handle, bool fromMe, const QDateTime &t, const QString &text) {
            HistoryWriter::Message m;
            m.handle = handle;
            m.fromMe = fromMe;
            m.sent = m.delivered = fromMe;
            m.line = kSender;
            m.date = HistoryTime::fromDateTime(t);
            m.text = text;
            w.insertMessage(m);
        };
        insert("+15550100001", true, kNow.addSecs(-605), "Hi Ann");
        insert("+15550100002", true, kNow.addSecs(-545), "Hi Bob");
        insert("+15550100002", false, kNow.addSecs(-300), "Stop");
    }

    const QJsonObject r = Report(contacts, nullptr, clock).gather(std::nullopt, true);
    QCOMPARE(r.value("reportFormat").toInt(), 1);
    const QJsonArray runs = r.value("runs").toArray();
    QCOMPARE(runs.size(), 2);
    const QJsonObject first = runs[0].toObject();
    QCOMPARE(first.value("runName").toString(), today);
    QCOMPARE(first.value("list").toObject(), (QJsonObject { { "id", friends }, { "name", "Close Friends" } }));
    QCOMPARE(first.value("sent").toInt(), 2);
    QCOMPARE(first.value("replied").toInt(), 1);
    // Not in optouts.json yet: counted as the window counts it after its next look.
    QCOMPARE(first.value("askedToStop").toInt(), 1);
    QCOMPARE(first.value("newest").toString(), QStringLiteral("2025-03-09T10:51:00Z"));
    const QJsonObject second = runs[1].toObject();
    QCOMPARE(second.value("runName").toString(), QStringLiteral("Spring party"));
    QVERIFY(second.value("list").isNull());
    QVERIFY(second.value("replied").isNull());
    QCOMPARE(second.value("notConfirmed").toInt(), 1);
    QVERIFY(second.value("problem").isNull());
    QVERIFY(!QFile::exists(OptOutStore::defaultPath()));

    const QString text = Report::text(r);
    for (const QString &expected : { QStringLiteral("Runs, newest first:"),
             "  \u201C" + today + "\u201D from the list \u201CClose Friends\u201D, last text 9 Mar 2025",
             QStringLiteral("      2 sent, 0 not confirmed, 0 failed, 0 skipped, 1 replied, 1 asked to stop"),
             QStringLiteral(
                 "      0 sent, 1 not confirmed, 0 failed, 0 skipped, replies not looked for, 0 asked to stop") })
        QVERIFY2(text.contains(expected), qPrintable(expected + "\n\n" + text));
    // Without --runs the report has no runs.
    QVERIFY(!Report(contacts, nullptr, clock).gather().contains("runs"));
}

QTEST_GUILESS_MAIN(ReportTest)
#include "test_report.moc"
