#pragma once

#include "framework/mdichildform.h"
#include "schedule/apptviewcommands.h"
#include "schedule/daygrid.h"
#include "schedule/schedulegrid.h"

#include <QStyledItemDelegate>
#include <QTime>

#include <array>
#include <functional>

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
class TReportForm;

// Paints a schedule grid: the heading row, the time column and the cells, from what the
// view says of each.
class TScheduleGridDelegate : public QStyledItemDelegate
{
public:
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

protected:
    // Whether the cell is drawn at all.
    virtual bool Draws(int column, int row, const QRect &rect) const = 0;
    // The heading of a column (row 0).
    virtual QString Heading(int column) const = 0;
    // The time column of a row: the time and its am/pm.
    virtual void TimeTexts(int row, QString &text, QString &suffix) const = 0;
    // Whether a cell in the state option gives is painted as the selected one.
    virtual bool LooksSelected(QStyle::State state) const = 0;
    // The background of a cell that is not selected; WindowColor for the platform's.
    virtual int Background(int column, int row) const = 0;
    // A cell under a longer appointment, written in black.
    virtual bool Covered(int column, int row) const = 0;
    virtual QString CellText(int column, int row) const = 0;

    static constexpr int WindowColor = DayGrid::WindowColor;
};

// A schedule grid's window, the base of the week and group windows: the tool panel, the
// grid beside the month calendar and the details memo, the ten-second refresh, and the
// commands on the selected cell, run on the view's grid and answered through message
// boxes.
class TScheduleGridForm : public TMdiChildForm
{
    Q_OBJECT

public:
    int PendingStatus = 0;

    // The selected cell.
    int SelectedColumn() const;
    int SelectedRow() const;
    void SelectCell(int column, int row);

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
    virtual void MenuPrintClick(bool preview) = 0;
    // The clock of the check-in (tests replace it).
    std::function<QTime()> Clock;

    // Tests find these controls by their numbered names.
    QWidget *Panel1;      // the tool bar of cut, copy, paste, print and the patient buttons
    QMenuBar *MainMenu;
    QTableWidget *DrawGrid1; // the appointments: a row a time slot, a column a day or a provider
    TMonthCalendar *Calendar;
    QPlainTextEdit *Memo1;   // the details of the chosen cell's appointment, read only
    QStatusBar *StatusBar1;
    QMenu *PopupMenu1;       // the grid's right-click commands
    QAction *PopupPatientCheckin = nullptr;
    QTimer *Timer1;          // reads the appointments again while the window is active
    QToolButton *SpeedButtonCut;
    QToolButton *SpeedButtonCopy;
    QToolButton *SpeedButtonPaste;
    QToolButton *SpeedButtonPrint;
    QToolButton *SpeedButtonPatient;
    QToolButton *SpeedButtonEdit;

    static constexpr int TimeColumnWidth = 75;
    static constexpr int RefreshMilliseconds = 10000;

protected:
    // grid is the view's model, a member of the window not built yet: it is only kept.
    TScheduleGridForm(TScheduleGrid &grid, QWidget *parent);

    // The tool panel, empty; the view adds its buttons with ToolButton. The grid's
    // questions and errors go to message boxes from here on.
    void CreatePanel();
    QToolButton *ToolButton(const char *name, const QString &text, const char *hint,
                            std::function<void()> handler);
    // Cut, Copy, Paste and Print.
    void AddClipboardButtons();
    // Patient and Edit.
    void AddDetailButtons();
    // The grid, painted by delegate, the calendar, the memo, the status bar, the menu bar,
    // the timer and the layout, then the view's menus by BuildMenus; the clock, the active
    // test, the timer and the grid's double click and context menu are connected.
    void CreateBody(QStyledItemDelegate *delegate);
    virtual void BuildMenus() = 0;

    // A menu item running handler guarded.
    QAction *AddCommand(QMenu *menu, const char *name, const QString &caption,
                        std::function<void()> handler);
    void AddFileMenu();
    // The Edit menu: detail, insert and template, cut, copy, paste and delete, patient.
    void AddEditMenu(const QString &insertCaption);
    void AddHelpMenu();
    // The pop-up menu's edit, insert, cut, copy, paste and delete items.
    void AddPopupCommands(const QString &editCaption);
    // The pop-up menu's status items, captions in the order Confirmed, Signed In, Exam
    // Room, Checked Out, Rescheduled, Cancelled, Missed.
    void AddPopupStatuses(const std::array<const char *, 7> &captions);
    // "Patient Check In" at position 10 of the pop-up menu, once.
    void AddPatientCheckin();
    virtual void PopupPatientCheckinClick() = 0;

    // Whether the detail holds the cell's day lock while it is open.
    virtual bool DetailTakesDayLock() const = 0;
    // Whether the memo shows the details of the selected cell's appointment.
    virtual bool ShowsDetailsOf(const TGridCellFacts &cell) const = 0;
    // The patient of the selected cell's appointment, found in the patient file (which then
    // stands on it); empty after the refusal or "No patient selected" message.
    QString SelectedPatient();
    void ShowDetails();
    // The grid's rows and columns follow the model's.
    virtual void ResetGrid() = 0;

    // Prints through a fresh report: prepare sets it up before prepareReport and the start,
    // print writes the heading and rows with the practice's name.
    void PrintView(bool preview, const std::function<void(TReportForm &)> &prepare,
                   const std::function<void(TReportForm &)> &prepareReport,
                   const std::function<void(TReportForm &, const QString &)> &print);

    // Runs once as the window closes, before the grid's cursors close.
    virtual void SaveViewChoices() = 0;
    // Fits the day columns to the window.
    virtual void FitColumns() = 0;
    void FormClose();
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    bool m_open = false;

private:
    TScheduleGrid &m_grid; // not owned: the view's member
};
