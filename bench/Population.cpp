/*
 * Invents an address book of a chosen size from a seeded random engine. The constructor gets each
 * card from makePerson, which gets its numbers from makePhone; it then redraws numbers already in
 * use and now and then copies an earlier card's number on purpose. One engine is passed by
 * reference through all these steps, so adding, dropping or reordering a draw changes what follows
 * it for the same seed. strangerNumbers works on the finished book with an engine of its own and
 * returns numbers that no card holds.
 */
#include "Population.h"

#include <QSet>
#include <array>

namespace {

// Names as they occur in a real address book: mostly common English names, a good share from elsewhere,
// accents and other scripts included, so that the locale-aware sort and the UTF-8 paths do real work.
const std::array kGivenNames = {
    "James",
    "Mary",
    "Robert",
    "Patricia",
    "John",
    "Jennifer",
    "Michael",
    "Linda",
    "David",
    "Elizabeth",
    "William",
    "Barbara",
    "Richard",
    "Susan",
    "Joseph",
    "Jessica",
    "Thomas",
    "Sarah",
    "Christopher",
    "Karen",
    "Charles",
    "Lisa",
    "Daniel",
    "Nancy",
    "Matthew",
    "Betty",
    "Anthony",
    "Sandra",
    "Mark",
    "Margaret",
    "Donald",
    "Ashley",
    "Steven",
    "Kimberly",
    "Andrew",
    "Emily",
    "Paul",
    "Donna",
    "Joshua",
    "Michelle",
    "Kenneth",
    "Carol",
    "Kevin",
    "Amanda",
    "Brian",
    "Melissa",
    "George",
    "Deborah",
    "Timothy",
    "Stephanie",
    "Ronald",
    "Rebecca",
    "Jason",
    "Sharon",
    "Edward",
    "Laura",
    "Jeffrey",
    "Cynthia",
    "Ryan",
    "Dorothy",
    "Jacob",
    "Amy",
    "Nicholas",
    "Kathleen",
    "Gary",
    "Angela",
    "Eric",
    "Shirley",
    "Jonathan",
    "Emma",
    "Stephen",
    "Brenda",
    "Larry",
    "Pamela",
    "Justin",
    "Nicole",
    "Scott",
    "Anna",
    "Brandon",
    "Samantha",
    "Benjamin",
    "Katherine",
    "Samuel",
    "Christine",
    "Gregory",
    "Debra",
    "Alexander",
    "Rachel",
    "Patrick",
    "Carolyn",
    "Frank",
    "Janet",
    "Raymond",
    "Maria",
    "Jack",
    "Olivia",
    "Dennis",
    "Heather",
    "Jerry",
    "Helen",
    "Tyler",
    "Catherine",
    "Aaron",
    "Diane",
    "José",
    "Zoë",
    "Søren",
    "Chloé",
    "Mateo",
    "Lucía",
    "Sofía",
    "Nikolai",
    "Anaïs",
    "Björn",
    "Łukasz",
    "Małgorzata",
    "Jürgen",
    "François",
    "Hélène",
    "Ines",
    "Priya",
    "Arjun",
    "Ananya",
    "Rohan",
    "Wei",
    "Mei",
    "Hiroshi",
    "Yuki",
    "Min-jun",
    "Seo-yeon",
    "Oluwaseun",
    "Chiamaka",
    "Kwame",
    "Amara",
    "Fatima",
    "Omar",
    "Layla",
    "Yusuf",
    "Dmitri",
    "Olga",
    "Giulia",
    "Lorenzo",
    "Siobhán",
    "Eoin",
    "Niamh",
    "Aoife",
    "Ngozi",
    "Thandiwe",
    "Tomás",
    "Renée",
    "Noël",
    "Ægir",
    "Ólafur",
    "Đorđe",
    "Zeynep",
    "Emre",
    "Leilani",
    "Kai",
    "Mia",
    "Noah",
    "Liam",
    "Ava",
    "Isabella",
    "Ethan",
    "Harper",
    "Lucas",
    "Amelia",
    "Elijah",
    "Evelyn",
};

// Some entries hold spaces, apostrophes or letters outside ASCII. They stay as they are in the
// name, while asciiFold strips them for e-mail addresses: "O'Connor" becomes "oconnor".
const std::array kFamilyNames = {
    "Smith",
    "Johnson",
    "Williams",
    "Brown",
    "Jones",
    "Garcia",
    "Miller",
    "Davis",
    "Rodriguez",
    "Martinez",
    "Hernandez",
    "Lopez",
    "Gonzalez",
    "Wilson",
    "Anderson",
    "Thomas",
    "Taylor",
    "Moore",
    "Jackson",
    "Martin",
    "Lee",
    "Perez",
    "Thompson",
    "White",
    "Harris",
    "Sanchez",
    "Clark",
    "Ramirez",
    "Lewis",
    "Robinson",
    "Walker",
    "Young",
    "Allen",
    "King",
    "Wright",
    "Scott",
    "Torres",
    "Nguyen",
    "Hill",
    "Flores",
    "Green",
    "Adams",
    "Nelson",
    "Baker",
    "Hall",
    "Rivera",
    "Campbell",
    "Mitchell",
    "Carter",
    "Roberts",
    "Gomez",
    "Phillips",
    "Evans",
    "Turner",
    "Diaz",
    "Parker",
    "Cruz",
    "Edwards",
    "Collins",
    "Reyes",
    "Stewart",
    "Morris",
    "Morales",
    "Murphy",
    "Cook",
    "Rogers",
    "Gutierrez",
    "Ortiz",
    "Morgan",
    "Cooper",
    "Peterson",
    "Bailey",
    "Reed",
    "Kelly",
    "Howard",
    "Ramos",
    "Kim",
    "Cox",
    "Ward",
    "Richardson",
    "Watson",
    "Brooks",
    "Chavez",
    "Wood",
    "James",
    "Bennett",
    "Gray",
    "Mendoza",
    "Ruiz",
    "Hughes",
    "Price",
    "Alvarez",
    "Castillo",
    "Sanders",
    "Patel",
    "Myers",
    "Long",
    "Ross",
    "Foster",
    "Jiménez",
    "Müller",
    "Schröder",
    "Weiß",
    "Dubois",
    "Lefèvre",
    "Bernard",
    "Rossi",
    "Bianchi",
    "Kowalski",
    "Nowak",
    "Wiśniewska",
    "Novák",
    "Horváth",
    "Nielsen",
    "Jørgensen",
    "Andersson",
    "Virtanen",
    "O'Brien",
    "O'Connor",
    "MacDonald",
    "McCarthy",
    "Ó Súilleabháin",
    "van der Berg",
    "de Vries",
    "Janssens",
    "Papadopoulos",
    "Yılmaz",
    "Kaya",
    "Ivanov",
    "Petrova",
    "Kuznetsov",
    "Cohen",
    "Levi",
    "Haddad",
    "Khalil",
    "Okafor",
    "Adeyemi",
    "Mensah",
    "Sharma",
    "Gupta",
    "Singh",
    "Kumar",
    "Reddy",
    "Chen",
    "Wang",
    "Li",
    "Zhang",
    "Liu",
    "Tanaka",
    "Suzuki",
    "Takahashi",
    "Park",
    "Choi",
    "Nakamura",
    "Tran",
    "Pham",
    "da Silva",
    "Santos",
    "Oliveira",
    "Pereira",
    "Costa",
};

// Drawn independently of the given name, so a card may pair any nickname with any name.
const std::array kNicknames = { "Bobby", "Liz", "Mike", "Kate", "Jim", "Sam", "Alex", "Chris", "Jo", "Tom", "Dani",
    "Nick", "Becca", "Jen", "Pat", "Max", "Bea", "Teddy", "Gigi", "Coco", "Mo", "Ziggy", "Bubba", "Doc", "Lulu" };

// Serves both the business cards and the organization field of ordinary people.
const std::array kCompanies = { "Acme Plumbing", "Bright Smile Dental", "Corner Bakery", "City Veterinary Clinic",
    "Northside Auto Repair", "Green Leaf Landscaping", "Harbor Insurance Group", "Pinewood Realty",
    "Summit Physical Therapy", "Blue Door Salon", "Riverside Pharmacy", "Metro Cab Co.", "Sunrise Daycare",
    "Oak & Barrel", "Lakeside Yoga Studio", "Apple Store", "Dr. Patel's Office", "Hernandez & Partners LLP",
    "St. Mary's Hospital", "Tony's Pizza", "The Hair Lab", "Evergreen Tree Service", "First National Bank",
    "Golden Dragon Restaurant", "Westside Fitness" };

// Replaces the "custom" placeholder that makePerson draws from its label tables.
const std::array kCustomLabels
    = { "Gym", "Cabin", "Office direct", "Old number", "WhatsApp", "Mom's house", "Boat", "Studio", "Night line" };

const std::array kMailDomains
    = { "gmail.com", "icloud.com", "yahoo.com", "outlook.com", "hotmail.com", "me.com", "proton.me", "aol.com" };

// Kept as strings because they are joined into the number as text; makePhone and strangerNumbers
// both draw from here.
const std::array kAreaCodes = { "415", "212", "646", "312", "617", "206", "303", "512", "213", "305", "404", "702",
    "503", "619", "718", "202", "469", "615", "720", "773" };

// Picks each entry with equal odds, so a table gives weight to a value only by repeating it. The
// bounds are inclusive, hence size() - 1, and the table must not be empty. The entries are UTF-8
// bytes, which a Latin-1 conversion would garble.
QString pick(std::mt19937_64 &rng, const auto &table)
{
    return QString::fromUtf8(table[std::uniform_int_distribution<size_t>(0, table.size() - 1)(rng)]);
}

// The draw lies in [0, 1), so p = 0 never succeeds and p = 1 does. One draw is made whatever the
// outcome.
bool chance(std::mt19937_64 &rng, double p)
{
    return std::uniform_real_distribution<double>(0, 1)(rng) < p;
}

// Both ends are included, and lo must not exceed hi.
int between(std::mt19937_64 &rng, int lo, int hi)
{
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// Decomposition splits an accented letter into its base letter and a combining mark, and the
// filter then drops the mark: "Zoë" gives "zoe". A letter with no decomposition disappears
// altogether, so "Łukasz" gives "ukasz". Spaces and punctuation go too, and the result can be
// empty.
QString asciiFold(const QString &name)
{
    QString out;
    for (const QChar c : name.normalized(QString::NormalizationForm_D)) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            out.append(c.toLower());
    }
    return out;
}

QString uuid(std::mt19937_64 &rng)
{
    // Two 64-bit draws fill the five groups. The third group gets the version digit 4 above twelve
    // random bits; b >> 52 leaves twelve bits as well, so the fourth runs from 8000 to 8FFF. The
    // last group is the low 48 bits of b.
    const std::uint64_t a = rng(), b = rng();
    return QString::asprintf("%08X-%04X-%04X-%04X-%012llX", unsigned(a >> 32), unsigned((a >> 16) & 0xffff),
        unsigned(0x4000 | (a & 0x0fff)), unsigned(0x8000 | (b >> 52 & 0x3fff)),
        static_cast<unsigned long long>(b & 0xffffffffffffULL));
}

} // namespace

