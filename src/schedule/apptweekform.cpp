/*
 * Runs the weekly appointment window: one employee's seven days as columns 1 to 7 beside a time
 * column, with row 0 as the heading. The data sits in Week, which the window's EmployeeCode,
 * CurrentDate and clipboard refer to and which the grid delegate reads as it paints. Moves by key,
 * button, menu or calendar end in MoveToDate, which sets CurrentDate, reads the week again and
 * selects the day's cell. Selecting a cell sets CurrentDate in turn, so date and selection follow
 * each other. FormCreate builds the controls, and FormSetUp opens and reads the data before the
 * window is shown.
 */
#include "schedule/apptweekform.h"

#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/clearance.h"
#include "framework/dateroutines.h"
#include "framework/formregistry.h"
#include "framework/freshwindow.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/windowplacement.h"
#include "patients/patientform.h"
#include "patients/patientledger.h"
#include "reports/colorwords.h"
#include "reports/reportform.h"
#include "schedule/apptdetailform.h"
#include "schedule/apptmonthform.h"
#include "schedule/apptviewcommands.h"
#include "schedule/groupapptform.h"
#include "schedule/monthcalendar.h"
#include "schedule/scheduleform.h"
#include "schedule/weekprint.h"
#include "shell/employeelist.h"
#include "shell/iconset.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

TApptWeekForm *ApptWeekForm = nullptr;

std::function<void(TReportForm &)> TApptWeekForm::PrepareReport;

using ApptViewCommands::Guarded;

namespace {

// Paints the week grid from the schedule.
class TWeekGridDelegate : public TScheduleGridDelegate
{
public:
    // Keeps a reference to the window's Week, not a copy, so each repaint shows what was read
    // last; the delegate must not outlive the window.
    explicit TWeekGridDelegate(const TWeekSchedule &week) : m_week(week) {}

protected:
    bool Draws(int column, int row, const QRect &rect) const override
    {
        // ResetGrid keeps at least two grid rows even when Week has fewer, and the five-day view
        // gives the weekend columns no width; neither is drawn.
        return row < m_week.RowCount() && column <= 7 && rect.width() > 0;
    }
    QString Heading(int column) const override
    {
        return column > 0 ? WeekGrid::DayHeading(m_week.DayOfColumn(column)) : QString();
    }
    void TimeTexts(int row, QString &text, QString &suffix) const override
    {
        WeekGrid::TimeTexts(m_week, row, text, suffix);
    }
    bool LooksSelected(QStyle::State state) const override
    {
        return state & (QStyle::State_Selected | QStyle::State_HasFocus);
    }
    int Background(int column, int row) const override
    {
        return WeekGrid::CellBackground(m_week, column, row);
    }
    bool Covered(int column, int row) const override { return m_week.Cell(column, row).Covered; }
    QString CellText(int column, int row) const override
    {
        return WeekGrid::CellText(m_week, column, row);
    }

private:
    const TWeekSchedule &m_week; // the window's
};

} // namespace

TApptWeekForm::TApptWeekForm(QWidget *parent) : TScheduleGridForm(Week, parent)
{
    setObjectName(QStringLiteral("ApptWeekForm"));
    setWindowTitle(QStringLiteral("Weekly Appointments"));
}

TApptWeekForm::~TApptWeekForm()
{
    // The global is cleared only while it points here, so another window's pointer survives the
    // end of this one.
    if (ApptWeekForm == this)
        ApptWeekForm = nullptr;
}

