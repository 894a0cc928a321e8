#include "schedule/apptweekform.h"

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
#include "schedule/apptmonthform.h"
#include "schedule/apptviewcommands.h"
#include "schedule/groupapptform.h"
#include "schedule/monthcalendar.h"
#include "schedule/scheduleform.h"
#include "schedule/weekprint.h"
#include "shell/employeelist.h"
#include "shell/iconset.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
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

TApptWeekForm *ApptWeekForm = nullptr;

std::function<void(TReportForm &)> TApptWeekForm::PrepareReport;

using ApptViewCommands::Guarded;

namespace {

// Paints the week grid from the schedule: heading row, time column and the cells.
class TWeekGridDelegate : public QStyledItemDelegate
{
public:
    TWeekGridDelegate(TApptWeekForm *form, QObject *parent)
        : QStyledItemDelegate(parent), m_form(form)
    {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const TWeekSchedule &week = m_form->Week;
        const int row = index.row();
        const int column = index.column();
        const QRect rect = option.rect;
        const QPalette &palette = option.palette;
        if (row >= week.RowCount() || column > 7 || rect.width() <= 0)
            return;
        painter->save();
        painter->setClipRect(rect);
        const QRect inner = rect.adjusted(2, 2, -2, 0);
        if (row == 0 || column == 0) {
            painter->fillRect(rect, palette.color(QPalette::Button));
            painter->setPen(palette.color(QPalette::ButtonText));
            if (row == 0) {
                if (column > 0)
                    painter->drawText(inner, Qt::AlignLeft | Qt::AlignTop,
                                      WeekGrid::DayHeading(week.DayOfColumn(column)));
            } else {
                QString text;
                QString suffix;
                WeekGrid::TimeTexts(week, row, text, suffix);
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
        const TWeekSlot &cell = week.Cell(column, row);
        QColor text;
        if (option.state & (QStyle::State_Selected | QStyle::State_HasFocus)) {
            painter->fillRect(rect, palette.color(QPalette::Highlight));
            text = palette.color(QPalette::HighlightedText);
        } else {
            const int background = WeekGrid::CellBackground(week, column, row);
            painter->fillRect(rect, background == WeekGrid::WindowColor
                                        ? palette.color(QPalette::Base)
                                        : ToQColor(TColor(background)));
            text = cell.Covered ? QColor(Qt::black) : palette.color(QPalette::Text);
        }
        painter->setPen(text);
        painter->drawText(inner, Qt::AlignLeft | Qt::AlignTop,
                          WeekGrid::CellText(week, column, row));
        painter->restore();
    }

private:
    TApptWeekForm *m_form; // not owned
};

} // namespace

TApptWeekForm::TApptWeekForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("ApptWeekForm"));
    setWindowTitle(QStringLiteral("Weekly Appointments"));
}

TApptWeekForm::~TApptWeekForm()
{
    if (ApptWeekForm == this)
        ApptWeekForm = nullptr;
}

QToolButton *TApptWeekForm::ToolButton(const char *name, const QString &text, const char *hint,
                                       std::function<void()> handler)
{
    auto *button = new QToolButton(Panel1);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setToolTip(QString::fromLatin1(hint));
    Panel1->layout()->addWidget(button);
    connect(button, &QToolButton::clicked, this, [handler] { Guarded(handler); });
    return button;
}

