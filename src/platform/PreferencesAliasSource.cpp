#include "PreferencesAliasSource.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

PreferencesAliasSource::PreferencesAliasSource(QString path)
    : m_path(std::move(path))
{ }

QVariant PreferencesAliasSource::aliasesValue() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        return {};
    const QJsonValue value = doc.object().value(QLatin1String("IMD-IDS-Aliases"));
    if (value.isUndefined())
        return {};
    return value.toVariant();
}
