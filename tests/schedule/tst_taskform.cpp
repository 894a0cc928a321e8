/*
 * Exercises the task list window through its controls and keys and compares both what the grid
 * shows and what the table holds. A test adds its rows through TTaskFixture, opens the list with
 * Open(), moves with Go() and reads the visible descriptions with Shown(). An edit in the list may
 * still be pending, so the tests distinguish the value in form->TableTask from the stored row read
 * by the fixture, with PostPending() taking one to the other. Rows added after the window is open
 * need a SetData() before the list can be expected to show them.
 */
#include "framework/dialogseam.h"
#include "taskfixture.h"

#include "data/views/tablemodel.h"
#include "framework/dbgrid.h"
#include "framework/maskedit.h"
#include "schedule/taskdetailform.h"
#include "schedule/taskform.h"
#include "schedule/taskforms.h"

#include "shell/mainform.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// The task list as staff use it, signed on as A.
class TstTaskForm : public QObject
{
    Q_OBJECT

private slots:
    void filtersAndOrder();
    void typedQuoteStaysAValue();
    void completedToggles();
    void dueDateKeys();
    void dueDateFilterShowsWhole();
    void newTaskFromTheList();
    void rowsWithoutDescription();
    void deleteKeepsHandheldTasks();
    void findInTheCurrentOrder();
    void tasksCommandOpensTheList();

private:
    TTaskForm *Open(TTaskFixture &)
    {
        // Registration comes first so that number 17 is known, then the window is made if need be.
        // FormSetup prepares the list, including the employee filter set to A, which is why tests
        // add their rows before calling this.
        RegisterTaskForms();
        EnsureRegisteredForm(17);
        TaskForm->FormSetup();
        return TaskForm;
    }
    // The descriptions the grid shows, top to bottom.
    static QStringList Shown(TTaskForm *form)
    {
        QStringList tasks;
        // Reads the grid's model, so the result reflects filter and order as applied, not the
        // table's contents.
        for (int row = 0; row < form->DSTask->rowCount(); ++row)
            tasks << form->DSTask->index(row, TTaskForm::ColTask).data().toString().trimmed();
        return tasks;
    }
    // Selects the first row with this description. The column matters as well as the row, because
    // the due date keys work only in the date column, which is the default.
    static void Go(TTaskForm *form, const QString &task, int column = TTaskForm::ColDate)
    {
        for (int row = 0; row < form->DSTask->rowCount(); ++row) {
            if (form->DSTask->index(row, TTaskForm::ColTask).data().toString().trimmed()
                == task) {
                form->DBGrid1->setCurrentIndex(form->DSTask->index(row, column));
                return;
            }
        }
        // QFAIL records the failure but returns only from this helper, so the calling test goes on
        // with the row that was current before.
        QFAIL(qPrintable(QStringLiteral("no row ") + task));
    }
};

void TstTaskForm::filtersAndOrder()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    const QDate day(2008, 3, 10);
    // Low is added before Critical on the same day, so the expected order can only come from
    // PRT_KEY, A before D. The last row has PILOT_STAT 2 and must stay out of each list below.
    fixture.AddTask({{"TASK", "Low one"}, {"EMPLOYEE", "A"}, {"DATE", day},
                     {"PRIORITY", "Low"}, {"PRT_KEY", "D"}});
    fixture.AddTask({{"TASK", "Critical one"}, {"EMPLOYEE", "A"}, {"DATE", day},
                     {"PRIORITY", "Critical"}, {"PRT_KEY", "A"}});
    fixture.AddTask({{"TASK", "Done one"}, {"EMPLOYEE", "A"}, {"DATE", day}, {"DONE", "Y"}});
    fixture.AddTask({{"TASK", "Jane's"}, {"EMPLOYEE", "DRB"}, {"DATE", day.addDays(1)}});
    fixture.AddTask({{"TASK", "Handheld gone"}, {"EMPLOYEE", "A"}, {"PILOT_STAT", 2}});

    TTaskForm *form = Open(fixture);
    QCOMPARE(form->MaskEditEmployee->text(), QStringLiteral("A"));
    QCOMPARE(Shown(form), (QStringList{"Critical one", "Low one"}));

    form->MaskEditEmployee->clear();
    form->SetData();
    // Without the employee filter the task of DRB appears, last because it is due a day later: the
    // date orders before the priority.
    QCOMPARE(Shown(form), (QStringList{"Critical one", "Low one", "Jane's"}));

    form->CheckBoxCompleted->click();
    QCOMPARE(Shown(form), (QStringList{"Critical one", "Low one", "Done one", "Jane's"}));

    // A due-date filter that is not a date yet is ignored until it becomes one.
    form->MaskEditDate->setText(QStringLiteral("03/1"));
    QCOMPARE(Shown(form).size(), 4);
    // Unlike the employee and patient codes, which need SetData(), the date filter takes effect as
    // soon as its text is a full date. Only the task of 11 March remains.
    form->MaskEditDate->setText(QStringLiteral("03/11/2008"));
    QCOMPARE(Shown(form), QStringList{"Jane's"});

    // A typed code stays a value of the filter.
    form->MaskEditDate->setText(BlankDate);
    form->MaskEditPatient->setText(QStringLiteral("X' OR PATIENT <> '"));
    form->SetData();
    QCOMPARE(Shown(form), QStringList());
}

