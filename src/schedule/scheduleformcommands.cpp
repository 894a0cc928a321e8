// The day book's companions: the timer and alarms, the month strip, the clipboard, the
// day print, the task pane and the commands that act on the current slot or lead to the
// other views.

#include "schedule/scheduleform.h"

#include "data/accessrights.h"
#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/dateroutines.h"
#include "framework/dbgrid.h"
#include "framework/dialphone.h"
#include "framework/dialogseam.h"
#include "framework/formregistry.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/mainwindowservices.h"
#include "framework/messagedlg.h"
#include "framework/ownshortcuts.h"
#include "framework/standinform.h"
#include "reports/customprintform.h"
#include "schedule/apptcellcommands.h"
#include "schedule/apptdetailrules.h"
#include "schedule/apptdialogs.h"
#include "schedule/apptmonthform.h"
#include "schedule/apptsearchform.h"
#include "schedule/apptviewcommands.h"
#include "schedule/apptweekform.h"
#include "schedule/bookclock.h"
#include "schedule/dayprint.h"
#include "schedule/groupapptform.h"
#include "schedule/monthcalendar.h"
#include "schedule/resourceform.h"
#include "schedule/schedulefields.h"
#include "schedule/searchfreeapptform.h"
#include "schedule/taskdetailform.h"
#include "schedule/waitlistform.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ScheduleFields;

