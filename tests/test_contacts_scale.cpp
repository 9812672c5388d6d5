#include <AppFolder.h>
#include <ContactsService.h>
#include <HistoryWriter.h>
#include <MessagesDB.h>
#include <ModelFixture.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <VCardContactStore.h>
#include <qcoro/qcorotask.h>

// A large address book as real exports make it: 5,000 people in 100 groups (each person in two), with
// grouped labels, e-mail addresses and now and then a photo; and a history with conversations for many of
// them. Prints what loading takes; the bounds only catch a load gone badly wrong.
namespace {

constexpr int kPeople = 5000;
constexpr int kGroups = 100;

QString uid(int i)
{
    return QStringLiteral("person-%1").arg(i, 5, 10, QLatin1Char('0'));
}

QString phone(int i)
{
    return QStringLiteral("+1555%1").arg(1000000 + i, 7, 10, QLatin1Char('0'));
}

QByteArray personCard(int i)
{
    static const char *const given[] = { "Ann", "Bob", "Cy", "Dee", "Émile", "Fay", "Gus", "Hana", "Ivo", "Jo" };
    static const char *const family[] = { "Lee", "Stone", "Young", "Jones", "Öztürk", "Nguyen", "Smith", "Kim" };
    QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid(i).toUtf8() + "\r\nN:" + family[i % 8] + ";"
        + given[i % 10] + ";;;\r\nFN:" + given[i % 10] + " " + family[i % 8] + "\r\n";
    card += "item1.TEL;type=CELL;type=VOICE;type=pref:" + phone(i).toUtf8() + "\r\nitem1.X-ABLabel:_$!<Mobile>!$_\r\n";
    card += "TEL;type=HOME:(555) 200-" + QByteArray::number(1000 + i % 9000) + "\r\n";
    card += "EMAIL;type=INTERNET:p" + QByteArray::number(i) + "@example.com\r\n";
    if (i % 7 == 0)
        card += "ORG:Company " + QByteArray::number(i % 50) + ";\r\n";
    if (i % 10 == 0) {
        card += "PHOTO;ENCODING=b;TYPE=JPEG:";
        for (int line = 0; line < 60; ++line)
            card += (line ? " " : "") + QByteArray(74, 'A' + line % 26) + "\r\n";
    }
    card += "END:VCARD\r\n";
    return card;
}

QByteArray groupCard(int g)
{
    QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Group " + QByteArray::number(g) + "\r\nFN:Group "
        + QByteArray::number(g) + "\r\nX-ADDRESSBOOKSERVER-KIND:group\r\nUID:group-" + QByteArray::number(g) + "\r\n";
    for (int i = 0; i < kPeople; ++i) {
        if (i % kGroups == g || (i * 7 + 3) % kGroups == g)
            card += "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:" + uid(i).toUtf8() + "\r\n";
    }
    return card + "END:VCARD\r\n";
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

qint64 timed(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.elapsed();
}

} // namespace

class ContactsScaleTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void layouts_data();
    void layouts();
    void manyAddedFoldersReadInLinearTime();
};

void ContactsScaleTest::layouts_data()
{
    QTest::addColumn<bool>("filePerCard");
    QTest::newRow("one export file") << false;
    QTest::newRow("one file per card") << true;
}

