#pragma once

#include <QByteArray>
#include <QFile>

// The process's resident memory as the kernel counts it, for the benchmarks' memory figures.
namespace benchsupport {

namespace detail {

// The value of a "Name:   1234 kB" line of /proc/self/status, in megabytes; -1 when unread.
inline double statusMegabytes(const char* name) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QByteArray prefix = QByteArray(name) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

} // namespace detail

// The resident size now.
inline double residentMB() {
    return detail::statusMegabytes("VmRSS");
}

// The peak resident size since the last resetPeakRss(), from the kernel's high-water mark.
inline double peakRssSinceResetMB() {
    return detail::statusMegabytes("VmHWM");
}

// Starts the high-water mark again from the resident size now.
inline void resetPeakRss() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

} // namespace benchsupport
