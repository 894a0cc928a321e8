#pragma once

#include "data/engine/table.h"
#include "schedule/apptclipboard.h"
#include "schedule/daygrid.h"
#include "schedule/dayslot.h"
#include "schedule/schedulegrid.h"

#include <QString>

#include <array>
#include <vector>

// One cell of the week grid: the appointment shown on one day and row.
struct TWeekSlot
{
    int Time = 0;          // hhmm; 0 untimed
    int Length = 0;        // minutes
    bool Covered = false;  // under an appointment that started in it or above it
    int Status = 0;
    int Color = 0;         // 0x00BBGGRR; 0 none
    QString Desc;          // up to 40 characters
    QString VisitType;     // reserved by a repeating master
    bool Blocked = false;  // blocked by a repeating master
    bool FromRepeat = false;
    int RepeatIndex = 0;   // 1-based into WeekRepeatCache
    qint64 RecNo = 0;      // the Appt row (the master of an occurrence); 0 empty
    bool Conflict = false;
    QString Location;
    QString Patient;

    bool HasAppt() const { return RecNo > 0; }
};

// One employee's calendar week without a window: Sunday to Saturday, one column per day
// and one row per time, single, repeating and untimed appointments placed into cells, and
// the commands on a cell. Columns are numbered 1 (Sunday) to 7 (column 0 is the time
// column); rows from 1 (row 0 is the heading). It reads its own way, not the group's: an
// appointment before the first row time joins the untimed rows or row 1, and untimed
// entries open rows above the first timed row. The containers grow as the week needs:
// no appointment, row or master is ever dropped. Its commands take seven columns, and a
// paste holds the day it posts on.
class TWeekSchedule : public TScheduleGrid
{
public:
    static constexpr int FallbackSlotLength = 15;
    static constexpr int UntimedColor = 0xFFFFFF;

    QString EmployeeCode;
    QString EmployeeName;
    int CurrentDate = 0; // yyyymmdd, the selected day
    int FirstAppt = 0;
    int LastAppt = 0;
    int ApptLength = FallbackSlotLength;
    bool FlagConflicts = false;
    int ConflictColor = 0;

    std::array<int, 7> WeekDays{};                // yyyymmdd, Sunday first
    std::vector<int> WeekRowTimes;                // entry r for row r; entry 0 the heading
    std::vector<std::vector<TWeekSlot>> WeekSlots; // [day 0..6][row]
    std::vector<TRepeatApptEntry> WeekRepeatCache;
    int RepeatCount = 0;

    // The heading row included.
    int RowCount() const override { return int(WeekRowTimes.size()); }
    const TWeekSlot &Cell(int column, int row) const;
    TWeekSlot &Cell(int column, int row);
    // The day of a grid column (1 Sunday to 7 Saturday); 0 for any other column.
    int DayOfColumn(int column) const override;
    // The grid column of a day of this week; 0 when it is not in it.
    int ColumnOfDay(int ymd) const;

    // Positions the employee row on EmployeeCode and takes its name and row settings;
    // false when the employee is not on file.
    bool SetEmployee();
    // Sunday to Saturday of the week holding CurrentDate.
    void SetDates();
    // Rows from first to LastAppt every ApptLength (outside 5 to 60: 15); at least one.
    // Returns the number of rows.
    int BuildRowTimes(int first);
    // An empty row after row, with row's time, in every day's column.
    void InsertRow(int row);
    // The employee's repeating masters, by EMPLOYEE alone.
    void LoadRepeatAppts() override;
    void ReadAppts() override;

    int ColumnBound() const override { return 7; }
    bool PasteTakesDayLock() const override { return true; }
    QString EmployeeOfColumn(int) const override { return EmployeeCode; }
    int RowTime(int row) const override { return WeekRowTimes.at(size_t(row)); }

    const TRepeatApptEntry *RepeatEntryOf(int column, int row) const override;

    // The practice's five-day choice (WEEK5DAY).
    bool ReadFiveDayWeek();
    // Writes the choice back when it differs; a failure leaves the stored one.
    void WriteFiveDayWeek(bool fiveDays);

    TGridCellFacts CellFacts(int column, int row) const override;

protected:
    void EmptyCell(int column, int row) override { Cell(column, row) = TWeekSlot(); }
    void ShowCellStatus(int column, int row, int status) override
    {
        Cell(column, row).Status = status;
    }

private:
    int PlaceTimed(int day, int time);
    void PlaceUntimed(int day, const TWeekSlot &cell);
    void FinalPass();

    // What an occurrence needs beyond the entry, read once with the masters.
    struct TMasterRow
    {
        QString Exceptions;
        QString Location;
        QString VisitType;
        bool Block = false;
        int Status = 0;
    };
    std::vector<TMasterRow> m_masterRows;
};

// The drawing and printing texts of the week grid, worked out without a window.
namespace WeekGrid {

constexpr int CoveredColor = 0x99FFFF; // light yellow (red 255, green 255, blue 153)
using DayGrid::WindowColor;            // the platform's window colour

// The heading of a day column: "ddd mmm d".
QString DayHeading(int ymd);
// The time column of a row: "9:00" and "am" on the hour, a ditto mark for the time of the
// row above, nothing for an untimed row.
void TimeTexts(const TWeekSchedule &week, int row, QString &text, QString &suffix);
// A day cell: an appointment's own time, its description ("^" alone shows empty) and the
// status words.
QString CellText(const TWeekSchedule &week, int column, int row);
// The background of a cell that is not selected.
int CellBackground(const TWeekSchedule &week, int column, int row);
// The printed time of a row: "%2.2d:%2.2d" on the 12-hour clock, " am"/" pm" on the hour,
// a ditto mark for a repeated time.
QString PrintTimeText(const TWeekSchedule &week, int row);

} // namespace WeekGrid
