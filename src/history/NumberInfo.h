#pragma once

#include <QObject>
#include <QString>

// One candidate sending number.
struct NumberInfo
{
    Q_GADGET
    Q_PROPERTY(QString number MEMBER number)
    Q_PROPERTY(qint64 count MEMBER count)

public:
    QString number;
    qint64 count = 0;

    bool operator==(const NumberInfo &) const = default;
};
