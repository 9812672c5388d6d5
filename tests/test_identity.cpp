#include <ManualClock.h>
#include <qcoro/qcorotask.h>
#include <AppFolder.h>
#include <IdentityUpgrade.h>
#include <ModelFixture.h>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTest>
#include <VCardContactStore.h>

// Notes and checks belong to people. The address book now knows a card without UID by what it says of whom
// it is, not by its file and place; settings stored under the old identifiers move to the same people once,
// and from then on a new export (someone new at the top, the file renamed) moves nobody's note to another.
namespace {

QByteArray card(const QByteArray &lines)
{
    return "BEGIN:VCARD\nVERSION:3.0\n" + lines + "\nEND:VCARD\n";
}

const QByteArray kAnn = card("FN:Ann Lee\nN:Lee;Ann;;;\nTEL;TYPE=CELL:+1 555-123-0001");
const QByteArray kBob = card("FN:Bob Stone\nN:Stone;Bob;;;\nTEL;TYPE=CELL:+1 555-123-0002");
const QByteArray kCy = card("FN:Cy Young\nN:Young;Cy;;;\nTEL;TYPE=CELL:+1 555-123-0003");
const QByteArray kDee = card("UID:D-1\nFN:Dee Ray\nN:Ray;Dee;;;\nTEL;TYPE=CELL:+1 555-123-0004");
// An Apple group card without a UID of its own.
const QByteArray kClub = card("X-ADDRESSBOOKSERVER-KIND:group\nFN:Club\nX-ADDRESSBOOKSERVER-MEMBER:urn:uuid:D-1");
const QByteArray kEve = card("FN:Eve Park\nN:Park;Eve;;;\nTEL;TYPE=CELL:+1 555-123-0005");
const QByteArray kZed = card("FN:Zed Adams\nN:Adams;Zed;;;\nTEL;TYPE=CELL:+1 555-123-0009");

void writeFile(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The notes as the people they belong to: name=note.
QStringList notesByName(const AppModel &m)
{
    QStringList out;
    for (const Recipient &r : m.recipients()->recipients()) {
        if (m.config().notes.contains(r.id))
            out.append(r.name + '=' + m.config().notes.value(r.id));
    }
    return out;
}

QStringList checkedNames(const AppModel &m)
{
    QStringList out;
    for (const Recipient &r : m.recipients()->recipients()) {
        if (m.recipients()->selection().contains(r.id))
            out.append(r.name);
    }
    return out;
}

} // namespace

class IdentityTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void settingsOfAnEarlierVersionFollowThePeople();
    void nothingStoredIsOverwritten();
};

