#include "PhoneRegions.h"

#include <PhoneRegion.h>
#include <QVariantMap>

namespace {

const QList<PhoneRegionName> &names()
{
    static const QList<PhoneRegionName> list = phoneRegionNames();
    return list;
}

} // namespace

QVariantList PhoneRegions::entries(const QString &sendingNumber) const
{
    QVariantList out;
    out.reserve(names().size() + 1);
    out.append(QVariantMap { { QStringLiteral("value"), QString() },
        { QStringLiteral("text"),
            QStringLiteral("Automatic (%1)").arg(phoneRegionName(automaticPhoneRegion(sendingNumber))) } });
    for (const PhoneRegionName &n : names())
        out.append(QVariantMap { { QStringLiteral("value"), n.code }, { QStringLiteral("text"), n.name } });
    return out;
}

int PhoneRegions::entryIndex(const QString &chosen) const
{
    const QString code = chosen.trimmed().toUpper();
    for (qsizetype i = 0; i < names().size(); ++i) {
        if (names()[i].code == code)
            return int(i) + 1;
    }
    return 0;
}
