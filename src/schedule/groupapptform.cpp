/*
 * Runs the group schedule window, which shows one day with a column for each employee. Group holds
 * the employees, time slots, appointments and clipboard; the grid only mirrors it, with row 0 for
 * headings and column 0 for times, so employee n of the list stands in column n + 1 when counted
 * from 0. FormSetup loads and shows everything, and a change of employees goes through SetColumns,
 * after which repeats and appointments are read again. The commands for other views pass on the
 * date, employee or clipboard and close this window.
 */
#include "schedule/groupapptform.h"

#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/clearance.h"
#include "framework/dateroutines.h"
#include "framework/formregistry.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/windowplacement.h"
#include "patients/patientform.h"
#include "patients/patientledger.h"
#include "reports/colorwords.h"
#include "reports/reportform.h"
#include "schedule/apptdetailform.h"
#include "schedule/apptviewcommands.h"
#include "schedule/apptmonthform.h"
#include "schedule/apptweekform.h"
#include "schedule/groupgrid.h"
#include "schedule/groupprint.h"
#include "schedule/monthcalendar.h"
#include "schedule/scheduleform.h"
#include "shell/employeelist.h"
#include "shell/iconset.h"

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

TGroupApptForm *GroupApptForm = nullptr;

// Shared by all windows of the class. Day1Click tests the hook first, so while it is unset the
// clipboard is simply not handed over.
std::function<void(const TApptClipboard &)> TGroupApptForm::HandToDayBook;
std::function<void(TReportForm &)> TGroupApptForm::PrepareReport;

TCheckInFill CheckInFillOf(const QTime &now)
{
    TCheckInFill fill;
    const int hour = now.hour();
    fill.Pm = hour >= 12;
    // The 12-hour clock has no hour 0: 00:05 gives 1205 with Pm false, 12:05 gives 1205 with Pm
    // true, and 13:07 gives 1 * 100 + 7, padded to 0107, with Pm true.
    const int shown = hour % 12 == 0 ? 12 : hour % 12;
    fill.Time = QStringLiteral("%1").arg(shown * 100 + now.minute(), 4, 10, QLatin1Char('0'));
    return fill;
}

using ApptViewCommands::Guarded;

namespace {

// Paints the group grid from the schedule.
class TGroupGridDelegate : public TScheduleGridDelegate
{
public:
    explicit TGroupGridDelegate(const TGroupSchedule &group) : m_group(group) {}

protected:
    bool Draws(int column, int row, const QRect &) const override
    {
        // The grid keeps one row even when the group has none, so the row must be checked against
        // the group and not the grid. Columns run up to and including ColumnCount because column 0
        // holds the times.
        return row < m_group.RowCount() && column <= m_group.ColumnCount();
    }
    QString Heading(int column) const override
    {
        // Column 0 has no employee; it carries the weekday, and the subtraction below would run
        // out of range for it.
        return column == 0 ? GroupGrid::WeekdayName(m_group.CurrentDate)
                           : m_group.GroupEmployees[size_t(column - 1)].Name;
    }
    void TimeTexts(int row, QString &text, QString &suffix) const override
    {
        GroupGrid::TimeTexts(m_group, row, text, suffix);
    }
    bool LooksSelected(QStyle::State state) const override
    {
        return state & QStyle::State_Selected;
    }
    int Background(int column, int row) const override
    {
        return GroupGrid::CellBackground(m_group, column, row);
    }
    bool Covered(int column, int row) const override { return m_group.Cell(column, row).Busy; }
    QString CellText(int column, int row) const override
    {
        return GroupGrid::CellText(m_group, column, row);
    }

private:
    // A reference, so the grid paints the group's present state without being told of changes; the
    // group must outlive the delegate.
    const TGroupSchedule &m_group; // the window's
};

} // namespace

TGroupApptForm::TGroupApptForm(QWidget *parent) : TScheduleGridForm(Group, parent)
{
    setObjectName(QStringLiteral("GroupApptForm"));
    setWindowTitle(QStringLiteral("Group Schedule"));
}

TGroupApptForm::~TGroupApptForm()
{
    // Another window may have taken the global since; only the one it points to may clear it.
    if (GroupApptForm == this)
        GroupApptForm = nullptr;
}

