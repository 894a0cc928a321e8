/*
 * Runs the main window's commands by name, as a menu item or toolbar button would, and judges each
 * by the messages a recorder catches and by what was opened. A test builds its practice and
 * employees first, signs one on through CurrentEmployee, then creates the main form and calls
 * RunCommand. Program values, the form registry and the registered command actions are global, so
 * init and cleanup reset them around the tests. Features are numbered from zero here, while
 * AdminWith takes positions one higher.
 */
#include "signonfixture.h"

#include "data/globals.h"
#include "framework/formregistry.h"
#include "framework/standinform.h"
#include "shell/maincommands.h"
#include "shell/mainform.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolButton>
#include <QtTest>

namespace {

// Tests compare the recorded messages with this text as a whole, so a change of wording in the
// program fails them.
const QString Refusal =
    QStringLiteral("Password clearance does not allow access to this feature.");
const QString CloseAll =
    QStringLiteral("Please close all forms prior to performing this operation.");

} // namespace

// Qt Test pairs a slot with the slot of the same name ending in _data and runs it once for each
// row, with init and cleanup around every row.
class TstMainCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rights_data();
    void rights();
    void schedulerNeedsEmployees();
    void openWindowsBlockMaintenance_data();
    void openWindowsBlockMaintenance();
    void securityDisablesRefusedItems();
    void programMenusFollowPractice();
    void registeredActionRunsOnlyAfterChecks();
    void registeredActionKeepsTheCommandsOwnWork();
    void guardedWindowOpensOnlyWithItsRight_data();
    void guardedWindowOpensOnlyWithItsRight();
};

void TstMainCommands::init()
{
    ResetProgramValues();
    ResetFormRegistry();
}

// The actions registered by the tests hold references to local counters, so they must be gone
// before another test can run a command. Qt Test calls this after a failed test as well, since a
// failing QVERIFY merely returns from the test function.
void TstMainCommands::cleanup()
{
    ResetFormRegistry();
    ResetCommandActions();
}

