/*
 * Holds one replaceable clock that EMRNow asks, or the computer's time when empty.
 */
#include "emr/emrclock.h"

namespace {

TEMRClock &Clock()
{
    static TEMRClock clock;
    return clock;
}

} // namespace

void SetEMRClock(TEMRClock clock)
{
    Clock() = std::move(clock);
}

QDateTime EMRNow()
{
    return Clock() ? Clock()() : QDateTime::currentDateTime();
}
