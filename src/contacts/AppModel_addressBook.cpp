#include "AddressBookFolders.h"

#include <AppModel.h>

// The folders of cards the user adds in Settings. A change reads the address book again at once, so the
// lists and the people follow it.

QStringList AppModel::suggestedAddressBookFolders() const
{
    return commonAddressBookFolders(m_config.addressBookFolders);
}

void AppModel::addAddressBookFolder(const QString &folder)
{
    if (m_runner->isActive())
        return;
    const QString path = addressBookFolderPath(folder);
    if (path.isEmpty() || m_config.addressBookFolders.contains(path))
        return;
    AppConfig c = m_config;
    c.addressBookFolders.append(path);
    setConfig(c);
    if (m_config.selectedGroupID)
        loadRecipients();
    else
        loadGroups();
}

void AppModel::removeAddressBookFolder(const QString &folder)
{
    if (m_runner->isActive() || !m_config.addressBookFolders.contains(folder))
        return;
    AppConfig c = m_config;
    c.addressBookFolders.removeAll(folder);
    setConfig(c);
    if (m_config.selectedGroupID)
        loadRecipients();
    else
        loadGroups();
}
