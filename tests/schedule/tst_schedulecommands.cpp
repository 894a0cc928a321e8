/*
 * Runs the appointments command through a real TMainForm, with employees and appointments supplied
 * by TSignOnFixture, and drives the day book it opens with key presses. The last test needs
 * neither and works a TApptRepeatForm directly against a local rule and date edit. The tests share
 * process-wide state: the date clock, the form registry, the command actions, DefaultProvider,
 * CurrentEmployee and ScheduleForm. init() and cleanup() reset part of it, and a test sets the
 * rest before it runs the command. Forms have to be registered and employees added before the
 * command can open a book. Message and dialog recorders are created ahead of the steps whose
 * output they count.
 */
#include "../shell/signonfixture.h"

#include "data/globals.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/maskedit.h"
#include "framework/dialogseam.h"
#include "framework/messagerecorder.h"
#include "data/tableservices.h"
#include "schedule/apptrepeatform.h"
#include "schedule/scheduleform.h"
#include "schedule/scheduleforms.h"
#include "shell/maincommands.h"
#include "shell/mainform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QtTest>

namespace {

// 15 January 2008, the book's windows registered, and Ann Reyes (DRA) to book.
void StartBookOfAnn(TSignOnFixture &fixture)
{
    // The clock is global and outlives this call, so "today" stays 15 January for the rest of the
    // test, until cleanup() takes the clock away again.
    SetDateClock([] { return QDate(2008, 1, 15); });
    RegisterScheduleForms();
    fixture.AddEmployee({.Code = "DRA", .FirstName = "Ann", .LastName = "Reyes"});
}

} // namespace

// Activities › "&Appointments" opens the day book; the repeat window's show and OK steps.
class TstScheduleCommands : public QObject
{
    Q_OBJECT

    // The book opened by its command in the main window shown and active, as staff open it.
    static void OpenBookInMainWindow(TMainForm &mainForm)
    {
        // The order matters: key presses and focus checks need a window that is exposed and
        // active, and the book opens inside it. A QVERIFY that fails here returns from this helper
        // alone, so callers have to check QTest::currentTestFailed() before they touch
        // ScheduleForm.
        mainForm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainForm));
        QApplication::setActiveWindow(&mainForm);
        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuAppointments")));
        QVERIFY(ScheduleForm);
    }