// One row is one command run by an employee with the listed features. The last two columns give
// three outcomes: refused expects the refusal message, silent expects no message whatsoever, and
// false for both expects the command to pass its check. No row sets both to true.
void TstMainCommands::rights_data()
{
    QTest::addColumn<QString>("name");     // menu item or toolbar button
    QTest::addColumn<QString>("caption");  // caption, or hint of a toolbar button
    QTest::addColumn<QString>("shortcut");
    // Numbered from zero; rights() adds one to each before it builds the employee, so 19 here
    // becomes position 20.
    QTest::addColumn<QList<int>>("held");  // features of the signed-on employee
    QTest::addColumn<bool>("refused");     // shows the refusal
    QTest::addColumn<bool>("silent");      // refused without a message

    const QList<int> none;
    // The return type is spelled out because a plain lambda would deduce a value, and QTestData
    // cannot be copied.
    const auto row = [](const char *tag) -> QTestData & { return QTest::newRow(tag); };
    row("practice information") << "MenuPracticeFile" << "&Practice Information" << "" << none
                                << true << false;
    row("employees") << "MenuEmployees" << "Providers and &Employees" << "Ctrl+E" << none
                     << true << false;
    row("employees button") << "SpeedButtonEmployee" << "Providers and Employees" << ""
                            << none << true << false;
    // Patients is the exception to the message: without the right nothing is shown, from the menu
    // or from the toolbar.
    row("patients refuse silently") << "MenuPatients" << "&Patients" << "Ctrl+P" << none
                                    << false << true;
    row("patients button silently") << "SpeedButtonPatient" << "Patients" << "" << none << false
                                    << true;
    row("addresses") << "MenuAddresses" << "&Addresses" << "Ctrl+R" << none << true << false;
    row("addresses button") << "SpeedButtonAddress" << "Names and Addresses" << "" << none
                            << true << false;
    row("guarantors") << "MenuGuarantors" << "&Guarantors" << "Ctrl+G" << none << true << false;
    row("billing codes") << "MenuBillingCodes" << "&Billing Codes" << "Ctrl+B" << none << true
                         << false;
    row("diagnosis codes") << "MenuDiagnosisCodes" << "&Diagnosis Codes" << "Ctrl+D" << none
                           << true << false;
    row("tasks") << "MenuTasks" << "&Tasks" << "Ctrl+K" << none << true << false;
    row("transaction entry") << "MenuTransactionEntry" << "&Transaction Entry" << "Ctrl+T"
                             << none << true << false;
    row("appointments") << "MenuAppointments" << "&Appointments" << "Ctrl+Shift+A" << none
                        << true << false;
    row("reminder file") << "MenuReminderFile" << "&Reminder File" << "Ctrl+Shift+R" << none
                         << true << false;
    // Feature 19 alone is not enough. The row "print reminders with both" adds 39 and passes, so
    // the pair of rows pins down that both are asked.
    row("print reminders needs the printing right too")
        << "MenuPrintReminders" << "&Print Reminders" << "" << QList<int>{19} << true << false;
    // The employee holds 21 and is still refused, which shows that one right does not open this
    // command.
    row("electronic claims need printing too")
        << "MenuCreateClaims" << "Create Electronic &Claims" << "" << QList<int>{21} << true
        << false;
    row("statements") << "MenuStatements" << "Print &Statements" << "Ctrl+S" << none << true
                      << false;
    row("day sheet") << "MenuDaySheet" << "&Day Sheet" << "Ctrl+Shift+J" << none << true
                     << false;
    row("ledger") << "MenuLedger" << "Patient &Ledger" << "Ctrl+L" << none << true << false;
    row("insurance aging") << "MenuInsuranceAging" << "&Insurance Aging" << "" << none << true
                           << false;
    row("graph billing button") << "SpeedButtonGraph" << "Graph billing by employee" << ""
                                << none << true << false;
    row("fee schedules follow billing codes")
        << "MenuListFeeSchedules" << "&Fee Schedules" << "" << none << true << false;
    row("data encryption") << "MenuDataEncryption" << "&Data Encryption" << "" << none << true
                           << false;
    row("passwords") << "MenuPasswords" << "Passwords and &Security" << "" << none << true
                     << false;
    row("restore") << "MenuRestore" << "&Restore Data Files" << "" << none << true << false;
    row("rebuild indexes") << "MenuRebuildIndexes" << "Rebuild &Indexes" << "" << none << true
                           << false;
    // Two of the three rights are held, 44 and 50, and the refusal still comes; a check satisfied
    // by either of them would fail this row.
    row("synchronization needs all three")
        << "MenuSynchronization" << "Laptop Synchroni&zation..." << "" << QList<int>{44, 50}
        << true << false;
    row("credit cards") << "MenuCreditCard" << "Cred&it Card Processing" << "Ctrl+Z" << none
                        << true << false;
    row("backup") << "MenuBackup" << "&Backup Data Files" << "" << none << true << false;
    row("backup button") << "SpeedButtonBackup" << "Back up data files" << "" << none << true
                         << false;
    row("system date") << "MenuSystemDate" << "De&fault System Date" << "" << none << true
                       << false;
    row("language translation") << "MenuLanguageTranslation" << "Lang&uage Translation" << ""
                                << none << true << false;
    // A granted row: feature 89 becomes position 90, and the refusal must stay away. Whatever else
    // the command shows is not judged.
    row("backup granted") << "MenuBackup" << "&Backup Data Files" << "" << QList<int>{89}
                          << false << false;
    row("addresses granted") << "MenuAddresses" << "&Addresses" << "Ctrl+R" << QList<int>{7}
                             << false << false;
    row("print reminders with both") << "MenuPrintReminders" << "&Print Reminders" << ""
                                     << QList<int>{19, 39} << false << false;
    row("custom program set-up") << "MenuSetupPrograms" << "&Setup Custom Programs" << ""
                                 << none << true << false;
    // The right itself is tried in guardedWindowOpensOnlyWithItsRight, where feature 39 opens the
    // same item.
    row("audit log follows custom reports") << "MenuAuditLog" << "A&udit Log" << "" << none
                                            << true << false;
    row("SQL queries") << "MenuSQLQueries" << "SQL &Queries" << "" << none << true << false;
    row("SQL queries granted") << "MenuSQLQueries" << "SQL &Queries" << "" << QList<int>{80}
                               << false << false;
}

