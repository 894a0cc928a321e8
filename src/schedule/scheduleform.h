#pragma once

#include "framework/mdichildform.h"
#include "schedule/bookalarms.h"
#include "schedule/dayclipboard.h"
#include "schedule/daybook.h"
#include "schedule/daytasks.h"

#include <QPointer>

#include <functional>

class QAction;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QTimer;
class TDBGrid;
class TMonthCalendar;
class TTableModel;
class QStatusBar;
class QTableWidget;
class QToolButton;
class TDayGridDelegate;

// Who asks the book to open the appointment detail: the commands on the current slot, the
// template item, a status mark, or a window the detail handed over to, coming back.
enum class TDetailSender { Edit, Template, StatusMark, PatientCallback, CodeCallback,
                           LocationCallback };

// "Daily Appointments & Tasks": one employee's day, kept for the whole run (registry 4).
// The day's rules live in Book; the window shows the slots and takes typing into the
// appointment column while the day lock is held.
class TScheduleForm : public TMdiChildForm
{
    Q_OBJECT

public:
    explicit TScheduleForm(QWidget *parent = nullptr);
    ~TScheduleForm() override;

    void FormCreate();
    void FormSetup();

    TDayBook Book;
    // The day shown (yyyymmdd) and its employee; callers set them before FormSetup.
    int &CurrentDate = Book.CurrentDate;
    QString &CurrentEmployee = Book.CurrentEmployee;
    bool &DayLockMode = Book.DayLockMode;

    void ReadAppts();
    // Off while a search reads day after day through the book: the grid is not repainted
    // after each read.
    bool RepaintAfterRead = true;
    void WriteAppts();
    void SaveData();
    void SetEmployee();
    void ShowResource(const QString &code);
    void LoadRepeatAppts() { Book.LoadRepeatAppts(); }
    void WriteApptAudit(int kind, int oldTime, const QString &desc, const QString &patient,
                        int newTime, int newDate, int oldDate)
    {
        Book.WriteApptAudit(kind, oldTime, desc, patient, newTime, newDate, oldDate);
    }
    // Repaints the grid from the slots.
    void DrawGrid();
    // The timer and the alarms of today's appointments of the shown employee.
    TBookAlarms Alarms;
    void LoadAlarms();
    void CheckAlarms();
    // The one-second step: alarms always; while the book is the active window the new day
    // after midnight and, outside day-lock mode, the reload every ten seconds.
    void Timer1Timer();
    QTimer *Timer1; // the one-second tick that follows the clock
    // The day noted at creation and at each new-day step (yyyymmdd).
    int StoredDate = 0;
    // Whether the book is the active window; replaced by tests.
    std::function<bool()> IsActive;

    // The month strip.
    void DrawMonth();
    void SpinButtonMonthUpClick();
    void SpinButtonMonthDownClick();
    void SpinButtonYearUpClick();
    void SpinButtonYearDownClick();
    void MenuTodayClick();
    void MenuGotoDateClick();

    // The clipboard.
    TDayClipboard Clip{Book};
    void SpeedButtonCopyClick();
    void SpeedButtonCutClick();
    void SpeedButtonPasteClick();
    void CutTask1Click();
    void PasteTask1Click();
    // The patient file's new appointment for a patient: the book on the patient's
    // provider with the "Paste Appointment" window open.
    static void NewAppointmentForPatient(const QString &patientCode);

    // Printing the day: the day list, or fee slips for the day or the current appointment.
    void PrintSchedule(bool feeSlip, bool wholeDay);
    TTable TablePrint;
    // Closes and removes the day's print work table when it is still open.
    void RemovePrintTable();

    // The task pane.
    TDayTasks Tasks;
    void NewTask2Click();
    void MenuEditTaskDetailClick();
    void MenuDeleteTaskClick();
    void MenuTaskCompletedClick();

