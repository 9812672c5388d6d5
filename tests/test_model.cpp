#include <ManualClock.h>
#include <ModelFixture.h>
#include <PrivacySettingsAddress.h>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <Templates.h>
#include <qcoro/qcorotask.h>

namespace {

Recipient person(const QString &id, const QString &name, const QString &phone, bool usable = true,
    bool alreadySent = false, const QString &company = QString())
{
    Recipient r;
    r.id = id;
    r.name = name;
    r.firstName = name.section(QLatin1Char(' '), 0, 0);
    r.phone = phone;
    r.company = company;
    r.usable = usable;
    r.alreadySent = alreadySent;
    if (!usable)
        r.issue = QStringLiteral("No usable phone number.");
    return r;
}

QStringList ids(const QList<Recipient> &rs)
{
    QStringList out;
    for (const Recipient &r : rs)
        out.append(r.id);
    return out;
}

QList<Recipient> sampleList()
{
    return { person("a", "Ann Lee", "+15551234567", true, false, "Acme Corp"), person("b", "Bob Stone", "+15559876543"),
        person("c", "Cy Young", "", false), person("d", "Dee Jones", "+442079460958", true, true) };
}

} // namespace

class ModelTest : public QObject
{
    Q_OBJECT

private slots:
    void initialState();
    void configWritesOnlyWhenChanged();
    void selectionIsStoredPerList();
    void selectListResetsAndKeepsOtherPicks();
    void search_data();
    void search();
    void selectAllAddsOnlyEligibleShown();
    void clearSelectionRespectsFilter();
    void derivedValues();
    void proposedRunName();
    void acceptTermsRecordsTime();
    void clockFields();
    void templatesThroughTheModel();
    void systemSettingsLinks();
    void typingIsSavedOnQuit();
};

void ModelTest::initialState()
{
    ModelFixture f;
    AppModel &m = f.makeModel();
    QVERIFY(m.config() == AppConfig());
    QVERIFY(m.recipients()->contactsAllowed());
    QVERIFY(m.history()->readable());
    QVERIFY(!m.bootstrapped());
    QVERIFY(!m.alert());
    QVERIFY(!m.runner()->isActive());
    QVERIFY(!QFile::exists(f.home.configFile()));
    QVERIFY(!m.firstStart()->fdaHelpVisible());
}

void ModelTest::configWritesOnlyWhenChanged()
{
    ModelFixture f;
    AppModel &m = f.makeModel();
    QSignalSpy changed(&m, &AppModel::configChanged);
    m.setConfig(m.config());
    QVERIFY(!QFile::exists(f.home.configFile()));
    QCOMPARE(changed.count(), 0);

    AppConfig c = m.config();
    c.maxFailures = 5;
    m.setConfig(c);
    QVERIFY(QFile::exists(f.home.configFile()));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(AppConfig::load(f.home.configFile()).maxFailures, 5);

    QVERIFY(QFile::remove(f.home.configFile()));
    m.setConfig(c); // equal again: no write
    QVERIFY(!QFile::exists(f.home.configFile()));
    QCOMPARE(changed.count(), 1);
}

void ModelTest::selectionIsStoredPerList()
{
    ModelFixture f;
    AppModel &m = f.makeModel();
    m.recipients()->setSelection({ QStringLiteral("x") }); // no list chosen: kept in memory only
    QVERIFY(m.config().picks.isEmpty());

    AppConfig c = m.config();
    c.selectedListId = QStringLiteral("g1");
    m.setConfig(c);
    m.recipients()->setSelection({ QStringLiteral("a"), QStringLiteral("b") });
    QStringList stored = m.config().picks.value(QStringLiteral("g1"));
    stored.sort();
    QCOMPARE(stored, (QStringList { "a", "b" }));

    QVERIFY(QFile::remove(f.home.configFile()));
    m.recipients()->setSelection({ QStringLiteral("b"), QStringLiteral("a") }); // the same set: nothing written
    QVERIFY(!QFile::exists(f.home.configFile()));

    m.recipients()->setSelection({});
    QVERIFY(m.config().picks.contains(QStringLiteral("g1")));
    QVERIFY(m.config().picks.value(QStringLiteral("g1")).isEmpty());

    m.recipients()->setSuppressPickSave(true);
    m.recipients()->setSelection({ QStringLiteral("z") });
    m.recipients()->setSuppressPickSave(false);
    QVERIFY(m.config().picks.value(QStringLiteral("g1")).isEmpty());
}