void TApptWeekForm::FormCreate()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *tools = new QHBoxLayout(Panel1);
    tools->setContentsMargins(2, 2, 2, 2);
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
    tools->addWidget(EditEmployee);
    ToolButton("SpeedButtonCut", QStringLiteral("Cut"), "Cut appointment",
               [this] { MenuCutAppointmentClick(); });
    ToolButton("SpeedButtonCopy", QStringLiteral("Copy"), "Copy appointment",
               [this] { MenuCopyAppointmentClick(); });
    ToolButton("SpeedButtonPaste", QStringLiteral("Paste"), "Paste appointment",
               [this] { MenuPasteAppointmentClick(); });
    ToolButton("SpeedButtonPrint", QStringLiteral("Print"), "Print appointments & tasks",
               [this] { MenuPrintClick(false); });
    ToolButton("SpeedButtonPatient", QStringLiteral("Patient"), "Go to Patient",
               [this] { MenuGotoPatientClick(); });
    ToolButton("SpeedButtonEdit", QStringLiteral("Edit"), "Edit appointment detail",
               [this] { MenuEditAppointmentDetailClick(); });
    tools->addStretch();

    DrawGrid1 = new QTableWidget(this);
    DrawGrid1->setObjectName(QStringLiteral("DrawGrid1"));
    DrawGrid1->horizontalHeader()->hide();
    DrawGrid1->verticalHeader()->hide();
    DrawGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DrawGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DrawGrid1->setItemDelegate(new TWeekGridDelegate(this, DrawGrid1));
    DrawGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    DrawGrid1->setColumnCount(8);
    DrawGrid1->installEventFilter(this);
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

    if (ScheduleForm) {
        EmployeeCode = ScheduleForm->CurrentEmployee;
        CurrentDate = ScheduleForm->CurrentDate;
    }
    FiveDayWeek = false;
    PendingStatus = 0;
    ClipboardFull = false;

    IsActive = [this] { return isActiveWindow(); };
    Clock = [] { return QTime::currentTime(); };
    PickDateText = [](QString &text) { PickDate(text); };
    PickEmployee = [](QString &code) {
        TFileForm &data = PracticeData();
        TEmployeeList *list = nullptr;
        CreateLocalisedForm(list);
        list->HideEditButtons();
        data.Employee->First();
        const int result = list->ShowModal();
        code = data.Employee->FieldByName(QStringLiteral("EMPLOYEE")).AsString();
        delete list;
        return result == TEmployeeList::ResultPicked;
    };
    Calendar->OnDateChanged = [this](const QDate &date) { Guarded([&] { MoveToDate(date); }); };

    connect(Timer1, &QTimer::timeout, this, [this] { Guarded([this] { Timer1Timer(); }); });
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
                    if (column >= 1 && column <= 7)
                        CurrentDate = Week.DayOfColumn(column);
                    Guarded([this] { ShowDetails(); });
                }
            });
    connect(DrawGrid1, &QTableWidget::cellDoubleClicked, this,
            [this] { Guarded([this] { MenuEditAppointmentDetailClick(); }); });
    connect(DrawGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->popup(DrawGrid1->viewport()->mapToGlobal(at)); });
    HideMDIChild(this);
}

