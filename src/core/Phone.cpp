#include "Phone.h"

#include "PhoneLibrary.h"
#include "PhoneRegion.h"

#include <QHash>
#include <QMutex>
#include <algorithm>

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The North American rules: ten digits completed with "+1", eleven beginning with 1 taken as they are, and a
// leading "+" keeping its 8 to 15 digits unchanged; digits of other scripts are read before (withAsciiDigits).
std::optional<QString> northAmericanNormalized(const QString &trimmed)
{
    QString digits;
    digits.reserve(trimmed.size());
    for (const QChar c : trimmed) {
        if (isAsciiDigit(c))
            digits.append(c);
    }
    const qsizetype n = digits.size();
    if (trimmed.startsWith(QLatin1Char('+')) && n >= 8 && n <= 15)
        return QLatin1Char('+') + digits;
    if (n == 10)
        return QLatin1String("+1") + digits;
    if (n == 11 && digits.startsWith(QLatin1Char('1')))
        return QLatin1Char('+') + digits;
    return std::nullopt;
}

// Text of digits, blanks and the usual separators only, a "+" at most as its first character: where the North
// American rules make a number of the plan's shape from it with +1, the library reads the same digits the
// same way (the plan's numbers have no trunk or international prefix left to strip), so it need not be asked.
bool plainDigits(const QString &text)
{
    for (const QChar c : QStringView(text).sliced(text.startsWith(QLatin1Char('+')) ? 1 : 0)) {
        if (!isAsciiDigit(c) && c != QLatin1Char(' ') && c != QLatin1Char('(') && c != QLatin1Char(')')
            && c != QLatin1Char('-') && c != QLatin1Char('.') && c != QLatin1Char('/'))
            return false;
    }
    return true;
}

// Whether a number the North American rules made has the shape the plan and E.164 give numbers: a +1 number
// is ten digits, an area code and an exchange that begin with 2 to 9; any other begins with a country code
// there is. The plan gives out no numbers in the area code 555, which examples, the demo and tests use with
// any exchange ("(555) 123-4567"), so there the exchange is not asked.
bool fitsNorthAmericanPlan(const QString &number)
{
    if (!number.startsWith(QLatin1String("+1")))
        return !PhoneLibrary::regionOfCountryCode(number).isEmpty();
    if (number.size() != 12 || number.at(2) < QLatin1Char('2'))
        return false;
    return number.at(5) >= QLatin1Char('2') || QStringView(number).sliced(2, 3) == QLatin1String("555");
}

bool isNormalisedForm(const QString &number)
{
    if (number.size() < 2 || number.at(0) != QLatin1Char('+'))
        return false;
    for (qsizetype i = 1; i < number.size(); ++i) {
        if (!isAsciiDigit(number.at(i)))
            return false;
    }
    return true;
}

QString northAmericanDisplay(const QString &number)
{
    if (number.startsWith(QLatin1String("+1")) && number.size() == 12) {
        // Built in one allocation: the people list formats every number of the list on each change.
        const QStringView n(number);
        QString out;
        out.reserve(14);
        out.append(QLatin1Char('('))
            .append(n.mid(2, 3))
            .append(QLatin1String(") "))
            .append(n.mid(5, 3))
            .append(QLatin1Char('-'))
            .append(n.mid(8, 4));
        return out;
    }
    return number;
}

// The library takes tens of microseconds a number (its parser runs a dozen regular expressions), while the
// same numbers come back on every reload of a list and every row is shown again on every change of the
// people list: its answers are kept, for the region they were given in. Any thread may ask.
class LibraryAnswers
{
public:
    template<typename Compute>
    PhoneLibrary::Reading reading(const QString &region, const QString &text, Compute compute)
    {
        return answer(m_readings, region, text, compute);
    }
    template<typename Compute> QString shown(const QString &region, const QString &number, Compute compute)
    {
        return answer(m_shown, region, number, compute);
    }

private:
    // Far more numbers than an address book holds; past it the answers start again rather than grow. Longer
    // texts are no number anyone typed and are not kept.
    static constexpr qsizetype kLimit = 100000;
    static constexpr qsizetype kLongestKept = 64;

    template<typename Value, typename Compute>
    Value answer(QHash<QString, Value> &table, const QString &region, const QString &key, Compute compute)
    {
        if (key.size() > kLongestKept)
            return compute();
        {
            QMutexLocker lock(&m_mutex);
            forget(region);
            const auto it = table.constFind(key);
            if (it != table.constEnd())
                return *it;
        }
        // Computed outside the lock, so threads do not wait for each other's numbers.
        const Value value = compute();
        QMutexLocker lock(&m_mutex);
        forget(region);
        if (table.size() >= kLimit)
            table.clear();
        table.insert(key, value);
        return value;
    }

    void forget(const QString &region)
    {
        if (region == m_region)
            return;
        m_region = region;
        m_readings.clear();
        m_shown.clear();
    }

    QMutex m_mutex;
    QString m_region;
    QHash<QString, PhoneLibrary::Reading> m_readings;
    QHash<QString, QString> m_shown;
};

LibraryAnswers &answers()
{
    static LibraryAnswers a;
    return a;
}