namespace {

// Used when a delete is refused because the book is in day-lock mode without holding the day.
// SetStatus refuses for the same reason but shows DayInUseText.
const char *const BookDayInUseText = "This appointment day is in use on another workstation.";

// Opens a registered window modally; a number whose window this run has not registered
// shows the registry's stand-in and the command goes on as after a cancel. The dialog's
// result, 0 for the stand-in.
int RunRegistered(int number)
{
    QWidget *window = FormRegistry(number, 1);
    if (auto *dialog = qobject_cast<QDialog *>(window))
        return ExecModalDialog(*dialog);
    if (auto *standIn = qobject_cast<TStandInForm *>(window))
        standIn->FormSetup();
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Building the companions

void TScheduleForm::BuildCompanions()
{
    // Runs once the grid, m_body, the window's layout and the actions MenuEditDetail and
    // MenuEditTemplate exist, since the code below uses them all without a check. The timer is
    // only set up here; StartTimer sets it going.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    // Every tick goes through Guarded, as the menu and button handlers do, so an error while
    // reading the data ends as a message instead of escaping into Qt's event loop.
    connect(Timer1, &QTimer::timeout, this, [this] { Guarded([this] { Timer1Timer(); }); });
    IsActive = [this] { return isVisible() && isActiveWindow(); };

    MonthStrip = new TMonthCalendar(this);
    MonthStrip->OnDateChanged = [this](const QDate &day) {
        Guarded([this, day] { DateChosen(day); });
    };
    // The book's month and year steps write the grid back first.
    for (QToolButton *button : {MonthStrip->SpinMonthPrev, MonthStrip->SpinMonthNext,
                                MonthStrip->SpinYearPrev, MonthStrip->SpinYearNext})
        disconnect(button, nullptr, MonthStrip, nullptr);
    // The loop above cut every connection from these four buttons to the strip. Without that, one
    // click would run the strip's own step as well as the book's, and the day would move without
    // the write-back coming first.
    connect(MonthStrip->SpinMonthPrev, &QToolButton::clicked, this,
            [this] { Guarded([this] { SpinButtonMonthDownClick(); }); });
    connect(MonthStrip->SpinMonthNext, &QToolButton::clicked, this,
            [this] { Guarded([this] { SpinButtonMonthUpClick(); }); });
    connect(MonthStrip->SpinYearPrev, &QToolButton::clicked, this,
            [this] { Guarded([this] { SpinButtonYearDownClick(); }); });
    connect(MonthStrip->SpinYearNext, &QToolButton::clicked, this,
            [this] { Guarded([this] { SpinButtonYearUpClick(); }); });

    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // The model reads straight from the Tasks table and holds no rows of its own for the book to
    // keep up. After the range or a record changes, SetTaskRange has to call Reload for the pane
    // to follow.
    DSTask = new TTableModel(&Tasks.TableTask, {QStringLiteral("TASK")}, this);
    DSTask->setObjectName(QStringLiteral("DSTask"));
    DSTask->SetColumnTitle(0, QStringLiteral("Tasks"));
    DBGrid1->setModel(DSTask);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    SpeedButtonTaskCheck = new QToolButton(this);
    SpeedButtonTaskCheck->setObjectName(QStringLiteral("SpeedButtonTaskCheck"));
    SpeedButtonTaskCheck->setToolTip(QStringLiteral("Task completed"));
    SpeedButtonTaskCheck->setText(QStringLiteral("Done"));
    connect(SpeedButtonTaskCheck, &QToolButton::clicked, this,
            [this] { Guarded([this] { MenuTaskCompletedClick(); }); });
    auto *side = new QVBoxLayout;
    side->addWidget(MonthStrip);
    side->addWidget(SpeedButtonTaskCheck);
    // Stretch 1 gives the task grid all the spare height, while the month strip and the button
    // keep their own size.
    side->addWidget(DBGrid1, 1);
    m_body->addLayout(side);

    // Adds one menu entry and returns its action. The handler is copied into the connected lambda,
    // so it outlives this method, and it runs inside Guarded.
    auto add = [this](QMenu *menu, const char *name, const QString &caption,
                      std::function<void()> handler, const QKeySequence &keys = {}) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        // The pop-up entries pass no keys on purpose of uniqueness: two actions with the same
        // shortcut in one window are ambiguous to Qt, and then neither is triggered. A command
        // found in both the main menu and a pop-up gets its key in the main menu alone.
        if (!keys.isEmpty()) {
            action->setShortcut(keys);
            action->setShortcutContext(Qt::WindowShortcut);
        }
        connect(action, &QAction::triggered, this, [handler] { Guarded(handler); });
        return action;
    };
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    layout()->setMenuBar(MainMenu);
    QMenu *file = MainMenu->addMenu(QStringLiteral("&File"));
    add(file, "MenuScheduleOptions", QStringLiteral("&Schedule Options"),
        [this] { MenuScheduleOptionsClick(); });
    QMenu *printMenu = file->addMenu(QStringLiteral("&Print"));
    printMenu->setObjectName(QStringLiteral("PopupMenuPrint"));
    add(printMenu, "PrintDailyAppointments", QStringLiteral("Print Daily Appointments"),
        [this] { PrintSchedule(false, true); });
    add(printMenu, "PrintDailyFeeSlip", QStringLiteral("Print Daily Fee Slip"),
        [this] { PrintSchedule(true, true); });
    add(file, "MenuExit", QStringLiteral("E&xit"), [this] { close(); });

    QMenu *appts = MainMenu->addMenu(QStringLiteral("&Appointments"));
    // The two edit actions were made elsewhere and are shared, not copied. MenuEditDetail also
    // sits in the pop-up below, so a change to its text or enabled state shows in both places.
    appts->addAction(MenuEditDetail);
    appts->addAction(MenuEditTemplate);
    add(appts, "MenuGotoPatient", QStringLiteral("&Go to Patient"),
        [this] { PopUpMenuGotoPatientClick(); }, QKeySequence(Qt::CTRL | Qt::Key_P));
    // Shift+Ctrl+X and Shift+Ctrl+Del reach the task command while the task pane has the
    // focus, the appointment command otherwise.
    add(appts, "MenuCutAppointment", QStringLiteral("Cu&t Appointment"),
        [this] {
            // The focus is looked up when the command is triggered, not when the menu is built. In
            // the task pane this command marks the task completed; putting a task on the clipboard
            // is done by CutTask1 in the pane's own pop-up.
            if (TaskPaneFocused())
                MenuTaskCompletedClick();
            else
                SpeedButtonCutClick();
        },
        QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_X));
    add(appts, "MenuCopyAppointment", QStringLiteral("&Copy Appointment"),
        [this] { SpeedButtonCopyClick(); }, QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_C));
    add(appts, "MenuPasteAppointment", QStringLiteral("&Paste Appointment"),
        [this] { SpeedButtonPasteClick(); }, QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_V));
    add(appts, "MenuInsertAppointment", QStringLiteral("&Insert Appointment"),
        [this] { SpeedButtonInsertClick(); }, QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Insert));
    add(appts, "MenuDeleteAppointment", QStringLiteral("&Delete Appointment"),
        [this] {
            if (TaskPaneFocused())
                MenuDeleteTaskClick();
            else
                SpeedButtonDeleteClick();
        },
        QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Delete));
    QMenu *dial = appts->addMenu(QStringLiteral("Dia&l Phone"));
    // The numbers are the kinds DialPatient expects: 1, 2 and 3 pick PHONE, PHONE_HOME and
    // PHONE_CELL. The tool bar's dial menu uses the same three.
    add(dial, "MenuDialWork", QStringLiteral("Client &Work Phone"), [this] { DialPatient(1); });
    add(dial, "MenuDialHome", QStringLiteral("Client &Home Phone"), [this] { DialPatient(2); });
    add(dial, "MenuDialMobile", QStringLiteral("Client &Mobile Phone"),
        [this] { DialPatient(3); });

    QMenu *search = MainMenu->addMenu(QStringLiteral("&Search"));
    add(search, "MenuSearch", QStringLiteral("&Search"), [this] { MenuSearchClick(); });
    add(search, "FreeAppointmentSearch1", QStringLiteral("&Free Appointment Search"),
        [this] { FreeAppointmentSearch1Click(); }, QKeySequence(Qt::CTRL | Qt::Key_F));
    add(search, "MenuToday", QStringLiteral("&Today"), [this] { MenuTodayClick(); },
        QKeySequence(Qt::CTRL | Qt::Key_Home));
    add(search, "MenuGotoDate", QStringLiteral("Go to &Date"), [this] { MenuGotoDateClick(); },
        QKeySequence(Qt::CTRL | Qt::Key_D));
    add(search, "MenuPreviousMonth", QStringLiteral("&Previous Month"),
        [this] { SpinButtonMonthDownClick(); }, QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    add(search, "MenuNextMonth", QStringLiteral("&Next Month"),
        [this] { SpinButtonMonthUpClick(); }, QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    add(search, "MenuPreviousYear", QStringLiteral("Previous &Year"),
        [this] { SpinButtonYearDownClick(); },
        QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_PageUp));
    add(search, "MenuNextYear", QStringLiteral("Ne&xt Year"), [this] { SpinButtonYearUpClick(); },
        QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_PageDown));

    QMenu *tasks = MainMenu->addMenu(QStringLiteral("&Tasks"));
    add(tasks, "NewTask2", QStringLiteral("&New Task"), [this] { NewTask2Click(); },
        QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_N));
    add(tasks, "MenuEditTaskDetail", QStringLiteral("&Edit Task Detail"),
        [this] { MenuEditTaskDetailClick(); }, QKeySequence(Qt::Key_F4));
    add(tasks, "MenuDeleteTask", QStringLiteral("&Delete Task"), [this] { MenuDeleteTaskClick(); });
    add(tasks, "MenuTaskCompleted", QStringLiteral("Task &Completed"),
        [this] { MenuTaskCompletedClick(); });

    add(MainMenu->addMenu(QStringLiteral("&Week")), "MenuWeek", QStringLiteral("&Week"),
        [this] { MenuWeekClick(); });
    add(MainMenu->addMenu(QStringLiteral("&Month")), "MenuMonth", QStringLiteral("&Month"),
        [this] { MenuMonthClick(); });
    add(MainMenu->addMenu(QStringLiteral("&Group")), "MenuGroup", QStringLiteral("&Group"),
        [this] { MenuGroupClick(); });
    add(MainMenu->addMenu(QStringLiteral("Wait &List")), "WaitList1", QStringLiteral("Wait &List"),
        [this] { WaitList1Click(); });
    add(MainMenu->addMenu(QStringLiteral("&Help")), "MenuHelp", QStringLiteral("&Help"),
        [] { ShowNoHelpFile(); });

    // The appointment pop-up, in its order.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(MenuEditDetail);
    add(PopupMenu1, "PopupGotoPatient", QStringLiteral("&Go to Patient"),
        [this] { PopUpMenuGotoPatientClick(); });
    PopupMenu1->addSeparator();
    add(PopupMenu1, "PopupCut", QStringLiteral("Cu&t Appointment"), [this] { SpeedButtonCutClick(); });
    add(PopupMenu1, "PopupCopy", QStringLiteral("&Copy Appointment"),
        [this] { SpeedButtonCopyClick(); });
    add(PopupMenu1, "PopupPaste", QStringLiteral("&Paste Appointment"),
        [this] { SpeedButtonPasteClick(); });
    PopupMenu1->addSeparator();
    add(PopupMenu1, "PopupInsert", QStringLiteral("&Insert Appointment"),
        [this] { SpeedButtonInsertClick(); });
    add(PopupMenu1, "PopupDelete", QStringLiteral("&Delete Appointment"),
        [this] { SpeedButtonDeleteClick(); });
    PopupMenu1->addSeparator();
    add(PopupMenu1, "PopupPatientCheckin", QStringLiteral("Patient Check In"),
        [this] { PopupPatientCheckinClick(); });
    add(PopupMenu1, "PopupPrintFeeSlip", QStringLiteral("Print Fee Slip"),
        [this] { PrintSchedule(true, false); });
    PopupMenu1->addSeparator();
    // Each caption is paired with the status code handed to SetStatus. The order here is the order
    // in the menu and is independent of the codes: "Confirmed" comes first but carries 7.
    const std::pair<const char *, int> marks[] = {
        {"Con&firmed", 7}, {"&Signed In", 1},  {"E&xam Room", 2}, {"Checked &Out", 3},
        {"&Rescheduled", 4}, {"Ca&ncelled", 5}, {"&Missed", 6}};
    for (const auto &[caption, code] : marks) {
        // The code is captured as "code = code" because a plain capture of a structured binding is
        // not allowed before C++20. Every entry is first added under the same name, and the next
        // line makes it unique, for example PopupStatus7 for "Confirmed".
        QAction *action = add(PopupMenu1, "PopupStatus", QString::fromLatin1(caption),
                              [this, code = code] { SetStatus(code); });
        action->setObjectName(QStringLiteral("PopupStatus%1").arg(code));
    }
    DrawGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scrolling view such as this table, Qt reports the position in the viewport's
    // coordinates, so the viewport does the mapping. Mapping through the table itself would shift
    // the menu by the size of the headers.
    connect(DrawGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->popup(DrawGrid1->viewport()->mapToGlobal(at)); });

    PopupMenuTask = new QMenu(this);
    PopupMenuTask->setObjectName(QStringLiteral("PopupMenuTask"));
    add(PopupMenuTask, "CutTask1", QStringLiteral("Cu&t Task"), [this] { CutTask1Click(); });
    add(PopupMenuTask, "PasteTask1", QStringLiteral("&Paste Task"), [this] { PasteTask1Click(); });
    add(PopupMenuTask, "PopupDeleteTask", QStringLiteral("&Delete Task"),
        [this] { MenuDeleteTaskClick(); });
    add(PopupMenuTask, "PopupEditTask", QStringLiteral("&Edit Task Detail"),
        [this] { MenuEditTaskDetailClick(); });
    add(PopupMenuTask, "PopupTaskCompleted", QStringLiteral("Tas&k Completed"),
        [this] { MenuTaskCompletedClick(); });
    add(PopupMenuTask, "PopupNewTask", QStringLiteral("&New Task"), [this] { NewTask2Click(); });
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenuTask->popup(DBGrid1->viewport()->mapToGlobal(at)); });
    connect(DBGrid1, &QTableView::doubleClicked, this,
            [this] { Guarded([this] { MenuEditTaskDetailClick(); }); });

    PopupMenuDial = new QMenu(this);
    PopupMenuDial->setObjectName(QStringLiteral("PopupMenuDial"));
    add(PopupMenuDial, "DialWork", QStringLiteral("Dial &Work Phone"), [this] { DialPatient(1); });
    add(PopupMenuDial, "DialHome", QStringLiteral("Dial &Home Phone"), [this] { DialPatient(2); });
    add(PopupMenuDial, "DialMobile", QStringLiteral("Dial &Mobile Phone"),
        [this] { DialPatient(3); });

    // The tool bar's buttons beside the insert and edit buttons.
    if (auto *bar = qobject_cast<QBoxLayout *>(layout()->itemAt(0)->layout())) {
        // Relies on the first item of the window's layout being the tool bar's box layout. If it
        // is something else the cast gives null, the buttons are left out and the menus still
        // offer the commands.
        auto button = [this, bar](const char *name, const QString &text, const QString &hint,
                                  std::function<void()> handler) {
            auto *speed = new QToolButton(this);
            speed->setObjectName(QString::fromLatin1(name));
            speed->setText(text);
            speed->setToolTip(hint);
            // Inserting before the last item keeps whatever ends the bar at its end, and the new
            // buttons line up in the order they are made here.
            bar->insertWidget(bar->count() - 1, speed);
            // The print and dial buttons pass an empty handler because they only open a menu.
            // Connecting an empty std::function would throw when the button is clicked.
            if (handler)
                connect(speed, &QToolButton::clicked, this, [handler] { Guarded(handler); });
            return speed;
        };
        button("SpeedButtonCut", QStringLiteral("Cut"), QStringLiteral("Cut appointment"),
               [this] { SpeedButtonCutClick(); });
        button("SpeedButtonCopy", QStringLiteral("Copy"), QStringLiteral("Copy appointment"),
               [this] { SpeedButtonCopyClick(); });
        button("SpeedButtonPaste", QStringLiteral("Paste"), QStringLiteral("Paste appointment"),
               [this] { SpeedButtonPasteClick(); });
        button("SpeedButtonGotoPatient", QStringLiteral("Patient"), QStringLiteral("Go to Patient"),
               [this] { PopUpMenuGotoPatientClick(); });
        button("SpeedButtonSearch", QStringLiteral("Search"), QStringLiteral("Search appointment"),
               [this] { MenuSearchClick(); });
        button("SpeedButtonDelete", QStringLiteral("Delete"), QStringLiteral("Detete appointment"),
               [this] { SpeedButtonDeleteClick(); });
        QToolButton *print = button("SpeedButtonPrint", QStringLiteral("Print"),
                                    QStringLiteral("Print appointments & tasks"), {});
        print->setMenu(printMenu);
        print->setPopupMode(QToolButton::InstantPopup);
        QToolButton *dialButton = button("SpeedButtonDial", QStringLiteral("Dial"),
                                         QStringLiteral("Dial client"), {});
        dialButton->setMenu(PopupMenuDial);
        dialButton->setPopupMode(QToolButton::InstantPopup);
    }

    // The clipboard closes the paste window through this hook and so needs no knowledge of it. The
    // window is hidden, not destroyed, and may not have been created yet, hence the test.
    Clip.ClosePasteWindow = [] {
        if (ApptPasteForm)
            ApptPasteForm->hide();
    };
    // The week and group views hand their clipboard back through this.
    TGroupApptForm::HandToDayBook = [](const TApptClipboard &clipboard) {
        // The book is looked up through the global when the hook is called, not captured as this,
        // because the hook is static and shared by the whole program.
        if (ScheduleForm)
            ScheduleForm->Clip.TakeFrom(clipboard);
    };
    TablePrint.SetDatabase(PracticeData().Database());
    // Ctrl+P, Ctrl+F, Ctrl+D and Shift+Ctrl+V are also main-menu keys: in the book they
    // are the book's.
    KeepOwnShortcuts(this);
}

