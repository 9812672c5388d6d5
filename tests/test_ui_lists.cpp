#include <AppModel.h>
#include <Composer.h>
#include <FirstStartFlow.h>
#include <HistoryAccess.h>
#include <ListsModel.h>
#include <ModelFixture.h>
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <RecipientListModel.h>
#include <RecipientsController.h>
#include <RunController.h>
#include <Runner.h>
#include <ScreenTexts.h>
#include <TestSend.h>

namespace {

Recipient person(const QString &id, const QString &name, const QString &phone, bool usable = true)
{
    Recipient r;
    r.id = id;
    r.name = name;
    r.firstName = name.section(QLatin1Char(' '), 0, 0);
    r.phone = phone;
    r.phoneLabel = QStringLiteral("Mobile");
    r.usable = usable;
    if (!usable)
        r.issue = QStringLiteral("No usable phone number.");
    return r;
}

QStringList column(const QAbstractItemModel &m, int role)
{
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i)
        out.append(m.data(m.index(i, 0), role).toString());
    return out;
}

// The rows a dataChanged signal covered, over every signal a spy caught.
QList<int> touchedRows(const QSignalSpy &spy)
{
    QList<int> rows;
    for (const QList<QVariant> &args : spy) {
        for (int r = args.at(0).toModelIndex().row(); r <= args.at(1).toModelIndex().row(); ++r)
            rows.append(r);
    }
    return rows;
}

struct ListWorld
{
    ModelFixture f;
    AppModel *model = nullptr;
    RecipientListModel rows;
    QAbstractItemModelTester tester { &rows, QAbstractItemModelTester::FailureReportingMode::QtTest };

    ListWorld()
    {
        AppConfig c;
        c.selectedListId = QStringLiteral("g");
        c.senderNumber = QStringLiteral("+15559876543");
        c.templates.insert(QStringLiteral("g"), QStringLiteral("Hello"));
        QDir().mkpath(f.home.dataFolder());
        c.save(f.home.configFile());
        model = &f.makeModel();
        rows.setController(model->recipients());

        Recipient ben = person("b", "Ben Carter", "+15551230002");
        ben.thread = ThreadInfo { QStringLiteral("iMessage"), QStringLiteral("+15550104477") };
        Recipient ana = person("a", "Ana Souza", "+15551230001");
        ana.thread = ThreadInfo { QStringLiteral("iMessage"), QStringLiteral("+15559876543") };
        Recipient acme = person("x", "(no name)", "+15551230004", false);
        acme.company = QStringLiteral("Acme");
        Recipient eva = person("e", "Eva Lindqvist", "+15551230006");
        eva.thread = ThreadInfo { QStringLiteral("iMessage"), QStringLiteral("me@icloud.com") };
        eva.company = QStringLiteral("Eva Lindqvist");
        model->recipients()->setRecipients({ ana, acme, ben, eva });
        model->recipients()->refreshTexts();
    }
};

} // namespace

class UiListsTest : public QObject
{
    Q_OBJECT

private slots:
    void rowsShowUsablePeopleFirst();
    void keystrokeUpdatesRowsInPlace();
    void checksAndNotesTouchOnlyTheirRow();
    void filterChangesResetTheList();
    void senderNumberDecidesTheThreadLook();
    void sidebarRows();
    void screenTexts_data();
    void screenTexts();
    void runStatus_data();
    void runStatus();
};

void UiListsTest::rowsShowUsablePeopleFirst()
{
    ListWorld w;
    QCOMPARE(column(w.rows, RecipientListModel::RecipientIdRole), QStringList({ "a", "b", "e", "x" }));
    QCOMPARE(w.rows.cantTextCount(), 1);
    QCOMPARE(w.rows.peopleCount(), 4);
    QCOMPARE(
        column(w.rows, RecipientListModel::SectionRole), QStringList({ "usable", "usable", "usable", "cantText" }));
    // "(no name)" shows the company, which is then not repeated; a company equal to the name neither.
    QCOMPARE(column(w.rows, RecipientListModel::DisplayNameRole),
        QStringList({ "Ana Souza", "Ben Carter", "Eva Lindqvist", "Acme" }));
    QCOMPARE(column(w.rows, RecipientListModel::CompanyRole), QStringList({ "", "", "", "" }));
    // "Mobile" is the default and not shown, in any letter case.
    QCOMPARE(column(w.rows, RecipientListModel::PhoneLabelRole), QStringList({ "", "", "", "" }));
    QCOMPARE(column(w.rows, RecipientListModel::PhoneRole),
        QStringList({ "(555) 123-0001", "(555) 123-0002", "(555) 123-0006", "(555) 123-0004" }));
}

