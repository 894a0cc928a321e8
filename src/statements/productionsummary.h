#pragma once

#include "data/engine/decimal.h"

#include <QDate>
#include <QList>
#include <QString>

#include <array>

class TReportForm;
class TTable;

// What a production summary covers: a month (one row a day) or a year (one row a month),
// optionally one provider's lines.
struct TProductionPeriod
{
    int Year = 0;
    int Month = 1;
    bool YearMode = false;
    QString Provider; // empty: every provider
};

// The production of a period in eight columns by kind of line: charges, inventory charges,
// patient charges, patient payments, insurance payments, credits, write-offs and tax.
class TProductionSummary
{
public:
    static constexpr int ColumnCount = 8;
    using TAmounts = std::array<TMoney, ColumnCount>;

    // The column (0 to 7) a line counts in, or -1: code "TAX" first, then the line's type.
    static int ColumnOf(const QString &code, const QString &codeType, bool inventory);
    // The rows printed: up to today's day or month in the current period, else all of it.
    static int LastPeriodRow(const TProductionPeriod &period, const QDate &today);
    static TMoney Sum(const TAmounts &amounts);

    // Rows 1 to the last (index 0 is row 1) and the totals, from the period's lines; lines
    // dated after the last row count nowhere.
    void Gather(TTable &tranSource, TTable &codeSource, const TProductionPeriod &period,
                const QDate &today);
    // The table with its headings onto a started report.
    void Print(TReportForm &report, const QString &practiceName) const;

    TProductionPeriod Period;
    QDate Today;
    QList<TAmounts> Rows;
    TAmounts Totals{};
};
