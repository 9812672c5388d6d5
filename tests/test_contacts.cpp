#include <ContactsService.h>
#include <MemoryContactStore.h>
#include <QLocale>
#include <QTest>

namespace {

QStringList names(const QList<ListInfo> &lists)
{
    QStringList out;
    for (const ListInfo &g : lists)
        out.append(g.name + '=' + QString::number(g.count));
    return out;
}

QStringList ids(const QList<StoreContact> &contacts)
{
    QStringList out;
    for (const StoreContact &c : contacts)
        out.append(c.identifier);
    return out;
}

// A store that only answers when asked, to show which path requestAccess takes.
class AskingStore : public MemoryContactStore
{
public:
    QCoro::Task<bool> requestAccess() override
    {
        ++asked;
        if (failRequest)
            throw ContactStoreError(QStringLiteral("The request failed."));
        co_return grantOnRequest;
    }
    int asked = 0;
    bool failRequest = false;
};

} // namespace

class ContactsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void requestAccess_data();
    void requestAccess();
    void groupsAreCountedAndSorted();
    void groupFailures();
    void allContactsHaveAPhone();
    void bestPhone_data();
    void bestPhone();
};

void ContactsTest::requestAccess_data()
{
    QTest::addColumn<bool>("authorized");
    QTest::addColumn<bool>("grant");
    QTest::addColumn<bool>("fail");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<int>("asked");

    QTest::newRow("already authorized: no prompt") << true << false << false << true << 0;
    QTest::newRow("granted on request") << false << true << false << true << 1;
    QTest::newRow("refused") << false << false << false << false << 1;
    QTest::newRow("request fails") << false << true << true << false << 1;
}

void ContactsTest::requestAccess()
{
    QFETCH(bool, authorized);
    QFETCH(bool, grant);
    QFETCH(bool, fail);
    auto store = std::make_unique<AskingStore>();
    AskingStore *s = store.get();
    s->authorized = authorized;
    s->grantOnRequest = grant;
    s->failRequest = fail;
    ContactsService service(std::move(store));
    QTEST(QCoro::waitFor(service.requestAccess()), "allowed");
    QTEST(s->asked, "asked");
}

void ContactsTest::groupsAreCountedAndSorted()
{
    auto store = std::make_unique<MemoryContactStore>();
    MemoryContactStore *s = store.get();
    s->add("a", "Ann", "Lee", "555 123 0001");
    s->add("b", "Bob", "Stone", ""); // no phone: counted in groups, left out of all contacts
    s->add("c", "Cy", "Young", "555 123 0003");
    s->addGroup("g1", "friends", { "a", "b" });
    s->addGroup("g2", "Work", { "c" });
    s->addGroup("g3", "Friends", { "a", "b", "c" });
    s->addGroup("g4", "Émigrés", {});
    s->addGroup("g5", "Book club", { "b" });
    s->addGroup("g6", "zoo", { "a" });
    ContactsService service(std::move(store));
    // Case-insensitive, locale-aware, stable: the two "friends" keep the store's order.
    QCOMPARE(names(service.lists()),
        (QStringList { "Book club=1", "Émigrés=0", "friends=2", "Friends=3", "Work=1", "zoo=1" }));
    QCOMPARE(service.lists()[2].id, QStringLiteral("g1"));
    QCOMPARE(ids(service.contacts("g1")), (QStringList { "a", "b" }));
    QCOMPARE(ids(service.contacts(kAllContactsID)), (QStringList { "a", "c" }));

    ContactsService empty(std::make_unique<MemoryContactStore>());
    QVERIFY(empty.lists().isEmpty());
}

