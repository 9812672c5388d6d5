#include "SystemPhoneLabel.h"

#include "ContactStore.h"

std::optional<QString> systemPhoneLabel(const QString &text)
{
    struct Known
    {
        QLatin1String text;
        const QString &label;
    };
    static const Known known[] = {
        { QLatin1String("_$!<Mobile>!$_"), ContactStore::labelMobile },
        { QLatin1String("cell"), ContactStore::labelMobile },
        { QLatin1String("mobile"), ContactStore::labelMobile },
        { QLatin1String("_$!<iPhone>!$_"), ContactStore::labelIPhone },
        { QLatin1String("iPhone"), ContactStore::labelIPhone },
        { QLatin1String("_$!<Main>!$_"), ContactStore::labelMain },
        { QLatin1String("main"), ContactStore::labelMain },
        { QLatin1String("_$!<Home>!$_"), ContactStore::labelHome },
        { QLatin1String("home"), ContactStore::labelHome },
        { QLatin1String("_$!<Work>!$_"), ContactStore::labelWork },
        { QLatin1String("work"), ContactStore::labelWork },
        { QLatin1String("_$!<HomeFAX>!$_"), ContactStore::labelHomeFax },
        { QLatin1String("_$!<WorkFAX>!$_"), ContactStore::labelWorkFax },
        { QLatin1String("_$!<Other>!$_"), ContactStore::labelOther },
    };
    const QString trimmed = text.trimmed();
    for (const Known &k : known) {
        if (trimmed.compare(k.text, Qt::CaseInsensitive) == 0)
            return k.label;
    }
    return std::nullopt;
}
