/*
 * Checks the rules run on a task row before it is posted, the walk over tasks whose reminder is
 * due, and the wait-list helpers for time stamps, name search and patient names. Tests that need
 * tables start a TTaskFixture and skip when Start returns false, so no table is touched before
 * that check. Rows under test are typed on a cloned cursor, then posted and read back, or
 * cancelled when the rules refuse them. The day's task pane runs against a prompt recorder that
 * answers its questions and keeps its messages.
 */
#include "recordedprompts.h"
#include "taskfixture.h"

#include "schedule/daytasks.h"
#include "schedule/taskreminders.h"
#include "schedule/taskrules.h"
#include "schedule/waitlistrules.h"

#include <QtTest>

namespace {

// A new task in insert on a cursor of its own, so the shared table does not move.
void InsertTask(TTable &task, TTaskFixture &fixture)
{
    // The caller owns the insert left pending here and has to end it with Post or Cancel.
    CloneTableSettings(task, *fixture.Form->Task);
    task.Open();
    task.Insert();
}

} // namespace

// The post rules of tasks, the reminder walk and the wait-list rules, without windows.
class TstTaskRules : public QObject
{
    Q_OBJECT

private slots:
    void postRules_data();
    void postRules();
    void codesAreChecked_data();
    void codesAreChecked();
    void patientPartyIsCopied();
    void dayTasksAskAndTellThroughPrompts();
    void remindersWalkTheEmployeesDueTasks();
    void waitListTimeStamps();
    void waitListSearch();
    void waitListPatientName();
};

void TstTaskRules::postRules_data()
{
    QTest::addColumn<QVariantMap>("given");
    QTest::addColumn<QVariantMap>("expected");
    // Results are compared as text, so an emptied number or date is expected as an empty string,
    // while the flag itself becomes N and not blank.
    const QVariantMap cleared{{"REMINDER", "N"}, {"REMIND_DAY", ""}, {"REMIND_DAT", ""}};
    // Priority may be given as a letter or a word, in lower or upper case. PRT_KEY gets a letter
    // that sorts by urgency: Critical A, High B, Medium C, Low D.
    QTest::newRow("m is Medium") << QVariantMap{{"PRIORITY", "m"}}
                                 << QVariantMap{{"PRIORITY", "Medium"}, {"PRT_KEY", "C"}};
    QTest::newRow("critical") << QVariantMap{{"PRIORITY", "critical"}}
                              << QVariantMap{{"PRIORITY", "Critical"}, {"PRT_KEY", "A"}};
    QTest::newRow("high") << QVariantMap{{"PRIORITY", "H"}}
                          << QVariantMap{{"PRIORITY", "High"}, {"PRT_KEY", "B"}};
    QTest::newRow("low") << QVariantMap{{"PRIORITY", "low"}}
                         << QVariantMap{{"PRIORITY", "Low"}, {"PRT_KEY", "D"}};
    // An unknown priority is blanked, not refused, and gets the key Z like a blank one, so both
    // sort after A to D.
    QTest::newRow("other letter") << QVariantMap{{"PRIORITY", "x"}}
                                  << QVariantMap{{"PRIORITY", ""}, {"PRT_KEY", "Z"}};
    QTest::newRow("blank") << QVariantMap{} << QVariantMap{{"PRIORITY", ""}, {"PRT_KEY", "Z"}};
    // REMIND_DAT is not given, so the rules have to work it out: 10 March less 3 days is 7 March.
    QTest::newRow("reminder date")
        << QVariantMap{{"DATE", QDate(2008, 3, 10)}, {"REMINDER", "Y"}, {"REMIND_DAY", 3}}
        << QVariantMap{{"REMINDER", "Y"}, {"REMIND_DAY", "3"}, {"REMIND_DAT", "2008-03-07"}};
    // A remind date is given here on purpose: switching the reminder off must wipe the days and
    // the date already worked out.
    QTest::newRow("reminder off clears")
        << QVariantMap{{"DATE", QDate(2008, 3, 10)}, {"REMINDER", "N"}, {"REMIND_DAY", 3},
                       {"REMIND_DAT", QDate(2008, 3, 7)}}
        << cleared;
    // Same input as the reminder date row plus DONE, so it is DONE alone that overrules REMINDER
    // Y.
    QTest::newRow("done stops the reminder")
        << QVariantMap{{"DATE", QDate(2008, 3, 10)}, {"DONE", "Y"}, {"REMINDER", "Y"},
                       {"REMIND_DAY", 3}}
        << cleared;
    // Of the values tried only 2 is kept; 0, 5 and an empty field all end as 1.
    QTest::newRow("pilot 2 kept") << QVariantMap{{"PILOT_STAT", 2}}
                                  << QVariantMap{{"PILOT_STAT", "2"}};
    QTest::newRow("pilot 0 is 1") << QVariantMap{{"PILOT_STAT", 0}}
                                  << QVariantMap{{"PILOT_STAT", "1"}};
    QTest::newRow("pilot empty is 1") << QVariantMap{} << QVariantMap{{"PILOT_STAT", "1"}};
    QTest::newRow("pilot 5 is 1") << QVariantMap{{"PILOT_STAT", 5}}
                                  << QVariantMap{{"PILOT_STAT", "1"}};
}

