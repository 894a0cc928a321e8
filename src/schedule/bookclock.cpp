/*
 * Keeps a single replaceable clock, built on first use so that a call during start-up finds it
 * constructed.
 */
#include "schedule/bookclock.h"

#include "framework/dateroutines.h"

#include <QTime>

namespace {

TBookClock &Clock()
{
    static TBookClock clock;
    return clock;
}

} // namespace

void SetBookClock(TBookClock clock)
{
    Clock() = std::move(clock);
}

QDateTime BookNow()
{
    if (Clock())
        return Clock()();
    return QDateTime(Today(), QTime::currentTime());
}
