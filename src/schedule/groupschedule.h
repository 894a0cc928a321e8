#pragma once

#include "data/engine/table.h"
#include "schedule/apptclipboard.h"
#include "schedule/dayslot.h"
#include "schedule/schedulegrid.h"

#include <QString>

#include <vector>

// One cell of the group grid: the appointment shown in an employee's column on one row.
struct TGroupSlot
{
    int Time = 0;        // hhmm; 0 untimed
    int Length = 0;      // minutes
    bool Busy = false;   // under a longer appointment
    int Status = 0;
    int Color = 0;       // 0x00BBGGRR; 0 none
    QString Desc;        // up to 40 characters
    QString VisitType;   // up to 10 characters
    bool Blocked = false;
    bool RepeatOccurrence = false;
    int RepeatKind = 0;
    qint64 RecNo = 0;    // the Appt row (the master of an occurrence); 0 empty
    bool Conflict = false;
    int ConflictColor = 0;
    QString Location;
    QString Patient;

    bool HasAppt() const { return RecNo > 0; }
};

// An employee column of the group.
struct TGroupEmployee
{
    QString Code;
    QString Name;
    bool FlagConflicts = false;
    int ConflictColor = 0;
};

// What the group set-up found: the columns in order, with the saved width of each (0 none).
struct TGroupSetup
{
    std::vector<TGroupEmployee> Employees;
    std::vector<int> Widths;
    bool WidthsSaved = false;
};

// The group schedule's day without a window: several employees' books side by side, one
// column per employee and one row per time, single, repeating and untimed appointments
// placed into cells, and the commands on a cell. Columns are numbered from 1 (column 0 is
// the time column); rows from 1 (row 0 is the heading row). The containers grow as the
// day needs: no appointment, master or column is ever dropped. Its commands take the
// group's columns, and a paste takes no day lock.
class TGroupSchedule : public TScheduleGrid
{
public:
    static constexpr int MaxSetupColumns = 19;
    static constexpr int FallbackSlotLength = 15;

    int CurrentDate = 0; // yyyymmdd
    int FirstSlot = 0;
    int LastSlot = 0;
    int SlotLength = 0;

    std::vector<TGroupEmployee> GroupEmployees; // column n is entry n - 1
    std::vector<int> GroupRowTimes;             // entry r for row r; entry 0 the heading
    std::vector<std::vector<TGroupSlot>> GroupSlots; // [column - 1][row]
    std::vector<std::vector<TRepeatApptEntry>> GroupRepeats; // [column - 1]

    int ColumnCount() const { return int(GroupEmployees.size()); }
    int RowCount() const override { return int(GroupRowTimes.size()); }
    const TGroupSlot &Cell(int column, int row) const;
    TGroupSlot &Cell(int column, int row);
    // The code of a column's employee; empty for any other column.
    QString ColumnEmployee(int column) const;

    // The saved group (by GROUP) or, with viewAll, every scheduled employee by code; at
    // most 19 columns. Sets the columns, FirstSlot, LastSlot and SlotLength.
    TGroupSetup SetupGroup(bool viewAll);
    // Takes the columns (codes and display names) and the slot settings of the employees.
    void SetColumns(const std::vector<TGroupEmployee> &employees);
    // Puts the group into the employee rows: GROUP by column, GROUPWIDTH from widths; rows
    // another workstation holds are skipped.
    void SaveGroup(const std::vector<int> &widths);

    // Rows from first to LastSlot every SlotLength; the first row always. Returns the
    // number of time rows.
    int BuildTimeSlots(int first);
    // An empty row after row with row's time, in every column.
    void InsertRow(int row);
    void LoadRepeatAppts() override;
    void ReadAppts() override;
    // The display name of an employee row: first and last name, the middle initial between.
    static QString DisplayName(const QString &first, const QString &middle,
                               const QString &last);

    int ColumnBound() const override { return ColumnCount(); }
    bool PasteTakesDayLock() const override { return false; }
    QString EmployeeOfColumn(int column) const override { return ColumnEmployee(column); }
    int DayOfColumn(int) const override { return CurrentDate; }
    int RowTime(int row) const override { return GroupRowTimes.at(size_t(row)); }

    TGridCellFacts CellFacts(int column, int row) const override;
    const TRepeatApptEntry *RepeatEntryOf(int column, int row) const override;

protected:
    void EmptyCell(int column, int row) override { Cell(column, row) = TGroupSlot(); }
    void ShowCellStatus(int column, int row, int status) override
    {
        Cell(column, row).Status = status;
    }

private:
    void FillCell(TGroupSlot &cell, TTable &row);
    int PlaceTimed(int column, int time, bool repeat);
    void PlaceUntimed(int column, const TGroupSlot &cell);
    void FinalPass();
    TTable &Appt() { return m_appt; }

    // The master row's texts an occurrence needs, beside each GroupRepeats entry.
    struct TMasterRow
    {
        QString Exceptions;
        QString Location;
    };
    std::vector<std::vector<TMasterRow>> m_masterRows;
};
