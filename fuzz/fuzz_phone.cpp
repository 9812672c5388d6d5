// Phone normalisation takes whatever people typed into Contacts or the test field, read in the user's
// region. In every region a result must be a normalised number that normalises to itself and reads back
// from its own display form, and the lookup forms must keep their shape. A usable number is one the library
// knows to be given out; in the North American regions, where the plan's rules also keep the fictional 555
// numbers, it may instead be one of the plan's shape. The North American regions keep their fixed display
// and lookup rules.
#include "FuzzCheck.h"

#include <Phone.h>
#include <PhoneLibrary.h>
#include <PhoneRegion.h>
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>

namespace {

bool isNormalised(const QString &n)
{
    if (n.size() < 9 || n.size() > 16 || n.at(0) != QLatin1Char('+'))
        return false;
    for (qsizetype i = 1; i < n.size(); ++i) {
        if (n.at(i) < QLatin1Char('0') || n.at(i) > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The plan's shape, said once more without the code's help: +1 and ten digits whose area code begins with 2
// to 9, as does the exchange outside the area code 555; any other number begins with a country code there is.
bool ofThePlansShape(const QString &n)
{
    if (n.startsWith(QLatin1String("+1"))) {
        return n.size() == 12 && n.at(2) >= QLatin1Char('2')
            && (n.at(5) >= QLatin1Char('2') || n.mid(2, 3) == QLatin1String("555"));
    }
    return !PhoneLibrary::regionOfCountryCode(n).isEmpty();
}

void checkNorthAmerican(const QString &text, const std::optional<QString> &n)
{
    if (n) {
        const QStringList forms = phoneHandleVariants(*n);
        FUZZ_CHECK(forms.size() == (n->startsWith(QLatin1String("+1")) ? 3 : 2));
        FUZZ_CHECK(forms.at(0) == *n && forms.at(1) == n->mid(1));
        if (n->startsWith(QLatin1String("+1")))
            FUZZ_CHECK(forms.at(2) == n->mid(2));
    }
    const QString shown = displayPhone(text);
    if (text.startsWith(QLatin1String("+1")) && text.size() == 12) {
        FUZZ_CHECK(shown.size() == 14 && shown.at(0) == QLatin1Char('(') && shown.at(9) == QLatin1Char('-'));
        FUZZ_CHECK(shown.mid(1, 3) + shown.mid(6, 3) + shown.mid(10) == text.mid(2));
    } else {
        FUZZ_CHECK(shown == text);
    }
}

void check(const QString &text, const char *region)
{
    setPhoneRegion(QLatin1String(region));
    const std::optional<QString> n = normalizedPhone(text);
    if (n) {
        FUZZ_CHECK(isNormalised(*n));
        FUZZ_CHECK(normalizedPhone(*n) == n);
        FUZZ_CHECK(normalizedPhone(displayPhone(*n)) == n);
        FUZZ_CHECK(sameLine(*n, *n));
        FUZZ_CHECK(PhoneLibrary::isValid(*n) || (currentPhoneRegion().northAmerican && ofThePlansShape(*n)));
        FUZZ_CHECK(!phoneNumberProblem(text));
    }
    if (currentPhoneRegion().northAmerican) {
        checkNorthAmerican(text, n);
    } else {
        if (n)
            FUZZ_CHECK(phoneHandleVariants(*n) == QStringList { *n });
        // Only numbers are formatted; an e-mail account or any other text is shown as it is.
        if (!text.startsWith(QLatin1Char('+')))
            FUZZ_CHECK(displayPhone(text) == text);
    }
    phoneHandleVariants(text);
    sameLine(text, QStringLiteral("+447700900123"));
}

void checkEverywhere(const QString &text)
{
    for (const char *region : { "US", "CA", "GB", "DE", "FR", "IN", "AU", "BR", "JP" })
        check(text, region);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    checkEverywhere(QString::fromUtf8(bytes));
    // Read as UTF-16 too, so digits of other scripts, surrogates and odd marks reach the code directly.
    QString utf16(bytes.size() / 2, Qt::Uninitialized);
    std::memcpy(utf16.data(), bytes.constData(), size_t(utf16.size()) * sizeof(QChar));
    checkEverywhere(utf16);
    return 0;
}
