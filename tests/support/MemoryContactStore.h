#pragma once

#include <ContactStore.h>
#include <QMap>
#include <QSemaphore>
#include <QSet>

// An address book in memory. Groups list member identifiers; a flag makes any read fail.
class MemoryContactStore : public ContactStore
{
public:
    bool isAuthorized() const override { return authorized; }
    QCoro::Task<bool> requestAccess() override { co_return authorized || grantOnRequest; }
    QList<StoreGroup> groups() override;
    QList<StoreContact> contactsInGroup(const QString &groupIdentifier) override;
    QList<StoreContact> allContacts() override;

    StoreContact &add(const QString &id, const QString &given, const QString &family, const QString &phone,
                      const QString &label = ContactStore::labelMobile);
    void addGroup(const QString &id, const QString &name, const QStringList &members);

    bool authorized = true;
    bool grantOnRequest = false;
    bool failGroups = false;
    bool failContacts = false;
    QSet<QString> failGroupMembers; // group identifiers whose members cannot be read
    // When set, every read of all contacts (the first step of reading a list) waits for a permit, so a
    // test can hold a read on its worker thread while the GUI thread goes on.
    QSemaphore *gate = nullptr;
    QList<StoreContact> contacts;
    QList<StoreGroup> groupList;
    QMap<QString, QStringList> members;
};
