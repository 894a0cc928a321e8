#pragma once

#include <QDateTime>

#include <functional>

// Where the appointment book's windows read the time of day: task creation times, the
// wait list's time stamps and the task reminders' "now". Unless replaced, today's date
// (Today(), so a replaced date clock moves it too) at the machine's time of day.
using TBookClock = std::function<QDateTime()>;
// An empty clock restores the default.
void SetBookClock(TBookClock clock);
QDateTime BookNow();
