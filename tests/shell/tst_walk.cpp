#include "../../app/registerforms.h"
#include "../data/engine/enginefixture.h"
#include "programrun.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/formregistry.h"
#include "framework/mdichildform.h"
#include "framework/sharedshortcuts.h"
#include "framework/messagerecorder.h"
#include "framework/standinform.h"
#include "shell/mainform.h"
#include "shell/quilprax.h"
#include "shell/signonform.h"
#include "shell/standingforms.h"
#include "testpaths.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QMdiArea>
#include <QMenu>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <exception>
#include <functional>

// Every registered window and every command of the main window, on a practice whose staff
// hold every right, reaches a real window. What the program does not do is said once, in
// the words listed here; the README's "What Quillomar does not do" names the same things.
// Any other message a step shows is a fault, as is a window a step did not open.

namespace {

// Commands and registry numbers that say what the program does not do instead of opening
// a window, with what they say.
struct TException
{
    const char *Key; // a command's menu item or button name, or "#" and a registry number
    const char *Message;
};
const TException Exceptions[] = {
    {"MenuVoiceCommands",
     "Quillomar does not take voice commands: no speech engine comes with it."},
    {"SpeedButtonHelp", "Quillomar has no help file."},
    // The dictation window: its creation fails without a speech engine, and the dictation
    // buttons then say that the dictation program is not installed.
    {"#92", "no speech engine installed"},
};

// Commands that do their work at once and report it instead of opening a window: every
// message each one shows, in order. Any other message of any step is a fault.
struct TReportingCommand
{
    const char *Key;
    QStringList Messages;
};
const TReportingCommand ReportingCommands[] = {
    {"MenuAddNewForms",
     {QStringLiteral("Add new forms from the Quillomar forms database?"),
      QStringLiteral("Your custom forms database has been updated.")}},
    {"MenuAddMedications",
     {QStringLiteral("Add new medications from the Quillomar drug database?"),
      QStringLiteral("Your medication list has been updated.")}},
    {"MenuUpdateImmunizations",
     {QStringLiteral("Immunization schedules andare now up to date.")}},
    {"MenuUpdateAdjustmentCodes",
     {QStringLiteral("Update adjustment reason codes?"),
      QStringLiteral("Your adjustment code list has been updated.")}},
    // Answered OK by the walk, so the balances are reset, and the run says what it did: a
    // new practice has no balance to correct.
    {"MenuResetBalances",
     {QStringLiteral("Reset patient and bill balances?"),
      QStringLiteral("Patient and bill balances have been reset: 0 record(s) corrected.")}},
};

// Commands that work only in another setting, where the menu shows them: the translation
// table exists only while a language other than English is chosen.
const QSet<QString> HiddenCommands = {
    QStringLiteral("MenuLanguageTranslation"),
};

// Commands that act on the window in front or end the run rather than open one; the
// custom programs (MenuProgram1 to 10) start the practice's own outside programs.
const QSet<QString> NoWindowCommands = {
    QStringLiteral("MenuExit"),
    QStringLiteral("MenuCut"),
    QStringLiteral("MenuCopy"),
    QStringLiteral("MenuPaste"),
    QStringLiteral("SpeedButtonCut"),
    QStringLiteral("SpeedButtonCopy"),
    QStringLiteral("SpeedButtonPaste"),
};

// The command each key that two or more commands of a window hold fires, by "window: key".
// Written here, not asked of the rule that orders the commands, so that a fault in the order
// it finds them in fails.
const QHash<QString, QString> FiredBySharedKey = {
    // The day book inside the main window keeps its own keys before the main menu's.
    {QStringLiteral("TScheduleForm: Ctrl+P"), QStringLiteral("MenuGotoPatient")},
    {QStringLiteral("TScheduleForm: Ctrl+Shift+V"), QStringLiteral("MenuPasteAppointment")},
    {QStringLiteral("TScheduleForm: Ctrl+F"), QStringLiteral("FreeAppointmentSearch1")},
    {QStringLiteral("TScheduleForm: Ctrl+D"), QStringLiteral("MenuGotoDate")},
};

// Whether a menu item or button is the main window's own, not one of a window it hosts
// (the day book, say, keeps its menu bar in its own window).
bool MainWindowOwns(const QObject *object, const QObject *mainForm)
{
    for (const QObject *owner = object->parent(); owner; owner = owner->parent()) {
        if (owner == mainForm)
            return true;
        if (qobject_cast<const TMdiChildForm *>(owner) || qobject_cast<const QMdiSubWindow *>(owner)
            || qobject_cast<const QDialog *>(owner))
            return false;
    }
    return false;
}

// Buttons that only hold a picture other windows copy: the list and date glyphs, and the
// icon sets' buttons in their hidden group boxes. No command stands behind them.
bool HoldsAPictureOnly(const QToolButton *button)
{
    return button->objectName() == u"SpeedButtonList" || button->objectName() == u"SpeedButtonDate"
           || qobject_cast<const QGroupBox *>(button->parentWidget());
}

QStringList ReportedMessages(const QString &key)
{
    for (const TReportingCommand &command : ReportingCommands) {
        if (key == QLatin1String(command.Key))
            return command.Messages;
    }
    return {};
}

QString ExceptionMessage(const QString &key)
{
    for (const TException &exception : Exceptions) {
        if (key == QLatin1String(exception.Key))
            return QLatin1String(exception.Message);
    }
    return {};
}

// What one step showed: the windows that came up (modal ones included) and the messages.
struct TSeen
{
    QList<QPointer<QWidget>> Windows;
    QStringList ClassNames;
    QStringList Messages;
    bool StandIn = false;

