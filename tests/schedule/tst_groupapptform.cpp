/*
 * Drives the schedule's forms in process by setting their fields and calling their click handlers,
 * then checks the widgets and reads the employee and appointment tables back. Message boxes and
 * modal dialogs are answered by recorders, whose answers have to be queued before the command that
 * asks for them. The forms are global pointers filled by EnsureRegisteredForm, so init() registers
 * them against a started fixture and cleanup() deletes them before that fixture stops. Function
 * hooks such as PickEmployee, PickDay and OpenBillingWindow take the place of the windows a user
 * would pick from.
 */
#include "groupfixture.h"

#include "data/optionset.h"
#include "framework/dialogseam.h"
#include "framework/messagerecorder.h"
#include "patients/patientledger.h"
#include "schedule/apptdetailform.h"
#include "schedule/apptdialogs.h"
#include "schedule/apptexceptform.h"
#include "schedule/apptrepeatform.h"
#include "schedule/groupapptform.h"
#include "schedule/monthcalendar.h"
#include "schedule/resourceform.h"
#include "schedule/scheduleforms.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

// The group schedule's window and the appointment book's dialogs: set-up and close with the
// saved group, the refresh, the commands that open other windows, the schedule options
// window and the date, paste, exceptions and planner dialogs.

namespace {

// Queues a handler for a detail window that would otherwise wait for a user. It passes on
// detail.result(), so the button handler called inside step decides how the dialog ended. The cast
// is unchecked: the dialog that consumes this answer has to be a TApptDetailForm. Locals that step
// captures by reference must live until the dialog has run.
void AnswerDetail(TDialogRecorder &dialogs, std::function<void(TApptDetailForm &)> step)
{
    dialogs.Answer([step](QDialog &dialog) {
        auto &detail = static_cast<TApptDetailForm &>(dialog);
        step(detail);
        return detail.result();
    });
}

} // namespace

class TstGroupApptForm : public QObject
{
    Q_OBJECT

    TGroupFixture m_fx;

    // Writes the group straight into the employee rows, so it has to run before OpenGroup reads
    // them. Positions start at 1: for {"C", "A", "B"} with {120, 200, 150}, A gets GROUP 2 and
    // GROUPWIDTH 200. widths needs an entry for each code, since at() does not allow an index past
    // the end.
    void SaveGroup(const QStringList &codes, const QList<int> &widths)
    {
        for (int i = 0; i < codes.size(); ++i)
            m_fx.SetResource(codes.at(i), {{"GROUP", i + 1}, {"GROUPWIDTH", widths.at(i)}});
    }

    // CurrentDate is set before FormSetup so that the set-up already reads the wanted day.
    // IsActive is replaced because the timer's refresh depends on it and a test run cannot count
    // on its window having the focus. It can be called again after the form was closed, which
    // setupAndCloseKeepTheGroup does.
    TGroupApptForm *OpenGroup(int day = TGroupFixture::GroupDay)
    {
        EnsureRegisteredForm(61);
        GroupApptForm->CurrentDate = day;
        GroupApptForm->FormSetup();
        GroupApptForm->IsActive = [] { return true; };
        return GroupApptForm;
    }

    // The codes in column order. Entry 0 of GroupEmployees belongs to grid column 1, because
    // column 0 holds the times.
    QStringList Columns(TGroupApptForm *form)
    {
        QStringList codes;
        for (const TGroupEmployee &employee : form->Group.GroupEmployees)
            codes << employee.Code;
        return codes;
    }

    // The schedule options on the employee's row, put into edit as the day book does.
    static TResourceForm *OpenOptions(TTable &row, const QString &code)
    {
        CloneTableSettings(row, *FileForm->Employee);
        row.SetIndexName(QStringLiteral("EMPLOYEE"));
        row.Open();
        // The caller has to test for null: an unknown code leaves no row to edit, and no form is
        // opened.
        if (!row.FindKey({code}))
            return nullptr;
        row.Edit();
        EnsureRegisteredForm(18);
        // The form keeps a pointer to the caller's table and lives on until cleanup(), so the
        // tests set Resource back to nullptr before their local table goes out of scope.
        ResourceForm->Resource = &row;
        ResourceForm->FormShow();
        return ResourceForm;
    }