bool TScheduleForm::TaskPaneFocused() const
{
    return InTaskGrid(QApplication::focusWidget());
}

// ---------------------------------------------------------------------------
// Timer and alarms

void TScheduleForm::StartTimer()
{
    Timer1->start();
}

void TScheduleForm::StopTimer()
{
    Timer1->stop();
}

// Loads the alarms for today from one of three sources: no slots when the book is not open, the
// shown slots when they are today's full day, or a separate read through m_alarmBook. Callers that
// need fresh repeating appointments run Book.LoadRepeatAppts first, because its cache is used here
// as it stands.
void TScheduleForm::LoadAlarms()
{
    const QDateTime now = BookNow();
    const int today = DateToYMD(now.date());
    if (!Book.IsOpen()) {
        Alarms.LoadAlarms({}, 0, now.time());
        return;
    }
    // Today's alarms ring whichever day is shown.
    if (CurrentDate == today && Book.StatusFilter == 0) {
        // The shown slots serve only when no status filter is on. With a filter, today is read
        // separately even if it is the day on the screen, so that the alarms do not hang on what
        // the user chose to see.
        Alarms.LoadAlarms(Book.DaySlots, Book.SlotCount, now.time());
        return;
    }
    // A second book does the reading so that the shown day, its slots and its cursor stay as they
    // are. Setting CurrentDate on the main book would change the day in the window as well.
    m_alarmBook.Open();
    m_alarmBook.CurrentEmployee = CurrentEmployee;
    m_alarmBook.CurrentDate = today;
    // This read is only for the alarms, so the second book is kept out of day-lock mode whatever
    // mode the shown book is in.
    m_alarmBook.DayLockMode = false;
    // The repeating appointments are copied from the shown book, cache and count together, which
    // saves loading them again. They must be in place before ReadAppts builds the day.
    m_alarmBook.RepeatApptCache = Book.RepeatApptCache;
    m_alarmBook.RepeatCount = Book.RepeatCount;
    m_alarmBook.ReadAppts();
    Alarms.LoadAlarms(m_alarmBook.DaySlots, m_alarmBook.SlotCount, now.time());
}

