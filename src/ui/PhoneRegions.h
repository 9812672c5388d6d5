#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The settings window's list of phone regions: "Automatic" first, then every region by name.
class PhoneRegions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Each {value, text}: first "Automatic" with the empty value (no region stored), naming the region it
    // puts in force for `sendingNumber`; then every region numbers can be read for, its two-letter code and
    // its name.
    Q_INVOKABLE QVariantList entries(const QString &sendingNumber) const;
    // The index among entries() of `chosen` (the setting): 0, "Automatic", when it names no region.
    Q_INVOKABLE int entryIndex(const QString &chosen) const;
};
