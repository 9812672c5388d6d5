#pragma once

#include "ListInfo.h"
#include "SheetList.h"

#include <AppConfig.h>
#include <ContactStore.h>
#include <QFileSystemWatcher>
#include <QHash>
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

    // The spreadsheets the user added, with their chosen columns. Each file is watched from here on, and
    // spreadsheetsChanged() tells of a change to one. Call it on the GUI thread.
    void setSpreadsheets(const QList<AppConfig::Spreadsheet> &sheets);
    // Each added spreadsheet as a list, in the order added; read again only when its file or its columns
    // changed since the last read. Any thread; never throws (a file that cannot be read is a list with
    // its problem).
    QList<std::shared_ptr<const SheetList>> spreadsheets();
    // The added spreadsheet of that list identifier; null when none is.
    std::shared_ptr<const SheetList> spreadsheet(const QString &listID);

signals:
    // A watched spreadsheet file was written, replaced or removed.
    void spreadsheetsChanged();

private:
    struct SheetStamp
    {
        qint64 size = -1;
        qint64 modifiedMs = 0;
        qint64 changedMs = 0;
        quint64 notice = 0; // the watch's notices so far: a write within one clock tick still counts
        bool operator==(const SheetStamp &) const = default;
    };
    struct KeptSheet
    {
        AppConfig::Spreadsheet choice;
        SheetStamp stamp;
        std::shared_ptr<const SheetList> list;
    };
    SheetStamp stampOf(const QString &path);
    std::shared_ptr<const SheetList> readKept(const AppConfig::Spreadsheet &choice);
    void fileNoticed();

    QMutex m_sheetsMutex;
    QList<AppConfig::Spreadsheet> m_sheets;
    QHash<QString, KeptSheet> m_keptSheets;
    quint64 m_notices = 0;
    QFileSystemWatcher m_watch;

    std::unique_ptr<ContactStore> m_store;
    // The store's last list of all contacts and those of them with a number.
    QMutex m_allMutex;
    QList<StoreContact> m_allStored;
    QList<StoreContact> m_allWithPhones;
};
