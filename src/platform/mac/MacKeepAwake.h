#pragma once

#include <KeepAwake.h>

// Keeps the Mac from idle sleep with a power-management assertion; the token is the assertion's identifier.
class MacKeepAwake : public KeepAwake
{
public:
    quint64 beginActivity(quint64 options, const QString &reason) override;
    void endActivity(quint64 token) override;
};