void TApptWeekForm::FormCreate()
{
    CreatePanel();
    ToolButton("SpeedButtonPrevWeek", QStringLiteral("<<"), "Previous week [Ctrl+PgUp]",
               [this] { PreviousWeekClick(); });
    ToolButton("SpeedButtonNextWeek", QStringLiteral(">>"), "Next week [Ctrl+PgDn]",
               [this] { NextWeekClick(); });
    ToolButton("SpeedButtonDate", QStringLiteral("Date"), "Go to date [Ctrl+F5]",
               [this] { SelectDateClick(); });
    ToolButton("SpeedButtonEmployee", QStringLiteral("Employees"), "List all employees [F5]",
               [this] { ListEmployeesClick(); });
    EditEmployee = new QLineEdit(Panel1);
    EditEmployee->setObjectName(QStringLiteral("EditEmployee"));
    EditEmployee->setReadOnly(true);
    Panel1->layout()->addWidget(EditEmployee);
    AddClipboardButtons();
    AddDetailButtons();
    CreateBody(new TWeekGridDelegate(Week));
    DrawGrid1->setColumnCount(8);
    DrawGrid1->installEventFilter(this);

    if (ScheduleForm) {
        EmployeeCode = ScheduleForm->CurrentEmployee;
        CurrentDate = ScheduleForm->CurrentDate;
    }
    FiveDayWeek = false;
    PendingStatus = 0;
    ClipboardFull = false;

    PickDateText = [](QString &text) { PickDate(text); };
    // The record the shared employee table stands on after the list closes is the choice. The code
    // is filled in even when nothing was picked, so callers go by the returned result.
    PickEmployee = [](QString &code) {
        TFileForm &data = PracticeData();
        auto list = FreshLocalisedWindow<TEmployeeList>();
        list->HideEditButtons();
        data.Employee->First();
        const int result = list->ShowModal();
        code = data.Employee->FieldByName(QStringLiteral("EMPLOYEE")).AsString();
        list.Reset();
        return result == TEmployeeList::ResultPicked;
    };
    Calendar->OnDateChanged = [this](const QDate &date) { Guarded([&] { MoveToDate(date); }); };

    // Row 0, the time column and the hidden weekend pass the selection on: setCurrentCell raises
    // this signal again, and that second run sets the date and shows the details. In the five-day
    // view a step from Monday, column 2, to 1 goes back to 2, and one from Friday, 6, to 7 goes
    // back to 6.
    connect(DrawGrid1, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int previousColumn) {
                if (row == 0 && Week.RowCount() > 1) {
                    DrawGrid1->setCurrentCell(1, column);
                } else if (column == 0 || (FiveDayWeek && (column == 1 || column == 7))) {
                    // The time column and the hidden weekend take no selection.
                    int to = previousColumn >= 2 && previousColumn <= 6 ? previousColumn : 2;
                    if (!FiveDayWeek && column == 0)
                        to = previousColumn >= 1 ? previousColumn : 1;
                    DrawGrid1->setCurrentCell(std::max(row, 1), to);
                } else {
                    // A cleared current cell comes in as column -1: it leaves CurrentDate alone
                    // but still refreshes the details.
                    if (column >= 1 && column <= 7)
                        CurrentDate = Week.DayOfColumn(column);
                    Guarded([this] { ShowDetails(); });
                }
            });
    HideMDIChild(this);
}

void TApptWeekForm::BuildMenus()
{
    AddFileMenu();
    AddEditMenu(QStringLiteral("&Insert New Appointment"));
    QMenu *go = MainMenu->addMenu(QStringLiteral("&Go"));
    AddCommand(go, "MenuPreviousWeek", QStringLiteral("Previous &Week"),
               [this] { PreviousWeekClick(); });
    AddCommand(go, "MenuNextWeek", QStringLiteral("&Next Week"), [this] { NextWeekClick(); });
    AddCommand(go, "MenuSelectDate", QStringLiteral("&Select Date"),
               [this] { SelectDateClick(); });
    AddCommand(go, "MenuListEmployees", QStringLiteral("&List all Employees"),
               [this] { ListEmployeesClick(); });
    QMenu *view = MainMenu->addMenu(QStringLiteral("&View"));
    AddCommand(view, "Day1", QStringLiteral("&Day"), [this] { Day1Click(); });
    AddCommand(view, "Group1", QStringLiteral("&Group"), [this] { Group1Click(); });
    AddCommand(view, "Month1", QStringLiteral("&Month"), [this] { Month1Click(); });
    view->addSeparator();
    AddCommand(view, "MenuFiveDayWeek", QStringLiteral("View &Five-Day Week"),
               [this] { FiveDayWeekClick(); });
    AddCommand(view, "MenuSevenDayWeek", QStringLiteral("View &Seven-Day Week"),
               [this] { SevenDayWeekClick(); });
    AddHelpMenu();

    AddPopupCommands(QStringLiteral("&Edit appointment detail"));
    AddCommand(PopupMenu1, "PopupGotoPatient", QStringLiteral("&Go to patient"),
               [this] { MenuGotoPatientClick(); });
    AddPopupStatuses({"Confirmed", "Signed In", "Exam Room", "Checked Out", "Rescheduled",
                      "Cancelled", "Missed"});
    PopupMenu1->addSeparator();
    AddCommand(PopupMenu1, "PopupFiveDayWeek", QStringLiteral("View &Five-Day Week"),
               [this] { FiveDayWeekClick(); });
    AddCommand(PopupMenu1, "PopupSevenDayWeek", QStringLiteral("View &Seven-Day Week"),
               [this] { SevenDayWeekClick(); });
}

