#pragma once

#include "clinical/hl7message.h"
#include "clinical/hl7spoolqueue.h"
#include "clinical/labresult.h"
#include "testpaths.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

// Messages for the lab-import tests, built from short segment codes so that each test
// shows its shape: "MSH PID ORC OBR OBX" with the k-th PID, ORC, OBR, OBX and NTE numbered
// in their values (FAMk, Pk, Tk, Ok, Nk). "ORM" is the header of an order message.
struct THL7Builder
{
    QStringList Flags; // the OBX flags in order; "N" for those not given
    QString Family;    // PID-5.1 when set, else FAMk
    QString Given = QStringLiteral("GIVEN");
    QString PatientID;
    QString BirthDate = QStringLiteral("19700101");
    QString SSN;
    QString Placer;    // ORC-2.1 when set, else Pk
    QString Provider = QStringLiteral("^JONES^MARY%1"); // ORC-12, %1 the ORC's number
    QString Reported = QStringLiteral("20240103");    // OBR-22
    QString Status = QStringLiteral("F");             // OBR-25

    QString Segment(const QString &code, QHash<QString, int> &seen) const
    {
        const int k = ++seen[code];
        const QString n = QString::number(k);
        if (code == u"MSH" || code == u"ORM")
            return QStringLiteral("MSH|^~\\&|LAB|GENERAL HOSPITAL|QUIL|PRACTICE|20240103120000||"
                                  "%2|MSG%1|P|2.3")
                .arg(n, code == u"ORM" ? QStringLiteral("ORM^O01") : QStringLiteral("ORU^R01"));
        if (code == u"PID")
            return QStringLiteral("PID|1|%1|%1||%2^%3||%4|F|||||||||||%5")
                .arg(PatientID, Family.isEmpty() ? QStringLiteral("FAM") + n : Family, Given, BirthDate, SSN);
        if (code == u"ORC")
            return QStringLiteral("ORC|RE|%1||||||||||%2")
                .arg(Placer.isEmpty() ? u'P' + n : Placer,
                     Provider.contains(QStringLiteral("%1")) ? Provider.arg(n) : Provider);
        if (code == u"OBR")
            return QStringLiteral("OBR|%1|||T%1C^T%1|||20240102|||||||||||||||%2|||%3")
                .arg(n, Reported, Status);
        if (code == u"OBX")
            return QStringLiteral("OBX|%1|NM|O%1C^O%1||10%1|mg/dL|70-99|%2")
                .arg(n, k <= Flags.size() ? Flags.at(k - 1) : QStringLiteral("N"));
        if (code == u"NTE")
            return QStringLiteral("NTE|%1||N%1").arg(n);
        if (code == u"ZPS")
            return QStringLiteral("ZPS|1|LAB NAME|1 MAIN ST");
        if (code == u"pid")
            return QStringLiteral("pid|1|X|X||LOWER^CASE");
        return code;
    }

    QByteArray Build(const QString &codes, const QByteArray &lineEnd = "\r") const
    {
        QHash<QString, int> seen;
        QByteArray text;
        for (const QString &code : codes.split(u' ', Qt::SkipEmptyParts))
            text += Segment(code, seen).toUtf8() + lineEnd;
        return text;
    }
};

// The results of one message.
inline TLabResultList Results(const QByteArray &bytes)
{
    THL7Message message;
    message.LoadLines(THL7SpoolQueue::SplitLines(bytes));
    TLabResultList results;
    ParseLabResults(message, results);
    return results;
}

// What the lab import reads of a file, one line per segment as hl7check.py prints it.
inline QStringList ImportReading(const QByteArray &bytes)
{
    THL7Message message;
    message.LoadLines(THL7SpoolQueue::SplitLines(bytes));
    QStringList lines;
    for (int n = 0; n < message.SegmentCount(); ++n) {
        const TX12Segment &segment = *message.GetSegment(n);
        const QString id = segment.GetComponent(0, 0);
        QStringList values{id};
        if (id == u"OBR")
            for (auto [f, c] : {std::pair{4, 1}, {7, 0}, {22, 0}, {25, 0}})
                values << segment.GetComponent(f, c);
        if (id == u"OBX")
            for (auto [f, c] : {std::pair{3, 1}, {5, 0}, {6, 0}, {7, 0}, {8, 0}})
                values << segment.GetComponent(f, c);
        lines << values.join(u'|');
    }
    return lines;
}

// What hl7check.py (python-hl7) prints of the bytes, its options first; nullopt when it
// cannot read them.
inline std::optional<QStringList> CheckerReading(const QByteArray &bytes,
                                                 const QStringList &options = {})
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("fixture.hl7")));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return std::nullopt;
    file.close();
    QProcess python;
    const QString interpreter = QFile::exists(QStringLiteral("/usr/bin/python3"))
                                    ? QStringLiteral("/usr/bin/python3")
                                    : QStringLiteral("python3");
    python.start(interpreter,
                 QStringList{TestSourcePath("clinical/hl7check.py")} + options
                     + QStringList{file.fileName()});
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        qWarning() << "hl7check failed:" << python.readAllStandardError();
        return std::nullopt;
    }
    return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The whole fields python-hl7 reads ("MSH.7" ...), as "MSH.7=value" per segment of that
// identifier in file order; empty when it cannot read the bytes.
inline QStringList CheckerFields(const QByteArray &bytes, const QStringList &fields)
{
    return CheckerReading(bytes, {QStringLiteral("--fields"), fields.join(u',')})
        .value_or(QStringList());
}

// Every well-formed fixture is a real HL7 v2 message: an independent parser (python-hl7)
// must find in it the same segments and the same OBR and OBX values as the import does.
inline bool CrossChecked(const QByteArray &bytes)
{
    const std::optional<QStringList> read = CheckerReading(bytes);
    if (!read)
        return false;
    const QStringList &theirs = *read;
    const QStringList ours = ImportReading(bytes);
    if (theirs != ours)
        qWarning() << "python-hl7 reads" << theirs << "the import reads" << ours;
    return theirs == ours;
}

// Writes a file (its folders made first).
inline void WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