// A quote typed into a filter code is part of the value: it neither ends the text nor
// widens the filter to other rows.
void TstTaskForm::typedQuoteStaysAValue()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    fixture.AddTask({{"TASK", "Paul's"}, {"EMPLOYEE", "A"}, {"PATIENT", "P1"}});
    fixture.AddTask({{"TASK", "Quoted"}, {"EMPLOYEE", "A"}, {"PATIENT", "O'N"}});
    TTaskForm *form = Open(fixture);
    // Set between quotes unchanged, the condition would read PATIENT = 'X' OR PATIENT <> '' and
    // show both rows. Taken as one value it matches no patient code, so the list is empty.
    form->MaskEditPatient->setText(QStringLiteral("X' OR PATIENT <> '"));
    form->SetData();
    QCOMPARE(Shown(form), QStringList());
    // The opposite case: a stored code that really contains a quote must still be found.
    form->MaskEditPatient->setText(QStringLiteral("O'N"));
    form->SetData();
    QCOMPARE(Shown(form), QStringList{"Quoted"});
}

void TstTaskForm::completedToggles()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    const qint64 task = fixture.AddTask({{"TASK", "Call back"}, {"EMPLOYEE", "A"},
                                         {"DATE", QDate(2008, 3, 10)}, {"SYNC_STAT", 0}});
    TTaskForm *form = Open(fixture);
    Go(form, "Call back", TTaskForm::ColTask);
    // In the grid the key sets DONE and posts at once. As completed tasks are hidden, the row then
    // leaves the list and the table is back in Browse.
    QTest::keyClick(form->DBGrid1, Qt::Key_Return, Qt::ControlModifier);
    QVariantMap row = fixture.Row(*fixture.Form->Task, task);
    QCOMPARE(Stored(row, "DONE"), QStringLiteral("Y"));
    // An edited stored task is marked for the laptop synchronisation.
    QCOMPARE(Stored(row, "SYNC_STAT"), QStringLiteral("2"));
    QCOMPARE(Shown(form), QStringList());
    QCOMPARE(form->TableTask->State(), TDataSetState::Browse);

    // Completed tasks have to be shown again, or Go() would not find the row.
    form->CheckBoxCompleted->click();
    Go(form, "Call back");
    QTest::keyClick(form->EditFind, Qt::Key_Enter, Qt::ControlModifier);
    // This time the change stays in the edit buffer: the window's table already says N while the
    // stored row still says Y, until PostPending() writes it.
    QCOMPARE(form->TableTask->State(), TDataSetState::Edit);
    QCOMPARE(form->TableTask->FieldByName("DONE").AsString(), QStringLiteral("N"));
    QCOMPARE(Stored(fixture.Row(*fixture.Form->Task, task), "DONE"), QStringLiteral("Y"));
    QVERIFY(form->PostPending());
    QCOMPARE(Stored(fixture.Row(*fixture.Form->Task, task), "DONE"), QStringLiteral("N"));
}

// A date typed into the due-date filter shows whole at the window's own size: one wider
// than its box scrolls, its end then standing at the box's right edge.
void TstTaskForm::dueDateFilterShowsWhole()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    TTaskForm *form = Open(fixture);
    form->show();
    QLineEdit *box = form->MaskEditDate;
    QTest::mouseClick(box, Qt::LeftButton);
    // The box already holds the blank date of its mask, so all of it is selected and the typed
    // date replaces it.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, QStringLiteral("03/13/2026"));
    QTest::keyClick(box, Qt::Key_End);
    // Painting is what brings the box's scroll position up to date, so the cursor is measured only
    // after this.
    form->grab();
    QCOMPARE(box->text(), QStringLiteral("03/13/2026"));
    const int textEnd = box->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    const int textWidth = box->fontMetrics().horizontalAdvance(box->text());
    // The cursor stands after the last character, so an unscrolled box puts it at the left margin
    // plus the text width, which is more than the width alone. A scrolled one keeps it inside the
    // box, short of that width.
    QVERIFY2(textEnd > textWidth, qPrintable(QStringLiteral("the date's end at %1, the date %2 wide")
                                                 .arg(textEnd).arg(textWidth)));
}

