#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The review task one reviewer gets for an import run.
struct TLabTask
{
    QString Reviewer;
    bool Abnormal = false;
    QStringList Lines;
};

// The review tasks of one import run, in order of first use: one per reviewer, however many
// messages and results came in.
class TLabTaskList
{
public:
    // Adds line to reviewer's task, making one at the end when the reviewer has none; a task
    // becomes abnormal with its first abnormal result and stays so.
    void AddLine(const QString &reviewer, bool abnormal, const QString &line);

    const std::vector<TLabTask> &Tasks() const { return m_tasks; }
    bool IsEmpty() const { return m_tasks.empty(); }

private:
    std::vector<TLabTask> m_tasks;
};