void TApptWeekForm::BuildMenus()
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
    add(edit, "MenuInsertAppointment", QStringLiteral("&Insert New Appointment"),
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
    QMenu *go = MainMenu->addMenu(QStringLiteral("&Go"));
    add(go, "MenuPreviousWeek", QStringLiteral("Previous &Week"), [this] { PreviousWeekClick(); });
    add(go, "MenuNextWeek", QStringLiteral("&Next Week"), [this] { NextWeekClick(); });
    add(go, "MenuSelectDate", QStringLiteral("&Select Date"), [this] { SelectDateClick(); });
    add(go, "MenuListEmployees", QStringLiteral("&List all Employees"),
        [this] { ListEmployeesClick(); });
    QMenu *view = MainMenu->addMenu(QStringLiteral("&View"));
    add(view, "Day1", QStringLiteral("&Day"), [this] { Day1Click(); });
    add(view, "Group1", QStringLiteral("&Group"), [this] { Group1Click(); });
    add(view, "Month1", QStringLiteral("&Month"), [this] { Month1Click(); });
    view->addSeparator();
    add(view, "MenuFiveDayWeek", QStringLiteral("View &Five-Day Week"),
        [this] { FiveDayWeekClick(); });
    add(view, "MenuSevenDayWeek", QStringLiteral("View &Seven-Day Week"),
        [this] { SevenDayWeekClick(); });
    QMenu *help = MainMenu->addMenu(QStringLiteral("&Help"));
    add(help, "MenuHelp", QStringLiteral("&Help"),
        [] { ShowNoHelpFile(); });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    add(PopupMenu1, "PopupEdit", QStringLiteral("&Edit appointment detail"),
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
    add(PopupMenu1, "PopupGotoPatient", QStringLiteral("&Go to patient"),
        [this] { MenuGotoPatientClick(); });
    PopupMenu1->addSeparator();
    const std::pair<const char *, int> statuses[] = {
        {"Confirmed", 7},   {"Signed In", 1}, {"Exam Room", 2}, {"Checked Out", 3},
        {"Rescheduled", 4}, {"Cancelled", 5}, {"Missed", 6}};
    for (const auto &[caption, status] : statuses) {
        const int n = status;
        add(PopupMenu1, QByteArray("PopupStatus").append(QByteArray::number(n)).constData(),
            QString::fromLatin1(caption), [this, n] { SetStatus(n); });
    }
    PopupMenu1->addSeparator();
    add(PopupMenu1, "PopupFiveDayWeek", QStringLiteral("View &Five-Day Week"),
        [this] { FiveDayWeekClick(); });
    add(PopupMenu1, "PopupSevenDayWeek", QStringLiteral("View &Seven-Day Week"),
        [this] { SevenDayWeekClick(); });
}

// ---------------------------------------------------------------------------
// Set-up, reading and drawing

void TApptWeekForm::ResetGrid()
{
    DrawGrid1->setRowCount(std::max(2, Week.RowCount()));
    DrawGrid1->setColumnCount(8);
}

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
    FormResize();
    Calendar->DrawMonth(DayDate(CurrentDate));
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

std::array<bool, 7> TApptWeekForm::VisibleDays() const
{
    std::array<bool, 7> visible;
    visible.fill(true);
    if (FiveDayWeek)
        visible[0] = visible[6] = false;
    return visible;
}

void TApptWeekForm::FormResize()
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

void TApptWeekForm::ReadAppts()
{
    const int column = SelectedColumn();
    const int row = SelectedRow();
    Week.ReadAppts();
    ResetGrid();
    if (column >= 1 && row >= 1)
        SelectCell(column, std::min(row, Week.RowCount() - 1));
    Repaint();
}

void TApptWeekForm::Repaint()
{
    DrawGrid1->viewport()->update();
    ShowDetails();
}

void TApptWeekForm::ShowDetails()
{
    const int column = SelectedColumn();
    const int row = SelectedRow();
    if (column < 1 || column > 7 || row < 1 || row >= Week.RowCount()
        || Week.Cell(column, row).Desc.trimmed().isEmpty()) {
        Memo1->clear();
        return;
    }
    Memo1->setPlainText(Week.DetailsText(column, row));
}

int TApptWeekForm::SelectedColumn() const
{
    return DrawGrid1->currentColumn();
}

int TApptWeekForm::SelectedRow() const
{
    return DrawGrid1->currentRow();
}

void TApptWeekForm::SelectCell(int column, int row)
{
    DrawGrid1->setCurrentCell(row, column);
}

bool TApptWeekForm::TimerRunning() const
{
    return Timer1->isActive();
}

void TApptWeekForm::Timer1Timer()
{
    if (!m_open || !Week.IsOpen() || !IsActive || !IsActive())
        return;
    Week.LoadRepeatAppts();
    ReadAppts();
}

// ---------------------------------------------------------------------------
// Closing and layout

void TApptWeekForm::FormClose()
{
    if (!m_open)
        return;
    m_open = false;
    Timer1->stop();
    Week.WriteFiveDayWeek(FiveDayWeek);
    Week.Close();
    if (ScheduleForm)
        Guarded([] { ScheduleForm->FormSetup(); });
}

void TApptWeekForm::closeEvent(QCloseEvent *event)
{
    FormClose();
    HideMDIChild(this, event);
}

void TApptWeekForm::resizeEvent(QResizeEvent *event)
{
    TMdiChildForm::resizeEvent(event);
    if (m_open)
        FormResize();
}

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

void TApptWeekForm::MenuEditAppointmentDetailClick(TEditSender sender)
{
    const int column = SelectedColumn();
    const int row = SelectedRow();
    if (column < 1 || column > 7 || row < 1 || row >= Week.RowCount())
        return;
    if (Week.DayLocked(column))
        return;
    const TWeekSlot cell = Week.Cell(column, row);
    if (sender != TEditSender::Template && cell.Blocked) {
        Week.ReleaseDayLock();
        TranslatedMessageDlg(QString::fromLatin1(BlockedText), mtError, mbOK);
        return;
    }
    ApptViewCommands::TDetailCell detail;
    detail.Employee = EmployeeCode;
    detail.Date = Week.DayOfColumn(column);
    detail.Time = Week.WeekRowTimes[size_t(row)];
    detail.NewAppt = sender == TEditSender::Insert;
    detail.Desc = cell.Desc;
    detail.RecNo = cell.RecNo;
    if (const TRepeatApptEntry *entry = Week.RepeatEntryOf(column, row))
        detail.Repeat = *entry;
    detail.PresetStatus = sender == TEditSender::Status ? PendingStatus : 0;
    PendingStatus = 0;
    ApptViewCommands::EditDetail(detail, *Timer1, [this] { Week.ReleaseDayLock(); },
                                 [this] {
                                     Week.LoadRepeatAppts();
                                     ReadAppts();
                                 });
}

void TApptWeekForm::MenuCopyAppointmentClick()
{
    Week.Copy(SelectedColumn(), SelectedRow());
}

void TApptWeekForm::MenuCutAppointmentClick()
{
    ApptViewCommands::CutAppointment(Week, SelectedColumn(), SelectedRow(), Redraw());
}

void TApptWeekForm::MenuPasteAppointmentClick()
{
    ApptViewCommands::PasteAppointment(Week, SelectedColumn(), SelectedRow(), Redraw());
}

void TApptWeekForm::MenuDeleteAppointmentClick()
{
    ApptViewCommands::DeleteAppointment(Week, SelectedColumn(), SelectedRow(), Redraw());
}

void TApptWeekForm::SetStatus(int status)
{
    ApptViewCommands::SetAppointmentStatus(Week, SelectedColumn(), SelectedRow(), status,
                                           Redraw(), [this](int repeatingStatus) {
                                               PendingStatus = repeatingStatus;
                                               MenuEditAppointmentDetailClick(
                                                   TEditSender::Status);
                                           });
}

ApptViewCommands::TViewRedraw TApptWeekForm::Redraw()
{
    return {[this] { ResetGrid(); }, [this] { Repaint(); }, [this] { ReadAppts(); }};
}

QString TApptWeekForm::SelectedPatient()
{
    const int column = SelectedColumn();
    const int row = SelectedRow();
    QString code;
    if (column >= 1 && column <= 7 && row >= 1 && row < Week.RowCount()
        && Week.Cell(column, row).HasAppt())
        code = Week.Cell(column, row).Patient;
    return ApptViewCommands::PatientOnFile(code);
}

void TApptWeekForm::MenuGotoPatientClick()
{
    if (!SelectedPatient().isEmpty())
        ApptViewCommands::GotoPatient();
}

void TApptWeekForm::PopupPatientCheckinClick()
{
    // Before the patient window moves the shared patient table: the appointment's row.
    const TWeekSlot cell = Week.Cell(SelectedColumn(), SelectedRow());
    const QString code = SelectedPatient();
    if (code.isEmpty())
        return;
    ApptViewCommands::CheckIn(code, Clock ? Clock() : QTime::currentTime(),
                              [this, recno = cell.RecNo](TTable &visit) {
        TTable appt;
        CloneTableSettings(appt, *PracticeData().Appt);
        appt.Open();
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
    const QDate day = DayDate(CurrentDate);
    if (!day.isValid())
        return;
    MoveToDate(day.addDays(days));
}

void TApptWeekForm::MoveToDate(const QDate &date)
{
    if (!date.isValid())
        return;
    const int row = std::max(1, SelectedRow());
    CurrentDate = DateToYMD(date);
    Week.SetDates();
    Week.ReadAppts();
    ResetGrid();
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

void TApptWeekForm::FiveDayWeekClick()
{
    FiveDayWeek = true;
    const int row = std::max(1, SelectedRow());
    FormResize();
    SelectCell(2, row);
    Repaint();
}

void TApptWeekForm::SevenDayWeekClick()
{
    FiveDayWeek = false;
    FormResize();
    Repaint();
}

// ---------------------------------------------------------------------------
// Printing

void TApptWeekForm::MenuPrintClick(bool preview)
{
    QString practiceName;
    TReportForm *report = ApptViewCommands::NewReport(preview, practiceName);
    try {
        std::array<bool, 7> visible;
        for (int c = 1; c <= 7; ++c)
            visible[size_t(c - 1)] = DrawGrid1->columnWidth(c) > 0;
        // The seven-day view prints eight columns whenever its Sunday column shows.
        visible[0] = visible[0] && DrawGrid1->columnWidth(1) >= 2;
        if (!FiveDayWeek)
            visible.fill(true);
        TWeekPrint::Prepare(*report, visible);
        if (PrepareReport)
            PrepareReport(*report);
        if (!report->StartReport()) {
            DiscardWindow(report);
            return;
        }
        TWeekPrint::AddHeading(*report, Week, visible,
                               practiceName);
        TWeekPrint::PrintRows(*report, Week, visible);
    } catch (...) {
        DiscardWindow(report);
        throw;
    }
    report->EndReport();
}
