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

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

TGroupApptForm *GroupApptForm = nullptr;

std::function<void(const TApptClipboard &)> TGroupApptForm::HandToDayBook;
std::function<void(TReportForm &)> TGroupApptForm::PrepareReport;

TCheckInFill CheckInFillOf(const QTime &now)
{
    TCheckInFill fill;
    const int hour = now.hour();
    fill.Pm = hour >= 12;
    const int shown = hour % 12 == 0 ? 12 : hour % 12;
    fill.Time = QStringLiteral("%1").arg(shown * 100 + now.minute(), 4, 10, QLatin1Char('0'));
    return fill;
}

using ApptViewCommands::Guarded;

namespace {

// Paints the group grid from the schedule: heading row, time column and the cells.
class TGroupGridDelegate : public QStyledItemDelegate
{
public:
    TGroupGridDelegate(TGroupApptForm *form, QObject *parent)
        : QStyledItemDelegate(parent), m_form(form)
    {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const TGroupSchedule &group = m_form->Group;
        const int row = index.row();
        const int column = index.column();
        const QRect rect = option.rect;
        const QPalette &palette = option.palette;
        painter->save();
        painter->setClipRect(rect);
        if (row >= group.RowCount() || column > group.ColumnCount()) {
            painter->restore();
            return;
        }
        const QRect inner = rect.adjusted(2, 2, -2, 0);
        if (row == 0 || column == 0) {
            painter->fillRect(rect, palette.color(QPalette::Button));
            painter->setPen(palette.color(QPalette::ButtonText));
            if (row == 0) {
                const QString text = column == 0 ? GroupGrid::WeekdayName(group.CurrentDate)
                                                 : group.GroupEmployees[size_t(column - 1)].Name;
                painter->drawText(inner, Qt::AlignLeft | Qt::AlignTop, text);
            } else {
                QString text;
                QString suffix;
                GroupGrid::TimeTexts(group, row, text, suffix);
                const QFontMetrics metrics(option.font);
                const int right = metrics.horizontalAdvance(QStringLiteral("99999")) + 10;
                painter->drawText(QRect(rect.left(), rect.top() + 2, right, rect.height()),
                                  Qt::AlignRight | Qt::AlignTop, text);
                if (!suffix.isEmpty()) {
                    const int at = metrics.horizontalAdvance(QStringLiteral("999999")) + 10;
                    painter->drawText(QRect(rect.left() + at, rect.top() + 2, rect.width(),
                                            rect.height()),
                                      Qt::AlignLeft | Qt::AlignTop, suffix);
                }
            }
            painter->restore();
            return;
        }
        const TGroupSlot &cell = group.Cell(column, row);
        const bool selected = option.state & QStyle::State_Selected;
        QColor text;
        if (selected) {
            painter->fillRect(rect, palette.color(QPalette::Highlight));
            text = palette.color(QPalette::HighlightedText);
        } else {
            const int background = GroupGrid::CellBackground(group, column, row);
            painter->fillRect(rect, background == GroupGrid::WindowColor
                                        ? palette.color(QPalette::Base)
                                        : ToQColor(TColor(background)));
            text = cell.Busy ? QColor(Qt::black) : palette.color(QPalette::Text);
        }
        painter->setPen(text);
        painter->drawText(inner, Qt::AlignLeft | Qt::AlignTop,
                          GroupGrid::CellText(group, column, row));
        painter->restore();
    }

private:
    TGroupApptForm *m_form; // not owned
};

} // namespace

TGroupApptForm::TGroupApptForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("GroupApptForm"));
    setWindowTitle(QStringLiteral("Group Schedule"));
}

TGroupApptForm::~TGroupApptForm()
{
    if (GroupApptForm == this)
        GroupApptForm = nullptr;
}

QToolButton *TGroupApptForm::ToolButton(const char *name, const QString &text, const char *hint)
{
    auto *button = new QToolButton(Panel1);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setToolTip(QString::fromLatin1(hint));
    Panel1->layout()->addWidget(button);
    return button;
}

