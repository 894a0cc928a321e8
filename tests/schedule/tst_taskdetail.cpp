/*
 * Drives the task detail window against a practice set up by TTaskFixture and checks the rows that
 * result. A test starts the fixture, registers a lambda with TDialogRecorder that plays the user
 * once the window appears, and only then calls the method that shows the window. Stored values are
 * read back through the fixture, not from the window's controls. Where Review should lead is
 * observed through static hooks on the form or through the global PatientForm. The program also
 * has a second role: run with --child it holds a row in edit for the locking test.
 */
#include "framework/dialogseam.h"
#include "taskfixture.h"

#include "data/secretstore.h"
#include "framework/localisedform.h"
#include "patients/patientsforms.h"
#include "schedule/taskdetailform.h"
#include "schedule/taskforms.h"
#include "schedule/taskremindform.h"
#include "shell/employeelogonform.h"
#include "shell/standingforms.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <iostream>

// The task detail window, its reference and the reminders at sign-on.
class TstTaskDetail : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot after each test function, also after one that failed or was skipped.
    // The hook is static and its lambda refers to a list local to one test, so left in place it
    // would point at a dead variable during the next one.
    void cleanup()
    {
        TTaskDetailForm::OpenLabReview = nullptr;
        SetTaskReminderCheck({});
    }
    void newTaskFromACaller();
    void refusedAndCancelledTasks();
    void existingTaskCaptionAndSync();
    void reviewFollowsThePatient();
    void reviewOfLabTasksAsksThePin();
    void newTaskWindowsFollowNothing();
    void reviewOfOrderTasksFindsTheOrder();
    void registeredWindowOpensTheSourceRow();
    void taskHeldByAnotherWorkstation();
    void remindersAtSignOn();
    void dueDateShowsWhole();

private:
    static std::unique_ptr<TTaskDetailForm> Detail()
    {
        // CreateLocalisedForm fills the pointer through a reference; the unique_ptr then owns the
        // window, so a test that returns early from a failed check still destroys it.
        TTaskDetailForm *detail = nullptr;
        CreateLocalisedForm(detail);
        return std::unique_ptr<TTaskDetailForm>(detail);
    }
};

void TstTaskDetail::newTaskFromACaller()
{
    TTaskFixture fixture;
    // QSKIP returns from the test function at once, so nothing below runs without a started
    // practice.
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    auto detail = Detail();
    QString caption;
    TDialogRecorder taskDetailFormShown(TDialogRecorder::OnlyEach);
    // The answer has to be registered before NewTask, because the window is shown and finished
    // within that call. The caption is copied out here and compared after the call, when the
    // window is no longer up.
    taskDetailFormShown.AnswerEach<TTaskDetailForm>([&](TTaskDetailForm &shown) {
        caption = shown.windowTitle();
        shown.BitBtnOK->click();
    });
    const QStringList notes{QStringLiteral("Left arm"), QStringLiteral("Lot 44")};
    detail->NewTask(QStringLiteral("Give flu shot"), QStringLiteral("DRB"), &notes,
                    QStringLiteral("P1"));
    // The codes seen in these tests are 13 after OK on a new task, 0 after Cancel and 113 after
    // Review.
    QCOMPARE(detail->ResultCode, 13);
    QCOMPARE(detail->AssignedEmployee, QStringLiteral("DRB"));
    QCOMPARE(caption, QStringLiteral("Edit Task Detail - Assigned"));
    const QList<qint64> rows = fixture.RecordNumbers(*fixture.Form->Task);
    QCOMPARE(rows.size(), 1);
    const QVariantMap row = fixture.Row(*fixture.Form->Task, rows.first());
    // The caller passes only text, employee, notes and patient; the rest is filled in by the form.
    // CLIENT and CLIENTTYPE come with patient P1, AUTHOR is the signed-on A, and a task without a
    // priority gets PRT_KEY Z. SYNC_STAT is 1 for a new row, where an edited stored row gets 2.
    const QList<std::pair<const char *, QString>> expected{
        {"TASK", "Give flu shot"}, {"EMPLOYEE", "DRB"}, {"PATIENT", "P1"}, {"CLIENT", "G1"},
        {"CLIENTTYPE", "G"},       {"REFTYPE", "P"},    {"DONE", "N"},     {"AUTHOR", "A"},
        {"DATE", "2008-03-03"},    {"ASSIGNED", "2008-03-03"}, {"SYNC_STAT", "1"},
        {"PRT_KEY", "Z"},          {"PILOT_STAT", "1"}};
    for (const auto &[field, value] : expected)
        QCOMPARE(Stored(row, field), value);
    // The split accepts both line endings, so the check depends on the lines and their order, not
    // on how the notes field separates them.
    QCOMPARE(Stored(row, "NOTES").split(QRegularExpression(QStringLiteral("\r?\n"))), notes);
    // The time of day is stored as milliseconds since midnight: 14:05 is 845 minutes, or 50,700
    // seconds, which gives 50700000.
    QCOMPARE(Stored(row, "CREATED"), QString::number((14 * 60 + 5) * 60 * 1000));
}

