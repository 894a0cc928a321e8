#pragma once

#include "schedule/dayslot.h"

#include <QString>
#include <QStringList>
#include <QTime>

#include <vector>

// One alarm of the day: the appointment's time (hhmm), its description and how many
// minutes before it the alarm rings.
struct TAlarmEntry
{
    quint16 Time = 0;
    QString Desc; // 40
    quint16 LeadMinutes = 0;
};

// The alarms of one day's appointments. The list holds only alarms whose moment lies at
// least one minute ahead of the time it was built, so an alarm whose moment has passed is
// never raised; arithmetic is in signed minutes of the day, so a moment before midnight
// is never listed either.
class TBookAlarms
{
public:
    static constexpr int MaxAlarms = 400;

    std::vector<TAlarmEntry> AlarmList; // entries 0 to AlarmCount - 1
    int AlarmCount = 0;

    // Rebuilds the list from daySlots 1 to count at now.
    void LoadAlarms(const std::vector<TDaySlot> &daySlots, int count, const QTime &now);
    // The entries due at now, in list order; the list itself is not changed (the caller
    // rebuilds it after raising them).
    std::vector<TAlarmEntry> DueAlarms(const QTime &now) const;
    // "Appointment: " and the time on the 12-hour clock, a line feed and the description.
    static QString AlarmText(const TAlarmEntry &entry);
    // Minutes before the appointment an alarm of lead and unit (1 minutes, 2 hours,
    // 3 days, 0 minutes) rings; days ring at the appointment's time.
    static int LeadMinutesOf(int lead, int unit);
};
