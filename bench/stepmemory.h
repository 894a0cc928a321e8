#pragma once

// The memory one step of a benchmark takes: the process's resident peak is started again
// from what the process holds as the step begins (Linux's clear_refs), and read as it ends.
// The peak over the start is what the step itself added at its highest.

#include <QFile>
#include <QString>

#include <malloc.h>

class TStepMemory
{
public:
    TStepMemory()
    {
        // What earlier steps freed goes back to the system first, so the start is what the
        // process really holds and a step reusing freed memory still shows it.
        malloc_trim(0);
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        if (reset.open(QIODevice::WriteOnly))
            reset.write("5");
        m_startKb = Status("VmRSS:");
    }

    // Megabytes resident as the step began, and at the step's highest since.
    double StartMb() const { return m_startKb / 1024.0; }
    double PeakMb() const { return Status("VmHWM:") / 1024.0; }
    double AddedMb() const { return PeakMb() - StartMb(); }

    // "<peak> MB (+<added>)", as the benchmarks print a step's memory.
    QString Text() const
    {
        return QString::asprintf("%.1f MB (%+.1f)", PeakMb(), AddedMb());
    }

private:
    static qint64 Status(const char *field)
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray name(field);
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith(name))
                return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
        return 0;
    }

    qint64 m_startKb = 0;
};
