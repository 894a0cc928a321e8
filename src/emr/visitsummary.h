#pragma once

#include <QDate>
#include <QString>

#include <optional>

class TTable;

// What the patient file and the EMR screen show of a stored visit, read from a cursor over
// Visit standing on it.

// The vital signs block: empty when visit has no row; otherwise CR LF, "VITALS:", CR LF and
// one line per measure (no growth percentiles), each ended by CR LF.
QString VisitVitalsText(TTable &visit);

// "Chief Complaint:" and the complaint, then "Diagnosis:" and a line of code, tab and
// description for each of DIAG1 to DIAG8 found in diagnoses (a cursor of the caller's own
// on index CODE; moved).
QString VisitDiagnosisText(TTable &visit, TTable &diagnoses);

// The notes of the visit, each followed by CR LF, then "Plan:" and the plan. notes is a
// cursor of the caller's own over NotesHistory on index VISIT; its range is set.
QString VisitPlanText(TTable &visit, TTable &notes);

// The list's date and time of a check-in: empty both when timeIn is 0 or no valid time of
// day, or the date is missing; else the short date and "hh:mm AM".
struct TVisitListTime
{
    QString Date;
    QString Time;
};
TVisitListTime VisitListTime(const QDate &dateIn, int timeIn);

// The patient's bill with the highest number: its date, provider and the lines "code -
// description" of its diagnoses 1 to 4 found on file, joined by CR LF. None without a bill.
struct TLastVisit
{
    QDate Date;
    QString Provider;
    QString Diagnoses;
};
std::optional<TLastVisit> LastBilledVisit(const QString &patient);