    bool Anything() const { return !ClassNames.isEmpty() || !Messages.isEmpty(); }
    QString Describe() const
    {
        return QStringLiteral("windows [%1], messages [%2]")
            .arg(ClassNames.join(u", "), Messages.join(u" | "));
    }
};

// Closes every modal window and pop-up as soon as it is up, noting what it was. A window
// that will not close by its own Cancel is ended the plain way.
class TModalCloser : public QObject
{
public:
    TModalCloser()
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, &TModalCloser::CloseModal);
        m_timer.start();
    }

    // Notes what comes up for one step; a window reused by a later step is noted again.
    void Watch(TSeen *seen)
    {
        Seen = seen;
        m_noted.clear();
        m_tries.clear();
    }

    // Looks at each modal window once, when it is first up, before it is closed.
    std::function<void(QWidget *)> Inspect;

private:
    TSeen *Seen = nullptr;

    void CloseModal()
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (Inspect && !m_inspected.contains(modal)) {
            m_inspected.insert(modal);
            // The timer must not close the window while it is being looked at.
            const QSignalBlocker quiet(m_timer);
            m_timer.stop();
            Inspect(modal);
            m_timer.start();
        }
        if (Seen && !m_noted.contains(modal)) {
            m_noted.insert(modal);
            Seen->ClassNames << QLatin1String(modal->metaObject()->className());
            if (qobject_cast<TStandInForm *>(modal))
                Seen->StandIn = true;
        }
        // Leaving the re-sign-on window must not end the run.
        if (auto *signOn = qobject_cast<TSignOnForm *>(modal))
            signOn->OnEndProgram = nullptr;
        const int tries = ++m_tries[modal];
        auto *dialog = qobject_cast<QDialog *>(modal);
        if (tries > 3)
            dialog ? dialog->QDialog::done(QDialog::Rejected) : modal->hide();
        else if (dialog)
            dialog->reject();
        else
            modal->close();
    }

    QTimer m_timer;
    QSet<QWidget *> m_noted;
    QSet<QWidget *> m_inspected;
    QHash<QWidget *, int> m_tries;
};

QList<QWidget *> VisibleWindows(TMainForm &mainForm)
{
    QList<QWidget *> windows;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window != &mainForm && window->isVisible())
            windows << window;
    }
    for (QMdiSubWindow *child : mainForm.MdiArea->subWindowList()) {
        if (child->isVisible() && child->widget())
            windows << child->widget();
    }
    return windows;
}