// Signs on JD with just the row's features, checks how the item or button presents itself, then
// runs it by name and compares the messages with the expected outcome.
void TstMainCommands::rights()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, shortcut);
    QFETCH(QList<int>, held);
    QFETCH(bool, refused);
    QFETCH(bool, silent);

    // Declared before the main form, so it is destroyed after it and the practice outlives the
    // window that uses it.
    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    QList<int> positions;
    // For the row holding 19 and 39 this gives positions 20 and 40.
    for (int feature : held)
        positions << feature + 1;
    // Someone holds Password Maintenance, so security is on.
    fixture.AddEmployee({.Code = QStringLiteral("ADM"), .Admin = AdminWith({5})});
    // For a row with no features the list is empty, and JD is an employee without any right.
    fixture.AddEmployee({.Code = QStringLiteral("JD"), .Admin = AdminWith(positions)});
    fixture.SetPracticeSecurity(true);
    // The commands check the rights of this employee, not those of ADM, who is there only so that
    // security can be on.
    CurrentEmployee = QStringLiteral("JD");

    TMainForm mainForm;
    // The prefix of the name tells where to look. For a toolbar button the caption column is
    // compared with the tooltip, and the shortcut column is not used.
    if (name.startsWith(QLatin1String("Menu"))) {
        QAction *item = mainForm.MenuItem(name);
        QVERIFY(item);
        QCOMPARE(item->text(), caption);
        // An empty string makes an empty key sequence, so rows with "" also require that the item
        // has no shortcut.
        QCOMPARE(item->shortcut(), QKeySequence(shortcut));
    } else {
        QToolButton *button = mainForm.ToolbarButton(name);
        QVERIFY(button);
        QCOMPARE(button->toolTip(), caption);
    }

    TMessageRecorder recorder;
    // True is expected for refused rows too, so the result does not tell whether the right was
    // granted; only the messages do.
    QVERIFY(mainForm.RunCommand(name));
    if (refused) {
        // Comparing the whole list also demands that the refusal comes once and that nothing
        // follows it.
        QCOMPARE(MessageTexts(recorder), QStringList{Refusal});
        QCOMPARE(recorder.Last().type, mtError);
    } else if (silent) {
        QCOMPARE(recorder.Count(), 0);
    } else {
        // A permitted command may still show messages of its own, so only the refusal is ruled
        // out.
        QVERIFY(!MessageTexts(recorder).contains(Refusal));
    }
}

// The test adds no employee, and both commands must stop with their own wording of the same
// demand. Security is not switched on here, so the message does not depend on a right.
void TstMainCommands::schedulerNeedsEmployees()
{
    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    TMainForm mainForm;
    TMessageRecorder recorder;
    QVERIFY(mainForm.RunCommand(QStringLiteral("SpeedButtonAppointment")));
    QCOMPARE(MessageTexts(recorder),
             QStringList{QStringLiteral("You must first set up at least one employee before "
                                        "accessing the scheduler.")});
    // The scheduler registers under number 4; an empty place shows that the command stopped before
    // opening it.
    QVERIFY(!RegisteredForm(4));
    // Without this the second comparison would also find the scheduler's message in the list.
    recorder.Clear();
    QVERIFY(mainForm.RunCommand(QStringLiteral("MenuPasswords")));
    QCOMPARE(MessageTexts(recorder),
             QStringList{QStringLiteral("You must first set up at least one employee before "
                                        "accessing passwords.")});
}