    // The result is 0 when no cell in the column has this description; row 0 is the heading, so a
    // found appointment gives 1 or more.
    int Row(TGroupApptForm *form, int column, const QString &desc)
    {
        return RowOf(form->Group, column, desc);
    }

private slots:
    // Runs before each test function and each data row. Without a database the test is skipped
    // rather than failed. The forms must be registered here, before a test asks for one by number.
    void init()
    {
        if (!m_fx.Start())
            QSKIP(qPrintable(m_fx.Practice->Unavailable()));
        RegisterScheduleForms();
    }
    // The group and book forms are tested for null because many tests open just one of them;
    // deleting a null pointer does nothing, so the other forms need no test. The forms go before
    // m_fx.Stop() because they work on the fixture's tables. Day locks and the security switch are
    // global and are turned off so that they do not carry over into the next test.
    void cleanup()
    {
        if (GroupApptForm) {
            GroupApptForm->close();
            delete GroupApptForm;
        }
        if (ScheduleForm) {
            ScheduleForm->Book.Close();
            delete ScheduleForm;
        }
        delete ResourceForm;
        delete GotoDateForm;
        delete ApptPasteForm;
        delete PrintPlannerPageForm;
        TScheduleFixture::SetDayLocks(false);
        SetPracticeSecuritySwitch(false);
        m_fx.Stop();
    }

    // Checks both directions: the saved order and widths arrive in the grid, and a width changed
    // in the grid is written back when the form closes.
    void setupAndCloseKeepTheGroup()
    {
        SaveGroup({"C", "A", "B"}, {120, 200, 150});
        TGroupApptForm *form = OpenGroup();
        QCOMPARE(Columns(form), QStringList({"C", "A", "B"}));
        QCOMPARE(form->DrawGrid1->columnCount(), 4);
        QCOMPARE(form->DrawGrid1->columnWidth(0), 75);
        QCOMPARE(form->DrawGrid1->columnWidth(1), 120);
        QCOMPARE(form->DrawGrid1->columnWidth(2), 200);
        QCOMPARE(form->DrawGrid1->columnWidth(3), 150);
        QVERIFY(form->GroupWidthsSaved);
        QVERIFY(form->TimerRunning());
        QCOMPARE(form->Timer1->interval(), 10000);
        QCOMPARE(form->Calendar->Edit1->text(), QStringLiteral("March"));
        // A second set-up on the same form must not add the check-in entry to the popup menu
        // again.
        form->FormSetup();
        QCOMPARE(form->PopupMenu1->findChildren<QAction *>("PopupPatientCheckin").size(), 1);

        // Grid column 2 is the second employee of C, A, B, so the new width belongs to A. Closing
        // has to store 222 in A's row and leave its GROUP at 2.
        form->DrawGrid1->setColumnWidth(2, 222);
        form->close();
        QVERIFY(!form->TimerRunning());
        QCOMPARE(KeyedRow(*FileForm->Employee, "EMPLOYEE", {"A"})["GROUPWIDTH"].toInt(), 222);
        QCOMPARE(KeyedRow(*FileForm->Employee, "EMPLOYEE", {"A"})["GROUP"].toInt(), 2);

        // Viewing all employees shows every scheduled one in code order.
        form = OpenGroup();
        form->MenuViewAllEmployeesClick();
        QCOMPARE(Columns(form).first(), QStringLiteral("A"));
        // DRB was not in the saved group, so finding it shows that the view went beyond the group.
        QVERIFY(Columns(form).contains("DRB"));
    }

    // The appointment is added behind the form's back, so a timer tick is what can bring it into
    // the grid. Timer1Timer is called directly, which avoids waiting for the 10 second interval.
    // The tick with IsActive false must leave the grid as it was.
    void refreshOnlyWhileActive()
    {
        SaveGroup({"A"}, {100});
        TGroupApptForm *form = OpenGroup();
        m_fx.AddAt("A", 900, 15, "Booked elsewhere");
        form->IsActive = [] { return false; };
        form->Timer1Timer();
        QCOMPARE(Row(form, 1, "Booked elsewhere"), 0);
        form->IsActive = [] { return true; };
        form->Timer1Timer();
        QVERIFY(Row(form, 1, "Booked elsewhere") > 0);
    }

