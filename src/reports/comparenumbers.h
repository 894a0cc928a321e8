#pragma once

#include <QString>

// The numeric comparison of template conditions and of the record filters of custom
// reports, claims and statements. Operators: 0 equal, 1 not equal, 2 less, 3 greater;
// any other (contains, whole word) is always true. Values closer than 0.000001 are equal.
bool CompareNumbers(int op, long double left, long double right);

// The text comparison of template conditions: 0 equal and 1 not equal compare exactly, 2 less
// and 3 greater without regard to case; any other operator asks whether the comparison text
// occurs in the value.
bool CompareTexts(int op, const QString &value, const QString &comparison);

// Whether the value of a condition or filter row on a logical field stands for true: "T",
// "TRUE", "Y" or "YES" (the value is upper case already).
bool IsTruthWord(const QString &value);

// The "From"/"To" rule of the claim, statement and aging runs' text ranges: the value and both
// bounds are taken trimmed, a blank bound is open, both ends are inclusive and case is ignored.
bool TextInRange(const QString &value, const QString &from, const QString &to);
