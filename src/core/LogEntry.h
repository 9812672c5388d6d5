#pragma once

#include <FreshUuid.h>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

// One line of the activity log and one row of a run log.
struct LogEntry
{
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(QDateTime time MEMBER time)
    Q_PROPERTY(QString batch MEMBER batch)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString phone MEMBER phone)
    Q_PROPERTY(QString service MEMBER service)
    Q_PROPERTY(QString line MEMBER line)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QString detail MEMBER detail)

public:
    QUuid id = freshUuid();
    QDateTime time;
    QString batch;
    QString name;
    QString phone;
    QString service;
    QString line;
    QString status;
    QString detail;

    bool countsAsSent() const { return status.startsWith(QLatin1String("sent")); }
    bool operator==(const LogEntry &) const = default;
};
