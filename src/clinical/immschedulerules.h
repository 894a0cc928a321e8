#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

class TTable;

// The rules of keeping vaccine codes (ImmLookup) and their schedules (ImmSchedule), which
// the code list and the schedule editor call; no window is needed to run them.

// The schedule type codes of the editor's type combo, by item: "Series", "Repeating",
// "No Schedule".
extern const QStringList ScheduleTypeCodes;

// The unit word a key stands for in the schedule grid's unit columns: D, W, M, Y (either
// case) give "Days", "Weeks", "Months", "Years"; any other key gives an empty text.
QString ScheduleUnitWord(QChar key);

// The dose number a new schedule row of the vaccine takes: one more than the highest stored
// SEQ_NUM of the code, 1 for the first. Read through the data module's query with the code
// as a bound value.
int NextScheduleSeqNum(const QString &code);

// Fills the derived fields of a schedule row in edit before it is posted: BASIS and
// BASE_CODE from SEQ_NUM and REQUIRED, then DESC from the vaccine's name (a series dose
// gets " #" and its number; another vaccine's row also REQUIRED false and INTERVAL_START
// "L").
void DeriveScheduleRow(TTable &row, const QString &vaccineCode, const QString &vaccineDesc,
                       bool series);

// Why the vaccine code cannot be deleted: a billing code names it in IMM_CODE, or a
// patient's row given ("1") or approved ("2") carries it alone or followed by a dose
// number. Empty when nothing uses it.
QString ImmunizationCodeUse(const QString &code);

// Whether a billing code on file gives the vaccine: its IMM_CODE is the vaccine code or
// joins it with others by "+". A vaccine that none gives is recorded without billing.
bool VaccineHasBillingCode(const QString &vaccine);

// Deletes the vaccine's ImmLookup row and every ImmSchedule row of the code through the
// data module's tables, in one transaction. The loaded schedule keeps the vaccine until
// it is loaded again.
void DeleteImmunizationCodeRows(const QString &code);

// A vaccine code as an exact key segment of the CODE tags: padded to the field's width,
// so a range on "MMR" does not take the rows of "MMRV".
QString ExactVaccineCode(const QString &code);
