#pragma once

// Memory figures of the benchmark process, read from /proc (0 where it is not available).

#include <QFile>
#include <QList>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zarv::bench {

/// Hands the memory that the allocator keeps free (in every thread's arena) back to the
/// system, so that the resident figure counts memory in use, not memory freed earlier.
inline void releaseFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

/// The resident memory of the process in bytes.
inline qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : 0;
}

/// The highest resident memory of the process so far in bytes (VmHWM).
inline qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

/// Lets the next peakResidentBytes() start from the memory in use now (Linux).
inline void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

/// What one step of a benchmark takes: `start` before the step, `held` and `peak` after it,
/// both over the memory in use at the start. held is what stays in use once the step is
/// done (freed memory handed back first), peak the highest resident memory during it.
class MemoryProbe {
public:
    void start()
    {
        releaseFreeMemory();
        m_before = residentBytes();
        resetPeak();
    }
    /// Megabytes in use now over the start.
    double heldMB() const
    {
        releaseFreeMemory();
        return double(residentBytes() - m_before) / 1e6;
    }
    /// The most megabytes in use at once since the start (or since restartPeak), over the start.
    double peakMB() const { return double(peakResidentBytes() - m_before) / 1e6; }
    /// Lets peakMB() look only at what follows, still over the memory in use at the start.
    void restartPeak() const { resetPeak(); }

private:
    qint64 m_before = 0;
};

} // namespace zarv::bench