// The height decides whether a child window counts as open: 300 blocks a maintenance command,
// while 50 is taken as collapsed and lets it through. Restore runs even with a child of 300.
void TstMainCommands::openWindowsBlockMaintenance_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("blocked");

    QTest::newRow("rebuild indexes, open child") << "MenuRebuildIndexes" << 300 << true;
    QTest::newRow("pack data, open child") << "MenuPackData" << 300 << true;
    QTest::newRow("rebuild data, open child") << "MenuRebuildData" << 300 << true;
    QTest::newRow("encryption, open child") << "MenuDataEncryption" << 300 << true;
    QTest::newRow("collapsed child does not count") << "MenuRebuildIndexes" << 50 << false;
    QTest::newRow("restore ignores open children") << "MenuRestore" << 300 << false;
}

// Puts one child of the row's height in the MDI area, runs the command and checks both the message
// and whether a window was registered.
void TstMainCommands::openWindowsBlockMaintenance()
{
    QFETCH(QString, name);
    QFETCH(int, height);
    QFETCH(bool, blocked);

    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    TMainForm mainForm;
    mainForm.resize(1000, 800);
    mainForm.show();
    QMdiSubWindow *child = mainForm.MdiArea->addSubWindow(new QWidget);
    child->show();
    child->resize(300, height);

    TMessageRecorder recorder;
    QVERIFY(mainForm.RunCommand(name));
    if (blocked) {
        QCOMPARE(MessageTexts(recorder), QStringList{CloseAll});
        // The commands of these rows register their window under 95, so a blocked one must leave
        // that place empty.
        QVERIFY(!RegisteredForm(95));
    } else {
        QVERIFY(!MessageTexts(recorder).contains(CloseAll));
        QVERIFY(qobject_cast<TStandInForm *>(RegisteredForm(95)));
    }
}

// SetSecurity greys out what the signed-on employee may not run. JD has position 8, which is
// feature 7, the one that grants addresses in rights_data; tasks and the audit log must therefore
// be disabled.
void TstMainCommands::securityDisablesRefusedItems()
{
    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    fixture.AddEmployee({.Code = QStringLiteral("JD"), .Admin = AdminWith({8})});
    fixture.AddEmployee({.Code = QStringLiteral("ADM"), .Admin = AdminWith({5})});
    fixture.SetPracticeSecurity(true);
    CurrentEmployee = QStringLiteral("JD");

    TMainForm mainForm;
    // Called after CurrentEmployee is set, because the state of the items follows the employee
    // signed on at that moment.
    mainForm.SetSecurity();
    QVERIFY(mainForm.MenuItem(QStringLiteral("MenuAddresses"))->isEnabled());
    QVERIFY(!mainForm.MenuItem(QStringLiteral("MenuTasks"))->isEnabled());
    // The toolbar button has to follow its menu item; otherwise it would still look usable.
    QVERIFY(!mainForm.ToolbarButton(QStringLiteral("SpeedButtonTask"))->isEnabled());
    QVERIFY(!mainForm.MenuItem(QStringLiteral("MenuAuditLog"))->isEnabled());
    // An item that needs no right stays enabled for everybody.
    QVERIFY(mainForm.MenuItem(QStringLiteral("MenuExit"))->isEnabled());
}

// A custom program appears in the menu only when it has a file to run. Program 1 has a name and a
// command line, program 2 a name but a blank file, and program 3 is left as the practice has it.
void TstMainCommands::programMenusFollowPractice()
{
    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    TTable &firm = *fixture.Form().Firm;
    firm.Edit();
    firm.FieldByName(QStringLiteral("PRG_NAME1")).SetAsString(QStringLiteral("Notes"));
    firm.FieldByName(QStringLiteral("PRG_FILE1")).SetAsString(QStringLiteral("notes --new"));
    firm.FieldByName(QStringLiteral("PRG_NAME2")).SetAsString(QStringLiteral("Nothing"));
    // Three spaces count as no file, so a name alone does not bring the item up.
    firm.FieldByName(QStringLiteral("PRG_FILE2")).SetAsString(QStringLiteral("   "));
    firm.Post();

    TMainForm mainForm;
    // Comes after Post, so that the menus are built from the saved record.
    mainForm.SetProgramMenus();
    QAction *first = mainForm.MenuItem(QStringLiteral("MenuProgram1"));
    QVERIFY(first->isVisible());
    QCOMPARE(first->text(), QStringLiteral("Notes"));
    QVERIFY(!mainForm.MenuItem(QStringLiteral("MenuProgram2"))->isVisible());
    QVERIFY(!mainForm.MenuItem(QStringLiteral("MenuProgram3"))->isVisible());
}


