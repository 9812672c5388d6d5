#pragma once

#include <QVariant>

// The "IMD-IDS-Aliases" preference of Messages: normally a map with "allAliases" and "selectedAliases"
// lists; an invalid QVariant when there is none.
class AliasSource
{
public:
    virtual ~AliasSource() = default;
    virtual QVariant aliasesValue() const = 0;
};
