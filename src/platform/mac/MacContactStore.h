#pragma once

#include <ContactStore.h>

#include <QMutex>
#include <memory>

// The macOS address book through the Contacts framework. Converts the framework's contacts and groups into
// the store's plain records; every decision about them (which labels rank first, which contacts count) is
// made above it, in code shared with the other stores.
class MacContactStore : public ContactStore
{
public:
    MacContactStore();
    ~MacContactStore() override;
    MacContactStore(const MacContactStore &) = delete;
    MacContactStore &operator=(const MacContactStore &) = delete;

    bool isAuthorized() const override;
    QCoro::Task<bool> requestAccess() override;
    QList<StoreGroup> groups() override;
    QList<StoreContact> contactsInGroup(const QString &groupIdentifier) override;
    QList<StoreContact> allContacts() override;
    QString localizedStringForLabel(const QString &label) const override;

    struct Handle;

private:
    std::unique_ptr<Handle> m_handle;
    // The framework's store is used from one thread at a time.
    QMutex m_lock;
};
