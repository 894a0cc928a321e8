#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

// The process ids of the processes this one has started and that are still there (ended
// ones not yet waited for included).
inline QStringList ChildProcesses()
{
    QStringList children;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromUtf8(stat.readAll());
        if (line.mid(line.lastIndexOf(u')') + 2).split(u' ').value(1) == self)
            children << pid;
    }
    return children;
}
