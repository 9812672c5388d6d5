#include "PhoneRegion.h"

#include "AppConfig.h"
#include "PhoneLibrary.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

namespace {

// Both letters and the North American flag in one word, so a reader never sees half of a change.
constexpr quint32 kSet = 1u << 17;
constexpr quint32 kNorthAmerican = 1u << 16;
std::atomic<quint32> s_region { 0 };

// The settings' region and sending number, kept until somebody reads the region: deciding it needs the
// phone library's tables, and the settings are made long before anything reads a number, while a worker
// can still be reading them. Guarded by s_deciding, which a reader holds while it decides the region, so
// two readers decide it once.
struct Pending
{
    QString chosen;
    QString sendingNumber;
};
std::mutex s_deciding;
std::optional<Pending> s_pending;

QString upper(const QString &code)
{
    return code.trimmed().toUpper();
}

bool known(const QString &code)
{
    return code.size() == 2 && code.at(0).unicode() < 128 && code.at(1).unicode() < 128
        && PhoneLibrary::countryCode(code) != 0;
}

quint32 packed(const QString &code)
{
    return kSet | (isNorthAmericanRegion(code) ? kNorthAmerican : 0) | quint32(code.at(0).unicode())
        | (quint32(code.at(1).unicode()) << 8);
}

quint32 current()
{
    quint32 value = s_region.load(std::memory_order_acquire);
    if (value & kSet)
        return value;
    std::lock_guard guard(s_deciding);
    value = s_region.load(std::memory_order_acquire);
    if (value & kSet)
        return value;
    // The settings' region when they gave one, else the default.
    if (s_pending) {
        value = packed(known(s_pending->chosen) ? s_pending->chosen : automaticPhoneRegion(s_pending->sendingNumber));
        s_pending.reset();
    } else {
        value = packed(defaultPhoneRegion());
    }
    s_region.store(value, std::memory_order_release);
    return value;
}

} // namespace

void setPhoneRegion(const QString &region)
{
    const QString code = upper(region);
    const quint32 value = packed(known(code) ? code : defaultPhoneRegion());
    std::lock_guard guard(s_deciding);
    s_pending.reset();
    s_region.store(value, std::memory_order_release);
}

PhoneRegionState currentPhoneRegion()
{
    const quint32 value = current();
    const QChar letters[2] = { QChar(char16_t(value & 0xff)), QChar(char16_t((value >> 8) & 0xff)) };
    return { QString(letters, 2), (value & kNorthAmerican) != 0 };
}

QString phoneRegion()
{
    return currentPhoneRegion().code;
}

QString defaultPhoneRegion()
{
    const QLocale::Territory territory = QLocale().territory();
    if (territory != QLocale::AnyTerritory) {
        const QString code = upper(QLocale::territoryToCode(territory));
        if (known(code))
            return code;
    }
    return QStringLiteral("US");
}

QString automaticPhoneRegion(const QString &sendingNumber)
{
    const QString fallback = defaultPhoneRegion();
    const QString country = PhoneLibrary::regionOfCountryCode(sendingNumber.trimmed());
    if (!known(country))
        return fallback;
    return PhoneLibrary::countryCode(fallback) == PhoneLibrary::countryCode(country) ? fallback : country;
}

void usePhoneRegionOf(const AppConfig &config)
{
    std::lock_guard guard(s_deciding);
    s_pending = Pending { upper(config.phoneRegionText()), config.senderNumber };
    s_region.store(0, std::memory_order_release);
}

bool isNorthAmericanRegion(const QString &region)
{
    return PhoneLibrary::countryCode(upper(region)) == 1;
}

QString phoneRegionName(const QString &code)
{
    if (code.isEmpty())
        return QString();
    const QLocale::Territory territory = QLocale::codeToTerritory(code);
    // A few of the library's regions (Ascension, Tristan da Cunha) may have no name in Qt's data.
    return territory == QLocale::AnyTerritory ? code : QLocale::territoryToString(territory);
}

QList<PhoneRegionName> phoneRegionNames()
{
    QList<PhoneRegionName> out;
    for (const QString &code : PhoneLibrary::regions())
        out.append({ code, phoneRegionName(code) });
    QCollator collator { QLocale(QLocale::English) };
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(out.begin(), out.end(),
        [&](const PhoneRegionName &a, const PhoneRegionName &b) { return collator.compare(a.name, b.name) < 0; });
    return out;
}
