#include "Composer.h"

#include "Templates.h"

#include <Settings.h>

Composer::Composer(Settings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
    connect(&m_settings, &Settings::configChanged, this, &Composer::templateChanged);
    connect(this, &Composer::templateChanged, this, &Composer::updateWarnings);
    updateWarnings();
}

void Composer::setColumns(const QStringList &columns)
{
    if (columns == m_columns.columns())
        return;
    m_columns = PlaceholderColumns(columns);
    emit columnsChanged();
    emit templateChanged();
}

QStringList Composer::placeholderWarnings() const
{
    return m_warnings;
}

void Composer::updateWarnings()
{
    QStringList warnings;
    for (const QString &p : unknownPlaceholders(templateText(), m_columns))
        warnings.append(unknownPlaceholderWarning(p));
    if (warnings == m_warnings)
        return;
    m_warnings = warnings;
    emit placeholderWarningsChanged();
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
    const QString text = templateText();
    if (templateIsPersonalised(text))
        return true;
    // A column's placeholder varies too: it is whatever is in braces and not left as written.
    if (m_columns.isEmpty() || !text.contains(QLatin1Char('{')))
        return false;
    const RenderedText probe = renderText({ text }, QString(), QString(), QString(), m_columns, QStringList());
    return probe.text != text.trimmed();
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

QString Composer::render(
    const QStringList &versions, const QString &phone, const QString &firstName, const QString &id) const
{
    return renderText(versions, phone, firstName, note(id));
}

Composer::Renderer Composer::renderer() const
{
    return Renderer { currentVersions(), m_settings.config().notes, m_columns };
}

QString Composer::Renderer::operator()(const QString &phone, const QString &firstName, const QString &id) const
{
    return renderText(versions, phone, firstName, notes.value(id));
}
