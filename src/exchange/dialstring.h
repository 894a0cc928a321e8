#pragma once

#include <QString>

// The digits to dial for a phone number as shown in a phone edit, with the practice's area
// code and outside-line prefix: parentheses, blanks, dashes and dots are dropped; a number
// of 10 characters in the practice's own area is dialed as its last seven, one in another
// area as "1" and the ten; 7 characters as they are; the line-out prefix goes in front.
// Empty when the number (7 or 10 characters) or the area code (3 or none) does not qualify.
QString BuildDialString(const QString &number, const QString &areaCode, const QString &lineOut);
