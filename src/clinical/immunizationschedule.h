#pragma once

#include <QChar>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TTable;

// The practice's vaccine schedule held in memory, and the small routines that read vaccine
// and dose codes. A dose code is a vaccine code followed by the dose number ("DTAP3").
// The schedule is read once when the practice opens (and again when the schedule editor
// closes with OK), so no due computation reads a schedule table.

// One row of ImmSchedule with what its vaccine's ImmLookup row adds.
struct TVaccineRecord
{
    QString CODE;      // vaccine code; of a series vaccine followed by the dose number, cut to 10
    QString DESC;      // at most 40 characters
    QChar DATE_FACT;   // unit letter of DUE_AGE and YOUNGER
    QChar BASIS;       // 'N' timed from birth, else from the previous dose
    QString BASE_CODE; // dose code of the previous dose
    quint16 DUE_AGE = 0;
    quint16 YOUNGER = 0;
    QChar INTERVAL_FACT;
    quint16 INTERVAL = 0;
    QChar SEX;         // 'B', 'M' or 'F'
    bool ON_IMM_CERT = false;
    QString TYPE;      // "S" series, "R" repeating, "N" no schedule; empty without ImmLookup row
    quint16 MIN_AGE = 0; // a repeating vaccine's first dose falls due at this age
    QChar MIN_AGE_FACT;  // its unit letter
};

// The loaded schedule: one entry per ImmSchedule row in CODE;SEQ_NUM order, and every
// ImmLookup code with its description in code order.
extern QList<TVaccineRecord> VaccineRecords;
extern QStringList ImmCodes;
extern QStringList ImmDescs;
extern int ImmCodeCount;

// Rebuilds the loaded schedule from the open practice's ImmSchedule and ImmLookup through
// cursors of its own; the data module's tables keep their state. Throws EDatabaseError.
void LoadImmunizationSchedule();
// Empties the loaded schedule (the practice is closed).
void ClearImmunizationSchedule();
// What a due list says while no schedule is loaded, naming the command that loads the
// shipped one; empty once a schedule is loaded. Without it an empty list would read as
// "nothing due".
QString NoScheduleNotice();

// The date on which the patient's given dose of that code was given: the n-th given row
// (in code order) whose code contains the dose code's letters, the first for a code
// without a dose number; invalid when there is none. Leaves FileForm.Immunization on
// index STATUS without a range.
QDate DateOfImmunizationDose(const QString &patient, const QString &doseCode);
// Narrows the immunization rows to one status of one patient on the STATUS index. The
// empty code segment keeps the patient segment whole, so patient "OB" does not take in
// the rows of "OBRIEN".
void RangeImmunizationStatus(TTable &rows, const QString &status, const QString &patient);
// The description of a vaccine code; the code itself for any other text.
QString ImmunizationDescription(const QString &code);
// The letters of the code, upper-cased: "dtap3" gives "DTAP".
QString ImmunizationBaseCode(const QString &code);
// The dose number: the last character read as a digit; 0 for a code shorter than 2
// characters or one that does not end in a digit ("HEPB10" reads as 0).
int ImmunizationDoseNumber(const QString &code);
// ON_IMM_CERT of the first loaded entry whose code is the dose code; false when none is.
bool IsOnImmunizationCertificate(const QString &doseCode);
// The vaccine code typed text stands for: text holding "+" comes back whole, upper-cased;
// otherwise the first vaccine code (in code order) with which the text, upper-cased and
// without blanks, begins; empty when none does.
QString MatchImmunizationCode(const QString &text);
// Whether part occurs in text (case-sensitive); an empty part occurs nowhere.
bool CodeContains(const QString &part, const QString &text);
// The date moved by amount units: 'D' days, 'W' weeks, 'Y' years, any other letter months.
QDate AddImmunizationInterval(const QDate &date, int amount, QChar unit);