// A registered action must not become a way round the rights: NO gets the refusal and the counter
// stays at 0, while YES reaches the action.
void TstMainCommands::registeredActionRunsOnlyAfterChecks()
{
    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    fixture.AddEmployee({.Code = QStringLiteral("ADM"), .Admin = AdminWith({5})});
    fixture.AddEmployee({.Code = QStringLiteral("NO"), .Admin = AdminWith({})});
    fixture.AddEmployee({.Code = QStringLiteral("YES"), .Admin = AdminWith({8})});
    fixture.SetPracticeSecurity(true);
    int runs = 0;
    // Registered under the menu item's name only. The toolbar button leads to the same command, so
    // the two runs by YES below bring the counter to 2.
    RegisterCommandAction(QStringLiteral("MenuAddresses"), [&runs] { ++runs; });

    TMainForm mainForm;
    TMessageRecorder recorder;
    CurrentEmployee = QStringLiteral("NO");
    QVERIFY(mainForm.RunCommand(QStringLiteral("MenuAddresses")));
    QCOMPARE(runs, 0);
    QCOMPARE(MessageTexts(recorder), QStringList{Refusal});

    // The employee changes while the main form stays, so the right has to be looked up at each run
    // and not kept from the start.
    CurrentEmployee = QStringLiteral("YES");
    QVERIFY(mainForm.RunCommand(QStringLiteral("MenuAddresses")));
    QVERIFY(mainForm.RunCommand(QStringLiteral("SpeedButtonAddress")));
    QCOMPARE(runs, 2);
    // The recorder was not cleared, so the one message is still the refusal given to NO; neither
    // run by YES added another.
    QCOMPARE(recorder.Count(), 1);
}

// A window registered for a command takes over its opening only: the command's own refusals
// and the work around the opening still run.
void TstMainCommands::registeredActionKeepsTheCommandsOwnWork()
{
    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    QStringList runs;
    // The name is captured by value because the loop variable changes with each pass; the literal
    // it points to lives on. The list is captured by reference and must outlive the actions' last
    // run.
    for (const char *name : {"MenuAppointments", "MenuRebuildIndexes", "MenuSetupPrograms"})
        RegisterCommandAction(QLatin1String(name), [&runs, name] { runs << name; });

    TMainForm mainForm;
    mainForm.resize(1000, 800);
    mainForm.show();
    TMessageRecorder recorder;
    QVERIFY(mainForm.RunCommand(QStringLiteral("SpeedButtonAppointment")));
    QCOMPARE(MessageTexts(recorder),
             QStringList{QStringLiteral("You must first set up at least one employee before "
                                        "accessing the scheduler.")});
    // The command's own demand for an employee comes before the registered action, so nothing has
    // run yet.
    QVERIFY(runs.isEmpty());
    // An employee without rights is enough here, since this test does not switch security on.
    fixture.AddEmployee({.Code = QStringLiteral("JD"), .Admin = AdminWith({})});
    recorder.Clear();
    QVERIFY(mainForm.RunCommand(QStringLiteral("MenuAppointments")));
    QCOMPARE(runs, QStringList{"MenuAppointments"});
    // The action took the place of the opening, so the scheduler's usual form must not appear as
    // well.
    QVERIFY(!RegisteredForm(4));

    QMdiSubWindow *child = mainForm.MdiArea->addSubWindow(new QWidget);
    child->show();
    child->resize(300, 300);
    QVERIFY(mainForm.RunCommand(QStringLiteral("MenuRebuildIndexes")));
    QCOMPARE(MessageTexts(recorder), QStringList{CloseAll});
    // Still the one run from the appointments: the open child stopped the rebuild before its
    // action.
    QCOMPARE(runs.size(), 1);
    child->close();
    // A closed subwindow may linger until the event loop deletes it. Deleting it at once makes
    // sure the next command finds no child in the area.
    delete child;
    recorder.Clear();
    QVERIFY(mainForm.RunCommand(QStringLiteral("MenuRebuildIndexes")));
    QCOMPARE(runs.last(), "MenuRebuildIndexes");
    QVERIFY(!RegisteredForm(95));

    // The set-up of custom programs ends by showing the practice's programs in the menu.
    TTable &firm = *fixture.Form().Firm;
    firm.Edit();
    firm.FieldByName(QStringLiteral("PRG_NAME1")).SetAsString(QStringLiteral("Notes"));
    firm.FieldByName(QStringLiteral("PRG_FILE1")).SetAsString(QStringLiteral("notes --new"));
    firm.Post();
    // The test never calls SetProgramMenus itself, so the item checked below can only have become
    // visible through the command.
    QVERIFY(mainForm.RunCommand(QStringLiteral("MenuSetupPrograms")));
    QCOMPARE(runs.last(), "MenuSetupPrograms");
    QVERIFY(mainForm.MenuItem(QStringLiteral("MenuProgram1"))->isVisible());
    // Last cleared before the second rebuild, so this covers that run and the set-up of programs.
    QCOMPARE(recorder.Count(), 0);
}

