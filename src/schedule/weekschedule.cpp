/*
 * Builds an employee's week as a grid of seven day columns over one shared list of row times. Row
 * 0 is a placeholder, and a day that has been read has exactly one cell for each row time, so
 * every inserted row must be added to all days read so far. SetDates and LoadRepeatAppts come
 * before ReadAppts, which places single, repeating and then untimed appointments day by day.
 * FinalPass marks conflicts and covered cells once no more rows can be inserted. The WeekGrid
 * functions turn the finished cells into texts and colours.
 */
#include "schedule/weekschedule.h"

#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "schedule/apptcellcommands.h"
#include "schedule/apptrows.h"
#include "schedule/daybook.h"
#include "schedule/daygrid.h"
#include "schedule/dayregister.h"
#include "schedule/groupschedule.h"
#include "schedule/schedulefields.h"

#include <QHash>

#include <algorithm>

using namespace ScheduleFields;

// Columns run from 1 for Sunday to 7, and rows from 1. The checked at() throws for the time
// column, for a row past the end and for a day whose cells are not made yet.
const TWeekSlot &TWeekSchedule::Cell(int column, int row) const
{
    return WeekSlots.at(size_t(column - 1)).at(size_t(row));
}

TWeekSlot &TWeekSchedule::Cell(int column, int row)
{
    return WeekSlots.at(size_t(column - 1)).at(size_t(row));
}

int TWeekSchedule::DayOfColumn(int column) const
{
    if (column < 1 || column > 7)
        return 0;
    return WeekDays[size_t(column - 1)];
}

// Returns 0, the time column, when the day is not in this week.
int TWeekSchedule::ColumnOfDay(int ymd) const
{
    for (int i = 0; i < 7; ++i)
        if (WeekDays[size_t(i)] == ymd)
            return i + 1;
    return 0;
}

// ---------------------------------------------------------------------------
// The employee, the days and the rows

bool TWeekSchedule::SetEmployee()
{
    m_employee.Refresh();
    // For an unknown code the name is cleared, but the hours and slot length keep their earlier
    // values.
    if (!m_employee.FindKey({EmployeeCode})) {
        EmployeeName.clear();
        return false;
    }
    EmployeeName = TGroupSchedule::DisplayName(Text(m_employee, "FIRSTNAME"),
                                               Text(m_employee, "MIDDLE"),
                                               Text(m_employee, "LASTNAME"));
    FirstAppt = int(Number(m_employee, "FIRST_APPT"));
    LastAppt = int(Number(m_employee, "LAST_APPT"));
    ApptLength = int(Number(m_employee, "APPT_LEN"));
    return true;
}

void TWeekSchedule::SetDates()
{
    const QDate current = DayDate(CurrentDate);
    if (!current.isValid())
        return;
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so the remainder is the number of days
    // since Sunday: 3 for a Wednesday and 0 for a Sunday. An invalid date has already returned
    // above, leaving the old week in place.
    const QDate sunday = current.addDays(-(current.dayOfWeek() % 7));
    for (int i = 0; i < 7; ++i)
        WeekDays[size_t(i)] = DateToYMD(sunday.addDays(i));
}

// Starts the row list afresh and returns the number of time rows. From 9:00 to 10:00 in steps of
// 20 minutes gives 9:00, 9:20, 9:40 and 10:00, so four rows. The loop tests at its end, so there
// is at least one row even when the last time lies before the first.
int TWeekSchedule::BuildRowTimes(int first)
{
    // The replacement is stored in ApptLength itself, because FinalPass measures with the same
    // slot length.
    if (ApptLength < 5 || ApptLength > 60)
        ApptLength = FallbackSlotLength;
    WeekRowTimes.assign(1, 0);
    int time = first;
    do {
        WeekRowTimes.push_back(time);
        time = AddMinutes(time, ApptLength);
    } while (time <= LastAppt);
    return RowCount() - 1;
}