void TGroupApptForm::FormCreate()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *tools = new QHBoxLayout(Panel1);
    tools->setContentsMargins(2, 2, 2, 2);
    SpeedButtonCut = ToolButton("SpeedButtonCut", QStringLiteral("Cut"), "Cut appointment");
    SpeedButtonCopy = ToolButton("SpeedButtonCopy", QStringLiteral("Copy"), "Copy appointment");
    SpeedButtonPaste = ToolButton("SpeedButtonPaste", QStringLiteral("Paste"),
                                  "Paste appointment");
    SpeedButtonPrint = ToolButton("SpeedButtonPrint", QStringLiteral("Print"),
                                  "Print appointments & tasks");
    SpeedButtonAdd = ToolButton("SpeedButtonAdd", QStringLiteral("Add"), "Add schedule");
    SpeedButtonRemove = ToolButton("SpeedButtonRemove", QStringLiteral("Remove"),
                                   "Remove schedule");
    SpeedButtonClear = ToolButton("SpeedButtonClear", QStringLiteral("Clear"),
                                  "Clear all schedules");
    SpeedButtonPatient = ToolButton("SpeedButtonPatient", QStringLiteral("Patient"),
                                    "Go to Patient");
    SpeedButtonEdit = ToolButton("SpeedButtonEdit", QStringLiteral("Edit"),
                                 "Edit appointment detail");
    tools->addStretch();

    DrawGrid1 = new QTableWidget(this);
    DrawGrid1->setObjectName(QStringLiteral("DrawGrid1"));
    DrawGrid1->horizontalHeader()->hide();
    DrawGrid1->verticalHeader()->hide();
    DrawGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DrawGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DrawGrid1->setItemDelegate(new TGroupGridDelegate(this, DrawGrid1));
    DrawGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    Calendar = new TMonthCalendar(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(RefreshMilliseconds);

    auto *side = new QVBoxLayout;
    side->addWidget(Calendar);
    side->addWidget(Memo1, 1);
    auto *body = new QHBoxLayout;
    body->addWidget(DrawGrid1, 1);
    body->addLayout(side);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(MainMenu);
    layout->addWidget(Panel1);
    layout->addLayout(body, 1);
    layout->addWidget(StatusBar1);
    BuildMenus();

    IsActive = [this] { return isActiveWindow(); };
    Clock = [] { return QTime::currentTime(); };
    PickEmployee = [](QString &code) {
        EnsureRegisteredForm(5);
        auto *list = qobject_cast<TEmployeeList *>(RegisteredForm(5));
        if (!list || list->ShowModal() != TEmployeeList::ResultPicked)
            return false;
        code = PracticeData().Employee->FieldByName(QStringLiteral("EMPLOYEE")).AsString();
        return true;
    };
    Calendar->OnDateChanged = [this](const QDate &date) { CalendarChanged(date); };

    connect(Timer1, &QTimer::timeout, this, [this] { Guarded([this] { Timer1Timer(); }); });
    connect(DrawGrid1, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int) {
                if (row == 0 && Group.RowCount() > 1)
                    DrawGrid1->setCurrentCell(1, column);
                else if (column == 0 && Group.ColumnCount() > 0)
                    DrawGrid1->setCurrentCell(row, 1);
                else
                    Guarded([this] { ShowDetails(); });
            });
    connect(DrawGrid1, &QTableWidget::cellDoubleClicked, this,
            [this] { Guarded([this] { MenuEditAppointmentDetailClick(); }); });
    connect(DrawGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->popup(DrawGrid1->viewport()->mapToGlobal(at)); });
    const std::pair<QToolButton *, std::function<void()>> buttons[] = {
        {SpeedButtonCut, [this] { MenuCutAppointmentClick(); }},
        {SpeedButtonCopy, [this] { MenuCopyAppointmentClick(); }},
        {SpeedButtonPaste, [this] { MenuPasteAppointmentClick(); }},
        {SpeedButtonPrint, [this] { MenuPrintClick(false); }},
        {SpeedButtonAdd, [this] { MenuAddEmployeeClick(); }},
        {SpeedButtonRemove, [this] { MenuRemoveEmployeeClick(); }},
        {SpeedButtonClear, [this] { SpeedButtonClearClick(); }},
        {SpeedButtonPatient, [this] { MenuGotoPatientClick(); }},
        {SpeedButtonEdit, [this] { MenuEditAppointmentDetailClick(); }}};
    for (const auto &[button, handler] : buttons)
        connect(button, &QToolButton::clicked, this, [handler] { Guarded(handler); });
    HideMDIChild(this);
}