void TstTaskForm::dueDateKeys()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    const qint64 dated = fixture.AddTask({{"TASK", "Dated"}, {"EMPLOYEE", "A"},
                                          {"DATE", QDate(2008, 3, 10)}});
    const qint64 undated = fixture.AddTask({{"TASK", "Undated"}, {"EMPLOYEE", "A"}});
    TTaskForm *form = Open(fixture);
    Go(form, "Dated");
    // Shift+Up adds a day, 10 to 11 March, but only in the edit buffer; the row is compared after
    // PostPending().
    QTest::keyClick(form->DBGrid1, Qt::Key_Up, Qt::ShiftModifier);
    QCOMPARE(form->TableTask->FieldByName("DATE").AsDate(), QDate(2008, 3, 11));
    QVERIFY(form->PostPending());
    QCOMPARE(Stored(fixture.Row(*fixture.Form->Task, dated), "DATE"), QStringLiteral("2008-03-11"));

    Go(form, "Undated");
    // With no date to count from, the key enters the fixture's current day, 3 March, and not the
    // day before it.
    QTest::keyClick(form->DBGrid1, '-');
    QVERIFY(form->PostPending());
    QCOMPARE(Stored(fixture.Row(*fixture.Form->Task, undated), "DATE"),
             QStringLiteral("2008-03-03"));

    // Away from the "Due Date" column the keys leave the date alone.
    Go(form, "Dated", TTaskForm::ColTask);
    QTest::keyClick(form->DBGrid1, '+');
    QCOMPARE(form->TableTask->State(), TDataSetState::Browse);
}

void TstTaskForm::newTaskFromTheList()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    TTaskForm *form = Open(fixture);
    TDialogRecorder taskDetailFormShown(TDialogRecorder::OnlyEach);
    taskDetailFormShown.AnswerEach<TTaskDetailForm>([](TTaskDetailForm &detail) {
        detail.EditTaskText->setText(QStringLiteral("Call lab"));
        detail.BitBtnOK->click();
    });
    form->BitBtnNew->click();
    const QList<qint64> rows = fixture.RecordNumbers(*fixture.Form->Task);
    QCOMPARE(rows.size(), 1);
    const QVariantMap row = fixture.Row(*fixture.Form->Task, rows.first());
    QCOMPARE(Stored(row, "TASK"), QStringLiteral("Call lab"));
    // A task started from the list has no due date, whereas one passed in through NewTask gets the
    // current day. The assigned date is filled in either way.
    QCOMPARE(Stored(row, "DATE"), QString());
    QCOMPARE(Stored(row, "AUTHOR"), QStringLiteral("A"));
    QCOMPARE(Stored(row, "EMPLOYEE"), QStringLiteral("A"));
    QCOMPARE(Stored(row, "ASSIGNED"), QStringLiteral("2008-03-03"));
    QCOMPARE(Stored(row, "SYNC_STAT"), QStringLiteral("1"));
    // The list has to show the new row by itself, as the test doesn't call SetData() after the
    // detail window closes.
    QCOMPARE(Shown(form), QStringList{"Call lab"});
}

void TstTaskForm::rowsWithoutDescription()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    TTaskForm *form = Open(fixture);
    TMessageRecorder recorder;
    // A row started in the empty list has nothing to keep.
    form->BitBtnCompleted->click();
    QCOMPARE(recorder.Count(), 0);
    QCOMPARE(fixture.Count(*fixture.Form->Task), 0);
    QCOMPARE(form->TableTask->State(), TDataSetState::Browse);

    // A stored task written without one by another writer is kept as it was.
    const qint64 task = fixture.AddTask({{"EMPLOYEE", "A"}, {"DATE", QDate(2008, 3, 10)}});
    form->SetData();
    // On a stored row the same click does report the missing description, and the change is
    // undone: DONE remains N and the table leaves edit.
    form->BitBtnCompleted->click();
    QCOMPARE(recorder.Count(), 1);
    QCOMPARE(recorder.Last().text, QStringLiteral("Missing task description."));
    const QVariantMap row = fixture.Row(*fixture.Form->Task, task);
    QVERIFY(!row.isEmpty());
    QCOMPARE(Stored(row, "DONE"), QStringLiteral("N"));
    QCOMPARE(form->TableTask->State(), TDataSetState::Browse);
}

