/*
 * Builds one day of several employees' appointments as a grid and keeps the choice of employees in
 * the employee table. SetupGroup picks the employees and hands them to SetColumns, which works out
 * the common slot range and empties the repeats; LoadRepeatAppts then reads the repeating masters,
 * and ReadAppts fills the cells for CurrentDate. The columns share one list of row times, so a row
 * must be inserted into GroupRowTimes and every column together. FinalPass comes last because
 * conflicts and busy cells depend on the final rows.
 */
#include "schedule/groupschedule.h"

#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/query.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "schedule/apptcellcommands.h"
#include "schedule/apptrows.h"
#include "schedule/daybook.h"
#include "schedule/dayregister.h"
#include "schedule/schedulefields.h"

#include <QStringList>

#include <algorithm>

namespace {


using namespace ScheduleFields;

} // namespace

const TGroupSlot &TGroupSchedule::Cell(int column, int row) const
{
    // Column 0 wraps round to a huge index, so at() throws for the time column as it does for any
    // cell outside the grid.
    return GroupSlots.at(size_t(column - 1)).at(size_t(row));
}

TGroupSlot &TGroupSchedule::Cell(int column, int row)
{
    return GroupSlots.at(size_t(column - 1)).at(size_t(row));
}

QString TGroupSchedule::ColumnEmployee(int column) const
{
    if (column < 1 || column > ColumnCount())
        return {};
    return GroupEmployees[size_t(column - 1)].Code;
}

// "Ann", "B" and "Lee" give "Ann B. Lee"; a blank middle name leaves out the full stop too.
QString TGroupSchedule::DisplayName(const QString &first, const QString &middle,
                                    const QString &last)
{
    if (middle.trimmed().isEmpty())
        return first.trimmed() + u' ' + last.trimmed();
    return first.trimmed() + u' ' + middle.trimmed() + QStringLiteral(". ") + last.trimmed();
}

// ---------------------------------------------------------------------------
// The group

TGroupSetup TGroupSchedule::SetupGroup(bool viewAll)
{
    TGroupSetup setup;
    m_employee.Refresh();
    bool saved = false;
    if (!viewAll) {
        m_employee.SetIndexName(QStringLiteral("GROUP"));
        m_employee.Last();
        // Only a width above 0 on the last row in GROUP order counts as a saved group; otherwise
        // the choice falls to the scheduled employees.
        saved = m_employee.HasRecord() && Number(m_employee, "GROUPWIDTH") > 0;
    }
    auto qualifies = [&](bool everyRow) {
        if (everyRow)
            return true;
        if (!m_employee.FieldByName(QStringLiteral("SCHEDULE")).AsBoolean())
            return false;
        return !saved || Number(m_employee, "GROUPWIDTH") > 0;
    };
    int counted = 0;
    for (m_employee.First(); !m_employee.Eof(); m_employee.Next())
        if (qualifies(false))
            ++counted;
    // When no row qualifies, every employee row is taken, scheduled or not, so the group is empty
    // only if the table is.
    const bool everyRow = counted == 0;
    for (m_employee.First(); !m_employee.Eof()
                             && int(setup.Employees.size()) < MaxSetupColumns;
         m_employee.Next()) {
        if (!qualifies(everyRow))
            continue;
        TGroupEmployee employee;
        employee.Code = Text(m_employee, "EMPLOYEE");
        employee.Name = DisplayName(Text(m_employee, "FIRSTNAME"), Text(m_employee, "MIDDLE"),
                                    Text(m_employee, "LASTNAME"));
        const int width = int(Number(m_employee, "GROUPWIDTH"));
        // Pushed for each employee, even as 0, to keep Widths in step with Employees.
        setup.Widths.push_back(width > 0 ? width : 0);
        if (width > 0)
            setup.WidthsSaved = true;
        setup.Employees.push_back(employee);
    }
    // SetColumns and SaveGroup find employees by code through FindKey, so this index has to be
    // back in place before the call below.
    m_employee.SetIndexName(QStringLiteral("EMPLOYEE"));
    SetColumns(setup.Employees);
    return setup;
}