void UiListsTest::keystrokeUpdatesRowsInPlace()
{
    ListWorld w;
    QSignalSpy resets(&w.rows, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&w.rows, &QAbstractItemModel::dataChanged);
    // Without a placeholder nobody's text is shown, so nothing to update yet.
    QCOMPARE(column(w.rows, RecipientListModel::TextRole), QStringList({ "", "", "", "" }));

    w.model->composer()->setTemplate(QStringLiteral("Hi {first_name}"));
    QCOMPARE(resets.count(), 0);
    // Acme can't be texted and has no text: its row stays as it was.
    QCOMPARE(touchedRows(changes), QList<int>({ 0, 1, 2 }));
    QCOMPARE(column(w.rows, RecipientListModel::TextRole), QStringList({ "Hi Ana", "Hi Ben", "Hi Eva", "" }));

    changes.clear();
    w.model->composer()->setTemplate(QStringLiteral("Hi {first_name}!"));
    QCOMPARE(touchedRows(changes), QList<int>({ 0, 1, 2 }));

    // A change that renders the same texts still shows what follows from the message itself (here: the
    // note placeholder makes it personal and offers notes), once the event loop runs.
    w.model->composer()->setTemplate(QStringLiteral("Hello"));
    QCoreApplication::processEvents();
    changes.clear();
    w.model->composer()->setTemplate(QStringLiteral("Hello{custom_note}"));
    QCoreApplication::processEvents();
    QCOMPARE(column(w.rows, RecipientListModel::TextRole), QStringList({ "Hello", "Hello", "Hello", "" }));
    QVERIFY(w.rows.data(w.rows.index(0), RecipientListModel::OffersNoteRole).toBool());
    QCOMPARE(touchedRows(changes), QList<int>({ 0, 1, 2 }));
    QCOMPARE(resets.count(), 0);
}

void UiListsTest::checksAndNotesTouchOnlyTheirRow()
{
    ListWorld w;
    w.model->composer()->setTemplate(QStringLiteral("Hi {first_name}{custom_note}"));
    QSignalSpy resets(&w.rows, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&w.rows, &QAbstractItemModel::dataChanged);

    w.model->recipients()->setSelected(QStringLiteral("b"), true);
    QCOMPARE(touchedRows(changes), QList<int>({ 1 }));
    QVERIFY(w.rows.data(w.rows.index(1), RecipientListModel::CheckedRole).toBool());

    changes.clear();
    w.model->recipients()->setEditingNoteIDText(QStringLiteral("e"));
    QCOMPARE(touchedRows(changes), QList<int>({ 2 }));
    QVERIFY(w.rows.data(w.rows.index(2), RecipientListModel::NoteOpenRole).toBool());
    QVERIFY(!w.rows.data(w.rows.index(2), RecipientListModel::OffersNoteRole).toBool());
    QVERIFY(w.rows.data(w.rows.index(0), RecipientListModel::OffersNoteRole).toBool());

    changes.clear();
    w.model->composer()->setNote(QStringLiteral("Cake"), QStringLiteral("e"));
    QCOMPARE(touchedRows(changes), QList<int>({ 2 }));
    QCOMPARE(w.rows.data(w.rows.index(2), RecipientListModel::TextRole).toString(), QStringLiteral("Hi Eva Cake"));
    QCOMPARE(resets.count(), 0);
}

