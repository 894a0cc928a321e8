#pragma once

#include <QString>

#include <array>

class TReportForm;
class TWeekSchedule;

// The week on the report form: the heading with the employee's name, a time column and one
// column per visible day, one line per grid row with a thin rule after each time.
class TWeekPrint
{
public:
    // Sets up the form (fonts, margins, columns); visible says which day columns (Sunday
    // first) are shown. Call before StartReport.
    static void Prepare(TReportForm &report, const std::array<bool, 7> &visible);
    static void AddHeading(TReportForm &report, TWeekSchedule &week,
                           const std::array<bool, 7> &visible, const QString &practiceName);
    static void PrintRows(TReportForm &report, TWeekSchedule &week,
                          const std::array<bool, 7> &visible);
    // A day cell: 15 characters of the patient's last name, else of the description;
    // "*" for a blank covered cell.
    static QString CellText(TWeekSchedule &week, int column, int row);
};
