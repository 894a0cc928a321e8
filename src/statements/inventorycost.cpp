/*
 * Picks a code's average or standard unit cost and multiplies it by a quantity in whole numbers.
 */
#include "statements/inventorycost.h"

#include "data/engine/field.h"
#include "data/engine/table.h"

bool AverageCosting(const QString &invCost)
{
    QString method = invCost.trimmed().toUpper();
    if (method.isEmpty())
        method = QStringLiteral("S");
    return method.startsWith(u'A');
}

TMoney UnitCost(TTable &code, bool average)
{
    return code.FieldByName(average ? QStringLiteral("AVG_COST") : QStringLiteral("STD_COST"))
        .AsMoney();
}

TMoney CostOf(const TMoney &unitCost, const TDecimal &units)
{
    // At five decimals 2.5 becomes 250000, so 400 money units times it, divided by 100000, give
    // 1000.
    const TDecimal u = units.Rescaled(5);
    return TMoney::FromUnits(DivRoundHalfEven(unitCost.Units() * u.Units(), 100000));
}
