#pragma once

#include "clinical/labnumbering.h"
#include "clinical/labresult.h"
#include "data/engine/table.h"
#include "framework/rtfdocument.h"

#include <QDate>
#include <QString>

class TLabTaskList;

// Stores the results of an import run: each result finds its patient and ordering provider,
// lands on the order it answers (by specimen number: the placer number, else the filler
// number) or on a new Labs row with its report, and adds a line to its reviewer's task; the
// tasks are written once the run is over. A correction lands on the order it corrects, whose
// status becomes "C"; its report follows the earlier ones. Works
// on cursors of its own over the practice's tables (FileForm's connection), so the shared
// tables never move.
class THL7Utility
{
public:
    static constexpr const char *UnknownPatient = "*UNKNOWN*";
    static constexpr const char *LabNumberLock = TLabNumbering::LockName;
    // The report's tab stops in twips: the columns, and the notes section.
    static const QList<int> &ReportTabStops();
    static constexpr int NotesTabStop = 720;

    THL7Utility();

    // A field of the practice record (FileForm's Firm, opened and positioned as needed).
    static QString PracticeText(const QString &fieldName);
    // The practice's default lab reviewer (DEF_LABEMP), trimmed.
    static QString DefaultLabReviewer();

    // Opens the module's cursors; once, before anything is stored.
    void OpenTables();

    // Stores the results of one message in order. connection and facility are the CODE and
    // FACILITY of the lab connection. An error (a row held elsewhere, the lab numbers locked
    // too long) passes to the caller; what was stored before it stays.
    void StoreResults(const TLabResultList &results, const QString &connection,
                      const QString &facility, TLabTaskList &tasks);
    // Writes one "Review Labs" task per reviewer of the list, together.
    void RaiseReviewTasks(const TLabTaskList &tasks);

    // The reviewer of a result: the employee who ordered it, else the practice's default lab
    // reviewer (DEF_LABEMP).
    QString FindOrderingProvider(const QString &id, const QString &given, const QString &family);
    // The patient's code; empty when no patient scores 3.
    QString FindPatient(const QString &id, const QString &given, const QString &birthDate,
                        const QString &ssn, const QString &family);
    // The points of the current employee or patient. A point counts only where both sides
    // have a value: nothing is known about two people by what both lack.
    int ScoreEmployee(const QString &id, const QString &given, const QString &family);
    int ScorePatient(const QString &id, const QString &given, const QString &birthDate,
                     const QString &ssn, const QString &family);
    // Stores one result; returns the LAB of its row. An order on file keeps its FACILITY
    // when facility is blank.
    qint64 StoreLab(const TLabResult &result, const QString &patient, const QString &connection,
                    const QString &reviewer, const QString &facility);
    static void AddTaskLine(TLabTaskList &tasks, const TLabResult &result,
                            const QString &reviewer);

    // yyyymmdd..., the zero date (30 December 1899) when it forms no date.
    static QDate ParseHL7Date(const QString &text);
    // mm/dd/yyyy as the characters stand ("//" for an empty text).
    static QString FormatHL7Date(const QString &text);
    static QDate ZeroDate() { return QDate(1899, 12, 30); }

    // The report of one result appended to document, its paragraphs given their tab stops.
    static void AppendReport(TRtfDocument &document, const TLabResult &result);
    // The Task NOTES of a review task.
    static QString TaskNotes(const QStringList &lines);

    // The lab number of a new row: one above the highest stored (1 for the first).
    qint64 LabsNewRecord();

private:
    qint64 InsertLab(const std::function<void(TTable &)> &fill);

    TTable m_employee;
    TTable m_patient;
    TTable m_labs;
    TTable m_task;
    TLabNumbering m_numbering;
    TRtfDocument m_formatEdit;
};
