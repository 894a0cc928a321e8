/*
 * Shows one employee's month as a grid of day cells, lets the user move through it by mouse, keys
 * and spin buttons, and prints it. View holds the month's data, and the form's CurrentDate and
 * CurrentEmployee are references into it. Date moves go through ChangeMonth, which either rebuilds
 * the month with DrawMonth or just reselects; both end in FillGrid, which copies View to the
 * cells. FormSetup opens View and has to run before the month is drawn, while leaving the form
 * closes View again.
 */
#include "schedule/apptmonthform.h"

#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/optionset.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/formregistry.h"
#include "framework/helpfile.h"
#include "framework/messagedlg.h"
#include "framework/stringgrid.h"
#include "schedule/apptweekform.h"
#include "schedule/groupapptform.h"
#include "schedule/scheduleform.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

TApptMonthForm *ApptMonthForm = nullptr;

namespace {

// Counted from 1, so PlannerPaper subtracts one to index the text.
constexpr int PlannerPaperPosition = 25;

QToolButton *Button(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    return button;
}

QColor ColorOf(int color)
{
    // Red sits in the lowest byte, then green, then blue: 0x0000FF becomes pure red and 0xFF0000
    // pure blue.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

bool PlannerPaper()
{
    TPracticeOptionSet options;
    options.Load();
    const QString text = options.Options();
    // The length is tested first, because a text of 24 characters or fewer has nothing at index
    // 24; it counts as not being planner paper.
    return text.size() >= PlannerPaperPosition && text.at(PlannerPaperPosition - 1) == u'2';
}

} // namespace

TApptMonthForm::TApptMonthForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("ApptMonthForm"));
    setWindowTitle(QStringLiteral("Monthly Appointments & Tasks"));
    EditEmployee = new QLineEdit(this);
    EditEmployee->setObjectName(QStringLiteral("EditEmployee"));
    EditEmployee->setReadOnly(true);
    SpeedButtonEmployee = Button(this, "SpeedButtonEmployee", QStringLiteral("..."));
    SpeedButtonEmployee->setToolTip(QStringLiteral("List all clients [F5]"));
    EditMonth = new QLineEdit(this);
    EditMonth->setObjectName(QStringLiteral("EditMonth"));
    EditMonth->setReadOnly(true);
    SpinMonthDown = Button(this, "SpinMonthDown", QStringLiteral("<"));
    SpinMonthUp = Button(this, "SpinMonthUp", QStringLiteral(">"));
    EditYear = new QLineEdit(this);
    EditYear->setObjectName(QStringLiteral("EditYear"));
    EditYear->setReadOnly(true);
    SpinYearDown = Button(this, "SpinYearDown", QStringLiteral("<"));
    SpinYearUp = Button(this, "SpinYearUp", QStringLiteral(">"));
    SpeedButtonUp = Button(this, "SpeedButtonUp", QStringLiteral("^"));
    SpeedButtonDown = Button(this, "SpeedButtonDown", QStringLiteral("v"));

    // Six rows cover the longest case: a 31-day month starting in the last column takes 1 day,
    // four full weeks (28) and 2 more days.
    DrawGrid1 = new TStringGrid(6, 7, this);
    DrawGrid1->setObjectName(QStringLiteral("DrawGrid1"));
    DrawGrid1->setHorizontalHeaderLabels(TMonthView::DayHeadings(true));
    DrawGrid1->verticalHeader()->hide();
    DrawGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DrawGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DrawGrid1->setWordWrap(false);
    DrawGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    DrawGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The filter sees key presses before the grid does, so eventFilter can move the date instead
    // of letting the table move its own current cell.
    DrawGrid1->installEventFilter(this);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    // The connected lambda keeps its own copy of handler, since the parameter is gone by the time
    // the action is triggered. Going through Guarded here gives each menu command the same error
    // handling.
    auto add = [this](QMenu *menu, const char *name, const QString &caption,
                      std::function<void()> handler) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [this, handler] { Guarded(handler); });
        return action;
    };
    QMenu *file = MainMenu->addMenu(QStringLiteral("&File"));
    add(file, "MenuPrint", QStringLiteral("&Print"), [this] { MenuPrintClick(); });
    add(file, "MenuExit", QStringLiteral("E&xit"), [this] { close(); });
    QMenu *view = MainMenu->addMenu(QStringLiteral("&View"));
    add(view, "Day1", QStringLiteral("&Day"), [this] { Day1Click(); });
    add(view, "Week1", QStringLiteral("&Week"), [this] { Week1Click(); });
    add(view, "Group1", QStringLiteral("&Group"), [this] { Group1Click(); });
    QMenu *help = MainMenu->addMenu(QStringLiteral("&Help"));
    add(help, "MenuHelp", QStringLiteral("&Help"),
        [] { ShowNoHelpFile(); });

    auto *top = new QHBoxLayout;
    top->addWidget(EditEmployee, 1);
    top->addWidget(SpeedButtonEmployee);
    top->addWidget(SpinMonthDown);
    top->addWidget(EditMonth);
    top->addWidget(SpinMonthUp);
    top->addWidget(SpinYearDown);
    top->addWidget(EditYear);
    top->addWidget(SpinYearUp);
    top->addWidget(SpeedButtonUp);
    top->addWidget(SpeedButtonDown);
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(MainMenu);
    layout->addLayout(top);
    layout->addWidget(DrawGrid1, 1);
    layout->addWidget(StatusBar1);

    connect(SpeedButtonEmployee, &QToolButton::clicked, this,
            [this] { Guarded([this] { SpeedButtonEmployeeClick(); }); });
    connect(SpinMonthUp, &QToolButton::clicked, this, [this] { Guarded([this] { SpinMonth(1); }); });
    connect(SpinMonthDown, &QToolButton::clicked, this,
            [this] { Guarded([this] { SpinMonth(-1); }); });
    connect(SpinYearUp, &QToolButton::clicked, this, [this] { Guarded([this] { SpinYear(1); }); });
    connect(SpinYearDown, &QToolButton::clicked, this,
            [this] { Guarded([this] { SpinYear(-1); }); });
    connect(SpeedButtonUp, &QToolButton::clicked, this, [this] { ScrollEntries(-1); });
    connect(SpeedButtonDown, &QToolButton::clicked, this, [this] { ScrollEntries(1); });
    connect(DrawGrid1, &QTableWidget::cellClicked, this, [this](int row, int column) {
        Guarded([this, row, column] { DrawGrid1MouseUp(row, column); });
    });
    // The first click of a double click has already gone through DrawGrid1MouseUp, so CurrentDate
    // is the clicked day when Day1Click passes it on.
    connect(DrawGrid1, &QTableWidget::cellDoubleClicked, this,
            [this] { Guarded([this] { Day1Click(); }); });

    if (ScheduleForm) {
        CurrentEmployee = ScheduleForm->CurrentEmployee;
        CurrentDate = ScheduleForm->CurrentDate;
    }
    HideMDIChild(this);
}