void TstTaskDetail::refusedAndCancelledTasks()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    TMessageRecorder recorder;
    bool stillOpen = false;
    {
        auto detail = Detail();
        TDialogRecorder taskDetailFormShown(TDialogRecorder::OnlyEach);
        // Three steps in one showing: the blank text refuses the first OK, the unknown employee ZZ
        // refuses the second once the text is there, and Cancel then drops the insert. The state
        // is read right after the first refusal, since a window that had posted or closed would no
        // longer be in Insert.
        taskDetailFormShown.AnswerEach<TTaskDetailForm>([&](TTaskDetailForm &shown) {
            shown.BitBtnOK->click();
            stillOpen = shown.TableTask->State() == TDataSetState::Insert;
            shown.MaskEditEmployee->setText(QStringLiteral("ZZ"));
            shown.EditTaskText->setText(QStringLiteral("Call"));
            shown.BitBtnOK->click();
            shown.BitBtnCancel->click();
        });
        // Two spaces stand for the description, so a text of blanks has to count as missing just
        // like an empty one.
        detail->NewTask(QStringLiteral("  "), QStringLiteral("A"), nullptr, QString());
        QVERIFY(stillOpen);
        QCOMPARE(detail->ResultCode, 0);
    }
    // Counted after the block has destroyed the window, so a message or a row produced while it
    // closes would show up here too.
    QCOMPARE(recorder.Count(), 2);
    QCOMPARE(recorder.Messages()[0].text, QStringLiteral("Missing task description."));
    QCOMPARE(recorder.Messages()[1].text, QStringLiteral("Invalid employee entered."));
    QCOMPARE(fixture.Count(*fixture.Form->Task), 0);
}

void TstTaskDetail::existingTaskCaptionAndSync()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    // SYNC_STAT starts at 0 so that the 2 expected below can only come from the edit. The author
    // differs from the signed-on employee, which lets the caption show whose name it uses.
    const qint64 task = fixture.AddTask({{"TASK", "Order gloves"}, {"EMPLOYEE", "A"},
                                         {"AUTHOR", "DRB"}, {"ASSIGNED", QDate(2008, 2, 1)},
                                         {"SYNC_STAT", 0}, {"PRIORITY", "Low"}});
    auto detail = Detail();
    QString caption;
    TDialogRecorder taskDetailFormShown(TDialogRecorder::OnlyEach);
    taskDetailFormShown.AnswerEach<TTaskDetailForm>([&](TTaskDetailForm &shown) {
        caption = shown.windowTitle();
        // Only a lower-case h is entered; the row must end up with the full word High and the
        // matching sort key B.
        shown.ComboBoxPriority->setCurrentText(QStringLiteral("h"));
        shown.CheckBoxReminder->setChecked(true);
        shown.SpinEditRemindDays->setValue(2);
        // The reminder date is derived from the due date: 10 March less 2 days gives the 8 March
        // expected in REMIND_DAT.
        shown.MaskEditDate->setText(QStringLiteral("03/10/2008"));
        shown.BitBtnOK->click();
    });
    detail->EditTask(task);
    // Only the two ends of the caption are compared, so the test doesn't depend on how the
    // assigned date between them is written. DRB, the author's code, appears there as the name
    // JANE DOE.
    QVERIFY2(caption.startsWith(QStringLiteral("Edit Task Detail - Assigned on ")),
             qPrintable(caption));
    QVERIFY2(caption.endsWith(QStringLiteral(" by JANE DOE")), qPrintable(caption));
    const QVariantMap row = fixture.Row(*fixture.Form->Task, task);
    QCOMPARE(Stored(row, "SYNC_STAT"), QStringLiteral("2"));
    QCOMPARE(Stored(row, "PRIORITY"), QStringLiteral("High"));
    QCOMPARE(Stored(row, "PRT_KEY"), QStringLiteral("B"));
    QCOMPARE(Stored(row, "REMIND_DAT"), QStringLiteral("2008-03-08"));
}

