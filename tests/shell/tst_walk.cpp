#include "../../app/registerforms.h"
#include "../data/engine/enginefixture.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/formregistry.h"
#include "framework/mdichildform.h"
#include "framework/messagerecorder.h"
#include "framework/standinform.h"
#include "shell/mainform.h"
#include "shell/quilprax.h"
#include "shell/signonform.h"
#include "shell/standingforms.h"
#include "testpaths.h"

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
#include <QSet>
#include <QTemporaryDir>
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

void TouchFile(const QString &path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write("*\r\n");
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

private:
    TSeen *Seen = nullptr;

    void CloseModal()
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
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
           const std::function<void()> &step)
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

} // namespace

class TstWalk : public QObject
{
    Q_OBJECT

private slots:
    void everyWindowAndCommandIsReached();
};

void TstWalk::everyWindowAndCommandIsReached()
{
    TEngineFixture engine;
    QUIL_REQUIRE_ENGINE(engine);
    QTemporaryDir dataDir;
    QTemporaryDir programDir;
    const QDir built(TestProgramDir());
    for (const QString &name : built.entryList(QDir::Files))
        QFile::copy(built.filePath(name), programDir.filePath(name));
    const QString dataRoot = engine.IsPostgres() ? dataDir.path() : engine.Params().DataRoot;
    TouchFile(dataRoot + QStringLiteral("/MED.SET"));

    TStartupEnvironment environment;
    environment.Arguments = {QStringLiteral("ENGLISH"), QStringLiteral("PATH=") + dataRoot};
    if (engine.IsPostgres()) {
        environment.Arguments << QStringLiteral("CLIENTSERVER");
        environment.Connection = engine.Params();
    }
    environment.ProgramFolder = programDir.path() + QLatin1Char('/');
    environment.ScreenWidth = 1024;
    environment.RegisterForms = RegisterEveryLibrary;

    QStringList faults;
    QSet<QString> exceptionsSeen;
    bool loopRan = false;
    TMessageRecorder recorder;
    recorder.Answer(mrOk); // create the practice's data files
    environment.MessageLoop = [&](TMainForm &mainForm) {
        loopRan = true;
        AddEmployeeWithEveryRight();
        SetCardServer();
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

        // The command table, as the menu bar and the toolbar show it.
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
        // Hidden commands are walked too (the toolbar or a setting reaches them), except those
        // that only work where the menu shows them.
        for (const QString &key : HiddenCommands) {
            const QAction *action = mainForm.findChild<QAction *>(key);
            if (!action || action->isVisible())
                faults << key + QStringLiteral(": shown although it works only in another setting");
        }
        for (const QString &key : std::as_const(commands)) {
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
        mainForm.CloseWithoutAsking = true;
        return 0;
    };
    QCOMPARE(quilprax(environment), 0);
    QVERIFY(loopRan);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    QStringList missing;
    for (const TException &exception : Exceptions) {
        if (!exceptionsSeen.contains(QLatin1String(exception.Key)))
            missing << QLatin1String(exception.Key);
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", ")));
}

QTEST_MAIN(TstWalk)
#include "tst_walk.moc"