void TGroupApptForm::BuildMenus()
{
    auto add = [this](QMenu *menu, const char *name, const QString &caption,
                      std::function<void()> handler) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [handler] { Guarded(handler); });
        return action;
    };
    QMenu *file = MainMenu->addMenu(QStringLiteral("&File"));
    add(file, "MenuPrint", QStringLiteral("&Print..."), [this] { MenuPrintClick(false); });
    add(file, "MenuPrintPreview", QStringLiteral("Print Pre&view"), [this] { MenuPrintClick(true); });
    file->addSeparator();
    add(file, "MenuExit", QStringLiteral("E&xit"), [this] { close(); });
    QMenu *edit = MainMenu->addMenu(QStringLiteral("&Edit"));
    add(edit, "MenuEditAppointmentDetail", QStringLiteral("&Edit Appointment Detail"),
        [this] { MenuEditAppointmentDetailClick(); });
    add(edit, "MenuInsertAppointment", QStringLiteral("Insert New Appointment"),
        [this] { MenuInsertAppointmentClick(); });
    add(edit, "MenuEditTemplate", QStringLiteral("Edit Appointment Template"),
        [this] { MenuEditTemplateClick(); });
    edit->addSeparator();
    add(edit, "MenuCutAppointment", QStringLiteral("Cu&t Appointment"),
        [this] { MenuCutAppointmentClick(); });
    add(edit, "MenuCopyAppointment", QStringLiteral("&Copy  Appointment"),
        [this] { MenuCopyAppointmentClick(); });
    add(edit, "MenuPasteAppointment", QStringLiteral("&Paste  Appointment"),
        [this] { MenuPasteAppointmentClick(); });
    add(edit, "MenuDeleteAppointment", QStringLiteral("&Delete  Appointment"),
        [this] { MenuDeleteAppointmentClick(); });
    edit->addSeparator();
    add(edit, "MenuGotoPatient", QStringLiteral("&Go to Patient"), [this] { MenuGotoPatientClick(); });
    QMenu *employees = MainMenu->addMenu(QStringLiteral("E&mployees"));
    add(employees, "MenuAddEmployee", QStringLiteral("&Add Employee"),
        [this] { MenuAddEmployeeClick(); });
    add(employees, "MenuRemoveEmployee", QStringLiteral("&Remove Employee"),
        [this] { MenuRemoveEmployeeClick(); });
    add(employees, "MenuClearEmployees", QStringLiteral("&Clear all Employees"),
        [this] { MenuClearEmployeesClick(); });
    MenuViewAllEmployees = add(employees, "MenuViewAllEmployees",
                               QStringLiteral("&View all Employees"),
                               [this] { MenuViewAllEmployeesClick(); });
    add(employees, "Fitschedulestoscreen1", QStringLiteral("&Fit schedules to screen"),
        [this] { Fitschedulestoscreen1Click(); });
    QMenu *view = MainMenu->addMenu(QStringLiteral("&View"));
    add(view, "Day1", QStringLiteral("&Day"), [this] { Day1Click(); });
    add(view, "Week1", QStringLiteral("&Week"), [this] { Week1Click(); });
    add(view, "Month1", QStringLiteral("&Month"), [this] { Month1Click(); });
    QMenu *help = MainMenu->addMenu(QStringLiteral("&Help"));
    add(help, "MenuHelp", QStringLiteral("&Help"),
        [] { ShowNoHelpFile(); });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    add(PopupMenu1, "PopupEdit", QStringLiteral("&Edit appointment"),
        [this] { MenuEditAppointmentDetailClick(); });
    add(PopupMenu1, "PopupInsert", QStringLiteral("&Insert new appointment"),
        [this] { MenuInsertAppointmentClick(); });
    add(PopupMenu1, "PopupCut", QStringLiteral("Cu&t appointment"),
        [this] { MenuCutAppointmentClick(); });
    add(PopupMenu1, "PopupCopy", QStringLiteral("&Copy appointment"),
        [this] { MenuCopyAppointmentClick(); });
    add(PopupMenu1, "PopupPaste", QStringLiteral("&Paste appointment"),
        [this] { MenuPasteAppointmentClick(); });
    add(PopupMenu1, "PopupDelete", QStringLiteral("&Delete appointment"),
        [this] { MenuDeleteAppointmentClick(); });
    PopupMenu1->addSeparator();
    const std::pair<const char *, int> statuses[] = {
        {"Con&firmed", 7},   {"&Signed In", 1},  {"E&xam Room", 2}, {"Checked &Out", 3},
        {"&Rescheduled", 4}, {"Ca&ncelled", 5}, {"&Missed", 6}};
    for (const auto &[caption, status] : statuses) {
        const int n = status;
        add(PopupMenu1, QByteArray("PopupStatus").append(QByteArray::number(n)).constData(),
            QString::fromLatin1(caption), [this, n] { SetStatus(n); });
    }
}

