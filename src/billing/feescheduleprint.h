#pragma once

#include <QString>
#include <QStringList>

class TFileForm;
class TReportForm;

// The fee schedules printed side by side: one line per charge code in code order, one
// column per schedule (at most six, the first in code order within the range).
class TFeeSchedulePrint
{
public:
    static constexpr int MaxSchedules = 6;

    explicit TFeeSchedulePrint(TFileForm &files) : m_files(files) {}

    QString ScheduleFrom, ScheduleTo; // an empty bound is open
    QString CodeFrom, CodeTo;
    bool AllowedAmounts = false;      // "Allowed Amount" instead of "Standard Fee"
    bool IncludeInactive = false;

    // The schedules the columns show, in code order.
    QStringList Schedules();
    // Sets the page and fonts of a reset report form, before its StartReport.
    void Prepare(TReportForm &report);
    // The heading and the lines, into a started report. A code without a row in a schedule
    // leaves its cell blank; with no schedule in range the code columns print alone.
    void Print(TReportForm &report);

private:
    TFileForm &m_files;
};
