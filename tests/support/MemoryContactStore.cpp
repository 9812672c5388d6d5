/*
 * Serves groups and contacts from lists in memory, with flags that turn a read into a
 * ContactStoreError. Groups hold only identifiers, which are looked up among the contacts at each
 * read.
 */
#include "MemoryContactStore.h"

QList<StoreGroup> MemoryContactStore::groups()
{
    if (failGroups)
        throw ContactStoreError(QStringLiteral("The groups could not be listed."));
    return groupList;
}

QList<StoreContact> MemoryContactStore::contactsInGroup(const QString &groupIdentifier)
{
    if (failContacts || failGroupMembers.contains(groupIdentifier))
        throw ContactStoreError(QStringLiteral("The group could not be read."));
    QList<StoreContact> out;
    // The result follows the order of the member list; an identifier without a contact adds
    // nothing.
    for (const QString &id : members.value(groupIdentifier)) {
        for (const StoreContact &c : contacts) {
            if (c.identifier == id)
                out.append(c);
        }
    }
    return out;
}

QList<StoreContact> MemoryContactStore::allContacts()
{
    // The permit comes before the failure check, so a held read fails only after its release.
    if (gate)
        gate->acquire();
    if (failContacts)
        throw ContactStoreError(QStringLiteral("The address book could not be read."));
    return contacts;
}

StoreContact &MemoryContactStore::add(const QString &id, const QString &given, const QString &family,
                                      const QString &phone, const QString &label)
{
    StoreContact c;
    c.identifier = id;
    c.givenName = given;
    c.familyName = family;
    if (!phone.isEmpty())
        c.phoneNumbers.append({label, phone});
    contacts.append(c);
    // The reference is good only until the list next changes.
    return contacts.last();
}

void MemoryContactStore::addGroup(const QString &id, const QString &name, const QStringList &memberIDs)
{
    groupList.append({id, name});
    members.insert(id, memberIDs);
}