void TGroupApptForm::FormCreate()
{
    CreatePanel();
    AddClipboardButtons();
    SpeedButtonAdd = ToolButton("SpeedButtonAdd", QStringLiteral("Add"), "Add schedule",
                                [this] { MenuAddEmployeeClick(); });
    SpeedButtonRemove = ToolButton("SpeedButtonRemove", QStringLiteral("Remove"),
                                   "Remove schedule", [this] { MenuRemoveEmployeeClick(); });
    SpeedButtonClear = ToolButton("SpeedButtonClear", QStringLiteral("Clear"),
                                  "Clear all schedules", [this] { SpeedButtonClearClick(); });
    AddDetailButtons();
    CreateBody(new TGroupGridDelegate(Group));

    // Kept as a replaceable function: it returns false when nothing was picked, and otherwise
    // fills code from the record the Employee table stands on after the list closes.
    PickEmployee = [](QString &code) {
        EnsureRegisteredForm(5);
        auto *list = qobject_cast<TEmployeeList *>(RegisteredForm(5));
        if (!list || list->ShowModal() != TEmployeeList::ResultPicked)
            return false;
        code = PracticeData().Employee->FieldByName(QStringLiteral("EMPLOYEE")).AsString();
        return true;
    };
    Calendar->OnDateChanged = [this](const QDate &date) { CalendarChanged(date); };

    connect(DrawGrid1, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int) {
                // Headings and times cannot be the current cell. Each setCurrentCell raises this
                // signal again, so a click on cell 0,0 goes to 1,0, then to 1,1, and only that
                // last call shows details. The count checks keep it from moving to a row or column
                // that does not exist.
                if (row == 0 && Group.RowCount() > 1)
                    DrawGrid1->setCurrentCell(1, column);
                else if (column == 0 && Group.ColumnCount() > 0)
                    DrawGrid1->setCurrentCell(row, 1);
                else
                    Guarded([this] { ShowDetails(); });
            });
    // The window stays out of sight until FormSetup has something to show.
    HideMDIChild(this);
}

void TGroupApptForm::BuildMenus()
{
    AddFileMenu();
    AddEditMenu(QStringLiteral("Insert New Appointment"));
    QMenu *employees = MainMenu->addMenu(QStringLiteral("E&mployees"));
    AddCommand(employees, "MenuAddEmployee", QStringLiteral("&Add Employee"),
               [this] { MenuAddEmployeeClick(); });
    AddCommand(employees, "MenuRemoveEmployee", QStringLiteral("&Remove Employee"),
               [this] { MenuRemoveEmployeeClick(); });
    AddCommand(employees, "MenuClearEmployees", QStringLiteral("&Clear all Employees"),
               [this] { MenuClearEmployeesClick(); });
    MenuViewAllEmployees = AddCommand(employees, "MenuViewAllEmployees",
                                      QStringLiteral("&View all Employees"),
                                      [this] { MenuViewAllEmployeesClick(); });
    AddCommand(employees, "Fitschedulestoscreen1", QStringLiteral("&Fit schedules to screen"),
               [this] { Fitschedulestoscreen1Click(); });
    QMenu *view = MainMenu->addMenu(QStringLiteral("&View"));
    AddCommand(view, "Day1", QStringLiteral("&Day"), [this] { Day1Click(); });
    AddCommand(view, "Week1", QStringLiteral("&Week"), [this] { Week1Click(); });
    AddCommand(view, "Month1", QStringLiteral("&Month"), [this] { Month1Click(); });
    AddHelpMenu();

    AddPopupCommands(QStringLiteral("&Edit appointment"));
    AddPopupStatuses({"Con&firmed", "&Signed In", "E&xam Room", "Checked &Out", "&Rescheduled",
                      "Ca&ncelled", "&Missed"});
}

// ---------------------------------------------------------------------------
// Set-up, reading and drawing

void TGroupApptForm::ResetGrid()
{
    // At least one row remains for the headings, and one column more than there are employees for
    // the times.
    DrawGrid1->setRowCount(std::max(1, Group.RowCount()));
    DrawGrid1->setColumnCount(Group.ColumnCount() + 1);
    DrawGrid1->setColumnWidth(0, TimeColumnWidth);
}

