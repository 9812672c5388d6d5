#pragma once

#include <QtGlobal>

// Resident memory of this process, from /proc. The peak can be reset, so one benchmark reads the peak of
// its own work rather than of the set-up before it.
class PeakMemory
{
public:
    // Starts a measurement: resets the kernel's high-water mark to the current resident size.
    PeakMemory();
    // Resident bytes above the start at the highest point since.
    qint64 growth() const;
    // The process's highest resident size over its whole life, set-up included.
    qint64 processPeak() const;
    // The kernel's high-water mark: since the last reset.
    static qint64 peak();
    static qint64 resident();

private:
    qint64 m_start = 0;
    qint64 m_before = 0; // the high-water mark before the reset
};