Population::Population(int size, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    m_people.reserve(size);
    // Holds the e164 text of each number handed out so far, across the whole book.
    QSet<QString> used;
    for (int i = 0; i < size; ++i) {
        Person p = makePerson(i, rng);
        // Numbers are unique except where a duplicate is made on purpose below.
        for (Phone &ph : p.phones) {
            // A redraw keeps the label but may land in another country or format. Inserting each
            // number straight after its check also keeps two phones on one card from matching.
            while (used.contains(ph.e164))
                ph = makePhone(rng, ph.label);
            used.insert(ph.e164);
        }
        m_people.append(p);
        // About one card in fifty shares a number with an earlier one: a family landline, a couple's shared
        // phone, the same person saved twice.
        if (i > 10 && chance(rng, 0.02) && !m_people.last().phones.isEmpty()) {
            // The current card already sits at index i, so the upper bound i - 1 stops it from
            // choosing itself. The whole Phone is copied, label and written form included, and the
            // card keeps its own number if the earlier one has none.
            const Person &earlier = m_people[between(rng, 0, i - 1)];
            if (!earlier.phones.isEmpty())
                m_people.last().phones.first() = earlier.phones.first();
        }
    }
}

// The index decides only whether the card counts as a Google one; everything else comes from the
// engine.
Population::Person Population::makePerson(int index, std::mt19937_64 &rng)
{
    Person p;
    p.uid = uuid(rng);
    p.google = index % 5 >= 3; // two in five come from a Google export
    // One draw chooses the kind of card by cumulative limits: 4% businesses, 2% surname only, 2%
    // nickname with surname, and the remaining 92% with a given name. A draw of 0.05 misses the
    // first limit and falls under 0.06, so it gives a surname alone.
    const double kind = std::uniform_real_distribution<double>(0, 1)(rng);
    if (kind < 0.04) {
        // A business: no first name, so it can never be texted.
        p.organization = pick(rng, kCompanies);
        // Only a card that is not from Google carries this mark; a Google business is told by its
        // organization and missing names.
        p.companyCard = !p.google;
    } else if (kind < 0.06) {
        p.familyName = pick(rng, kFamilyNames); // saved by surname only
    } else if (kind < 0.08) {
        p.nickname = pick(rng, kNicknames);
        p.familyName = pick(rng, kFamilyNames);
    } else {
        p.givenName = pick(rng, kGivenNames);
        // About 7% of these cards have a given name alone. The nickname and organization are
        // separate draws, so a card can have both, either or neither.
        if (!chance(rng, 0.07))
            p.familyName = pick(rng, kFamilyNames);
        if (chance(rng, 0.08))
            p.nickname = pick(rng, kNicknames);
        if (chance(rng, 0.18))
            p.organization = pick(rng, kCompanies);
    }

    const double phones = std::uniform_real_distribution<double>(0, 1)(rng);
    // The limits are cumulative again: 4% of cards have no phone, 70% one, 20% two and 6% three. A
    // draw of 0.80 is past 0.74 but under 0.94, so it gives two.
    const int count = phones < 0.04 ? 0 : phones < 0.74 ? 1 : phones < 0.94 ? 2 : 3;
    // Repetition sets the weights: nine of the twenty entries are "cell", so 45% of first phones
    // get that label, and four are "iphone", or 20%. The index ranges 0 to 19 and 0 to 7 below are
    // written out by hand and must follow the table sizes.
    static const char *firstLabels[] = { "cell", "cell", "cell", "cell", "cell", "cell", "cell", "cell", "cell",
        "iphone", "iphone", "iphone", "iphone", "home", "home", "work", "main", "none", "none", "custom" };
    static const char *otherLabels[] = { "home", "work", "work", "main", "other", "none", "custom", "cell" };
    for (int k = 0; k < count; ++k) {
        QString label
            = QString::fromLatin1(k == 0 ? firstLabels[between(rng, 0, 19)] : otherLabels[between(rng, 0, 7)]);
        // Only "custom" is swapped for a real label; "none" is stored as it stands.
        if (label == QLatin1String("custom"))
            label = pick(rng, kCustomLabels);
        p.phones.append(makePhone(rng, label));
    }

    if (chance(rng, 0.4)) {
        // Folds the given name, or the nickname when there is none, and joins it to the surname
        // with an optional dot and number. Zoë Müller can become "zoe.muller" or "zoemuller42".
        const QString local = asciiFold(p.givenName.isEmpty() ? p.nickname : p.givenName)
            + (chance(rng, 0.5) ? QStringLiteral(".") : QString()) + asciiFold(p.familyName)
            + (chance(rng, 0.3) ? QString::number(between(rng, 1, 99)) : QString());
        // A business has no name to fold, so the local part can be empty; "info" then takes its
        // place.
        p.emails.append(
            (local.isEmpty() ? QStringLiteral("info") : local) + QLatin1Char('@') + pick(rng, kMailDomains));
        if (chance(rng, 0.15))
            p.emails.append(local + QStringLiteral("@work-mail.example.com"));
    }
    p.photo = chance(rng, 0.05);
    return p;
}

