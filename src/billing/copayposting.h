#pragma once

#include "data/engine/decimal.h"
#include "framework/messagedlg.h"

#include <QList>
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

// Something the posting has to tell the user: a warning of the bill's rules, or why the bill
// or the line was refused or could not be written (an error).
struct TCoPayMessage
{
    TMsgDlgType Type = mtError;
    QString Text;
};

struct TCoPayResult
{
    bool Posted = false;
    qint64 BillNo = 0;
    QString Word; // "created." or "updated."
    QList<TCoPayMessage> Messages; // in the order they arose
};

// Books the co-pay as one payment line through the bill posting of transaction entry: a new
// bill (marked as a co-pay bill, dated today, its lines the system date) or the existing one
// as it is on file is opened, the line posted under the posting rules, and the bill finished,
// so the bill and the patient's and family's balances include the payment. Not posted when
// the rules refused the bill or the line or an engine error stopped it; Messages say why.
// The caller shows a new bill's patient alerts first, as transaction entry does on its
// patient, and Messages after.
TCoPayResult PostCoPay(const TCoPayRequest &request);

// What to ask before the co-pay goes onto an existing bill of a patient other than the one
// it is taken for, naming that patient: a family may pay on a relative's bill, but a slip
// must not pass unseen. Empty when the bill is the patient's own, when no patient was given
// or when the bill is not on file (the posting refuses that).
QString CoPayOtherPatientQuestion(const TCoPayRequest &request);

// The words of the box that follows a posted co-pay.
QString CoPayDoneText(const TCoPayResult &result);

// The patient's bill holding a co-pay not yet applied; 0 when there is none (or no patient).
qint64 UnappliedCoPayBill(const QString &patient);
