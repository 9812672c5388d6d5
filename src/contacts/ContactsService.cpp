#include "ContactsService.h"

ContactsService::ContactsService(std::unique_ptr<ContactStore> store, QObject *parent)
    : QObject(parent), m_store(std::move(store))
{
}

ContactsService::~ContactsService() = default;

QCoro::Task<bool> ContactsService::requestAccess()
{
    co_return m_store->isAuthorized();
}

QList<GroupInfo> ContactsService::groups()
{
    return {};
}

QList<StoreContact> ContactsService::allContacts()
{
    return {};
}

QList<StoreContact> ContactsService::contacts(const QString &)
{
    return {};
}

std::optional<ContactsService::BestPhone> ContactsService::bestPhone(const StoreContact &) const
{
    return std::nullopt;
}