void TstTaskForm::deleteKeepsHandheldTasks()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    // The two rows differ in PILOT_ID, and that decides what deleting means: a row with one is
    // only marked, a row without one is removed.
    const qint64 handheld = fixture.AddTask({{"TASK", "Handheld"}, {"EMPLOYEE", "A"},
                                             {"DATE", QDate(2008, 3, 10)}, {"PILOT_ID", 7}});
    const qint64 plain = fixture.AddTask({{"TASK", "Plain"}, {"EMPLOYEE", "A"},
                                          {"DATE", QDate(2008, 3, 11)}});
    TTaskForm *form = Open(fixture);
    TMessageRecorder recorder;
    Go(form, "Handheld");
    // The reply has to be set before the click, because the question is asked and answered within
    // it. No leaves both rows in the list.
    recorder.Answer(mrNo);
    form->BitBtnDelete->click();
    QCOMPARE(recorder.Last().text, QStringLiteral("Delete task?"));
    QCOMPARE(Shown(form).size(), 2);

    recorder.Answer(mrYes);
    form->BitBtnDelete->click();
    // The row still exists with PILOT_STAT 2, and that mark alone takes it off the list.
    QCOMPARE(Stored(fixture.Row(*fixture.Form->Task, handheld), "PILOT_STAT"),
             QStringLiteral("2"));
    QCOMPARE(Shown(form), QStringList{"Plain"});

    Go(form, "Plain");
    recorder.Answer(mrYes);
    form->BitBtnDelete->click();
    QVERIFY(fixture.Row(*fixture.Form->Task, plain).isEmpty());
    QCOMPARE(Shown(form), QStringList());
}

void TstTaskForm::findInTheCurrentOrder()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    fixture.AddTask({{"TASK", "P1 task"}, {"EMPLOYEE", "A"}, {"PATIENT", "P1"},
                     {"DATE", QDate(2008, 3, 1)}});
    fixture.AddTask({{"TASK", "P2 later"}, {"EMPLOYEE", "A"}, {"PATIENT", "P2"},
                     {"DATE", QDate(2008, 3, 20)}});
    fixture.AddTask({{"TASK", "P2 first"}, {"EMPLOYEE", "A"}, {"PATIENT", "P2"},
                     {"DATE", QDate(2008, 3, 5)}});
    // The masks of a practice with the US date order.
    DateEditMask = QStringLiteral("!##/##/####;1; ");
    BlankDate = QStringLiteral("  /  /    ");
    TTaskForm *form = Open(fixture);
    form->ComboBoxSort->setCurrentIndex(TTaskForm::SortPatient);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the test emits it to have the new order applied.
    emit form->ComboBoxSort->activated(TTaskForm::SortPatient);
    QTest::keyClicks(form->EditFind, QStringLiteral("p2"));
    // Upper and lower case are not distinguished, and among the tasks of P2 the search stops at
    // the earliest date, 5 March, although the one of 20 March was added first.
    QCOMPARE(form->TableTask->FieldByName("TASK").AsString(), QStringLiteral("P2 first"));

    form->ComboBoxSort->setCurrentIndex(TTaskForm::SortDate);
    emit form->ComboBoxSort->activated(TTaskForm::SortDate);
    // Digits alone are typed, without the separators. No task is due on 4 March, so the search
    // goes to the next one after it, due on 5 March, and passes the one of 1 March.
    QTest::keyClicks(form->EditFind, QStringLiteral("03042008"));
    QCOMPARE(form->TableTask->FieldByName("TASK").AsString(), QStringLiteral("P2 first"));
}

void TstTaskForm::tasksCommandOpensTheList()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    fixture.AddTask({{"TASK", "Mine"}, {"EMPLOYEE", "A"}});
    RegisterTaskForms();
    TMainForm mainForm;
    // The command goes through the main window's own dispatch, so this covers the way from the
    // menu name to the visible list, without Open().
    QVERIFY(mainForm.RunCommand(QStringLiteral("MenuTasks")));
    QVERIFY(TaskForm);
    QVERIFY(!TaskForm->isHidden());
    QCOMPARE(Shown(TaskForm), QStringList{"Mine"});
    // Closed and opened again, it is prepared afresh.
    TaskForm->MaskEditEmployee->clear();
    TaskForm->close();
    QVERIFY(mainForm.RunCommand(QStringLiteral("MenuTasks")));
    // The filter was cleared before closing, so finding A in it again shows that the command sets
    // the window up anew and doesn't just show it as it was left.
    QCOMPARE(TaskForm->MaskEditEmployee->text(), QStringLiteral("A"));
    const QHeaderView *header = TaskForm->DBGrid1->horizontalHeader();
    QCOMPARE(header->sectionSize(TTaskForm::ColDate),
             header->sectionSize(TTaskForm::ColPatient));
}

// No second process takes part in these tests, so Qt's standard main is enough; with widgets in
// use it creates the QApplication the windows need.
QTEST_MAIN(TstTaskForm)
#include "tst_taskform.moc"