void ContactsScaleTest::layouts()
{
    QFETCH(bool, filePerCard);
    ModelFixture f;
    QVERIFY(QDir().mkpath(f.home.contactsFolder()));
    const QDir folder(f.home.contactsFolder());
    if (filePerCard) {
        for (int i = 0; i < kPeople; ++i)
            writeFile(folder.filePath(uid(i) + ".vcf"), personCard(i));
        for (int g = 0; g < kGroups; ++g)
            writeFile(folder.filePath(QStringLiteral("group-%1.vcf").arg(g)), groupCard(g));
    } else {
        QByteArray all;
        for (int i = 0; i < kPeople; ++i)
            all += personCard(i);
        for (int g = 0; g < kGroups; ++g)
            all += groupCard(g);
        writeFile(folder.filePath("contacts.vcf"), all);
    }
    {
        HistoryWriter history(f.home.historyFile());
        for (int i = 0; i < kPeople; i += 2) {
            HistoryWriter::Message m;
            m.handle = phone(i);
            m.line = i % 6 == 0 ? QStringLiteral("+15559876543") : QStringLiteral("+15551234567");
            m.text = QStringLiteral("hello");
            m.date = qint64(i) * 1000000000;
            m.sent = true;
            history.insertMessage(m);
        }
    }

    AppModel m(AppModel::Environment { &f.clock, &f.random, &f.scripts, &f.aliases, &f.keepAwake, &f.workspace },
        std::make_unique<VCardContactStore>(AppFolder::contactsFolder()));
    AppConfig c = m.config();
    c.senderNumber = QStringLiteral("+15551234567");
    c.selectedListId = kAllContactsID;
    m.setConfig(c);

    QList<ListInfo> lists;
    const qint64 coldGroups = timed([&] { lists = m.contacts().lists(); });
    const qint64 warmGroups = timed([&] { lists = m.contacts().lists(); });
    QCOMPARE(lists.size(), kGroups);
    QCOMPARE(lists.first().name, QStringLiteral("Group 0"));
    QCOMPARE(lists.first().count, 100);
    const qint64 warmAll = timed([&] { QCOMPARE(m.contacts().allContacts().size(), kPeople); });

    // The history's part of a load: one conversation lookup per person.
    const qint64 lookups = timed([&] {
        MessagesDB db;
        for (int i = 0; i < kPeople; ++i)
            db.thread(phone(i), { QStringLiteral("p%1@example.com").arg(i) });
    });
    const qint64 loadAll = timed([&] { QCoro::waitFor(m.recipients()->loadRecipientsTask()); });
    QCOMPARE(m.recipients()->recipients().size(), kPeople);
    QCOMPARE(m.recipients()->allContactsCount(), kPeople);
    QCOMPARE(m.recipients()->lists().size(), kGroups);
    int notices = 0;
    for (const Recipient &r : m.recipients()->recipients())
        notices += r.issue && r.issue->startsWith(QLatin1String("Your thread")) ? 1 : 0;
    QCOMPARE(notices, (kPeople + 5) / 6);

    c.selectedListId = QStringLiteral("group-42");
    m.setConfig(c);
    const qint64 loadGroup = timed([&] { QCoro::waitFor(m.recipients()->loadRecipientsTask()); });
    QCOMPARE(m.recipients()->recipients().size(), 100);

    qInfo("%s: groups() first %lld ms (parsing the folder), again %lld ms; allContacts() %lld ms; "
          "loadRecipients() all %lld ms (of which about %lld ms are the %d conversation lookups), one group %lld ms",
        QTest::currentDataTag(), coldGroups, warmGroups, warmAll, loadAll, lookups, kPeople, loadGroup);
    QVERIFY2(warmGroups < 2000, "listing the groups again should not read the files again");
    QVERIFY2(loadAll < 20000, "loading 5,000 people should take seconds at most");
}

void ContactsScaleTest::manyAddedFoldersReadInLinearTime()
{
    // A hand-edited settings file can list tens of thousands of folders, most of them not there, many twice
    // (the store's own folder among them): each is read once, and reading them all takes moments.
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("own"))) && QDir().mkpath(dir.filePath(QStringLiteral("added"))));
    writeFile(dir.filePath(QStringLiteral("own/ann.vcf")), personCard(1));
    writeFile(dir.filePath(QStringLiteral("added/bob.vcf")), personCard(2));
    QStringList folders;
    for (int i = 0; i < 80000; ++i)
        folders.append(dir.filePath(QStringLiteral("gone/%1").arg(i)));
    folders += { dir.filePath(QStringLiteral("added")), dir.filePath(QStringLiteral("own")),
        dir.filePath(QStringLiteral("added/")), dir.filePath(QStringLiteral("own/../added")) };
    folders += folders.mid(0, 40000);
    VCardContactStore store(dir.filePath(QStringLiteral("own")), folders);
    QList<StoreContact> people;
    const qint64 ms = timed([&] { people = store.allContacts(); });
    qInfo("%lld added folders read in %lld ms", qint64(folders.size()), ms);
    QCOMPARE(people.size(), 2);
    QVERIFY2(ms < 4000, "a folder list read in quadratic time takes many seconds here");
}

QTEST_GUILESS_MAIN(ContactsScaleTest)
#include "test_contacts_scale.moc"