// At the window's own size the due date box shows the whole date: a date wider than its box
// scrolls, its end then standing at the box's right edge instead of after the whole text.
void TstTaskDetail::dueDateShowsWhole()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    const qint64 task = fixture.AddTask({{"TASK", "Call the lab"}, {"EMPLOYEE", "A"},
                                         {"DATE", QDate(2026, 3, 13)}});
    auto detail = Detail();
    QString shownDate;
    int textEnd = 0;
    int textWidth = 0;
    TDialogRecorder taskDetailFormShown(TDialogRecorder::OnlyEach);
    taskDetailFormShown.AnswerEach<TTaskDetailForm>([&](TTaskDetailForm &shown) {
        shown.show();
        QLineEdit *box = shown.MaskEditDate;
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::keyClick(box, Qt::Key_End);
        // QLineEdit works out its horizontal scroll while painting, so the window is rendered once
        // before the cursor position is read. Without this the position could still be that of an
        // unscrolled box.
        shown.grab();
        shownDate = box->text();
        // With the cursor after the last character its centre marks the end of the text.
        // Unscrolled, that is the left margin plus the text width: 84 for a text 80 wide and a
        // margin of 4. In a box only 70 wide the text scrolls and the cursor stays below 70, so
        // the comparison with 80 fails.
        textEnd = box->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        textWidth = box->fontMetrics().horizontalAdvance(shownDate);
        shown.BitBtnCancel->click();
    });
    detail->EditTask(task);
    QCOMPARE(shownDate, QStringLiteral("03/13/2026"));
    QVERIFY2(textEnd > textWidth, qPrintable(QStringLiteral("the date's end at %1, the date %2 wide")
                                                 .arg(textEnd).arg(textWidth)));
}

void TstTaskDetail::reviewFollowsThePatient()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    RegisterPatientForms();
    // The two employees differ only in clearance 6, so that number alone decides whether Review
    // may open the patient. Clearances count here because the security switch is turned on below.
    fixture.AddEmployee(QStringLiteral("NOFILE"), QStringLiteral("NO"), QStringLiteral("FILE"),
                        {10});
    fixture.AddEmployee(QStringLiteral("FILES"), QStringLiteral("HAS"), QStringLiteral("FILES"),
                        {6, 10});
    QVERIFY(SetPracticeSecuritySwitch(true));
    const qint64 onP1 = fixture.AddTask({{"TASK", "See P1"}, {"PATIENT", "P1"},
                                         {"REFTYPE", "P"}});
    const qint64 unknown = fixture.AddTask({{"TASK", "See nobody"}, {"PATIENT", "GONE"}});
    TDialogRecorder taskDetailFormShown(TDialogRecorder::OnlyEach);
    taskDetailFormShown.AnswerEach<TTaskDetailForm>(
        [](TTaskDetailForm &shown) { shown.BitBtnReview->click(); });
    TMessageRecorder recorder;

    CurrentEmployee = QStringLiteral("NOFILE");
    Detail()->EditTask(onP1);
    QCOMPARE(recorder.Last().text,
             QStringLiteral("Password clearance does not allow access to this feature."));
    QVERIFY(!PatientForm);

    CurrentEmployee = QStringLiteral("FILES");
    recorder.Clear();
    // The task's stored patient is gone; the post keeps it out of the row's checks only
    // if it was refused, so the review reads what stands in the row.
    {
        auto detail = Detail();
        // Registering again for the same window type changes what the next showing does; the plain
        // Review click is registered once more further down for the last case.
        taskDetailFormShown.AnswerEach<TTaskDetailForm>([](TTaskDetailForm &shown) {
            shown.BitBtnReview->click();
            // The unknown patient refuses the post; the user clears it and reviews.
            shown.MaskEditPatient->clear();
            shown.BitBtnReview->click();
        });
        detail->EditTask(unknown);
    }
    QCOMPARE(recorder.Messages().first().text, QStringLiteral("Invalid patient entered."));
    QCOMPARE(recorder.Last().text,
             QStringLiteral("No patient or invalid patient code associated with task."));
    QVERIFY(!PatientForm);

    taskDetailFormShown.AnswerEach<TTaskDetailForm>(
        [](TTaskDetailForm &shown) { shown.BitBtnReview->click(); });
    // The detail window is a temporary and is destroyed at the end of this statement, so the
    // patient window checked next has to live independently of it.
    Detail()->EditTask(onP1);
    QVERIFY(PatientForm);
    QCOMPARE(PatientForm->TablePatient->FieldByName("CODE").AsString(), QStringLiteral("P1"));
}

