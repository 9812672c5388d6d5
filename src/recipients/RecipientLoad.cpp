#include "RecipientLoad.h"

#include "AnalysisCache.h"
#include "RecipientAnalysis.h"

#include <ContactsLog.h>
#include <ContactsService.h>
#include <ConversationLookup.h>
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
    return lists;
}

RecipientLoad RecipientLoad::read(ContactsService &contacts, AnalysisCache &cache, const QString &listID,
    const QString &sender, const QString &runName, const QStringList &versions, const QMap<QString, QString> &notes)
{
    RecipientLoad load;
    load.lists = readLists(contacts);

    QList<StoreContact> people;
    try {
        people = contacts.contacts(listID);
    } catch (const ContactStoreError &e) {
        load.peopleError = QStringLiteral("Couldn't read that list: ") + e.description();
        return load;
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
    const AnalysedCards cards = cache.analysed(people, contacts, versions, notes);
    load.recipients = withHistory(cards, sender, sent, lookup);
    return load;
}