TApptMonthForm::~TApptMonthForm()
{
    // Another instance may have taken over the global pointer; it is cleared only when it still
    // points here.
    if (ApptMonthForm == this)
        ApptMonthForm = nullptr;
}

void TApptMonthForm::Guarded(const std::function<void()> &handler)
{
    // Handlers are started by Qt signals and events, which exceptions must not cross, so a
    // database error ends here as a message. The handler stops where it failed: a CurrentDate that
    // ChangeMonth had already set stays set. Exceptions of other types are not caught.
    try {
        handler();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TApptMonthForm::FormSetup()
{
    // The day book may have moved since the constructor copied these values, so they are taken
    // again before anything is read for them.
    if (ScheduleForm) {
        CurrentEmployee = ScheduleForm->CurrentEmployee;
        CurrentDate = ScheduleForm->CurrentDate;
    }
    View.Open();
    ShowEmployee();
    // Repeating appointments are loaded here and after a change of employee, but not on a change
    // of month. DrawMonth therefore relies on this having run for the current employee.
    View.LoadRepeatAppts();
    DrawMonth();
    ShowMDIChild(this);
    DrawGrid1->scrollToTop();
    DrawGrid1->setFocus();
}

void TApptMonthForm::ShowEmployee()
{
    TTable &employees = *PracticeData().Employee;
    QString name;
    if (!employees.Active())
        employees.Open();
    // The search runs on a local cursor with its own index, so the shared Employee table keeps its
    // index and current record. When no employee matches, name stays empty and the box is cleared.
    TTable cursor;
    CloneTableSettings(cursor, employees);
    cursor.SetIndexName(QStringLiteral("EMPLOYEE"));
    cursor.Open();
    if (cursor.FindKey({CurrentEmployee}))
        name = cursor.FieldByName(QStringLiteral("FIRSTNAME")).AsString() + u' '
               + cursor.FieldByName(QStringLiteral("LASTNAME")).AsString();
    // Trimming drops the joining space when one of the two names is empty.
    EditEmployee->setText(name.trimmed());
}

void TApptMonthForm::DrawMonth()
{
    View.ScrollOffset = 0;
    // View has to be laid out for CurrentDate and its appointments read before FillGrid copies the
    // cells. ReadAppts is the step that ChangeMonth leaves out when the month stays the same.
    View.DrawMonth();
    View.ReadAppts();
    const QDate date = DayDate(CurrentDate);
    EditMonth->setText(TMonthView::MonthName(date.month()));
    EditYear->setText(QString::number(date.year()));
    FillGrid();
}

void TApptMonthForm::FillGrid()
{
    // While this is set DrawGrid1MouseUp returns at once, so no click can change the month halfway
    // through a refill.
    m_filling = true;
    for (int r = 0; r < 6; ++r) {
        // All six rows are filled, but those past RowCount are hidden: with RowCount 5 only row 5,
        // the last, disappears.
        DrawGrid1->setRowHidden(r, r >= View.RowCount);
        for (int c = 0; c < 7; ++c) {
            auto *item = DrawGrid1->item(r, c);
            // Items are made on the first fill and reused later; setItem hands their ownership to
            // the grid.
            if (!item) {
                item = new QTableWidgetItem;
                DrawGrid1->setItem(r, c, item);
            }
            const bool outside = View.IsOutsideMonth(r, c);
            const bool selected = r == View.SelectedRow && c == View.SelectedColumn;
            QStringList lines{QString::number(View.DayNumbers[size_t(r)][size_t(c)])};
            int skipped = 0;
            for (const QString &entry : View.CellEntries[size_t(r)][size_t(c)]) {
                QString time;
                QString text;
                if (!TMonthView::EntryTexts(entry, time, text))
                    continue;
                // Only the selected cell scrolls, and its day number stays in place. With
                // ScrollOffset 2 the counter is 0 and 1 for the first two entries, which are
                // passed over; at the third, 2 < 2 fails and it is shown. Entries without texts
                // were dropped above and do not count.
                if (selected && skipped++ < View.ScrollOffset)
                    continue;
                lines << time + text;
            }
            item->setText(lines.join(u'\n'));
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
            QFont font = item->font();
            font.setBold(!outside);
            item->setFont(font);
            // Later assignments win: the selection colour covers the conflict colour, which covers
            // the grey or white of the day.
            QColor background = outside ? QColor(0xC0, 0xC0, 0xC0) : QColor(Qt::white);
            if (View.CellConflict[size_t(r)][size_t(c)])
                background = ColorOf(View.ConflictColor);
            if (selected)
                background = QColor(0, 255, 255);
            item->setBackground(background);
        }
    }
    DrawGrid1->setCurrentCell(View.SelectedRow, View.SelectedColumn);
    m_filling = false;
}

void TApptMonthForm::ChangeMonth(const QDate &day)
{
    if (!day.isValid())
        return;
    // The old date is read before CurrentDate is overwritten. Year and month are both compared,
    // because January 2024 and January 2025 share a month number.
    const QDate shown = DayDate(CurrentDate);
    View.ScrollOffset = 0;
    CurrentDate = DateToYMD(day);
    if (day.year() != shown.year() || day.month() != shown.month()) {
        DrawMonth();
        return;
    }
    // Within the same month the appointments already read still hold; only the selection moves.
    View.DrawMonth();
    FillGrid();
}

void TApptMonthForm::DrawGrid1MouseUp(int row, int column)
{
    if (m_filling)
        return;
    ChangeMonth(View.CellDate(row, column));
}

void TApptMonthForm::DrawGrid1KeyDown(int key)
{
    // Keys step the date, not the cell, so they cross month borders: Left on 1 March 2024 gives 29
    // February, and ChangeMonth rebuilds the grid. Up and Down move seven days, which keeps the
    // weekday.
    const QDate date = DayDate(CurrentDate);
    switch (key) {
    case Qt::Key_Left:
        ChangeMonth(date.addDays(-1));
        break;
    case Qt::Key_Right:
        // From the last cell too: the first day of the following month.
        ChangeMonth(date.addDays(1));
        break;
    case Qt::Key_Up:
        ChangeMonth(date.addDays(-7));
        break;
    case Qt::Key_Down:
        ChangeMonth(date.addDays(7));
        break;
    case Qt::Key_Home:
        ChangeMonth(Today());
        break;
    default:
        break;
    }
}

void TApptMonthForm::SpinMonth(int months)
{
    // addMonths shortens the day to fit: 31 January 2024 plus one month is 29 February, and one
    // month back from there is 29 January, not the 31st.
    ChangeMonth(DayDate(CurrentDate).addMonths(months));
}

void TApptMonthForm::SpinYear(int years)
{
    ChangeMonth(DayDate(CurrentDate).addYears(years));
}

void TApptMonthForm::ScrollEntries(int step)
{
    const int count =
        int(View.CellEntries[size_t(View.SelectedRow)][size_t(View.SelectedColumn)].size());
    // The offset runs from 0 to count - 1, so four entries stop it at 3. In an empty cell count -
    // 1 is -1 and the offset stays 0.
    if (step < 0 && View.ScrollOffset > 0)
        --View.ScrollOffset;
    else if (step > 0 && View.ScrollOffset < count - 1)
        ++View.ScrollOffset;
    FillGrid();
}

bool TApptMonthForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DrawGrid1 && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Shift with Up or Down has to be tested first, because the test for plain arrows further
        // down ignores modifiers and would change the day.
        if (key->modifiers() & Qt::ShiftModifier
            && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            ScrollEntries(key->key() == Qt::Key_Up ? -1 : 1);
            return true;
        }
        // Shift+Home and End do nothing, but are consumed so that the grid cannot move its current
        // cell away from the selection in View.
        if (key->key() == Qt::Key_Home && (key->modifiers() & Qt::ShiftModifier))
            return true;
        if (key->key() == Qt::Key_End)
            return true;
        if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right
            || key->key() == Qt::Key_Up || key->key() == Qt::Key_Down
            || key->key() == Qt::Key_Home) {
            Guarded([this, key] { DrawGrid1KeyDown(key->key()); });
            return true;
        }
    }
    return TMdiChildForm::eventFilter(watched, event);
}

