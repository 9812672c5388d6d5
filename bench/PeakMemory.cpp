/*
 * Reads this process's memory figures from the Linux status file and restarts the kernel's
 * high-water mark, so that growth() can compare a later peak with the size noted at construction.
 */
#include "PeakMemory.h"

#include <QByteArray>
#include <QFile>

namespace {

// Matches the name plus its colon at the start of a line. The kernel reports kilobytes, so "VmRSS:
// 2048 kB" gives 2097152; an unreadable file or missing field gives 0.
qint64 statusField(const char *name)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray wanted = QByteArray(name) + ':';
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(wanted))
            return line.mid(wanted.size()).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

} // namespace

PeakMemory::PeakMemory()
    : m_before(peak())
{
    // Writing 5 to clear_refs resets VmHWM to the current RSS (Linux 4.0 and later).
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    m_start = resident();
}

qint64 PeakMemory::growth() const
{
    return std::max<qint64>(0, peak() - m_start);
}

qint64 PeakMemory::processPeak() const
{
    return std::max(m_before, peak());
}

qint64 PeakMemory::peak()
{
    return statusField("VmHWM");
}

qint64 PeakMemory::resident()
{
    return statusField("VmRSS");
}
