#pragma once

#include <AliasSource.h>
#include <QSemaphore>

class FixedAliasSource : public AliasSource
{
public:
    QVariant aliasesValue() const override
    {
        // A test that holds the history check (asked on its worker) gives each answer out by hand.
        if (held)
            held->acquire();
        return value;
    }
    QVariant value;
    QSemaphore *held = nullptr;
};