void ModelTest::selectListResetsAndKeepsOtherPicks()
{
    ModelFixture f;
    AppModel &m = f.makeModel();
    m.recipients()->selectList(QStringLiteral("g1"));
    ManualClock::drain();
    m.recipients()->setRecipients(sampleList());
    m.recipients()->setSelection({ QStringLiteral("a") });
    m.recipients()->setSearchText(QStringLiteral("ann"));
    m.recipients()->setSelectedOnly(true);
    m.recipients()->setEditingNoteID(QStringLiteral("a"));

    m.recipients()->selectList(QStringLiteral("g2"));

    ManualClock::drain();
    QCOMPARE(*m.config().selectedListId, QStringLiteral("g2"));
    QVERIFY(m.recipients()->selection().isEmpty());
    QCOMPARE(m.config().picks.value(QStringLiteral("g1")), QStringList { QStringLiteral("a") });
    QVERIFY(!m.config().picks.contains(QStringLiteral("g2")));
    QCOMPARE(m.recipients()->searchText(), QString());
    QVERIFY(!m.recipients()->selectedOnly());
    QVERIFY(!m.recipients()->editingNoteID());

    m.recipients()->selectList(QString());

    ManualClock::drain();
    QVERIFY(!m.config().selectedListId);
    QCOMPARE(m.plan()->runName(), QStringLiteral("run 2025-03-09"));
}

void ModelTest::search_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("selectedOnly");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty shows all") << "" << false << QStringList { "a", "b", "c", "d" };
    QTest::newRow("name part with spaces, any case") << "  sTOn \t" << false << QStringList { "b" };
    QTest::newRow("company") << "acme" << false << QStringList { "a" };
    QTest::newRow("three digits match the number") << "987" << false << QStringList { "b" };
    QTest::newRow("digits with a blank inside") << "555 98" << false << QStringList { "b" };
    QTest::newRow("two digits never match a number") << "55" << false << QStringList {};
    QTest::newRow("selected only") << "" << true << QStringList { "b" };
    QTest::newRow("selected only and search") << "ann" << true << QStringList {};
}

void ModelTest::search()
{
    QFETCH(QString, query);
    QFETCH(bool, selectedOnly);
    QFETCH(QStringList, expected);
    ModelFixture f;
    AppModel &m = f.makeModel();
    m.recipients()->setRecipients(sampleList());
    m.recipients()->setSelection({ QStringLiteral("b") });
    m.recipients()->setSearchText(query);
    m.recipients()->setSelectedOnly(selectedOnly);
    QCOMPARE(ids(m.recipients()->visibleRecipients()), expected);
}

void ModelTest::selectAllAddsOnlyEligibleShown()
{
    ModelFixture f;
    AppModel &m = f.makeModel();
    m.recipients()->selectList(QStringLiteral("g1"));
    ManualClock::drain();
    m.recipients()->setRecipients(sampleList());
    m.recipients()->setSelection({ QStringLiteral("b") });
    m.recipients()->setSearchText(QStringLiteral("e")); // Ann Lee, Bob Stone, Dee Jones
    m.recipients()->selectAll();
    // Ann added; Bob stays; Dee is already sent; Cy is hidden and unusable anyway.
    QCOMPARE(m.recipients()->selection(), (QSet<QString> { "a", "b" }));
    m.recipients()->setSelection({ QStringLiteral("b") });
    m.recipients()->setSearchText(QStringLiteral("young"));
    m.recipients()->selectAll(); // only Cy shown, and Cy cannot be texted
    QCOMPARE(m.recipients()->selection(), QSet<QString> { QStringLiteral("b") });

    m.recipients()->setSearchText(QString());
    m.recipients()->selectAll();
    QCOMPARE(m.recipients()->selection(), (QSet<QString> { "a", "b" }));
}

void ModelTest::clearSelectionRespectsFilter()
{
    ModelFixture f;
    AppModel &m = f.makeModel();
    m.recipients()->selectList(QStringLiteral("g1"));
    ManualClock::drain();
    m.recipients()->setRecipients(sampleList());
    m.recipients()->setSelection({ QStringLiteral("a"), QStringLiteral("b") });
    m.recipients()->setSearchText(QStringLiteral("bob"));
    m.recipients()->clearSelection();
    QCOMPARE(m.recipients()->selection(), QSet<QString> { QStringLiteral("a") });

    m.recipients()->setSearchText(QString());
    m.recipients()->setSelection({ QStringLiteral("a"), QStringLiteral("b") });
    m.recipients()->setSelectedOnly(true);
    m.recipients()->clearSelection(); // every checked person is shown, so all go
    QVERIFY(m.recipients()->selection().isEmpty());
}

