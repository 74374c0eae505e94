#pragma once

// This process's resident memory, from Linux's /proc/self (0 where that cannot be read).

#include <QByteArray>
#include <QFile>

#include <cstring>

namespace processMemory {

// A field of /proc/self/status in KiB ("VmHWM", the peak resident set; "VmRSS", the current one).
inline long statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const qsizetype length = qsizetype(std::strlen(field));
    for (const QByteArray& row : status.readAll().split('\n'))
        if (row.startsWith(field) && row.size() > length && row[length] == ':')
            return row.mid(length + 1).trimmed().split(' ').first().toLong();
    return 0;
}

inline long peakKiB()
{
    return statusKiB("VmHWM");
}

// Starts a new peak at the current resident set (writing 5 to clear_refs resets VmHWM), so what was
// spent building the input does not hide a run's peak. Returns that start.
inline long resetPeakKiB()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return statusKiB("VmRSS");
}

} // namespace processMemory