// ---------------------------------------------------------------------------
// Set-up, reading and drawing

void TGroupApptForm::ResetGrid()
{
    DrawGrid1->setRowCount(std::max(1, Group.RowCount()));
    DrawGrid1->setColumnCount(Group.ColumnCount() + 1);
    DrawGrid1->setColumnWidth(0, TimeColumnWidth);
}

void TGroupApptForm::FormSetup(bool viewAll)
{
    ApplyIconSet(this);
    Group.Open();
    const TGroupSetup setup = Group.SetupGroup(viewAll);
    GroupWidthsSaved = setup.WidthsSaved && !viewAll;
    Group.BuildTimeSlots(Group.FirstSlot);
    ResetGrid();
    for (int c = 1; c <= Group.ColumnCount(); ++c)
        if (size_t(c - 1) < setup.Widths.size() && setup.Widths[size_t(c - 1)] > 0)
            DrawGrid1->setColumnWidth(c, setup.Widths[size_t(c - 1)]);
    if (!GroupWidthsSaved)
        ApplyWidthRule();
    Group.LoadRepeatAppts();
    ReadAppts();
    MainMenu->setEnabled(true);
    FitFormToScreen(this, nullptr, StatusBar1);
    ShowMDIChild(this);
    m_open = true;
    Timer1->start();
    if (!PopupPatientCheckin) {
        // The item at position 10 and its separator at 11.
        PopupPatientCheckin = new QAction(QStringLiteral("Patient Check In"), PopupMenu1);
        PopupPatientCheckin->setObjectName(QStringLiteral("PopupPatientCheckin"));
        auto *separator = new QAction(PopupMenu1);
        separator->setSeparator(true);
        const QList<QAction *> actions = PopupMenu1->actions();
        QAction *before = actions.size() > 10 ? actions.at(10) : nullptr;
        PopupMenu1->insertAction(before, PopupPatientCheckin);
        PopupMenu1->insertAction(before, separator);
        connect(PopupPatientCheckin, &QAction::triggered, this,
                [this] { Guarded([this] { PopupPatientCheckinClick(); }); });
    }
    Calendar->DrawMonth(DayDate(CurrentDate));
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
    int width = TimeColumnWidth * 3;
    if (TimeColumnWidth + columns * width <= client)
        width = qRound(double(client - TimeColumnWidth) / columns) - 1;
    for (int c = 1; c <= columns; ++c)
        DrawGrid1->setColumnWidth(c, width);
}

