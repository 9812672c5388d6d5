#pragma once

#include <QString>
#include <optional>

// How much one of the user's phone lines is used in the history: what the candidate sending numbers are
// ranked by.
struct LineUse
{
    QString line; // folded: "+" and digits
    qint64 count = 0; // messages on the line, received and sent
    std::optional<qint64> lastSent; // date of the newest message the user sent on it

    bool operator==(const LineUse &) const = default;
};