// Adds a row with the same time below the given one. Giving the days already read an empty cell at
// the same place keeps their cells in line with WeekRowTimes.
void TWeekSchedule::InsertRow(int row)
{
    const int time = WeekRowTimes.at(size_t(row));
    WeekRowTimes.insert(WeekRowTimes.begin() + row + 1, time);
    // Days not read yet have no cells: they get every row, empty, when their turn comes.
    for (std::vector<TWeekSlot> &cells : WeekSlots)
        if (!cells.empty())
            cells.insert(cells.begin() + row + 1, TWeekSlot());
}

// The last row, from the bottom, whose time is not after time; an untimed row counts as
// earlier than every time, and row 1 takes what comes before them all. An occupied row
// gets a twin below it.
int TWeekSchedule::PlaceTimed(int day, int time)
{
    int found = 1;
    for (int r = RowCount() - 1; r >= 1; --r) {
        if (WeekRowTimes[size_t(r)] <= time) {
            found = r;
            break;
        }
    }
    // Scanning from the bottom finds the newest twin first, so appointments at one time keep their
    // order. A second one at 9:00 finds row 1 taken and goes to a new row 2, and a third finds row
    // 2 and goes to row 3.
    if (!WeekSlots[size_t(day)][size_t(found)].Desc.isEmpty()) {
        InsertRow(found);
        ++found;
    }
    return found;
}

// Untimed rows have time 0 and stand together at the top. The entry takes the first of them that
// is free on this day; when all are taken, a new one is inserted just above the first timed row.
void TWeekSchedule::PlaceUntimed(int day, const TWeekSlot &cell)
{
    int firstTimed = 1;
    while (firstTimed < RowCount() && WeekRowTimes[size_t(firstTimed)] == 0) {
        if (WeekSlots[size_t(day)][size_t(firstTimed)].Desc.isEmpty()) {
            WeekSlots[size_t(day)][size_t(firstTimed)] = cell;
            return;
        }
        ++firstTimed;
    }
    WeekRowTimes.insert(WeekRowTimes.begin() + firstTimed, 0);
    // Wherever the empty cell goes in, everything from the first timed row on moves down by one,
    // so timed appointments stay beside their times. Days not read yet have no cells and are
    // skipped.
    for (int d = 0; d < 7; ++d) {
        std::vector<TWeekSlot> &cells = WeekSlots[size_t(d)];
        // The earlier days move down as a whole, their first row cleared.
        if (!cells.empty())
            cells.insert(cells.begin() + (d < day ? 1 : firstTimed), TWeekSlot());
    }
    WeekSlots[size_t(day)][size_t(firstTimed)] = cell;
}

// Fills WeekRepeatCache and m_masterRows side by side, so that one index names the same master in
// both; anything added to one must be added to the other. When the tables are not open, both stay
// empty.
void TWeekSchedule::LoadRepeatAppts()
{
    WeekRepeatCache.clear();
    m_masterRows.clear();
    RepeatCount = 0;
    if (!IsOpen())
        return;
    ApptCellCommands::ForEachMaster(
        m_rows, {EmployeeCode}, [this](int, TRepeatApptEntry &&entry, TTable &row) {
            WeekRepeatCache.push_back(std::move(entry));
            // Read once here, so that reading a day does not visit the master rows again.
            m_masterRows.push_back({Text(row, "EXCEPTIONS"), Text(row, "LOCATION"),
                                    Text(row, "VISIT_TYPE").left(10),
                                    TextIsTrue(Text(row, "BLOCK")), int(Number(row, "STATUS"))});
        });
    RepeatCount = int(WeekRepeatCache.size());
}

