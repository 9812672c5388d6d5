#include <ManualClock.h>
#include <AppFolder.h>
#include <AppModel.h>
#include <Composer.h>
#include <FirstStartFlow.h>
#include <HistoryAccess.h>
#include <RecipientsController.h>
#include <RunController.h>
#include <Runner.h>
#include <TestSend.h>
#include <DemoAddressBook.h>
#include <DemoSeed.h>
#include <ModelFixture.h>
#include <QDir>
#include <QTest>
#include <SimHome.h>
#include <VCardContactStore.h>
#include <qcoro/qcorotask.h>

// The demo's address book as the application itself reads and analyses it: the lists and the people the
// demo promises, and the scenario's special people where a person trying the demo will pick them.
class DemoTest : public QObject
{
    Q_OBJECT

private slots:
    void lists_data();
    void lists();
    void historyPeopleAreInTheAddressBook();
    void scenarioPeopleAreInTheBookClub();
    void groupChatAndEmailOnlyThreads();
    void neverWritesOverAnAddressBook();

private:
    struct World
    {
        ModelFixture f;
        std::unique_ptr<AppModel> model;
    };
    static std::unique_ptr<World> openDemo();
    static QString groupID(const AppModel &m, const QString &name);
    static QStringList issues(const AppModel &m);
};

std::unique_ptr<DemoTest::World> DemoTest::openDemo()
{
    auto w = std::make_unique<World>();
    QString error;
    if (!DemoAddressBook::write(w->f.home.contactsFolder(), &error))
        qFatal("%s", qPrintable(error));
    w->model = std::make_unique<AppModel>(AppModel::Environment { &w->f.clock, &w->f.random, &w->f.scripts,
                                              &w->f.aliases, &w->f.keepAwake, &w->f.workspace },
        std::make_unique<VCardContactStore>(AppFolder::contactsFolder()));
    QCoro::waitFor(w->model->bootstrapTask());
    return w;
}

QString DemoTest::groupID(const AppModel &m, const QString &name)
{
    for (const ListInfo &g : m.recipients()->lists()) {
        if (g.name == name)
            return g.id;
    }
    return QString();
}

QStringList DemoTest::issues(const AppModel &m)
{
    QStringList out;
    for (const Recipient &r : m.recipients()->recipients()) {
        if (!r.usable)
            out << r.name + QStringLiteral(": ") + r.issue.value_or(QString());
    }
    return out;
}

void DemoTest::lists_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("people");
    QTest::addColumn<QStringList>("cantText");
    QTest::newRow("book club") << DemoAddressBook::bookClub() << 8
                               << QStringList { "Pat Quinn: No usable phone number." };
    QTest::newRow("family") << DemoAddressBook::family() << 8 << QStringList {};
    QTest::newRow("running club") << DemoAddressBook::runningClub() << 10 << QStringList {};
    QTest::newRow("neighbours") << DemoAddressBook::neighbours() << 10
                                << QStringList { "(no name): No first name on the contact.",
                                       "Grace O.: Same number as another contact in this list." };
    QTest::newRow("work") << DemoAddressBook::work() << 9 << QStringList { "Aaron Fischer: No usable phone number." };
}

void DemoTest::lists()
{
    QFETCH(QString, list);
    QFETCH(int, people);
    QFETCH(QStringList, cantText);
    auto w = openDemo();
    AppModel &m = *w->model;
    QVERIFY(m.recipients()->contactsAllowed());
    QStringList names;
    for (const ListInfo &g : m.recipients()->lists())
        names << g.name;
    QCOMPARE(names, DemoAddressBook::groupNames());

    const QString id = groupID(m, list);
    QVERIFY(!id.isEmpty());
    m.recipients()->selectList(id);
    ManualClock::drain();
    QCOMPARE(m.recipients()->recipients().size(), people);
    QCOMPARE(issues(m), cantText);
}

