#include "AddressBookWriter.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

namespace {

const char *const kGroupNames[] = { "Family", "Friends", "Work", "Book club", "Neighbors", "Soccer parents",
    "College friends", "Church", "Volunteers", "Wedding guests", "Running club", "Choir", "Board", "PTA",
    "Climbing gym", "Cousins", "Kids' friends' parents", "Poker night", "Class of 2008", "Clients", "Vendors",
    "Contractors", "Doctors", "Birthday party", "Holiday cards", "Reunion", "Travel buddies", "Hiking", "Band",
    "Dog park", "Coworkers (old job)", "Startup team", "Mentors", "Interns", "Dance class", "Swim team", "Garden club",
    "Alumni", "Conference contacts", "Boat crew" };

QByteArray escapeValue(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char('\\'))
            out.append(QLatin1Char('\\'));
        out.append(c);
    }
    return out.toUtf8();
}

// Exporters fold lines longer than 75 octets: a CRLF and one space, on raw bytes (so a UTF-8 character may
// be split, as real exports do).
void appendLine(QByteArray &out, const QByteArray &line)
{
    if (line.size() <= 75) {
        out += line;
        out += "\r\n";
        return;
    }
    out += line.left(75);
    out += "\r\n";
    for (qsizetype i = 75; i < line.size(); i += 74) {
        out += ' ';
        out += line.mid(i, 74);
        out += "\r\n";
    }
}

QByteArray appleTel(const Population::Phone &ph, bool pref, int &item, QByteArray &out)
{
    const QByteArray number = ph.written.toUtf8();
    const QByteArray prefType = pref ? ";type=pref" : "";
    const QString &l = ph.label;
    if (l == QLatin1String("cell"))
        return "TEL;type=CELL;type=VOICE" + prefType + ":" + number;
    if (l == QLatin1String("iphone"))
        return "TEL;type=IPHONE;type=CELL;type=VOICE" + prefType + ":" + number;
    if (l == QLatin1String("home"))
        return "TEL;type=HOME;type=VOICE" + prefType + ":" + number;
    if (l == QLatin1String("work"))
        return "TEL;type=WORK;type=VOICE" + prefType + ":" + number;
    if (l == QLatin1String("main"))
        return "TEL;type=MAIN" + prefType + ":" + number;
    if (l == QLatin1String("none"))
        return "TEL" + prefType + ":" + number;
    ++item;
    const QByteArray group = "item" + QByteArray::number(item);
    const QByteArray label = l == QLatin1String("other") ? QByteArray("_$!<Other>!$_") : escapeValue(l);
    appendLine(out, group + ".TEL" + prefType + ":" + number);
    return group + ".X-ABLabel:" + label;
}

QByteArray googleTel(const Population::Phone &ph, int &item, QByteArray &out)
{
    const QByteArray number = ph.written.toUtf8();
    const QString &l = ph.label;
    if (l == QLatin1String("cell") || l == QLatin1String("iphone"))
        return "TEL;TYPE=CELL:" + number;
    if (l == QLatin1String("home"))
        return "TEL;TYPE=HOME:" + number;
    if (l == QLatin1String("work"))
        return "TEL;TYPE=WORK:" + number;
    if (l == QLatin1String("main"))
        return "TEL;TYPE=MAIN:" + number;
    if (l == QLatin1String("none") || l == QLatin1String("other"))
        return "TEL:" + number;
    ++item;
    const QByteArray group = "item" + QByteArray::number(item);
    appendLine(out, group + ".TEL:" + number);
    return group + ".X-ABLabel:" + escapeValue(l);
}

QByteArray photo(std::mt19937_64 &rng)
{
    QByteArray raw(std::uniform_int_distribution<int>(3000, 9000)(rng), Qt::Uninitialized);
    for (char &c : raw)
        c = char(rng());
    return raw.toBase64();
}