// Runs one step, then closes what it left open and reports what it showed.
TSeen Step(TMainForm &mainForm, TModalCloser &closer, TMessageRecorder &recorder,
           const std::function<void()> &step,
           const std::function<void(QWidget *)> &inspect = {})
{
    TSeen seen;
    const QList<QWidget *> before = VisibleWindows(mainForm);
    recorder.Clear();
    closer.Watch(&seen);
    try {
        step();
    } catch (const std::exception &error) {
        seen.Messages << QString::fromLocal8Bit(error.what());
    }
    QApplication::processEvents();
    for (QWidget *window : VisibleWindows(mainForm)) {
        if (before.contains(window))
            continue;
        seen.ClassNames << QLatin1String(window->metaObject()->className());
        if (qobject_cast<TStandInForm *>(window))
            seen.StandIn = true;
        seen.Windows << window;
    }
    for (const QPointer<QWidget> &window : seen.Windows) {
        if (window && inspect)
            inspect(window);
    }
    for (const QPointer<QWidget> &window : seen.Windows) {
        if (!window)
            continue;
        if (QMdiSubWindow *frame = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
            frame->close();
        else
            window->close();
    }
    QApplication::processEvents();
    closer.Watch(nullptr);
    for (const TRecordedMessage &message : recorder.Messages())
        seen.Messages << message.text;
    return seen;
}

// The practice's staff: one employee who holds every right.
void AddEmployeeWithEveryRight()
{
    TTable &employee = *FileForm->Employee;
    employee.Append();
    employee.FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(QStringLiteral("ANN"));
    employee.FieldByName(QStringLiteral("LASTNAME")).SetAsString(QStringLiteral("Walker"));
    employee.FieldByName(QStringLiteral("FIRSTNAME")).SetAsString(QStringLiteral("Ann"));
    employee.FieldByName(QStringLiteral("ADMIN"))
        .SetAsString(QString(100, u'X') + QString(100, u' '));
    employee.Post();
    CurrentEmployee = QStringLiteral("ANN");
}

// The card window opens only for a practice that names its card server; nothing listens
// there, and the window opens all the same.
void SetCardServer()
{
    TTable &firm = *FileForm->Firm;
    firm.Edit();
    firm.FieldByName(QStringLiteral("CC_SERVER")).SetAsString(QStringLiteral("127.0.0.1:9"));
    firm.Post();
}

// Starts the program on a new practice as staff start it, with every library registered,
// and runs loop as its message loop; false when the start did not reach the loop.
bool RunProgram(TEngineFixture &engine, TMessageRecorder &recorder,
                const std::function<void(TMainForm &)> &loop)
{
    return RunStartedProgram(
        engine, recorder,
        [&](TMainForm &mainForm) {
            AddEmployeeWithEveryRight();
            SetCardServer();
            try {
                loop(mainForm);
            } catch (const std::exception &error) {
                qWarning("the walk stopped: %s", error.what());
                throw;
            }
        },
        1024);
}

// The command table, as the menu bar and the toolbar show it.
QStringList MainCommands(TMainForm &mainForm)
{
    QStringList commands;
    for (const QAction *action : mainForm.findChildren<QAction *>()) {
        if (action->objectName().startsWith(u"Menu") && !action->menu()
            && MainWindowOwns(action, &mainForm))
            commands << action->objectName();
    }
    for (const QToolButton *button : mainForm.findChildren<QToolButton *>()) {
        if (button->objectName().startsWith(u"SpeedButton") && MainWindowOwns(button, &mainForm)
            && !HoldsAPictureOnly(button))
            commands << button->objectName();
    }
    commands.removeDuplicates();
    return commands;
}

QString WindowName(const QWidget *window)
{
    return QLatin1String(window->metaObject()->className());
}

// Whether object belongs to owner (as a child, at any depth).
bool Owns(const QObject *owner, const QObject *object)
{
    for (const QObject *up = object; up; up = up->parent()) {
        if (up == owner)
            return true;
    }
    return false;
}

// Whether the focus of window is in widget.
bool FocusIn(const QWidget *window, const QWidget *widget)
{
    const QWidget *focus = window->focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

// Whether Tab has anywhere to go from the grid: another control of the window takes it.
bool OtherControlTakesTab(const QAbstractItemView *grid)
{
    for (const QWidget *w = grid->nextInFocusChain(); w && w != grid; w = w->nextInFocusChain()) {
        if (!grid->isAncestorOf(w) && w->window() == grid->window()
            && w->isVisibleTo(grid->window()) && w->isEnabled()
            && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            return true;
    }
    return false;
}

// Whether staff type the grid's rows: a grid (not a list or a tree) that opens cell editors,
// whose current row (the first when none is current) has a cell that takes text or shows a
// tick box to tick.
bool RowsTyped(const QAbstractItemView *grid)
{
    const QAbstractItemModel *model = grid->model();
    if (!model || !qobject_cast<const QTableView *>(grid)
        || grid->editTriggers() == QAbstractItemView::NoEditTriggers)
        return false;
    const int row = grid->currentIndex().isValid() ? grid->currentIndex().row() : 0;
    for (int column = 0; column < model->columnCount(); ++column) {
        const QModelIndex cell = model->index(row, column);
        const bool tickBox = (cell.flags() & Qt::ItemIsUserCheckable)
                             && cell.data(Qt::CheckStateRole).isValid();
        if ((cell.flags() & Qt::ItemIsEditable) || tickBox)
            return true;
    }
    return false;
}

// Presses the key where the keyboard is until it leaves the grid: the presses it took, or 0
// when it still stood in the grid after one more press than the grid has columns.
int PressesToLeave(QWidget *window, QAbstractItemView *grid, Qt::Key key,
                   Qt::KeyboardModifiers modifiers)
{
    const int most = (grid->model() ? grid->model()->columnCount() : 0) + 1;
    for (int presses = 1; presses <= most; ++presses) {
        QWidget *focus = window->window()->focusWidget();
        QTest::keyClick(focus ? focus : grid, key, modifiers);
        if (!FocusIn(window->window(), grid))
            return presses;
    }
    return 0;
}

// Tab and Shift+Tab leave a list that is only read at once; in a grid whose rows are typed
// they walk the row's cells and leave past its last (first), and Ctrl+Tab and Ctrl+Shift+Tab
// leave at once. From a cell being typed into, Tab leaves after the row's cells and Ctrl+Tab
// at once.
void CheckGridLeavesOnTab(QWidget *window, QAbstractItemView *grid, const QString &name,
                      QStringList &faults)
{
    // The keys are pressed where staff press them: in the window they work in.
    QPointer<QWidget> wasActive = QApplication::activeWindow();
    QApplication::setActiveWindow(grid->window());
    const auto giveBack = qScopeGuard([&wasActive] {
        if (wasActive)
            QApplication::setActiveWindow(wasActive);
    });
    const bool typed = RowsTyped(grid);
    for (const bool back : {false, true}) {
        for (const bool control : {false, true}) {
            if (control && !typed)
                continue;
            grid->setFocus(Qt::OtherFocusReason);
            if (window->window()->focusWidget() != grid)
                break;
            const QString keyName = QLatin1String(control ? "Ctrl+" : "")
                                    + QLatin1String(back ? "Shift+Tab" : "Tab");
            const int presses = PressesToLeave(
                window, grid, back ? Qt::Key_Backtab : Qt::Key_Tab,
                (back ? Qt::ShiftModifier : Qt::NoModifier)
                    | (control ? Qt::ControlModifier : Qt::NoModifier));
            if (presses == 0)
                faults << name + QStringLiteral(": ") + keyName
                              + QStringLiteral(" stays in the grid");
            else if (presses > 1 && (control || !typed))
                faults << name + QStringLiteral(": ") + keyName
                              + QStringLiteral(" walks the cells of a grid it should leave");
        }
    }
    QModelIndex cell = grid->currentIndex();
    if (grid->model() && !(cell.isValid() && (cell.flags() & Qt::ItemIsEditable))) {
        cell = {};
        for (int column = 0; column < grid->model()->columnCount() && !cell.isValid();
             ++column) {
            const QModelIndex first = grid->model()->index(0, column);
            if (first.isValid() && (first.flags() & Qt::ItemIsEditable))
                cell = first;
        }
    }
    if (!cell.isValid() || grid->editTriggers() == QAbstractItemView::NoEditTriggers)
        return;
    for (const bool control : {false, true}) {
        grid->setFocus(Qt::OtherFocusReason);
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        QWidget *editor = grid->indexWidget(cell);
        if (!editor || !FocusIn(window->window(), editor))
            return;
        const int presses = PressesToLeave(window, grid, Qt::Key_Tab,
                                           control ? Qt::ControlModifier : Qt::NoModifier);
        if (presses == 0 || (control && presses > 1))
            faults << name + (control ? QStringLiteral(": Ctrl+Tab") : QStringLiteral(": Tab"))
                          + QStringLiteral(" in a cell stays in the grid");
    }
}

// Tab and Shift+Tab leave every grid of the window, from the grid and from a cell being
// typed into. Grids on pages and panels not shown are shown for the look; a window not
// shown is looked at as it is (the keys work on it all the same, and nothing of it runs).
void CheckGridsLeaveOnTab(QWidget *window, QStringList &faults)
{
    for (QAbstractItemView *grid : window->findChildren<QAbstractItemView *>()) {
        if (grid->window() != window->window() || !grid->isEnabled()
            || !(grid->focusPolicy() & Qt::TabFocus))
            continue;
        QList<QWidget *> shown;
        for (QWidget *w = grid; w && w != window; w = w->parentWidget()) {
            if (w->isHidden())
                shown.prepend(w);
        }
        for (QWidget *w : std::as_const(shown))
            w->show();
        const QString name = WindowName(window) + u'/' + grid->objectName();
        try {
            if (grid->isVisibleTo(grid->window()) && OtherControlTakesTab(grid))
                CheckGridLeavesOnTab(window, grid, name, faults);
        } catch (const std::exception &error) {
            faults << name + QStringLiteral(": ") + QString::fromLocal8Bit(error.what());
        }
        for (auto it = shown.crbegin(); it != shown.crend(); ++it)
            (*it)->hide();
    }
}

// Every key of the window's commands (its own and, for a window inside the main window, the
// main menu's) fires exactly one of them, with the focus in the window: the one that holds it,
// or where two or more do, the one FiredBySharedKey names (noted in shared). What the
// commands do is cut off first: only which one fires is looked at.
void CheckEveryKeyFires(QWidget *window, QStringList &faults, QSet<QString> &shared)
{
    QWidget *top = window->window();
    QApplication::setActiveWindow(top);
    QHash<QObject *, int> fired;
    QList<QObject *> commands;
    for (QObject *object : top->findChildren<QObject *>()) {
        if (auto *action = qobject_cast<QAction *>(object)) {
            if (action->shortcuts().isEmpty() || action->menu())
                continue;
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
            QObject::disconnect(action, &QAction::toggled, nullptr, nullptr);
            QObject::connect(action, &QAction::triggered, action, [&fired, action] {
                ++fired[action];
            });
            commands << action;
        } else if (auto *shortcut = qobject_cast<QShortcut *>(object)) {
            QObject::disconnect(shortcut, &QShortcut::activated, nullptr, nullptr);
            QObject::connect(shortcut, &QShortcut::activated, shortcut, [&fired, shortcut] {
                ++fired[shortcut];
            });
            commands << shortcut;
        }
    }
    // The focus on a control that takes no keys of its own.
    QWidget *focus = window;
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (button->isVisible() && button->isEnabled() && (button->focusPolicy() & Qt::TabFocus)) {
            focus = button;
            break;
        }
    }
    if (focus == window && !(window->focusPolicy() & Qt::TabFocus))
        window->setFocusPolicy(Qt::StrongFocus);
    QList<QKeySequence> keys;
    for (QObject *command : std::as_const(commands)) {
        const auto *action = qobject_cast<QAction *>(command);
        const QList<QKeySequence> held = action ? action->shortcuts()
                                                : qobject_cast<QShortcut *>(command)->keys();
        for (const QKeySequence &key : held) {
            focus->setFocus(Qt::OtherFocusReason);
            if (!keys.contains(key) && CommandsOfKey(top, key).contains(command))
                keys << key;
        }
    }
    for (const QKeySequence &key : std::as_const(keys)) {
        focus->setFocus(Qt::OtherFocusReason);
        const QList<QObject *> holders = CommandsOfKey(top, key);
        fired.clear();
        try {
            QTest::keySequence(focus, key);
        } catch (const std::exception &error) {
            faults << WindowName(window) + QStringLiteral(": ") + key.toString()
                          + QStringLiteral(": ") + QString::fromLocal8Bit(error.what());
        }
        QStringList firedNames;
        for (auto it = fired.cbegin(); it != fired.cend(); ++it)
            firedNames << it.key()->objectName() + QStringLiteral(" x%1").arg(it.value());
        const QString name = WindowName(window) + QStringLiteral(": ") + key.toString();
        if (fired.isEmpty())
            faults << name + QStringLiteral(" fires nothing");
        else if (fired.size() > 1 || fired.cbegin().value() != 1)
            faults << name + QStringLiteral(" fires ") + firedNames.join(QStringLiteral(", "));
        else if (holders.size() > 1) {
            QStringList holderNames;
            for (const QObject *holder : holders)
                holderNames << holder->objectName();
            shared.insert(name);
            const QString expected = FiredBySharedKey.value(name);
            if (expected.isEmpty())
                faults << name + QStringLiteral(" is held by ") + holderNames.join(u", ")
                              + QStringLiteral(": FiredBySharedKey names none of them");
            else if (fired.cbegin().key()->objectName() != expected)
                faults << name + QStringLiteral(" fires ") + firedNames.join(u", ")
                              + QStringLiteral(", not ") + expected;
        } else if (holders.size() == 1 && fired.cbegin().key() != holders.first()
                   && !(window != top && Owns(window, fired.cbegin().key())))
            faults << name + QStringLiteral(" fires ") + firedNames.join(QStringLiteral(", "))
                          + QStringLiteral(", not its command ") + holders.first()->objectName();
    }
}

} // namespace

class TstWalk : public QObject
{
    Q_OBJECT

private slots:
    void everyWindowAndCommandIsReached();
    void tabLeavesEveryGridAndEveryKeyFires();
};

void TstWalk::everyWindowAndCommandIsReached()
{
    TEngineFixture engine;
    QUIL_REQUIRE_ENGINE(engine);
    QStringList faults;
    QSet<QString> exceptionsSeen;
    TMessageRecorder recorder;
    const bool ran = RunProgram(engine, recorder, [&](TMainForm &mainForm) {
        TModalCloser closer;

        // The standing windows start-up makes are the real ones.
        if (!AlertForm || qobject_cast<TStandInForm *>(AlertForm.data()))
            faults << QStringLiteral("the patient alert window is a stand-in");

        const auto judge = [&](const QString &key, const TSeen &seen, bool opensWindow) {
            const QString exception = ExceptionMessage(key);
            if (!exception.isEmpty()) {
                if (seen.Messages.contains(exception))
                    exceptionsSeen.insert(key);
                else
                    faults << key + QStringLiteral(": no longer says \"") + exception
                                  + QStringLiteral("\" but showed ") + seen.Describe();
                return;
            }
            const QStringList expected = ReportedMessages(key);
            if (!expected.isEmpty()) {
                if (seen.Messages != expected || !seen.Windows.isEmpty())
                    faults << key + QStringLiteral(": expected only the messages [")
                                  + expected.join(u" | ") + QStringLiteral("] but showed ")
                                  + seen.Describe();
                return;
            }
            if (seen.StandIn || !seen.Messages.isEmpty() || (opensWindow && !seen.Anything()))
                faults << key + QStringLiteral(": ") + seen.Describe();
        };

        for (int number = 1; number <= 99; ++number) {
            if (!FindRegistryEntry(number))
                continue;
            const QString key = QStringLiteral("#%1").arg(number);
            TSeen seen = Step(mainForm, closer, recorder,
                              [number] { EnsureRegisteredForm(number); });
            QWidget *window = RegisteredForm(number);
            if (qobject_cast<TStandInForm *>(window))
                seen.StandIn = true;
            else if (!window && ExceptionMessage(key).isEmpty())
                faults << key + QStringLiteral(": no window");
            judge(key, seen, false);
        }

        const QStringList commands = MainCommands(mainForm);
        // Hidden commands are walked too (the toolbar or a setting reaches them), except those
        // that only work where the menu shows them.
        for (const QString &key : HiddenCommands) {
            const QAction *action = mainForm.findChild<QAction *>(key);
            if (!action || action->isVisible())
                faults << key + QStringLiteral(": shown although it works only in another setting");
        }
        for (const QString &key : commands) {
            if (NoWindowCommands.contains(key) || key.startsWith(u"MenuProgram")
                || HiddenCommands.contains(key))
                continue;
            bool known = true;
            const TSeen seen = Step(mainForm, closer, recorder, [&mainForm, &known, key] {
                known = mainForm.RunCommand(key);
            });
            // A menu item or button with no command behind it does nothing for the staff
            // who click it.
            if (!known) {
                faults << key + QStringLiteral(": not a command the main window knows");
                continue;
            }
            judge(key, seen, true);
            if (!mainForm.isVisible()) {
                faults << key + QStringLiteral(": closed the main window");
                break;
            }
        }
        for (const QString &fault : std::as_const(faults))
            qWarning("walk: %s", qPrintable(fault));
    });
    QVERIFY(ran);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    QStringList missing;
    for (const TException &exception : Exceptions) {
        if (!exceptionsSeen.contains(QLatin1String(exception.Key)))
            missing << QLatin1String(exception.Key);
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", ")));
}

