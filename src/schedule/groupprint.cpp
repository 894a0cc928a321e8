/*
 * Prints the group's day through a report form that is passed in. Prepare fixes fonts, margins and
 * column widths, AddHeading lays the page heading over those columns, and PrintRows then writes
 * the grid rows. WithNames chooses between the roomy and the narrow layout for heading and cells
 * alike, so the two agree. The group's rows must already have been filled by its ReadAppts.
 */
#include "schedule/groupprint.h"

#include "framework/messagedlg.h"
#include "reports/reportform.h"
#include "schedule/daygrid.h"
#include "schedule/groupschedule.h"
#include "schedule/monthcalendar.h"

namespace {

constexpr int Left = 0;
constexpr int Centre = 1;
constexpr int Right = 2;
constexpr int TimeColumnWidth = 72;

// Three employees make 4 grid columns and still print names; a fourth makes 5 and switches to
// codes.
bool WithNames(const TGroupSchedule &group)
{
    // Grid columns count the time column too.
    return group.ColumnCount() + 1 <= 4;
}

int PrintableWidth(const TReportForm &report)
{
    // The margins come off before the scaling: 0.5 on each side makes the result 72 less than the
    // full width. Fractions are cut off.
    return int((report.PageWidth - report.LeftMargin - report.RightMargin) * 72);
}

} // namespace

QString TGroupPrint::DayText(int ymd)
{
    const QDate day = DayDate(ymd);
    if (!day.isValid())
        return {};
    return TMonthCalendar::MonthName(day.month()) + u' '
           + QString::number(day.day()) + QStringLiteral(", ") + QString::number(day.year());
}

void TGroupPrint::SetFonts(TReportForm &report, int columnHeadingSize)
{
    const struct
    {
        const char *Name;
        int Size;
        bool Bold;
    } fonts[] = {{"Times Roman", 8, false},
                 {"Arial", columnHeadingSize, true},
                 {"Arial", 12, true},
                 {"Times Roman", 14, true}};
    int slot = 0;
    // The order of the entries gives the slot numbers, so moving one changes the font of every
    // text printed with that number.
    for (const auto &font : fonts) {
        report.FontName[size_t(slot)] = QLatin1String(font.Name);
        report.FontSize[size_t(slot)] = font.Size;
        report.FontStyle[size_t(slot)] = font.Bold ? TFontStyles(fsBold) : TFontStyles();
        report.FontColor[size_t(slot)] = clBlack;
        ++slot;
    }
    report.FontCount = slot;
}

void TGroupPrint::Prepare(TReportForm &report, TGroupSchedule &group)
{
    SetFonts(report, 10);
    report.SetMargins(0.5, 0.5, 0.5, 0.5);

    const int width = PrintableWidth(report);
    const int gridColumns = group.ColumnCount() + 1;
    report.ColumnCount = std::min(gridColumns, TReportForm::Columns);
    report.ColumnWidth[0] = TimeColumnWidth;
    // The share counts the time column in: a width of 540 with 3 employees gives each 540 / 4 =
    // 135.
    for (int c = 1; c < report.ColumnCount; ++c)
        report.ColumnWidth[size_t(c)] = width / gridColumns;

}

QString TGroupPrint::RowTimeText(const TGroupSchedule &group, int row)
{
    const int time = group.GroupRowTimes.at(size_t(row));
    // Entry 0 belongs to the heading and holds 0, so without the test on row an untimed first row
    // would match it and print a ditto mark.
    if (row > 1 && group.GroupRowTimes.at(size_t(row - 1)) == time)
        return QStringLiteral("\" ");
    return DayGrid::PrintedTime(time);
}

QString TGroupPrint::CellText(TGroupSchedule &group, int column, int row)
{
    const TGroupSlot &cell = group.Cell(column, row);
    QString text;
    if (WithNames(group)) {
        text = cell.Desc.left(20);
    } else if (cell.HasAppt()) {
        const QString last = group.PatientLastName(cell.Patient);
        // A patient without a last name to show falls back to the start of the description.
        text = last.isEmpty() ? cell.Desc.left(10) : last.left(10);
    }
    // A cell under a longer appointment has no text of its own; the star shows that the time is
    // taken.
    if (text.trimmed().isEmpty() && cell.Busy)
        return QStringLiteral("*");
    return text;
}

void TGroupPrint::AddHeading(TReportForm &report, TGroupSchedule &group,
                             const QString &practiceName)
{
    const int width = PrintableWidth(report);
    const int gridColumns = group.ColumnCount() + 1;
    report.AddHeading(2, 0, width, practiceName, Centre, 3);
    report.AddHeading(2, 0, width, QStringLiteral("[Page]"), Right, 0);
    report.AddHeadingLine();
    report.AddHeading(2, 0, width, TranslateText(QStringLiteral("Group Schedule")), Centre, 2);
    report.AddHeadingLine();
    report.AddHeading(2, 0, width, DayText(group.CurrentDate), Centre, 1);
    report.AddHeadingLine();
    report.AddHeadingLine();
    report.AddHeading(1, 0, TimeColumnWidth, TranslateText(QStringLiteral("Time")), Left, 1);
    const bool names = WithNames(group);
    // Prepare limits the form's columns to the employees plus one, which keeps c - 1 inside
    // GroupEmployees.
    for (int c = 1; c < report.ColumnCount; ++c) {
        const TGroupEmployee &employee = group.GroupEmployees[size_t(c - 1)];
        report.AddHeading(1, c, width / gridColumns, names ? employee.Name : employee.Code, Left,
                          1);
    }
    report.AddHeadingLine();
    report.AddHeading(2, 0, width, QStringLiteral("\\-"), Centre, 1);
    report.AddHeadingLine();
}

void TGroupPrint::PrintRows(TReportForm &report, TGroupSchedule &group)
{
    for (int row = 1; row < group.RowCount(); ++row) {
        report.PrintColumn(0, RowTimeText(group, row), Left, 0);
        for (int c = 1; c <= group.ColumnCount() && c < TReportForm::Columns; ++c)
            report.PrintColumn(c, CellText(group, c, row), Left, 0);
        report.NewLine();
        const bool last = row + 1 >= group.RowCount();
        // Rows of one time stay together: with 9:00, 9:00 and 9:15 the separator follows the
        // second row. Testing last first keeps row + 1 inside the vector.
        if (last || group.GroupRowTimes[size_t(row + 1)] != group.GroupRowTimes[size_t(row)]) {
            report.PrintAt(0, PrintableWidth(report), QStringLiteral("\\."), Left, 0);
            report.NewLine();
        }
    }
}