QByteArray personCard(const Population::Person &p, bool google, const QStringList &categories, std::mt19937_64 &rng)
{
    QByteArray out;
    appendLine(out, "BEGIN:VCARD");
    appendLine(out, "VERSION:3.0");
    if (!google)
        appendLine(out, "PRODID:-//Apple Inc.//macOS 14.4.1//EN");
    const QString fn = p.companyCard || (p.givenName.isEmpty() && p.familyName.isEmpty())
        ? p.organization
        : (p.givenName + QLatin1Char(' ') + p.familyName).trimmed();
    appendLine(out, "N:" + escapeValue(p.familyName) + ";" + escapeValue(p.givenName) + ";;;");
    appendLine(out, "FN:" + escapeValue(fn.isEmpty() ? p.nickname : fn));
    if (!p.nickname.isEmpty())
        appendLine(out, "NICKNAME:" + escapeValue(p.nickname));
    if (!p.organization.isEmpty())
        appendLine(out, "ORG:" + escapeValue(p.organization) + (google ? "" : ";"));
    int item = 0;
    for (qsizetype i = 0; i < p.emails.size(); ++i) {
        const QByteArray address = p.emails[i].toUtf8();
        if (google)
            appendLine(out, "EMAIL;TYPE=INTERNET;TYPE=" + QByteArray(i == 0 ? "HOME" : "WORK") + ":" + address);
        else
            appendLine(
                out, "EMAIL;type=INTERNET;type=" + QByteArray(i == 0 ? "HOME;type=pref" : "WORK") + ":" + address);
    }
    for (qsizetype i = 0; i < p.phones.size(); ++i)
        appendLine(out, google ? googleTel(p.phones[i], item, out) : appleTel(p.phones[i], i == 0, item, out));
    if (std::uniform_int_distribution<int>(0, 3)(rng) == 0)
        appendLine(out,
            QByteArray(google ? "ADR;TYPE=HOME" : "item" + QByteArray::number(++item) + ".ADR;type=HOME;type=pref")
                + ":;;" + QByteArray::number(std::uniform_int_distribution<int>(1, 9999)(rng))
                + " Elm Street\\nApt 4;Springfield;IL;62701;United States");
    if (std::uniform_int_distribution<int>(0, 4)(rng) == 0)
        appendLine(out, "BDAY:" + QByteArray::number(std::uniform_int_distribution<int>(1950, 2010)(rng)) + "-04-12");
    if (std::uniform_int_distribution<int>(0, 9)(rng) == 0)
        appendLine(out, "NOTE:Met at the spring fundraiser\\, likes hiking. Ask about the new job!");
    if (p.photo)
        appendLine(
            out, QByteArray(google ? "PHOTO:data:image/jpeg;base64," : "PHOTO;ENCODING=b;TYPE=JPEG:") + photo(rng));
    if (!categories.isEmpty()) {
        QByteArrayList escaped;
        for (const QString &c : categories)
            escaped.append(escapeValue(c));
        appendLine(out, "CATEGORIES:" + escaped.join(','));
    }
    if (p.companyCard)
        appendLine(out, "X-ABShowAs:COMPANY");
    if (!google) {
        appendLine(out, "UID:" + p.uid.toUtf8());
        appendLine(out, "X-ABUID:" + p.uid.toUtf8() + ":ABPerson");
        appendLine(out, "REV:2024-11-02T18:22:41Z");
    }
    appendLine(out, "END:VCARD");
    return out;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace

AddressBookWriter::AddressBookWriter(const Population &population, int people, int lists, quint64 seed)
    : m_population(population)
    , m_people(std::min<int>(people, int(population.people().size())))
    , m_lists(lists)
    , m_seed(seed)
{ }

AddressBookWriter::Summary AddressBookWriter::write(const QString &folder) const
{
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        throw std::runtime_error("cannot create " + folder.toStdString());
    for (const QString &old : dir.entryList({ QStringLiteral("*.vcf") }, QDir::Files))
        dir.remove(old);

    std::mt19937_64 rng(m_seed);
    const QList<Population::Person> &people = m_population.people();
    QList<int> apple, google;
    for (int i = 0; i < m_people; ++i)
        (people[i].google ? google : apple).append(i);

    // Group sizes fall off like real lists: a few big ones (family, work), many small ones.
    struct Group
    {
        QString name;
        QString uid;
        bool google = false;
        QList<int> members;
    };
    QList<Group> lists;
    for (int g = 0; g < m_lists; ++g) {
        Group group;
        const int base = g % int(std::size(kGroupNames));
        group.name = QString::fromUtf8(kGroupNames[base]);
        if (g >= int(std::size(kGroupNames)))
            group.name += QLatin1Char(' ') + QString::number(2000 + g / int(std::size(kGroupNames)) * 3 + base % 3);
        group.google = g % 2 == 1;
        group.uid = QString::asprintf("GROUP-%04d-%08llX", g, static_cast<unsigned long long>(rng() & 0xffffffff));
        const QList<int> &pool = group.google ? google : apple;
        const int size
            = std::clamp(int(std::lround(pool.size() * 0.3 / std::pow(g / 2 + 1, 0.9))), 3, int(pool.size()));
        QList<int> shuffled = pool;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        group.members = shuffled.mid(0, size);
        std::sort(group.members.begin(), group.members.end());
        lists.append(group);
    }
    QHash<int, QStringList> categories;
    for (const Group &g : lists) {
        if (!g.google)
            continue;
        for (int m : g.members)
            categories[m].append(g.name);
    }

    Summary summary;
    summary.lists = int(lists.size());
    QByteArray appleExport, googleExport;
    for (int i : apple) {
        const QByteArray card = personCard(people[i], false, {}, rng);
        ++summary.cards;
        // A few cards were saved one by one (AirDrop, a mail attachment).
        if (i % 97 == 5) {
            const QString name = QStringLiteral("%1 %2 %3.vcf").arg(people[i].givenName, people[i].familyName).arg(i);
            writeFile(dir.filePath(name.simplified()), card);
            summary.bytes += card.size();
            ++summary.files;
        } else {
            appleExport += card;
        }
    }
    for (const Group &g : lists) {
        if (g.google)
            continue;
        QByteArray card;
        appendLine(card, "BEGIN:VCARD");
        appendLine(card, "VERSION:3.0");
        appendLine(card, "PRODID:-//Apple Inc.//macOS 14.4.1//EN");
        appendLine(card, "N:" + escapeValue(g.name));
        appendLine(card, "FN:" + escapeValue(g.name));
        appendLine(card, "X-ADDRESSBOOKSERVER-KIND:group");
        for (int m : g.members)
            appendLine(card, "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:" + people[m].uid.toUtf8());
        appendLine(card, "REV:2024-11-02T18:22:41Z");
        appendLine(card, "UID:" + g.uid.toUtf8());
        appendLine(card, "END:VCARD");
        appleExport += card;
        ++summary.cards;
    }
    for (int i : google) {
        QStringList cats = categories.value(i);
        cats.prepend(QStringLiteral("myContacts"));
        if (i % 13 == 0)
            cats.append(QStringLiteral("starred"));
        googleExport += personCard(people[i], true, cats, rng);
        ++summary.cards;
    }
    writeFile(dir.filePath(QStringLiteral("Contacts.vcf")), appleExport);
    writeFile(dir.filePath(QStringLiteral("contacts-google.vcf")), googleExport);
    summary.files += 2;
    summary.bytes += appleExport.size() + googleExport.size();
    return summary;
}