    void employeesOfTheGroup()
    {
        SaveGroup({"A", "B", "C"}, {100, 100, 100});
        TGroupApptForm *form = OpenGroup();
        // Column 2 is B, so removing it leaves A and C. The column has to be selected again before
        // the next command, and this time it is C.
        form->SelectCell(2, 1);
        form->MenuRemoveEmployeeClick();
        QCOMPARE(Columns(form), QStringList({"A", "C"}));
        form->SelectCell(2, 1);
        form->PickEmployee = [](QString &code) {
            code = QStringLiteral("DRB");
            return true;
        };
        // The picked employee goes in before the selected column: with C selected in A, C the
        // result is A, DRB, C.
        form->MenuAddEmployeeClick();
        QCOMPARE(Columns(form), QStringList({"A", "DRB", "C"}));
        QCOMPARE(form->DrawGrid1->columnCount(), 4);

        TMessageRecorder messages;
        // The button asks first, and No keeps the three columns. The menu command below clears
        // without a question, so the message count stays at 1, and the single column left is the
        // one for the times.
        messages.Answer(mrNo);
        form->SpeedButtonClearClick();
        QCOMPARE(messages.Last().text, QStringLiteral("Clear all schedules from view?"));
        QCOMPARE(Columns(form).size(), 3);
        form->MenuClearEmployeesClick();
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(Columns(form).size(), 0);
        QCOMPARE(form->DrawGrid1->columnCount(), 1);
    }

    // The right is tested before the patient. The selected cell has no patient at all, yet
    // NORIGHTS gets the clearance message; DESK, whose feature list holds 6, passes that test and
    // is then told that no patient is selected.
    void patientCommandsNeedRightAndPatient()
    {
        SaveGroup({"A"}, {100});
        m_fx.AddAt("A", 800, 15, "No patient");
        AddEmployeeWithFeatures(*FileForm->Employee, "NORIGHTS", {});
        AddEmployeeWithFeatures(*FileForm->Employee, "DESK", {6});
        SetPracticeSecuritySwitch(true);
        TGroupApptForm *form = OpenGroup();
        // The cell is selected once and stays selected while CurrentEmployee changes, so the
        // differing messages come from the employee alone.
        form->SelectCell(1, Row(form, 1, "No patient"));
        TMessageRecorder messages;
        CurrentEmployee = QStringLiteral("NORIGHTS");
        form->MenuGotoPatientClick();
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Password clearance does not allow access to this feature."));
        form->PopupPatientCheckinClick();
        // The text would be the same as the one before, so the count is what shows that the
        // check-in was refused with a message of its own.
        QCOMPARE(messages.Count(), 2);
        CurrentEmployee = QStringLiteral("DESK");
        form->MenuGotoPatientClick();
        QCOMPARE(messages.Last().text, QStringLiteral("No patient selected in appointment detail."));
        form->PopupPatientCheckinClick();
        QCOMPARE(messages.Last().text, QStringLiteral("No patient selected in appointment detail."));
    }

    // A single appointment takes the status directly, while a repeating one is changed through the
    // detail window, which has to ask whether the change is for the master. Daily starts on 1
    // March and repeats each day, so it also shows on the group's day.
    void statusOfARepeatGoesThroughTheDetail()
    {
        SaveGroup({"A"}, {100});
        const qint64 single = m_fx.AddAt("A", 800, 15, "Single");
        m_fx.AddAt("A", 900, 15, "Daily", {{"REPEAT", 1}, {"FREQUENCY", 1},
                                           {"DATE", QDate(2008, 3, 1)}});
        TGroupApptForm *form = OpenGroup();
        form->SelectCell(1, Row(form, 1, "Single"));
        form->SetStatus(StatusSignedIn);
        QCOMPARE(m_fx.Row(single, {"STATUS"})["STATUS"].toInt(), 1);

        // The detail window opens on the master with the status preset and saves it without
        // staying on screen; Yes to its repeating question changes the master.
        TDialogRecorder dialogs;
        TMessageRecorder messages;
        messages.Answer(mrYes);
        form->SelectCell(1, Row(form, 1, "Daily"));
        // The record number is read before the command, because the lookup by cell depends on what
        // the grid shows at that moment.
        const qint64 master = form->Group.Cell(1, Row(form, 1, "Daily")).RecNo;
        form->SetStatus(StatusSignedIn);
        QCOMPARE(dialogs.Count(), 0);
        QCOMPARE(m_fx.Row(master, {"STATUS"})["STATUS"].toInt(), 1);
        QCOMPARE(form->Group.Cell(1, Row(form, 1, "Daily")).Status, 1);
        // The detour through the detail must leave the form as it was: the refresh timer runs
        // again and no status is left pending for a later opening of the detail.
        QVERIFY(form->TimerRunning());
        QCOMPARE(form->PendingStatus, 0);
    }

