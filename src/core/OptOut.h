#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// A person who asked not to be texted: the reply that said so and when Parlane noticed it. Allowing them
// again keeps the record, with the moment of it, so the file tells both.
struct OptOut
{
    QString phone; // normalised, "+" and digits
    QString name;
    QString reply; // the reply's text as the person wrote it
    QDateTime replyTime;
    QDateTime notedAt;
    std::optional<QDateTime> allowedAgainAt;

    bool active() const { return !allowedAgainAt.has_value(); }
    bool operator==(const OptOut &) const = default;
};
