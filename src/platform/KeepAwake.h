#pragma once

#include <QString>

// Keeps the computer from idle sleep while a run is under way.
class KeepAwake
{
public:
    virtual ~KeepAwake() = default;
    // Returns a token for endActivity; 0 when nothing could be begun.
    virtual quint64 beginActivity(quint64 options, const QString &reason) = 0;
    virtual void endActivity(quint64 token) = 0;
};
