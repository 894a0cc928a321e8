/*
 * Keeps one list, shared by the whole program, of which window holds which employee's day. Enter
 * and Leave maintain it, and Claim asks the holder to let go through the callback it registered.
 */
#include "schedule/dayregister.h"

#include <QList>

namespace {

struct THeldDay
{
    const void *Holder = nullptr;
    QString Employee;
    int Day = 0;
    TScheduleDayRegister::TRelease Release;
};

QList<THeldDay> &HeldDays()
{
    static QList<THeldDay> days;
    return days;
}

qsizetype IndexOf(const QString &employee, int day)
{
    const QList<THeldDay> &days = HeldDays();
    for (qsizetype i = 0; i < days.size(); ++i)
        if (days[i].Day == day && days[i].Employee == employee)
            return i;
    return -1;
}

} // namespace

void TScheduleDayRegister::Enter(const void *holder, const QString &employee, int day,
                                 TRelease release)
{
    // A holder has at most one day, so entering a new one drops its previous entry.
    Leave(holder);
    HeldDays().append({holder, employee, day, std::move(release)});
}

void TScheduleDayRegister::Leave(const void *holder)
{
    QList<THeldDay> &days = HeldDays();
    // Runs backwards because removeAt shifts the entries after i.
    for (qsizetype i = days.size() - 1; i >= 0; --i)
        if (days[i].Holder == holder)
            days.removeAt(i);
}

bool TScheduleDayRegister::Claim(const QString &employee, int day)
{
    const qsizetype at = IndexOf(employee, day);
    if (at < 0)
        return false;
    // The release leaves the register itself; a copy survives that.
    const TRelease release = HeldDays()[at].Release;
    const void *holder = HeldDays()[at].Holder;
    if (release)
        release();
    // Covers a holder without a callback, or one whose callback did not leave the register.
    Leave(holder);
    return true;
}

bool TScheduleDayRegister::IsHeld(const QString &employee, int day)
{
    return IndexOf(employee, day) >= 0;
}