void UiListsTest::filterChangesResetTheList()
{
    ListWorld w;
    QSignalSpy resets(&w.rows, &QAbstractItemModel::modelReset);
    w.model->recipients()->setSearchText(QStringLiteral("ben"));
    QCOMPARE(resets.count(), 1);
    QCOMPARE(column(w.rows, RecipientListModel::RecipientIdRole), QStringList({ "b" }));
    QCOMPARE(w.rows.cantTextCount(), 0);
    QCOMPARE(w.rows.peopleCount(), 4);

    // In "Selected", a check changes who is shown.
    w.model->recipients()->setSearchText(QString());
    w.model->recipients()->setSelectedOnly(true);
    QCOMPARE(w.rows.count(), 0);
    w.model->recipients()->setSelected(QStringLiteral("a"), true);
    QCOMPARE(column(w.rows, RecipientListModel::RecipientIdRole), QStringList({ "a" }));
}

void UiListsTest::senderNumberDecidesTheThreadLook()
{
    ListWorld w;
    auto matches = [&] {
        QList<bool> out;
        for (int i = 0; i < 3; ++i)
            out.append(w.rows.data(w.rows.index(i), RecipientListModel::ThreadMatchesRole).toBool());
        return out;
    };
    QCOMPARE(column(w.rows, RecipientListModel::ThreadTextRole),
        QStringList({ "iMessage (555) 987-6543", "iMessage (555) 010-4477", "iMessage me@icloud.com", "" }));
    // Ana on the sending number, Ben on another of the user's lines, Eva on an e-mail account.
    QCOMPARE(matches(), QList<bool>({ true, false, true }));

    QSignalSpy changes(&w.rows, &QAbstractItemModel::dataChanged);
    AppConfig c = w.model->config();
    c.senderNumber = QStringLiteral("+15550104477");
    w.model->setConfig(c);
    QCOMPARE(matches(), QList<bool>({ false, true, true }));
    QCOMPARE(touchedRows(changes), QList<int>({ 0, 1 }));

    c.senderNumber.clear();
    w.model->setConfig(c);
    QCOMPARE(matches(), QList<bool>({ true, true, true }));
}

void UiListsTest::sidebarRows()
{
    ModelFixture f;
    AppModel &m = f.makeModel();
    ListsModel lists;
    QAbstractItemModelTester tester(&lists, QAbstractItemModelTester::FailureReportingMode::QtTest);
    lists.setController(m.recipients());
    QCOMPARE(lists.count(), 1);
    QCOMPARE(lists.windowTitle(), QStringLiteral("Parlane"));
    QCOMPARE(lists.selectedRow(), -1);

    m.recipients()->setAllContactsCount(12345);
    m.recipients()->setLists({ ListInfo { QStringLiteral("g1"), QStringLiteral("Friends"), 3 },
        ListInfo { QStringLiteral("g2"), QStringLiteral("Work"), 7 } });
    QCOMPARE(column(lists, ListsModel::NameRole), QStringList({ "All Contacts", "Friends", "Work" }));
    QCOMPARE(column(lists, ListsModel::CountRole), QStringList({ "12345", "3", "7" }));
    QCOMPARE(column(lists, ListsModel::IconRole), QStringList({ "person.2", "person.3", "person.3" }));

    AppConfig c = m.config();
    c.selectedListId = QStringLiteral("g2");
    m.setConfig(c);
    QCOMPARE(lists.selectedRow(), 2);
    QCOMPARE(lists.windowTitle(), QStringLiteral("Work"));

    // A renamed group changes its row in place; the chosen list disappearing leaves no row chosen.
    QSignalSpy resets(&lists, &QAbstractItemModel::modelReset);
    m.recipients()->setLists({ ListInfo { QStringLiteral("g1"), QStringLiteral("Friends"), 3 },
        ListInfo { QStringLiteral("g2"), QStringLiteral("Colleagues"), 7 } });
    QCOMPARE(resets.count(), 0);
    QCOMPARE(lists.windowTitle(), QStringLiteral("Colleagues"));
    m.recipients()->setLists({ ListInfo { QStringLiteral("g1"), QStringLiteral("Friends"), 3 } });
    QCOMPARE(resets.count(), 1);
    QCOMPARE(lists.selectedRow(), -1);
    QCOMPARE(lists.windowTitle(), QStringLiteral("Parlane"));
}