void IdentityTest::settingsOfAnEarlierVersionFollowThePeople()
{
    ModelFixture f;
    const QString contacts = f.home.contactsFolder();
    writeFile(QDir(contacts).filePath("Contacts.vcf"), kAnn + kBob + kCy + kDee + kClub);
    writeFile(QDir(contacts).filePath("Work.vcf"), kEve);

    // The settings an earlier version wrote: its identifiers were file names and positions.
    AppConfig old;
    old.termsAccepted = QStringLiteral("1");
    old.notes = { { "Contacts.vcf#1", "Ann's note" }, { "Contacts.vcf#2", "Bob's note" }, { "D-1", "Dee's note" },
        { "Work.vcf#1", "Eve's note" }, { "Gone.vcf#1", "a note of a file that is gone" } };
    old.picks = { { kAllContactsID, { "Contacts.vcf#1", "Contacts.vcf#3", "D-1", "Work.vcf#1" } },
        { "Contacts.vcf#5", { "D-1" } } };
    old.templates = { { "Contacts.vcf#5", "Hi {first_name}, club night!" } };
    old.selectedListId = QStringLiteral("Contacts.vcf#5");
    QVERIFY(old.save(AppFolder::configFile()));

    AppModel m(AppModel::Environment { &f.clock, &f.random, &f.scripts, &f.aliases, &f.keepAwake, &f.workspace },
        std::make_unique<VCardContactStore>(AppFolder::contactsFolder()));
    QCoro::waitFor(m.bootstrapTask());

    // The chosen list is still the club, with its template and its check.
    QVERIFY(m.recipients()->selectedList());
    QCOMPARE(m.recipients()->selectedList()->name, QStringLiteral("Club"));
    QCOMPARE(m.composer()->templateText(), QStringLiteral("Hi {first_name}, club night!"));
    QCOMPARE(checkedNames(m), QStringList { "Dee Ray" });

    m.recipients()->selectList(kAllContactsID);

    ManualClock::drain();
    QCOMPARE(notesByName(m),
        (QStringList { "Ann Lee=Ann's note", "Bob Stone=Bob's note", "Dee Ray=Dee's note", "Eve Park=Eve's note" }));
    QCOMPARE(checkedNames(m), (QStringList { "Ann Lee", "Cy Young", "Dee Ray", "Eve Park" }));

    // The file holds the new identifiers; the note whose card is gone stays where it was.
    const AppConfig upgraded = AppConfig::load();
    QCOMPARE(upgraded, m.config());
    QCOMPARE(upgraded.notes.value("Gone.vcf#1"), QStringLiteral("a note of a file that is gone"));
    for (const QString &key : upgraded.notes.keys() + upgraded.picks.keys() + upgraded.templates.keys()
            + upgraded.picks.value(kAllContactsID)) {
        QVERIFY2(key == "Gone.vcf#1" || !key.contains(".vcf#"), qPrintable(key));
    }
    const QByteArray fileAfterUpgrade = readFile(AppFolder::configFile());

    // Exported again with someone new at the top, the other file renamed: every note and check stays
    // with its person, and nothing needs writing.
    QVERIFY(QFile::remove(QDir(contacts).filePath("Work.vcf")));
    writeFile(QDir(contacts).filePath("Contacts.vcf"), kZed + kAnn + kBob + kCy + kDee + kClub);
    writeFile(QDir(contacts).filePath("Work (1).vcf"), kEve);
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QCOMPARE(m.recipients()->recipients().size(), 6);
    QCOMPARE(notesByName(m),
        (QStringList { "Ann Lee=Ann's note", "Bob Stone=Bob's note", "Dee Ray=Dee's note", "Eve Park=Eve's note" }));
    QCOMPARE(checkedNames(m), (QStringList { "Ann Lee", "Cy Young", "Dee Ray", "Eve Park" }));
    QCOMPARE(readFile(AppFolder::configFile()), fileAfterUpgrade);
}

void IdentityTest::nothingStoredIsOverwritten()
{
    // A note and a template already stored under a new identifier keep it; the old entries stay under
    // their old keys rather than overwrite them. Checks of the same person under both names count once.
    const QHash<QString, QString> former { { "a.vcf#1", "card:ann" }, { "a.vcf#2", "card:club" } };
    AppConfig c;
    c.notes = { { "a.vcf#1", "older" }, { "card:ann", "newer" } };
    c.templates = { { "a.vcf#2", "older" }, { "card:club", "newer" } };
    c.picks = { { "a.vcf#2", { "a.vcf#1", "card:ann", "P-9" } } };
    const auto upgraded = withCurrentIdentifiers(c, former);
    QVERIFY(upgraded);
    QCOMPARE(upgraded->notes, (QMap<QString, QString> { { "a.vcf#1", "older" }, { "card:ann", "newer" } }));
    QCOMPARE(upgraded->templates, (QMap<QString, QString> { { "a.vcf#2", "older" }, { "card:club", "newer" } }));
    QCOMPARE(upgraded->picks, (QMap<QString, QStringList> { { "card:club", { "card:ann", "P-9" } } }));

    // Once carried over, there is nothing more to do.
    AppConfig picksOnly;
    picksOnly.picks = c.picks;
    const auto once = withCurrentIdentifiers(picksOnly, former);
    QVERIFY(once);
    QVERIFY(!withCurrentIdentifiers(*once, former));
}

QTEST_GUILESS_MAIN(IdentityTest)
#include "test_identity.moc"