void TGroupApptForm::ReadAppts()
{
    const int column = SelectedColumn();
    const int row = SelectedRow();
    Group.ReadAppts();
    ResetGrid();
    if (column >= 1 && row >= 1)
        SelectCell(std::min(column, Group.ColumnCount()), std::min(row, Group.RowCount() - 1));
    Repaint();
}

void TGroupApptForm::Repaint()
{
    DrawGrid1->viewport()->update();
    ShowDetails();
}

void TGroupApptForm::ShowDetails()
{
    const int column = SelectedColumn();
    const int row = SelectedRow();
    if (column < 1 || row < 1 || row >= Group.RowCount() || column > Group.ColumnCount()
        || Group.Cell(column, row).Desc.isEmpty()) {
        Memo1->clear();
        return;
    }
    Memo1->setPlainText(Group.DetailsText(column, row));
}

int TGroupApptForm::SelectedColumn() const
{
    return DrawGrid1->currentColumn();
}

int TGroupApptForm::SelectedRow() const
{
    return DrawGrid1->currentRow();
}

void TGroupApptForm::SelectCell(int column, int row)
{
    DrawGrid1->setCurrentCell(row, column);
}

bool TGroupApptForm::TimerRunning() const
{
    return Timer1->isActive();
}

void TGroupApptForm::Timer1Timer()
{
    if (!m_open || !Group.IsOpen() || !IsActive || !IsActive())
        return;
    Group.LoadRepeatAppts();
    ReadAppts();
}

void TGroupApptForm::CalendarChanged(const QDate &date)
{
    CurrentDate = DateToYMD(date);
    ReadAppts();
}

// ---------------------------------------------------------------------------
// Closing

std::vector<int> TGroupApptForm::ColumnWidths() const
{
    std::vector<int> widths;
    for (int c = 1; c <= Group.ColumnCount(); ++c)
        widths.push_back(DrawGrid1->columnWidth(c));
    return widths;
}

void TGroupApptForm::FormClose()
{
    if (!m_open)
        return;
    m_open = false;
    Timer1->stop();
    Guarded([this] { Group.SaveGroup(ColumnWidths()); });
    Group.Close();
    if (ScheduleForm)
        Guarded([] { ScheduleForm->FormSetup(); });
}

void TGroupApptForm::closeEvent(QCloseEvent *event)
{
    FormClose();
    HideMDIChild(this, event);
}

void TGroupApptForm::resizeEvent(QResizeEvent *event)
{
    TMdiChildForm::resizeEvent(event);
    if (!GroupWidthsSaved && m_open)
        ApplyWidthRule();
}

// ---------------------------------------------------------------------------
// Commands on a cell

void TGroupApptForm::MenuEditAppointmentDetailClick(TEditSender sender)
{
    const int column = SelectedColumn();
    const int row = SelectedRow();
    if (column < 1 || row < 1 || row >= Group.RowCount())
        return;
    const TGroupSlot cell = Group.Cell(column, row);
    if (sender != TEditSender::Template && cell.Blocked) {
        TranslatedMessageDlg(QString::fromLatin1(BlockedText), mtError, mbOK);
        return;
    }
    ApptViewCommands::TDetailCell detail;
    detail.Employee = Group.ColumnEmployee(column);
    detail.Date = CurrentDate;
    detail.Time = Group.GroupRowTimes[size_t(row)];
    detail.NewAppt = sender == TEditSender::Insert;
    detail.Desc = cell.Desc;
    detail.RecNo = cell.RecNo;
    if (cell.RepeatOccurrence) {
        for (const TRepeatApptEntry &entry : Group.GroupRepeats[size_t(column - 1)])
            if (entry.Slot.RecNo == cell.RecNo)
                detail.Repeat = entry;
    }
    detail.PresetStatus = sender == TEditSender::Status ? PendingStatus : 0;
    PendingStatus = 0;
    ApptViewCommands::EditDetail(detail, *Timer1, [] {}, [this] {
        Group.LoadRepeatAppts();
        ReadAppts();
    });
}

