#pragma once

#include <QObject>
#include <QString>

// The line of the latest conversation with a person, as the Messages history names it.
struct ThreadInfo
{
    Q_GADGET
    Q_PROPERTY(QString service MEMBER service)
    Q_PROPERTY(QString line MEMBER line)

public:
    QString service;
    QString line;

    bool operator==(const ThreadInfo &) const = default;
};
