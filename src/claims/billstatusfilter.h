#pragma once

#include "data/engine/filterexpression.h"

#include <QDate>
#include <QString>

// What "Bill Management" narrows its list by, and the rules that check it and turn it into
// the bill list's filter. The whole filter is one filter text over the bill row, so the
// engine selects the bills (the grid shows exactly those rows) and money is compared as
// the exact amounts both engines store.
struct TBillStatusFilter
{
    enum TSort { SortDate, SortChart, SortBill, SortBalance, SortBatch };
    enum TUnpaid { UnpaidNone = -1, UnpaidAny, UnpaidInsurance, UnpaidPatient };
    enum TInsType { InsNone = -1, InsAll, InsPrimary, InsSecondary, InsTertiary, InsNoInsurance };

    QDate From, To; // invalid when not filled
    QString Provider;
    QString Batch;
    int Unpaid = UnpaidNone;
    int InsType = InsNone;
    QString Status; // "P", "H", "S", "R", "D", "Q" or empty
    int Sort = SortDate;

    enum TRefusal { NoRefusal, NeedsStatus, NeedsInsType };
    // Why the filter cannot be applied: a level chosen without a status, or a status that
    // only means something for a level chosen without one.
    TRefusal Refusal() const;
    static QString RefusalText(TRefusal refusal);

    // The date range the list's DATE_DESC order takes: only with the sort "Date" and both
    // dates filled (the other sorts test the dates in the filter text).
    bool UsesDateRange() const;
    // The filter text of the row tests; empty when no test applies.
    QString FilterText() const;
};

// The status column of an insurance level: the status code, followed by "*" when the level
// is paid.
QString LevelStatusText(const QString &status, bool paid);
