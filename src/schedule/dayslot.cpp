/*
 * Holds the date and time arithmetic behind the appointment book, working on plain hhmm and
 * yyyymmdd numbers. RepeatOccursOn decides whether a repeating master falls on a day, using
 * DayDate to convert and SameDayOfMonthRule for monthly and yearly rules.
 */
#include "schedule/dayslot.h"

#include "framework/converterror.h"
#include "framework/dateroutines.h"

#include <QDate>

int AddMinutes(int time, int minutes)
{
    // Goes through total minutes so that the hour carries: 1050 plus 20 is 670 minutes, which
    // gives 1110.
    const int total = (time / 100) * 60 + time % 100 + minutes;
    return (total / 60) * 100 + total % 60;
}

bool IsNotInResourceList(const QString &code, const QString &resources)
{
    const QString element = code + u',';
    qsizetype at = resources.indexOf(element);
    // A later whole element may follow a tail match ("XAB,AB,").
    while (at >= 0) {
        // The comma after the code rules out a longer code such as "ABC"; this test rules out one
        // that merely ends in it.
        if (at == 0 || resources.at(at - 1) == u',')
            return false;
        at = resources.indexOf(element, at + 1);
    }
    return true;
}

bool DayInExceptions(const QString &exceptions, int day)
{
    // Text that is not a number converts to 0, which matches no real day.
    for (const QString &text : exceptions.split(u','))
        if (text.trimmed().toInt() == day)
            return true;
    return false;
}

QDate DayDate(int ymd)
{
    if (ymd <= 0)
        return {};
    try {
        return YMDToDate(ymd);
    } catch (const EConvertError &) {
        return {};
    }
}

bool TextIsTrue(const QString &text)
{
    return !text.isEmpty() && QStringLiteral("TtYy").contains(text.at(0));
}

namespace {

bool SameDayOfMonthRule(const TRepeatAppt &master, const QDate &start, const QDate &day)
{
    if (master.RepeatOn == 1)
        return start.dayOfWeek() == day.dayOfWeek()
               && WeekdayOrdinal(start) == WeekdayOrdinal(day);
    if (master.RepeatOn == 2)
        return start.day() == day.day();
    return true;
}

} // namespace

bool RepeatOccursOn(const TRepeatAppt &master, int day)
{
    // Refusing frequency 0 here also keeps the remainders below from dividing by zero.
    if (master.Slot.Desc.isEmpty() || master.Frequency == 0 || master.StartDate == 0
        || day < master.StartDate)
        return false;
    // An end before the start means no end; the end day itself still counts.
    if (master.EndDate >= master.StartDate && master.EndDate < day)
        return false;
    const QDate start = DayDate(master.StartDate);
    const QDate date = DayDate(day);
    if (!start.isValid() || !date.isValid())
        return false;
    const int frequency = master.Frequency;
    switch (master.Slot.RepeatKind) {
    case RepeatDaily:
        return start.daysTo(date) % frequency == 0;
    case RepeatWeekly: {
        // Weeks count from the start day, not from a Sunday.
        const qint64 weeks = start.daysTo(date) / 7;
        // With frequency 2, days 0 to 6 after the start count, 7 to 13 do not, and 14 to 20 do
        // again.
        if (weeks != 0 && weeks % frequency != 0)
            return false;
        // Qt numbers Sunday 7, and the remainder turns it into entry 0 of the Sunday-first flags.
        return master.WeekdayFlags[date.dayOfWeek() % 7];
    }
    case RepeatMonthly: {
        if (!SameDayOfMonthRule(master, start, date))
            return false;
        // Counting months across years makes November to the next February 3.
        const int months = (date.year() * 12 + date.month()) - (start.year() * 12 + start.month());
        return frequency <= 1 || months == 0 || months % frequency == 0;
    }
    case RepeatYearly:
        if (start.month() != date.month())
            return false;
        if (frequency > 1 && date.year() != start.year()
            && (date.year() - start.year()) % frequency != 0)
            return false;
        return SameDayOfMonthRule(master, start, date);
    // Without a known rule kind, any day from start to end is selected.
    default:
        return true;
    }
}