void TApptMonthForm::SpeedButtonEmployeeClick()
{
    QString picked;
    if (TScheduleForm::PickScheduledEmployee(picked)) {
        CurrentEmployee = picked;
        ShowEmployee();
        View.LoadRepeatAppts();
    }
    // Runs after a cancelled pick too, which reads the month again and resets the scrolling.
    DrawMonth();
}

void TApptMonthForm::Day1Click()
{
    EnsureRegisteredForm(4);
    if (!ScheduleForm)
        return;
    // Set before close(), because closeEvent runs ScheduleForm->FormSetup.
    ScheduleForm->CurrentDate = CurrentDate;
    ScheduleForm->CurrentEmployee = CurrentEmployee;
    // Closing brings the day book back on the day and employee chosen here.
    close();
}

void TApptMonthForm::Week1Click()
{
    const int day = CurrentDate;
    const QString employee = CurrentEmployee;
    if (ScheduleForm) {
        ScheduleForm->CurrentDate = day;
        ScheduleForm->CurrentEmployee = employee;
    }
    // close() is not used here, since closeEvent would set up the day book and raise it over the
    // week view.
    HideMDIChild(this);
    View.Close();
    EnsureRegisteredForm(62);
    if (!ApptWeekForm)
        return;
    ApptWeekForm->FormSetUp();
}

