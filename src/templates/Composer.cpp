#include "Composer.h"

#include "Templates.h"

#include <Settings.h>

Composer::Composer(Settings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
    connect(&m_settings, &Settings::configChanged, this, &Composer::templateChanged);
}

QString Composer::templateText() const
{
    const AppConfig &config = m_settings.config();
    if (!config.selectedListId)
        return QString();
    const auto it = config.templates.constFind(*config.selectedListId);
    return it != config.templates.constEnd() ? *it : defaultTemplate();
}

bool Composer::isPersonalised() const
{
    return templateIsPersonalised(templateText());
}

QStringList Composer::currentVersions() const
{
    return versions(templateText());
}

QString Composer::note(const QString &forID) const
{
    return m_settings.config().notes.value(forID);
}

void Composer::setTemplate(const QString &text)
{
    const AppConfig &current = m_settings.config();
    if (!current.selectedListId)
        return;
    AppConfig c = current;
    c.templates.insert(*current.selectedListId, text);
    m_settings.setConfigSoon(c);
    emit textsOutdated(std::nullopt);
}

void Composer::setNote(const QString &note, const QString &forID)
{
    AppConfig c = m_settings.config();
    if (note.isEmpty())
        c.notes.remove(forID);
    else
        c.notes.insert(forID, note);
    m_settings.setConfigSoon(c);
    emit textsOutdated(forID);
}

QString Composer::render(const QStringList &versions, const QString &phone, const QString &firstName,
    const QString &id) const
{
    return renderText(versions, phone, firstName, note(id));
}

Composer::Renderer Composer::renderer() const
{
    return Renderer { currentVersions(), m_settings.config().notes };
}

QString Composer::Renderer::operator()(const QString &phone, const QString &firstName, const QString &id) const
{
    return renderText(versions, phone, firstName, notes.value(id));
}
