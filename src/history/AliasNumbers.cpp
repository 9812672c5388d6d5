#include "AliasNumbers.h"

#include <AliasSource.h>
#include <Phone.h>
#include <QVariantMap>
#include <algorithm>

namespace {

// The preference is a property list: a list only counts when every element is text.
std::optional<QStringList> textList(const QVariant &v)
{
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList out;
    for (const QVariant &e : v.toList()) {
        if (e.typeId() != QMetaType::QString)
            return std::nullopt;
        out.append(e.toString());
    }
    return out;
}

// Normalised like the history's lines, so that the model finds a registered number among them however
// each writes it.
QStringList phoneNumbers(const QStringList &aliases)
{
    QStringList out;
    for (const QString &a : aliases) {
        if (a.startsWith(QLatin1Char('+')))
            out.append(normalizedPhone(a).value_or(a));
    }
    return out;
}

} // namespace

QStringList aliasNumbers(const AliasSource &source)
{
    const QVariant value = source.aliasesValue();
    QVariantMap dict;
    if (value.typeId() == QMetaType::QVariantMap)
        dict = value.toMap();
    else if (value.typeId() == QMetaType::QVariantHash) {
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            dict.insert(it.key(), it.value());
    } else
        return {};
    if (dict.isEmpty())
        return {};
    const auto all = textList(dict.value(QStringLiteral("allAliases")));
    if (!dict.contains(QStringLiteral("allAliases")) || !all)
        return {};
    const QStringList selected
        = phoneNumbers(textList(dict.value(QStringLiteral("selectedAliases"))).value_or(QStringList()));
    if (!selected.isEmpty())
        return selected;
    return phoneNumbers(*all);
}

QList<NumberInfo> sendingNumbers(QList<NumberInfo> fromHistory, const QStringList &registered)
{
    for (const QString &number : registered) {
        const bool known = std::any_of(
            fromHistory.cbegin(), fromHistory.cend(), [&](const NumberInfo &n) { return n.number == number; });
        if (!known)
            fromHistory.append(NumberInfo { number, 0 });
    }
    return fromHistory;
}
