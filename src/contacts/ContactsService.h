#pragma once

#include "ListInfo.h"

#include <ContactStore.h>
#include <QList>
#include <QMutex>
#include <QObject>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// The application's only door to the address book. Holds nothing but its store; never writes to it. The
// reads come from worker threads, several at once when a load overtakes another; the store guards itself.
class ContactsService : public QObject
{
    Q_OBJECT

public:
    explicit ContactsService(std::unique_ptr<ContactStore> store, QObject *parent = nullptr);
    ~ContactsService() override;

    QCoro::Task<bool> requestAccess();
    // Each throws ContactStoreError when the store cannot be read.
    QList<ListInfo> lists();
    QList<StoreContact> allContacts();
    // How many allContacts() holds.
    qint64 allContactsCount();
    QList<StoreContact> contacts(const QString &inList);

    struct BestPhone
    {
        QString number; // normalised
        QString label;  // the label's display text; empty when unlabelled
    };
    std::optional<BestPhone> bestPhone(const StoreContact &of) const;

    // Folders of cards the user added in Settings, read after the address book's own.
    void setAddressBookFolders(const QStringList &folders);
    // Identifiers of people and lists as earlier versions gave them, each with the one it has now; empty
    // when the store cannot be read.
    QHash<QString, QString> formerIdentifiers();

    ContactStore &store() { return *m_store; }

private:
    std::unique_ptr<ContactStore> m_store;
    // The store's last list of all contacts and those of them with a number.
    QMutex m_allMutex;
    QList<StoreContact> m_allStored;
    QList<StoreContact> m_allWithPhones;
};