    // The Billing button closes the detail, and the group form then opens the billing window
    // through the OpenBillingWindow hook. The test catches the request instead of opening a
    // window. BILLER's features 6 and 13 are needed because the security switch is on.
    void billingAfterTheDetail()
    {
        SaveGroup({"A"}, {100});
        m_fx.Add(*FileForm->Patient, {{"CODE", "P1"}, {"LASTNAME", "Doe"}, {"FIRSTNAME", "Jo"}});
        AddEmployeeWithFeatures(*FileForm->Employee, "BILLER", {6, 13});
        SetPracticeSecuritySwitch(true);
        CurrentEmployee = QStringLiteral("BILLER");
        SystemDate = QDateTime(QDate(2008, 3, 5), QTime(9, 0));
        TBillRequest opened;
        int calls = 0;
        const auto saved = OpenBillingWindow;
        // The hook is global and this lambda refers to locals of the test, so it has to be put
        // back before the function returns.
        OpenBillingWindow = [&](const TBillRequest &request) {
            opened = request;
            ++calls;
        };
        TGroupApptForm *form = OpenGroup();
        // No appointment was added for this day, so row 3 is a free cell and the detail creates a
        // new appointment.
        form->SelectCell(1, 3);
        TDialogRecorder dialogs;
        AnswerDetail(dialogs, [&](TApptDetailForm &detail) {
            detail.EditDesc->setText(QStringLiteral("Visit"));
            detail.MaskEditPatient->setText(QStringLiteral("P1"));
            detail.BitBtnBillingClick();
        });
        form->MenuEditAppointmentDetailClick();
        OpenBillingWindow = saved;
        QCOMPARE(calls, 1);
        QCOMPARE(opened.PatientCode, QStringLiteral("P1"));
        QCOMPARE(opened.DateText, QStringLiteral("03/05/2008"));
        // The appointment has to be saved and visible in the grid as well, and the timer running
        // again, although the detail was left through Billing and not through OK.
        QVERIFY(Row(form, 1, "Visit") > 0);
        QVERIFY(form->TimerRunning());
    }

    // A template marked with BLOCK keeps its time free of appointments. The message has to come
    // instead of the detail window, so the dialog count stays at 0, and a paste on the same cell
    // opens no dialog either.
    void blockedCellRefusesTheDetail()
    {
        SaveGroup({"A"}, {100});
        m_fx.AddAt("A", 1000, 15, "^", {{"REPEAT", 1}, {"FREQUENCY", 1},
                                        {"DATE", QDate(2008, 3, 1)}, {"BLOCK", "Y"}});
        TGroupApptForm *form = OpenGroup();
        form->SelectCell(1, Row(form, 1, "^"));
        TMessageRecorder messages;
        TDialogRecorder dialogs;
        form->MenuEditAppointmentDetailClick();
        QCOMPARE(messages.Last().text, QStringLiteral("This time has been blocked."));
        QCOMPARE(dialogs.Count(), 0);
        form->MenuPasteAppointmentClick();
        QCOMPARE(dialogs.Count(), 0);
    }

