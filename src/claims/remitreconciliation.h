#pragma once

#include "claims/ansi835parser.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TTable;

// What the payer's marks on a claim's bill say of it, over all its checks.
struct TClaimHistory
{
    bool ThisCheck = false; // posted from this check before
    int Paid = 0;           // marks of it that paid (any status but 22)
    int Reversed = 0;       // marks of it that took a payment back (status 22)
    QString PaidIn;         // the check of the last that paid
};

// Decides, from what is on file and before anything is written, what each claim of an 835
// may do to its own bill: post (and exactly which lines, on which of the bill's lines), or be
// held with its reason, nothing of it written; or that the whole file is refused. The claim's
// bill is the one CLP01 names; its service lines are placed on that bill alone. What the
// claim's writes did is checked after them by TRemitVerification.
class TRemitReconciliation
{
public:
    struct TCodes
    {
        QString Payment;
        QString Adjustment;
        QString Deductible;
    };

    // The reconciliation of one check's claims, paid by payer (a code on file).
    TRemitReconciliation(TCodes codes, QString payer);
    ~TRemitReconciliation();
    TRemitReconciliation(const TRemitReconciliation &) = delete;
    TRemitReconciliation &operator=(const TRemitReconciliation &) = delete;

    // Why the whole file may not be posted (its checks read): two checks of one payer in it
    // with one trace number, a notice (BPR01 "H") that carries money. Empty when it may.
    static QString FileRefusal(const std::vector<const TANSI835Parser *> &checks);
    // Why none of the check's claims may be posted: the check of the payer with that trace
    // number on file (its deposit) is for another amount. Empty when they may.
    static QString CheckHeld(const TANSI835Parser &check, qint64 deposit);
    // The electronic deposit of the payer's check on file; 0 when there is none.
    static qint64 DepositOf(const QString &payer, const QString &check);

    struct TDecision
    {
        QString Held;  // why the claim is not posted; empty when it posts
        QString Note;  // said in the run's list of a posted claim
        QStringList Errors; // the lines of the file that could not be placed, as listed
        QList<TANSI835Parser::TTransaction> Postings; // what to write, on the claim's bill
        TMoney Paid;   // its payment lines
        int Level = 0; // the bill's insurance level that names the payer; 0 none
        bool PaidTwice = false; // the payer paid the claim before under another check
        QString PaidIn;
        QString Patient; // the bill's
    };
    // Reads the claim's bill and lines and decides; history is what the payer's marks say.
    TDecision Reconcile(const TANSI835Parser::TClaimPostings &claim,
                        const TClaimHistory &history);

    // "Claim <CLP01> of patient <code>, bill <number>," for the run's lists.
    static QString ClaimWords(const TANSI835Parser::TClaimPostings &claim,
                              const QString &patient);

private:
    QString CodeOf(const QString &group) const;
    void AddPosting(TDecision &decision, int kind, qint64 bill, qint64 item,
                    const QString &provider, TMoney amount, const QString &group = {},
                    const QString &reason = {}) const;

    TCodes m_codes;
    QString m_payer;
    std::unique_ptr<TTable> m_bills; // Invoice, index INVOICE
    std::unique_ptr<TTable> m_lines; // Tran, index ITEM
    std::unique_ptr<TTable> m_patients; // Patient, index CODE
};
