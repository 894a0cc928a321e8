#include "schedule/groupgrid.h"

#include "framework/messagedlg.h"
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
    const int hour = time / 100;
    text = QStringLiteral("%1:%2").arg(hour > 12 ? hour - 12 : hour)
               .arg(time % 100, 2, 10, QLatin1Char('0'));
    if (time % 100 == 0)
        suffix = time < 1200 ? QStringLiteral("am") : QStringLiteral("pm");
}

QString CellText(const TGroupSchedule &group, int column, int row)
{
    const TGroupSlot &cell = group.Cell(column, row);
    QString text = cell.Desc == u"^" ? QString() : cell.Desc;
    static const char *const words[] = {nullptr,          " (Signed In)",   " (Exam Room)",
                                        " (Checked Out)", " (Rescheduled)", " (Cancelled)",
                                        " (Missed)",      " (Confirmed)"};
    if (cell.Status == StatusExamRoom && !cell.Location.trimmed().isEmpty())
        return text + QStringLiteral(" (Exam Room: ") + cell.Location.trimmed() + u')';
    if (cell.Status >= 1 && cell.Status <= 7)
        text += QString::fromLatin1(words[cell.Status]);
    return text;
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