void TApptMonthForm::Group1Click()
{
    // A copy, because CurrentDate refers into View, which is closed before GroupApptForm receives
    // the day.
    const int day = CurrentDate;
    if (ScheduleForm)
        ScheduleForm->CurrentDate = day;
    HideMDIChild(this);
    View.Close();
    EnsureRegisteredForm(61);
    if (!GroupApptForm)
        return;
    GroupApptForm->CurrentDate = day;
    GroupApptForm->FormSetup();
}

void TApptMonthForm::PrintMonth(QPagedPaintDevice &device)
{
    const bool planner = PlannerPaper();
    // The layout is worked out from the whole sheet, while painting starts at the corner of the
    // printable area. That corner is passed along in device dots: a margin of 0.25 inch at 600 dpi
    // gives 150.
    const QSizeF paper = device.pageLayout().fullRect(QPageLayout::Inch).size();
    const TMonthView::TPageLayout layout = TMonthView::PageLayout(paper, planner);
    QPainter painter(&device);
    const double dpi = device.logicalDpiX();
    const QRectF printable = device.pageLayout().paintRect(QPageLayout::Inch);
    View.PrintPage(painter, dpi, printable.topLeft() * dpi, layout);
}

void TApptMonthForm::MenuPrintClick()
{
    if (PrintTarget) {
        PrintTarget(*this);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    PrintMonth(printer);
}

void TApptMonthForm::closeEvent(QCloseEvent *event)
{
    HideMDIChild(this, event);
    View.Close();
    if (ScheduleForm) {
        // Guarded keeps a database error in the day book's setup from leaving closeEvent, so the
        // day book is still raised.
        Guarded([] { ScheduleForm->FormSetup(); });
        ScheduleForm->raise();
    }
}