void TScheduleForm::CheckAlarms()
{
    if (Alarms.AlarmCount == 0)
        return;
    // The due entries are a copy held by this method, so the loop does not depend on the alarm
    // list while messages are open.
    const std::vector<TAlarmEntry> due = Alarms.DueAlarms(BookNow().time());
    for (const TAlarmEntry &entry : due) {
        QApplication::beep();
        // The main window is restored and brought forward first, since the alarm may come while
        // the program is minimised or behind other windows.
        if (QWidget *main = MainWindowServices().MainWindow) {
            if (main->isMinimized())
                main->showNormal();
            main->show();
            main->raise();
            main->activateWindow();
        }
        // The message runs its own event loop, in which the timer would go on ticking and enter
        // this method again while the box is open. The earlier state is noted so that a timer
        // somebody else stopped is not started here.
        const bool running = Timer1->isActive();
        StopTimer();
        TranslatedMessageDlg(TBookAlarms::AlarmText(entry), mtInformation, mbOK);
        if (running)
            StartTimer();
    }
    // The reload waits until every message is answered and takes the time afresh, so the list is
    // rebuilt for the moment after the last answer, not for the start of the loop.
    if (!due.empty())
        LoadAlarms();
}

void TScheduleForm::Timer1Timer()
{
    // Alarms come before the test for the active window, so they ring while the user works
    // elsewhere. Everything after that test waits for the book to be in front.
    CheckAlarms();
    if (!IsActive || !IsActive() || !Book.Resource.Active())
        return;
    const QDateTime now = BookNow();
    const int today = DateToYMD(now.date());
    // If midnight passes while another window is active, StoredDate stays behind and this step is
    // made up on the first tick with the book in front. It moves to today whichever day was on
    // show.
    if (today != StoredDate) {
        // The write-back gives the day lock up; the new day is read under the lock rules.
        const bool visible = isVisible();
        // The write-back has to come before CurrentDate is set. CurrentDate is a reference to
        // Book.CurrentDate, so the assignment changes the book's day at once while its slots still
        // hold the old day.
        if (visible)
            WriteAppts();
        CurrentDate = today;
        if (visible)
            DrawMonth();
        ReadAppts();
        LoadAlarms();
        // Noted last: if the write or the read throws, the old value stays and the next tick tries
        // the new day again.
        StoredDate = today;
    }
    // True on the ticks at seconds 0, 10, 20 and so on, which relies on the one-second interval; a
    // tick that misses second 10 leaves the reload to second 20. In day-lock mode the slots may
    // hold changes still to be written, such as a status mark, so there is no timed reload.
    if (Tasks.IsOpen() && !DayLockMode && now.time().second() % 10 == 0) {
        Book.LoadRepeatAppts();
        DrawMonth();
        ReadAppts();
        LoadAlarms();
    }
}

// ---------------------------------------------------------------------------
// The month strip

void TScheduleForm::DrawMonth()
{
    MonthStrip->DrawMonth(DayDate(CurrentDate));
}

