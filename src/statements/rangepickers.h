#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// What the pick list of a range edit gave.
struct TRangePick
{
    bool Picked = false;
    bool Date = false; // the calendar's date text rather than a code
    QString Text;
};

// The pick list of a range edit of the statement, ledger and aging windows, chosen by the
// edit's component name: the address list on the view given (1 guarantors, 4 insurance
// companies), the patient list, the employee list, the lists of patient types, the
// statement-form list or the calendar.
TRangePick PickRangeValue(QLineEdit *edit, int contactView);

// The openers' clearing step of a report window: every edit empty, every combo box on its
// first item, every check box off.
void ClearReportControls(QWidget *window);