void UiListsTest::screenTexts_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    QTest::newRow("status, no list") << ScreenTexts::statusLine(false, 0, 40, 3) << "";
    QTest::newRow("status, nobody in the list") << ScreenTexts::statusLine(true, 0, 0, 0) << "";
    QTest::newRow("status, attention") << ScreenTexts::statusLine(true, 12, 40, 3)
                                       << "12 of 40 selected \u00B7 3 need attention";
    QTest::newRow("status, one needs attention")
        << ScreenTexts::statusLine(true, 2, 8, 1) << "2 of 8 selected \u00B7 1 needs attention";
    QTest::newRow("status, no attention") << ScreenTexts::statusLine(true, 1200, 4000, 0) << "1200 of 4000 selected";
    QTest::newRow("send, nobody") << ScreenTexts::sendTitle(0) << "Send";
    QTest::newRow("send, one") << ScreenTexts::sendTitle(1) << "Send to 1\u2026";
    QTest::newRow("send, many") << ScreenTexts::sendTitle(1500) << "Send to 1500\u2026";
    QTest::newRow("hint, one version") << ScreenTexts::templateHint("Hi {first_name}")
                                       << "Insert adds a first name, a note, or another version.";
    QTest::newRow("hint, versions") << ScreenTexts::templateHint("a\n---\nb")
                                    << "Each person always gets the same version.";
    QTest::newRow("sender, none") << ScreenTexts::senderTitle("") << "Choose number";
    QTest::newRow("sender") << ScreenTexts::senderTitle("+15559876543") << "(555) 987-6543";
    QTest::newRow("can't text") << ScreenTexts::cantTextHeader(2) << "Can't text \u00B7 2";
}

void UiListsTest::screenTexts()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void UiListsTest::runStatus_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("nextIn");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("caption");
    const int idle = int(Runner::State::idle), running = int(Runner::State::running);
    const int paused = int(Runner::State::paused), done = int(Runner::State::done);
    QTest::newRow("before any run") << idle << 0 << 0 << QString() << -1 << ""
                                    << "" << false;
    QTest::newRow("sending") << running << 3 << 10 << "Ana" << 12 << ""
                             << "3 of 10 \u00B7 Sending to Ana\u2026" << false;
    QTest::newRow("waiting") << running << 4 << 10 << QString() << 37 << ""
                             << "4 of 10 \u00B7 Next in 37s" << false;
    QTest::newRow("paused") << paused << 4 << 10 << QString() << 37 << "Outside sending hours."
                            << "4 of 10 \u00B7 Outside sending hours." << false;
    QTest::newRow("done") << done << 10 << 10 << QString() << -1 << ""
                          << "10 of 10" << true;
    QTest::newRow("done with message") << done << 10 << 10 << QString() << -1 << "All sent."
                                       << "10 of 10 \u00B7 All sent." << true;
    QTest::newRow("idle with message") << idle << 0 << 0 << QString() << -1 << "Nothing left to send."
                                       << "Nothing left to send." << true;
    QTest::newRow("stopped: the count once") << done << 2 << 8 << QString() << -1 << "Stopped after 2 of 8."
                                             << "Stopped after 2 of 8." << true;
    QTest::newRow("finished: the count once") << done << 5 << 5 << QString() << -1 << "Finished. 5 of 5 processed."
                                              << "Finished. 5 of 5 processed." << true;
}

void UiListsTest::runStatus()
{
    QFETCH(int, state);
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(QString, current);
    QFETCH(int, nextIn);
    QFETCH(QString, message);
    QFETCH(QString, text);
    QFETCH(bool, caption);
    QCOMPARE(
        ScreenTexts::runStatus(state, done, total, !current.isNull(), current, nextIn >= 0, nextIn, message), text);
    const bool active = state == int(Runner::State::running) || state == int(Runner::State::paused);
    QCOMPARE(ScreenTexts::showsRunCaption(active, state, message, total, false), caption);
    // Another list, another run name: the last run's caption is not its own.
    QVERIFY(!ScreenTexts::showsRunCaption(active, state, message, total, true));
}

QTEST_GUILESS_MAIN(UiListsTest)
#include "test_ui_lists.moc"
