#pragma once

#include "framework/mdichildform.h"
#include "schedule/apptviewcommands.h"
#include "schedule/weekschedule.h"

#include <QTime>

#include <array>
#include <functional>

class QAction;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QStatusBar;
class QTableWidget;
class QTimer;
class QToolButton;
class QWidget;
class TMonthCalendar;
class TReportForm;

// "Weekly Appointments" (registry 62): one employee's week, Sunday to Saturday. The week's
// rules live in Week; the window draws the cells and runs the commands on the selected
// cell (a day column and a time row).
class TApptWeekForm : public TMdiChildForm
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
    int PendingStatus = 0;

    int SelectedColumn() const;
    int SelectedRow() const;
    void SelectCell(int column, int row);
    // The day columns shown (Sunday first): the five-day view hides Sunday and Saturday.
    std::array<bool, 7> VisibleDays() const;

    void SetEmployee();
    void ReadAppts();
    void Repaint();
    // The ten-second refresh; fires only while the window is active.
    void Timer1Timer();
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
    void PreviousWeekClick();
    void NextWeekClick();
    void SelectDateClick();
    void ListEmployeesClick();
    void Day1Click();
    void Group1Click();
    void Month1Click();
    void FiveDayWeekClick();
    void SevenDayWeekClick();
    void MenuPrintClick(bool preview);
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
    // The clock of the check-in (tests replace it).
    std::function<QTime()> Clock;

    QWidget *Panel1;
    QLineEdit *EditEmployee;
    QMenuBar *MainMenu;
    QTableWidget *DrawGrid1;
    TMonthCalendar *Calendar;
    QPlainTextEdit *Memo1;
    QStatusBar *StatusBar1;
    QMenu *PopupMenu1;
    QAction *PopupPatientCheckin = nullptr;
    QTimer *Timer1;

    static constexpr int TimeColumnWidth = 75;
    static constexpr int RefreshMilliseconds = 10000;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormClose();
    void FormResize();
    void ResetGrid();
    ApptViewCommands::TViewRedraw Redraw();
    void ShowDetails();
    void MoveWeek(int days);
    // The week's keys (Ctrl+PgUp, Ctrl+PgDn, Ctrl+F5, F5); false for any other key.
    bool WeekKey(QKeyEvent *event);
    QString SelectedPatient();
    QToolButton *ToolButton(const char *name, const QString &text, const char *hint,
                            std::function<void()> handler);
    void BuildMenus();

    bool m_open = false;
};

extern TApptWeekForm *ApptWeekForm;
