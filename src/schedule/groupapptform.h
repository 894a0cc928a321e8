#pragma once

#include "framework/mdichildform.h"
#include "schedule/apptviewcommands.h"
#include "schedule/groupschedule.h"

#include <QTime>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QStatusBar;
class QTableWidget;
class QTimer;
class QToolButton;
class QWidget;
class TMonthCalendar;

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
class TGroupApptForm : public TMdiChildForm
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
    int PendingStatus = 0;

    // The selected cell.
    int SelectedColumn() const;
    int SelectedRow() const;
    void SelectCell(int column, int row);

    void LoadRepeatAppts() { Group.LoadRepeatAppts(); }
    void ReadAppts();
    void Repaint();
    // The ten-second refresh; fires only while the window is active.
    void Timer1Timer();
    // Whether the window counts as active (tests replace it).
    std::function<bool()> IsActive;
    bool TimerRunning() const;

    enum class TEditSender { Edit, Insert, Template, Status };
    void MenuEditAppointmentDetailClick(TEditSender sender = TEditSender::Edit);
    void MenuInsertAppointmentClick() { MenuEditAppointmentDetailClick(TEditSender::Insert); }
    void MenuEditTemplateClick() { MenuEditAppointmentDetailClick(TEditSender::Template); }
    void MenuCopyAppointmentClick();
    void MenuCutAppointmentClick();
    void MenuPasteAppointmentClick();
    void MenuDeleteAppointmentClick();
    void SetStatus(int status);
    void MenuGotoPatientClick();
    void PopupPatientCheckinClick();
    void MenuAddEmployeeClick();
    void MenuRemoveEmployeeClick();
    void MenuClearEmployeesClick();
    void SpeedButtonClearClick();
    void MenuViewAllEmployeesClick();
    void Fitschedulestoscreen1Click();
    void Day1Click();
    void Week1Click();
    void Month1Click();
    void MenuPrintClick(bool preview);
    // The month calendar moved to another day.
    void CalendarChanged(const QDate &date);

    // Picks an employee to add (the employee list unless replaced); false when none.
    std::function<bool(QString &code)> PickEmployee;
    // The day book's clipboard takes a copy ("&Day"); its clipboard comes with the day
    // book's companions.
    static std::function<void(const TApptClipboard &clipboard)> HandToDayBook;
    // Runs on every report form before it starts (tests give it a device of their own).
    static std::function<void(class TReportForm &report)> PrepareReport;
    // The clock of the check-in (tests replace it).
    std::function<QTime()> Clock;

    QWidget *Panel1;
    QMenuBar *MainMenu;
    QTableWidget *DrawGrid1;
    TMonthCalendar *Calendar;
    QPlainTextEdit *Memo1;
    QStatusBar *StatusBar1;
    QMenu *PopupMenu1;
    QAction *PopupPatientCheckin = nullptr;
    QAction *MenuViewAllEmployees;
    QTimer *Timer1;
    QToolButton *SpeedButtonCut;
    QToolButton *SpeedButtonCopy;
    QToolButton *SpeedButtonPaste;
    QToolButton *SpeedButtonPrint;
    QToolButton *SpeedButtonAdd;
    QToolButton *SpeedButtonRemove;
    QToolButton *SpeedButtonClear;
    QToolButton *SpeedButtonPatient;
    QToolButton *SpeedButtonEdit;

    static constexpr int TimeColumnWidth = 75;
    static constexpr int RefreshMilliseconds = 10000;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void FormClose();
    void ApplyWidthRule();
    void ResetGrid();
    ApptViewCommands::TViewRedraw Redraw();
    void ShowDetails();
    // The patient of the selected cell's appointment, found in the patient file (which then
    // stands on it); empty after the refusal or "No patient selected" message.
    QString SelectedPatient();
    std::vector<int> ColumnWidths() const;
    QToolButton *ToolButton(const char *name, const QString &text, const char *hint);
    void BuildMenus();

    bool m_open = false;
};

extern TGroupApptForm *GroupApptForm;
