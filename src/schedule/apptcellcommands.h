#pragma once

#include "data/engine/table.h"
#include "schedule/apptclipboard.h"
#include "schedule/dayslot.h"

#include <QHash>
#include <QString>

#include <functional>

// The commands the group and week views run on one appointment row, whatever grid shows
// it: copy, paste, delete, status and the details memo. Each works on the row a cursor
// stands on; the views keep their own cells and day locks.
namespace ApptCellCommands {

// Opens a view's own cursors: appointments on DATE without the rows hidden for the
// handheld, employees on EMPLOYEE, billing codes and patients on CODE, ScheduleLock on KEY.
void OpenCursors(TTable &appt, TTable &employee, TTable &code, TTable &patient, TTable &lock);
void CloseCursors(TTable &appt, TTable &employee, TTable &code, TTable &patient, TTable &lock);

// Hands take each repeating master of the employees as an entry (the description cut to
// 40, its status) with the index of its employee in employees and rows standing on the
// master, all read through rows (an ApptRows cursor) in one statement; each employee's in
// the MASTER tag's order. Masters are matched on EMPLOYEE alone; RESOURCES is not
// consulted for them.
void ForEachMaster(TTable &rows, const QStringList &employees,
                   const std::function<void(int column, TRepeatApptEntry &&entry,
                                            TTable &row)> &take);

// The appointment colour of a billing code (0 for none), looked up once per code into known.
int ProcedureColor(QHash<QString, int> &known, TTable &codes, const QString &procedure);

// Takes employee's day lock through lock, after any window of this program holding the day
// has let go; false when another workstation holds it.
bool TakeDayLock(TTable &lock, const QString &employee, int day);

// The appointment on appt's current row as a clipboard; shownEmployee's first entry is
// taken out of the resource list, the rest keep their comma-list form.
TApptClipboard CopyRow(TTable &appt, const QString &shownEmployee);

// Why a cell does not take the clipboard (blocked, or reserved for another visit type);
// empty when it takes it.
QString PasteRefusal(bool blocked, const QString &visitType, const TApptClipboard &clipboard);

// Writes the clipboard as employee's appointment on day at time through dayBookAppt (the
// day book's cursor, whose before-post rules apply): both posts or neither. The employee
// goes in front of RESOURCES when missing. On a failure false comes back with the engine's
// message in error.
bool Paste(TTable &dayBookAppt, const TApptClipboard &clipboard, bool patientPaste,
           const QString &employee, int day, int time, QString &error);

enum class TDeleteOutcome { Nothing, Excepted, Deleted };
// Deletes the appointment on appt's current row as the delete command does once its first
// question is answered and the day is held: for a master ask puts the repeating question
// (mrNo adds day to its exceptions, anything but mrYes does nothing); a row the handheld
// knows is marked PILOT_STAT 2 instead of deleted. Errors of the data propagate.
TDeleteOutcome DeleteRow(TTable &appt, int day,
                         const std::function<int(const QString &question)> &ask);

// A single appointment takes the status at once (true); for a master nothing is written
// and repeating is set.
bool SetStatus(TTable &appt, int status, bool &repeating);

// The details memo of the appointment on appt's current row, lines ended by CR LF:
// the patient's name, phones and e-mail (or the description), the procedure and notes.
QString DetailsText(TTable &appt, TTable &patients, TTable &codes);

} // namespace ApptCellCommands