    // The day view's commands.
    // False when the delete was refused or declined.
    bool SpeedButtonDeleteClick(bool cut = false);
    bool RemoveAppointment(const TDaySlot &slot);
    void SetStatus(int status);
    void PopUpMenuGotoPatientClick();
    void PopupPatientCheckinClick();
    void DialPatient(int kind);
    void MenuWeekClick();
    void MenuMonthClick();
    void MenuGroupClick();
    void WaitList1Click();
    void MenuSearchClick();
    void FreeAppointmentSearch1Click();
    void MenuScheduleOptionsClick();

    void DrawGrid1Enter();
    void DrawGrid1Exit();
    void SpeedButtonInsertClick();
    void SpeedButtonEmployeeClick();
    // The employee list of employees with a schedule; true with the code picked.
    static bool PickScheduledEmployee(QString &picked);
    void ComboBoxStatusChange();
    // F3, the double click, "Edit appointment detail" and the template item: the
    // appointment detail of the current slot; the day is re-read as its result says.
    void SpeedButtonEditClick(TDetailSender sender = TDetailSender::Edit);
    void MenuEditTemplateClick() { SpeedButtonEditClick(TDetailSender::Template); }
    void DrawGrid1DblClick() { SpeedButtonEditClick(TDetailSender::Edit); }
    // Run when the patient, billing-code or address window the detail opened hands its
    // code back into EditCallBackCode: the book goes back to the appointment CallBackRecNo
    // and opens it again with the code filled in.
    void PatientCallback();
    void CodeCallback();
    void LocationCallback();

    // A status chosen for an appointment that the detail window saves.
    int PendingStatus = 0;
    // The appointment the detail saved before it handed over to another window.
    qint64 CallBackRecNo = 0;
    // The slot of the grid's current row; 0 when none.
    int CurrentSlot() const;
    void SetCurrentSlot(int row);

    QLineEdit *EditEmployee;
    QToolButton *SpeedButtonEmployee;
    QToolButton *SpeedButtonInsert;
    QToolButton *SpeedButtonEdit;
    QLineEdit *EditCallBackCode; // hidden: the code handed back
    QAction *MenuEditDetail;
    QAction *MenuEditTemplate;
    QToolButton *SpeedButtonBell; // hidden: its glyph marks slots with an alarm
    QComboBox *ComboBoxStatus;
    QTableWidget *DrawGrid1; // the day: time and appointment per slot
    QPlainTextEdit *Memo1; // the current slot's notes
    QStatusBar *StatusBar1; // the status line
    TMonthCalendar *MonthStrip; // holds StringGrid1, Edit1, Edit2 and the spin buttons
    TDBGrid *DBGrid1;           // the task pane
    TTableModel *DSTask;
    QMenuBar *MainMenu;
    QMenu *PopupMenu1;          // the appointment pop-up
    QMenu *PopupMenuTask;       // the task pane's pop-up
    QMenu *PopupMenuDial;
    QToolButton *SpeedButtonTaskCheck;

    static const char *NotAllShownText;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void StartTimer();
    void StopTimer();
    void SetTaskRange();
    void EmptyClipboard();
    // The menus, the month strip, the task pane and the timer.
    void BuildCompanions();
    // The day just read is not the day the month strip shows.
    void DateChosen(const QDate &day);
    // A spin of the month strip: the grid written back, then day shown and read.
    void StepMonthStrip(const QDate &day);
    // Writes the day back before another window takes over.
    void LeaveForView();
    bool TaskPaneFocused() const;
    // Takes what the grid's open editor holds.
    void CommitEditor();

    // Runs a control's handler; an error of the data shows as a message.
    static void Guarded(const std::function<void()> &handler);
    void ShowReadState();
    void ShowNotes();
    void FocusChanged(QWidget *old, QWidget *now);
    bool InGrid(const QWidget *widget) const;
    bool InTaskGrid(const QWidget *widget) const;
    void ReturnFromCallBack(TDetailSender sender);

    TDayGridDelegate *m_delegate; // owned by the grid
    bool m_filling = false;
    bool m_inExit = false;
    QHBoxLayout *m_body = nullptr; // the day grid and the side panel
    TDayBook m_alarmBook; // today's day, read for the alarms while another day is shown
};

extern TScheduleForm *ScheduleForm;
