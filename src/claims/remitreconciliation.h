#pragma once

#include "claims/ansi835parser.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TTable;

class TBillAccounts;

// What the payer's marks on a claim's bill say of it.
struct TClaimHistory
{
    bool ThisCheck = false; // posted from this check before
    QString PaidIn;         // the check of the last mark that paid, for older payment lines
    QString DeniedIn;       // the check of the payer's last denial (status 4) of the claim
};

// Decides, from what is on file and before anything is written, what each claim of an 835
// may do to its own bill: post (and exactly which lines, on which of the bill's lines), or be
// held with its reason, nothing of it written; or that the whole file is refused. The claim's
// bill is the one CLP01 names; its service lines are placed on that bill alone. A claim says
// what the payer's account of it now is (TPayerAccount): a processed claim's adjustments and
// patient share replace the payer's on those lines while its money posts as sent, a denial
// posts its adjustments alone, a reversal must be exactly the negation of the payer's
// account, and a claim of another status moves no money. What the claim's writes did is
// checked after them by TRemitVerification.
class TRemitReconciliation
{
public:
    struct TCodes
    {
        QString Payment;
        QString Adjustment;
        QString Deductible;
    };

    // The reconciliation of one check's claims, paid by payer (a code on file) with the
    // check of that trace number.
    TRemitReconciliation(TCodes codes, QString payer, QString check = {});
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
        QString Denied;  // said of a denied claim: its adjustments, as denied, with reasons
        bool Listed = false; // a claim of a status that moves no money, said in Note
        // The payer paid this claim's lines from this very check: the claim was posted
        // before (sent again, its status changed), nothing of it is written.
        bool PostedBefore = false;
        // A reversal that took back one of several payments of the claim: that payment's
        // check.
        QString Answers;
        // A claim paid twice whose adjustments changed the payer's.
        bool Restated = false;
        // Said of a payment that takes back what the payer's denial wrote off.
        QString Undoes;
        QSet<qint64> Answered; // the bill's lines (charge items) the claim speaks for
    };
    // Reads the claim's bill and lines and decides; history is what the payer's marks say.
    TDecision Reconcile(const TANSI835Parser::TClaimPostings &claim,
                        const TClaimHistory &history);
    // The claims of one check that name one bill, decided together in file order but each
    // reversal first, each on the payer's account as the ones before it leave it: a
    // reversal and its corrected claim post in either order, or are held together.
    QList<TDecision> ReconcileTogether(const QList<TANSI835Parser::TClaimPostings> &claims,
                                       const QList<TClaimHistory> &histories);

    // "Claim <CLP01> of patient <code>, bill <number>," for the run's lists.
    static QString ClaimWords(const TANSI835Parser::TClaimPostings &claim,
                              const QString &patient);

private:
    // One claim as Decide reads it, and the steps that decide it.
    class TClaimCase;
    TDecision Decide(const TANSI835Parser::TClaimPostings &claim, const TClaimHistory &history,
                     TBillAccounts &accounts);
    // The deposit of the check being reconciled; 0 while it has none.
    qint64 CheckDeposit();
    // The trace number of a deposit; empty when it is not on file.
    static QString CheckOf(qint64 deposit);
    // "check <trace number>" of a deposit, as said in the run's lists.
    static QString CheckWords(qint64 deposit);
    QString CodeOf(const QString &group) const;
    void AddPosting(TDecision &decision, int kind, qint64 bill, qint64 item,
                    const QString &provider, TMoney amount, const QString &group = {},
                    const QString &reason = {}) const;

    TCodes m_codes;
    QString m_payer;
    QString m_check;
    qint64 m_checkDeposit = 0;
    std::unique_ptr<TTable> m_bills; // Invoice, index INVOICE
    std::unique_ptr<TTable> m_lines; // Tran, index ITEM
    std::unique_ptr<TTable> m_patients; // Patient, index CODE
};
