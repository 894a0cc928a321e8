/*
 * Finds due reminders in two passes: an index range collects record numbers, then each record is
 * visited again and retested before the callback runs. The range is dropped and the earlier index
 * restored between the passes, so callbacks do not run inside the walk.
 */
#include "schedule/taskreminders.h"

#include "data/engine/table.h"
#include "data/defaultdatafile.h"
#include "data/tableservices.h"
#include "schedule/taskrules.h"

#include <QList>

int TTaskReminders::Check(TTable &tasks, const QString &employee, const QDateTime &now,
                          const std::function<void()> &show)
{
    const QString code = employee.trimmed().toUpper();
    if (code.isEmpty())
        return 0;
    // The data module opens its task table on demand; the walk leaves it as it found it.
    const TOpenStateGuard openState(tasks);
    if (!tasks.Active())
        tasks.Open();
    const QString savedIndex = tasks.IndexName();
    QList<qint64> due;
    tasks.SetIndexName(QStringLiteral("REMINDER"));
    tasks.SetRange({code, QStringLiteral("Y")}, {code, QStringLiteral("Y")});
    for (tasks.First(); !tasks.Eof(); tasks.Next()) {
        if (TTaskRules::ReminderDue(tasks, now))
            due << tasks.RecNo();
    }
    tasks.CancelRange();
    tasks.SetIndexName(savedIndex);

    int shown = 0;
    for (qint64 recno : due) {
        if (!GotoRecordNumber(tasks, recno))
            continue;
        // If the second of three due tasks has its reminder switched off while the first shows, it
        // is skipped here and the answer is 2.
        if (tasks.FieldByName(QStringLiteral("EMPLOYEE")).AsString().trimmed().toUpper() != code
            || !TTaskRules::ReminderDue(tasks, now))
            continue;
        ++shown;
        if (show)
            show();
    }
    return shown;
}
