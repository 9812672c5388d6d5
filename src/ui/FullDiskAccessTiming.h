#pragma once

#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

class QDateTime;

// The Full Disk Access animation's timing: every quantity is a pure function of the loop time t (seconds,
// 0 ≤ t < 7), so each frame is drawn from the clock alone and every copy on screen runs in step.
class FullDiskAccessTiming : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double loopLength READ loopLength CONSTANT)

public:
    using QObject::QObject;

    double loopLength() const { return 7.0; }

    // The loop time of an instant: seconds since 2001-01-01 00:00:00 UTC, modulo the loop length.
    Q_INVOKABLE double loopTime(double secondsSinceReference) const;
    Q_INVOKABLE double loopTimeAt(const QDateTime &instant) const;

    Q_INVOKABLE double opacity(double t) const;
    Q_INVOKABLE QPointF pointerPosition(double t) const;
    Q_INVOKABLE double clickFactor(double t) const;
    Q_INVOKABLE double switchProgress(double t) const;

    static double smoothstep(double u) { return u * u * (3.0 - 2.0 * u); }
    static double clamp(double u) { return u < 0.0 ? 0.0 : (u > 1.0 ? 1.0 : u); }
};
