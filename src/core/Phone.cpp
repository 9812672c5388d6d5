#include "Phone.h"

#include "PhoneLibrary.h"
#include "PhoneRegion.h"

#include <QHash>
#include <QMutex>

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The North American rules the application has always used: ASCII digits only, ten of them completed with
// "+1", eleven beginning with 1 taken as they are, and a leading "+" keeping its 8 to 15 digits unchanged.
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

// Text of digits, blanks and the usual separators only: nothing the library could read as an extension,
// letters or digits of another script, so the North American rules alone decide it.
bool onlyDigitsAndSeparators(const QString &text)
{
    for (const QChar c : text) {
        if (!isAsciiDigit(c) && c != QLatin1Char(' ') && c != QLatin1Char('(') && c != QLatin1Char(')')
            && c != QLatin1Char('-') && c != QLatin1Char('.') && c != QLatin1Char('+') && c != QLatin1Char('/'))
            return false;
    }
    return true;
}

// The North American rules drop digits of other scripts like letters; the library would read them as digits.
QString withoutOtherDigits(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (isAsciiDigit(c) || !c.isDigit())
            out.append(c);
    }
    return out;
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

} // namespace

std::optional<QString> normalizedPhone(const QString &text)
{
    const QString trimmed = text.trimmed();
    const PhoneRegionState region = currentPhoneRegion();
    if (!region.northAmerican)
        return libraryReading(trimmed, region.code).number;

    const std::optional<QString> rules = northAmericanNormalized(trimmed);
    if (rules && onlyDigitsAndSeparators(trimmed))
        return rules;
    const PhoneLibrary::Reading reading = libraryReading(withoutOtherDigits(trimmed), region.code);
    // The rules would run an extension's digits into the number ("+1 555 123 4567 ext. 2"): that texts a
    // number nobody has, so the library's reading, without the extension, stands instead.
    if (reading.extension)
        return reading.number;
    return rules ? rules : reading.number;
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