void ContactsTest::groupFailures()
{
    auto store = std::make_unique<MemoryContactStore>();
    MemoryContactStore *s = store.get();
    s->add("a", "Ann", "Lee", "555 123 0001");
    s->addGroup("g1", "Broken", { "a" });
    s->addGroup("g2", "Fine", { "a" });
    s->failGroupMembers.insert("g1");
    ContactsService service(std::move(store));
    QCOMPARE(names(service.lists()), (QStringList { "Broken=0", "Fine=1" }));
    QVERIFY_THROWS_EXCEPTION(ContactStoreError, service.contacts("g1"));
    s->failGroups = true;
    QVERIFY_THROWS_EXCEPTION(ContactStoreError, service.lists());
    s->failContacts = true;
    QVERIFY_THROWS_EXCEPTION(ContactStoreError, service.allContacts());
    QVERIFY_THROWS_EXCEPTION(ContactStoreError, service.contacts(kAllContactsID));
}

void ContactsTest::allContactsHaveAPhone()
{
    auto store = std::make_unique<MemoryContactStore>();
    MemoryContactStore *s = store.get();
    s->add("a", "Ann", "Lee", "12"); // a number that does not normalise still counts as having one
    s->add("b", "Bob", "Stone", "");
    s->add("c", "Cy", "Young", "555 123 0003");
    ContactsService service(std::move(store));
    QCOMPARE(ids(service.allContacts()), (QStringList { "a", "c" }));
}

void ContactsTest::bestPhone_data()
{
    QTest::addColumn<QList<LabeledPhone>>("phones");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("label");

    const auto mobile = ContactStore::labelMobile;
    const auto iphone = ContactStore::labelIPhone;
    const auto main = ContactStore::labelMain;
    const auto home = ContactStore::labelHome;
    QTest::newRow("mobile before iPhone before main")
        << QList<LabeledPhone> { { main, "555 000 0003" }, { iphone, "555 000 0002" }, { mobile, "555 000 0001" } }
        << "+15550000001"
        << "mobile";
    QTest::newRow("iPhone before main and home")
        << QList<LabeledPhone> { { home, "555 000 0004" }, { main, "555 000 0003" }, { iphone, "555 000 0002" } }
        << "+15550000002"
        << "iPhone";
    QTest::newRow("unusable mobile does not block home")
        << QList<LabeledPhone> { { mobile, "12" }, { home, "(555) 123-4567" } } << "+15551234567"
        << "home";
    QTest::newRow("two mobiles: the first")
        << QList<LabeledPhone> { { mobile, "555 000 0001" }, { mobile, "555 000 0009" } } << "+15550000001"
        << "mobile";
    QTest::newRow("unlabelled") << QList<LabeledPhone> { { std::nullopt, "+44 20 7946 0958" } } << "+442079460958"
                                << "";
    QTest::newRow("custom label shown as written, after main")
        << QList<LabeledPhone> { { QStringLiteral("Gym"), "555 000 0007" }, { main, "555 000 0003" } } << "+15550000003"
        << "main";
    QTest::newRow("custom label") << QList<LabeledPhone> { { QStringLiteral("Gym"), "555 000 0007" } } << "+15550000007"
                                  << "Gym";
    QTest::newRow("a custom text that reads mobile is not the mobile label")
        << QList<LabeledPhone> { { QStringLiteral("Mobile"), "555 000 0007" }, { main, "555 000 0003" } }
        << "+15550000003"
        << "main";
    QTest::newRow("nothing normalises") << QList<LabeledPhone> { { mobile, "12" }, { home, "555-1234" } } << ""
                                        << "";
    QTest::newRow("no numbers") << QList<LabeledPhone> {} << ""
                                << "";
}

void ContactsTest::bestPhone()
{
    QFETCH(QList<LabeledPhone>, phones);
    QFETCH(QString, number);
    QFETCH(QString, label);
    ContactsService service(std::make_unique<MemoryContactStore>());
    StoreContact c;
    c.identifier = "x";
    c.phoneNumbers = phones;
    const auto best = service.bestPhone(c);
    QCOMPARE(best.has_value(), !number.isEmpty());
    if (best) {
        QCOMPARE(best->number, number);
        QCOMPARE(best->label, label);
    }
}

QTEST_GUILESS_MAIN(ContactsTest)
#include "test_contacts.moc"