// ---------------------------------------------------------------------------
// Set-up, reading and drawing

void TApptWeekForm::ResetGrid()
{
    // There is room for the heading and one time row even when the week has no rows.
    DrawGrid1->setRowCount(std::max(2, Week.RowCount()));
    DrawGrid1->setColumnCount(8);
}

// Employee and day are set before anything is read, and the repeats are loaded ahead of the
// appointments. FiveDayWeek has to be known before FitColumns, which lays out the columns by it,
// and the columns are fitted after the window is shown, because they depend on the width of the
// grid's viewport.
void TApptWeekForm::FormSetUp()
{
    ApplyIconSet(this);
    if (ScheduleForm) {
        EmployeeCode = ScheduleForm->CurrentEmployee;
        CurrentDate = ScheduleForm->CurrentDate;
    }
    Week.Open();
    SetEmployee();
    Week.SetDates();
    Week.LoadRepeatAppts();
    Week.ReadAppts();
    ResetGrid();
    FiveDayWeek = Week.ReadFiveDayWeek();
    FitFormToScreen(this, nullptr, StatusBar1);
    ShowMDIChild(this);
    m_open = true;
    FitColumns();
    Calendar->DrawMonth(DayDate(CurrentDate));
    AddPatientCheckin();
    const int column = Week.ColumnOfDay(CurrentDate);
    if (column > 0 && Week.RowCount() > 1)
        SelectCell(column, 1);
    Repaint();
    Timer1->start();
    DrawGrid1->setFocus();
}

void TApptWeekForm::SetEmployee()
{
    Week.SetEmployee();
    EditEmployee->setText(Week.EmployeeName);
}

// Index 0 is Sunday, grid column 1, so a day's index is its column less one.
std::array<bool, 7> TApptWeekForm::VisibleDays() const
{
    std::array<bool, 7> visible;
    visible.fill(true);
    if (FiveDayWeek)
        visible[0] = visible[6] = false;
    return visible;
}

// Shares the width beside the time column evenly, two pixels short, and gives the last shown day
// the remainder so that the columns fill the grid. With 700 pixels, Monday to Thursday get 138
// each and Friday 700 - 4 * 138 = 148; in the seven-day view six days get 98 and Saturday 112. A
// window too narrow gives 0, not a negative width.
void TApptWeekForm::FitColumns()
{
    DrawGrid1->setColumnWidth(0, TimeColumnWidth);
    const int rest = std::max(0, DrawGrid1->viewport()->width() - TimeColumnWidth);
    if (FiveDayWeek) {
        const int width = qRound(double(rest) / 5) - 2;
        DrawGrid1->setColumnWidth(1, 0);
        DrawGrid1->setColumnWidth(7, 0);
        for (int c = 2; c <= 5; ++c)
            DrawGrid1->setColumnWidth(c, std::max(0, width));
        DrawGrid1->setColumnWidth(6, std::max(0, rest - 4 * std::max(0, width)));
    } else {
        const int width = qRound(double(rest) / 7) - 2;
        for (int c = 1; c <= 6; ++c)
            DrawGrid1->setColumnWidth(c, std::max(0, width));
        DrawGrid1->setColumnWidth(7, std::max(0, rest - 6 * std::max(0, width)));
    }
}

bool TApptWeekForm::ShowsDetailsOf(const TGridCellFacts &cell) const
{
    return !cell.Desc.trimmed().isEmpty();
}

// ---------------------------------------------------------------------------
// Closing and layout

void TApptWeekForm::SaveViewChoices()
{
    // FormSetUp reads this choice back when the window is next set up.
    Week.WriteFiveDayWeek(FiveDayWeek);
}

