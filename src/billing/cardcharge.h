#pragma once

#include "data/engine/decimal.h"
#include "framework/messagedlg.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

#include "billing/cardconnection.h"
class TTable;
struct TFieldDef;

// What the card window sends for a sale, as its edits hold it.
struct TCardSale
{
    QString CardNumber;
    QString ExpirationDate; // "MM/YY"
    QString Amount;         // plain digits and a point ("1000.00"), as CardSaleAmount read it
    QString Street;
    QString Zip;
    QString Member;
    QString Issuer;
    QString TrackData;
    bool Swiped = false;
    bool Force = false;
};

struct TCardNotice
{
    QString Text;
    TMsgDlgType Type = mtCustom;
};

// What came of a sale: the notices to show in order, and the routing number of a captured one.
struct TCardSaleOutcome
{
    QList<TCardNotice> Notices;
    bool Completed = false;
    QString Routing;
};

// The amount typed for a sale, as ParseMoneyText reads it; none unless it is above zero, in
// whole cents and within what the transaction's AMOUNT column (recorded) can hold. Money the
// server captured must be recorded as it was charged, so nothing is rounded or guessed here,
// and the server is sent the amount read, never the text with its signs and separators.
std::optional<TMoney> CardSaleAmount(const QString &text, const TFieldDef &recorded);

// The address check's text for an AVS code; empty for the codes that need no word ("D", "X").
QString AvsText(const QString &code);

// The request fields of a sale, in the order the server expects them.
void AddSaleFields(TPPIConnection &connection, const QString &merchant,
                   const QString &processor, const TCardSale &sale);

// Judges a sale's reply; a captured sale is written to ccTran (a table on CCTran, open) by
// the employee, dated date. The amount must have been checked to be one.
TCardSaleOutcome RecordSaleReply(const TCardReply &reply, const TCardSale &sale,
                                 const QString &employee, const QDate &date, TTable &ccTran);

// The row of a void, whatever its result said.
void RecordVoidReply(const TCardReply &reply, const QString &routing, const QDate &date,
                     TTable &ccTran);

// The amount of the recorded transaction with the routing number; none when it is not on file.
std::optional<TMoney> CardTransactionAmount(const QString &routing);
