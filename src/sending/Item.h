#pragma once

#include <QString>

// One text to send: the unit a run works on.
struct Item
{
    QString name;
    QString phone; // normalised
    QString text;

    bool operator==(const Item &) const = default;
};
