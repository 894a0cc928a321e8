#include "clinical/labtasklist.h"

void TLabTaskList::AddLine(const QString &reviewer, bool abnormal, const QString &line)
{
    for (TLabTask &task : m_tasks) {
        if (task.Reviewer == reviewer) {
            task.Abnormal = task.Abnormal || abnormal;
            task.Lines.append(line);
            return;
        }
    }
    m_tasks.push_back({reviewer, abnormal, {line}});
}
