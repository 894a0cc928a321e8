/*
 * Zeroes, sums and reads the aging amounts; reading a template's last period also changes the
 * amounts it reads from.
 */
#include "statements/agingbuckets.h"

void ClearAgingBuckets(TAgingBuckets &amounts)
{
    amounts.fill(TMoney());
}

void AddAgingBuckets(const TAgingBuckets &amounts, TAgingBuckets &totals)
{
    for (std::size_t i = 0; i < amounts.size(); ++i)
        totals[i] += amounts[i];
}

TMoney AgingBucket(int period, TAgingBuckets &amounts, int agingPeriods)
{
    if (period < 1 || period > int(amounts.size()))
        return {};
    // With agingPeriods 3 and amounts 10, 20, 30, 40, 50, period 3 returns 120; a second read adds
    // nothing.
    if (period == agingPeriods) {
        for (std::size_t later = std::size_t(period); later < amounts.size(); ++later) {
            amounts[std::size_t(period) - 1] += amounts[later];
            amounts[later] = TMoney();
        }
    }
    return amounts[std::size_t(period) - 1];
}
