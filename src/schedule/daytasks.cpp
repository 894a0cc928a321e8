/*
 * Runs the task pane on its own cursor over the task table, limited to one employee's open tasks
 * for one day. Typing goes directly into TableTask, whose new-record and before-post handlers fill
 * in defaults and enforce the rules. PostTask, DeleteTask and TaskCompleted finish an edit and
 * then call SetRange to refresh the list.
 */
#include "schedule/daytasks.h"

#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/messagedlg.h"
#include "schedule/bookclock.h"
#include "schedule/dayslot.h"
#include "schedule/schedulefields.h"
#include "schedule/schedulegrid.h"
#include "schedule/taskrules.h"

using namespace ScheduleFields;

namespace {

// PILOT_STAT 2 is the mark DeleteTask sets on a task it keeps, so the filter hides such tasks from
// the pane.
const QString TaskFilter = QStringLiteral("(PILOT_STAT = NULL) OR (PILOT_STAT <> 2)");

bool Editing(const TTable &task)
{
    return task.State() == TDataSetState::Edit || task.State() == TDataSetState::Insert;
}

} // namespace

TDayTasks::TDayTasks()
{
    TableTask.OnNewRecord = [this](TTable &t) { TableTaskNewRecord(t); };
    TableTask.BeforePost = [this](TTable &t) { TableTaskBeforePost(t); };
}

void TDayTasks::Open()
{
    if (IsOpen())
        return;
    CloneTableSettings(TableTask, *PracticeData().Task);
    // The index comes before SetRange, whose values follow the key order of DONE-EMP.
    TableTask.SetIndexName(QStringLiteral("DONE-EMP"));
    TableTask.SetFilter(TaskFilter);
    TableTask.SetFiltered(true);
    TableTask.Open();
    SetRange();
}

void TDayTasks::Close()
{
    if (!IsOpen())
        return;
    // Typing in progress is dropped here; call PostTask first to keep it.
    if (Editing(TableTask))
        TableTask.Cancel();
    TableTask.Close();
}

void TDayTasks::SetRange()
{
    if (!IsOpen() || Editing(TableTask))
        return;
    const QDate day = DayDate(Day);
    // The upper bound has one more key value, "Z", so that priorities such as "Medium" fall inside
    // the range.
    TableTask.SetRange({QStringLiteral("N"), Employee, day},
                       {QStringLiteral("N"), Employee, day, QStringLiteral("Z")});
}

void TDayTasks::TableTaskNewRecord(TTable &task)
{
    TTable &shared = *PracticeData().Task;
    if (!shared.Active())
        shared.Open();
    AssignSyncKey(task, shared);
    task.FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(Employee);
    task.FieldByName(QStringLiteral("DATE")).SetAsDate(DayDate(Day));
    // Together with Employee and Day above, "N" places the new task inside the range SetRange
    // shows.
    task.FieldByName(QStringLiteral("DONE")).SetAsString(QStringLiteral("N"));
    task.FieldByName(QStringLiteral("REMINDER")).SetAsString(QStringLiteral("N"));
    task.FieldByName(QStringLiteral("PRT_KEY")).SetAsString(QStringLiteral("C"));
    task.FieldByName(QStringLiteral("PRIORITY")).SetAsString(QStringLiteral("Medium"));
    task.FieldByName(QStringLiteral("CREATED"))
        .SetAsInteger(TTaskRules::MillisecondsSinceMidnight(BookNow()));
}

void TDayTasks::TableTaskBeforePost(TTable &task)
{
    // An emptied text is handled by PostTask; a post that gets here empty is dropped.
    if (Text(task, "TASK").trimmed().isEmpty())
        Abort();
    // Codes are checked before the two steps below change the record, so a refused task is left as
    // typed.
    const TTaskFault fault = TTaskRules::CheckCodes(task);
    if (fault != TTaskFault::None) {
        if (Prompts)
            Prompts->Tell(TTaskRules::FaultMessage(fault));
        Abort();
    }
    TTaskRules::CopyPatientParty(task);
    TTaskRules::Normalise(task);
}

bool TDayTasks::PostTask()
{
    if (!IsOpen() || !Editing(TableTask))
        return true;
    if (Text(TableTask, "TASK").trimmed().isEmpty()) {
        // Read before Cancel, which ends the editing state. A new row is gone after Cancel, while
        // a stored one still has to be deleted.
        const bool stored = TableTask.State() == TDataSetState::Edit;
        TableTask.Cancel();
        if (stored)
            TableTask.Delete();
        SetRange();
        return true;
    }
    try {
        TableTask.Post();
    } catch (const EAbort &) {
        // A refusal by TableTaskBeforePost arrives as EAbort, its message already told; other
        // errors pass on to the caller.
        return false;
    }
    SetRange();
    return true;
}

bool TDayTasks::DeleteTask()
{
    if (!IsOpen() || (TableTask.IsEmpty() && TableTask.State() != TDataSetState::Insert))
        return false;
    if (!Prompts || Prompts->Ask(QStringLiteral("Delete task?")) != mrYes)
        return false;
    if (TableTask.State() == TDataSetState::Insert) {
        TableTask.Cancel();
        return true;
    }
    // Drops half-typed changes so that they are not posted along with the mark below.
    if (Editing(TableTask))
        TableTask.Cancel();
    if (Number(TableTask, "PILOT_ID") != 0) {
        TableTask.Edit();
        TableTask.FieldByName(QStringLiteral("PILOT_STAT")).SetAsInteger(2);
        TableTask.Post();
    } else {
        TableTask.Delete();
    }
    SetRange();
    return true;
}

bool TDayTasks::TaskCompleted()
{
    if (!IsOpen() || (TableTask.IsEmpty() && TableTask.State() != TDataSetState::Insert))
        return false;
    // An edit already under way is continued, so its text is posted together with DONE.
    if (!Editing(TableTask))
        TableTask.Edit();
    TableTask.FieldByName(QStringLiteral("DONE")).SetAsString(QStringLiteral("Y"));
    // An emptied text makes PostTask remove the task, which also counts as success.
    const bool posted = PostTask();
    SetRange();
    return posted;
}
