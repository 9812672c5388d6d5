#include "VCardContactStore.h"

VCardContactStore::VCardContactStore(QString folder)
    : m_folder(std::move(folder))
{
}

bool VCardContactStore::isAuthorized() const
{
    return true;
}

QCoro::Task<bool> VCardContactStore::requestAccess()
{
    co_return true;
}

QList<StoreGroup> VCardContactStore::groups()
{
    return {};
}

QList<StoreContact> VCardContactStore::contactsInGroup(const QString &)
{
    return {};
}

QList<StoreContact> VCardContactStore::allContacts()
{
    return {};
}
