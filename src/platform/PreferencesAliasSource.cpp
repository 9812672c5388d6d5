#include "PreferencesAliasSource.h"

PreferencesAliasSource::PreferencesAliasSource(QString path)
    : m_path(std::move(path))
{
}

QVariant PreferencesAliasSource::aliasesValue() const
{
    return {};
}