void ModelTest::derivedValues()
{
    ModelFixture f;
    AppModel &m = f.makeModel();
    QVERIFY(!m.recipients()->selectedList());
    // Choosing a list reloads the groups and the count from the address book, so it holds the same.
    for (int i = 0; i < 12; ++i)
        f.store->add(QString::number(i), QStringLiteral("P"), QString(), QStringLiteral("555 123 %1").arg(1000 + i));
    f.store->addGroup(QStringLiteral("g1"), QStringLiteral("Friends"), { "0", "1", "2", "3" });
    m.recipients()->setLists({ { QStringLiteral("g1"), QStringLiteral("Friends"), 4 } });
    m.recipients()->setAllContactsCount(12);
    m.recipients()->selectList(kAllContactsID);
    ManualClock::drain();
    QVERIFY(m.recipients()->isAllContacts());
    QCOMPARE(*m.recipients()->selectedList(), (ListInfo { kAllContactsID, kAllContactsName, 12 }));
    m.recipients()->selectList(QStringLiteral("g1"));
    ManualClock::drain();
    QCOMPARE(m.recipients()->selectedList()->name, QStringLiteral("Friends"));
    m.recipients()->selectList(QStringLiteral("gone"));
    ManualClock::drain();
    QVERIFY(!m.recipients()->selectedList());

    QList<Recipient> rs = sampleList();
    rs[0].issue = QStringLiteral("New thread. Your iPhone uses their preferred line, or your default line.");
    rs[1].issue = QStringLiteral(
        "Your thread with them is on (555) 000-0000. Text them once by hand from (555) 111-1111 first.");
    m.recipients()->setRecipients(rs);
    QCOMPARE(m.recipients()->needsAttention(), 2); // the line notice and the unusable person, not the new-thread notice

    // The help comes up by itself only after the terms, start-up, Contacts access and a failed history check.
    m.history()->setAccess((false) ? HistoryAccess::Status::Ok : HistoryAccess::Status::NoAccess);
    QVERIFY(!m.firstStart()->fdaHelpVisible());
    m.firstStart()->acceptTerms();
    m.setBootstrapped(true);
    QVERIFY(m.firstStart()->fdaHelpVisible());
    m.firstStart()->setSkippedFDAHelp(true);
    QVERIFY(!m.firstStart()->fdaHelpVisible());
    m.firstStart()->setShowingFDAHelp(true);
    QVERIFY(m.firstStart()->fdaHelpVisible());
}

void ModelTest::proposedRunName()
{
    ModelFixture f;
    AppModel &m = f.makeModel();
    f.store->addGroup(QStringLiteral("g1"), QStringLiteral("Friends"), {});
    m.recipients()->setLists({ { QStringLiteral("g1"), QStringLiteral("Friends"), 4 } });
    QCOMPARE(m.recipients()->proposedRunName(), QStringLiteral("run 2025-03-09"));
    m.recipients()->selectList(QStringLiteral("g1"));
    ManualClock::drain();
    QCOMPARE(m.plan()->runName(), QStringLiteral("Friends 2025-03-09"));
    // The date is the local one: 23:30 UTC is already the next day in Berlin.
    f.clock.setNow(QDateTime(QDate(2025, 3, 9), QTime(23, 30), QTimeZone::utc()));
    QCOMPARE(m.recipients()->proposedRunName(), QStringLiteral("Friends 2025-03-10"));
}

void ModelTest::acceptTermsRecordsTime()
{
    ModelFixture f;
    AppModel &m = f.makeModel();
    m.firstStart()->acceptTerms();
    QCOMPARE(m.config().termsAccepted, QStringLiteral("1"));
    QCOMPARE(AppConfig::dateFromReference(*m.config().termsAcceptedAt), f.clock.now());
    QCOMPARE(AppConfig::load(f.home.configFile()), m.config());
}

void ModelTest::clockFields()
{
    ModelFixture f;
    AppModel &m = f.makeModel();
    const QDateTime start = m.timeValue(AppModel::ClockField::sendingStart);
    QCOMPARE(start.toLocalTime().time(), QTime(10, 0));
    QCOMPARE(start.toLocalTime().date(), f.clock.now().toLocalTime().date());

    AppConfig c = m.config();
    c.sendingEnd = QStringLiteral("nonsense");
    m.setConfig(c);
    QCOMPARE(m.timeValue(AppModel::ClockField::sendingEnd).toLocalTime().time(), QTime(10, 0));

    m.setTime(QDateTime(QDate(2025, 3, 9), QTime(9, 5, 42)), AppModel::ClockField::sendingStart);
    QCOMPARE(m.config().sendingStart, QStringLiteral("09:05"));
    m.setTime(QDateTime(QDate(2025, 3, 9), QTime(21, 30)), AppModel::ClockField::sendingEnd);
    QCOMPARE(m.config().sendingEnd, QStringLiteral("21:30"));
    QCOMPARE(AppConfig::load(f.home.configFile()).sendingStart, QStringLiteral("09:05"));
}

