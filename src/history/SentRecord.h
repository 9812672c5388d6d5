#pragma once

#include <QString>

// What the history says about a sent text.
struct SentRecord
{
    QString service;
    QString line;
    qint64 error = 0;
    bool sent = false;
    bool delivered = false;

    bool operator==(const SentRecord &) const = default;

    // The entry's detail for a text Messages recorded an error for.
    QString errorDetail() const { return QStringLiteral("Messages error ") + QString::number(error); }
};