// The grid must cover everyone: 800 to 1700 every 15 minutes and 900 to 1800 every 10 give 800 to
// 1800 every 10. An employee without a row keeps the column but adds nothing to the range. The
// repeats are emptied, so LoadRepeatAppts has to run again before the next ReadAppts.
void TGroupSchedule::SetColumns(const std::vector<TGroupEmployee> &employees)
{
    GroupEmployees = employees;
    FirstSlot = LastSlot = SlotLength = 0;
    for (const TGroupEmployee &employee : GroupEmployees) {
        if (!m_employee.FindKey({employee.Code}))
            continue;
        const int first = int(Number(m_employee, "FIRST_APPT"));
        const int last = int(Number(m_employee, "LAST_APPT"));
        const int length = int(Number(m_employee, "APPT_LEN"));
        if (first > 0 && (FirstSlot == 0 || first < FirstSlot))
            FirstSlot = first;
        LastSlot = std::max(LastSlot, last);
        if (length > 0 && (SlotLength == 0 || length < SlotLength))
            SlotLength = length;
    }
    // Without any slot length the rows would have no step: the day book's own fall-back.
    if (SlotLength <= 0)
        SlotLength = FallbackSlotLength;
    GroupRepeats.assign(GroupEmployees.size(), {});
    m_masterRows.assign(GroupEmployees.size(), {});
}

void TGroupSchedule::SaveGroup(const std::vector<int> &widths)
{
    m_employee.Refresh();
    for (m_employee.First(); !m_employee.Eof(); m_employee.Next()) {
        // Rows that hold neither value need no clearing and are not put into edit mode.
        if (m_employee.FieldByName(QStringLiteral("GROUP")).IsNull()
            && m_employee.FieldByName(QStringLiteral("GROUPWIDTH")).IsNull())
            continue;
        try {
            m_employee.Edit();
            m_employee.FieldByName(QStringLiteral("GROUP")).Clear();
            m_employee.FieldByName(QStringLiteral("GROUPWIDTH")).Clear();
            m_employee.Post();
        } catch (const EDatabaseError &) {
            // Held by another workstation: that row keeps what it had.
            if (m_employee.State() != TDataSetState::Browse)
                m_employee.Cancel();
        }
    }
    int position = 0;
    for (int column = 1; column <= ColumnCount(); ++column) {
        if (!m_employee.FindKey({ColumnEmployee(column)}))
            continue;
        // After the clearing pass, a number here means that the row could not be cleared or that
        // the same employee already stood in an earlier column. Either way it is left as it is.
        if (Number(m_employee, "GROUP") > 0)
            continue;
        try {
            m_employee.Edit();
            SetNumber(m_employee, "GROUP", position + 1);
            SetNumber(m_employee, "GROUPWIDTH",
                      size_t(column - 1) < widths.size() ? widths[size_t(column - 1)] : 0);
            m_employee.Post();
            // Counted only after a successful Post, so the numbers given have no gaps: if the
            // second of three columns is held, the first gets 1 and the third 2.
            ++position;
        } catch (const EDatabaseError &) {
            if (m_employee.State() != TDataSetState::Browse)
                m_employee.Cancel();
        }
    }
}

// ---------------------------------------------------------------------------
// Rows and cells

int TGroupSchedule::BuildTimeSlots(int first)
{
    GroupRowTimes.assign(1, 0);
    const int step = SlotLength > 0 ? SlotLength : FallbackSlotLength;
    int time = first;
    // The test comes after the push, so the first row exists even when LastSlot lies before it.
    // From 900 to 1000 every 30 minutes the rows are 900, 930 and 1000, and the result is 3.
    do {
        GroupRowTimes.push_back(time);
        time = AddMinutes(time, step);
    } while (time <= LastSlot);
    return int(GroupRowTimes.size()) - 1;
}

void TGroupSchedule::InsertRow(int row)
{
    const int time = GroupRowTimes.at(size_t(row));
    // Repeating the time keeps the list ascending and marks the new row as a continuation of the
    // one above. The columns must grow by the same row, or their cells would no longer line up
    // with the times.
    GroupRowTimes.insert(GroupRowTimes.begin() + row + 1, time);
    for (std::vector<TGroupSlot> &cells : GroupSlots)
        cells.insert(cells.begin() + row + 1, TGroupSlot());
}