void TWeekSchedule::ReadAppts()
{
    ForgetProcedureColors();
    // Cleared before the test below, so that a week that cannot be read shows no old appointments.
    WeekSlots.assign(7, {});
    if (!IsOpen())
        return;
    m_appt.SetIndexName(QStringLiteral("DATE"));
    m_employee.Refresh();
    if (m_employee.FindKey({EmployeeCode})) {
        FlagConflicts = m_employee.FieldByName(QStringLiteral("FLAGCNFL")).AsBoolean();
        ConflictColor = int(Number(m_employee, "CNFLCOLOR"));
        FirstAppt = int(Number(m_employee, "FIRST_APPT"));
        LastAppt = int(Number(m_employee, "LAST_APPT"));
        ApptLength = int(Number(m_employee, "APPT_LEN"));
    }
    // Starting from the plain slots drops the rows that an earlier read inserted for its own
    // appointments.
    BuildRowTimes(FirstAppt);
    // A day's cells are made when it is read: a busy week inserts hundreds of rows, and
    // each insert moves only the days already read.
    WeekSlots.assign(7, {});

    // The week's single appointments of the employee in one read, by day in time order.
    struct TSingle
    {
        TWeekSlot Cell;
        QString Procedure;
    };
    QHash<int, std::vector<TSingle>> singles;
    QDate first;
    QDate last;
    // Finds the earliest and latest valid day, so that a single range read covers the whole week.
    for (int ymd : WeekDays) {
        const QDate day = DayDate(ymd);
        if (!day.isValid())
            continue;
        if (!first.isValid() || day < first)
            first = day;
        if (!last.isValid() || day > last)
            last = day;
    }
    if (first.isValid()) {
        ApptRows::Open(m_rows);
        for (ApptRows::Days(m_rows, first, last); !m_rows.Eof(); m_rows.Next()) {
            if (IsNotInResourceList(EmployeeCode, Text(m_rows, "RESOURCES")))
                continue;
            TSingle single;
            TWeekSlot &cell = single.Cell;
            cell.Time = int(Number(m_rows, "TIME"));
            cell.Desc = Text(m_rows, "DESC").left(40);
            cell.Length = int(Number(m_rows, "LENGTH"));
            cell.RecNo = m_rows.RecNo();
            cell.Color = int(Number(m_rows, "COLOR"));
            cell.Patient = Text(m_rows, "PATIENT");
            cell.Status = int(Number(m_rows, "STATUS"));
            cell.Location = Text(m_rows, "LOCATION");
            single.Procedure = Text(m_rows, "PROCEDURE");
            singles[DayOf(m_rows, "DATE")].push_back(std::move(single));
        }
    }

    for (int d = 0; d < 7; ++d) {
        // Sized to the rows as they stand now, including those that earlier days inserted. It
        // comes before the date test, so a day with an invalid date still has cells for FinalPass
        // to visit.
        WeekSlots[size_t(d)].resize(WeekRowTimes.size());
        const int ymd = WeekDays[size_t(d)];
        const QDate day = DayDate(ymd);
        if (!day.isValid())
            continue;
        std::vector<TWeekSlot> untimed;

        // 1 to 3: the day's single appointments in time order.
        for (const TSingle &single : singles.value(ymd)) {
            TWeekSlot cell = single.Cell;
            // Time 0 means untimed. These entries wait until the day's timed ones are placed, and
            // they lose their status and location.
            if (cell.Time == 0) {
                if (cell.Color == 0)
                    cell.Color = UntimedColor;
                cell.Status = 0;
                cell.Location.clear();
                untimed.push_back(cell);
                continue;
            }
            if (cell.Color == 0)
                cell.Color = ProcedureColor(single.Procedure);
            const int row = PlaceTimed(d, cell.Time);
            WeekSlots[size_t(d)][size_t(row)] = cell;
        }

        // 4: the occurrences of the masters.
        for (size_t i = 0; i < WeekRepeatCache.size(); ++i) {
            const TRepeatApptEntry &entry = WeekRepeatCache[i];
            if (!RepeatOccursOn(entry, ymd))
                continue;
            const TMasterRow &master = m_masterRows[i];
            // The day list is searched only for masters flagged as having exceptions; a day named
            // in it has no occurrence.
            if (entry.HasExceptions && DayInExceptions(master.Exceptions, ymd))
                continue;
            TWeekSlot cell;
            cell.Time = entry.Slot.Time;
            cell.Desc = entry.Slot.Desc;
            cell.Length = entry.Slot.Length;
            cell.RecNo = entry.Slot.RecNo;
            cell.Color = entry.Slot.Color;
            cell.Patient = entry.Slot.Patient;
            if (cell.Time == 0) {
                untimed.push_back(cell);
                continue;
            }
            cell.Status = master.Status;
            cell.Location = master.Location;
            cell.VisitType = master.VisitType;
            cell.Blocked = master.Block;
            cell.FromRepeat = true;
            // Stored from 1, so that 0 can mean no master; RepeatEntryOf takes the 1 off again.
            cell.RepeatIndex = int(i) + 1;
            if (cell.Color == 0)
                cell.Color = ProcedureColor(entry.Slot.Procedure);
            const int row = PlaceTimed(d, cell.Time);
            WeekSlots[size_t(d)][size_t(row)] = cell;
        }

        // 5: the untimed entries above the first timed row.
        for (TWeekSlot cell : untimed) {
            cell.Time = 0;
            cell.Status = 0;
            // "Lunch" becomes "* Lunch *", and the marks count towards the 40 characters. They
            // also keep Desc from being empty, which PlaceUntimed relies on to see that a row is
            // taken.
            cell.Desc = (QStringLiteral("* ") + cell.Desc + QStringLiteral(" *")).left(40);
            PlaceUntimed(d, cell);
        }
    }
    FinalPass();
}

