#pragma once

#include "data/engine/table.h"

#include <QString>

class TScheduleGridPrompts;

// The task pane beside the day grid: the shown employee's open tasks of the day shown, on
// a cursor of its own over Task (tag DONE-EMP), typed into directly.
class TDayTasks
{
public:
    TDayTasks();

    TTable TableTask;
    // Asked "Delete task?" and told why a post is refused; without it the question is
    // cancelled and nothing is shown. Not owned.
    TScheduleGridPrompts *Prompts = nullptr;
    QString Employee; // the employee and day new tasks get
    int Day = 0;      // yyyymmdd

    void Open();
    void Close();
    bool IsOpen() const { return TableTask.Active(); }
    // The range of open tasks of Employee on Day, in priority order; left alone while a
    // task is being typed.
    void SetRange();

    void TableTaskNewRecord(TTable &task);
    // The rules of every post; a refused post tells its message and is abandoned (EAbort).
    void TableTaskBeforePost(TTable &task);
    // Posts what is being typed: an emptied text drops a new row and deletes a stored
    // task. False when the post was refused.
    bool PostTask();

    // "&Delete Task": asks "Delete task?"; a task the handheld knows is only marked.
    bool DeleteTask();
    // "Task &Completed": the task leaves the list and reminds no more.
    bool TaskCompleted();
};
