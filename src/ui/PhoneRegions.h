#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The settings window's list of phone regions, by name.
class PhoneRegions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Every region numbers can be read for, each {value, text}: its two-letter code and its name.
    Q_INVOKABLE QVariantList entries() const;
    // The index among entries() of the region that `chosen` (the setting, empty to follow the locale) puts
    // in force.
    Q_INVOKABLE int entryIndex(const QString &chosen) const;
};
