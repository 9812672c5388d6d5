/*
 * Declares a random source that overrides draw53() and adds no state.
 */
#pragma once

#include "RandomSource.h"

class SystemRandomSource : public RandomSource
{
public:
    quint64 draw53() override;
};
