#include "Templates.h"

#include <AppModel.h>

QString AppModel::templateText() const
{
    if (!m_config.selectedGroupID)
        return QString();
    const auto it = m_config.templates.constFind(*m_config.selectedGroupID);
    return it != m_config.templates.constEnd() ? *it : defaultTemplate();
}

bool AppModel::isPersonalised() const
{
    return templateIsPersonalised(templateText());
}

void AppModel::setTemplate(const QString &text)
{
    if (!m_config.selectedGroupID)
        return;
    AppConfig c = m_config;
    c.templates.insert(*m_config.selectedGroupID, text);
    setConfig(c);
    refreshTexts();
}

void AppModel::setNote(const QString &note, const QString &forID)
{
    AppConfig c = m_config;
    if (note.isEmpty())
        c.notes.remove(forID);
    else
        c.notes.insert(forID, note);
    setConfig(c);
    refreshTexts(forID);
}

void AppModel::refreshTexts(const std::optional<QString> &only)
{
    const QStringList vs = versions(templateText());
    bool changed = false;
    for (Recipient &r : m_recipients) {
        if (only && r.id != *only)
            continue;
        const QString text = r.usable ? renderText(vs, r.phone, r.firstName, m_config.notes.value(r.id)) : QString();
        if (text != r.text) {
            r.text = text;
            changed = true;
        }
    }
    // The rows stay where they are; only their texts moved.
    if (changed)
        emit recipientTextsChanged();
}
