#include "schedule/groupgrid.h"

#include "framework/messagedlg.h"
#include "schedule/daygrid.h"
#include "schedule/groupschedule.h"

namespace GroupGrid {

void TimeTexts(const TGroupSchedule &group, int row, QString &text, QString &suffix)
{
    text.clear();
    suffix.clear();
    if (row < 1 || row >= group.RowCount())
        return;
    const int time = group.GroupRowTimes[size_t(row)];
    if (time == 0)
        return;
    if (row > 1 && group.GroupRowTimes[size_t(row - 1)] == time) {
        text = QStringLiteral("\"");
        return;
    }
    DayGrid::ClockTexts(time, text, suffix);
}

QString CellText(const TGroupSchedule &group, int column, int row)
{
    const TGroupSlot &cell = group.Cell(column, row);
    const QString text = cell.Desc == u"^" ? QString() : cell.Desc;
    if (cell.Status == StatusExamRoom && !cell.Location.trimmed().isEmpty())
        return text + QStringLiteral(" (Exam Room: ") + cell.Location.trimmed() + u')';
    return text + DayGrid::StatusWords(cell.Status);
}

int CellBackground(const TGroupSchedule &group, int column, int row)
{
    const TGroupSlot &cell = group.Cell(column, row);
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
    return TranslateText(QString::fromLatin1(names[day.dayOfWeek() % 7]));
}

} // namespace GroupGrid
