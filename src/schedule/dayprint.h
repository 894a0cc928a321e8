#pragma once

#include "data/engine/fielddef.h"

#include <QString>

class TCustomPrintForm;
class TDayBook;
class TTable;

// The day book's print: the day's rows written into a work table "sched" + two digits,
// which the custom print run reads as "APPOINTMENT" and removes after the run.
namespace DayPrint {

TFieldDefs WorkTableFields();
QString WorkTableName(int number);
// Creates and opens table under the first free name from 00 to 99: a leftover no station
// holds is removed and its name reused; a name held by another workstation is passed by.
void CreateWorkTable(TTable &table);

// "%d:%2.2d %s" on the 12-hour clock with "am" below 1200, "pm" from 1200.
QString TimeText(int time);
// "%d:%2.2d" of a length in minutes; empty for 0.
QString LengthText(int minutes);
// The status words of status 1 to 7; empty otherwise.
QString StatusText(int status);

// One row per slot of the book, in the grid's order.
void FillWorkTable(TTable &work, TDayBook &book);

// What the custom print window receives: the work table it removes after the run (and
// reads as "APPOINTMENT"), the book's employee row (read as "SCHEDULE") and the day as
// the report date.
void HandOver(TCustomPrintForm &form, TTable &work, TTable &resource, int day);
// One appointment's fee slip: the first filter row is the file "Appointment", the fifth
// field of the appointment file (its time), the first operator and the slot's time. Set
// after the report code, whose own filter rows it replaces.
void SetFeeSlipFilter(TCustomPrintForm &form, int slotTime);
QString FeeSlipFilterField();

} // namespace DayPrint
