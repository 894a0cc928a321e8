#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class TTable;

// The reminder check at sign-on: walks the employee's tasks whose reminder is on (tag
// REMINDER) and, for each one due by now, leaves tasks standing on it and calls show. The
// reminders due are gathered first, so a task completed or switched off while its reminder
// shows does not disturb the walk; each is read again before it is shown. tasks keeps its
// index and its open state; its range is cancelled. Answers the number of reminders shown.
class TTaskReminders
{
public:
    static int Check(TTable &tasks, const QString &employee, const QDateTime &now,
                     const std::function<void()> &show);
};