void TstTaskDetail::reviewOfLabTasksAsksThePin()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    PracticeSecretStore().Set(QStringLiteral("A"), TSecretKind::SignaturePin,
                              QStringLiteral("4321"));
    const qint64 task = fixture.AddTask({{"TASK", "Review Labs"}, {"PATIENT", "P1"},
                                         {"EMPLOYEE", "A"}, {"REFTYPE", "L"}});
    QStringList reviewed;
    // The hook stands in for the lab review window and only notes the patient it is asked for, so
    // an empty list means that the review was never reached.
    TTaskDetailForm::OpenLabReview = [&](const QString &patient) { reviewed << patient; };
    TDialogRecorder taskDetailFormShown(TDialogRecorder::OnlyEach);
    taskDetailFormShown.AnswerEach<TTaskDetailForm>(
        [](TTaskDetailForm &shown) { shown.BitBtnReview->click(); });
    TMessageRecorder recorder;
    // The PIN window runs its own event loop inside EditTask, so the answer is queued beforehand
    // and runs once that loop is turning. Called after EditTask it would come too late, as that
    // call returns only when the PIN window has closed.
    const auto answerPin = [this](const QString &pin) {
        QTimer::singleShot(0, this, [pin] {
            QWidget *modal = QApplication::activeModalWidget();
            QVERIFY(modal);
            // Whatever happens in this lambda, the PIN window must not stay open: its loop would
            // never end and the test would hang in EditTask.
            const auto closeLeftOpen = qScopeGuard([modal] {
                if (modal->isVisible())
                    static_cast<QDialog *>(modal)->reject();
            });
            // A wrong PIN leaves the window open for another try, so up to three are made; a right
            // one hides it and ends the loop after the first.
            for (int attempt = 0; attempt < 3 && modal->isVisible(); ++attempt) {
                modal->findChild<QLineEdit *>(QStringLiteral("MaskEditPassword"))->setText(pin);
                modal->findChild<QPushButton *>(QStringLiteral("BitBtnOK"))->click();
            }
        });
    };
    answerPin(QStringLiteral("1111"));
    Detail()->EditTask(task);
    QCOMPARE(reviewed, QStringList());

    answerPin(QStringLiteral("4321"));
    Detail()->EditTask(task);
    QCOMPARE(reviewed, QStringList{QStringLiteral("P1")});
}

void TstTaskDetail::newTaskWindowsFollowNothing()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    RegisterPatientForms();
    auto detail = Detail();
    TDialogRecorder taskDetailFormShown(TDialogRecorder::OnlyEach);
    taskDetailFormShown.AnswerEach<TTaskDetailForm>(
        [](TTaskDetailForm &shown) { shown.BitBtnReview->click(); });
    TMessageRecorder recorder;
    detail->NewTask(QStringLiteral("See P1"), QStringLiteral("A"), nullptr, QStringLiteral("P1"));
    // Review saves the new task, hence the one row, but reports 113 to the caller instead of
    // opening the patient. PatientForm stays null although the patient forms are registered and P1
    // exists.
    QCOMPARE(detail->ResultCode, 113);
    QCOMPARE(fixture.Count(*fixture.Form->Task), 1);
    QVERIFY(!PatientForm);
    QCOMPARE(recorder.Count(), 0);
}

