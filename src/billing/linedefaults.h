#pragma once

#include "data/engine/decimal.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class TTable;

// The fee and co-pay of a billing code under a fee schedule (blank: any schedule's row):
// both 0 when the code or its fee row is missing. The co-pay is the row's CO_PAY or else
// its PERCENT of ALLOWED (COPAY_BASE) or of the fee, to whole cents, halves to even; no fee
// means no co-pay.
void GetCodeFee(const QString &code, const QString &feeSchedule, TMoney &fee, TMoney &coPay);

// The fee given to a line posted with an empty amount.
inline TMoney NewBillFee()
{
    return TMoney();
}

// One line a compound code stands for.
struct TCompoundEntry
{
    QString Code;
    TDecimal Units;
    bool operator==(const TCompoundEntry &other) const
    {
        return Code == other.Code && Units == other.Units;
    }
};

// What the expansion needs of a billing code: nullopt for a code not on file, else its
// components when it is compound (an empty list for a plain code).
using TCompoundLookup =
    std::function<std::optional<QList<TCompoundEntry>>(const QString &code)>;

// The most lines one compound code may stand for.
constexpr int MaxCompoundLines = 100;

// The plain codes a compound code stands for, in order, expanded level by level; the units
// of a nested component are those its own compound code gives (they are not multiplied
// through the levels). A code not on file is carried over as a plain code, so its line is
// refused when posted. nullopt when more than MaxCompoundLines entries would be needed,
// or when a code contains itself.
std::optional<QList<TCompoundEntry>> ExpandCompoundCode(const QString &code,
                                                        const TCompoundLookup &lookup);

// The lookup over the billing code file. A compound code without components reads as
// a plain one.
TCompoundLookup CodeFileCompoundLookup();
