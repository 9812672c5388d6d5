#include "PhoneLibrary.h"

#include <algorithm>
#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>
#include <set>
#include <string>

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

namespace PhoneLibrary {

namespace {

const PhoneNumberUtil &util()
{
    // The library's own singleton is built once, thread-safely; its const operations lock what they cache.
    return *PhoneNumberUtil::GetInstance();
}

std::optional<QString> e164(const PhoneNumber &number)
{
    const PhoneNumberUtil &u = util();
    // Possible as a line a text can reach: the lengths of service numbers (six-digit Australian "13" numbers,
    // seven-digit British ones) make a mobile number with digits missing look possible too. A number only
    // possible without its area code cannot be texted from elsewhere either.
    if (u.IsPossibleNumberForTypeWithReason(number, PhoneNumberUtil::FIXED_LINE_OR_MOBILE)
        != PhoneNumberUtil::IS_POSSIBLE)
        return std::nullopt;
    // A zero after the country code is part of the number only where the country's numbers have one (Italy);
    // elsewhere it is what is left of a trunk or international prefix, and the number cannot be dialled.
    if (number.italian_leading_zero() && !u.IsValidNumber(number))
        return std::nullopt;
    std::string out;
    u.Format(number, PhoneNumberUtil::E164, &out);
    // E.164 allows up to 15 digits; the shortest national numbers in use give 8 with their country code.
    if (out.size() < 9 || out.size() > 16)
        return std::nullopt;
    return QString::fromStdString(out);
}

} // namespace

Reading read(const QString &text, const QString &region)
{
    const PhoneNumberUtil &u = util();
    PhoneNumber parsed;
    if (u.Parse(text.toStdString(), region.toStdString(), &parsed) != PhoneNumberUtil::NO_PARSING_ERROR)
        return {};
    Reading reading;
    reading.extension = parsed.has_extension() && !parsed.extension().empty();
    reading.number = e164(parsed);
    reading.valid = reading.number && u.IsValidNumber(parsed);
    if (reading.number) {
        // Stripping a trunk prefix after the country code ("+44 (0)20 …") can leave a form that would be
        // stripped again; only a number that reads back as itself is a normalised number.
        PhoneNumber again;
        if (u.Parse(reading.number->toStdString(), "ZZ", &again) != PhoneNumberUtil::NO_PARSING_ERROR
            || e164(again) != reading.number) {
            reading.number.reset();
            reading.valid = false;
        }
    }
    return reading;
}

bool isValid(const QString &number)
{
    const PhoneNumberUtil &u = util();
    PhoneNumber parsed;
    return u.Parse(number.toStdString(), "ZZ", &parsed) == PhoneNumberUtil::NO_PARSING_ERROR && u.IsValidNumber(parsed);
}

QString withAsciiDigits(const QString &text)
{
    // The library reads every character of Unicode's decimal digits (general category Nd) as its value.
    // Such digits are rare in what people type; the text comes back as it is without one.
    const auto other = [](char32_t c) { return c > 0x7f && QChar::category(c) == QChar::Number_DecimalDigit; };
    const QList<uint> points = text.toUcs4();
    if (std::none_of(points.cbegin(), points.cend(), other))
        return text;
    QString out;
    out.reserve(text.size());
    for (const uint c : points) {
        if (other(c))
            out.append(QLatin1Char(char('0' + QChar::digitValue(c))));
        else
            out.append(QChar::fromUcs4(c));
    }
    return out;
}

QString regionOfCountryCode(const QString &number)
{
    if (!number.startsWith(QLatin1Char('+')))
        return QString();
    // Country codes are one to three digits, and none is the beginning of another.
    int code = 0;
    for (qsizetype i = 1; i <= 3 && i < number.size(); ++i) {
        const QChar c = number.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QString();
        code = code * 10 + (c.unicode() - '0');
        if (code == 0)
            return QString();
        std::string region;
        util().GetRegionCodeForCountryCode(code, &region);
        if (region != "ZZ")
            return QString::fromStdString(region);
    }
    return QString();
}

std::optional<QString> format(const QString &number, const QString &region)
{
    const PhoneNumberUtil &u = util();
    PhoneNumber parsed;
    if (u.Parse(number.toStdString(), "ZZ", &parsed) != PhoneNumberUtil::NO_PARSING_ERROR
        || u.IsPossibleNumberWithReason(parsed) != PhoneNumberUtil::IS_POSSIBLE)
        return std::nullopt;
    std::string out;
    const std::string home = region.toStdString();
    if (parsed.country_code() == u.GetCountryCodeForRegion(home)) {
        u.Format(parsed, PhoneNumberUtil::NATIONAL, &out);
        // Outside the country's ranges a trunk prefix can make the national form begin like an international
        // prefix (Japan's 010): only a form that dials the number again is shown.
        PhoneNumber again;
        if (u.Parse(out, home, &again) == PhoneNumberUtil::NO_PARSING_ERROR
            && u.IsNumberMatch(again, parsed) == PhoneNumberUtil::EXACT_MATCH)
            return QString::fromStdString(out);
    }
    u.Format(parsed, PhoneNumberUtil::INTERNATIONAL, &out);
    return QString::fromStdString(out);
}

int countryCode(const QString &region)
{
    return util().GetCountryCodeForRegion(region.toStdString());
}

QStringList regions()
{
    std::set<std::string> codes;
    util().GetSupportedRegions(&codes);
    QStringList out;
    out.reserve(qsizetype(codes.size()));
    for (const std::string &code : codes)
        out.append(QString::fromStdString(code));
    return out;
}

void load()
{
    // The first parse also compiles the regular expressions every later one shares.
    PhoneNumber parsed;
    util().Parse("+1 202-555-0100", "US", &parsed);
}

} // namespace PhoneLibrary
