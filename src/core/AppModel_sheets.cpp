#include "AppModel.h"

#include <QUrl>
#include <QVariant>
#include <Workspace.h>

// What the sheets and the settings window reach the model through.

QVariantList AppModel::numbersList() const
{
    QVariantList out;
    out.reserve(m_numbers.size());
    for (const NumberInfo &n : m_numbers)
        out.append(QVariant::fromValue(n));
    return out;
}

static std::optional<AppModel::ClockField> clockFieldNamed(const QString &name)
{
    if (name == QLatin1String("quietStart"))
        return AppModel::ClockField::quietStart;
    if (name == QLatin1String("quietEnd"))
        return AppModel::ClockField::quietEnd;
    return std::nullopt;
}

QDateTime AppModel::timeValueFor(const QString &field) const
{
    const auto f = clockFieldNamed(field);
    return f ? timeValue(*f) : QDateTime();
}

void AppModel::setTimeFor(const QDateTime &time, const QString &field)
{
    if (const auto f = clockFieldNamed(field))
        setTime(time, *f);
}

void AppModel::chooseSenderNumber(const QString &number)
{
    if (m_runner->isActive())
        return;
    AppConfig c = m_config;
    c.senderNumber = number;
    setConfig(c);
    if (m_config.selectedGroupID)
        loadRecipients();
}

void AppModel::choosePhoneRegion(const QString &region)
{
    if (m_runner->isActive())
        return;
    AppConfig c = m_config;
    c.setPhoneRegionText(region);
    setConfig(c);
    if (m_config.selectedGroupID)
        loadRecipients();
}

void AppModel::openMessagesApplication()
{
    if (m_env.workspace)
        m_env.workspace->openMessages();
}

void AppModel::openAddress(const QString &address)
{
    const QUrl url(address);
    if (url.isValid() && m_env.workspace)
        m_env.workspace->openUrl(url);
}

void AppModel::quitApplication()
{
    if (m_env.workspace)
        m_env.workspace->quit();
}