// The keyboard never stays caught: Tab and Shift+Tab leave every list that is only read, and
// every grid whose rows are typed after its row's cells, of every window the walk reaches
// (the registered ones and those the commands open, modal ones included); Ctrl+Tab leaves
// every grid at once. And no key is dead: each key of a window's commands fires exactly one,
// where two hold it the one FiredBySharedKey writes (the day book's own before the main
// menu's), and each key that table names is still shared.
void TstWalk::tabLeavesEveryGridAndEveryKeyFires()
{
    TEngineFixture engine;
    QUIL_REQUIRE_ENGINE(engine);
    QStringList faults;
    QSet<QString> shared;
    TMessageRecorder recorder;
    const bool ran = RunProgram(engine, recorder, [&](TMainForm &mainForm) {
        TModalCloser closer;
        QApplication::setActiveWindow(&mainForm);
        CheckEveryKeyFires(&mainForm, faults, shared);
        QSet<QWidget *> looked;
        const auto lookAt = [&](QWidget *window) {
            if (looked.contains(window))
                return;
            looked.insert(window);
            try {
                CheckGridsLeaveOnTab(window, faults);
                if (window->isVisible())
                    CheckEveryKeyFires(window, faults, shared);
            } catch (const std::exception &error) {
                faults << WindowName(window) + QStringLiteral(": ")
                              + QString::fromLocal8Bit(error.what());
            }
        };
        closer.Inspect = lookAt;
        for (const QString &key : MainCommands(mainForm)) {
            if (NoWindowCommands.contains(key) || key.startsWith(u"MenuProgram")
                || HiddenCommands.contains(key) || !ExceptionMessage(key).isEmpty())
                continue;
            Step(mainForm, closer, recorder, [&mainForm, key] { mainForm.RunCommand(key); },
                 lookAt);
        }
        closer.Inspect = nullptr;
        // The registered windows no command opens, as they are: made, and not shown.
        for (int number = 1; number <= 99; ++number) {
            if (!FindRegistryEntry(number)
                || !ExceptionMessage(QStringLiteral("#%1").arg(number)).isEmpty())
                continue;
            Step(mainForm, closer, recorder, [number] { EnsureRegisteredForm(number); });
            if (QWidget *window = RegisteredForm(number))
                lookAt(window);
        }
        // A key the table names that no window shares any longer is a stale row.
        for (auto it = FiredBySharedKey.cbegin(); it != FiredBySharedKey.cend(); ++it) {
            if (!shared.contains(it.key()))
                faults << it.key() + QStringLiteral(": no longer held by two commands");
        }
        for (const QString &fault : std::as_const(faults))
            qWarning("keys: %s", qPrintable(fault));
    });
    QVERIFY(ran);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

QTEST_MAIN(TstWalk)
#include "tst_walk.moc"
