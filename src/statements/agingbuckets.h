#pragma once

#include "data/engine/decimal.h"

#include <array>

// The five aging periods of a bill, a guarantor or a run: index 0 is the current period
// (0 to 29 days), index 4 the oldest (120 days and more). Held exactly, like every other
// amount of the statement and aging runs.
using TAgingBuckets = std::array<TMoney, 5>;

void ClearAgingBuckets(TAgingBuckets &amounts);
// Adds the amounts into the totals, period by period.
void AddAgingBuckets(const TAgingBuckets &amounts, TAgingBuckets &totals);
// Period n (1 to 5) of the amounts. When n is the template's last period (agingPeriods),
// the older periods are first folded into it and cleared, so a template with fewer than
// five columns shows every older amount in its last one. Zero for a period outside 1 to 5.
TMoney AgingBucket(int period, TAgingBuckets &amounts, int agingPeriods);
