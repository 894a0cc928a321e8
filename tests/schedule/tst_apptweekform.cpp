/*
 * Drives the weekly appointment window against a practice started afresh for each test. A test
 * stores appointments through the fixture, then OpenWeek puts an employee and a date on the day
 * book and has the week window set itself up from them. Results are read back from the form's
 * Week, from its grid, or from the tables through separate cursors. Dialogs, printing and the
 * hand-over to the day book are caught by hooks that the tests fill with lambdas, and cleanup
 * empties the static ones again. The forms are global pointers, so they are shared by the helpers,
 * the tests and cleanup.
 */
#include "groupfixture.h"

#include "../reports/recordingdevice.h"
#include "framework/dialogseam.h"
#include "framework/messagerecorder.h"
#include "reports/reportform.h"
#include "schedule/apptdetailform.h"
#include "schedule/apptweekform.h"
#include "schedule/groupapptform.h"
#include "schedule/monthcalendar.h"
#include "schedule/scheduleforms.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

// The weekly view's window: set-up from the day book, moving between weeks, days,
// employees and views with the copied appointment travelling along, the calendar and the
// date picker, the five-day view kept by the practice, the refresh, the status of a
// repeating appointment and the printed week.

class TstApptWeekForm : public QObject
{
    Q_OBJECT

    TGroupFixture m_fx;

    // The day book has to exist with its employee and date before FormSetUp runs, because the week
    // takes both from it. IsActive is answered by hand so that a timer refresh does not depend on
    // which window has the focus.
    TApptWeekForm *OpenWeek(const QString &employee = QStringLiteral("A"),
                            int day = TGroupFixture::GroupDay)
    {
        EnsureRegisteredForm(4);
        ScheduleForm->CurrentEmployee = employee;
        ScheduleForm->CurrentDate = day;
        EnsureRegisteredForm(62);
        ApptWeekForm->FormSetUp();
        ApptWeekForm->IsActive = [] { return true; };
        return ApptWeekForm;
    }

    // Finds the first row of a day's column that carries the description. Row 0 is never searched,
    // so 0 can mean "not found" and the tests check for a result above 0. Columns count from
    // Sunday as 1: Tuesday is 3 and Thursday is 5.
    static int RowOf(const TWeekSchedule &week, int column, const QString &desc)
    {
        for (int r = 1; r < week.RowCount(); ++r)
            if (week.Cell(column, r).Desc == desc)
                return r;
        return 0;
    }

    // The day given here replaces a DATE already in values, because insert overwrites the key.
    // Tests that pass their own DATE call AddAt directly instead.
    qint64 AddOn(const QString &employee, int day, int time, int length, const QString &desc,
                 QVariantMap values = {})
    {
        values.insert(QStringLiteral("DATE"), YMDToDate(day));
        return m_fx.AddAt(employee, time, length, desc, values);
    }

    // Reads the five-day flag through a cursor of its own, so the answer is what the table holds
    // and not what the form keeps in memory.
    static bool FirmFiveDays()
    {
        TTable cursor;
        CloneTableSettings(cursor, *FileForm->Firm);
        cursor.Open();
        cursor.First();
        return cursor.FieldByName(QStringLiteral("WEEK5DAY")).AsBoolean();
    }

private slots:
    void init()
    {
        if (!m_fx.Start())
            QSKIP(qPrintable(m_fx.Practice->Unavailable()));
        RegisterScheduleForms();
    }
    void cleanup()
    {
        // The forms go before the fixture stops, because they work on the tables of the practice
        // it closes.
        if (ApptWeekForm) {
            ApptWeekForm->close();
            delete ApptWeekForm;
        }
        if (GroupApptForm) {
            GroupApptForm->close();
            delete GroupApptForm;
        }
        if (ScheduleForm) {
            ScheduleForm->Book.Close();
            delete ScheduleForm;
        }
        // These hooks are static and outlive the form. The tests fill them with lambdas that refer
        // to local variables, so one left in place would write into a stack frame that has ended.
        TGroupApptForm::HandToDayBook = nullptr;
        TApptWeekForm::PrepareReport = nullptr;
        SetPracticeSecuritySwitch(false);
        m_fx.Stop();
    }