// Copies a single appointment into a cell. RecNo ties the cell to its table row and is what
// HasAppt tests. A stored colour wins over the procedure's; VisitType, Blocked and the repeat
// fields keep their defaults.
void TGroupSchedule::FillCell(TGroupSlot &cell, TTable &row)
{
    cell.Time = int(Number(row, "TIME"));
    cell.Desc = Text(row, "DESC").left(40);
    cell.Length = int(Number(row, "LENGTH"));
    cell.Status = int(Number(row, "STATUS"));
    cell.RecNo = row.RecNo();
    cell.Color = int(Number(row, "COLOR"));
    cell.Location = Text(row, "LOCATION");
    cell.Patient = Text(row, "PATIENT");
    if (cell.Color == 0)
        cell.Color = ProcedureColor(Text(row, "PROCEDURE"));
}

// The row a timed appointment goes into; untimed rows at the top never take one.
int TGroupSchedule::PlaceTimed(int column, int time, bool repeat)
{
    int firstTimed = 1;
    while (firstTimed < RowCount() && GroupRowTimes[size_t(firstTimed)] == 0)
        ++firstTimed;
    int found = 0;
    // The loop runs on to the last row that starts at or before the time: with rows 900, 915 and
    // 930, an appointment at 920 goes to 915. Among several rows of one time it picks the lowest.
    for (int r = firstTimed; r < RowCount(); ++r)
        if (GroupRowTimes[size_t(r)] <= time)
            found = r;
    if (found == 0) {
        // A time before the first row is treated by kind. With a first row of 900, a single
        // appointment at 830 gets a new 830 row, while a repeating one goes into the 900 row,
        // unless there is no timed row at all.
        if (!repeat || firstTimed >= RowCount()) {
            // A new first row; every column moves down one.
            GroupRowTimes.insert(GroupRowTimes.begin() + firstTimed, time);
            for (std::vector<TGroupSlot> &cells : GroupSlots)
                cells.insert(cells.begin() + firstTimed, TGroupSlot());
            return firstTimed;
        }
        found = firstTimed;
    }
    // An occupied row is never shared; the appointment gets a new row of the same time just below.
    // The caller must use the returned row at once, since a later insertion can shift it.
    if (!Cell(column, found).Desc.isEmpty()) {
        InsertRow(found);
        ++found;
    }
    return found;
}

void TGroupSchedule::PlaceUntimed(int column, const TGroupSlot &cell)
{
    int untimed = 0;
    while (untimed + 1 < RowCount() && GroupRowTimes[size_t(untimed + 1)] == 0)
        ++untimed;
    // Untimed rows made for earlier columns are used first; a new one is added only when this
    // column has filled them all.
    for (int r = 1; r <= untimed; ++r) {
        if (Cell(column, r).Desc.isEmpty()) {
            Cell(column, r) = cell;
            return;
        }
    }
    const int at = untimed + 1;
    GroupRowTimes.insert(GroupRowTimes.begin() + at, 0);
    // Inserting at row 1 keeps an earlier column's untimed entries inside the longer untimed
    // block: with one such row before, its entry moves from row 1 to row 2. Its timed cells move
    // down by one, just as their row times do.
    for (int c = 1; c <= ColumnCount(); ++c) {
        std::vector<TGroupSlot> &cells = GroupSlots[size_t(c - 1)];
        // The earlier columns move down as a whole, their first row cleared.
        cells.insert(cells.begin() + (c < column ? 1 : at), TGroupSlot());
    }
    Cell(column, at) = cell;
}

void TGroupSchedule::LoadRepeatAppts()
{
    GroupRepeats.assign(GroupEmployees.size(), {});
    m_masterRows.assign(GroupEmployees.size(), {});
    if (GroupEmployees.empty())
        return;
    QStringList codes;
    for (int column = 1; column <= ColumnCount(); ++column)
        codes << ColumnEmployee(column);
    // The codes go in by column order, so index is the column less one. Both lists get their entry
    // in the same call, because ReadAppts pairs them by position.
    ApptCellCommands::ForEachMaster(m_rows, codes, [&](int index, TRepeatApptEntry &&entry,
                                                       TTable &row) {
        GroupRepeats[size_t(index)].push_back(std::move(entry));
        // What an occurrence needs beyond the record: read once here, so that a day's
        // read does not visit the master rows again.
        m_masterRows[size_t(index)].push_back({Text(row, "EXCEPTIONS"), Text(row, "LOCATION")});
    });
}