// Takes over a day picked in the strip. The comparison keeps a report of the day already shown
// from reading it a second time.
void TScheduleForm::DateChosen(const QDate &day)
{
    const int ymd = DateToYMD(day);
    if (ymd == CurrentDate)
        return;
    CurrentDate = ymd;
    ReadAppts();
}

// All four month and year steps come through here. SaveData must run while CurrentDate still names
// the old day, because that is the day the slots belong to until ReadAppts replaces them.
void TScheduleForm::StepMonthStrip(const QDate &day)
{
    SaveData();
    // The focus leaves the day grid before the date changes, so whatever the book does on leaving
    // the grid still applies to the old day.
    MonthStrip->StringGrid1->setFocus();
    CurrentDate = DateToYMD(day);
    DrawMonth();
    ReadAppts();
}

// "Up" is forward in time: the strip's next button and Ctrl+PageDown both end here, and the "Down"
// methods go back.
void TScheduleForm::SpinButtonMonthUpClick()
{
    StepMonthStrip(TMonthCalendar::SpinMonth(DayDate(CurrentDate), 1));
}

void TScheduleForm::SpinButtonMonthDownClick()
{
    StepMonthStrip(TMonthCalendar::SpinMonth(DayDate(CurrentDate), -1));
}

void TScheduleForm::SpinButtonYearUpClick()
{
    StepMonthStrip(TMonthCalendar::SpinYear(DayDate(CurrentDate), 1));
}

void TScheduleForm::SpinButtonYearDownClick()
{
    StepMonthStrip(TMonthCalendar::SpinYear(DayDate(CurrentDate), -1));
}

// The day is saved even when today is already shown; in that case the method stops after saving
// and neither reads again nor moves the focus.
void TScheduleForm::MenuTodayClick()
{
    SaveData();
    const int today = DateToYMD(Today());
    if (CurrentDate == today)
        return;
    CurrentDate = today;
    DrawMonth();
    ReadAppts();
    MonthStrip->StringGrid1->setFocus();
}

// Saves first because the date window may lead to another day. Its result is not used, and this
// method itself neither sets CurrentDate nor reads a day.
void TScheduleForm::MenuGotoDateClick()
{
    SaveData();
    RunRegistered(19);
}

// ---------------------------------------------------------------------------
// The clipboard

void TScheduleForm::EmptyClipboard()
{
    Clip.EmptyClipboard();
}

// The clipboard is emptied before anything else, so an earlier copy is gone even when the current
// row has nothing to copy or saving fails.
void TScheduleForm::SpeedButtonCopyClick()
{
    Clip.EmptyClipboard();
    SaveData();
    CommitEditor();
    Clip.Copy(CurrentSlot());
}

// A cut is a copy followed by a delete with cut set to true, which drops the "Delete appointment?"
// question. A repeating appointment still asks its own question in RemoveAppointment, and a cancel
// there counts as declined too.
void TScheduleForm::SpeedButtonCutClick()
{
    Clip.EmptyClipboard();
    SaveData();
    CommitEditor();
    // A cut whose delete was declined leaves a plain copy: no "Appointment Deleted" row
    // is owed for an appointment that is still there.
    if (Clip.CutCopy(CurrentSlot()) && !SpeedButtonDeleteClick(true))
        Clip.CutPending = false;
}

void TScheduleForm::SpeedButtonPasteClick()
{
    // Saving comes first so that the paste works against a day whose typed changes are written.
    // The day is read again only when Paste reports that it did something.
    SaveData();
    if (Clip.Paste(CurrentSlot()))
        ReadAppts();
}

void TScheduleForm::CutTask1Click()
{
    SaveData();
    // A task still being typed in the pane is posted first, so the cut works on the stored task.
    // The last argument of CutTask is true only when the book is in day-lock mode and really holds
    // the day.
    Tasks.PostTask();
    Clip.CutTask(Tasks.TableTask, Book.DayLockMode && Book.DayHeld());
    SetTaskRange();
}

void TScheduleForm::PasteTask1Click()
{
    SaveData();
    Tasks.PostTask();
    // The abort is swallowed here because the user has already been told. A half-filled record is
    // cancelled so that the table is back in its browse state before SetTaskRange sets the range
    // and reloads the pane.
    try {
        Clip.PasteTask(Tasks.TableTask, Book.DayLockMode && Book.DayHeld());
    } catch (const EAbort &) {
        // The task's rules refused it and said why.
        if (Tasks.TableTask.State() != TDataSetState::Browse)
            Tasks.TableTask.Cancel();
    }
    SetTaskRange();
}

void TScheduleForm::NewAppointmentForPatient(const QString &patientCode)
{
    // A cursor of its own, with the settings of the shared patient table, lets this method change
    // index and search without moving the record other windows stand on. The employee lookup below
    // does the same.
    TTable patients;
    CloneTableSettings(patients, *PracticeData().Patient);
    patients.SetIndexName(QStringLiteral("CODE"));
    patients.Open();
    if (!patients.FindKey({patientCode.trimmed()}))
        return;
    // Joins the name with single spaces: A, B and C give "A B C", and an empty middle name gives
    // "A C" without a double space.
    const QString middle = Text(patients, "MIDDLE").trimmed();
    const QString name = Text(patients, "FIRSTNAME").trimmed()
                         + (middle.isEmpty() ? QString() : u' ' + middle) + u' '
                         + Text(patients, "LASTNAME").trimmed();
    // The book opens on the patient's provider only when the book schedules that employee;
    // otherwise on the signed-on employee's default provider, which stays as it was.
    QString provider = Text(patients, "PROVIDER").trimmed();
    if (!provider.isEmpty()) {
        TTable employees;
        CloneTableSettings(employees, *PracticeData().Employee);
        employees.SetIndexName(QStringLiteral("EMPLOYEE"));
        employees.Open();
        if (!employees.FindKey({provider})
            || !employees.FieldByName(QStringLiteral("SCHEDULE")).AsBoolean())
            provider.clear();
    }
    // The default provider may be empty as well. Then CurrentEmployee is left alone further down
    // and the book opens on the employee it already had.
    if (provider.isEmpty())
        provider = DefaultProvider;
    EnsureRegisteredForm(4);
    if (!ScheduleForm)
        return;
    // The patient is put on the clipboard before the book is set up, and the employee is set
    // before FormSetup because that is when it is used. The code is cut to ten characters.
    ScheduleForm->Clip.TakePatient(patientCode.trimmed().left(10), name);
    if (!provider.isEmpty())
        ScheduleForm->CurrentEmployee = provider;
    ScheduleForm->FormSetup();
    EnsureRegisteredForm(88);
    if (ApptPasteForm)
        ApptPasteForm->show();
    // Set after the book and the paste window are up. MenuGroupClick passes this mark on to the
    // group view as PatientPaste.
    ScheduleForm->Clip.PatientFileAppt = true;
}