// Builds e164 and the written form from the same digits, so a reader that normalises the written
// text can be compared with e164. Of the numbers, 86% are North American, 7% start with +44, 4%
// with +49, and 3% lack an area code.
Population::Phone Population::makePhone(std::mt19937_64 &rng, const QString &label)
{
    Phone ph;
    ph.label = label;
    const double where = std::uniform_real_distribution<double>(0, 1)(rng);
    if (where < 0.86) {
        const QString area = pick(rng, kAreaCodes);
        // Starting at 201 gives three digits without padding and keeps the exchange from beginning
        // with 0 or 1.
        const QString exchange = QString::number(between(rng, 201, 989));
        // Padding to four digits keeps the length fixed: 123 becomes "0123", and with area 415 and
        // exchange 555 the number is +14155550123.
        const QString line = QString::asprintf("%04d", between(rng, 0, 9999));
        ph.e164 = QStringLiteral("+1") + area + exchange + line;
        // Eight ways of writing the same number, equally likely; the value 7 reaches the default
        // branch. Some leave out the country code, so they can be read only with a North American
        // region assumed.
        switch (between(rng, 0, 7)) {
        case 0:
            ph.written = QStringLiteral("(%1) %2-%3").arg(area, exchange, line);
            break;
        case 1:
            ph.written = QStringLiteral("%1-%2-%3").arg(area, exchange, line);
            break;
        case 2:
            ph.written = QStringLiteral("+1 %1-%2-%3").arg(area, exchange, line);
            break;
        case 3:
            ph.written = QStringLiteral("+1 (%1) %2-%3").arg(area, exchange, line);
            break;
        case 4:
            ph.written = area + exchange + line;
            break;
        case 5:
            ph.written = QStringLiteral("1 %1 %2 %3").arg(area, exchange, line);
            break;
        case 6:
            ph.written = QStringLiteral("%1.%2.%3").arg(area, exchange, line);
            break;
        default:
            ph.written = QStringLiteral("+1%1%2%3").arg(area, exchange, line);
            break;
        }
    } else if (where < 0.93) {
        const QString rest = QString::asprintf("%03d %06d", between(rng, 700, 799), between(rng, 0, 999999));
        ph.e164 = QStringLiteral("+447") + QString(rest).remove(QLatin1Char(' ')).mid(1);
        ph.written = QStringLiteral("+44 7") + rest.mid(1);
    } else if (where < 0.97) {
        // The space is for the written form only. Draws of 160 and 1234567 give "160 01234567",
        // written as "+49 160 01234567" and stored as +4916001234567.
        const QString rest = QString::asprintf("%d %08d", between(rng, 151, 179), between(rng, 0, 99999999));
        ph.e164 = QStringLiteral("+49") + QString(rest).remove(QLatin1Char(' '));
        ph.written = QStringLiteral("+49 ") + rest;
    } else {
        // Seven digits without an area code: never usable.
        ph.written = QString::asprintf("%03d-%04d", between(rng, 201, 989), between(rng, 0, 9999));
        // The prefix makes a key that cannot equal a number starting with "+", yet still differs
        // between local numbers, so the constructor's duplicate check works on these as well.
        ph.e164 = QStringLiteral("local:") + ph.written;
    }
    return ph;
}

// Seeding a separate engine leaves the book untouched and makes the list depend only on the count,
// the seed and the numbers in the book.
QStringList Population::strangerNumbers(int count, std::uint64_t seed) const
{
    std::mt19937_64 rng(seed);
    QSet<QString> taken;
    for (const Person &p : m_people) {
        for (const Phone &ph : p.phones)
            taken.insert(ph.e164);
    }
    QStringList out;
    // Rejected draws do not count, so the loop runs until the list is full. A count of zero or
    // less returns an empty list.
    while (out.size() < count) {
        QString n;
        if (chance(rng, 0.15))
            n = QString::number(between(rng, 20000, 99999)); // short codes: banks, pharmacies, delivery
        else
            n = QStringLiteral("+1") + pick(rng, kAreaCodes) + QString::number(between(rng, 201, 989))
                + QString::asprintf("%04d", between(rng, 0, 9999));
        // The set starts with the book's numbers and grows with each accepted one, which rules out
        // both a match with a card and a repeat within the list.
        if (!taken.contains(n)) {
            taken.insert(n);
            out.append(n);
        }
    }
    return out;
}