    // The fixture's day is Wednesday 5 March 2008, so the week starts on Sunday the 2nd and the
    // selected column is 4. The eight columns are the times in column 0 and seven days.
    void setUpFromTheDayBook()
    {
        AddOn("A", 20080304, 900, 15, "Tuesday");
        TApptWeekForm *form = OpenWeek();
        QCOMPARE(form->EditEmployee->text(), QStringLiteral("A Lee"));
        QCOMPARE(form->DrawGrid1->columnCount(), 8);
        QCOMPARE(form->DrawGrid1->columnWidth(0), 75);
        QCOMPARE(form->SelectedColumn(), 4);
        QCOMPARE(form->Week.WeekDays[0], 20080302);
        QVERIFY(RowOf(form->Week, 3, "Tuesday") > 0);
        QVERIFY(form->TimerRunning());
        QVERIFY(!form->FiveDayWeek);
    }

    // A row stands for its slot's time: each appointment says its own, so one at 9:10 does
    // not read as 9:00; an untimed entry and a reserved time have none.
    void cellsShowTheAppointmentsTimes()
    {
        AddOn("A", 20080304, 900, 15, "Tuesday");
        AddOn("A", 20080305, 910, 30, "Ten past");
        AddOn("A", 20080305, 1330, 15, "Afternoon", {{"STATUS", 7}});
        AddOn("A", 20080306, 0, 15, "No time");
        TApptWeekForm *form = OpenWeek();
        const TWeekSchedule &week = form->Week;
        const auto text = [&week](int column, const char *desc) {
            return WeekGrid::CellText(week, column, RowOf(week, column, desc));
        };
        QCOMPARE(text(3, "Tuesday"), QStringLiteral("9:00 Tuesday"));
        QCOMPARE(text(4, "Ten past"), QStringLiteral("9:10 Ten past"));
        // The row keeps its slot's time, 900, while the cell's text says 9:10. Code that needs the
        // real time must take it from the appointment and not from the row.
        QCOMPARE(week.WeekRowTimes[size_t(RowOf(week, 4, "Ten past"))], 900);
        QCOMPARE(text(4, "Afternoon"), QStringLiteral("1:30 Afternoon (Confirmed)"));
        QCOMPARE(text(5, "* No time *"), QStringLiteral("* No time *"));
        // The rows the 9:10 appointment covers stay blank.
        QCOMPARE(WeekGrid::CellText(week, 4, RowOf(week, 4, "Ten past") + 1), QString());
    }

