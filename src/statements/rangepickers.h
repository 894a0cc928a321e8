#pragma once

#include <QString>

#include <initializer_list>

class QKeyEvent;
class QLineEdit;
class QWidget;
struct TAutoFillPanel;

// What the pick list of a range edit gave.
struct TRangePick
{
    bool Picked = false;
    bool Date = false; // the calendar's date text rather than a code
    QString Text;
};

// The pick list of a range edit of the statement, ledger and aging windows, chosen by the
// edit's component name: the address list on the view given (1 guarantors, 4 insurance
// companies), the patient list, the employee list, the billing code, diagnosis and fee
// schedule lists, the lists of patient types, the statement-form list or the calendar.
TRangePick PickRangeValue(QLineEdit *edit, int contactView);

// One From/To pair of range edits and where a "To" pick goes on to (nullptr: nowhere).
struct TRangeEditPair
{
    QLineEdit *From, *To, *Next;
};

// After a pick into edit: a "From" pick fills a blank "To" and goes there; a "To" pick goes
// on to its pair's next edit.
void FollowRangePick(QLineEdit *edit, std::initializer_list<TRangeEditPair> pairs);

// The openers' clearing step of a report window: every edit empty, every combo box on its
// first item, every check box off.
void ClearReportControls(QWidget *window);

// Type-ahead of a range edit, by its component name: contacts of the type given ("G" or
// "I"), patients, employees or the patient types. Only while the edit has the focus.
void RangeAutoFillLookup(QLineEdit *edit, const TAutoFillPanel &panel,
                         const QString &contactType, int position);

// The key is the [F5] that opens the edit's pick list: the patient and form edits want a
// modifier held, the others none.
bool IsRangePickKey(const QLineEdit *edit, const QKeyEvent *key, bool formEdit);
