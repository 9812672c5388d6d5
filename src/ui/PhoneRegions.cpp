#include "PhoneRegions.h"

#include <PhoneRegion.h>
#include <QVariantMap>
#include <algorithm>

namespace {

const QList<PhoneRegionName> &names()
{
    static const QList<PhoneRegionName> list = phoneRegionNames();
    return list;
}

} // namespace

QVariantList PhoneRegions::entries() const
{
    QVariantList out;
    out.reserve(names().size());
    for (const PhoneRegionName &n : names())
        out.append(QVariantMap { { QStringLiteral("value"), n.code }, { QStringLiteral("text"), n.name } });
    return out;
}

int PhoneRegions::entryIndex(const QString &chosen) const
{
    const QString code = chosen.trimmed().toUpper();
    const QString inForce
        = std::any_of(names().cbegin(), names().cend(), [&](const PhoneRegionName &n) { return n.code == code; })
        ? code
        : defaultPhoneRegion();
    for (qsizetype i = 0; i < names().size(); ++i) {
        if (names()[i].code == inForce)
            return int(i);
    }
    return -1;
}
