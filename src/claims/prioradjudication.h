#pragma once

#include "claims/payeraccount.h"
#include "data/engine/decimal.h"

#include <QDate>
#include <QList>
#include <QMap>

// What a prior payer did with a claim, taken from its account of the bill, in the form an
// 837 can state it and still balance, once the account settles the claim's charges (what it
// paid and adjusted on the lines and on the bill as a whole is their sum). Line by line when
// it adjudicated every line and settled none past its charge, each line's payment made up by
// what the posting kept on the bill as a whole; else for the claim as a whole when it
// adjusted something. An account that does not settle the claim is not stated at all: a
// partial account would make the claim not balance.
class TPriorAdjudication
{
public:
    enum class TForm { None, Claim, Lines };

    struct TLine
    {
        TMoney Paid;
        QList<TPayerAccount::TEntry> Adjustments; // by group and reason, none of nothing
        QDate Date;                               // of its latest line
    };

    // charges: the claim's lines, their charge by item. afterAnother: the payer came after
    // another, whose part of each line it stated as OA-23 and its account does not hold.
    static TPriorAdjudication Of(const TPayerAccount &account, const QMap<qint64, TMoney> &charges,
                                 bool afterAnother);

    TForm Form = TForm::None;
    TMoney Paid;
    TMoney PatientShare; // its group PR
    // What it adjusted on the claim as a whole: in the Lines form what it posted on the bill
    // as a whole, in the Claim form all it adjusted.
    QList<TPayerAccount::TEntry> ClaimAdjustments;
    QDate Date;
    QMap<qint64, TLine> Lines; // the Lines form: each line it paid or adjusted, by item
};