void ModelTest::templatesThroughTheModel()
{
    ModelFixture f;
    AppModel &m = f.makeModel();
    QCOMPARE(m.composer()->templateText(), QString());
    m.composer()->setTemplate(QStringLiteral("ignored"));
    QVERIFY(m.config().templates.isEmpty());

    m.recipients()->selectList(QStringLiteral("g1"));

    ManualClock::drain();
    QCOMPARE(m.composer()->templateText(), defaultTemplate());
    QVERIFY(m.composer()->isPersonalised());
    m.recipients()->setRecipients(sampleList());
    m.recipients()->refreshTexts();
    QVERIFY(m.recipients()->recipients()[0].text.startsWith(QStringLiteral("Hey Ann!"))
        || m.recipients()->recipients()[0].text.startsWith(QStringLiteral("Ann! I've got")));
    QCOMPARE(m.recipients()->recipients()[2].text, QString()); // not usable

    QSignalSpy texts(m.recipients(), &RecipientsController::recipientTextsChanged);
    QSignalSpy reset(m.recipients(), &RecipientsController::recipientsChanged);
    m.composer()->setTemplate(QStringLiteral("Hi {first_name}!{custom_note}"));
    QCOMPARE(m.config().templates.value(QStringLiteral("g1")), QStringLiteral("Hi {first_name}!{custom_note}"));
    QCOMPARE(m.recipients()->recipients()[1].text, QStringLiteral("Hi Bob!"));
    QCOMPARE(texts.count(), 1);
    QCOMPARE(reset.count(), 0); // typing never rebuilds the list

    m.composer()->setNote(QStringLiteral("  See you Friday. "), QStringLiteral("b"));
    QCOMPARE(m.recipients()->recipients()[1].text, QStringLiteral("Hi Bob! See you Friday."));
    QCOMPARE(m.recipients()->recipients()[0].text, QStringLiteral("Hi Ann!"));
    // Typing is saved within half a second, not at every key.
    QVERIFY(!AppConfig::load(f.home.configFile()).notes.contains(QStringLiteral("b")));
    f.clock.advance(Settings::kCoalesceWindow);
    QCOMPARE(
        AppConfig::load(f.home.configFile()).notes.value(QStringLiteral("b")), QStringLiteral("  See you Friday. "));
    m.composer()->setNote(QString(), QStringLiteral("b"));
    QVERIFY(!m.config().notes.contains(QStringLiteral("b")));
    QCOMPARE(m.recipients()->recipients()[1].text, QStringLiteral("Hi Bob!"));

    m.composer()->setTemplate(QString()); // an empty template stays empty; the default does not come back
    QCOMPARE(m.composer()->templateText(), QString());
    QCOMPARE(m.recipients()->recipients()[1].text, QString());
    m.recipients()->selectList(QStringLiteral("g2"));
    ManualClock::drain();
    QCOMPARE(m.composer()->templateText(), defaultTemplate());
}

void ModelTest::systemSettingsLinks()
{
    ModelFixture f;
    AppModel &m = f.makeModel();
    m.openFullDiskAccessSettings();
    m.openContactsSettings();
    m.openSettingsWindow();
    QCOMPARE(f.workspace.urls.size(), 2);
    // The panes of the system the tests run on (the older form off a Mac).
    const QOperatingSystemVersion system = QOperatingSystemVersion::current();
    QCOMPARE(f.workspace.urls[0].toString(), privacySettingsAddress(QStringLiteral("Privacy_AllFiles"), system));
    QCOMPARE(f.workspace.urls[1].toString(), privacySettingsAddress(QStringLiteral("Privacy_Contacts"), system));
    QCOMPARE(f.workspace.settingsRaised, 1);
}

void ModelTest::typingIsSavedOnQuit()
{
    const QString message = QStringLiteral("See you all Sunday at noon.");
    {
        ModelFixture f;
        AppModel &m = f.makeModel();
        AppConfig c = m.config();
        c.selectedListId = QStringLiteral("g1");
        m.setConfig(c);
        m.composer()->setTemplate(message);
        QVERIFY(m.settings().writePending());
        m.quitApplication();
        QCOMPARE(f.workspace.quits, 1);
        QCOMPARE(AppConfig::load(f.home.configFile()).templates.value(QStringLiteral("g1")), message);
        // A later write of the coalescing window finds nothing left to do.
        f.clock.advance(Settings::kCoalesceWindow);
        QCOMPARE(AppConfig::load(f.home.configFile()).templates.value(QStringLiteral("g1")), message);
    }
    {
        // However the model goes (the event loop ended without the Quit command), the note is written.
        ModelFixture f;
        AppModel &m = f.makeModel();
        m.composer()->setNote(message, QStringLiteral("a"));
        const QString file = f.home.configFile();
        f.model.reset();
        QCOMPARE(AppConfig::load(file).notes.value(QStringLiteral("a")), message);
    }
}

QTEST_GUILESS_MAIN(ModelTest)
#include "test_model.moc"
