#pragma once

#include "schedule/groupschedule.h"
#include "schedule/schedulegridform.h"

#include <QTime>

#include <functional>
#include <vector>

class QAction;
class QToolButton;

// The hour and minute and AM/PM the check-in page gets for a moment: "%4.4d" of the hour
// on the 12-hour clock (12 for noon and midnight) and its minutes, PM from 12:00 on.
struct TCheckInFill
{
    QString Time;
    bool Pm = false;
};
TCheckInFill CheckInFillOf(const QTime &now);

// "Group Schedule" (registry 61): several employees' day side by side. The day's rules
// live in Group; the window draws the cells and runs the commands on the selected cell.
class TGroupApptForm : public TScheduleGridForm
{
    Q_OBJECT

public:
    explicit TGroupApptForm(QWidget *parent = nullptr);
    ~TGroupApptForm() override;

    void FormCreate();
    // Prepares the window for CurrentDate; viewAll shows every scheduled employee.
    void FormSetup(bool viewAll = false);

    TGroupSchedule Group;
    int &CurrentDate = Group.CurrentDate;
    bool GroupWidthsSaved = false;

    void LoadRepeatAppts() { Group.LoadRepeatAppts(); }

    void PopupPatientCheckinClick() override;
    void MenuAddEmployeeClick();
    void MenuRemoveEmployeeClick();
    void MenuClearEmployeesClick();
    void SpeedButtonClearClick();
    void MenuViewAllEmployeesClick();
    void Fitschedulestoscreen1Click();
    void Day1Click();
    void Week1Click();
    void Month1Click();
    void MenuPrintClick(bool preview) override;
    // The month calendar moved to another day.
    void CalendarChanged(const QDate &date);

    // Picks an employee to add (the employee list unless replaced); false when none.
    std::function<bool(QString &code)> PickEmployee;
    // The day book's clipboard takes a copy ("&Day"); its clipboard comes with the day
    // book's companions.
    static std::function<void(const TApptClipboard &clipboard)> HandToDayBook;
    // Runs on every report form before it starts (tests give it a device of their own).
    static std::function<void(class TReportForm &report)> PrepareReport;

    QAction *MenuViewAllEmployees;
    QToolButton *SpeedButtonAdd;
    QToolButton *SpeedButtonRemove;
    QToolButton *SpeedButtonClear;

protected:
    void BuildMenus() override;
    // The detail takes no day lock from the group.
    bool DetailTakesDayLock() const override { return false; }
    bool ShowsDetailsOf(const TGridCellFacts &cell) const override;
    void ResetGrid() override;
    void SaveViewChoices() override;
    void FitColumns() override;

private:
    void ApplyWidthRule();
    std::vector<int> ColumnWidths() const;
};

extern TGroupApptForm *GroupApptForm;
