#pragma once

#include "schedule/schedulegridform.h"
#include "schedule/weekschedule.h"

#include <array>
#include <functional>

class QLineEdit;
class TReportForm;

// "Weekly Appointments" (registry 62): one employee's week, Sunday to Saturday. The week's
// rules live in Week; the window draws the cells and runs the commands on the selected
// cell (a day column and a time row).
class TApptWeekForm : public TScheduleGridForm
{
    Q_OBJECT

public:
    explicit TApptWeekForm(QWidget *parent = nullptr);
    ~TApptWeekForm() override;

    void FormCreate();
    // Shows the week of the day book's employee and day.
    void FormSetUp();

    TWeekSchedule Week;
    QString &EmployeeCode = Week.EmployeeCode;
    int &CurrentDate = Week.CurrentDate;
    TApptClipboard &Clipboard = Week.Clipboard;
    bool &ClipboardFull = Week.ClipboardFull;
    bool FiveDayWeek = false;

    // The day columns shown (Sunday first): the five-day view hides Sunday and Saturday.
    std::array<bool, 7> VisibleDays() const;

    void SetEmployee();
    void PopupPatientCheckinClick() override;
    void PreviousWeekClick();
    void NextWeekClick();
    void SelectDateClick();
    void ListEmployeesClick();
    void Day1Click();
    void Group1Click();
    void Month1Click();
    void FiveDayWeekClick();
    void SevenDayWeekClick();
    void MenuPrintClick(bool preview) override;
    // The month calendar or the date picker moved to another day.
    void MoveToDate(const QDate &date);

    // Picks an employee for "List all employees [F5]" (the employee list, limited to
    // scheduled employees, unless replaced); false when none was picked.
    std::function<bool(QString &code)> PickEmployee;
    // Opens the date picker at a text and gives back the chosen one (PickDate unless
    // replaced).
    std::function<void(QString &text)> PickDateText;
    // Runs on every report form before it starts (tests give it a device of their own).
    static std::function<void(TReportForm &report)> PrepareReport;

    QLineEdit *EditEmployee;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void BuildMenus() override;
    // The edit holds the day's lock while the detail is open.
    bool DetailTakesDayLock() const override { return true; }
    bool ShowsDetailsOf(const TGridCellFacts &cell) const override;
    void ResetGrid() override;
    void SaveViewChoices() override;
    void FitColumns() override;

private:
    void MoveWeek(int days);
    // The week's keys (Ctrl+PgUp, Ctrl+PgDn, Ctrl+F5, F5); false for any other key.
    bool WeekKey(QKeyEvent *event);
};

extern TApptWeekForm *ApptWeekForm;
