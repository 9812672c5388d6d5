#include "ContactStore.h"

QString ContactStore::localizedStringForLabel(const QString &label) const
{
    if (label == labelMobile)
        return QStringLiteral("mobile");
    if (label == labelIPhone)
        return QStringLiteral("iPhone");
    if (label == labelMain)
        return QStringLiteral("main");
    if (label == labelHome)
        return QStringLiteral("home");
    if (label == labelWork)
        return QStringLiteral("work");
    if (label == labelHomeFax)
        return QStringLiteral("home fax");
    if (label == labelWorkFax)
        return QStringLiteral("work fax");
    if (label == labelOther)
        return QStringLiteral("other");
    return label;
}

void ContactStore::setAddedFolders(const QStringList &) { }

QHash<QString, QString> ContactStore::formerIdentifiers()
{
    return {};
}

AddressBookReport ContactStore::readReport()
{
    return {};
}
