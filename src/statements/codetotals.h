#pragma once

#include "data/engine/decimal.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <array>

// One billing code's totals in the analyses, the day sheet's summary and the insurance
// payment analysis (or "Other" once the table is full).
struct TCodeTotal
{
    QString Name; // up to 40 characters
    bool IsPayment = false;
    bool Inventory = false;
    TMoney Amount;        // EXTENDED (the whole selection); charges in the payment analysis
    TMoney QuarterAmount; // comparative analysis: the lines within the quarter window
    TMoney MonthAmount;   // comparative analysis: the lines within the month window
    TDecimal Units{0, 5};
    TMoney Payments;      // payment analysis: insurance payments, positive
    TDecimal PaymentUnits{0, 5};
};

// What the totals need of one transaction line and its billing code.
struct TTotalsLine
{
    QString Code;
    bool CodeFound = false;
    QString CodeType; // of the billing code; ignored when it is not found
    bool Inventory = false;
    TMoney Extended;
    TDecimal Units{0, 5};
    QDate Date;
};

// The code table of one report run and the code-type and side totals beside it. Columns of
// the side and type totals: 0 the whole selection, 1 quarter to date, 2 month to date.
class TCodeTotals
{
public:
    static constexpr int MaxEntries = 1000;
    // Once this many entries are in use, what is new goes under "Other".
    static constexpr int OtherFrom = 999;
    enum TTypeRow { CH, PC, PP, IP, CA, WO, TypeRows };

    QList<TCodeTotal> Entries;
    std::array<std::array<TMoney, 3>, TypeRows> CodeTypeTotals{};
    std::array<TMoney, 3> ChargeSideTotals{}, PaymentSideTotals{};
    TDecimal ChargeSideUnits{0, 5}, PaymentSideUnits{0, 5};

    // Comparative analysis: the quarter and month windows (inclusive) fill columns 1 and 2.
    bool Comparative = false;
    QDate QuarterStart, QuarterEnd, MonthStart, MonthEnd;

    void Clear();
    // The line under its own code: a code not on file, and every line once 999 entries are
    // in use, goes under "Other" as a charge. "CA" and "WO" lines share the "WO" row.
    void AddToCodeTotals(const TTotalsLine &line);
    // The line under the charge code of its bill item: a charge adds to the charge side, an
    // insurance payment adds positive to the payment side. Only new keys go under "Other"
    // once 999 entries are in use.
    void AddToPaymentTotals(const QString &key, const TTotalsLine &line);

    // The row of a code type, or -1 for a type outside the six.
    static int TypeRow(const QString &codeType);

private:
    TCodeTotal &EntryFor(const QString &name, bool *created);

    // Where each entry's name stands in Entries: a run adds every line to its code's entry,
    // and a walk of up to a thousand entries a line cost more than reading the line.
    QHash<QString, qsizetype> m_positions;
};
