/*
 * Works out which of a day's appointment alarms are due. LoadAlarms turns time and lead into
 * minutes of the day and lists the coming alarms, and DueAlarms picks from that list without
 * changing it.
 */
#include "schedule/bookalarms.h"

#include "framework/messagedlg.h"

namespace {

int MinutesOfDay(int hhmm)
{
    return hhmm / 100 * 60 + hhmm % 100;
}

int MinutesOfDay(const QTime &time)
{
    return time.hour() * 60 + time.minute();
}

} // namespace

int TBookAlarms::LeadMinutesOf(int lead, int unit)
{
    switch (unit) {
    case 0:
    case 1:
        return lead;
    case 2:
        return lead * 60;
    default:
        return 0;
    }
}

void TBookAlarms::LoadAlarms(const std::vector<TDaySlot> &daySlots, int count, const QTime &now)
{
    AlarmList.clear();
    AlarmCount = 0;
    const int minute = MinutesOfDay(now);
    for (int i = 1; i <= count && i < int(daySlots.size()); ++i) {
        const TDaySlot &slot = daySlots[size_t(i)];
        if (!slot.Alarm)
            continue;
        // An alarm for 930 with 30 minutes' lead rings at minute 540. At 8:59, minute 539, it is
        // still listed; at 9:00 it is not.
        const int lead = LeadMinutesOf(slot.AlarmLead, slot.AlarmUnit);
        // Listed while the moment lies at least a minute ahead.
        if (MinutesOfDay(slot.Time) - lead - 1 < minute)
            continue;
        if (AlarmCount == MaxAlarms)
            break;
        AlarmList.push_back({slot.Time, slot.Desc.left(40), quint16(lead)});
        ++AlarmCount;
    }
}

std::vector<TAlarmEntry> TBookAlarms::DueAlarms(const QTime &now) const
{
    std::vector<TAlarmEntry> due;
    const int minute = MinutesOfDay(now);
    for (const TAlarmEntry &entry : AlarmList)
        if (minute >= MinutesOfDay(entry.Time) - entry.LeadMinutes)
            due.push_back(entry);
    return due;
}

QString TBookAlarms::AlarmText(const TAlarmEntry &entry)
{
    // Only hours above 12 lose 12, so 1330 reads 1:30, 1205 reads 12:05 and 5 reads 0:05.
    int hour = entry.Time / 100;
    if (hour > 12)
        hour -= 12;
    return TranslateText(QStringLiteral("Appointment: "))
           + QString::asprintf("%d:%2.2d", hour, entry.Time % 100) + u'\n' + entry.Desc;
}