// ---------------------------------------------------------------------------
// Printing the day

void TScheduleForm::PrintSchedule(bool feeSlip, bool wholeDay)
{
    // The timer rests while the work table is made, since a timed reload could replace the slots
    // while they are being copied. It is started again only if it was running, on the normal path
    // and on the error path alike.
    const bool running = Timer1->isActive();
    StopTimer();
    const int row = CurrentSlot();
    // Slots count from 1, so row 0 means no current slot and leaves the time at 0. The time
    // matters only for a fee slip of a single appointment, where it becomes the filter.
    const int slotTime = row > 0 ? Book.DaySlots[size_t(row)].Time : 0;
    try {
        TablePrint.SetDatabase(PracticeData().Database());
        DayPrint::CreateWorkTable(TablePrint);
        DayPrint::FillWorkTable(TablePrint, Book);
        // The shared pointer leads to this book's own table, so it has to be cleared before that
        // table is closed. RemovePrintTable keeps to that order.
        PracticeData().AppointmentTable = &TablePrint;
        TCustomPrintForm *form = OpenCustomPrint(
            feeSlip ? QStringLiteral("FEESLIP") : QStringLiteral("SCHEDULE"),
            [&](TCustomPrintForm &print) { DayPrint::HandOver(print, TablePrint, Book.Resource, CurrentDate); });
        if (form && feeSlip && !wholeDay)
            DayPrint::SetFeeSlipFilter(*form, slotTime);
        // The word "APPOINTMENT" means the work table only while it is open; a window
        // closed without its run or "&Cancel" leaves the work table to us.
        if (form) {
            // The name is copied into the lambda because TablePrint may already hold a later
            // print's table when this window is destroyed. Only a table of the same name is
            // removed, so an old window cannot take away a newer print's data.
            const QString name = TablePrint.TableName();
            connect(form, &QObject::destroyed, this, [this, name] {
                if (FileForm)
                    FileForm->AppointmentTable = nullptr;
                if (TablePrint.Active() && TablePrint.TableName() == name)
                    RemovePrintTable();
            });
        } else {
            // No window was opened, so nothing will be destroyed later to trigger the clean-up and
            // the table has to go now.
            RemovePrintTable();
        }
    } catch (...) {
        // Cleans up and then passes the error on, so that the caller's Guarded can show it.
        RemovePrintTable();
        if (running)
            StartTimer();
        throw;
    }
    if (running)
        StartTimer();
}

// May be called at any time and more than once. The shared pointer is cleared only if it points to
// this table, and a table that is not open ends the method early. Closing comes before removing
// because the table must not be in use when it is deleted.
void TScheduleForm::RemovePrintTable()
{
    if (FileForm && FileForm->AppointmentTable == &TablePrint)
        FileForm->AppointmentTable = nullptr;
    if (!TablePrint.Active())
        return;
    TablePrint.Close();
    if (FileForm)
        FileForm->RemoveTable(TablePrint);
}

// ---------------------------------------------------------------------------
// The task pane

void TScheduleForm::SetTaskRange()
{
    // The employee and day are handed over on every call, because the book may have moved since
    // the last one. The task commands all end here, which also makes the pane show their result.
    Tasks.Employee = CurrentEmployee;
    Tasks.Day = CurrentDate;
    Tasks.SetRange();
    if (DSTask)
        DSTask->Reload();
}

void TScheduleForm::NewTask2Click()
{
    TTaskDetailForm *created = nullptr;
    CreateLocalisedForm(created);
    // The window is created through a raw pointer and owned from here on, so it is deleted when
    // the method ends, also if NewTask throws.
    const std::unique_ptr<TTaskDetailForm> detail(created);
    detail->NewTask(QString(), CurrentEmployee, nullptr, QString());
    SetTaskRange();
}

void TScheduleForm::MenuEditTaskDetailClick()
{
    // A task in the pane that cannot be posted stops the command, so the detail window never opens
    // on top of an unfinished edit. An empty list has nothing to open.
    if (!Tasks.PostTask())
        return;
    if (Tasks.TableTask.IsEmpty())
        return;
    EnsureRegisteredForm(63);
    if (auto *detail = qobject_cast<TTaskDetailForm *>(RegisteredForm(63))) {
        // The detail window gets the pane's own table, not a copy, so it works on the row the pane
        // stands on.
        detail->SourceTable = &Tasks.TableTask;
        detail->ShowModal();
    }
    SetTaskRange();
}

void TScheduleForm::MenuDeleteTaskClick()
{
    Tasks.DeleteTask();
    SetTaskRange();
}

void TScheduleForm::MenuTaskCompletedClick()
{
    Tasks.TaskCompleted();
    SetTaskRange();
}

// ---------------------------------------------------------------------------
// Commands on the current slot

