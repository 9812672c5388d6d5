#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <optional>

// What the user sent to one number, as the history (the substitute's) holds it.
struct SentTexts
{
    int accepted = 0; // records Messages kept without an error: texts that reached the person
    int all = 0;
};

// Per number, the user's texts since `since` (all of them without it). Throws DBError as MessagesDB does.
QMap<QString, SentTexts> sentTextsByNumber(const QString &history, std::optional<QDateTime> since = std::nullopt);
