#include "FullDiskAccessTiming.h"

#include <AppConfig.h>
#include <QDateTime>
#include <algorithm>
#include <cmath>

double FullDiskAccessTiming::loopTime(double secondsSinceReference) const
{
    if (!std::isfinite(secondsSinceReference))
        return 0.0;
    double t = std::fmod(secondsSinceReference, loopLength());
    // Instants before 2001 give a negative remainder; the loop still has to run forward in step.
    if (t < 0.0)
        t += loopLength();
    return t;
}

double FullDiskAccessTiming::loopTimeAt(const QDateTime &instant) const
{
    return loopTime(AppConfig::secondsSinceReference(instant));
}

double FullDiskAccessTiming::opacity(double t) const
{
    if (t <= 6.3)
        return std::min(t / 0.3, 1.0);
    return std::max(0.0, 1.0 - (t - 6.3) / 0.6);
}

QPointF FullDiskAccessTiming::pointerPosition(double t) const
{
    const double s = smoothstep(clamp((t - 0.4) / 1.6));
    return { 250.0 + 23.0 * s, 176.0 - 90.0 * s };
}

double FullDiskAccessTiming::clickFactor(double t) const
{
    return (t > 2.05 && t < 2.35) ? 0.86 : 1.0;
}

double FullDiskAccessTiming::switchProgress(double t) const
{
    return smoothstep(clamp((t - 2.2) / 0.3));
}
