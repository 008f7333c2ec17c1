#pragma once
// The process's peak resident memory so far (VmHWM), for tests and benchmarks that bound what a step takes.

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

// In KiB; -1 where /proc does not tell.
inline qint64 peakResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}
