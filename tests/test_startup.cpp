#include <AppFolder.h>
#include <HistoryTime.h>
#include <HistoryWriter.h>
#include <ManualClock.h>
#include <ModelFixture.h>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QTimeZone>
#include <RecipientListModel.h>
#include <VCardContactStore.h>
#include <qcoro/qcorotask.h>
#include <sqlite3.h>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList groupNames(const QList<ListInfo> &lists)
{
    QStringList out;
    for (const ListInfo &g : lists)
        out.append(g.name + '=' + QString::number(g.count));
    return out;
}

} // namespace

class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void firstStartFromAnEmptyHome_data();
    void firstStartFromAnEmptyHome();
    void contactsRefused();
    void storedList_data();
    void storedList();
    void unreadableContacts();
    void startsOnTheAddressBookFolder();
    void collectionsAndAddedFoldersAreLists();
    void anUnreadableSettingsFileIsKept_data();
    void anUnreadableSettingsFileIsKept();
    void aLinkMadeAfterTheStartIsNotWrittenThrough();
    void aHistoryOfAnUnknownFormIsNotAnAccessProblem();
    void thePeopleShowBeforeTheSendingNumbers_data();
    void thePeopleShowBeforeTheSendingNumbers();
};

void StartupTest::firstStartFromAnEmptyHome_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("runName");

    QTest::newRow("midday") << QDateTime(QDate(2025, 3, 9), QTime(11, 0), QTimeZone::utc())
                            << "All Contacts 2025-03-09";
    // Half past eleven at night in UTC is already the next day in Berlin.
    QTest::newRow("local date") << QDateTime(QDate(2025, 3, 9), QTime(23, 30), QTimeZone::utc())
                                << "All Contacts 2025-03-10";
}

void StartupTest::firstStartFromAnEmptyHome()
{
    QFETCH(QDateTime, now);
    ModelFixture f;
    f.clock.setNow(now);
    f.store->add("a", "Ann", "Lee", "555 123 0001");
    f.store->add("b", "Bob", "Stone", "");
    f.store->addGroup("g", "Friends", { "a", "b" });
    AppModel &m = f.makeModel();
    QVERIFY(!QFile::exists(f.home.configFile()));
    QCoro::waitFor(m.bootstrapTask());
    QVERIFY(m.bootstrapped());
    QVERIFY(m.recipients()->contactsAllowed());
    QVERIFY(!m.history()->readable()); // no history in an empty home
    QCOMPARE(m.config().selectedListId, kAllContactsID);
    QCOMPARE(AppConfig::load(f.home.configFile()).selectedListId, kAllContactsID);
    QTEST(m.plan()->runName(), "runName");
    QCOMPARE(m.recipients()->allContactsCount(), 1);
    QCOMPARE(groupNames(m.recipients()->lists()), QStringList { "Friends=2" });
    QCOMPARE(m.recipients()->recipients().size(), 1);
    QVERIFY(m.recipients()->marksCurrent());
    QVERIFY(m.recipients()->selection().isEmpty());
    QVERIFY(!m.alert());
}

void StartupTest::contactsRefused()
{
    {
        ModelFixture f;
        f.store->authorized = false;
        f.store->add("a", "Ann", "Lee", "555 123 0001");
        f.store->addGroup("g", "Friends", { "a" });
        AppModel &m = f.makeModel();
        QCoro::waitFor(m.bootstrapTask());
        QVERIFY(m.bootstrapped());
        QVERIFY(!m.recipients()->contactsAllowed());
        QVERIFY(m.recipients()->lists().isEmpty());
        QVERIFY(m.recipients()->recipients().isEmpty());
        QCOMPARE(m.recipients()->allContactsCount(), 0);
        QVERIFY(m.plan()->runName().isEmpty());
        QVERIFY(!m.config().selectedListId);
        QVERIFY(!QFile::exists(f.home.configFile()));
    }
    {
        // Granted at the prompt: the start goes on as usual.
        ModelFixture f;
        f.store->authorized = false;
        f.store->grantOnRequest = true;
        f.store->add("a", "Ann", "Lee", "555 123 0001");
        AppModel &m = f.makeModel();
        QCoro::waitFor(m.bootstrapTask());
        QVERIFY(m.recipients()->contactsAllowed());
        QCOMPARE(m.recipients()->recipients().size(), 1);
    }
}