PhoneLibrary::Reading libraryReading(const QString &text, const QString &region)
{
    // The library refuses anything longer as too long, but only after running its patterns over the whole
    // text, which for a hostile card's 100,000 characters takes seconds. Same answer, at once.
    constexpr qsizetype kLongestInput = 250;
    if (text.size() > kLongestInput)
        return PhoneLibrary::Reading {};
    return answers().reading(region, text, [&] { return PhoneLibrary::read(text, region); });
}

// A country's name as it stands in a sentence: "the United Kingdom", "the Netherlands", "Germany".
QString withArticle(const QString &name)
{
    static const QStringList words { QStringLiteral("Kingdom"), QStringLiteral("Republic"), QStringLiteral("States"),
        QStringLiteral("Emirates"), QStringLiteral("Islands"), QStringLiteral("Isle") };
    static const QStringList names { QStringLiteral("Netherlands"), QStringLiteral("Philippines"),
        QStringLiteral("Bahamas"), QStringLiteral("Gambia"), QStringLiteral("Maldives"), QStringLiteral("Seychelles"),
        QStringLiteral("Comoros"), QStringLiteral("Vatican City"), QStringLiteral("Caribbean Netherlands") };
    const QStringList parts = name.split(QLatin1Char(' '));
    const bool takesThe = names.contains(name)
        || std::any_of(parts.cbegin(), parts.cend(), [](const QString &w) { return words.contains(w); });
    return takesThe ? QStringLiteral("the ") + name : name;
}

} // namespace

std::optional<QString> normalizedPhone(const QString &text)
{
    const QString trimmed = PhoneLibrary::withAsciiDigits(text.trimmed());
    const PhoneRegionState region = currentPhoneRegion();
    if (!region.northAmerican) {
        const PhoneLibrary::Reading reading = libraryReading(trimmed, region.code);
        return reading.valid ? reading.number : std::nullopt;
    }

    const std::optional<QString> rules = northAmericanNormalized(trimmed);
    if (rules && rules->startsWith(QLatin1String("+1")) && plainDigits(trimmed) && fitsNorthAmericanPlan(*rules))
        return rules;
    const PhoneLibrary::Reading reading = libraryReading(trimmed, region.code);
    // A number the library knows to be given out is that number, also where the rules keep what is left of
    // a trunk or international prefix ("+44 (0)20 ...", "+011 44 ...") or Mexico's mobile 1 after +52, which
    // would make the same person a second, unreachable number.
    if (reading.valid)
        return reading.number;
    // The rules would run an extension's digits into the number ("+1 555 123 4567 ext. 2"): that texts a
    // number nobody has, so the library's reading, without the extension, stands instead.
    if (reading.extension)
        return reading.number && fitsNorthAmericanPlan(*reading.number) ? reading.number : std::nullopt;
    if (!rules || !fitsNorthAmericanPlan(*rules))
        return std::nullopt;
    // Text the library could not read as a whole (letters after the number) can still leave the rules with a
    // trunk zero after the country code; what the library makes of the rules' number is the number then.
    const PhoneLibrary::Reading ofRules = libraryReading(*rules, region.code);
    return ofRules.valid ? ofRules.number : rules;
}

std::optional<QString> phoneNumberProblem(const QString &text)
{
    const QString trimmed = PhoneLibrary::withAsciiDigits(text.trimmed());
    const PhoneRegionState region = currentPhoneRegion();
    if (region.northAmerican || trimmed.isEmpty())
        return std::nullopt;
    const PhoneLibrary::Reading reading = libraryReading(trimmed, region.code);
    if (!reading.number || reading.valid)
        return std::nullopt;
    const QString home = PhoneLibrary::regionOfCountryCode(*reading.number);
    const bool own = PhoneLibrary::countryCode(region.code) == PhoneLibrary::countryCode(home);
    const QString country = home == QLatin1String("001") ? QString() : phoneRegionName(own ? region.code : home);
    if (country.isEmpty())
        return QStringLiteral("%1 doesn't look like a complete number.").arg(text.trimmed());
    return QStringLiteral("%1 doesn't look like a complete number for %2.").arg(text.trimmed(), withArticle(country));
}

QString displayPhone(const QString &number)
{
    const PhoneRegionState region = currentPhoneRegion();
    if (region.northAmerican)
        return northAmericanDisplay(number);
    if (!isNormalisedForm(number))
        return number;
    return answers().shown(region.code, number, [&] {
        // A shown number must read back as the same number: the library formats some old forms (Mexico's
        // mobile 1 after +52) without a digit that its parser keeps, so such a number is shown as it is stored.
        const std::optional<QString> formatted = PhoneLibrary::format(number, region.code);
        // Read back in the region it was formatted for: the region may change meanwhile on another thread.
        if (!formatted || libraryReading(formatted->trimmed(), region.code).number != number)
            return number;
        return *formatted;
    });
}

QStringList phoneHandleVariants(const QString &number)
{
    if (!currentPhoneRegion().northAmerican)
        return { number };
    QStringList forms { number };
    qsizetype plus = 0;
    while (plus < number.size() && number.at(plus) == QLatin1Char('+'))
        ++plus;
    forms.append(number.mid(plus));
    if (number.startsWith(QLatin1String("+1")))
        forms.append(number.mid(2));
    return forms;
}

bool sameLine(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    if (!a.startsWith(QLatin1Char('+')) || !b.startsWith(QLatin1Char('+')))
        return false;
    const std::optional<QString> na = normalizedPhone(a);
    return na && na == normalizedPhone(b);
}
