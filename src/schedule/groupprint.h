#pragma once

#include <QString>

class TGroupSchedule;
class TReportForm;

// The group schedule's day on the report form: the heading, one column per employee and
// one line per grid row. With at most 4 grid columns names and 20 characters of each
// description print, else employee codes and 10 characters of the patient's last name.
class TGroupPrint
{
public:
    // The four font slots of the printed views: the body, the column headings (bold, in
    // the size given), the title and the practice name.
    static void SetFonts(TReportForm &report, int columnHeadingSize);
    // Sets up the form (fonts, margins, columns); call before StartReport.
    static void Prepare(TReportForm &report, TGroupSchedule &group);
    // The page heading; call after StartReport, which starts a new heading.
    static void AddHeading(TReportForm &report, TGroupSchedule &group,
                           const QString &practiceName);
    // Prints the rows; call after AddHeading.
    static void PrintRows(TReportForm &report, TGroupSchedule &group);
    // The time column's text of a row: "%2.2d:%2.2d" on the 12-hour clock with " am" or
    // " pm" on the hour, or a ditto mark for the time of the row above.
    static QString RowTimeText(const TGroupSchedule &group, int row);
    // The text of an employee cell.
    static QString CellText(TGroupSchedule &group, int column, int row);
    // "March 5, 2008".
    static QString DayText(int ymd);
};