void TGroupSchedule::ReadAppts()
{
    ForgetProcedureColors();
    BuildTimeSlots(FirstSlot);
    // Sized after BuildTimeSlots so that each column has a cell for every row, the heading row
    // included. On an invalid date this empty grid is the result.
    GroupSlots.assign(GroupEmployees.size(), std::vector<TGroupSlot>(GroupRowTimes.size()));
    if (GroupRepeats.size() != GroupEmployees.size())
        GroupRepeats.resize(GroupEmployees.size());
    if (m_masterRows.size() != GroupEmployees.size())
        m_masterRows.resize(GroupEmployees.size());
    const QDate day = DayDate(CurrentDate);
    if (!day.isValid())
        return;

    // The day's single appointments, read once in time order for every column.
    std::vector<std::pair<TGroupSlot, QString>> singles; // the cell and its RESOURCES
    TTable &rows = m_rows;
    ApptRows::Open(rows);
    for (ApptRows::Days(rows, day, day); !rows.Eof(); rows.Next()) {
        TGroupSlot cell;
        FillCell(cell, rows);
        singles.emplace_back(std::move(cell), Text(rows, "RESOURCES"));
    }

    // The columns' employee rows in one statement.
    QStringList marks;
    QVariantList codes;
    for (const TGroupEmployee &employee : std::as_const(GroupEmployees)) {
        marks << QStringLiteral("?");
        codes << employee.Code;
    }
    TQuery people(m_employee.Database());
    // An empty list would make "in ()", which is not valid SQL. Without employees the column loop
    // below does not run either, so the unopened query is not touched.
    if (!codes.isEmpty()) {
        people.SetSQL(QStringLiteral("select EMPLOYEE, FIRSTNAME, MIDDLE, LASTNAME, FLAGCNFL, "
                                     "CNFLCOLOR from %1 where EMPLOYEE in (%2)")
                          .arg(PracticeData().Employee->SqlName(), marks.join(u',')));
        people.SetParams(codes);
        people.Open();
    }

    for (int column = 1; column <= ColumnCount(); ++column) {
        TGroupEmployee &employee = GroupEmployees[size_t(column - 1)];
        // The statement sets no order, so each column searches for its own code. If it is not
        // found, the name and conflict settings stay as they were.
        for (people.First(); !people.Eof(); people.Next()) {
            if (Text(people, "EMPLOYEE") != employee.Code)
                continue;
            employee.Name = DisplayName(Text(people, "FIRSTNAME"), Text(people, "MIDDLE"),
                                        Text(people, "LASTNAME"));
            employee.FlagConflicts = people.FieldByName(QStringLiteral("FLAGCNFL")).AsBoolean();
            employee.ConflictColor = int(Number(people, "CNFLCOLOR"));
            break;
        }
        std::vector<TGroupSlot> untimed;

        for (const auto &[cell, resources] : singles) {
            // An appointment that lists several of the group's employees passes here once for each
            // and shows in each of their columns.
            if (IsNotInResourceList(employee.Code, resources))
                continue;
            if (cell.Time == 0) {
                untimed.push_back(cell);
                continue;
            }
            const int row = PlaceTimed(column, cell.Time, false);
            Cell(column, row) = cell;
        }

        const std::vector<TRepeatApptEntry> &entries = GroupRepeats[size_t(column - 1)];
        const std::vector<TMasterRow> &masters = m_masterRows[size_t(column - 1)];
        for (size_t i = 0; i < entries.size(); ++i) {
            const TRepeatApptEntry &entry = entries[i];
            if (!RepeatOccursOn(entry, CurrentDate))
                continue;
            // Without a master row beside the entry, the texts are empty: no exceptions and no
            // location.
            const TMasterRow master = i < masters.size() ? masters[i] : TMasterRow();
            if (entry.HasExceptions && DayInExceptions(master.Exceptions, CurrentDate))
                continue;
            TGroupSlot cell;
            cell.Time = entry.Slot.Time;
            cell.Desc = entry.Slot.Desc;
            cell.Length = entry.Slot.Length;
            cell.Status = entry.Slot.Status;
            // This is the master's row, so all occurrences of one master carry the same number;
            // RepeatEntryOf uses it to find the entry again.
            cell.RecNo = entry.Slot.RecNo;
            cell.Color = entry.Slot.Color ? entry.Slot.Color : ProcedureColor(entry.Slot.Procedure);
            cell.Location = master.Location;
            cell.Patient = entry.Slot.Patient;
            cell.VisitType = entry.VisitType;
            cell.Blocked = entry.Block;
            cell.RepeatOccurrence = true;
            cell.RepeatKind = entry.Slot.RepeatKind;
            if (cell.Time == 0) {
                untimed.push_back(cell);
            } else {
                // Repeats come after the singles, so a single appointment keeps its row and an
                // occurrence at the same time goes below it.
                const int row = PlaceTimed(column, cell.Time, true);
                Cell(column, row) = cell;
            }
        }

        for (TGroupSlot cell : untimed) {
            cell.Time = 0;
            // The marks make even a blank description count as occupied for PlaceUntimed. Up to 36
            // characters fit with both marks; a longer text loses its end and some or all of the
            // closing mark.
            cell.Desc = (QStringLiteral("* ") + cell.Desc.trimmed() + QStringLiteral(" *")).left(40);
            PlaceUntimed(column, cell);
        }
    }
    FinalPass();
}

