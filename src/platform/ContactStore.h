#pragma once

#include "ContactStoreError.h"
#include "StoreContact.h"

#include <QList>
#include <qcoro/qcorotask.h>

// The address book behind the contacts service. Reads only; never writes.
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
};
