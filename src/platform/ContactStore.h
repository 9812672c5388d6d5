#pragma once

#include "AddressBookReport.h"
#include "ContactStoreError.h"
#include "StoreContact.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <qcoro/qcorotask.h>

// The address book behind the contacts service. Reads only; never writes. Reads come from worker threads,
// possibly two at a time, so an implementation guards what it keeps between reads.
class ContactStore
{
public:
    // The stored forms of the system labels, as the macOS address book writes them.
    static inline const QString labelMobile = QStringLiteral("_$!<Mobile>!$_");
    static inline const QString labelIPhone = QStringLiteral("iPhone");
    static inline const QString labelMain = QStringLiteral("_$!<Main>!$_");
    static inline const QString labelHome = QStringLiteral("_$!<Home>!$_");
    static inline const QString labelWork = QStringLiteral("_$!<Work>!$_");
    static inline const QString labelHomeFax = QStringLiteral("_$!<HomeFAX>!$_");
    static inline const QString labelWorkFax = QStringLiteral("_$!<WorkFAX>!$_");
    static inline const QString labelOther = QStringLiteral("_$!<Other>!$_");

    virtual ~ContactStore() = default;

    virtual bool isAuthorized() const = 0;
    // Asks for access; answers without blocking the thread.
    virtual QCoro::Task<bool> requestAccess() = 0;
    // Each throws ContactStoreError when the store cannot be read.
    virtual QList<StoreGroup> groups() = 0;
    virtual QList<StoreContact> contactsInGroup(const QString &groupIdentifier) = 0;
    virtual QList<StoreContact> allContacts() = 0; // every contact, with or without phone numbers
    // The text to show for a stored label: a system label's name, a custom label unchanged.
    virtual QString localizedStringForLabel(const QString &label) const;

    // Folders of cards the user added, read after the store's own. A store that is not made of folders
    // has nothing to do with them. May be called from another thread than the reads.
    virtual void setAddedFolders(const QStringList &folders);
    // Identifiers that earlier versions gave people and lists, each with the identifier the same person or
    // list has now; empty when none changed. Throws ContactStoreError.
    virtual QHash<QString, QString> formerIdentifiers();
    // What the store read and passed over; empty for a store that is not made of folders. Never throws: a
    // folder that cannot be read is told as such.
    virtual AddressBookReport readReport();
};