void TstTaskRules::postRules()
{
    QFETCH(QVariantMap, given);
    QFETCH(QVariantMap, expected);
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    TTable task;
    InsertTask(task, fixture);
    task.FieldByName(QStringLiteral("TASK")).SetAsString(QStringLiteral("Call lab"));
    // QVariantMap iterates in key order, so the fields are set as DATE, REMINDER, REMIND_DAY,
    // whatever order the data row lists them in.
    for (auto it = given.begin(); it != given.end(); ++it)
        task.FieldByName(it.key()).SetValue(it.value());
    // Apply changes the pending row itself, so it has to run before Post. The row is then read
    // back by record number to see what was really stored.
    QCOMPARE(TTaskRules::Apply(task), TTaskFault::None);
    task.Post();
    const QVariantMap row = fixture.Row(*fixture.Form->Task, task.RecNo());
    // Fields that a data row does not name are not compared.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(Stored(row, qPrintable(it.key())), it.value().toString());
}

void TstTaskRules::codesAreChecked_data()
{
    QTest::addColumn<QString>("employee");
    QTest::addColumn<QString>("patient");
    QTest::addColumn<QString>("message");
    QTest::newRow("both known") << "DRB" << "P1" << "";
    // A blank code is no fault; an empty message means that the row was accepted.
    QTest::newRow("both blank") << "" << "" << "";
    QTest::newRow("unknown employee") << "ZZ" << "P1" << "Invalid employee entered.";
    QTest::newRow("unknown patient") << "A" << "ZZ" << "Invalid patient entered.";
    // With both codes wrong a single fault is reported, the employee's, so the order of the two
    // checks matters.
    QTest::newRow("employee first") << "ZZ" << "ZZ" << "Invalid employee entered.";
    QTest::newRow("default settings patient") << "" << "0" << "Invalid patient entered.";
}

void TstTaskRules::codesAreChecked()
{
    QFETCH(QString, employee);
    QFETCH(QString, patient);
    QFETCH(QString, message);
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    TTable task;
    InsertTask(task, fixture);
    task.FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(employee);
    task.FieldByName(QStringLiteral("PATIENT")).SetAsString(patient);
    // FaultMessage has to give an empty text for None, since that is what the accepted rows
    // compare with.
    QCOMPARE(TTaskRules::FaultMessage(TTaskRules::Apply(task)), message);
    // A refused row is left as it was, still in insert, for the user to mend.
    QCOMPARE(task.State(), TDataSetState::Insert);
    task.Cancel();
}

