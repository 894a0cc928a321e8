#pragma once

#include "data/engine/decimal.h"

#include <QDate>
#include <QList>
#include <QString>

class TField;

// The value formats of claim templates. Amounts are exact (TMoney, 1/10000); every
// rounding is to the nearest whole number with halves to the even one.

// The size of the amount as whole units, then "." and the two-digit cents unless they
// are "00"; the sign is dropped (125.5 gives "125.50", 125 gives "125", -10.25 "10.25").
QString FormatAnsiAmount(const TMoney &amount);
// FormatAnsiAmount with a "-" before an amount below nothing.
QString FormatAnsiSignedAmount(const TMoney &amount);

// One adjustment of a claim or line as a CAS segment states it.
struct TAnsiAdjustment
{
    QString Group;
    QString Reason;
    TMoney Amount;
};
// The CAS segments of the adjustments, each ended by the record separator: a segment to a
// group, groups in code order and reasons in the order given, six reasons at most to a
// segment (the rest of a group goes on in another); each reason is followed by its amount,
// signed, and an empty quantity.
QString AnsiAdjustmentSegments(const QList<TAnsiAdjustment> &adjustments, QChar field,
                               QChar record);
// "DOLLARS(" the whole units of the amount rounded to the cent, with its sign; "CENTS(" the
// cents of its size, two digits; "ANSINUM(" FormatAnsiAmount; any other function the
// currency format.
QString FormatMoneyFunction(const QString &function, const TMoney &amount);
// Month, day and two-digit year, two digits each; six blanks for no date.
QString FormatDateMMDDYY(const QDate &date);
QString FormatDateMMDDYY(const TField &field);
// A date in a template's date format: "yyyy", "yy", "mm", "m", "dd", "d" (any case) are
// the year, month and day, every other character is written as it stands.
QString FormatClaimDate(const QDate &date, const QString &format);

// "DAY(", "MONTH(", "YEAR(", "YY(" and "LDATE(" of a date; empty for no date or another
// function.
QString DateFunctionValue(const QString &function, const QDate &date);
// The value a field function gives for a field (function written with its "(": "DAY(",
// "CENTS(", ...; width functions "ZDOLLAR(", "ZNUMBER(", "STRING(", "PAD(", "ANSINUM("
// with their width). Empty for a function it does not know.
QString FieldFunctionValue(const QString &function, int width, const TField &field);
// The same functions over a number (for ZNUMBER of a claim variable).
QString ZeroPadded(qint64 value, int width);

// The comparisons of claim conditions and claim rules. Operators: 0 equal, 1 not equal,
// 2 less, 3 greater, 4 contains. The field text is trimmed and upper-cased; equal and not
// equal compare it exactly with the value, less and greater without regard to case; any
// other operator is false.
bool TextCompareOp(int op, const QString &fieldText, const QString &value);
// The value is true when it is exactly "T", "TRUE", "Y" or "YES"; the answer is whether
// the field equals it, inverted for operator 1.
bool BoolCompareOp(int op, bool fieldValue, const QString &value);
// The operator code of "<>", "<", ">", "$"; anything else (so also "=", ">=", "<=") is 0.
int ClaimOperatorCode(const QString &op);
