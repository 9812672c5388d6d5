#pragma once

#include <AliasSource.h>

// The "IMD-IDS-Aliases" value of the Messages preference domain "com.apple.madrid", converted from its
// property list into the map, lists and texts the alias numbers are read from. What the alias list does
// not consist of (numbers, dates, data) becomes an invalid value, which the reading then passes over.
class MacAliasSource : public AliasSource
{
public:
    QVariant aliasesValue() const override;
};