// Works on neighbouring rows, so it must wait until every day is placed: a later day can still
// insert rows into an earlier one.
void TWeekSchedule::FinalPass()
{
    for (int column = 1; column <= 7; ++column) {
        for (int r = 1; r < RowCount(); ++r) {
            TWeekSlot &cell = Cell(column, r);
            // Untimed entries have no time to overlap in, as in the day and group views.
            if (FlagConflicts && r > 1 && cell.Time != 0) {
                TWeekSlot &upper = Cell(column, r - 1);
                if (!upper.Desc.isEmpty() && !cell.Desc.isEmpty() && upper.Time != 0) {
                    // A length of 0 counts as one slot. An appointment at 9:00 for 30 minutes ends
                    // at 9:30, so one at 9:20 in the next row conflicts and both are marked; one
                    // at 9:30 does not.
                    const int end = AddMinutes(upper.Time,
                                               upper.Length ? upper.Length : ApptLength);
                    if (upper.Time <= cell.Time && cell.Time < end)
                        cell.Conflict = upper.Conflict = true;
                }
            }
            if (cell.Length > ApptLength && cell.Time != 0) {
                const int end = AddMinutes(cell.Time, cell.Length);
                // With 20-minute slots, 50 minutes from 9:00 end at 9:50, so the rows at 9:00,
                // 9:20 and 9:40 are covered and the one at 10:00 is not.
                for (int s = r; s < RowCount() && WeekRowTimes[size_t(s)] < end; ++s) {
                    TWeekSlot &covered = Cell(column, s);
                    covered.Covered = true;
                    // Only cells without a record take on the look of the long appointment; an
                    // occupied one keeps its own colour and type.
                    if (covered.RecNo == 0) {
                        covered.Color = cell.Color;
                        covered.VisitType = cell.VisitType;
                        covered.Blocked = cell.Blocked;
                    }
                }
            } else if (cell.HasAppt()) {
                // A longer appointment above may have marked this cell already; an appointment
                // that fits its slot takes the mark off again.
                cell.Covered = false;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Commands

TGridCellFacts TWeekSchedule::CellFacts(int column, int row) const
{
    const TWeekSlot &cell = Cell(column, row);
    // The values are matched by position, so their order must follow TGridCellFacts.
    return {cell.RecNo, cell.FromRepeat, cell.Blocked, cell.VisitType, cell.Desc, cell.Patient};
}

// The range is tested first because Cell throws outside it. The pointer leads into WeekRepeatCache
// and is valid only until LoadRepeatAppts runs again.
const TRepeatApptEntry *TWeekSchedule::RepeatEntryOf(int column, int row) const
{
    if (column < 1 || column > 7 || row < 1 || row >= RowCount())
        return nullptr;
    const TWeekSlot &cell = Cell(column, row);
    if (!cell.FromRepeat || cell.RepeatIndex < 1 || cell.RepeatIndex > RepeatCount)
        return nullptr;
    return &WeekRepeatCache[size_t(cell.RepeatIndex - 1)];
}

// Opens the practice table when needed and leaves it open; the setting is taken from its first
// record.
bool TWeekSchedule::ReadFiveDayWeek()
{
    TTable &firm = *PracticeData().Firm;
    if (!firm.Active())
        firm.Open();
    firm.First();
    return firm.FieldByName(QStringLiteral("WEEK5DAY")).AsBoolean();
}

void TWeekSchedule::WriteFiveDayWeek(bool fiveDays)
{
    try {
        TTable &firm = *PracticeData().Firm;
        if (!firm.Active())
            firm.Open();
        firm.First();
        // An unchanged choice returns before Edit, so the record is neither locked nor written.
        if (firm.FieldByName(QStringLiteral("WEEK5DAY")).AsBoolean() == fiveDays)
            return;
        firm.Edit();
        firm.FieldByName(QStringLiteral("WEEK5DAY")).SetAsBoolean(fiveDays);
        firm.Post();
    } catch (const EDatabaseError &) {
        // The choice is a convenience: the practice record keeps the one it had.
        TTable &firm = *PracticeData().Firm;
        // Cancel is called only when an edit is pending; a failure to open or to begin the edit
        // leaves nothing to undo.
        if (firm.Active() && firm.State() != TDataSetState::Browse)
            firm.Cancel();
    }
}

// ---------------------------------------------------------------------------
// Drawing texts

namespace WeekGrid {

// Gives, for example, "Tue Mar 5", with the day and month names translated one by one. An invalid
// date gives an empty heading.
QString DayHeading(int ymd)
{
    static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate day = DayDate(ymd);
    if (!day.isValid())
        return {};
    return TranslateText(QString::fromLatin1(days[day.dayOfWeek() % 7])) + u' '
           + TranslateText(QString::fromLatin1(months[day.month() - 1])) + u' '
           + QString::number(day.day());
}

void TimeTexts(const TWeekSchedule &week, int row, QString &text, QString &suffix)
{
    DayGrid::RowTimeTexts(week.WeekRowTimes, row, text, suffix);
}

QString CellText(const TWeekSchedule &week, int column, int row)
{
    const TWeekSlot &cell = week.Cell(column, row);
    const QString text = DayGrid::ViewCellText(cell.Desc, cell.Status, cell.Location);
    // A row stands for the time of its slot: an appointment at 9:10 sits in the 9:00 row
    // and would read as 9:00 without its own time.
    if (!cell.HasAppt() || cell.Time == 0 || text.isEmpty())
        return text;
    QString clock;
    QString suffix;
    DayGrid::ClockTexts(cell.Time, clock, suffix);
    return clock + u' ' + text;
}

// A conflict wins over the cell's own colour, where 0 means none. Empty cells under a long
// appointment already took its colour in FinalPass, so CoveredColor shows only where the colour is
// still 0.
int CellBackground(const TWeekSchedule &week, int column, int row)
{
    const TWeekSlot &cell = week.Cell(column, row);
    if (cell.Conflict)
        return week.ConflictColor;
    if (cell.Color != 0)
        return cell.Color;
    return cell.Covered ? CoveredColor : WindowColor;
}

// Rows at 9:00, 9:00 and 9:20 print the time, a ditto mark and the next time, so twin rows read as
// one slot. Untimed rows print nothing.
QString PrintTimeText(const TWeekSchedule &week, int row)
{
    const int time = week.WeekRowTimes.at(size_t(row));
    if (time == 0)
        return {};
    if (row > 1 && week.WeekRowTimes.at(size_t(row - 1)) == time)
        return QStringLiteral("\"");
    return DayGrid::PrintedTime(time);
}

} // namespace WeekGrid