void TstTaskDetail::reviewOfOrderTasksFindsTheOrder()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    const qint64 lab = fixture.Add(*fixture.Form->Labs, {{"LAB", 501}});
    // The task keeps the order's number as text in REF; Review has to find the lab row whose LAB
    // is 501 and pass on that row's record number, not the 501 itself.
    const qint64 found = fixture.AddTask({{"TASK", "Order"}, {"REFTYPE", "O"}, {"REF", "501"}});
    const qint64 missing = fixture.AddTask({{"TASK", "Lost"}, {"REFTYPE", "O"}, {"REF", "77"}});
    QList<qint64> opened;
    TTaskDetailForm::OpenLabDetail = [&](qint64 recno) { opened << recno; };
    TDialogRecorder taskDetailFormShown(TDialogRecorder::OnlyEach);
    taskDetailFormShown.AnswerEach<TTaskDetailForm>(
        [](TTaskDetailForm &shown) { shown.BitBtnReview->click(); });
    TMessageRecorder recorder;
    // An order number that no lab row carries ends the review quietly: the hook is not called and,
    // as the last count shows, no message appears.
    Detail()->EditTask(missing);
    QCOMPARE(opened, QList<qint64>());
    Detail()->EditTask(found);
    QCOMPARE(opened, QList<qint64>{lab});
    QCOMPARE(recorder.Count(), 0);
    // Reset here because cleanup() doesn't touch this hook, and its lambda refers to the local
    // list.
    TTaskDetailForm::OpenLabDetail = nullptr;
}

void TstTaskDetail::registeredWindowOpensTheSourceRow()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    RegisterTaskForms();
    // A second table object with the settings of the fixture's task table and a cursor of its own,
    // as a calling window would have.
    TTable source;
    CloneTableSettings(source, *fixture.Form->Task);
    source.Open();
    EnsureRegisteredForm(63);
    QVERIFY(TaskDetailForm);
    // An empty source: a new task.
    TDialogRecorder taskDetailFormShown(TDialogRecorder::OnlyEach);
    taskDetailFormShown.AnswerEach<TTaskDetailForm>([](TTaskDetailForm &shown) {
        QCOMPARE(shown.TableTask->State(), TDataSetState::Insert);
        shown.EditTaskText->setText(QStringLiteral("From the day book"));
        shown.BitBtnOK->click();
    });
    TaskDetailForm->SourceTable = &source;
    TaskDetailForm->ShowModal();
    QCOMPARE(fixture.Count(*fixture.Form->Task), 1);

    // Otherwise the source's current task, in edit.
    source.Refresh();
    source.First();
    taskDetailFormShown.AnswerEach<TTaskDetailForm>([](TTaskDetailForm &shown) {
        QCOMPARE(shown.EditTaskText->text(), QStringLiteral("From the day book"));
        shown.EditTaskText->setText(QStringLiteral("Changed"));
        shown.BitBtnOK->click();
    });
    TaskDetailForm->ShowModal();
    QCOMPARE(fixture.Count(*fixture.Form->Task), 1);
    QCOMPARE(Stored(fixture.Row(*fixture.Form->Task, source.RecNo()), "TASK"),
             QStringLiteral("Changed"));
}

void TstTaskDetail::taskHeldByAnotherWorkstation()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    const qint64 task = fixture.AddTask({{"TASK", "Shared"}, {"EMPLOYEE", "A"}});
    // The lock must be held by another process to count as another workstation. The child gets the
    // table and the record number and keeps that row in edit under the name NURSE on WS2.
    auto child = fixture.Practice->Engine().StartChild(
        QStringLiteral("hold"), QStringLiteral("NURSE on WS2"),
        {{"QUIL_CHILD_TABLE", fixture.Form->Task->TableName()},
         {"QUIL_CHILD_RECNO", QString::number(task)}});
    QVERIFY(child);
    bool shown = false;
    TDialogRecorder taskDetailFormShown(TDialogRecorder::OnlyEach);
    taskDetailFormShown.AnswerEach<TTaskDetailForm>([&](TTaskDetailForm &form) {
        // Must not run: the edit is refused before the window appears. Were it shown after all,
        // the changed text would also reach the row and fail the last check.
        shown = true;
        form.EditTaskText->setText(QStringLiteral("Changed"));
        form.BitBtnOK->click();
    });
    TMessageRecorder recorder;
    auto detail = Detail();
    detail->EditTask(task);
    // The child is stopped before the remaining checks, so that one of them failing and returning
    // early doesn't leave it holding the row.
    QVERIFY(fixture.Practice->Engine().StopChild(*child));
    QVERIFY(!shown);
    QCOMPARE(recorder.Count(), 1);
    QVERIFY2(recorder.Last().text.contains(QStringLiteral("NURSE on WS2")),
             qPrintable(recorder.Last().text));
    QCOMPARE(Stored(fixture.Row(*fixture.Form->Task, task), "TASK"), QStringLiteral("Shared"));
}