void StartupTest::storedList_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("runName");

    QTest::newRow("a group that still exists") << "g"
                                               << "g"
                                               << "Friends 2025-03-09";
    QTest::newRow("a group deleted since") << "gone" << kAllContactsID << "All Contacts 2025-03-09";
    QTest::newRow("all contacts") << kAllContactsID << kAllContactsID << "All Contacts 2025-03-09";
}

void StartupTest::storedList()
{
    QFETCH(QString, stored);
    ModelFixture f;
    AppConfig saved;
    saved.selectedListId = stored;
    QVERIFY(QDir().mkpath(f.home.dataFolder()));
    QVERIFY(saved.save(f.home.configFile()));
    f.store->add("a", "Ann", "Lee", "555 123 0001");
    f.store->add("b", "Bob", "Stone", "555 123 0002");
    f.store->addGroup("g", "Friends", { "a" });
    AppModel &m = f.makeModel();
    QCoro::waitFor(m.bootstrapTask());
    QTEST(*m.config().selectedListId, "chosen");
    QTEST(AppConfig::load(f.home.configFile()).selectedListId.value_or(QString()), "chosen");
    QTEST(m.plan()->runName(), "runName");
    QCOMPARE(m.recipients()->recipients().size(), m.recipients()->isAllContacts() ? 2 : 1);
}

void StartupTest::unreadableContacts()
{
    {
        ModelFixture f;
        f.store->add("a", "Ann", "Lee", "555 123 0001");
        f.store->failGroups = true;
        AppModel &m = f.makeModel();
        QCoro::waitFor(m.bootstrapTask());
        QCOMPARE(m.alert(), QStringLiteral("Couldn't read your Contacts groups: The groups could not be listed."));
        QCOMPARE(m.recipients()->allContactsCount(), 1);
        QCOMPARE(m.recipients()->recipients().size(), 1);
        QVERIFY(m.bootstrapped());
    }
    {
        ModelFixture f;
        f.store->add("a", "Ann", "Lee", "555 123 0001");
        f.store->addGroup("g", "Friends", { "a" });
        f.store->failContacts = true;
        AppModel &m = f.makeModel();
        QCoro::waitFor(m.bootstrapTask());
        // The count reads as 0 without a word; the list itself then says what failed.
        QCOMPARE(m.recipients()->allContactsCount(), 0);
        QCOMPARE(groupNames(m.recipients()->lists()), QStringList { "Friends=0" });
        QCOMPARE(m.alert(), QStringLiteral("Couldn't read that list: The address book could not be read."));
        QVERIFY(m.bootstrapped());
    }
}

void StartupTest::startsOnTheAddressBookFolder()
{
    // The application's own wiring: the vCard folder in the data folder.
    ModelFixture f;
    writeFile(QDir(f.home.contactsFolder()).filePath("export.vcf"),
        "BEGIN:VCARD\nVERSION:4.0\nUID:p1\nN:Lee;Ann;;;\nTEL;TYPE=cell:555 123 0001\nCATEGORIES:Friends\n"
        "END:VCARD\nBEGIN:VCARD\nVERSION:4.0\nUID:p2\nN:Stone;Bob;;;\nCATEGORIES:Friends,myContacts\n"
        "END:VCARD\n");
    QCOMPARE(AppFolder::contactsFolder(), f.home.contactsFolder());
    AppModel m(AppModel::Environment { &f.clock, &f.random, &f.scripts, &f.aliases, &f.keepAwake, &f.workspace },
        std::make_unique<VCardContactStore>(AppFolder::contactsFolder()));
    QCoro::waitFor(m.bootstrapTask());
    QVERIFY(m.recipients()->contactsAllowed());
    QCOMPARE(groupNames(m.recipients()->lists()), QStringList { "Friends=2" });
    QCOMPARE(m.recipients()->allContactsCount(), 1);
    QCOMPARE(m.recipients()->recipients().size(), 1);
    QCOMPARE(m.recipients()->recipients()[0].phoneLabel, QStringLiteral("mobile"));
    m.recipients()->selectList(QStringLiteral("category:Friends"));
    ManualClock::drain();
    QCOMPARE(m.plan()->runName(), QStringLiteral("Friends 2025-03-09"));
    QCOMPARE(m.recipients()->recipients().size(), 2);
    QCOMPARE(m.recipients()->recipients()[1].issue, QStringLiteral("No usable phone number."));
}