bool TScheduleForm::SpeedButtonDeleteClick(bool cut)
{
    // In day-lock mode a delete needs the lock to be held. The same test guards SetStatus.
    if (Book.DayLockMode && !Book.DayHeld()) {
        TranslatedMessageDlg(QString::fromLatin1(BookDayInUseText), mtError, {mbOK}, 0);
        return false;
    }
    const bool running = Timer1->isActive();
    StopTimer();
    // The timer runs again whatever the answers.
    struct TRestart
    {
        TScheduleForm *form;
        bool running;
        // Runs on every return below and also when an exception leaves the method, after the day
        // has been read again. The timer is therefore quiet through all the questions and the
        // reload.
        ~TRestart()
        {
            if (running)
                form->StartTimer();
        }
    } restart{this, running};
    if (!cut
        && TranslatedMessageDlg(QStringLiteral("Delete appointment?"), mtConfirmation,
                                mbYes | mbNo | mbCancel, 0)
               != mrYes)
        return false;
    // A row without a stored appointment skips the delete. The day is still read again and the
    // method returns true, so false is kept for a delete that was refused, declined or impossible.
    const int row = CurrentSlot();
    if (row > 0 && Book.DaySlots[size_t(row)].RecNo > 0) {
        // A copy, because DaySlots is filled anew by each ReadAppts and a reference into it would
        // then show other data.
        const TDaySlot slot = Book.DaySlots[size_t(row)];
        TTable &appt = Book.TableAppt;
        // The record number dates from the last read, so another station may have deleted the
        // appointment since. The day is then loaded afresh to drop the stale slot, and false tells
        // a cut that nothing was removed.
        if (!GotoRecordNumber(appt, slot.RecNo)) {
            TranslatedMessageDlg(ApptGoneText, mtError, {mbOK}, 0);
            Book.LoadRepeatAppts();
            DrawMonth();
            ReadAppts();
            LoadAlarms();
            return false;
        }
        try {
            if (!RemoveAppointment(slot))
                return false;
        } catch (const ERecordLocked &) {
            // The same words the detail window gives for a row held elsewhere.
            appt.Cancel();
            TranslatedMessageDlg(ApptInUseText, mtError, {mbOK}, 0);
            return false;
        }
    }
    // This order recurs after each change: the repeating appointments first, since ReadAppts and
    // LoadAlarms work from their cache, then the strip, the day and finally the alarms, which may
    // take the slots just read.
    Book.LoadRepeatAppts();
    DrawMonth();
    ReadAppts();
    LoadAlarms();
    return true;
}

// Deletes the appointment under the book's cursor, or one occurrence of a repeating one;
// false when the user cancels. A row held on another station throws ERecordLocked before
// anything is written.
bool TScheduleForm::RemoveAppointment(const TDaySlot &slot)
{
    // Expects the cursor to stand on the slot's record already; SpeedButtonDeleteClick places it
    // there.
    TTable &appt = Book.TableAppt;
    if (slot.IsRepeat) {
        const int answer = TranslatedMessageDlg(QString::fromLatin1(DeleteRepeatText),
                                                mtConfirmation, mbYes | mbNo | mbCancel, 0);
        // Yes removes the whole series, No only this day. Any other answer, such as closing the
        // box, counts as cancel.
        if (answer == mrCancel || (answer != mrYes && answer != mrNo))
            return false;
        if (answer == mrNo) {
            // One occurrence is dropped by adding its day to a comma-separated list in the record,
            // which itself stays. An empty field becomes just the day; a filled one gets a comma
            // and then the day. This way writes no audit row.
            QString exceptions = Text(appt, "EXCEPTIONS");
            if (!exceptions.trimmed().isEmpty())
                exceptions += u',';
            exceptions += QString::number(CurrentDate);
            appt.Edit();
            appt.FieldByName(QStringLiteral("EXCEPTIONS")).SetAsString(exceptions);
            appt.Post();
            return true;
        }
    }
    // The values for the audit row are read before the delete, because afterwards the cursor no
    // longer stands on this appointment.
    const int time = int(Number(appt, "TIME"));
    const QString desc = Text(appt, "DESC");
    const QString patient = Text(appt, "PATIENT");
    const int day = DayOf(appt, "DATE");
    // A record with a PILOT_ID is not deleted but kept with PILOT_STAT set to 2. Code that reads
    // the table has to expect such rows.
    if (Number(appt, "PILOT_ID") != 0) {
        appt.Edit();
        appt.FieldByName(QStringLiteral("PILOT_STAT")).SetAsInteger(2);
        appt.Post();
    } else {
        appt.Delete();
    }
    // A cut leaves out the audit row here while CutPending is set. SpeedButtonCutClick clears that
    // mark again if the delete did not go through.
    if (!Clip.CutPending)
        Book.WriteApptAudit(3, time, desc, patient, 0, day, day);
    return true;
}

// Takes one of three ways: with the day held the mark goes into the slot and waits for the
// write-back, without day-lock mode it is written to the record at once, and a repeating
// appointment goes through the detail window either way.
void TScheduleForm::SetStatus(int status)
{
    const int row = CurrentSlot();
    if (row == 0)
        return;
    if (Book.DayLockMode && !Book.DayHeld()) {
        TranslatedMessageDlg(QString::fromLatin1(DayInUseText), mtError, {mbOK}, 0);
        return;
    }
    // A reference, not a copy, since the new status has to land in the book's own slot.
    TDaySlot &slot = Book.DaySlots[size_t(row)];
    if (Book.DayLockMode) {
        if (slot.RepeatKind != 0) {
            // PendingStatus must be set before the detail opens, because the StatusMark sender
            // passes no status of its own.
            PendingStatus = status;
            SpeedButtonEditClick(TDetailSender::StatusMark);
            return;
        }
        // Written back with the day.
        slot.Status = status;
        // Marks the day as changed, so the write-back has something to save. Only the grid is
        // repainted; reading the day here would replace the slot before it is written.
        Book.MarkTyped();
        DrawGrid();
        return;
    }
    if (slot.RecNo == 0 || !GotoRecordNumber(Book.TableAppt, slot.RecNo))
        return;
    bool repeating = false;
    // True means the record was changed and the day is read again. On false, the repeating flag
    // tells whether the detail window has to take over; otherwise nothing happens.
    if (ApptCellCommands::SetStatus(Book.TableAppt, status, repeating)) {
        ReadAppts();
        return;
    }
    if (repeating) {
        PendingStatus = status;
        SpeedButtonEditClick(TDetailSender::StatusMark);
    }
}

void TScheduleForm::PopUpMenuGotoPatientClick()
{
    const int row = CurrentSlot();
    // With no current slot the code is empty, and an empty answer from PatientOnFile ends the
    // command. GotoPatient is given no code, so the lookup has to come first.
    const QString code = row > 0 ? Book.DaySlots[size_t(row)].Patient : QString();
    if (ApptViewCommands::PatientOnFile(code).isEmpty())
        return;
    ApptViewCommands::GotoPatient();
}