void DemoTest::historyPeopleAreInTheAddressBook()
{
    // The demo history's conversations are with people of the address book, under the same numbers, so the
    // screens show their threads.
    auto w = openDemo();
    AppModel &m = *w->model;
    m.recipients()->selectList(kAllContactsID);
    ManualClock::drain();
    QHash<QString, Recipient> byPhone;
    for (const Recipient &r : m.recipients()->recipients()) {
        if (r.usable)
            byPhone.insert(r.phone, r);
    }
    for (const DemoSeed::Person &p : DemoSeed::people()) {
        QVERIFY2(byPhone.contains(p.phone), qPrintable(p.phone));
        QCOMPARE(byPhone.value(p.phone).firstName, p.givenName);
    }
    // A nickname stands in for a missing first name.
    QVERIFY(std::any_of(m.recipients()->recipients().cbegin(), m.recipients()->recipients().cend(),
        [](const Recipient &r) { return r.firstName == QLatin1String("Xavi") && r.usable; }));
    QVERIFY(m.recipients()->recipients().size() >= 30);
}

void DemoTest::scenarioPeopleAreInTheBookClub()
{
    // Texting the Book Club shows everything the demo has: a fallback to SMS, a text that leaves from the
    // other line, one that never settles.
    Scenario s = DemoSeed::scenario(DemoSeed::defaultLines());
    DemoAddressBook::addScenarioRules(s);
    QVERIFY(s.recipients.size() >= 3);
    auto w = openDemo();
    AppModel &m = *w->model;
    m.recipients()->selectList(groupID(m, DemoAddressBook::bookClub()));
    ManualClock::drain();
    QSet<QString> usable;
    for (const Recipient &r : m.recipients()->recipients()) {
        if (r.usable)
            usable.insert(r.phone);
    }
    for (auto it = s.recipients.cbegin(); it != s.recipients.cend(); ++it)
        QVERIFY2(usable.contains(it.key()), qPrintable(it.key()));
    const auto rule = [&](auto pred) { return std::any_of(s.recipients.cbegin(), s.recipients.cend(), pred); };
    QVERIFY(rule([](const Scenario::Rule &r) { return r.iMessageError == 22; }));
    QVERIFY(rule([&](const Scenario::Rule &r) { return !r.line.isEmpty() && r.line != s.lines.value(0); }));
    QVERIFY(rule([](const Scenario::Rule &r) { return r.outcome == Scenario::Rule::Outcome::Never; }));
}

void DemoTest::groupChatAndEmailOnlyThreads()
{
    ModelFixture f;
    QString error;
    QVERIFY2(
        DemoSeed::seed(SimHome(f.home.path()), DemoSeed::defaultLines(), f.clock.now(), &error), qPrintable(error));
    AppModel m(AppModel::Environment { &f.clock, &f.random, &f.scripts, &f.aliases, &f.keepAwake, &f.workspace },
        std::make_unique<VCardContactStore>(DemoAddressBook::contactsFolder(f.home.path())));
    QCoro::waitFor(m.bootstrapTask());
    AppConfig c = m.config();
    c.senderNumber = DemoSeed::defaultLines().first();
    m.setConfig(c);
    m.recipients()->selectList(groupID(m, DemoAddressBook::bookClub()));
    ManualClock::drain();
    QHash<QString, Recipient> byPhone;
    for (const Recipient &r : m.recipients()->recipients())
        byPhone.insert(r.phone, r);
    // The group chat is the newest conversation of its members and on the second line, yet nobody's thread.
    for (const QString &member : DemoSeed::groupChatMembers()) {
        QVERIFY2(byPhone.contains(member), qPrintable(member));
        QCOMPARE(byPhone[member].thread->line, DemoSeed::defaultLines().first());
        QVERIFY(!byPhone[member].issue);
    }
    // Jonas is known to Messages only by his e-mail address: his thread is on the e-mail account.
    const Recipient &jonas = byPhone[QStringLiteral("+15550100114")];
    QCOMPARE(jonas.firstName, QStringLiteral("Jonas"));
    QCOMPARE(jonas.thread, (std::optional<ThreadInfo>(ThreadInfo { "iMessage", DemoSeed::emailAccount() })));
    QVERIFY(!jonas.issue);
}

void DemoTest::neverWritesOverAnAddressBook()
{
    QTemporaryDir dir;
    const QString own = dir.filePath(QStringLiteral("mine.vcf"));
    QFile f(own);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("BEGIN:VCARD\nVERSION:3.0\nFN:Me\nEND:VCARD\n");
    f.close();
    QString error;
    QVERIFY(!DemoAddressBook::write(dir.path(), &error));
    QVERIFY(error.contains(QLatin1String("already")));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { "mine.vcf" });
}

QTEST_GUILESS_MAIN(DemoTest)
#include "test_demo.moc"
