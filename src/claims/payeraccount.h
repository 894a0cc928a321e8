#pragma once

#include "claims/ansi835parser.h"
#include "data/engine/decimal.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

class TTable;

// One payer's account of the lines of a bill: what it paid on each line, what it adjusted
// under each group and reason, the patient share (group PR) it assigned; item 0 is the bill
// as a whole (its lines on no charge item). Amounts are as the payer's lines hold them.
class TPayerAccount
{
public:
    struct TEntry
    {
        qint64 Item = 0;
        bool Payment = false;
        QString Group;  // upper case; empty for a payment
        QString Reason;
        TMoney Amount;
        QDate Date; // the latest of its lines
    };

    void Add(qint64 item, bool payment, const QString &group, const QString &reason, TMoney amount,
             const QDate &date = {});
    // The entries on those items, each item, kind, group and reason once with its sum, in
    // the order first met.
    QList<TEntry> Entries(const QSet<qint64> &items) const;
    TMoney Paid(const QSet<qint64> &items) const;
    // Per group (upper case), what the adjustments on those items add up to.
    QMap<QString, TMoney> Adjusted(const QSet<qint64> &items) const;
    // What it took off what the bill owes on those items: its payments and every
    // adjustment but the patient's share.
    TMoney Share(const QSet<qint64> &items) const;
    bool Empty() const { return m_entries.isEmpty(); }

private:
    QList<TEntry> m_entries;
};

// A bill's charge lines and every payer's account of them, read once for the claims of a
// check that name the bill, and carried forward as each of them is decided.
class TBillAccounts
{
public:
    struct TChargeLine
    {
        qint64 Item = 0;
        QString Code;
        QDate Date;
        TMoney Charge;
        QString Provider;
        bool Claimed = false; // a procedure line (CH), the kind a claim sends
    };

    // Reads the bill's lines through lines, a cursor on the ledger lines by ITEM.
    void Read(TTable &lines, qint64 bill);

    const QList<TChargeLine> &Charges() const { return m_charges; }
    // The items of the bill's claimed lines.
    QSet<qint64> ClaimedItems() const;
    const TPayerAccount &Of(const QString &payer) const;
    // What every other payer took off what the bill owes on those items, lines that name no
    // payer included.
    TMoney OthersShare(const QString &payer, const QSet<qint64> &items) const;
    // The kinds of insurance money posted before lines named their payer, as said: "payment", "write-off", "patient-share", joined by
    // "and"; empty when there are none.
    QString PayerlessKinds() const;
    // The deposit of the payer's latest payment on those items; 0 when none names one.
    qint64 LastDeposit(const QString &payer, const QSet<qint64> &items) const;
    // Whether a payment of the payer on those items came with that deposit.
    bool PaidWith(const QString &payer, const QSet<qint64> &items, qint64 deposit) const;
    // The deposits that brought the payer's payments on those items, earliest first; 0 for
    // the payments posted before lines named their check.
    QList<qint64> DepositsOf(const QString &payer, const QSet<qint64> &items) const;
    // What the payer's payment lines of that deposit add up to on those items.
    TMoney PaidFrom(const QString &payer, const QSet<qint64> &items, qint64 deposit) const;
    // The payer's adjustment lines that came with that deposit on those items, summed as
    // TPayerAccount::Entries sums them.
    QList<TPayerAccount::TEntry> AdjustedWith(const QString &payer, const QSet<qint64> &items,
                                              qint64 deposit) const;
    // What a decision writes, taken into the payer's account.
    void Apply(const QString &payer, const QList<TANSI835Parser::TTransaction> &postings);

private:
    QList<TChargeLine> m_charges;
    QHash<QString, TPayerAccount> m_accounts; // by payer; "" the lines that name none
    struct TPayment
    {
        qint64 Item;
        qint64 Deposit;
        TMoney Amount;
    };
    QHash<QString, QList<TPayment>> m_payments; // by payer, its payment lines
    // By payer and deposit, its adjustment lines that name a deposit.
    QHash<QString, QHash<qint64, TPayerAccount>> m_adjustedWith;
};
