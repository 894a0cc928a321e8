/*
 * Evaluates comparisons whose operator comes as a number: 0 equal, 1 different, 2 less, 3 greater.
 * Any other number is true for numbers but means "contains" for texts.
 */
#include "reports/comparenumbers.h"

#include <cmath>

bool CompareNumbers(int op, long double left, long double right)
{
    // Absorbs rounding: 1.0 and 1.0000005 count as equal, and neither is less than the other.
    constexpr long double e = 0.000001L;
    const long double d = left - right;
    switch (op) {
    case 0:
        return std::fabs(d) <= e;
    case 1:
        return std::fabs(d) >= e;
    case 2:
        return d < -e;
    case 3:
        return d > e;
    default:
        return true;
    }
}

bool IsTruthWord(const QString &value)
{
    // Matches upper case only, without trimming.
    return value == u"T" || value == u"TRUE" || value == u"Y" || value == u"YES";
}

bool CompareTexts(int op, const QString &value, const QString &comparison)
{
    switch (op) {
    case 0:
        return value == comparison;
    case 1:
        return value != comparison;
    case 2:
        // Order ignores case, while equality and "contains" respect it.
        return value.compare(comparison, Qt::CaseInsensitive) < 0;
    case 3:
        return value.compare(comparison, Qt::CaseInsensitive) > 0;
    default:
        return value.contains(comparison);
    }
}

bool TextInRange(const QString &value, const QString &from, const QString &to)
{
    const QString text = value.trimmed();
    const QString first = from.trimmed();
    const QString last = to.trimmed();
    // An empty bound leaves that side open. Whole texts are compared, so "Miller" lies beyond an
    // upper bound of "M".
    if (!first.isEmpty() && text.compare(first, Qt::CaseInsensitive) < 0)
        return false;
    return last.isEmpty() || text.compare(last, Qt::CaseInsensitive) <= 0;
}
