/*
 * Turns the group's stored rows and slots into what the grid shows, reading the group without
 * changing it; times and cell texts go through DayGrid and so follow its rules.
 */
#include "schedule/groupgrid.h"

#include "framework/messagedlg.h"
#include "schedule/daygrid.h"
#include "schedule/groupschedule.h"

namespace GroupGrid {

void TimeTexts(const TGroupSchedule &group, int row, QString &text, QString &suffix)
{
    DayGrid::RowTimeTexts(group.GroupRowTimes, row, text, suffix);
}

QString CellText(const TGroupSchedule &group, int column, int row)
{
    const TGroupSlot &cell = group.Cell(column, row);
    return DayGrid::ViewCellText(cell.Desc, cell.Status, cell.Location);
}

int CellBackground(const TGroupSchedule &group, int column, int row)
{
    const TGroupSlot &cell = group.Cell(column, row);
    // The order of the tests is the precedence: a conflict hides the cell's own colour, which
    // hides the busy yellow.
    if (cell.Conflict)
        return cell.ConflictColor;
    if (cell.Color != 0)
        return cell.Color;
    return cell.Busy ? BusyColor : WindowColor;
}

QString WeekdayName(int ymd)
{
    static const char *const names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                         "Thursday", "Friday", "Saturday"};
    const QDate day = DayDate(ymd);
    if (!day.isValid())
        return {};
    // Qt numbers Monday 1 to Sunday 7, so the remainder by 7 turns Sunday into entry 0.
    return TranslateText(QString::fromLatin1(names[day.dayOfWeek() % 7]));
}

} // namespace GroupGrid