void TstTaskDetail::remindersAtSignOn()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    RegisterTaskForms();
    // Due on 10 March with three days' notice, so the reminder begins on 7 March. The two tasks
    // after it must stay silent: one belongs to DRB, the other has its reminder off.
    const qint64 mine = fixture.AddTask({{"TASK", "Renew licence"}, {"EMPLOYEE", "A"},
                                         {"PATIENT", "P2"}, {"DATE", QDate(2008, 3, 10)},
                                         {"REMINDER", "Y"}, {"REMIND_DAY", 3}});
    fixture.AddTask({{"TASK", "Jane's"}, {"EMPLOYEE", "DRB"}, {"DATE", QDate(2008, 3, 10)},
                     {"REMINDER", "Y"}, {"REMIND_DAY", 3}});
    fixture.AddTask({{"TASK", "Quiet"}, {"EMPLOYEE", "A"}, {"DATE", QDate(2008, 3, 1)},
                     {"REMINDER", "N"}});
    QStringList shown;
    TDialogRecorder taskRemindFormShown(TDialogRecorder::OnlyEach);
    taskRemindFormShown.AnswerEach<TTaskRemindForm>([&](TTaskRemindForm &form) {
        shown << QStringList{form.EditTask->text(), form.EditEmployee->text(),
                             form.EditDate->text(), form.EditPatient->text()}
                     .join(u'|');
    });
    const auto signOn = [&](const QDate &day) {
        // The fixture's clock decides which day the check takes as today. The list is emptied
        // first, so the result holds only what this sign-on showed.
        fixture.Now = QDateTime(day, QTime(8, 30));
        shown.clear();
        TEmployeeLogonForm::CheckTaskReminders(QStringLiteral("A"));
        return shown;
    };
    // One day before the notice begins nothing shows, on 7 March it does, and on 12 March, two
    // days past the due date, it still does.
    QCOMPARE(signOn(QDate(2008, 3, 6)), QStringList());
    const QStringList due{QStringLiteral("Renew licence|A|03/10/2008|P2")};
    QCOMPARE(signOn(QDate(2008, 3, 7)), due);
    QCOMPARE(signOn(QDate(2008, 3, 12)), due);

    // Completed through the detail window, the reminder is gone for good.
    taskRemindFormShown.AnswerEach<TTaskRemindForm>([](TTaskRemindForm &form) {
        // The detail window opens from inside the reminder window, so its answer is registered in
        // here and has to be in place before Edit is clicked.
        TDialogRecorder detailShown(TDialogRecorder::OnlyEach);
        detailShown.AnswerEach<TTaskDetailForm>([](TTaskDetailForm &detail) {
            detail.CheckBoxDone->setChecked(true);
            detail.BitBtnOK->click();
        });
        form.BitBtnEdit->click();
    });
    // The result is not used: the handler registered above edits the task and adds nothing to the
    // list.
    signOn(QDate(2008, 3, 12));
    const QVariantMap row = fixture.Row(*fixture.Form->Task, mine);
    QCOMPARE(Stored(row, "DONE"), QStringLiteral("Y"));
    QCOMPARE(Stored(row, "REMINDER"), QStringLiteral("N"));
    // Recording is switched on again, otherwise the empty list below would prove nothing.
    taskRemindFormShown.AnswerEach<TTaskRemindForm>([&](TTaskRemindForm &form) {
        shown << form.EditTask->text();
    });
    QCOMPARE(signOn(QDate(2008, 3, 12)), QStringList());
}

// The test program doubles as the other workstation: started with --child it holds the
// task in edit, says READY and waits to be killed.
int RunChild()
{
    try {
        return HoldChildRow();
    } catch (const std::exception &error) {
        // An exception leaving main would terminate the process abruptly; instead the text goes to
        // the error stream and the exit code is 2.
        std::cerr << error.what() << std::endl;
        return 2;
    }
    return 0;
}

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    // Decided before an application object is made, since a process may have only one and the
    // child needs no windows. QByteArray compares the characters, where comparing the two pointers
    // would not.
    if (argc > 1 && QByteArray(argv[1]) == "--child") {
        QCoreApplication app(argc, argv);
        return RunChild();
    }
    QApplication app(argc, argv);
    TstTaskDetail test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_taskdetail.moc"
