#pragma once

#include "KeepAwake.h"

// Inhibits idle sleep through logind or the desktop's screen saver over the session/system bus when one
// is there; otherwise does nothing.
class DBusKeepAwake : public KeepAwake
{
public:
    quint64 beginActivity(quint64 options, const QString &reason) override;
    void endActivity(quint64 token) override;
};