    void calendarMovesTheDay()
    {
        SaveGroup({"A"}, {100});
        m_fx.AddAt("A", 900, 15, "April fool", {{"DATE", QDate(2008, 4, 1)}});
        TGroupApptForm *form = OpenGroup();
        QCOMPARE(Row(form, 1, "April fool"), 0);
        // The arguments are row and column. March 2008 starts on a Saturday, so the sixth row
        // reads 30, 31, 1, 2 and so on, and column 2 is 1 April. Clicking that day of the next
        // month has to move the group's day and read its appointments.
        form->Calendar->StringGrid1MouseUp(6, 2);
        QCOMPARE(form->CurrentDate, 20080401);
        QVERIFY(Row(form, 1, "April fool") > 0);
        // The month button steps from the day just clicked, so 1 April becomes 1 May.
        form->Calendar->SpinMonthNext->click();
        QCOMPARE(form->CurrentDate, 20080501);
    }

    // -----------------------------------------------------------------------------------
    // Schedule options

    void scheduleOptions_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("firstAmPm"); // -1 none, 0 AM, 1 PM
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("message");
        // For the refused rows this is 800, the value the test stores beforehand, which shows that
        // nothing was written.
        QTest::addColumn<int>("storedFirst");
        QTest::newRow("01:30 PM") << "01:30" << 1 << "05:00" << "" << 1330;
        // An hour of 12 is kept as it is with either choice, so 12:00 AM and 12:00 PM are both
        // stored as 1200.
        QTest::newRow("12:00 AM") << "12:00" << 0 << "05:00" << "" << 1200;
        QTest::newRow("12:00 PM") << "12:00" << 1 << "05:00" << "" << 1200;
        // An hour above 12 is taken as a 24 hour time: with AM selected, 23:59 is stored as 2359.
        QTest::newRow("23:59") << "23:59" << 0 << "05:00" << "" << 2359;
        QTest::newRow("00:30 AM") << "00:30" << 0 << "05:00" << "Invalid time entered." << 800;
        QTest::newRow("24:00") << "24:00" << 0 << "05:00" << "Invalid time entered." << 800;
        QTest::newRow("08:75") << "08:75" << 0 << "05:00" << "Invalid time entered." << 800;
        QTest::newRow("no AM or PM") << "09:00" << -1 << "05:00" << "Select AM or PM" << 800;
    }

    // Fills the window from a known row, changes it as the data row says and presses OK. The
    // stored 1715 has to appear as 05:15 with PM. That PM is left alone, so the typed 05:00 is
    // stored as 1700.
    void scheduleOptions()
    {
        QFETCH(QString, first);
        QFETCH(int, firstAmPm);
        QFETCH(QString, last);
        QFETCH(QString, message);
        QFETCH(int, storedFirst);
        m_fx.SetResource("A", {{"FIRST_APPT", 800}, {"LAST_APPT", 1715}, {"FLAGCNFL", true},
                               {"CNFLCOLOR", 0x123456}, {"APPT_LEN", 15}});
        TTable row;
        TResourceForm *form = OpenOptions(row, "A");
        QVERIFY(form);
        QCOMPARE(form->MaskEditLast->text(), QStringLiteral("05:15"));
        QCOMPARE(form->ComboBoxLastAMPM->currentText(), QStringLiteral("PM"));
        QCOMPARE(form->ComboBoxLength->currentText(), QStringLiteral("15 Minutes"));
        form->MaskEditFirst->setText(first);
        form->ComboBoxFirstAMPM->setCurrentIndex(firstAmPm);
        form->MaskEditLast->setText(last);
        form->CheckBoxConflict->setChecked(false);
        TMessageRecorder messages;
        const bool saved = form->BitBtnOKClick();
        QCOMPARE(saved, message.isEmpty());
        // With no message recorded, Last().text has to compare equal to the empty text of the
        // accepted rows.
        QCOMPARE(messages.Last().text, message);
        QCOMPARE(form->CloseResult, saved ? 13 : 0);
        // A refused OK leaves the row in edit, where OpenOptions put it, so the test gives up the
        // edit itself before reading the stored values.
        if (!saved)
            row.Cancel();
        const QVariantMap stored = KeyedRow(*FileForm->Employee, "EMPLOYEE", {"A"});
        QCOMPARE(stored["FIRST_APPT"].toInt(), storedFirst);
        if (saved) {
            QCOMPARE(stored["LAST_APPT"].toInt(), 1700);
            // The text of a false value may start with f or be 0, so both forms are accepted.
            QCOMPARE(stored["FLAGCNFL"].toString().toLower().startsWith("f")
                         || stored["FLAGCNFL"].toString() == "0",
                     true);
            // Turning the conflict flag off must not lose the colour that was chosen for it.
            QCOMPARE(stored["CNFLCOLOR"].toInt(), 0x123456);
        }
        form->Resource = nullptr;
    }

    void scheduleOptionsCloseBoxAndOddLength()
    {
        m_fx.SetResource("A", {{"FIRST_APPT", 830}, {"LAST_APPT", 1230}, {"APPT_LEN", 25}});
        TTable row;
        TResourceForm *form = OpenOptions(row, "A");
        QVERIFY(form);
        QCOMPARE(form->MaskEditFirst->text(), QStringLiteral("08:30"));
        QCOMPARE(form->ComboBoxFirstAMPM->currentText(), QStringLiteral("AM"));
        QCOMPARE(form->MaskEditLast->text(), QStringLiteral("12:30"));
        QCOMPARE(form->ComboBoxLastAMPM->currentText(), QStringLiteral("PM"));
        // 25 minutes is not in the list, so nothing is selected. Saving with nothing selected has
        // to keep the stored 25, which the last comparison of this test checks.
        QCOMPARE(form->ComboBoxLength->currentIndex(), -1);
        QCOMPARE(form->ComboBoxLength->itemText(4), QStringLiteral("30 Mintues"));

        // The close box runs OK's checks: a bad time keeps the window open.
        TMessageRecorder messages;
        form->show();
        form->MaskEditFirst->setText(QStringLiteral("00:10"));
        form->reject();
        QCOMPARE(messages.Last().text, QStringLiteral("Invalid time entered."));
        QVERIFY(form->isVisible());
        // The earlier message is dropped so that the next comparison can be met only by a new one.
        // Both reject() and close() have to run the check, and close() returns false when it
        // refuses.
        messages.Clear();
        QVERIFY(!form->close());
        QCOMPARE(messages.Last().text, QStringLiteral("Invalid time entered."));
        QVERIFY(form->isVisible());
        // With a valid time the same close box saves and closes like OK: 09:10 with AM is stored
        // as 910 and the result is 13.
        form->MaskEditFirst->setText(QStringLiteral("09:10"));
        form->reject();
        QVERIFY(!form->isVisible());
        QCOMPARE(form->CloseResult, 13);
        const QVariantMap stored = KeyedRow(*FileForm->Employee, "EMPLOYEE", {"A"});
        QCOMPARE(stored["FIRST_APPT"].toInt(), 910);
        QCOMPARE(stored["APPT_LEN"].toInt(), 25);
        form->Resource = nullptr;
    }

    // -----------------------------------------------------------------------------------
    // Dialogs

    void goToDate()
    {
        TScheduleForm *book = OpenBook();
        EnsureRegisteredForm(19);
        GotoDateForm->FormShow();
        QCOMPARE(GotoDateForm->MaskEditDate->text(), QStringLiteral("01/15/2008"));
        // 2008 is a leap year, so 29 February is accepted and the open book moves there. 30
        // February does not exist: it gives one message and the book stays on the 29th.
        GotoDateForm->MaskEditDate->setText(QStringLiteral("02/29/2008"));
        QVERIFY(GotoDateForm->BitBtnOKClick());
        QCOMPARE(book->CurrentDate, 20080229);
        TMessageRecorder messages;
        GotoDateForm->MaskEditDate->setText(QStringLiteral("02/30/2008"));
        QVERIFY(!GotoDateForm->BitBtnOKClick());
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(book->CurrentDate, 20080229);
    }

    void exceptionsDialog()
    {
        QStringList list = TApptExceptForm::SplitExceptions("20080305,20080312");
        TApptExceptForm dialog;
        // The dialog works on the caller's list through a pointer, so the list has to outlive the
        // dialog and holds the result after OK.
        dialog.ExceptionList = &list;
        dialog.PickDay = [](QDate &day) {
            day = QDate(2008, 3, 19);
            return true;
        };
        dialog.FormShow();
        QCOMPARE(dialog.StringGrid1->rowCount(), 2);
        QCOMPARE(dialog.StringGrid1->item(1, 0)->text(), QStringLiteral("03/12/2008"));
        dialog.BitBtnAddClick();
        dialog.BitBtnOKClick();
        QCOMPARE(dialog.CloseResult, 13);
        QCOMPARE(TApptExceptForm::JoinExceptions(list),
                 QStringLiteral("20080305,20080312,20080319"));

        // Deleting the last date leaves one row in the grid, but that row is blank and must not
        // come back as an exception: the joined text is empty.
        QStringList one{"20080305"};
        TApptExceptForm single;
        single.ExceptionList = &one;
        single.FormShow();
        TMessageRecorder messages;
        messages.Answer(mrYes);
        single.StringGrid1->setCurrentCell(0, 0);
        single.BitBtnDeleteClick();
        QCOMPARE(messages.Last().text, QStringLiteral("Delete exception date?"));
        QCOMPARE(single.StringGrid1->rowCount(), 1);
        single.BitBtnOKClick();
        QCOMPARE(TApptExceptForm::JoinExceptions(one), QString());

        // The repeat dialog's "&Exceptions..." opens it and takes the list back after OK.
        TApptRepeatForm repeat;
        repeat.Exceptions = QStringLiteral("20080305");
        TDialogRecorder dialogs;
        // This runs in place of the dialog's modal loop. The added date has to reach the repeat
        // form as comma separated text behind the one it already held.
        dialogs.Answer([](QDialog &shown) {
            auto &exceptions = static_cast<TApptExceptForm &>(shown);
            exceptions.PickDay = [](QDate &day) {
                day = QDate(2008, 3, 12);
                return true;
            };
            exceptions.BitBtnAddClick();
            exceptions.BitBtnOKClick();
            return 1;
        });
        repeat.ButtonExceptionsClick();
        QCOMPARE(repeat.Exceptions, QStringLiteral("20080305,20080312"));
    }

    void plannerPage()
    {
        TPracticeOptionSet options;
        options.Load();
        // The options are one text with a character for each setting. It is padded to its full
        // length so that the loop can write at each index.
        QString text = options.Options().leftJustified(TPracticeOptionSet::Length, u' ');
        // Filling the text with A to Z makes a stray change visible at nearly any position.
        // Position 24 becomes Y, which is not a known paper choice, so the box starts at index 0.
        for (int i = 0; i < TPracticeOptionSet::Length; ++i)
            text[i] = QChar(u'A' + i % 26);
        options.SetOptions(text);
        QVERIFY(options.Save());
        EnsureRegisteredForm(56);
        PrintPlannerPageForm->FormShow();
        QCOMPARE(PrintPlannerPageForm->ComboBoxPaper->currentIndex(), 0);
        PrintPlannerPageForm->ComboBoxPaper->setCurrentIndex(1);
        PrintPlannerPageForm->BitBtnPrintClick();
        QCOMPARE(PrintPlannerPageForm->CloseResult, 13);
        TPracticeOptionSet after;
        after.Load();
        // Choosing index 1 may change one character: position 24 goes from Y to 2. Comparing the
        // whole text shows that the other settings were written back untouched.
        QString expected = text;
        expected[24] = u'2';
        QCOMPARE(after.Options(), expected);
        PrintPlannerPageForm->FormShow();
        QCOMPARE(PrintPlannerPageForm->ComboBoxPaper->currentIndex(), 1);
    }

    // The palette pastes only while the day book is visible; a book that exists but is hidden
    // counts as absent. DayBookPaste is static and the lambda counts into a local, so the earlier
    // function is put back at the end.
    void pastePaletteNeedsTheBook()
    {
        int pastes = 0;
        const auto saved = TApptPasteForm::DayBookPaste;
        TApptPasteForm::DayBookPaste = [&] { ++pastes; };
        TScheduleForm *book = OpenBook();
        EnsureRegisteredForm(88);
        book->hide();
        ApptPasteForm->SpeedButtonPaste->click();
        QCOMPARE(pastes, 0);
        book->show();
        ApptPasteForm->SpeedButtonPaste->click();
        QCOMPARE(pastes, 1);
        TApptPasteForm::DayBookPaste = saved;
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    // The application object has to exist before a widget is made. qExec returns the number of
    // failed tests, which becomes the exit code.
    QApplication app(argc, argv);
    TstGroupApptForm test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_groupapptform.moc"