void TGroupSchedule::FinalPass()
{
    for (int column = 1; column <= ColumnCount(); ++column) {
        const TGroupEmployee &employee = GroupEmployees[size_t(column - 1)];
        for (int r = 1; r < RowCount(); ++r) {
            TGroupSlot &cell = Cell(column, r);
            // Row 1 has only the heading above it, and untimed rows have no time to compare, so
            // neither is tested.
            if (employee.FlagConflicts && r > 1 && GroupRowTimes[size_t(r)] != 0) {
                TGroupSlot &earlier = Cell(column, r - 1);
                if (!earlier.Desc.isEmpty() && !cell.Desc.isEmpty() && earlier.Time != 0) {
                    const int end = AddMinutes(earlier.Time,
                                               earlier.Length ? earlier.Length : SlotLength);
                    // The end itself is free: after 900 for 30 minutes, a cell at 915 conflicts
                    // and one at 930 does not. A length of 0 counts as one slot.
                    if (cell.Time >= earlier.Time && cell.Time < end) {
                        cell.Conflict = earlier.Conflict = true;
                        cell.ConflictColor = earlier.ConflictColor = employee.ConflictColor;
                    }
                }
            }
            // Only an appointment longer than one slot covers other rows. With 15-minute slots,
            // 900 for 45 minutes ends at 945 and marks 900, 915 and 930 as busy, its own row
            // included.
            if (cell.Length > SlotLength && cell.Time != 0) {
                const int end = AddMinutes(cell.Time, cell.Length);
                for (int s = r; s < RowCount() && GroupRowTimes[size_t(s)] < end; ++s) {
                    TGroupSlot &covered = Cell(column, s);
                    covered.Busy = true;
                    // Empty cells take on the look of the appointment above them; a cell with its
                    // own appointment keeps its colour and type.
                    if (covered.RecNo == 0) {
                        covered.Color = cell.Color;
                        covered.VisitType = cell.VisitType;
                        covered.Blocked = cell.Blocked;
                    }
                }
            } else if (cell.HasAppt()) {
                // A short appointment under a longer one was marked busy from above. Going down
                // the rows, its own turn comes later and clears the mark, as it has text of its
                // own to show.
                cell.Busy = false;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Commands

TGridCellFacts TGroupSchedule::CellFacts(int column, int row) const
{
    const TGroupSlot &cell = Cell(column, row);
    // The values are matched by position, so their order must follow TGridCellFacts.
    return {cell.RecNo, cell.RepeatOccurrence, cell.Blocked, cell.VisitType, cell.Desc, cell.Patient};
}

const TRepeatApptEntry *TGroupSchedule::RepeatEntryOf(int column, int row) const
{
    // Cell throws for a column outside the group, which also guards the unchecked index into
    // GroupRepeats below.
    const TGroupSlot &cell = Cell(column, row);
    if (!cell.RepeatOccurrence)
        return nullptr;
    // The last entry of the master wins, as the column's repeats were read.
    const TRepeatApptEntry *found = nullptr;
    for (const TRepeatApptEntry &entry : GroupRepeats[size_t(column - 1)])
        if (entry.Slot.RecNo == cell.RecNo)
            found = &entry;
    // Points into GroupRepeats, so it must not be kept across LoadRepeatAppts or SetColumns; null
    // when no entry has the cell's master.
    return found;
}
