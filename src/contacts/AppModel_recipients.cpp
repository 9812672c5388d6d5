#include "RecipientAnalysis.h"

#include <AppModel.h>
#include <ConversationLookup.h>
#include <MessagesDB.h>
#include <RunLog.h>
#include <memory>

void AppModel::loadRecipients()
{
    if (!m_config.selectedGroupID)
        return;
    const QString listID = *m_config.selectedGroupID;
    setLoading(true);
    loadGroups();

    QList<StoreContact> people;
    try {
        people = m_contacts->contacts(listID);
    } catch (const ContactStoreError &e) {
        setAlert(QStringLiteral("Couldn't read that list: ") + e.description());
        setLoading(false);
        return;
    }

    // Without the history the load goes on; dbOK and its banner already tell the user.
    std::unique_ptr<MessagesDB> db;
    try {
        db = std::make_unique<MessagesDB>();
    } catch (const DBError &) { }

    const QString sender = m_config.senderNumber;
    m_loadedBatch = m_batchName;
    const QSet<QString> sent = sentPhones(m_batchName);

    const ConversationLookup lookup = db ? conversationLookup(*db) : ConversationLookup();
    const QList<Recipient> result = analysedRecipients(people, *m_contacts, sender, sent, lookup);
    setRecipients(result);
    refreshTexts(std::nullopt);

    QSet<QString> eligible;
    for (const Recipient &r : std::as_const(m_recipients)) {
        if (r.usable && !r.alreadySent)
            eligible.insert(r.id);
    }
    QSet<QString> picked;
    const auto stored = m_config.picks.constFind(listID);
    if (stored != m_config.picks.constEnd()) {
        for (const QString &id : *stored) {
            if (eligible.contains(id))
                picked.insert(id);
        }
    }
    m_suppressPickSave = true;
    setSelection(picked);
    m_suppressPickSave = false;

    if (!m_runner->isActive()) {
        m_runner->setBatch(m_batchName);
        m_runner->reconcile();
    }
    setLoading(false);
}