private slots:
    // Qt Test calls this before each test function and each data row. The fixed date format is
    // what lets the tests compare texts such as "01/15/2008".
    void init()
    {
        ResetFormRegistry();
        ResetCommandActions();
        ShortDateFormat = QStringLiteral("MM/dd/yyyy");
    }
    // Runs after the test function has returned, even when a failed check ended it early, so a
    // book may still be open here. By then the test's own fixture and main form have been
    // destroyed.
    void cleanup()
    {
        if (ScheduleForm) {
            ScheduleForm->Book.Close();
            delete ScheduleForm;
        }
        SetDateClock({});
        ResetFormRegistry();
        ResetCommandActions();
    }

    void appointmentsOpensTheDayBook()
    {
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        // StartBookOfAnn() is not used because it adds an employee, and the first half of this
        // test needs a practice with none.
        SetDateClock([] { return QDate(2008, 1, 15); });
        RegisterScheduleForms();
        TMainForm mainForm;
        TMessageRecorder recorder;

        // Without employees the command refuses before the book is made.
        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuAppointments")));
        // RunCommand() returns true for a refusal as well, so the message and the null
        // ScheduleForm are what prove that no book was opened.
        QCOMPARE(recorder.Last().text, QStringLiteral("You must first set up at least one "
                                                      "employee before accessing the "
                                                      "scheduler."));
        QVERIFY(!ScheduleForm);

        fixture.AddEmployee({.Code = "DRA", .FirstName = "Ann", .LastName = "Reyes"});
        fixture.AddEmployee({.Code = "DRB", .FirstName = "Bo", .LastName = "Lund"});
        // DRB is second in code order, so a book that opens on Bo Lund must have followed
        // DefaultProvider and not simply taken the first employee.
        DefaultProvider = QStringLiteral("DRB");
        // Drops the refusal message, so that the count of 0 at the end covers the second run
        // alone.
        recorder.Clear();
        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuAppointments")));
        QVERIFY(ScheduleForm);
        QVERIFY(!ScheduleForm->isHidden());
        // Dates are held as year * 10000 + month * 100 + day: 2008, 1 and 15 give 20080115.
        QCOMPARE(ScheduleForm->CurrentDate, 20080115);
        QCOMPARE(ScheduleForm->CurrentEmployee, QStringLiteral("DRB"));
        QCOMPARE(ScheduleForm->EditEmployee->text(), QStringLiteral("Bo Lund"));
        QCOMPARE(ScheduleForm->Book.SlotCount, 49);
        QCOMPARE(recorder.Count(), 0);
    }

    // The rows spell out an order of choice: the default provider if there is such an employee,
    // then the signed-on employee if scheduled, then the first scheduled employee. With "GONE" and
    // "DRB" the first step finds nobody and the second gives DRB; with "FRONT", who keeps no
    // schedule, the choice falls through to DRA.
    void bookOpensOnTheSignedOnProvider_data()
    {
        QTest::addColumn<QString>("defaultProvider");
        QTest::addColumn<QString>("signedOn");
        QTest::addColumn<QString>("opened");
        QTest::newRow("the signed-on provider's own book") << "" << "DRA" << "DRA";
        QTest::newRow("the default provider first") << "DRB" << "DRA" << "DRB";
        QTest::newRow("an unscheduled signed-on employee") << "" << "FRONT" << "DRA";
        QTest::newRow("an unknown default provider") << "GONE" << "DRB" << "DRB";
        QTest::newRow("nobody signed on") << "" << "" << "DRA";
    }
    void bookOpensOnTheSignedOnProvider()
    {
        QFETCH(QString, defaultProvider);
        QFETCH(QString, signedOn);
        QFETCH(QString, opened);
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        RegisterScheduleForms();
        TMainForm mainForm;
        // ADMINISTRATOR comes first in code order and keeps no schedule.
        for (const char *code : {"ADMINISTRATOR", "DRA", "DRB", "FRONT"})
            fixture.AddEmployee({.Code = code, .FirstName = code, .LastName = code});
        // Sets SCHEDULE by code: DRA and DRB get true, ADMINISTRATOR and FRONT false. This has to
        // be stored before the command runs, since the choice of book depends on it.
        TTable &employees = fixture.Employee();
        for (employees.First(); !employees.Eof(); employees.Next()) {
            const QString code = employees.FieldByName("EMPLOYEE").AsString().trimmed();
            employees.Edit();
            employees.FieldByName("SCHEDULE").SetAsBoolean(code.startsWith(u"DR"));
            employees.Post();
        }
        DefaultProvider = defaultProvider;
        // This is the global for who is signed on; the member of the same name on ScheduleForm,
        // checked below, is the employee whose book is showing.
        CurrentEmployee = signedOn;
        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuAppointments")));
        QVERIFY(ScheduleForm);
        QCOMPARE(ScheduleForm->CurrentEmployee.trimmed(), opened);
        // cleanup() leaves this global alone, so a row's value such as "GONE" would otherwise
        // remain set after the test.
        DefaultProvider.clear();
    }

    // The book's keys are its own while it has the focus, those the main menu also holds
    // (Ctrl+P, Ctrl+F, Ctrl+D, Shift+Ctrl+V) included: an appointment cut with
    // Shift+Ctrl+X goes to another time with Shift+Ctrl+V. Tab leaves the grid.
    void theBooksKeysAreItsOwn()
    {
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        StartBookOfAnn(fixture);
        // The appointment to be cut and pasted must be in the table before the book opens. It
        // names no patient, which the Ctrl+P step further down relies on.
        AddThroughOwnCursor(*fixture.Form().Appt,
                            {{"EMPLOYEE", "DRA"}, {"RESOURCES", "DRA,"},
                             {"DATE", QDate(2008, 1, 15)}, {"TIME", 900}, {"LENGTH", 15},
                             {"DESC", "Checkup"}, {"REPEAT", 0}});
        TMainForm mainForm;
        TMessageRecorder messages;
        TDialogRecorder dialogs;
        OpenBookInMainWindow(mainForm);
        if (QTest::currentTestFailed())
            return;
        QTableWidget *grid = ScheduleForm->DrawGrid1;
        // Book slots count from 1 and grid rows from 0, so a time found in slot 5 is row 4. A time
        // without a slot gives -1.
        const auto rowOf = [](int time) {
            for (int r = 1; r <= ScheduleForm->Book.SlotCount; ++r)
                if (ScheduleForm->Book.DaySlots[size_t(r)].Time == time)
                    return r - 1;
            return -1;
        };
        // Focus is set again for every press, because the command run by the previous key may have
        // moved it.
        const auto press = [grid](int row, Qt::Key key, Qt::KeyboardModifiers modifiers) {
            grid->setFocus();
            grid->setCurrentCell(row, 0);
            QTest::keyClick(grid, key, modifiers);
        };
        // Reads the table through a cursor of its own, so it reports what is stored and not what
        // the grid displays. It returns one time per matching record, so a paste that left the old
        // record behind would show up as two entries.
        const auto stored = [&fixture] {
            QList<int> times;
            TTable appts;
            CloneTableSettings(appts, *fixture.Form().Appt);
            appts.Open();
            for (appts.First(); !appts.Eof(); appts.Next())
                if (appts.FieldByName("DESC").AsString().trimmed() == u"Checkup")
                    times << int(appts.FieldByName("TIME").AsInteger());
            return times;
        };
        const Qt::KeyboardModifiers shiftCtrl = Qt::ShiftModifier | Qt::ControlModifier;

        // The cut removes the record at once: the list is already empty before anything is pasted.
        press(rowOf(900), Qt::Key_X, shiftCtrl);
        QCOMPARE(stored(), QList<int>());
        press(rowOf(1000), Qt::Key_V, shiftCtrl);
        QCOMPARE(stored(), QList<int>({1000}));
        QCOMPARE(messages.Count(), 0);

        // Go to Patient on an appointment without one says so.
        press(rowOf(1000), Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(dialogs.Count(), 0);
        press(rowOf(1000), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(dialogs.Dialogs().last().className, QStringLiteral("TSearchFreeApptForm"));
        // The second dialog is checked merely to be something other than the free-time search,
        // which proves that Ctrl+D is not handled as Ctrl+F.
        press(rowOf(1000), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(dialogs.Count(), 2);
        QVERIFY(dialogs.Dialogs().last().className != u"TSearchFreeApptForm");

        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Tab);
        QVERIFY(!grid->hasFocus());
        // Closes the book while the fixture still exists; cleanup() would come after the fixture's
        // destruction.
        ScheduleForm->Book.Close();
    }

    // Ctrl+Home is the book's "Today", but a cell being typed into takes it for its caret; a
    // key the cell does not take (Ctrl+F) is still the book's, and out of the cell Ctrl+Home
    // goes back to today. The book keeps its keys on its own window: the application's
    // filters see them first.
    void aCellEditorKeepsCtrlHome()
    {
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        StartBookOfAnn(fixture);
        {
            // Slots are typed into in place where the practice locks the day being booked.
            TPracticeOptionSet options;
            // The option text is padded to its full length first, so that index 53 exists even
            // when a shorter text was loaded. It is saved before the book opens.
            options.Load();
            QString text = options.Options().leftJustified(TPracticeOptionSet::Length, u' ');
            text[53] = u'D';
            options.SetOptions(text);
            QVERIFY(options.Save());
        }
        // Counts Home presses as they pass the application's filters. An ignored key press is
        // offered to the parent widgets in turn and passes the filter again each time; comparing
        // with the focus widget keeps that from counting twice. Returning false lets the event go
        // on to its target.
        struct TProbe : QObject
        {
            int HomePresses = 0;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::KeyPress && watched == QApplication::focusWidget()
                    && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Home)
                    ++HomePresses;
                return false;
            }
        } probe;
        qApp->installEventFilter(&probe);
        // Takes the filter off on every way out, including the early return of a failed check, and
        // before the probe itself is destroyed.
        const auto removeProbe = qScopeGuard([&probe] { qApp->removeEventFilter(&probe); });
        TMainForm mainForm;
        TMessageRecorder messages;
        TDialogRecorder dialogs;
        OpenBookInMainWindow(mainForm);
        if (QTest::currentTestFailed())
            return;
        QTableWidget *grid = ScheduleForm->DrawGrid1;
        grid->setFocus();
        // Moves the book a month on, from 20080115 to 20080215. If the book were already on today,
        // a Ctrl+Home wrongly taken as "Today" would change nothing and go unnoticed.
        QTest::keyClick(grid, Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(ScheduleForm->CurrentDate, 20080215);
        grid->setFocus();
        grid->setCurrentCell(4, 1);
        grid->editItem(grid->item(4, 1));
        auto *editor = grid->findChild<QLineEdit *>();
        QVERIFY(editor && editor->hasFocus());
        // Typing leaves the caret at position 6, after "Recall", so finding it at 0 after
        // Ctrl+Home shows that the cell editor acted on the key.
        QTest::keyClicks(editor, QStringLiteral("Recall"));

        QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(editor->cursorPosition(), 0);
        QVERIFY(editor->hasFocus());
        QCOMPARE(editor->text(), QStringLiteral("Recall"));
        // The unchanged date shows that the book did not take the key, and the unchanged row that
        // the grid did not either.
        QCOMPARE(ScheduleForm->CurrentDate, 20080215);
        QCOMPARE(grid->currentRow(), 4);
        QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(dialogs.Dialogs().last().className, QStringLiteral("TSearchFreeApptForm"));

        // Escape ends the edit and gives the focus back to the grid, so the next Ctrl+Home starts
        // outside a cell.
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(grid->hasFocus());
        QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(ScheduleForm->CurrentDate, 20080115);
        // One press in the editor and one in the grid. Qt runs the latest installed filter first
        // and the book opened after the probe, so a book that took the key at application level
        // would leave this count short.
        QCOMPARE(probe.HomePresses, 2);
        QCOMPARE(messages.Count(), 0);
        ScheduleForm->Book.Close();
    }

    // The window works on the rule and the date edit through pointers: showing it loads its fields
    // from them, and an accepted OK writes back to them.
    void repeatWindowShowAndOk()
    {
        TApptRepeatForm window;
        QLineEdit detailDate;
        detailDate.setText(QStringLiteral("01/15/2008"));
        TRepeatAppt rule;
        window.DetailRule = &rule;
        window.DetailDateEdit = &detailDate;

        // A plain appointment: None, the appointment's day, no end, every 1.
        window.FormShow();
        QVERIFY(window.RadioKind[0]->isChecked());
        QCOMPARE(window.EditStartDate->text(), QStringLiteral("01/15/2008"));
        QCOMPARE(DateEditText(window.EditEndDate), BlankDate);
        QCOMPARE(window.EditEvery->text(), QStringLiteral("1"));
        // isHidden() is used because the window has not been shown yet; isVisible() would be false
        // for any child at this point, whatever its own state.
        QVERIFY(window.PanelTemplate->isHidden());

        rule.Slot.RepeatKind = RepeatWeekly;
        rule.Frequency = 2;
        rule.StartDate = 20080107;
        rule.WeekdayFlags[1] = true;
        window.TemplateMode = true;
        // Showing the window loads it afresh, so the start date changes from the appointment's
        // 01/15/2008 to the rule's 01/07/2008.
        window.show();
        QVERIFY(window.GroupBoxWeekdays->isVisible());
        QVERIFY(window.CheckBoxWeekday[1]->isChecked());
        QVERIFY(!window.CheckBoxWeekday[2]->isChecked());
        QCOMPARE(window.LabelUnit->text(), QStringLiteral("Week(s)"));
        QVERIFY(window.ComboBoxBy->isHidden());
        QCOMPARE(window.windowTitle(), QStringLiteral("Appointment Template"));
        QVERIFY(window.PanelTemplate->isVisible());
        QCOMPARE(window.EditStartDate->text(), QStringLiteral("01/07/2008"));

        // The bad frequency is entered together with the bad end date. The refusal must leave
        // Frequency at 2 and weekday 3 unset, which shows that the dates are checked before
        // anything is written to the rule.
        window.EditEvery->setText(QStringLiteral("x"));
        window.EditEndDate->setText(QStringLiteral("02/30/2008"));
        window.CheckBoxWeekday[3]->setChecked(true);
        window.CheckBoxBlock->setChecked(true);
        window.EditVisitType->setText(QStringLiteral("NEW"));
        {
            // A text that is no date is refused with its message; the rule stays as it was.
            TMessageRecorder messages;
            QVERIFY(!window.BitBtnOKClick());
            QCOMPARE(messages.Last().text, QStringLiteral("'02/30/2008' is not a valid date"));
            QCOMPARE(window.ResultCode, 0);
            QCOMPARE(rule.Frequency, 2);
            QVERIFY(!rule.WeekdayFlags[3]);
        }
        // An empty end date is accepted and stored as 0, meaning no end. The "x" is still in place
        // and does not block OK; it is stored as a frequency of 0.
        window.EditEndDate->clear();
        QVERIFY(window.BitBtnOKClick());
        QCOMPARE(window.ResultCode, 13);
        QCOMPARE(rule.Frequency, 0);
        QCOMPARE(rule.EndDate, 0);
        QCOMPARE(rule.StartDate, 20080107);
        QCOMPARE(detailDate.text(), QStringLiteral("01/07/2008"));
        QVERIFY(rule.WeekdayFlags[3]);
        QVERIFY(rule.Block);
        QCOMPARE(rule.VisitType, QStringLiteral("NEW"));

        // Monthly shows "By"; an empty start day clears the detail's date.
        window.SelectKind(RepeatMonthly);
        QVERIFY(window.ComboBoxBy->isVisible());
        QVERIFY(window.GroupBoxWeekdays->isHidden());
        // The stored value is the list index plus one: index 1 gives RepeatOn 2.
        window.ComboBoxBy->setCurrentIndex(1);
        window.EditStartDate->clear();
        QVERIFY(window.BitBtnOKClick());
        QCOMPARE(rule.Slot.RepeatKind, RepeatMonthly);
        QCOMPARE(rule.RepeatOn, 2);
        QCOMPARE(rule.StartDate, 0);
        QVERIFY(detailDate.text().isEmpty());
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because a Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TstScheduleCommands)
#include "tst_schedulecommands.moc"
