#pragma once

#include "data/engine/decimal.h"

#include <QString>

// A desk co-pay as the co-pay window gathered it.
struct TCoPayRequest
{
    QString Patient;
    QString Provider;  // of a new bill; its supervising doctor takes the bill when recorded
    bool ExistingBill = false;
    qint64 BillNo = 0; // the existing bill chosen
    TMoney Amount;
    QString Code;
    QString Notes;
    QString CardRouting; // the card transaction that paid it; empty for cash
};

struct TCoPayResult
{
    bool Posted = false;
    qint64 BillNo = 0;
    QString Word; // "created." or "updated."
};

// Books the co-pay as one payment line through a transaction entry window made for this use
// and driven the way a user would: a new bill (marked as a co-pay bill, its lines dated the
// system date) or the existing one is opened, the line posted under its rules, and the bill
// finished, so the bill and the patient's and family's balances include the payment. Not
// posted when transaction entry refused the bill or the line; it has said why then.
TCoPayResult PostCoPay(const TCoPayRequest &request);

// The words of the box that follows a posted co-pay.
QString CoPayDoneText(const TCoPayResult &result);
