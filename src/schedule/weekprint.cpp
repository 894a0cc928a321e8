/*
 * Prints a week as a table, with the time in column 0 and the visible days in the columns after
 * it. Prepare must come first, because AddHeading and PrintRows use the margins and column widths
 * it sets. All three need the same visible array, or headings and cells would fall in different
 * columns.
 */
#include "schedule/weekprint.h"

#include "framework/messagedlg.h"
#include "reports/reportform.h"
#include "schedule/groupprint.h"
#include "schedule/weekschedule.h"

namespace {

constexpr int Left = 0;
constexpr int Centre = 1;
constexpr int Right = 2;
constexpr int TimeColumnWidth = 72;

// With a PageWidth of 8.5 and margins of 0.5 on both sides this gives 7.5 * 72 = 540.
int PrintableWidth(const TReportForm &report)
{
    return int((report.PageWidth - report.LeftMargin - report.RightMargin) * 72);
}

} // namespace

void TWeekPrint::Prepare(TReportForm &report, const std::array<bool, 7> &visible)
{
    TGroupPrint::SetFonts(report, 8);
    // The margins must be set before PrintableWidth reads them below.
    report.SetMargins(0.5, 0.5, 0.5, 0.5);
    // The seven-day view prints eight columns, the five-day view six.
    report.ColumnCount = visible[0] ? 8 : 6;
    report.ColumnWidth[0] = TimeColumnWidth;
    // A width of 540 gives 540 / 8 - 1 = 66 for each of seven days, or 89 for each of five. The
    // time column has its own fixed width.
    const int width = PrintableWidth(report) / report.ColumnCount - 1;
    for (int c = 1; c < report.ColumnCount; ++c)
        report.ColumnWidth[size_t(c)] = width;
}

void TWeekPrint::AddHeading(TReportForm &report, TWeekSchedule &week,
                            const std::array<bool, 7> &visible, const QString &practiceName)
{
    const int width = PrintableWidth(report);
    report.AddHeading(2, 0, width, practiceName, Centre, 3);
    report.AddHeading(2, 0, width, QStringLiteral("[Page]"), Right, 0);
    report.AddHeadingLine();
    report.AddHeading(2, 0, width,
                      TranslateText(QStringLiteral("Weekly Schedule - ")) + week.EmployeeName,
                      Centre, 2);
    report.AddHeadingLine();
    report.AddHeadingLine();
    report.AddHeading(1, 0, TimeColumnWidth, TranslateText(QStringLiteral("Time")), Left, 1);
    // Counts printed columns, while d counts weekdays; the two part as soon as a day is hidden.
    int column = 1;
    for (int d = 0; d < 7; ++d) {
        if (!visible[size_t(d)])
            continue;
        report.AddHeading(1, column, report.ColumnWidth[size_t(column)],
                          WeekGrid::DayHeading(week.WeekDays[size_t(d)]), Left, 1);
        ++column;
    }
    report.AddHeadingLine();
    report.AddHeading(2, 0, width, QStringLiteral("\\-"), Centre, 1);
    report.AddHeadingLine();
}

QString TWeekPrint::CellText(TWeekSchedule &week, int column, int row)
{
    const TWeekSlot &cell = week.Cell(column, row);
    QString text;
    if (cell.HasAppt()) {
        const QString last = week.PatientLastName(cell.Patient);
        text = last.isEmpty() ? cell.Desc.left(15) : last.left(15);
    } else {
        text = cell.Desc.left(15);
    }
    // The star is used only where no text exists, so an appointment inside a longer one still
    // prints its name.
    if (text.trimmed().isEmpty() && cell.Covered)
        return QStringLiteral("*");
    return text;
}

void TWeekPrint::PrintRows(TReportForm &report, TWeekSchedule &week,
                           const std::array<bool, 7> &visible)
{
    // Row 0 is a placeholder, so the lines start at row 1.
    for (int row = 1; row < week.RowCount(); ++row) {
        report.PrintColumn(0, WeekGrid::PrintTimeText(week, row), Left, 0);
        int column = 1;
        for (int d = 0; d < 7; ++d) {
            if (!visible[size_t(d)])
                continue;
            // The grid counts all seven days from 1, shown or not. With Sunday hidden, Monday is
            // grid column 2 but printed column 1.
            report.PrintColumn(column, CellText(week, d + 1, row), Left, 0);
            ++column;
        }
        report.NewLine();
        const bool last = row + 1 >= week.RowCount();
        // Rows that share a time form one block, with the rule below its last row. Testing last
        // first keeps row + 1 inside the array.
        if (last || week.WeekRowTimes[size_t(row + 1)] != week.WeekRowTimes[size_t(row)]) {
            report.PrintAt(0, PrintableWidth(report), QStringLiteral("\\."), Left, 0);
            report.NewLine();
        }
    }
}
