#pragma once

#include "AliasSource.h"

#include <QString>

// Reads the "IMD-IDS-Aliases" value from a preferences file in JSON form (the Messages substitute's
// stand-in for the com.apple.madrid domain).
class PreferencesAliasSource : public AliasSource
{
public:
    explicit PreferencesAliasSource(QString path);
    QVariant aliasesValue() const override;

private:
    QString m_path;
};
