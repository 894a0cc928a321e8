#pragma once

#include "testpaths.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// The segments of an X12 file as an independent parser reads them (the Debian X12::Parser,
// through x12segments.pl), with the loops it recognised; without the parser, the file split
// at its segment terminator.
struct TParsedX12
{
    bool Independent = false;
    QString Diagnostic;
    QStringList Segments;
    QStringList Loops;
    // The loop the parser read each segment in (independent parser only).
    QStringList SegmentLoops;
};

inline TParsedX12 ParseX12(const QString &path)
{
    TParsedX12 parsed;
    QProcess probe;
    probe.start(QStringLiteral("perl"), {QStringLiteral("-MX12::Parser"), QStringLiteral("-e1")});
    if (probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit
        && probe.exitCode() == 0) {
        parsed.Independent = true;
        QProcess perl;
        perl.start(QStringLiteral("perl"), {TestSourcePath("claims/x12segments.pl"), path});
        perl.waitForFinished(60000);
        parsed.Diagnostic = QString::fromLocal8Bit(perl.readAllStandardError()).trimmed();
        if (perl.exitCode() != 0 && parsed.Diagnostic.isEmpty())
            parsed.Diagnostic = QStringLiteral("exit code %1").arg(perl.exitCode());
        for (const QString &line : QString::fromLatin1(perl.readAllStandardOutput()).split(u'\n')) {
            if (line.startsWith(QStringLiteral("SEG "))) {
                parsed.Segments << line.mid(4);
                parsed.SegmentLoops << parsed.Loops.value(parsed.Loops.size() - 1);
            } else if (line.startsWith(QStringLiteral("LOOP "))) {
                parsed.Loops << line.mid(5);
            }
        }
        return parsed;
    }
    QFile file(path);
    const QString text = file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll())
                                                        : QString();
    for (const QString &segment : text.split(u'~'))
        if (!segment.trimmed().isEmpty())
            parsed.Segments << segment.trimmed();
    return parsed;
}