// The order matters: the group must be open and its employees and time slots set before the grid
// is sized, and the repeats must be loaded before ReadAppts. With viewAll the saved widths are not
// used.
void TGroupApptForm::FormSetup(bool viewAll)
{
    ApplyIconSet(this);
    Group.Open();
    const TGroupSetup setup = Group.SetupGroup(viewAll);
    GroupWidthsSaved = setup.WidthsSaved && !viewAll;
    Group.BuildTimeSlots(Group.FirstSlot);
    ResetGrid();
    // The saved list may be shorter than the columns or hold zeros; such columns keep the width
    // they have. Widths[0] belongs to column 1.
    for (int c = 1; c <= Group.ColumnCount(); ++c)
        if (size_t(c - 1) < setup.Widths.size() && setup.Widths[size_t(c - 1)] > 0)
            DrawGrid1->setColumnWidth(c, setup.Widths[size_t(c - 1)]);
    // Replaces whatever the loop above set when the widths do not count as saved, which includes
    // every viewAll.
    if (!GroupWidthsSaved)
        ApplyWidthRule();
    Group.LoadRepeatAppts();
    ReadAppts();
    MainMenu->setEnabled(true);
    FitFormToScreen(this, nullptr, StatusBar1);
    ShowMDIChild(this);
    m_open = true;
    Timer1->start();
    AddPatientCheckin();
    Calendar->DrawMonth(DayDate(CurrentDate));
    // An empty group has no cell to select, and row 0 alone is just the headings.
    if (Group.ColumnCount() > 0 && Group.RowCount() > 1)
        SelectCell(1, 1);
    DrawGrid1->setFocus();
}

void TGroupApptForm::ApplyWidthRule()
{
    const int columns = Group.ColumnCount();
    if (columns == 0)
        return;
    const int client = DrawGrid1->viewport()->width();
    // Three time columns is the narrowest an employee gets. With a time column of 60 and 3
    // employees that needs 60 + 3 * 180 = 600: a 700 wide view widens each to 213 - 1 = 212, a 500
    // wide one keeps 180 and scrolls.
    int width = TimeColumnWidth * 3;
    if (TimeColumnWidth + columns * width <= client)
        width = qRound(double(client - TimeColumnWidth) / columns) - 1;
    for (int c = 1; c <= columns; ++c)
        DrawGrid1->setColumnWidth(c, width);
}

bool TGroupApptForm::ShowsDetailsOf(const TGridCellFacts &cell) const
{
    return !cell.Desc.isEmpty();
}

void TGroupApptForm::CalendarChanged(const QDate &date)
{
    // The date must be set before the read, which takes its day from it.
    CurrentDate = DateToYMD(date);
    ReadAppts();
}

// ---------------------------------------------------------------------------
// Closing

std::vector<int> TGroupApptForm::ColumnWidths() const
{
    std::vector<int> widths;
    // Starts at 1 to leave out the time column, matching the way FormSetup applies its list.
    for (int c = 1; c <= Group.ColumnCount(); ++c)
        widths.push_back(DrawGrid1->columnWidth(c));
    return widths;
}

void TGroupApptForm::SaveViewChoices()
{
    Guarded([this] { Group.SaveGroup(ColumnWidths()); });
}

void TGroupApptForm::FitColumns()
{
    // Widths that came from the saved set-up are left alone.
    if (!GroupWidthsSaved)
        ApplyWidthRule();
}

// ---------------------------------------------------------------------------
// Commands on a cell

void TGroupApptForm::PopupPatientCheckinClick()
{
    const QString code = SelectedPatient();
    // A set Clock takes the place of the system time.
    if (!code.isEmpty())
        ApptViewCommands::CheckIn(code, Clock ? Clock() : QTime::currentTime());
}

// ---------------------------------------------------------------------------
// The group's employees

void TGroupApptForm::MenuAddEmployeeClick()
{
    QString code;
    if (!PickEmployee || !PickEmployee(code) || code.trimmed().isEmpty())
        return;
    std::vector<TGroupEmployee> employees = Group.GroupEmployees;
    int at = SelectedColumn();
    if (at < 1)
        at = 1;
    // The new employee takes the selected column and moves that one to the right: with column 2
    // selected, it goes in at index 1. The limit of size + 1 covers an empty group, where column 1
    // is the only place.
    at = std::min<int>(at, int(employees.size()) + 1);
    TGroupEmployee employee;
    employee.Code = code.trimmed();
    employees.insert(employees.begin() + (at - 1), employee);
    Group.SetColumns(employees);
    // Both reads are needed after SetColumns, since the repeats and appointments held until now
    // belong to the old set of columns.
    Group.LoadRepeatAppts();
    ReadAppts();
    ApplyWidthRule();
    SelectCell(at, std::max(1, SelectedRow()));
    Repaint();
}