void StartupTest::collectionsAndAddedFoldersAreLists()
{
    // A vdirsyncer collection in the data folder's contacts folder, and KDE Connect's phone contacts in a
    // folder chosen in Settings: each collection is a list of the sidebar, named as its folder or its
    // displayname file.
    ModelFixture f;
    const QString kde = QDir(f.home.supportFolder()).filePath("kpeoplevcard");
    writeFile(QDir(f.home.contactsFolder()).filePath("work/w1.vcf"),
        "BEGIN:VCARD\nVERSION:3.0\nUID:w1\nN:Ode;Joy;;;\nTEL:+15550100001\nEND:VCARD\n");
    writeFile(QDir(f.home.contactsFolder()).filePath("work/displayname"), "Colleagues");
    writeFile(QDir(kde).filePath("kdeconnect-7f/p1.vcf"),
        "BEGIN:VCARD\nVERSION:3.0\nUID:p1\nN:Park;Eve;;;\nTEL:+15550100002\nEND:VCARD\n");
    AppModel m(AppModel::Environment { &f.clock, &f.random, &f.scripts, &f.aliases, &f.keepAwake, &f.workspace },
        std::make_unique<VCardContactStore>(AppFolder::contactsFolder()));
    QCoro::waitFor(m.bootstrapTask());
    QCOMPARE(groupNames(m.recipients()->lists()), QStringList { "Colleagues=1" });

    m.recipients()->addAddressBookFolder(QUrl::fromLocalFile(kde).toString());

    ManualClock::drain();
    QCOMPARE(m.config().addressBookFolders, QStringList { kde });
    QCOMPARE(AppConfig::load().addressBookFolders, QStringList { kde });
    QCOMPARE(groupNames(m.recipients()->lists()), (QStringList { "Colleagues=1", "kdeconnect-7f=1" }));
    QCOMPARE(m.recipients()->allContactsCount(), 2);
    QCOMPARE(m.recipients()->recipients().size(), 2);
    m.recipients()->selectList(m.recipients()->lists()[1].id);
    ManualClock::drain();
    QCOMPARE(m.recipients()->recipients().size(), 1);
    QCOMPARE(m.recipients()->recipients()[0].name, QStringLiteral("Eve Park"));

    // The next start reads the same folders.
    AppModel again(AppModel::Environment { &f.clock, &f.random, &f.scripts, &f.aliases, &f.keepAwake, &f.workspace },
        std::make_unique<VCardContactStore>(AppFolder::contactsFolder()));
    QCoro::waitFor(again.bootstrapTask());
    QCOMPARE(again.recipients()->selectedList()->name, QStringLiteral("kdeconnect-7f"));

    m.recipients()->removeAddressBookFolder(kde);

    ManualClock::drain();
    QCOMPARE(groupNames(m.recipients()->lists()), QStringList { "Colleagues=1" });
}

void StartupTest::anUnreadableSettingsFileIsKept_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("asLink"); // config.json a link to a file holding the bytes
    const QByteArray good
        = R"({"senderNumber":"+15550001111","templates":{"g1":"Hi {first_name}"},"termsAccepted":"1"})";
    QTest::newRow("cut short") << good.left(good.size() / 2) << false;
    QTest::newRow("a wrong type") << QByteArray(R"({"senderNumber":"+15550001111","delayMin":"30"})") << false;
    QTest::newRow("NaN") << QByteArray(R"({"senderNumber":"+15550001111","verifyWait":NaN})") << false;
    QTest::newRow("not UTF-8") << QByteArray("{\"senderNumber\":\"+1555\xFF\"}") << false;
    QTest::newRow("a link to another file") << QByteArray("my shell settings\nexport PATH=/usr/bin\n") << true;
    QTest::newRow("a dangling link") << QByteArray() << true;
}