    // Moving by a week keeps the weekday: Wednesday the 5th becomes the 12th, and the week runs
    // from the 9th to the 15th. One key goes to the grid and the other to the form, so both have
    // to answer it.
    void weeksAndCalendar()
    {
        TApptWeekForm *form = OpenWeek();
        QTest::keyClick(form->DrawGrid1, Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(form->Week.WeekDays[0], 20080309);
        QCOMPARE(form->Week.WeekDays[6], 20080315);
        QCOMPARE(form->CurrentDate, 20080312);
        QTest::keyClick(form, Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(form->CurrentDate, 20080305);

        // Up from the calendar's first row: a week earlier, in the previous month.
        form->MoveToDate(QDate(2008, 3, 1));
        form->Calendar->StringGrid1KeyDown(Qt::Key_Up);
        QCOMPARE(form->CurrentDate, 20080223);
        QCOMPARE(form->Week.WeekDays[0], 20080217);
        // Down from its last row: a week later, in the next month.
        form->MoveToDate(QDate(2008, 3, 30));
        form->Calendar->StringGrid1KeyDown(Qt::Key_Down);
        QCOMPARE(form->CurrentDate, 20080406);
        QCOMPARE(form->Week.WeekDays[0], 20080406);
    }

    // PickDateText takes the place of the date dialog. While it runs, a calendar click already
    // moves the week to 20 March; the text it leaves behind then decides the final date, 2 April,
    // whose week starts on Sunday 30 March. A check that fails inside the lambda leaves only the
    // lambda, so the outer checks still run.
    void pickerMovesTheWeekAtEachClick()
    {
        AddOn("A", 20080320, 900, 15, "Thursday the 20th");
        TApptWeekForm *form = OpenWeek();
        QStringList seen;
        form->PickDateText = [&](QString &text) {
            seen << text;
            QVERIFY(CalendarDrivesWeekView);
            CalendarMovesWeekView(QDate(2008, 3, 20));
            QCOMPARE(form->CurrentDate, 20080320);
            QVERIFY(RowOf(form->Week, 5, "Thursday the 20th") > 0);
            text = QStringLiteral("04/02/2008");
        };
        form->SelectDateClick();
        QCOMPARE(seen, QStringList({"03/05/2008"}));
        QCOMPARE(form->CurrentDate, 20080402);
        QCOMPARE(form->Week.WeekDays[0], 20080330);
        QVERIFY(!CalendarDrivesWeekView);
    }

    // ScheduledEmployeesOnly may be set only while the employee list is open, so it is sampled
    // inside the pick and again afterwards. The new employee's own hours apply as well: B starts
    // at 900, which becomes the time of row 1.
    void listAllEmployees()
    {
        m_fx.SetResource("B", {{"FIRST_APPT", 900}});
        m_fx.AddAt("B", 1000, 15, "B's daily", {{"REPEAT", 1}, {"FREQUENCY", 1},
                                                {"DATE", QDate(2008, 3, 1)}});
        TApptWeekForm *form = OpenWeek();
        bool filtered = false;
        form->PickEmployee = [&](QString &code) {
            filtered = FileForm->ScheduledEmployeesOnly;
            code = QStringLiteral("B");
            return true;
        };
        form->ListEmployeesClick();
        QVERIFY(filtered);
        QVERIFY(!FileForm->ScheduledEmployeesOnly);
        QCOMPARE(form->EmployeeCode, QStringLiteral("B"));
        QCOMPARE(form->EditEmployee->text(), QStringLiteral("B Lee"));
        QCOMPARE(form->Week.WeekRowTimes[1], 900);
        QVERIFY(RowOf(form->Week, 2, "B's daily") > 0);
    }

    // The five-day view keeps all its columns and gives Sunday and Saturday a width of 0, so the
    // column numbers stay the same. A selection in a hidden column has to end up between 2 and 6.
    void fiveDayWeekKeptAndPrinted()
    {
        AddOn("A", 20080302, 800, 15, "Sunday visit");
        TApptWeekForm *form = OpenWeek();
        form->resize(900, 600);
        form->FiveDayWeekClick();
        QCOMPARE(form->SelectedColumn(), 2);
        QCOMPARE(form->DrawGrid1->columnWidth(1), 0);
        QCOMPARE(form->DrawGrid1->columnWidth(7), 0);
        form->SelectCell(1, 3);
        QVERIFY(form->SelectedColumn() >= 2 && form->SelectedColumn() <= 6);

        TRecordingDevice *recorder = nullptr;
        // The report takes ownership of the device, and the raw pointer is kept only to read the
        // recorded texts after printing. Six columns are the times plus Monday to Friday.
        TApptWeekForm::PrepareReport = [&recorder](TReportForm &report) {
            auto device = std::make_unique<TRecordingDevice>();
            recorder = device.get();
            report.Controller = std::move(device);
            report.NoPrinterDialog = true;
            QCOMPARE(report.ColumnCount, 6);
        };
        form->MenuPrintClick(false);
        QVERIFY(recorder);
        const QStringList texts = recorder->Texts();
        QVERIFY2(texts.contains(QStringLiteral("Weekly Schedule - A Lee")), qPrintable(texts.join(u'|')));
        QVERIFY(texts.contains(QStringLiteral("Mon Mar 3")));
        QVERIFY(!texts.contains(QStringLiteral("Sun Mar 2")));
        QVERIFY(!texts.contains(QStringLiteral("Sunday visit")));

        // The choice is written to the practice's record when the window closes, not at the click.
        // The next window starts from the stored value, and the way back to seven days follows the
        // same path.
        QVERIFY(!FirmFiveDays());
        form->close();
        QVERIFY(FirmFiveDays());
        form = OpenWeek();
        QVERIFY(form->FiveDayWeek);
        form->SevenDayWeekClick();
        QVERIFY(form->DrawGrid1->columnWidth(1) > 0);
        form->close();
        QVERIFY(!FirmFiveDays());
    }

    void refreshOnlyWhileActive()
    {
        TApptWeekForm *form = OpenWeek();
        // Stored after the window was set up, so the week can only learn of it through a timer
        // tick.
        AddOn("A", 20080306, 900, 15, "From another station");
        form->IsActive = [] { return false; };
        form->Timer1Timer();
        QCOMPARE(RowOf(form->Week, 5, "From another station"), 0);
        form->IsActive = [] { return true; };
        form->Timer1Timer();
        QVERIFY(RowOf(form->Week, 5, "From another station") > 0);
    }

    // The occurrence on Thursday has no row of its own, so the status ends up on the series'
    // master row. The queued yes answers the question asked on the way, no dialog opens, and
    // PendingStatus has to be back at 0 with the timer running.
    void statusOfARepeatGoesThroughTheDetail()
    {
        const qint64 master = m_fx.AddAt("A", 900, 15, "Daily",
                                         {{"REPEAT", 1}, {"FREQUENCY", 1},
                                          {"DATE", QDate(2008, 3, 1)}});
        TApptWeekForm *form = OpenWeek();
        TDialogRecorder dialogs;
        TMessageRecorder messages;
        messages.Answer(mrYes);
        form->SelectCell(5, RowOf(form->Week, 5, "Daily"));
        form->SetStatus(StatusSignedIn);
        QCOMPARE(dialogs.Count(), 0);
        QCOMPARE(m_fx.Row(master, {"STATUS"})["STATUS"].toInt(), 1);
        QVERIFY(form->TimerRunning());
        QCOMPARE(form->PendingStatus, 0);
    }

    // Clearance is checked before the patient: NORIGHTS gets the password message although the
    // appointment has no patient either. CurrentEmployee is the global user here, not the employee
    // whose week is shown.
    void patientCommands()
    {
        AddOn("A", 20080305, 800, 15, "No patient");
        AddEmployeeWithFeatures(*FileForm->Employee, "NORIGHTS", {});
        AddEmployeeWithFeatures(*FileForm->Employee, "DESK", {6});
        SetPracticeSecuritySwitch(true);
        TApptWeekForm *form = OpenWeek();
        form->SelectCell(4, RowOf(form->Week, 4, "No patient"));
        TMessageRecorder messages;
        CurrentEmployee = QStringLiteral("NORIGHTS");
        form->PopupPatientCheckinClick();
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Password clearance does not allow access to this feature."));
        CurrentEmployee = QStringLiteral("DESK");
        form->PopupPatientCheckinClick();
        QCOMPARE(messages.Last().text, QStringLiteral("No patient selected in appointment detail."));
        form->MenuGotoPatientClick();
        QCOMPARE(messages.Last().text, QStringLiteral("No patient selected in appointment detail."));
    }

    // The week hands over the date of the selected column with its clipboard, so copying on
    // Tuesday opens the group on 4 March although the day book stood on the 5th.
    void clipboardTravelsToTheGroupAndTheDay()
    {
        AddOn("A", 20080304, 930, 30, "Recall", {{"NOTES", "Bring films"},
                                                {"RESOURCES", "A,C,"}});
        TApptWeekForm *form = OpenWeek();
        form->SelectCell(3, RowOf(form->Week, 3, "Recall"));
        form->MenuCopyAppointmentClick();
        QVERIFY(form->ClipboardFull);
        form->Group1Click();
        QVERIFY(GroupApptForm);
        QCOMPARE(GroupApptForm->CurrentDate, 20080304);
        QVERIFY(GroupApptForm->Group.ClipboardFull);
        QCOMPARE(GroupApptForm->Group.Clipboard.Desc, QStringLiteral("Recall"));
        QCOMPARE(QString::fromUtf8(GroupApptForm->Group.Clipboard.Notes),
                 QStringLiteral("Bring films"));
        // Its paste works in the group.
        const int column = [&] {
            for (int c = 1; c <= GroupApptForm->Group.ColumnCount(); ++c)
                if (GroupApptForm->Group.ColumnEmployee(c) == QStringLiteral("B"))
                    return c;
            return 0;
        }();
        QVERIFY(column > 0);
        GroupApptForm->SelectCell(column, 1);
        GroupApptForm->MenuPasteAppointmentClick();
        QVERIFY(!GroupApptForm->Group.ClipboardFull);
        TTable cursor;
        CloneTableSettings(cursor, *FileForm->Appt);
        cursor.Open();
        QVERIFY(cursor.Locate("EMPLOYEE", {"B"}));
        // The paste swaps the copied employee's code for the target's and keeps the other
        // resources: "A,C," becomes "B,C,".
        QCOMPARE(cursor.FieldByName("RESOURCES").AsString(), QStringLiteral("B,C,"));

        // And back through the group's "&Week" to the day: the day book gets it.
        GroupApptForm->SelectCell(column, 1);
        GroupApptForm->MenuCopyAppointmentClick();
        GroupApptForm->Week1Click();
        QVERIFY(ApptWeekForm->ClipboardFull);
        TApptClipboard handed;
        TGroupApptForm::HandToDayBook = [&handed](const TApptClipboard &clipboard) {
            handed = clipboard;
        };
        // Column 5 is Thursday, so the day book is sent to 6 March. The employee stays A although
        // the copy came from B's column.
        ApptWeekForm->SelectCell(5, 2);
        ApptWeekForm->Day1Click();
        QCOMPARE(handed.Desc, QStringLiteral("Recall"));
        QCOMPARE(ScheduleForm->CurrentDate, 20080306);
        QCOMPARE(ScheduleForm->CurrentEmployee, QStringLiteral("A"));
    }
};

// The class is declared in this source file, so its moc output has to be included below; without
// it the Q_OBJECT members would have no definitions.
QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QApplication app(argc, argv);
    TstApptWeekForm test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_apptweekform.moc"
