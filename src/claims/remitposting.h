#pragma once

#include "claims/ansi835parser.h"
#include "claims/remitreconciliation.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TBillPosting;
class TTable;

// What the remittance window's edits and boxes say about a run.
struct TRemitOptions
{
    QString PaymentCode;
    QString AdjustmentCode;
    QString DeductibleCode;
    QDate EffectiveDate;
    QString Reference; // trimmed; the NOTES of every line when not empty
    bool BillPatientNow = true;
    bool BillSecondary = true;
    bool BillTertiary = true;
    bool PostAdjustments = true;
};

// Posts a remittance file's payments and adjustments to the bills through a bill posting of
// its own, opened once for the run, so every line passes the posting rules; each bill a
// claim pays is opened once, takes the claim's lines and is finished.
//
// An 835 run is checked whole before anything is written (a file that is not an 835, an
// envelope that is not complete or amounts that do not balance, an amount that cannot be
// read, a check whose payer is not on file, PR adjustments without a deductible code on file,
// two checks of the file with one trace number, a notice that carries money),
// then every check (transaction set) of it is posted, each with its own deposit, one claim per
// transaction: each claim's lines, bill finishes and mark, together with the check's deposit
// for its first claim, are written or, when a rule refuses a line, none of that claim is. The
// claims posted before a refusal stay posted and marked, so the same file run again, in any
// order of its claims, posts only the rest; PostingsText says what was posted and the refusal
// waits in Refusal for the caller to show once the rollback is over. Two workstations posting
// one check take turns claim by claim under the check's lock, so each claim is posted once and
// the deposit's APPLIED is the sum of them.
// Each claim is reconciled against its own bill and the payer's account of it before anything
// of it is written (TRemitReconciliation), and only what that decided is written: a claim that
// cannot be right for its bill is held, nothing of it written, and Held says why; so is every
// claim of a check of the payer on file for another amount (compared under the check's lock),
// and a claim its check cannot hold: a check is one deposit, never applied past what its
// paying claims pay. A held claim holds no other: the deposit is written with the check's
// amount whatever is held, applied what its posted claims paid, and Unapplied says what of it
// waits and for which held claims. A trace number is the payer's own. The claims of a check that name one bill are
// decided and written together, so a reversal and its corrected claim post in either order or
// are held together. After a claim's writes and before its commit what they really wrote is
// checked (TRemitVerification), and a failure rolls the claim back and holds it. A line the
// payer paid before under another check is posted as its payment alone and listed in
// PaidTwice; a claim posted to a bill that names the payer at no insurance level, and a
// denial, are listed in Notes; a claim of a status that moves no money is listed in Listed.
// A text run is checked whole, then posted in one transaction.
class TRemitPosting
{
public:
    enum class TResult {
        Posted,        // committed; the file may be marked as posted
        NothingPosted, // nothing to post (payer unknown, nothing placed, every claim held)
        AlreadyPosted, // every claim placed was posted before; nothing written
        Refused,       // a rule refused a line; that claim not written, see Refusal
        Unreadable,    // not a whole interchange
        NotRemittance, // an interchange of another transaction set; nothing written
        NoDeductibleCode, // PR adjustments and no deductible code on file; nothing written
        Unbalanced,    // incomplete or not adding up; nothing written, see Refusal
    };

    explicit TRemitPosting(const TRemitOptions &options) : m_options(options) {}