void TScheduleForm::PopupPatientCheckinClick()
{
    const int row = CurrentSlot();
    if (row == 0)
        return;
    // The slot and the employee are copied, so the visit is filled from the appointment chosen at
    // the click even if the day is read again meanwhile.
    const TDaySlot slot = Book.DaySlots[size_t(row)];
    const QString code = ApptViewCommands::PatientOnFile(slot.Patient);
    if (code.isEmpty())
        return;
    const QString employee = CurrentEmployee;
    ApptViewCommands::CheckIn(code, BookNow().time(), [&](TTable &visit) {
        QString visitType;
        QString reason;
        // The shared appointment table is used here, so the book's own cursor does not move. It
        // may still be closed, hence the open.
        TTable &appt = *PracticeData().Appt;
        if (!appt.Active())
            appt.Open();
        // If the slot has no record or the record is gone, the check-in goes on with an empty
        // visit type and complaint; the employee is filled in regardless.
        if (slot.RecNo > 0 && GotoRecordNumber(appt, slot.RecNo)) {
            visitType = Text(appt, "VISIT_TYPE");
            reason = Text(appt, "REASON");
        }
        visit.FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(employee);
        visit.FieldByName(QStringLiteral("VISIT_TYPE")).SetAsString(visitType);
        visit.FieldByName(QStringLiteral("COMPLAINT")).SetAsString(reason);
    });
}

void TScheduleForm::DialPatient(int kind)
{
    const int row = CurrentSlot();
    if (row == 0 || Book.DaySlots[size_t(row)].RecNo == 0)
        return;
    if (!GotoRecordNumber(Book.TableAppt, Book.DaySlots[size_t(row)].RecNo))
        return;
    const QString patient = Text(Book.TableAppt, "PATIENT").trimmed();
    TTable &patients = Book.PatientCursor();
    if (patient.isEmpty() || !patients.FindKey({patient}))
        return;
    const char *const fields[] = {"PHONE", "PHONE_HOME", "PHONE_CELL"};
    // Keeps the index inside the array of three: kind 1 reads element 0 and kind 3 reads element
    // 2.
    if (kind < 1 || kind > 3)
        return;
    DialPhone(Text(patients, fields[kind - 1]));
}

// ---------------------------------------------------------------------------
// Other windows

void TScheduleForm::LeaveForView()
{
    // The open editor is taken over first; text still in it would otherwise be missing from the
    // slots that WriteAppts stores.
    CommitEditor();
    WriteAppts();
}

void TScheduleForm::MenuWeekClick()
{
    LeaveForView();
    EnsureRegisteredForm(62);
    if (!ApptWeekForm)
        return;
    // The day and the clipboard are set before FormSetUp, which runs last, after the book has
    // closed. If the week view does not exist the book stays open, with its day already written.
    ApptWeekForm->CurrentDate = CurrentDate;
    if (Clip.ClipboardFull) {
        ApptWeekForm->Clipboard = Clip.HandOver();
        ApptWeekForm->ClipboardFull = true;
    }
    close();
    ApptWeekForm->FormSetUp();
}

void TScheduleForm::MenuGroupClick()
{
    LeaveForView();
    EnsureRegisteredForm(61);
    if (!GroupApptForm)
        return;
    GroupApptForm->CurrentDate = CurrentDate;
    // Tells the group view whether the clipboard came from a patient's file. The view can return
    // the clipboard through the HandToDayBook hook set in BuildCompanions.
    GroupApptForm->Group.PatientPaste = Clip.PatientFileAppt;
    if (Clip.ClipboardFull) {
        GroupApptForm->Group.Clipboard = Clip.HandOver();
        GroupApptForm->Group.ClipboardFull = true;
    }
    close();
    GroupApptForm->FormSetup();
}

// Unlike the week and group commands, this one hands over neither the day nor the clipboard.
void TScheduleForm::MenuMonthClick()
{
    LeaveForView();
    EnsureRegisteredForm(55);
    close();
    if (ApptMonthForm)
        ApptMonthForm->FormSetup();
}

void TScheduleForm::WaitList1Click()
{
    ShowWaitList();
}

void TScheduleForm::MenuSearchClick()
{
    LeaveForView();
    EnsureRegisteredForm(21);
    RunRegistered(20);
    // The reload does not depend on the search's result: the search reads day after day through
    // this book, so its slots may belong to another day by now.
    DrawMonth();
    Book.LoadRepeatAppts();
    ReadAppts();
    LoadAlarms();
    // LeaveForView had written the day back, so the grid is entered afresh as if the user had just
    // come to it.
    DrawGrid1Enter();
}

void TScheduleForm::FreeAppointmentSearch1Click()
{
    LeaveForView();
    EnsureRegisteredForm(94);
    EnsureRegisteredForm(93);
    const bool running = Timer1->isActive();
    StopTimer();
    int result = 0;
    if (auto *search = qobject_cast<TSearchFreeApptForm *>(RegisteredForm(93))) {
        // Slots count from 1 to SlotCount, so the first is element 1 and, with 40 slots, the last
        // is element 40. An empty day leaves the window's own times in place.
        if (Book.SlotCount > 0) {
            search->TimeFrom = Book.DaySlots[1].Time;
            search->TimeTo = Book.DaySlots[size_t(Book.SlotCount)].Time;
        }
        result = ExecModalDialog(*search);
    } else {
        result = RunRegistered(93);
    }
    if (running)
        StartTimer();
    if (result == QDialog::Accepted || result == 13) {
        Book.LoadRepeatAppts();
        DrawMonth();
        ReadAppts();
        LoadAlarms();
    }
    DrawGrid1Enter();
}

void TScheduleForm::MenuScheduleOptionsClick()
{
    // Uses isHidden, which tells whether the notes themselves were switched off; isVisible would
    // also be false when only the window around them is not showing.
    const bool notes = !Memo1->isHidden();
    EnsureRegisteredForm(18);
    auto *options = qobject_cast<TResourceForm *>(RegisteredForm(18));
    if (!options) {
        RunRegistered(18);
        return;
    }
    ExecModalDialog(*options);
    if (options->CloseResult == TResourceForm::ResultSaved)
        ReadAppts();
    // Runs whether or not the options were saved, while the day is read above only after a save.
    Book.Resource.Refresh();
    SetEmployee();
    // Lays the window out again only if the notes were switched on or off meanwhile. It passes
    // null, so resizeEvent must not use its event without a check.
    if (notes != !Memo1->isHidden())
        resizeEvent(nullptr);
}