void TGroupApptForm::MenuRemoveEmployeeClick()
{
    if (Group.ColumnCount() == 0)
        return;
    std::vector<TGroupEmployee> employees = Group.GroupEmployees;
    int at = SelectedColumn();
    // With no employee column selected, the last one is removed.
    if (at < 1 || at > int(employees.size()))
        at = int(employees.size());
    employees.erase(employees.begin() + (at - 1));
    Group.SetColumns(employees);
    Group.LoadRepeatAppts();
    ReadAppts();
    ApplyWidthRule();
    Repaint();
}

void TGroupApptForm::MenuClearEmployeesClick()
{
    Group.SetColumns({});
    // No columns means nothing to read, so the slots, the grid and the detail text are emptied by
    // hand.
    Group.GroupSlots.clear();
    DrawGrid1->setColumnCount(1);
    Memo1->clear();
    Repaint();
}

// The toolbar button asks first; the menu command clears at once. No and Cancel both leave the
// group as it is.
void TGroupApptForm::SpeedButtonClearClick()
{
    if (TranslatedMessageDlg(QStringLiteral("Clear all schedules from view?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        == mrYes)
        MenuClearEmployeesClick();
}

void TGroupApptForm::MenuViewAllEmployeesClick()
{
    FormSetup(true);
}

void TGroupApptForm::Fitschedulestoscreen1Click()
{
    const int columns = Group.ColumnCount();
    if (columns <= 1)
        return;
    // Unlike ApplyWidthRule this has no lower limit, so the columns fit however narrow they get:
    // 860 wide with a time column of 60 and 10 employees gives 800 / 10 - 1 = 79.
    const int width = (DrawGrid1->viewport()->width() - TimeColumnWidth) / columns - 1;
    for (int c = 1; c <= columns; ++c)
        DrawGrid1->setColumnWidth(c, width);
    Repaint();
}

// ---------------------------------------------------------------------------
// Other views

void TGroupApptForm::Day1Click()
{
    EnsureRegisteredForm(4);
    // Without a day book this window stays open, as there would be nothing to go to.
    if (!ScheduleForm)
        return;
    ScheduleForm->CurrentDate = CurrentDate;
    const QString employee = Group.ColumnEmployee(SelectedColumn());
    // With no employee selected, the day book keeps the one it has.
    if (!employee.isEmpty())
        ScheduleForm->CurrentEmployee = employee;
    if (Group.ClipboardFull && HandToDayBook)
        HandToDayBook(Group.Clipboard);
    close();
}

void TGroupApptForm::Week1Click()
{
    // Copied before close, so that the week view's share does not depend on this window
    // afterwards.
    const TApptClipboard clipboard = Group.Clipboard;
    const bool full = Group.ClipboardFull;
    close();
    EnsureRegisteredForm(62);
    if (!ApptWeekForm)
        return;
    if (full) {
        ApptWeekForm->Clipboard = clipboard;
        ApptWeekForm->ClipboardFull = true;
    }
    // Runs after the clipboard is in place, so the week view is set up with it. An empty clipboard
    // here leaves the week view's own untouched.
    ApptWeekForm->FormSetUp();
}

void TGroupApptForm::Month1Click()
{
    // The date is left with the day book, not given to the month window, and this must happen
    // before this window closes.
    if (ScheduleForm)
        ScheduleForm->CurrentDate = CurrentDate;
    close();
    EnsureRegisteredForm(55);
    if (ApptMonthForm)
        ApptMonthForm->FormSetup();
}

// ---------------------------------------------------------------------------
// Printing

void TGroupApptForm::MenuPrintClick(bool preview)
{
    // PrintView gets the work as functions: one prepares the report for the group, PrepareReport
    // is the hook shared by the class, and the last writes the heading before the rows. They work
    // on the window's own Group, so the report follows the employees and day on show.
    PrintView(
        preview, [this](TReportForm &report) { TGroupPrint::Prepare(report, Group); },
        PrepareReport,
        [this](TReportForm &report, const QString &practiceName) {
            TGroupPrint::AddHeading(report, Group, practiceName);
            TGroupPrint::PrintRows(report, Group);
        });
}
