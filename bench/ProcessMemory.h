#pragma once

#include <QByteArray>
#include <QFile>

#include <malloc.h>

#include <initializer_list>

// The sum of these fields of /proc/self/status, in MiB.
inline double statusMiB(std::initializer_list<const char *> fields)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    double kib = 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        for (const char *field : fields) {
            if (line.startsWith(field) && line.size() > qsizetype(qstrlen(field)) && line.at(qstrlen(field)) == ':')
                kib += line.mid(line.indexOf(':') + 1).trimmed().split(' ').constFirst().toDouble();
        }
    }
    return kib / 1024.0;
}

// The process's memory in RAM and in swap: on a busy machine some of it may be swapped
// out between two readings, which resident memory alone would count as freed.
inline double residentMiB()
{
    return statusMiB({"VmRSS", "VmSwap"});
}

// The process's anonymous memory (its heaps, in RAM and in swap) once the allocator has
// given back what it holds free: what stays is what the program keeps, not what the
// allocator happens to cache, nor the libraries' pages it maps.
inline double keptAnonymousMiB()
{
    malloc_trim(0);
    return statusMiB({"RssAnon", "VmSwap"});
}
