#include "RecipientLoad.h"

#include "AnalysisCache.h"
#include "RecipientAnalysis.h"

#include <ContactsLog.h>
#include <ContactsService.h>
#include <ConversationLookup.h>
#include <InSlices.h>
#include <MessagesDB.h>
#include <QSet>
#include <RunLog.h>
#include <memory>

RecipientLoad::Lists RecipientLoad::readLists(ContactsService &contacts)
{
    Lists lists;
    try {
        lists.allContactsCount = contacts.allContactsCount();
    } catch (const ContactStoreError &e) {
        // The pseudo-list then shows 0; the lists' alert below tells of a store that cannot be read.
        qCWarning(lcContacts) << "counting all contacts:" << e.description();
    }
    try {
        lists.lists = contacts.lists();
    } catch (const ContactStoreError &e) {
        lists.listsError = QStringLiteral("Couldn't read your Contacts groups: ") + e.description();
    }
    lists.formerIdentifiers = contacts.formerIdentifiers();
    for (const std::shared_ptr<const SheetList> &sheet : contacts.spreadsheets())
        lists.spreadsheets.append(
            ListInfo { sheet->id, sheet->name, sheet->people.size(), true, sheet->problem, sheet->note });
    return lists;
}

RecipientLoad RecipientLoad::read(ContactsService &contacts, AnalysisCache &cache, const QString &listID,
    const QString &sender, const QString &runName, const QStringList &versions, const QMap<QString, QString> &notes)
{
    RecipientLoad load;
    load.lists = readLists(contacts);

    std::shared_ptr<const SheetList> sheet;
    QList<StoreContact> people;
    if (SheetList::isSheetID(listID)) {
        sheet = contacts.spreadsheet(listID);
        if (!sheet) {
            load.peopleError = QStringLiteral("Couldn't read that list: the spreadsheet is no longer added.");
            return load;
        }
        // A file that gives nobody is still read: the list shows its problem and no people.
        load.columns = sheet->columns;
    } else {
        try {
            people = contacts.contacts(listID);
        } catch (const ContactStoreError &e) {
            load.peopleError = QStringLiteral("Couldn't read that list: ") + e.description();
            return load;
        }
    }
    load.peopleRead = true;

    // Without the history the load goes on; the history's own check and its banner tell the user.
    std::unique_ptr<MessagesDB> db;
    try {
        db = std::make_unique<MessagesDB>();
    } catch (const DBError &e) {
        qCDebug(lcContacts) << "recipients without the history:" << e.description();
    }

    // The list's lookups read one state of the history: one read lock for the list, not one per statement.
    const MessagesDB::Snapshot snapshot(db.get());
    const QSet<QString> sent = readSentPhones(runName, &load.runLogProblem).value_or(QSet<QString> {});

    const ConversationLookup lookup = db ? conversationLookup(*db) : ConversationLookup();
    // The texts are rendered here rather than when the result is applied: thousands of texts are work the
    // window would otherwise wait for.
    if (sheet) {
        load.recipients = withHistory(analysedSheet(*sheet), sender, sent, lookup);
        // After the history: a missing value outweighs the notice about the conversation, and keeps it.
        const PlaceholderColumns columns(sheet->columns);
        Recipient *people = load.recipients.data();
        inSlices(load.recipients.size(), 1024, [&](qsizetype from, qsizetype to) {
            for (qsizetype i = from; i < to; ++i)
                renderRecipient(people[i], versions, notes.value(people[i].id), columns);
        });
        return load;
    }
    const AnalysedCards cards = cache.analysed(people, contacts, versions, notes);
    load.recipients = withHistory(cards, sender, sent, lookup);
    return load;
}