// The day view's task pane without its window: a refused post is told and abandoned, and
// "Delete task?" is asked; without prompts the question counts as cancelled. No box opens:
// this test has no message seam.
void TstTaskRules::dayTasksAskAndTellThroughPrompts()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    TDayTasks tasks;
    // Employee and day are chosen before Open. Prompts may be set or exchanged later, as happens
    // below.
    tasks.Employee = QStringLiteral("A");
    tasks.Day = 20080303;
    tasks.Open();
    TRecordedPrompts prompts;
    tasks.Prompts = &prompts;
    // A refused PostTask leaves the row in insert, so the caller cancels it before this appends
    // another.
    const auto typeTask = [&tasks](const QString &text, const QString &patient) {
        tasks.TableTask.Append();
        tasks.TableTask.FieldByName(QStringLiteral("TASK")).SetAsString(text);
        tasks.TableTask.FieldByName(QStringLiteral("PATIENT")).SetAsString(patient);
        return tasks.PostTask();
    };
    QVERIFY(!typeTask(QStringLiteral("Call back"), QStringLiteral("ZZ")));
    QCOMPARE(prompts.Told, QStringList{"Invalid patient entered."});
    QCOMPARE(tasks.TableTask.State(), TDataSetState::Insert);
    tasks.TableTask.Cancel();
    QVERIFY(typeTask(QStringLiteral("Call back"), QStringLiteral("P1")));
    QCOMPARE(tasks.TableTask.RecordCount(), 1);

    tasks.Prompts = nullptr;
    QVERIFY(!tasks.DeleteTask());
    tasks.Prompts = &prompts;
    prompts.Answer = mrNo;
    QVERIFY(!tasks.DeleteTask());
    QCOMPARE(tasks.TableTask.RecordCount(), 1);
    prompts.Answer = mrYes;
    QVERIFY(tasks.DeleteTask());
    // Two questions, one answered No and one Yes: the call made while Prompts was null never
    // reached the recorder.
    QCOMPARE(prompts.Asked, QStringList(2, "Delete task?"));
    QCOMPARE(tasks.TableTask.RecordCount(), 0);
    // Still just the refusal of patient ZZ; the deletion reported nothing.
    QCOMPARE(prompts.Told.size(), 1);
    tasks.Close();
}

void TstTaskRules::patientPartyIsCopied()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    TTable task;
    InsertTask(task, fixture);
    task.FieldByName(QStringLiteral("PATIENT")).SetAsString(QStringLiteral("P1"));
    // P1 belongs to party G1 of type G in the fixture. The copy goes into the pending row without
    // a post, so the Cancel below drops it all.
    QVERIFY(TTaskRules::CopyPatientParty(task));
    QCOMPARE(task.FieldByName(QStringLiteral("CLIENT")).AsString(), QStringLiteral("G1"));
    QCOMPARE(task.FieldByName(QStringLiteral("CLIENTTYPE")).AsString(), QStringLiteral("G"));
    task.FieldByName(QStringLiteral("PATIENT")).SetAsString(QStringLiteral("ZZ"));
    // Only the result is checked for an unknown patient, not what the two party fields hold
    // afterwards.
    QVERIFY(!TTaskRules::CopyPatientParty(task));
    task.Cancel();
}

void TstTaskRules::remindersWalkTheEmployeesDueTasks()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    // Both tasks become due on 7 March, 3 days before their date, and differ in employee. Silent
    // is A's and older but has REMINDER N, so employee and flag are each tested by one task.
    const QVariantMap due{{"DATE", QDate(2008, 3, 10)}, {"REMINDER", "Y"}, {"REMIND_DAY", 3}};
    QVariantMap mine = due;
    mine.insert({{"TASK", "Mine"}, {"EMPLOYEE", "A"}});
    fixture.AddTask(mine);
    QVariantMap theirs = due;
    theirs.insert({{"TASK", "Theirs"}, {"EMPLOYEE", "DRB"}});
    fixture.AddTask(theirs);
    fixture.AddTask({{"TASK", "Silent"}, {"EMPLOYEE", "A"}, {"DATE", QDate(2008, 3, 1)},
                     {"REMINDER", "N"}});

    TTable &tasks = *fixture.Form->Task;
    // Check calls back while the table stands on a due task, which is why the callback can read
    // TASK straight from the shared table.
    const auto shownOn = [&](const QDate &day) {
        QStringList shown;
        TTaskReminders::Check(tasks, QStringLiteral("A"), QDateTime(day, QTime(8, 0)), [&] {
            shown << tasks.FieldByName(QStringLiteral("TASK")).AsString();
        });
        return shown;
    };
    // 6 March is a day too early and 7 March is the remind date. On 12 March the task's own date
    // has passed, yet the reminder still shows.
    QCOMPARE(shownOn(QDate(2008, 3, 6)), QStringList());
    QCOMPARE(shownOn(QDate(2008, 3, 7)), QStringList{QStringLiteral("Mine")});
    QCOMPARE(shownOn(QDate(2008, 3, 12)), QStringList{QStringLiteral("Mine")});
    // The walk runs on the shared table itself, so a range left behind would hide rows from
    // whoever uses that table next.
    QCOMPARE(tasks.IndexName(), QStringLiteral("DATE"));
    QVERIFY(!tasks.HasRange());
}