void StartupTest::anUnreadableSettingsFileIsKept()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, asLink);
    ModelFixture f;
    const QString config = f.home.configFile();
    const QString target = QDir(f.home.path()).filePath(QStringLiteral("dotfiles/profile"));
    if (asLink) {
        if (!bytes.isEmpty())
            writeFile(target, bytes);
        QDir().mkpath(f.home.dataFolder());
        QVERIFY(QFile::link(target, config));
    } else {
        writeFile(config, bytes);
    }

    AppModel &m = f.makeModel();
    QCOMPARE(m.config(), AppConfig());
    const QStringList kept
        = QDir(f.home.dataFolder())
              .entryList({ QStringLiteral("config.json.damaged-*") }, QDir::Files | QDir::System | QDir::Hidden);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first(), QStringLiteral("config.json.damaged-20250309-120000")); // local time of the clock
    const QString keptPath = QDir(f.home.dataFolder()).filePath(kept.first());
    QCOMPARE(m.alertText(),
        QStringLiteral("Parlane couldn't read its settings file, so it started with the default settings. The old "
                       "file is kept as %1.")
            .arg(keptPath));
    if (asLink) {
        QVERIFY(QFileInfo(keptPath).isSymLink());
        QCOMPARE(QFileInfo(keptPath).symLinkTarget(), target);
    } else {
        QFile old(keptPath);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), bytes);
    }

    // The first change writes a file of its own; what the old one held, or pointed to, is untouched.
    AppConfig c = m.config();
    c.senderNumber = QStringLiteral("+15550002222");
    m.setConfig(c);
    QVERIFY(!QFileInfo(config).isSymLink());
    QCOMPARE(AppConfig::load(config).senderNumber, QStringLiteral("+15550002222"));
    if (asLink && !bytes.isEmpty()) {
        QFile t(target);
        QVERIFY(t.open(QIODevice::ReadOnly));
        QCOMPARE(t.readAll(), bytes);
    }

    // Told once: the next start reads the new file and says nothing.
    f.model.reset();
    ModelFixture again;
    AppFolder::setApplicationSupportFolder(f.home.supportFolder());
    QCOMPARE(again.makeModel().config().senderNumber, QStringLiteral("+15550002222"));
    QVERIFY(!again.model->hasAlert());
}

void StartupTest::aLinkMadeAfterTheStartIsNotWrittenThrough()
{
    ModelFixture f;
    AppModel &m = f.makeModel();
    const QString target = QDir(f.home.path()).filePath(QStringLiteral("notes.txt"));
    writeFile(target, "not settings\n");
    QDir().mkpath(f.home.dataFolder());
    QVERIFY(QFile::link(target, f.home.configFile()));
    AppConfig c = m.config();
    c.senderNumber = QStringLiteral("+15550002222");
    m.setConfig(c);
    QFile t(target);
    QVERIFY(t.open(QIODevice::ReadOnly));
    QCOMPARE(t.readAll(), QByteArray("not settings\n"));
    QVERIFY(!QFileInfo(f.home.configFile()).isSymLink());
    QCOMPARE(AppConfig::load(f.home.configFile()).senderNumber, QStringLiteral("+15550002222"));
}

void StartupTest::aHistoryOfAnUnknownFormIsNotAnAccessProblem()
{
    ModelFixture f;
    // A history that reads, from a Messages whose message table has no line column.
    {
        HistoryWriter full(f.home.historyFile());
    }
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(f.home.historyFile()).constData(), &db), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db,
                 "DROP INDEX IF EXISTS message_idx_handle_id_date; ALTER TABLE message DROP COLUMN "
                 "destination_caller_id",
                 nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);

    AppConfig c;
    c.termsAccepted = QStringLiteral("1");
    c.senderNumber = QStringLiteral("+15559876543");
    c.selectedListId = kAllContactsID;
    QDir().mkpath(f.home.dataFolder());
    QVERIFY(c.save(f.home.configFile()));
    AppModel &m = f.makeModel();
    QCoro::waitFor(m.bootstrapTask());
    const QString form = QStringLiteral(
        "This Messages history has a form Parlane doesn't know (no column message.destination_caller_id).");
    QCOMPARE(m.history()->status(), HistoryAccess::Status::UnknownForm);
    QVERIFY(!m.history()->readable());
    QVERIFY(!m.history()->needsFullDiskAccess());
    QCOMPARE(m.history()->problemText(), form);
    // No Full Disk Access advice anywhere: not the help sheet, not the preflight.
    QVERIFY(!m.firstStart()->fdaHelpVisible());
    QCOMPARE(m.runController()->preflight(), std::optional<QString>(form));
}

