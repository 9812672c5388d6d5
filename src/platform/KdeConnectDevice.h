#pragma once

#include <QString>

// A phone the KDE Connect daemon knows, as far as sending texts through it goes.
struct KdeConnectDevice
{
    QString id;
    QString name;
    bool reachable = false;
    bool paired = false;
    bool hasSms = false;

    bool operator==(const KdeConnectDevice &) const = default;
};
