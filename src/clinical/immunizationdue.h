#pragma once

#include <QString>

class TTable;

// A patient's due and pending immunizations worked out from the loaded schedule, and the
// numbering of the doses given. Everything dates from the workstation's clock (Today() of
// the date routines), not from the program's default entry date. The rows live in the data
// module's Immunization table: given "1", approved "2", due "3", pending "4" and free "5",
// the free rows waiting to be reused for any patient's next due or pending row. Database
// errors (a row another workstation holds, a failed post) reach the caller.

// Rewrites the due and pending rows of the patient on which patient stands (CODE,
// BIRTHDATE, SEX) and leaves view, the caller's own cursor over Immunization, on the
// patient's approved, due and pending rows in status and due-date order. True when a
// series dose is due now or approved, or a repeating vaccine's row was written. A patient
// without a birth date gives false and nothing is read or written.
bool ComputeImmunizationsDue(TTable &patient, TTable &view);
// Writes due or pending rows for the repeating vaccines: the next dose after the latest
// given, or, for a vaccine never given that has a minimum age, the first dose from that age
// on. True when it wrote one. view is left as it is.
bool ComputeRepeatingImmunizationsDue(TTable &patient, TTable &view);

// The steps that prepare a patient's given rows for the computation.
// A given row joining vaccine codes with "+" becomes one given row per code, dose 1.
void SplitCombinedImmunizations(const QString &patient);
// A given row without a code gets the vaccine code that its description's letters spell.
void FillMissingImmunizationCodes(const QString &patient);
// Numbers the given doses of each vaccine 1, 2, 3 ... in the order they were given.
void SequenceGivenDoses(const QString &patient);
// Turns every due and pending row of the patient into a free row.
void ResetPendingImmunizations(const QString &patient);

// Renames the patient's doses to vaccine code plus running dose number and refreshes
// their descriptions, after a dose was recorded.
void RenumberImmunizationDoses(const QString &patient);

// Positions FileForm.Immunization, on its current index (STATUS), on the row of that
// status, patient and dose code; false when there is none.
bool FindImmunizationRow(const QString &status, const QString &patient, const QString &code);
