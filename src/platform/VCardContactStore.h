#pragma once

#include "ContactStore.h"

#include <QString>

// The address book on Linux: every .vcf file of one folder.
class VCardContactStore : public ContactStore
{
public:
    explicit VCardContactStore(QString folder);
    bool isAuthorized() const override;
    QCoro::Task<bool> requestAccess() override;
    QList<StoreGroup> groups() override;
    QList<StoreContact> contactsInGroup(const QString &groupIdentifier) override;
    QList<StoreContact> allContacts() override;

private:
    QString m_folder;
};