void TstTaskRules::waitListTimeStamps()
{
    // The stamp is for reading, with a 12-hour clock; the index text puts the year first and uses
    // 24 hours, so sorting it as text sorts by time.
    const QDateTime afternoon(QDate(2008, 3, 3), QTime(14, 5));
    QCOMPARE(TWaitListRules::TimeStampText(afternoon), QStringLiteral("03/03/2008 02:05 PM"));
    QCOMPARE(TWaitListRules::TimeIndexText(afternoon), QStringLiteral("2008-03-03 14:05"));
    // Half past midnight is the edge of the 12-hour clock: hour 0 reads 12 AM in the stamp but
    // stays 00 in the index.
    const QDateTime morning(QDate(2008, 12, 31), QTime(0, 30));
    QCOMPARE(TWaitListRules::TimeStampText(morning), QStringLiteral("12/31/2008 12:30 AM"));
    QCOMPARE(TWaitListRules::TimeIndexText(morning), QStringLiteral("2008-12-31 00:30"));
}

void TstTaskRules::waitListSearch()
{
    TTaskFixture fixture;
    if (!fixture.Start())
        QSKIP("no practice for this engine");
    for (const char *name : {"Ann Lee", "John Smith", "Bob Brown", "Smithers, Ann", "Zed Last"})
        fixture.Add(*fixture.Form->WaitList, {{"NAME", name}});
    TTable entries;
    CloneTableSettings(entries, *fixture.Form->WaitList);
    entries.Open();
    const auto name = [&] { return entries.FieldByName(QStringLiteral("NAME")).AsString(); };
    // The search text is trimmed, case is ignored and a match may lie inside the name, so " smi "
    // finds John Smith.
    QVERIFY(TWaitListRules::SearchName(entries, QStringLiteral(" smi "), false));
    QCOMPARE(name(), QStringLiteral("John Smith"));
    // With true the search goes on behind the current row; otherwise it would find John Smith
    // again.
    QVERIFY(TWaitListRules::SearchName(entries, QStringLiteral("smi"), true));
    QCOMPARE(name(), QStringLiteral("Smithers, Ann"));
    // There is no wrap to the top. A search that runs out returns false and leaves the cursor on
    // the last row, although that row does not match.
    QVERIFY(!TWaitListRules::SearchName(entries, QStringLiteral("smi"), true));
    QCOMPARE(name(), QStringLiteral("Zed Last"));
    // Leaves the last row first, so that ending on Zed Last again shows the failed search moved
    // the cursor.
    entries.First();
    QVERIFY(!TWaitListRules::SearchName(entries, QStringLiteral("xyz"), false));
    QCOMPARE(name(), QStringLiteral("Zed Last"));
}

void TstTaskRules::waitListPatientName()
{
    QCOMPARE(TWaitListRules::PatientName("Pia", "M", "Two"), QStringLiteral("Pia M Two"));
    // A middle name of blanks is dropped together with its separator, leaving one space between
    // the names.
    QCOMPARE(TWaitListRules::PatientName("Paul", "  ", "One"), QStringLiteral("Paul One"));
}

QTEST_MAIN(TstTaskRules)
#include "tst_taskrules.moc"
