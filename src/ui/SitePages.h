#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The product web site's pages the screens link to; the base address is a setting of the build.
class SitePages : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString terms READ terms CONSTANT)
    Q_PROPERTY(QString safeguards READ safeguards CONSTANT)

public:
    using QObject::QObject;

    static QString base();
    static QString terms() { return base() + QStringLiteral("/terms"); }
    static QString safeguards() { return base() + QStringLiteral("/safeguards"); }
};
