#include "DemoAddressBook.h"

#include "DemoSeed.h"

#include <QDir>
#include <QHash>
#include <QSaveFile>
#include <QUuid>

namespace {

// Stable identifiers, so a demo seeded twice looks the same and the group cards can name their members.
QString uuidFor(const QString &name)
{
    static const QUuid ns(QStringLiteral("{3b8f6a9e-5c1d-4f7a-9e2b-7d4c1a0f5e63}"));
    return QUuid::createUuidV5(ns, name).toString(QUuid::WithoutBraces).toUpper();
}

QString telType(const QString &label)
{
    if (label.compare(QLatin1String("iPhone"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("IPHONE");
    if (label.compare(QLatin1String("home"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("HOME");
    if (label.compare(QLatin1String("work"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("WORK");
    if (label.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("MAIN");
    return QStringLiteral("CELL");
}

// vCard 3.0 text escapes.
QString escaped(QString text)
{
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char(','), QLatin1String("\\,"));
    text.replace(QLatin1Char(';'), QLatin1String("\\;"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return text;
}

// Groups of the people in the demo history, by their number; the history's people are the address book's.
QStringList groupsOfSeedPerson(const QString &phone)
{
    static const QHash<QString, QStringList> groups {
        { QStringLiteral("+15550100101"), { DemoAddressBook::bookClub(), DemoAddressBook::family() } },
        { QStringLiteral("+15550100102"), { DemoAddressBook::runningClub(), DemoAddressBook::neighbours() } },
        { QStringLiteral("+15550100103"), { DemoAddressBook::bookClub(), DemoAddressBook::work() } },
        { QStringLiteral("+15550100104"), { DemoAddressBook::bookClub(), DemoAddressBook::work() } },
        { QStringLiteral("+15550100105"), { DemoAddressBook::family() } },
        { QStringLiteral("+15550100106"), { DemoAddressBook::bookClub(), DemoAddressBook::runningClub() } },
        { QStringLiteral("+15550100107"), { DemoAddressBook::bookClub(), DemoAddressBook::neighbours() } },
        { QStringLiteral("+15550100108"), { DemoAddressBook::runningClub(), DemoAddressBook::work() } },
    };
    return groups.value(phone, { DemoAddressBook::family() });
}

QByteArray personCard(const DemoAddressBook::Person &p)
{
    QStringList lines { QStringLiteral("BEGIN:VCARD"), QStringLiteral("VERSION:3.0") };
    lines << QStringLiteral("UID:") + p.uid;
    lines << QStringLiteral("N:%1;%2;;;").arg(escaped(p.familyName), escaped(p.givenName));
    QString shown = QStringList { p.givenName, p.familyName }.join(QLatin1Char(' ')).trimmed();
    if (shown.isEmpty())
        shown = p.nickname.isEmpty() ? p.organization : p.nickname + QLatin1Char(' ') + p.familyName;
    lines << QStringLiteral("FN:") + escaped(shown.trimmed());
    if (!p.nickname.isEmpty())
        lines << QStringLiteral("NICKNAME:") + escaped(p.nickname);
    if (!p.organization.isEmpty())
        lines << QStringLiteral("ORG:") + escaped(p.organization) + QLatin1Char(';');
    if (p.givenName.isEmpty() && p.familyName.isEmpty() && p.nickname.isEmpty())
        lines << QStringLiteral("X-ABShowAs:COMPANY");
    if (!p.phone.isEmpty())
        lines << QStringLiteral("TEL;type=%1;type=VOICE;type=pref:%2").arg(p.phoneType, p.phone);
    if (!p.email.isEmpty())
        lines << QStringLiteral("EMAIL;type=INTERNET;type=HOME;type=pref:") + p.email;
    // Categories carry the groups that have no group card of their own.
    QStringList categories;
    for (const QString &g : p.groups) {
        if (g != DemoAddressBook::bookClub() && g != DemoAddressBook::work())
            categories << escaped(g);
    }
    if (!categories.isEmpty())
        lines << QStringLiteral("CATEGORIES:") + categories.join(QLatin1Char(','));
    lines << QStringLiteral("END:VCARD");
    return (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8();
}

QList<DemoAddressBook::Person> membersOf(const QList<DemoAddressBook::Person> &people, const QString &group)
{
    QList<DemoAddressBook::Person> out;
    for (const DemoAddressBook::Person &p : people) {
        if (p.groups.contains(group))
            out << p;
    }
    return out;
}

// A group card as vCard 4 writes it.
QByteArray kindGroupCard(const QString &name, const QList<DemoAddressBook::Person> &members)
{
    QStringList lines { QStringLiteral("BEGIN:VCARD"), QStringLiteral("VERSION:4.0"), QStringLiteral("KIND:group") };
    lines << QStringLiteral("UID:urn:uuid:") + uuidFor(QStringLiteral("group:") + name);
    lines << QStringLiteral("FN:") + escaped(name);
    for (const DemoAddressBook::Person &p : members)
        lines << QStringLiteral("MEMBER:urn:uuid:") + p.uid;
    lines << QStringLiteral("END:VCARD");
    return (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8();
}

// A group card as Apple's address book exports it.
QByteArray appleGroupCard(const QString &name, const QList<DemoAddressBook::Person> &members)
{
    QStringList lines { QStringLiteral("BEGIN:VCARD"), QStringLiteral("VERSION:3.0") };
    lines << QStringLiteral("PRODID:-//Apple Inc.//macOS 14.4//EN");
    lines << QStringLiteral("N:") + escaped(name);
    lines << QStringLiteral("FN:") + escaped(name);
    lines << QStringLiteral("X-ADDRESSBOOKSERVER-KIND:group");
    for (const DemoAddressBook::Person &p : members)
        lines << QStringLiteral("X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:") + p.uid;
    lines << QStringLiteral("UID:") + uuidFor(QStringLiteral("group:") + name);
    lines << QStringLiteral("END:VCARD");
    return (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8();
}

bool writeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        *error = path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    return true;
}

} // namespace

QStringList DemoAddressBook::groupNames()
{
    return { bookClub(), family(), neighbours(), runningClub(), work() };
}

QList<DemoAddressBook::Person> DemoAddressBook::people()
{
    QList<Person> out;
    for (const DemoSeed::Person &s : DemoSeed::people()) {
        Person p;
        p.givenName = s.givenName;
        p.familyName = s.familyName;
        p.phone = s.phone;
        p.phoneType = telType(s.label);
        p.email = s.email;
        p.groups = groupsOfSeedPerson(s.phone);
        out << p;
    }

    struct Extra
    {
        const char *given;
        const char *family;
        const char *nickname;
        const char *organization;
        const char *phone;
        const char *type;
        const char *email;
        QStringList groups;
    };
    // Numbers typed the ways people type them; 555-01xx numbers are set aside for fiction.
    const Extra extras[] = {
        { "Ines", "Moreau", "", "", "+1 555 010 0113", "IPHONE", "", { bookClub() } },
        // Known to Messages only by e-mail (the demo history's e-mail-only conversation).
        { "Jonas", "Berg", "", "", "(555) 010-0114", "CELL", "jonas.berg@example.com", { bookClub(), runningClub() } },
        // An e-mail address but no phone: listed, never texted.
        { "Pat", "Quinn", "", "", "", "", "pat.quinn@example.com", { bookClub() } },
        { "Kate", "Lee", "", "", "555.010.0116", "CELL", "", { family() } },
        { "Liam", "O'Brien", "", "", "+1 (555) 010-0117", "IPHONE", "", { family() } },
        { "Maya", "Cohen", "", "", "5550100118", "CELL", "", { family() } },
        { "Noah", "Schmidt", "", "", "+15550100119", "CELL", "", { family(), neighbours() } },
        { "Olivia", "Brown", "", "", "+1 555-010-0120", "HOME", "", { family() } },
        { "Hannah", "Schultz", "", "", "(555) 010-0121", "CELL", "", { family() } },
        { "Priya", "Nair", "", "", "+1 555 010 0122", "CELL", "", { runningClub() } },
        { "Quentin", "Dubois", "", "", "+1 555 010 0123", "IPHONE", "", { runningClub() } },
        { "Rosa", "Martínez", "", "", "+1 555 010 0124", "CELL", "", { runningClub(), neighbours() } },
        { "Sven", "Larsen", "", "", "(555) 010-0125", "CELL", "", { runningClub() } },
        // Known only by a nickname: the nickname is the first name a text uses.
        { "", "Ortega", "Xavi", "", "+1 555 010 0126", "CELL", "", { runningClub() } },
        { "Ivan", "Petrov", "", "", "+1 555 010 0127", "MAIN", "", { runningClub() } },
        { "Tomás", "Silva", "", "", "+1 555 010 0128", "CELL", "", { neighbours() } },
        { "Uma", "Reddy", "", "", "+1 555 010 0129", "IPHONE", "", { neighbours() } },
        { "Victor", "Chen", "", "", "+1 555 010 0130", "CELL", "", { neighbours() } },
        { "Wendy", "Park", "", "", "+1 555 010 0131", "HOME", "", { neighbours() } },
        // A company card: a number but nobody's first name.
        { "", "", "", "Corner Bakery", "+1 555 010 0132", "WORK", "", { neighbours() } },
        { "Yara", "Haddad", "", "Haddad & Co", "+1 555 010 0133", "CELL", "", { work() } },
        { "Zoe", "Adams", "", "", "+1 555 010 0134", "IPHONE", "", { work() } },
        // Seven digits: no area code, so no number a text can go to.
        { "Aaron", "Fischer", "", "", "010-0135", "WORK", "", { work() } },
        { "Beatriz", "Costa", "", "", "+1 555 010 0136", "CELL", "", { work() } },
        { "Chloe", "Martin", "", "", "+1 555 010 0137", "CELL", "", { work() } },
        { "Felix", "Wagner", "", "", "+1 555 010 0138", "CELL", "", { work() } },
        { "Daniel", "Kim", "", "", "+1 555 010 0139", "CELL", "", {} },
        { "Emma", "Wilson", "", "", "+1 555 010 0140", "IPHONE", "", {} },
        // An old card with Grace's number: the second card with a number already listed.
        { "Grace", "O.", "", "", "+1 (555) 010-0107", "CELL", "", { neighbours() } },
    };
    for (const Extra &e : extras) {
        Person p;
        p.givenName = QString::fromUtf8(e.given);
        p.familyName = QString::fromUtf8(e.family);
        p.nickname = QString::fromUtf8(e.nickname);
        p.organization = QString::fromUtf8(e.organization);
        p.phone = QString::fromUtf8(e.phone);
        p.phoneType = QString::fromUtf8(e.type);
        p.email = QString::fromUtf8(e.email);
        p.groups = e.groups;
        out << p;
    }
    for (Person &p : out) {
        p.uid = uuidFor(
            QStringList { p.givenName, p.familyName, p.nickname, p.organization, p.phone }.join(QLatin1Char('|')));
    }
    return out;
}

void DemoAddressBook::addScenarioRules(Scenario &scenario)
{
    Scenario::Rule never = scenario.defaults;
    never.outcome = Scenario::Rule::Outcome::Never;
    scenario.recipients.insert(neverSettlesPhone(), never);
}

QString DemoAddressBook::contactsFolder(const QString &home)
{
    return QDir(home).filePath(QStringLiteral(".local/share/Parlane/contacts"));
}

bool DemoAddressBook::write(const QString &folder, QString *error)
{
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder)) {
        *error = QStringLiteral("couldn't create ") + folder;
        return false;
    }
    if (!dir.entryList({ QStringLiteral("*.vcf") }, QDir::Files).isEmpty()) {
        *error = folder + QStringLiteral(" already holds an address book");
        return false;
    }
    const QList<Person> everyone = people();
    QByteArray cards;
    for (const Person &p : everyone)
        cards += personCard(p);
    return writeFile(dir.filePath(QStringLiteral("Demo Contacts.vcf")), cards, error)
        && writeFile(dir.filePath(QStringLiteral("Book Club.vcf")),
            kindGroupCard(bookClub(), membersOf(everyone, bookClub())), error)
        && writeFile(
            dir.filePath(QStringLiteral("Work.vcf")), appleGroupCard(work(), membersOf(everyone, work())), error);
}
