#pragma once

#include <QString>

// A lab connection code not yet in use. While the codes in use are not numbers: the lab's
// text without blanks, upper-cased, four characters (zero-padded), the station in two digits
// and a four-digit counter (VALL010000). Once the last code is a number: the station as a
// prefix (none at stations above 0) and the next number of that range in six digits.
QString NewConnectionCode(const QString &facility);
