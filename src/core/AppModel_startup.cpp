#include "AppModel.h"

#include <IdentityUpgrade.h>

void AppModel::bootstrap()
{
    // The task runs on by itself; the window does not wait for it.
    bootstrapTask();
}

QCoro::Task<> AppModel::bootstrapTask()
{
    refreshDB();
    const bool allowed = co_await m_contacts->requestAccess();
    setContactsAllowed(allowed);
    if (!allowed) {
        setBootstrapped(true);
        co_return;
    }
    loadGroups();
    if (!selectedGroup()) {
        AppConfig c = m_config;
        c.selectedGroupID = kAllContactsID;
        setConfig(c);
    }
    setBatchName(defaultBatchName());
    loadRecipients();
    setBootstrapped(true);
}

void AppModel::loadGroups()
{
    qint64 count = 0;
    try {
        count = m_contacts->allContacts().size();
    } catch (const ContactStoreError &) {
        // The pseudo-list then shows 0; the groups' alert below tells of a store that cannot be read.
    }
    setAllContactsCount(count);
    try {
        setGroups(m_contacts->groups());
    } catch (const ContactStoreError &e) {
        setAlert(QStringLiteral("Couldn't read your Contacts groups: ") + e.description());
    }
    if (const auto upgraded = withCurrentIdentifiers(m_config, m_contacts->formerIdentifiers()))
        setConfig(*upgraded);
}
