#pragma once

#include "data/engine/table.h"
#include "schedule/apptclipboard.h"
#include "schedule/dayslot.h"
#include "schedule/schedulecursors.h"

#include <QString>

// What a command on a cell asks of the person at the window and what it tells them. The
// grids only call it; a window answers through its message boxes.
class TScheduleGridPrompts
{
public:
    virtual ~TScheduleGridPrompts() = default;
    // A question answered Yes, No or Cancel: mrYes, mrNo or mrCancel.
    virtual int Ask(const QString &question) = 0;
    // A refusal or a failure, shown as an error.
    virtual void Tell(const QString &error) = 0;
};

// What a command needs to know of the cell it runs on, whichever grid holds it.
struct TGridCellFacts
{
    qint64 RecNo = 0;        // the Appt row (the master of an occurrence); 0 empty
    bool Occurrence = false; // a repeating master's occurrence
    bool Blocked = false;
    QString VisitType;       // reserved by a repeating master
    QString Desc;
    QString Patient;
};

// A grid of appointment cells without a window, the base of the week and group views:
// columns from 1 (column 0 is the time column), rows from 1 (row 0 the heading). It holds
// the clipboard and runs the commands on a cell: copy, paste, cut, delete, status and
// details. What a column stands for (a day of one employee, or one employee's day) comes
// from the view; the two views' commands differ only in ColumnBound and PasteTakesDayLock.
class TScheduleGrid : public TScheduleCursors
{
public:
    virtual ~TScheduleGrid() = default;

    // Asked and told by the commands; without it every question is cancelled and nothing
    // is shown. Not owned.
    TScheduleGridPrompts *Prompts = nullptr;

    TApptClipboard Clipboard;
    bool ClipboardFull = false;
    // A paste made from a patient's file: the clipboard's notes are left out.
    bool PatientPaste = false;

    // The last column a command takes.
    virtual int ColumnBound() const = 0;
    // Whether a paste holds the column's day lock while it posts.
    virtual bool PasteTakesDayLock() const = 0;

    // The employee and the day (yyyymmdd) of a column, and the time (hhmm) of a row.
    virtual QString EmployeeOfColumn(int column) const = 0;
    virtual int DayOfColumn(int column) const = 0;
    virtual int RowTime(int row) const = 0;

    // The rows with the heading row.
    virtual int RowCount() const = 0;
    // The cell's appointment as a command needs it; only for a cell TakesCommands accepts
    // and whose row exists.
    virtual TGridCellFacts CellFacts(int column, int row) const = 0;
    // The master entry of an occurrence; nullptr for anything else.
    virtual const TRepeatApptEntry *RepeatEntryOf(int column, int row) const = 0;

    virtual void LoadRepeatAppts() = 0;
    virtual void ReadAppts() = 0;

    // True when column and row name a cell commands take (the heading and time column
    // do not).
    bool TakesCommands(int column, int row) const;
    // A cell commands take that shows an appointment.
    bool HasAppt(int column, int row) const;

    void Copy(int column, int row);
    // Posts through dayBookAppt (the day book's appointment cursor, whose rules apply).
    // False when refused or the post failed; the clipboard then stays as it was.
    bool Paste(int column, int row, TTable &dayBookAppt);
    // The delete command (cut: no first question). True when something changed.
    bool Delete(int column, int row, bool cut);
    bool Cut(int column, int row);
    // A single appointment takes the status at once (true). A repeating one is left to the
    // detail window (false, repeating set).
    bool SetStatus(int column, int row, int status, bool &repeating);
    // The details of the cell's appointment, lines ended by CR LF.
    QString DetailsText(int column, int row);

    // The day lock of the column's employee on its day; true when the day is in use
    // elsewhere (that has been told). Only in the day book's direct-edit mode.
    bool DayLocked(int column);

protected:
    TScheduleGrid() = default;

    // The cell shows no appointment any more.
    virtual void EmptyCell(int column, int row) = 0;
    // The cell shows the status just stored.
    virtual void ShowCellStatus(int column, int row, int status) = 0;

    int Ask(const QString &question) const;
    void Tell(const QString &error) const;
};

extern const char *const BlockedText;
extern const char *const ReservedText;
extern const char *const DayInUseText;
extern const char *const DeleteRepeatText;
