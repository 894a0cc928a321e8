#pragma once

// The numeric comparison of template conditions and of the record filters of custom
// reports, claims and statements. Operators: 0 equal, 1 not equal, 2 less, 3 greater;
// any other (contains, whole word) is always true. Values closer than 0.000001 are equal.
bool CompareNumbers(int op, long double left, long double right);
