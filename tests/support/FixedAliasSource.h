/*
 * Hands back whatever value was stored, an invalid QVariant until then.
 */
#pragma once

#include <AliasSource.h>

class FixedAliasSource : public AliasSource
{
public:
    QVariant aliasesValue() const override { return value; }
    QVariant value;
};