    // The 835 path. Throws EConvertError for a number of the file that cannot be read,
    // before anything is written.
    TResult Post835(const QString &text);
    // The log of the last 835 run: its errors, then its postings, the claims paid twice,
    // the claims held, then the refusal that stopped it.
    QString LogText() const;
    // The transaction set code (ST01) of a file refused as NotRemittance.
    const QString &TransactionSetCode() const { return m_transactionSet; }
    // Whether a billing code of that name is on file.
    static bool CodeOnFile(const QString &code);
    const QString &ErrorText() const { return m_errors; }
    // What the last 835 run posted; after AlreadyPosted, the line that says nothing was.
    const QString &PostingsText() const { return m_postingsText; }
    const QString &Refusal() const { return m_refusal; }
    // The claims of the last 835 run held instead of posted (nothing of them written): each
    // names the claim, its patient and bill, and why.
    const QStringList &Held() const { return m_held; }
    // The claims of the last 835 run the payer had paid before under another check: their
    // payments were posted again, their adjustments not.
    const QStringList &PaidTwice() const { return m_paidTwice; }
    // The claims of the last 835 run posted with something for staff to look at (the bill
    // names the payer at no insurance level, a denial's adjustments).
    const QStringList &Notes() const { return m_notes; }
    // The claims of the last 835 run whose status moves no money (a predetermination, a
    // claim the payer says is not its own, a status not posted): listed, nothing written.
    const QStringList &Listed() const { return m_listed; }
    // Of each check of the last 835 run whose deposit is not applied whole: what it is
    // applied, and what of it waits (the claims held with money), as said in the log.
    const QStringList &Unapplied() const { return m_unapplied; }
    // The provider adjustments (PLB) of the last 835 run: what each is and where its money
    // waits.
    const QStringList &ProviderAdjustments() const { return m_providerAdjustments; }
    // How long the longest transaction of the runs so far stayed open, in milliseconds.
    double LongestTransactionMs() const { return m_longestMs; }
    // Called in each claim's transaction after its writes and before the check of them,
    // with the claim's bill and the check's deposit (tests: a fault in the writes, which the
    // check must find).
    std::function<void(qint64 bill, qint64 deposit)> AfterClaimWrites;

    // Checks every record of a comma-separated remittance and rewrites each as provider,
    // bill, item, paid and adjusted amount (plain decimals); every failed check adds its
    // line to Errors and sets error. An amount is read exactly (an empty one is 0.00).
    QStringList ParseTextRemittance(const QStringList &records, bool &error);
    const QStringList &Errors() const { return m_errorList; }
    // Posts checked records in one transaction.
    TResult PostTextRemittance(const QStringList &records);

private:
    struct TLine
    {
        qint64 Bill = 0;
        qint64 Item = 0;
        QString Provider;
        QString Code;
        TMoney Amount;
        QString AdjGroup;
        QString AdjReason;
        bool Adjustment = false;
    };

    // A bill posting for a run; its open bill let go and the shared tables read again when
    // the run ends.
    class TRun
    {
    public:
        TRun();
        ~TRun();
        TBillPosting &operator*() const { return *m_posting; }

    private:
        std::unique_ptr<TBillPosting> m_posting;
    };

    // Runs work in one transaction; false when it was refused (nothing of it written).
    bool Transacted(TBillPosting &posting, const std::function<bool()> &work);
    class TCheckLock;
    // Takes the check's lock for a claim (or the check's deposit); false, the refusal said,
    // when another workstation holds it without posting.
    bool TakeCheckLock(TCheckLock &lock, const TANSI835Parser &parser);
    // What a claim's mark says, and what an earlier version's mark of it would say.
    struct TClaimMark
    {
        QString Text;
        QString OldNumber;
        int OldPosition = 0;
        bool OldNumberShared = false; // another claim of the file had the same old number
    };