// Both keyPressEvent and eventFilter ask here, so the keys work whether or not the grid has the
// focus. Ctrl+F5 is tested before F5 because the F5 test ignores the modifiers and would take it.
bool TApptWeekForm::WeekKey(QKeyEvent *event)
{
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (control && event->key() == Qt::Key_PageUp)
        Guarded([this] { PreviousWeekClick(); });
    else if (control && event->key() == Qt::Key_PageDown)
        Guarded([this] { NextWeekClick(); });
    else if (control && event->key() == Qt::Key_F5)
        Guarded([this] { SelectDateClick(); });
    else if (event->key() == Qt::Key_F5)
        Guarded([this] { ListEmployeesClick(); });
    else
        return false;
    return true;
}

void TApptWeekForm::keyPressEvent(QKeyEvent *event)
{
    if (!WeekKey(event))
        TMdiChildForm::keyPressEvent(event);
}

bool TApptWeekForm::eventFilter(QObject *watched, QEvent *event)
{
    // The grid would page through its rows on Ctrl+PgUp and Ctrl+PgDn: the week's keys
    // come first.
    if (watched == DrawGrid1 && event->type() == QEvent::KeyPress
        && WeekKey(static_cast<QKeyEvent *>(event)))
        return true;
    return TMdiChildForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Commands on a cell

void TApptWeekForm::PopupPatientCheckinClick()
{
    // Before the patient window moves the shared patient table: the appointment's row.
    const TWeekSlot cell = Week.Cell(SelectedColumn(), SelectedRow());
    const QString code = SelectedPatient();
    if (code.isEmpty())
        return;
    ApptViewCommands::CheckIn(code, Clock ? Clock() : QTime::currentTime(),
                              [this, recno = cell.RecNo](TTable &visit) {
        // A cursor of its own, so that finding the row does not move the shared appointment table.
        TTable appt;
        CloneTableSettings(appt, *PracticeData().Appt);
        appt.Open();
        // A row that is gone by now leaves visit type and complaint blank; the employee is filled
        // in either way.
        const bool found = GotoRecordNumber(appt, recno);
        visit.FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(EmployeeCode);
        visit.FieldByName(QStringLiteral("VISIT_TYPE"))
            .SetAsString(found ? appt.FieldByName(QStringLiteral("VISIT_TYPE")).AsString() : QString());
        visit.FieldByName(QStringLiteral("COMPLAINT"))
            .SetAsString(found ? appt.FieldByName(QStringLiteral("REASON")).AsString() : QString());
    });
}

// ---------------------------------------------------------------------------
// Navigation

void TApptWeekForm::MoveWeek(int days)
{
    // The step goes through QDate, so it crosses month and year ends: the 3rd less seven days
    // lands in the month before. Without a valid current date the week stays.
    const QDate day = DayDate(CurrentDate);
    if (!day.isValid())
        return;
    MoveToDate(day.addDays(days));
}

// Keeps the selected time row as far as the new week has it: row 30 becomes 24 when the new week
// has 25 rows. CurrentDate is set before the week's dates are worked out, and ResetGrid follows
// the read because the number of rows can change.
void TApptWeekForm::MoveToDate(const QDate &date)
{
    if (!date.isValid())
        return;
    const int row = std::max(1, SelectedRow());
    CurrentDate = DateToYMD(date);
    Week.SetDates();
    Week.ReadAppts();
    ResetGrid();
    // After a click in the calendar it already stands on the date and is not drawn again.
    if (Calendar->CurrentDate() != date)
        Calendar->DrawMonth(date);
    SelectCell(Week.ColumnOfDay(CurrentDate), std::min(row, Week.RowCount() - 1));
    Repaint();
}

void TApptWeekForm::PreviousWeekClick()
{
    MoveWeek(-7);
}

void TApptWeekForm::NextWeekClick()
{
    MoveWeek(7);
}

// The picker reports its clicks through two globals, which are reset before the last move. That
// move goes to the text the picker leaves behind: an unchanged text brings back the starting day,
// and a text that is no date leaves the week as it is.
void TApptWeekForm::SelectDateClick()
{
    QString text = DateToShortText(DayDate(CurrentDate));
    // Each day clicked in the picker moves this week at once.
    CalendarDrivesWeekView = true;
    CalendarMovesWeekView = [this](const QDate &day) { Guarded([&] { MoveToDate(day); }); };
    PickDateText(text);
    CalendarDrivesWeekView = false;
    CalendarMovesWeekView = nullptr;
    MoveToDate(ShortTextToDate(text));
}

// Narrows the employee table to scheduled employees while the list is open. The table is shared,
// so the filter is put back on both ways out, and an error is passed on only after that.
void TApptWeekForm::ListEmployeesClick()
{
    QString code;
    TFileForm &data = PracticeData();
    data.ScheduledEmployeesOnly = true;
    data.SetEmployeeFilter();
    bool picked = false;
    try {
        picked = PickEmployee && PickEmployee(code);
    } catch (...) {
        data.ScheduledEmployeesOnly = false;
        data.SetEmployeeFilter();
        throw;
    }
    data.ScheduledEmployeesOnly = false;
    data.SetEmployeeFilter();
    if (!picked || code.trimmed().isEmpty())
        return;
    EmployeeCode = code.trimmed();
    SetEmployee();
    Week.LoadRepeatAppts();
    ReadAppts();
}

// Without a day book the week stays open. Otherwise the day book gets the selected column's day,
// or CurrentDate when the column has none, and a full clipboard goes along if a receiver is set.
void TApptWeekForm::Day1Click()
{
    EnsureRegisteredForm(4);
    if (!ScheduleForm)
        return;
    const int day = Week.DayOfColumn(SelectedColumn());
    ScheduleForm->CurrentDate = day ? day : CurrentDate;
    ScheduleForm->CurrentEmployee = EmployeeCode;
    if (ClipboardFull && TGroupApptForm::HandToDayBook)
        TGroupApptForm::HandToDayBook(Clipboard);
    close();
}

// The selected day and the clipboard are taken before close(). FormSetup runs last, once the group
// window has its date and clipboard.
void TApptWeekForm::Group1Click()
{
    const int day = Week.DayOfColumn(SelectedColumn());
    const TApptClipboard clipboard = Clipboard;
    const bool full = ClipboardFull;
    if (ScheduleForm) {
        // The day book comes back on the employee shown here, under the group.
        ScheduleForm->CurrentEmployee = EmployeeCode;
        ScheduleForm->CurrentDate = day ? day : CurrentDate;
    }
    close();
    EnsureRegisteredForm(61);
    if (!GroupApptForm)
        return;
    GroupApptForm->CurrentDate = day ? day : CurrentDate;
    if (full) {
        GroupApptForm->Group.Clipboard = clipboard;
        GroupApptForm->Group.ClipboardFull = true;
    }
    GroupApptForm->FormSetup();
}

void TApptWeekForm::Month1Click()
{
    if (ScheduleForm) {
        ScheduleForm->CurrentEmployee = EmployeeCode;
        ScheduleForm->CurrentDate = CurrentDate;
    }
    close();
    EnsureRegisteredForm(55);
    if (ApptMonthForm)
        ApptMonthForm->FormSetup();
}

// The selection goes to Monday, column 2, because it may stand on a weekend column that now loses
// its width; the time row is kept.
void TApptWeekForm::FiveDayWeekClick()
{
    FiveDayWeek = true;
    const int row = std::max(1, SelectedRow());
    FitColumns();
    SelectCell(2, row);
    Repaint();
}

void TApptWeekForm::SevenDayWeekClick()
{
    FiveDayWeek = false;
    FitColumns();
    Repaint();
}

// ---------------------------------------------------------------------------
// Printing

void TApptWeekForm::MenuPrintClick(bool preview)
{
    std::array<bool, 7> visible;
    for (int c = 1; c <= 7; ++c)
        visible[size_t(c - 1)] = DrawGrid1->columnWidth(c) > 0;
    // The seven-day view prints eight columns whenever its Sunday column shows.
    visible[0] = visible[0] && DrawGrid1->columnWidth(1) >= 2;
    // The seven-day view prints each day whatever its column width; only the five-day view goes by
    // the widths, where the weekend's 0 drops it.
    if (!FiveDayWeek)
        visible.fill(true);
    // The layout, the heading and the rows all get the same array, so they agree on which days
    // have a column.
    PrintView(
        preview, [&](TReportForm &report) { TWeekPrint::Prepare(report, visible); },
        PrepareReport,
        [&](TReportForm &report, const QString &practiceName) {
            TWeekPrint::AddHeading(report, Week, visible, practiceName);
            TWeekPrint::PrintRows(report, Week, visible);
        });
}