void StartupTest::thePeopleShowBeforeTheSendingNumbers_data()
{
    QTest::addColumn<QString>("stored"); // the sending number the settings hold
    QTest::addColumn<QString>("annBefore"); // Ann's notice while the check runs; "-" for none
    QTest::addColumn<QString>("annAfter");

    const QString onOld = QStringLiteral(
        "Your thread with them is on (555) 987-6543. Text them once by hand from (555) 123-4567 first.");
    // The check finds the one line sent from lately and chooses it: the notices follow it.
    QTest::newRow("chosen by the check") << ""
                                         << "-" << onOld;
    QTest::newRow("held by the settings") << "+15551234567" << onOld << onOld;
    // A number the history no longer shows stays chosen; the check changes nothing.
    QTest::newRow("held, not in the history")
        << "+15550004444"
        << "Your thread with them is on (555) 987-6543. Text them once by hand from (555) 000-4444 first."
        << "Your thread with them is on (555) 987-6543. Text them once by hand from (555) 000-4444 first.";
}

void StartupTest::thePeopleShowBeforeTheSendingNumbers()
{
    QFETCH(QString, stored);
    ModelFixture f;
    const qint64 now = HistoryTime::fromDateTime(f.clock.now());
    const qint64 day = qint64(86400) * 1000 * 1000 * 1000;
    {
        // Ann's thread is on a line not sent from in months; Ben's on the one the user sends from.
        HistoryWriter w(f.home.historyFile());
        HistoryWriter::Message toAnn;
        toAnn.handle = QStringLiteral("+15550001111");
        toAnn.line = QStringLiteral("+15559876543");
        toAnn.text = QStringLiteral("hi");
        toAnn.sent = true;
        toAnn.date = now - 200 * day;
        w.insertMessage(toAnn);
        HistoryWriter::Message toBen = toAnn;
        toBen.handle = QStringLiteral("+15550002222");
        toBen.line = QStringLiteral("+15551234567");
        toBen.date = now - day;
        w.insertMessage(toBen);
    }
    AppConfig c;
    c.termsAccepted = QStringLiteral("1");
    c.phoneRegion = QStringLiteral("US");
    c.senderNumber = stored;
    c.selectedListId = kAllContactsID;
    c.picks.insert(kAllContactsID, { "a", "b" });
    QDir().mkpath(f.home.dataFolder());
    QVERIFY(c.save(f.home.configFile()));
    f.store->add("a", "Ann", "Lee", "555 000 1111");
    f.store->add("b", "Ben", "Ross", "555 000 2222");
    f.store->add("c", "", "Cy", "555 000 3333"); // no first name: never texted, never looked up
    // The history check asks for the registered numbers last, on its worker: held there until the test has
    // looked at the window.
    QSemaphore held;
    f.aliases.held = &held;
    // A failing check below must not leave the worker waiting, nor a later check asking a semaphore gone.
    const auto letGo = qScopeGuard([&] {
        f.aliases.held = nullptr;
        held.release(1000);
    });
    AppModel &m = f.makeModel();
    RecipientListModel rows;
    rows.setController(m.recipients());

    auto started = m.bootstrapTask();
    QTRY_COMPARE(m.recipients()->recipients().size(), 3);
    QTRY_VERIFY(!m.recipients()->loading());
    QVERIFY(m.history()->checking());
    QVERIFY(!m.bootstrapped());
    const auto notice = [&](const QString &id) {
        for (const Recipient &r : m.recipients()->recipients()) {
            if (r.id == id)
                return r.issue.value_or(QStringLiteral("-"));
        }
        return QStringLiteral("absent");
    };
    const auto shown = [&] {
        QStringList out;
        for (int i = 0; i < rows.rowCount(); ++i)
            out.append(rows.data(rows.index(i), RecipientListModel::RecipientIdRole).toString());
        return out;
    };
    QTEST(notice("a"), "annBefore");
    const QStringList order = shown();
    QCOMPARE(order, (QStringList { "a", "b", "c" }));
    QCOMPARE(m.recipients()->selection(), (QSet<QString> { "a", "b" }));
    const int resets = rows.resets();

    held.release();
    QCoro::waitFor(std::move(started));
    QVERIFY(m.bootstrapped());
    QCOMPARE(m.config().senderNumber, stored.isEmpty() ? QStringLiteral("+15551234567") : stored);
    QTEST(notice("a"), "annAfter");
    QCOMPARE(notice("b"),
        stored == QStringLiteral("+15550004444") ? QStringLiteral(
            "Your thread with them is on (555) 123-4567. Text them once by hand from (555) 000-4444 first.")
                                                 : QStringLiteral("-"));
    QCOMPARE(shown(), order);
    QCOMPARE(rows.resets(), resets);
    QCOMPARE(m.recipients()->selection(), (QSet<QString> { "a", "b" }));
}

QTEST_GUILESS_MAIN(StartupTest)
#include "test_startup.moc"