    // Adds what a claim paid to the check's deposit; the rest of the check stays unapplied.
    void ApplyToDeposit(TCheckLock &lock, TMoney paid) const;
    // Adds lines to the run's errors.
    void AddErrors(const QString &errors);
    // What a provider adjustment of the check is and where its money waits, as listed.
    static QString ProviderAdjustmentWords(const TANSI835Parser &parser,
                                           const TANSI835Parser::TProviderAdjustment &adjustment);
    // The bill's BALANCE as its row on file holds it.
    TMoney BillBalance(qint64 bill) const;
    // Says what of the check's deposit is unapplied, and which held claims it waits for.
    void NoteUnapplied(const TANSI835Parser &parser,
                       const QList<std::pair<QString, TMoney>> &heldMoney);
    // Writes the check's deposit, with its provider adjustments, and keeps its row.
    void AddCheckDeposit(TANSI835Parser &parser);
    // Keeps the provider adjustments with the check, in its remittance history.
    void NoteProviderAdjustments(const TANSI835Parser &parser) const;
    TClaimHistory ReadClaimHistory(const TANSI835Parser::TClaimPostings &claim,
                                   const QString &payer, const QString &check,
                                   const TClaimMark &mark) const;
    // Posts the claims of one check (transaction set); false when a refusal stopped it.
    bool PostCheck(TBillPosting &posting, TANSI835Parser &parser, bool &anyPosted,
                   bool &anyMarked);
    // The steps of PostCheck, over the check being posted and one bill's claims of it.
    struct TCheckRun;
    struct TBillClaims;
    enum class TBillEnd {
        Next,      // the next bill's claims follow
        CheckHeld, // the check of the payer on file is for another amount: none of it posts
        Refused,   // a refusal stopped the run
    };
    static QList<QList<qsizetype>> BillGroups(const QList<TANSI835Parser::TClaimPostings> &claims);
    TBillEnd PostBillClaims(TBillPosting &posting, TCheckRun &check, const QList<qsizetype> &group,
                            bool &anyPosted, bool &anyMarked);
    bool WriteBillClaims(TBillPosting &posting, TCheckRun &check, TBillClaims &bill);
    void ReadOpenClaims(const TCheckRun &check, TBillClaims &bill,
                        QList<TANSI835Parser::TClaimPostings> &open,
                        QList<TClaimHistory> &histories) const;
    bool CombineDecisions(const TCheckRun &check, TBillClaims &bill);
    bool HeldPastCheck(TCheckRun &check, TBillClaims &bill) const;
    bool WriteDecisions(TBillPosting &posting, TCheckRun &check, TBillClaims &bill);
    void HoldFailed(TCheckRun &check, const TBillClaims &bill);
    bool ListHeld(TCheckRun &check, const TBillClaims &bill);
    void ListDecided(const TCheckRun &check, const TBillClaims &bill, bool &anyMarked);
    bool WriteCheckDeposit(TBillPosting &posting, TCheckRun &check);
    void MarkClaim(qint64 bill, const QString &payer, const QString &check,
                   const QString &mark) const;
    // A row of the check's remittance history (method "R").
    void WriteCheckHistory(qint64 bill, const QString &payer, const QString &check,
                           const QString &notes) const;
    // Posts each line to its bill, a bill opened once for the lines of it that follow one
    // another and finished after the last of them.
    bool PostAll(TBillPosting &posting, const QList<TANSI835Parser::TTransaction> &postings,
                 QString &postingsText);
    bool OpenBill(TBillPosting &posting, qint64 bill);
    // The level of the bill in edit that the claim being posted settles: the level naming
    // the payer, else the one the claim's status says it was processed as; 0 for none (a
    // reversal, or no billed level of the payer's).
    int SettledLevel(TTable &bill) const;
    bool PostLine(TBillPosting &posting, const TLine &line);
    // Finishes the bill; with "Bill Patient Now" its charges go on the patient's
    // statements too.
    bool FinishBill(TBillPosting &posting);
    void BillLinesToPatient(qint64 bill) const;
    bool Refuse(TBillPosting &posting);
    QString KindWord(const QString &code) const;

    TRemitOptions m_options;
    QString m_errors;
    QString m_postingsText;
    QString m_refusal;
    QString m_transactionSet;
    QStringList m_errorList;
    double m_longestMs = 0;
    // The payer and the status (CLP02) of the claim being posted; empty on the text path,
    // whose records name no payer.
    QString m_payer;
    QString m_claimStatus;
    int m_level = 0; // the bill's level naming the payer, for the claim being posted
    // Cursors kept for the claims of an 835 run (empty between runs).
    mutable qint64 m_depositRecNo = 0; // the check's deposit once known
    mutable std::unique_ptr<TTable> m_marks;
    mutable std::unique_ptr<TTable> m_history;
    mutable std::unique_ptr<TTable> m_lines;
    mutable std::unique_ptr<TTable> m_bills;
    QStringList m_held;
    QStringList m_paidTwice;
    QStringList m_notes;
    QStringList m_listed;
    QStringList m_unapplied;
    QStringList m_providerAdjustments;
};