void TGroupApptForm::MenuCopyAppointmentClick()
{
    Group.Copy(SelectedColumn(), SelectedRow());
}

void TGroupApptForm::MenuCutAppointmentClick()
{
    ApptViewCommands::CutAppointment(Group, SelectedColumn(), SelectedRow(), Redraw());
}

void TGroupApptForm::MenuPasteAppointmentClick()
{
    ApptViewCommands::PasteAppointment(Group, SelectedColumn(), SelectedRow(), Redraw());
}

void TGroupApptForm::MenuDeleteAppointmentClick()
{
    ApptViewCommands::DeleteAppointment(Group, SelectedColumn(), SelectedRow(), Redraw());
}

void TGroupApptForm::SetStatus(int status)
{
    ApptViewCommands::SetAppointmentStatus(Group, SelectedColumn(), SelectedRow(), status,
                                           Redraw(), [this](int repeatingStatus) {
                                               PendingStatus = repeatingStatus;
                                               MenuEditAppointmentDetailClick(
                                                   TEditSender::Status);
                                           });
}

ApptViewCommands::TViewRedraw TGroupApptForm::Redraw()
{
    return {[this] { ResetGrid(); }, [this] { Repaint(); }, [this] { ReadAppts(); }};
}

QString TGroupApptForm::SelectedPatient()
{
    const int column = SelectedColumn();
    const int row = SelectedRow();
    QString code;
    if (column >= 1 && row >= 1 && row < Group.RowCount() && Group.Cell(column, row).HasAppt())
        code = Group.Cell(column, row).Patient;
    return ApptViewCommands::PatientOnFile(code);
}

void TGroupApptForm::MenuGotoPatientClick()
{
    if (!SelectedPatient().isEmpty())
        ApptViewCommands::GotoPatient();
}

void TGroupApptForm::PopupPatientCheckinClick()
{
    const QString code = SelectedPatient();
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
    at = std::min<int>(at, int(employees.size()) + 1);
    TGroupEmployee employee;
    employee.Code = code.trimmed();
    employees.insert(employees.begin() + (at - 1), employee);
    Group.SetColumns(employees);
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
    Group.GroupSlots.clear();
    DrawGrid1->setColumnCount(1);
    Memo1->clear();
    Repaint();
}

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
    if (!ScheduleForm)
        return;
    ScheduleForm->CurrentDate = CurrentDate;
    const QString employee = Group.ColumnEmployee(SelectedColumn());
    if (!employee.isEmpty())
        ScheduleForm->CurrentEmployee = employee;
    if (Group.ClipboardFull && HandToDayBook)
        HandToDayBook(Group.Clipboard);
    close();
}

void TGroupApptForm::Week1Click()
{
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
    ApptWeekForm->FormSetUp();
}

void TGroupApptForm::Month1Click()
{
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
    QString practiceName;
    TReportForm *report = ApptViewCommands::NewReport(preview, practiceName);
    try {
        TGroupPrint::Prepare(*report, Group);
        if (PrepareReport)
            PrepareReport(*report);
        if (!report->StartReport()) {
            DiscardWindow(report);
            return;
        }
        TGroupPrint::AddHeading(*report, Group, practiceName);
        TGroupPrint::PrintRows(*report, Group);
    } catch (...) {
        DiscardWindow(report);
        throw;
    }
    report->EndReport();
}