// Each row names the one feature that opens the window; the test gives YES that feature plus one
// as the position, so 80 becomes 81.
void TstMainCommands::guardedWindowOpensOnlyWithItsRight_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("feature");
    QTest::newRow("SQL queries") << "MenuSQLQueries" << 80;
    QTest::newRow("audit log") << "MenuAuditLog" << 39;
    QTest::newRow("backup") << "MenuBackup" << BackupFeature;
}

// A disabled menu item only spares a refusal: the command run past it (by its name, as a
// shortcut or another window runs it, or through its registered window) still asks the right.
void TstMainCommands::guardedWindowOpensOnlyWithItsRight()
{
    QFETCH(QString, name);
    QFETCH(int, feature);
    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    fixture.AddEmployee({.Code = QStringLiteral("ADM"), .Admin = AdminWith({5})});
    fixture.AddEmployee({.Code = QStringLiteral("NO"), .Admin = AdminWith({})});
    fixture.AddEmployee({.Code = QStringLiteral("YES"), .Admin = AdminWith({feature + 1})});
    fixture.SetPracticeSecurity(true);
    int opened = 0;
    RegisterCommandAction(name, [&opened] { ++opened; });

    TMainForm mainForm;
    TMessageRecorder recorder;
    CurrentEmployee = QStringLiteral("NO");
    QAction *item = mainForm.MenuItem(name);
    item->setVisible(true); // as an open practice shows it
    mainForm.SetSecurity();
    QVERIFY(!item->isEnabled());
    // Qt ignores a trigger on a disabled action, so this attempt gives neither a message nor an
    // opening.
    item->trigger();
    QVERIFY(mainForm.RunCommand(name));
    // The direct route through the registered action also returns true when refused. With
    // RunCommand above it makes the two refusals expected below.
    QVERIFY(RunCommandAction(name));
    QCOMPARE(opened, 0);
    QCOMPARE(MessageTexts(recorder), (QStringList{Refusal, Refusal}));

    recorder.Clear();
    CurrentEmployee = QStringLiteral("YES");
    // Needed again after the change of employee, as the item keeps the state worked out for NO
    // until then.
    mainForm.SetSecurity();
    QVERIFY(item->isEnabled());
    QVERIFY(mainForm.RunCommand(name));
    QVERIFY(RunCommandAction(name));
    // One opening by RunCommand and one by RunCommandAction; a route that skipped the action would
    // leave 1.
    QCOMPARE(opened, 2);
    QCOMPARE(recorder.Count(), 0);
}

// Supplies main with a QApplication. The moc output is included after it because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TstMainCommands)
#include "tst_maincommands.moc"
