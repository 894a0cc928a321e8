#pragma once

#include "data/engine/decimal.h"

#include <QString>

class TTable;

// The practice's costing method (its INV_COST): trimmed and upper-cased, an empty value
// counting as "S"; a value beginning with "A" costs at the average, anything else at the
// standard cost.
bool AverageCosting(const QString &invCost);
// The unit cost of the code record the table stands on, by the costing method.
TMoney UnitCost(TTable &code, bool average);
// unit cost x units, kept to the money's own precision (halves to even); no rounding to
// the cent, which is the printing's or the posting's business.
TMoney CostOf(const TMoney &unitCost, const TDecimal &units);
