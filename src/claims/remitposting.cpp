#include "claims/remitposting.h"

#include "claims/remitbalance.h"
#include "claims/remitreconciliation.h"
#include "claims/remitverification.h"

#include "billing/billnumbering.h"
#include "billing/billposting.h"
#include "billing/tablefields.h"
#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/engine/wholetransaction.h"
#include "data/fileform.h"
#include "data/ledgerlinetypes.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/moneytext.h"
#include "framework/textroutines.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <vector>

using billing::Editing;
using billing::Field;
using billing::Text;

namespace {

// A kept cursor whose posts run the data module's rules of the shared table.
TTable &PostingCursor(std::unique_ptr<TTable> &kept, const TTable &shared, const QString &tag)
{
    TTable &cursor = billing::KeptCursor(kept, shared, tag);
    cursor.BeforePost = shared.BeforePost;
    cursor.AfterPost = shared.AfterPost;
    return cursor;
}

const QString LineEnd = QStringLiteral("\r\n");

// The billing history row that marks a claim of a check as posted: method "R", beside the
// claim run's "P" and "E".
const QString RemittanceMethod = QStringLiteral("R");

QString CheckText(const QString &check)
{
    return (QStringLiteral("Check ") + check.trimmed()).left(40);
}

// Amounts under a thousandth count as none.
constexpr TMoney Tolerance = TMoney::FromUnits(10);

// An amount of a text remittance, read exactly; an empty field is 0.00.
std::optional<TMoney> TextAmount(const QString &field)
{
    if (field.trimmed().isEmpty())
        return TMoney();
    return ParseMoneyText(field);
}

// A date of service: month first with "/", else a yyyymmdd number; invalid when neither.
QDate ServiceDateOf(const QString &field)
{
    if (field.contains(u'/'))
        return QDate::fromString(field.trimmed(), QStringLiteral("M/d/yyyy"));
    bool ok = false;
    const int number = field.trimmed().toInt(&ok);
    if (!ok)
        return {};
    try {
        return YMDToDate(number);
    } catch (const EConvertError &) {
        return {};
    }
}

// What marks a claim of a check as posted: the claim's number (CLP01) and status (CLP02), so
// a reversal (status 22) is a claim of its own and the claim's place in the file is no part of
// it. The payer and the check are the mark row's BILL_CODE and DESC; a trace number too long
// for DESC goes into the mark whole.
QString ClaimMark(const TANSI835Parser::TClaimPostings &claim, const QString &check)
{
    QString mark = QStringLiteral("Claim %1 status %2").arg(claim.Claim, claim.Status);
    if (CheckText(check) != QStringLiteral("Check ") + check.trimmed())
        mark += QStringLiteral(" check ") + check.trimmed();
    return mark;
}

// The number earlier versions marked a claim with: its payer control number (CLP07), else
// CLP01, followed by its place in the file.
QString OldMarkNumber(const TANSI835Parser::TClaimPostings &claim)
{
    return claim.ControlNumber.isEmpty() ? claim.Claim : claim.ControlNumber;
}

// A workstation waits for the check's lock while its holder keeps posting the check; held
// this many tries apart without the deposit moving, the lock refuses the claim.
constexpr int CheckLockPauseMs = 100;
constexpr int CheckLockIdleTries = 300;

} // namespace

// The lock that keeps two workstations from posting one check at once: the check's deposit
// row, or, while the check has no deposit yet, the remittance row of MultiUserLocks, under
// which the first claim writes the deposit. It is taken before a claim's transaction and let
// go after its end, so the workstation that takes it next reads what the last holder
// committed: its marks, and the deposit's APPLIED.
class TRemitPosting::TCheckLock
{
public:
    TCheckLock(QString payer, QString check) : m_payer(std::move(payer)), m_check(std::move(check))
    {}
    ~TCheckLock()
    {
        try {
            Release();
        } catch (...) {
            // The locks die with the connection.
        }
    }
    TCheckLock(const TCheckLock &) = delete;
    TCheckLock &operator=(const TCheckLock &) = delete;

    // Takes the lock for one claim; deposit is the check's deposit row once one is on file
    // (0 while the lock is the one for writing it). False when another workstation holds it
    // without posting, holder then naming it.
    bool Take(qint64 &deposit, QString &holder);
    void Release();
    // The deposit row, on the lock's own cursor: held by the lock once the check has a
    // deposit, so its edit takes no lock of its own.
    TTable &Deposit(qint64 deposit);
    // The deposit's APPLIED as it stands under the lock; nothing while the check has none.
    TMoney Applied(qint64 deposit);

private:
    TTable &Deposits();
    TTable &Locks();
    // The deposit's APPLIED as stored, to tell a holder that posts the check from one that
    // only holds the row.
    QString Progress(qint64 deposit);

    QString m_payer;
    QString m_check;
    std::unique_ptr<TTable> m_deposits;
    std::unique_ptr<TTable> m_locks;
};

TTable &TRemitPosting::TCheckLock::Deposits()
{
    return PostingCursor(m_deposits, *PracticeData().Deposit, QString());
}

TTable &TRemitPosting::TCheckLock::Locks()
{
    if (!m_locks) {
        m_locks = billing::OwnCursor(*PracticeData().MultiUserLocks, QString());
        if (!LocateLockRow(*m_locks, QStringLiteral("Remittance")))
            throw EDatabaseError(QStringLiteral("The remittance lock row cannot be found"));
    }
    return *m_locks;
}

QString TRemitPosting::TCheckLock::Progress(qint64 deposit)
{
    if (deposit <= 0 || !Deposits().GotoRecord(deposit))
        return {};
    return Field(Deposits(), "APPLIED").AsString();
}

bool TRemitPosting::TCheckLock::Take(qint64 &deposit, QString &holder)
{
    // Read only once the lock is refused: the free lock, the common case, costs no read.
    std::optional<QString> seen;
    int idle = 0;
    for (;;) {
        if (deposit <= 0)
            deposit = TRemitReconciliation::DepositOf(m_payer, m_check);
        try {
            if (deposit > 0) {
                if (Deposits().GotoRecord(deposit)) {
                    Deposits().LockRecord();
                    return true;
                }
                deposit = 0; // gone meanwhile: written again under the other lock
                continue;
            }
            Locks().LockRecord();
            // The last holder may have written the deposit before it let the lock go.
            deposit = TRemitReconciliation::DepositOf(m_payer, m_check);
            if (deposit <= 0)
                return true;
            Locks().UnlockRecord();
            continue;
        } catch (const ERecordLocked &locked) {
            holder = locked.Holder();
        }
        const QString progress = Progress(deposit);
        if (progress != seen.value_or(progress)) {
            idle = 0;
        }
        seen = progress;
        if (++idle > CheckLockIdleTries)
            return false;
        WaitBeforeRetry(CheckLockPauseMs);
    }
}

TTable &TRemitPosting::TCheckLock::Deposit(qint64 deposit)
{
    TTable &deposits = Deposits();
    if ((deposits.RecNo() != deposit || !deposits.IsRecordHeld()) && !deposits.GotoRecord(deposit))
        throw EDatabaseError(QStringLiteral("The deposit of the check was deleted on another "
                                            "workstation"));
    return deposits;
}

TMoney TRemitPosting::TCheckLock::Applied(qint64 deposit)
{
    if (deposit <= 0)
        return {};
    TTable &deposits = Deposit(deposit);
    deposits.Refresh();
    return Field(deposits, "APPLIED").AsMoney();
}

void TRemitPosting::TCheckLock::Release()
{
    if (m_deposits)
        m_deposits->UnlockRecord();
    if (m_locks)
        m_locks->UnlockRecord();
}

QString TRemitPosting::KindWord(const QString &code) const
{
    if (code == m_options.PaymentCode)
        return QStringLiteral("PAYMENT");
    if (code == m_options.DeductibleCode)
        return QStringLiteral("DEDUCTIBLE");
    return QStringLiteral("ADJUSTMENT");
}

TRemitPosting::TResult TRemitPosting::Post835(const QString &text)
{
    m_errors.clear();
    m_postingsText.clear();
    m_refusal.clear();
    m_transactionSet.clear();
    m_held.clear();
    m_paidTwice.clear();
    m_notes.clear();
    m_listed.clear();
    m_unapplied.clear();
    m_providerAdjustments.clear();
    auto first = std::make_unique<TANSI835Parser>();
    if (!first->ReadDelimiters(text)) {
        const qsizetype length = TANSI835Parser::HeaderLength(text);
        if (text.startsWith(QLatin1String("ISA")))
            m_refusal = QStringLiteral("The remittance file was not posted: its interchange "
                                       "header (ISA) is %1 characters long where it must be "
                                       "106, so its separators cannot be read. Nothing of it "
                                       "was written.")
                            .arg(length);
        return TResult::Unreadable;
    }
    first->SplitSegments(text);
    // An acknowledgment or a claim file of our own fed to the window is no remittance.
    if (first->TransactionSetCode() != u"835") {
        m_transactionSet = first->TransactionSetCode();
        return TResult::NotRemittance;
    }
    // A file cut short or changed on the way would post money the payer never sent.
    m_refusal = TRemitBalance(*first).Fault();
    if (!m_refusal.isEmpty())
        return TResult::Unbalanced;

    // Every transaction set is a check of its own, with its own payer and deposit. All of
    // them are read before anything is written: a file is posted whole or not at all, so a
    // check whose payer is not on file stops the others too.
    const int sets = qMax(1, first->SetCount());
    std::vector<std::unique_ptr<TANSI835Parser>> checks;
    checks.push_back(std::move(first));
    bool anyPostings = false;
    bool payerMissing = false;
    for (int set = 0; set < sets; ++set) {
        if (set > 0) {
            checks.push_back(std::make_unique<TANSI835Parser>());
            checks.back()->ReadDelimiters(text);
            checks.back()->SplitSegments(text);
        }
        TANSI835Parser &parser = *checks.back();
        parser.EffectiveDate = m_options.EffectiveDate;
        QString errors;
        parser.Parse(errors, set);
        // What the payer kept back or paid beside the claims is listed under its own heading,
        // no error of the file.
        for (const TANSI835Parser::TProviderAdjustment &adjustment : parser.ProviderAdjustments()) {
            errors.remove(adjustment.Text() + QStringLiteral(" not posted") + LineEnd);
            m_providerAdjustments << ProviderAdjustmentWords(parser, adjustment);
        }
        AddErrors(errors);
        anyPostings = anyPostings || !parser.Claims().isEmpty();
        payerMissing = payerMissing || parser.PayerCode.isEmpty();
    }
    if (payerMissing && sets > 1) {
        if (!m_errors.endsWith(LineEnd))
            m_errors += LineEnd;
        m_errors += QStringLiteral("Nothing of the file was posted: it holds %1 checks, and "
                                   "each needs its payer on file.")
                        .arg(sets);
        return TResult::NothingPosted;
    }
    if (!anyPostings)
        return TResult::NothingPosted;
    std::vector<const TANSI835Parser *> read;
    for (const auto &parser : checks)
        read.push_back(parser.get());
    m_refusal = TRemitReconciliation::FileRefusal(read);
    if (!m_refusal.isEmpty())
        return TResult::Unbalanced;
    if (!CodeOnFile(m_options.DeductibleCode)) {
        const auto patientOwes = [](const QList<TANSI835Parser::TAdjustment> &adjustments) {
            return std::any_of(adjustments.begin(), adjustments.end(), [](const auto &a) {
                return a.Group.trimmed().toUpper() == u"PR" && a.Amount != TMoney();
            });
        };
        for (const auto &parser : checks)
            for (const TANSI835Parser::TClaimPostings &claim : parser->Claims()) {
                bool any = patientOwes(claim.Adjustments);
                for (const TANSI835Parser::TServiceLine &line : claim.Lines)
                    any = any || patientOwes(line.Adjustments);
                if (!any)
                    continue;
                m_refusal =
                    m_options.DeductibleCode.isEmpty()
                        ? QStringLiteral("The file holds patient responsibility (PR) "
                                         "adjustments and Deductible Code is empty. Enter "
                                         "the billing code to post them with.")
                        : QStringLiteral("The file holds patient responsibility (PR) "
                                         "adjustments and Deductible Code %1 is not a "
                                         "billing code.")
                              .arg(m_options.DeductibleCode);
                return TResult::NoDeductibleCode;
            }
    }

    TRun run;
    // The run's own cursors go with it.
    const auto release = qScopeGuard([this] {
        m_depositRecNo = 0;
        m_marks.reset();
        m_history.reset();
        m_lines.reset();
        m_bills.reset();
        m_payer.clear();
        m_claimStatus.clear();
        m_level = 0;
    });
    bool anyPosted = false;
    bool anyMarked = false;
    for (const auto &parser : checks) {
        if (!PostCheck(*run, *parser, anyPosted, anyMarked))
            return TResult::Refused;
    }
    if (anyPosted)
        return TResult::Posted;
    if (!anyMarked || !m_held.isEmpty())
        return TResult::NothingPosted;
    QStringList numbers;
    for (const auto &parser : checks)
        numbers << parser->TraceNumber.trimmed();
    m_postingsText = QStringLiteral("Nothing posted: every claim of %1 %2 was posted before.")
                         .arg(numbers.size() > 1 ? QStringLiteral("checks")
                                                 : QStringLiteral("check"),
                              numbers.join(QStringLiteral(", ")))
                     + LineEnd;
    return TResult::AlreadyPosted;
}

void TRemitPosting::AddErrors(const QString &errors)
{
    if (errors.isEmpty())
        return;
    if (!m_errors.isEmpty() && !m_errors.endsWith(LineEnd))
        m_errors += LineEnd;
    m_errors += errors;
}

// One check (transaction set) as PostCheck posts it, claim group by claim group.
struct TRemitPosting::TCheckRun
{
    TCheckRun(TANSI835Parser &parser, const TRemitOptions &options)
        : Parser(parser), Claims(parser.Claims()),
          Reconciliation({options.PaymentCode, options.AdjustmentCode, options.DeductibleCode},
                         parser.PayerCode, parser.TraceNumber),
          Lock(parser.PayerCode, parser.TraceNumber)
    {
        // How many claims of the check share each number earlier versions marked claims
        // with.
        QHash<QString, int> oldNumbers;
        for (const TANSI835Parser::TClaimPostings &claim : Claims) {
            ++oldNumbers[OldMarkNumber(claim)];
            // The most the check pays its claims: what its claims that pay add up to. Its
            // deposit is never applied past that, so a check on file takes no claim its
            // payment does not hold; a claim held for taking money back holds no other
            // claim, its amount waiting unapplied in the deposit.
            Most += qMax(claim.Paid, TMoney());
        }
        for (qsizetype n = 0; n < Claims.size(); ++n) {
            const QString oldNumber = OldMarkNumber(Claims[n]);
            Marks << TClaimMark{ClaimMark(Claims[n], parser.TraceNumber), oldNumber, int(n + 1),
                                oldNumbers.value(oldNumber) > 1};
        }
    }

    TANSI835Parser &Parser;
    const QList<TANSI835Parser::TClaimPostings> &Claims;
    TRemitReconciliation Reconciliation;
    TRemitVerification Verification;
    TCheckLock Lock;
    QList<TClaimMark> Marks; // by the claim's place in the check
    TMoney Most;
    // The claims held, with what each would have moved of the check's money.
    QList<std::pair<QString, TMoney>> HeldMoney;
    bool Compared = false; // the check on file compared with this one
};

// The claims of a check that name one bill, and what their transaction decided and wrote.
struct TRemitPosting::TBillClaims
{
    QList<qsizetype> Group; // the claims, by their place in the check
    qint64 Bill = 0;
    QString ClaimText;
    int Marked = 0;
    QList<qsizetype> Decided; // of them, those not marked from this check yet
    QList<TRemitReconciliation::TDecision> Decisions;
    TRemitReconciliation::TDecision Whole; // what the group writes
    QString Failed;                        // what the check after the writes found
    TMoney Credit;                         // what the bill is left in credit by its claims' money
};

bool TRemitPosting::PostCheck(TBillPosting &posting, TANSI835Parser &parser,
                              bool &anyPosted, bool &anyMarked)
{
    // Each claim (with the other claims of its bill in the check) is its own transaction,
    // so no workstation waits on a long file; the claim's mark and its share of the check's
    // deposit go with it, so a run again after a refusal posts only what is not on file yet.
    m_depositRecNo = 0;
    m_payer = parser.PayerCode;
    TCheckRun check(parser, m_options);
    for (const QList<qsizetype> &group : BillGroups(check.Claims)) {
        switch (PostBillClaims(posting, check, group, anyPosted, anyMarked)) {
        case TBillEnd::Next:
            break;
        case TBillEnd::CheckHeld:
            return true;
        case TBillEnd::Refused:
            return false;
        }
    }
    return WriteCheckDeposit(posting, check);
}

// The claims of one bill are decided and written together, so a reversal and its corrected
// claim post in either order, or are held together; a claim naming no bill is a group of its
// own. The bills whose claims take money back go first.
QList<QList<qsizetype>> TRemitPosting::BillGroups(
    const QList<TANSI835Parser::TClaimPostings> &claims)
{
    QList<QList<qsizetype>> groups;
    QHash<qint64, qsizetype> groupOf;
    for (qsizetype n = 0; n < claims.size(); ++n) {
        const qint64 bill = claims[n].Bill;
        const auto found = bill > 0 ? groupOf.constFind(bill) : groupOf.constEnd();
        if (found != groupOf.constEnd()) {
            groups[*found] << n;
            continue;
        }
        if (bill > 0)
            groupOf.insert(bill, groups.size());
        groups << QList<qsizetype>{n};
    }
    const auto groupPays = [&claims](const QList<qsizetype> &group) {
        TMoney paid;
        for (const qsizetype n : group)
            paid += claims[n].Paid;
        return paid;
    };
    std::stable_partition(groups.begin(), groups.end(), [&](const QList<qsizetype> &group) {
        return groupPays(group) < TMoney();
    });
    return groups;
}

TRemitPosting::TBillEnd TRemitPosting::PostBillClaims(TBillPosting &posting, TCheckRun &check,
                                                      const QList<qsizetype> &group,
                                                      bool &anyPosted, bool &anyMarked)
{
    TBillClaims bill;
    bill.Group = group;
    bill.Bill = check.Claims[group.constFirst()].Bill;
    if (!TakeCheckLock(check.Lock, check.Parser))
        return TBillEnd::Refused;
    const auto unlock = qScopeGuard([&check] { check.Lock.Release(); });
    // A check of the payer on file for another amount is another check under the same
    // number, or this one changed on the way: neither is posted over the other. Compared
    // under the check's lock, so of two workstations posting such checks at once the one
    // that comes second finds the first one's deposit.
    if (!check.Compared && m_depositRecNo > 0) {
        const QString checkHeld = TRemitReconciliation::CheckHeld(check.Parser, m_depositRecNo);
        if (!checkHeld.isEmpty()) {
            m_held << checkHeld;
            return TBillEnd::CheckHeld;
        }
    }
    check.Compared = check.Compared || m_depositRecNo > 0;
    const bool posted = Transacted(posting, [&] { return WriteBillClaims(posting, check, bill); });
    for (const TRemitReconciliation::TDecision &decision : std::as_const(bill.Decisions))
        for (const QString &error : decision.Errors)
            AddErrors(error + LineEnd);
    if (!posted) {
        // A deposit written in the claim's transaction went with it.
        m_depositRecNo = 0;
        if (bill.Failed.isEmpty())
            return TBillEnd::Refused;
        HoldFailed(check, bill);
        return TBillEnd::Next;
    }
    if (bill.Marked > 0)
        anyMarked = true;
    if (ListHeld(check, bill))
        return TBillEnd::Next;
    ListDecided(check, bill, anyMarked);
    if (bill.Whole.Postings.isEmpty())
        return TBillEnd::Next;
    if (bill.Credit > TMoney())
        m_notes << TRemitReconciliation::ClaimWords(check.Claims[bill.Decided.constFirst()],
                                                    bill.Decisions.constFirst().Patient)
                       + QStringLiteral(" posted: it leaves the bill in credit by %1, a refund "
                                        "due.")
                             .arg(MoneyText(bill.Credit));
    anyPosted = true;
    m_postingsText += bill.ClaimText;
    return TBillEnd::Next;
}

// The transaction of a bill's claims: those not marked yet are decided and, when none is
// held and the check holds what they pay, written and checked; false when a rule refused a
// line or the check of the writes failed.
bool TRemitPosting::WriteBillClaims(TBillPosting &posting, TCheckRun &check, TBillClaims &bill)
{
    QList<TANSI835Parser::TClaimPostings> open;
    QList<TClaimHistory> histories;
    ReadOpenClaims(check, bill, open, histories);
    if (open.isEmpty())
        return true;
    bill.Decisions = check.Reconciliation.ReconcileTogether(open, histories);
    if (!CombineDecisions(check, bill) || HeldPastCheck(check, bill))
        return true;
    return WriteDecisions(posting, check, bill);
}

// Read under the check's lock and inside the transaction: a claim another workstation
// posted a moment ago is seen as marked.
void TRemitPosting::ReadOpenClaims(const TCheckRun &check, TBillClaims &bill,
                                   QList<TANSI835Parser::TClaimPostings> &open,
                                   QList<TClaimHistory> &histories) const
{
    bill.Marked = 0;
    bill.Decided.clear();
    for (const qsizetype n : bill.Group) {
        const TANSI835Parser::TClaimPostings &claim = check.Claims[n];
        const TClaimHistory history = ReadClaimHistory(claim, check.Parser.PayerCode,
                                                       check.Parser.TraceNumber, check.Marks[n]);
        if (history.ThisCheck) {
            ++bill.Marked;
            continue;
        }
        bill.Decided << n;
        open << claim;
        histories << history;
    }
}

// What the bill's claims write together, and the level and status the claim that states the
// account settles; false when one of them is held or none writes anything.
bool TRemitPosting::CombineDecisions(const TCheckRun &check, TBillClaims &bill)
{
    bill.Whole = TRemitReconciliation::TDecision();
    m_claimStatus = QStringLiteral("22");
    for (qsizetype k = 0; k < bill.Decisions.size(); ++k) {
        const TRemitReconciliation::TDecision &decision = bill.Decisions[k];
        if (!decision.Held.isEmpty())
            return false;
        if (decision.Listed)
            continue;
        bill.Whole.Postings += decision.Postings;
        bill.Whole.Paid += decision.Paid;
        bill.Whole.PaidTwice = bill.Whole.PaidTwice || decision.PaidTwice;
        bill.Whole.Level = decision.Level;
        // The level is settled by the claim that states the account, not by the reversal
        // before it.
        const QString &status = check.Claims[bill.Decided[k]].Status;
        if (status != u"22" && !decision.Postings.isEmpty())
            m_claimStatus = status.trimmed();
    }
    if (bill.Whole.Postings.isEmpty())
        return false;
    m_level = bill.Whole.Level;
    return true;
}

// A check is never applied past what its paying claims pay: claims that would are held.
bool TRemitPosting::HeldPastCheck(TCheckRun &check, TBillClaims &bill) const
{
    const TMoney applied = check.Lock.Applied(m_depositRecNo);
    if (applied + bill.Whole.Paid <= check.Most)
        return false;
    for (qsizetype k = 0; k < bill.Decisions.size(); ++k)
        bill.Decisions[k].Held =
            TRemitReconciliation::ClaimWords(check.Claims[bill.Decided[k]],
                                             bill.Decisions[k].Patient)
            + QStringLiteral(" not posted: check %1 of %2 pays its claims %3, and %4 of it is "
                             "applied already; %5 would apply it past that.")
                  .arg(check.Parser.TraceNumber.trimmed(), check.Parser.PayerCode,
                       MoneyText(check.Most), MoneyText(applied),
                       (bill.Decisions.size() > 1 ? QStringLiteral("its bill's claims' %1")
                                                  : QStringLiteral("this claim's %1"))
                           .arg(MoneyText(bill.Whole.Paid)));
    return true;
}

// Writes what the bill's claims decided, the check's deposit with the first of them, and
// their marks; then checks what the writes really did.
bool TRemitPosting::WriteDecisions(TBillPosting &posting, TCheckRun &check, TBillClaims &bill)
{
    TANSI835Parser &parser = check.Parser;
    check.Verification.Begin(bill.Bill, m_depositRecNo);
    if (m_depositRecNo <= 0)
        AddCheckDeposit(parser);
    const TMoney owedBefore = BillBalance(bill.Bill);
    if (!PostAll(posting, bill.Whole.Postings, bill.ClaimText))
        return false;
    const TMoney owedAfter = BillBalance(bill.Bill);
    bill.Credit = owedAfter < TMoney() && owedAfter < owedBefore ? -owedAfter : TMoney();
    ApplyToDeposit(check.Lock, bill.Whole.Paid);
    for (qsizetype k = 0; k < bill.Decided.size(); ++k)
        if (!bill.Decisions[k].Listed)
            MarkClaim(bill.Bill, parser.PayerCode, parser.TraceNumber,
                      check.Marks[bill.Decided[k]].Text);
    if (AfterClaimWrites)
        AfterClaimWrites(bill.Bill, m_depositRecNo);
    bill.Failed = check.Verification.Check(m_depositRecNo, check.Most, bill.Whole.Postings,
                                           bill.Whole.PaidTwice);
    return bill.Failed.isEmpty();
}

// The bill's claims whose writes the check after them found wrong are held, rolled back.
void TRemitPosting::HoldFailed(TCheckRun &check, const TBillClaims &bill)
{
    m_refusal.clear();
    for (qsizetype k = 0; k < bill.Decided.size(); ++k) {
        const TANSI835Parser::TClaimPostings &claim = check.Claims[bill.Decided[k]];
        const QString words =
            TRemitReconciliation::ClaimWords(claim, bill.Decisions.value(k).Patient);
        m_held << words + QStringLiteral(" not posted: ") + bill.Failed;
        check.HeldMoney.append({words, claim.Paid});
    }
}

// Lists the bill's held claims; whether there was one.
bool TRemitPosting::ListHeld(TCheckRun &check, const TBillClaims &bill)
{
    bool anyHeld = false;
    for (qsizetype k = 0; k < bill.Decisions.size(); ++k)
        if (!bill.Decisions[k].Held.isEmpty()) {
            m_held << bill.Decisions[k].Held;
            anyHeld = true;
            const TANSI835Parser::TClaimPostings &claim = check.Claims[bill.Decided[k]];
            check.HeldMoney.append(
                {TRemitReconciliation::ClaimWords(claim, bill.Decisions[k].Patient), claim.Paid});
        }
    return anyHeld;
}

// Lists what staff should know of each claim of the bill posted or passed over.
void TRemitPosting::ListDecided(const TCheckRun &check, const TBillClaims &bill, bool &anyMarked)
{
    for (qsizetype k = 0; k < bill.Decisions.size(); ++k) {
        const TRemitReconciliation::TDecision &decision = bill.Decisions[k];
        const TANSI835Parser::TClaimPostings &claim = check.Claims[bill.Decided[k]];
        if (decision.PostedBefore) {
            anyMarked = true;
            continue;
        }
        if (decision.Listed) {
            m_listed << decision.Note;
            continue;
        }
        if (bill.Whole.Postings.isEmpty())
            continue;
        if (decision.PaidTwice)
            m_paidTwice << QStringLiteral("%1 was paid in check %2 too: its payment of %3 is "
                                          "posted again, %4.")
                               .arg(TRemitReconciliation::ClaimWords(claim, decision.Patient),
                                    decision.PaidIn, MoneyText(claim.Paid),
                                    decision.Restated
                                        ? QStringLiteral("its adjustments replace the ones "
                                                         "before")
                                        : QStringLiteral("its adjustments are not"));
        if (!decision.Answers.isEmpty())
            m_notes << TRemitReconciliation::ClaimWords(claim, decision.Patient)
                           + QStringLiteral(" reversal (status 22): it takes back the payment "
                                            "of %1 in %2 alone; %3's other payments of it "
                                            "stand.")
                                 .arg(MoneyText(-claim.Paid), decision.Answers, m_payer);
        for (const QString *note : {&decision.Denied, &decision.Undoes, &decision.Note})
            if (!note->isEmpty())
                m_notes << *note;
    }
}

// The check's money is on file whatever of it was held: its deposit says what waits.
bool TRemitPosting::WriteCheckDeposit(TBillPosting &posting, TCheckRun &check)
{
    TANSI835Parser &parser = check.Parser;
    if (m_depositRecNo <= 0 && (parser.TotalPayment != TMoney() || !check.HeldMoney.isEmpty())) {
        if (!TakeCheckLock(check.Lock, parser))
            return false;
        const auto unlock = qScopeGuard([&check] { check.Lock.Release(); });
        if (m_depositRecNo <= 0)
            Transacted(posting, [&] {
                AddCheckDeposit(parser);
                return true;
            });
    }
    NoteUnapplied(parser, check.HeldMoney);
    return true;
}

QString TRemitPosting::ProviderAdjustmentWords(
    const TANSI835Parser &parser, const TANSI835Parser::TProviderAdjustment &adjustment)
{
    static const QHash<QString, QString> kinds{
        {QStringLiteral("L6"), QStringLiteral("Interest")},
        {QStringLiteral("FB"), QStringLiteral("Forward balance")},
        {QStringLiteral("WO"), QStringLiteral("Recoupment of an overpayment")},
        {QStringLiteral("72"), QStringLiteral("Authorized return")},
        {QStringLiteral("BD"), QStringLiteral("Bad debt write-off")},
        {QStringLiteral("J1"), QStringLiteral("Nonreimbursable")},
        {QStringLiteral("CS"), QStringLiteral("Adjustment")}};
    QString words = kinds.value(adjustment.Reason.toUpper(), QStringLiteral("Provider adjustment"))
                    + QStringLiteral(" (PLB ") + adjustment.Reason + u')';
    if (!adjustment.Reference.isEmpty())
        words += QStringLiteral(" reference ") + adjustment.Reference;
    const QString check = parser.TraceNumber.trimmed();
    // A PLB amount is what the payer kept back from the check; below nothing, what it paid
    // beside the claims.
    if (adjustment.Amount < TMoney())
        return words + QStringLiteral(": %1 paid with check %2 beside its claims; it waits "
                                      "unapplied in the check's deposit.")
                           .arg(MoneyText(-adjustment.Amount), check);
    return words + QStringLiteral(": %1 kept back from check %2; its deposit holds that much less "
                                  "than its claims' payments.")
                       .arg(MoneyText(adjustment.Amount), check);
}

TMoney TRemitPosting::BillBalance(qint64 bill) const
{
    TTable &bills = billing::KeptCursor(m_bills, *PracticeData().Invoice, QStringLiteral("INVOICE"));
    bills.SetRange({bill}, {bill});
    return bills.Eof() ? TMoney() : Field(bills, "BALANCE").AsMoney();
}

void TRemitPosting::NoteUnapplied(const TANSI835Parser &parser,
                                  const QList<std::pair<QString, TMoney>> &heldMoney)
{
    if (m_depositRecNo <= 0)
        return;
    auto deposits = billing::OwnCursor(*PracticeData().Deposit, QString());
    if (!deposits->GotoRecord(m_depositRecNo))
        return;
    const TMoney unapplied = Field(*deposits, "UNAPPLIED").AsMoney();
    if (unapplied == TMoney())
        return;
    m_unapplied << QStringLiteral("Check %1 of %2: its deposit of %3 is applied %4, and %5 of "
                                  "it is unapplied.")
                       .arg(parser.TraceNumber.trimmed(), parser.PayerCode,
                            MoneyText(Field(*deposits, "PAYMENT").AsMoney()),
                            MoneyText(Field(*deposits, "APPLIED").AsMoney()),
                            MoneyText(unapplied));
    for (const auto &[claim, paid] : heldMoney)
        if (paid != TMoney())
            m_unapplied << QStringLiteral("  %1 held: its %2 waits to be posted by hand.")
                               .arg(claim, MoneyText(paid));
}

bool TRemitPosting::TakeCheckLock(TCheckLock &lock, const TANSI835Parser &parser)
{
    QString holder;
    if (lock.Take(m_depositRecNo, holder))
        return true;
    m_refusal = QStringLiteral("Check %1 is in use on another workstation (%2). Run the file "
                               "again to post the claims not posted yet.")
                    .arg(parser.TraceNumber.trimmed(), holder);
    return false;
}

bool TRemitPosting::CodeOnFile(const QString &code)
{
    if (code.isEmpty())
        return false;
    auto codes = billing::OwnCursor(*PracticeData().Code, QStringLiteral("CODE"));
    return codes->FindKey({code}) && Text(*codes, "CODE") == code;
}

void TRemitPosting::ApplyToDeposit(TCheckLock &lock, TMoney paid) const
{
    TTable &deposits = lock.Deposit(m_depositRecNo);
    // The edit reads the row again, under the check's lock: APPLIED as the last claim of
    // any workstation left it.
    deposits.Edit();
    const TMoney applied = Field(deposits, "APPLIED").AsMoney() + paid;
    Field(deposits, "APPLIED").SetAsMoney(applied);
    Field(deposits, "UNAPPLIED").SetAsMoney(Field(deposits, "PAYMENT").AsMoney() - applied);
    deposits.Post();
}

void TRemitPosting::AddCheckDeposit(TANSI835Parser &parser)
{
    parser.AddDeposit();
    NoteProviderAdjustments(parser);
    m_depositRecNo = TRemitReconciliation::DepositOf(parser.PayerCode, parser.TraceNumber);
}

void TRemitPosting::NoteProviderAdjustments(const TANSI835Parser &parser) const
{
    // The deposit row has no notes of its own; the check's history is where its claims are
    // marked, so a reconciliation of the check finds what the payer kept back there.
    for (const TANSI835Parser::TProviderAdjustment &adjustment : parser.ProviderAdjustments())
        WriteCheckHistory(0, parser.PayerCode, parser.TraceNumber, adjustment.Text());
}

TClaimHistory
TRemitPosting::ReadClaimHistory(const TANSI835Parser::TClaimPostings &claim,
                                const QString &payer, const QString &check,
                                const TClaimMark &mark) const
{
    // Earlier versions marked "Claim <number> (<place in the file>)". Such a mark stands for
    // this claim when it names its number and no other claim of the file has that number (a
    // file sent again in another order), or when it names its place too (the same file run
    // again: the test those versions made).
    static const QRegularExpression oldForm(QStringLiteral("^Claim (.*) \\((\\d+)\\)$"));
    static const QRegularExpression form(
        QStringLiteral("^Claim (.*) status (\\S*)(?: check (.*))?$"));
    TClaimHistory found;
    TTable &history =
        billing::KeptCursor(m_marks, *PracticeData().BillHistory, QStringLiteral("INVOICE"));
    history.SetRange({claim.Bill}, {claim.Bill, QDate(9999, 12, 31)});
    for (; !history.Eof(); history.Next()) {
        if (Text(history, "METHOD") != RemittanceMethod || Text(history, "BILL_CODE") != payer)
            continue;
        const QString notes = Field(history, "NOTES").AsString();
        const QString desc = Text(history, "DESC");
        // The claim is its bill: a mark of the payer on the bill is the claim's, however
        // CLP01 spelled it.
        const QRegularExpressionMatch match = form.match(notes);
        if (desc == CheckText(check)) {
            const QRegularExpressionMatch old = oldForm.match(notes);
            const QString longCheck = match.hasCaptured(3) ? match.captured(3) : QString();
            const QString markCheck = mark.Text.section(QStringLiteral(" check "), 1);
            if ((match.hasMatch() && match.captured(2) == claim.Status
                 && longCheck == markCheck)
                || (old.hasMatch() && old.captured(1) == mark.OldNumber
                    && (!mark.OldNumberShared || old.captured(2).toInt() == mark.OldPosition)))
                found.ThisCheck = true;
        }
        // The check of the last payment, for payment lines that name no deposit, and of the
        // last denial while no payment followed it.
        if (match.hasMatch() && match.captured(2) != u"22") {
            const QString in =
                match.hasCaptured(3) ? match.captured(3) : desc.mid(CheckText(QString()).size());
            found.DeniedIn = match.captured(2) == u"4" ? in : QString();
            found.PaidIn = in;
        }
    }
    return found;
}

void TRemitPosting::MarkClaim(qint64 bill, const QString &payer, const QString &check,
                              const QString &mark) const
{
    WriteCheckHistory(bill, payer, check, mark);
}

void TRemitPosting::WriteCheckHistory(qint64 bill, const QString &payer, const QString &check,
                                      const QString &notes) const
{
    TTable &history = PostingCursor(m_history, *PracticeData().BillHistory, QString());
    history.Append();
    Field(history, "INVOICE").SetAsInteger(bill);
    Field(history, "DATE").SetAsDate(m_options.EffectiveDate);
    Field(history, "METHOD").SetAsString(RemittanceMethod);
    Field(history, "BILL_CODE").SetAsString(payer);
    Field(history, "DESC").SetAsString(CheckText(check));
    Field(history, "NOTES").SetAsString(notes);
    history.Post();
}

QString TRemitPosting::LogText() const
{
    QString text = m_postingsText;
    if (!m_errors.isEmpty())
        text = QStringLiteral("** ERRORS") + LineEnd + m_errors + LineEnd
               + QStringLiteral("** Postings") + LineEnd + m_postingsText;
    if (!m_providerAdjustments.isEmpty())
        text += QStringLiteral("** Provider adjustments (PLB), on no bill") + LineEnd
                + m_providerAdjustments.join(LineEnd) + LineEnd;
    if (!m_paidTwice.isEmpty())
        text += QStringLiteral("** Paid before in another check") + LineEnd
                + m_paidTwice.join(LineEnd) + LineEnd;
    if (!m_notes.isEmpty())
        text += QStringLiteral("** Posted, to be looked at") + LineEnd + m_notes.join(LineEnd)
                + LineEnd;
    if (!m_listed.isEmpty())
        text += QStringLiteral("** Moving no money, not posted") + LineEnd
                + m_listed.join(LineEnd) + LineEnd;
    if (!m_held.isEmpty())
        text += QStringLiteral("** Held, not posted") + LineEnd + m_held.join(LineEnd) + LineEnd;
    if (!m_unapplied.isEmpty())
        text += QStringLiteral("** Unapplied in the check's deposit") + LineEnd
                + m_unapplied.join(LineEnd) + LineEnd;
    if (!m_refusal.isEmpty())
        text += QStringLiteral("** Refused, not posted from here on") + LineEnd + m_refusal
                + LineEnd;
    return text;
}

bool TRemitPosting::PostAll(TBillPosting &posting,
                            const QList<TANSI835Parser::TTransaction> &postings,
                            QString &postingsText)
{
    for (qsizetype n = 0; n < postings.size(); ++n) {
        const TANSI835Parser::TTransaction &posting835 = postings[n];
        TLine line;
        line.Bill = posting835.BillNumber;
        line.Item = posting835.ItemNumber;
        line.Provider = posting835.Provider;
        line.Code = posting835.BillingCode;
        line.Amount = posting835.Amount;
        line.Adjustment = posting835.Kind == 0;
        line.AdjGroup = posting835.AdjGroup;
        line.AdjReason = posting835.AdjReason;
        const bool lastOfBill =
            n + 1 == postings.size() || postings[n + 1].BillNumber != line.Bill;
        if (!OpenBill(posting, line.Bill) || !PostLine(posting, line)
            || (lastOfBill && !FinishBill(posting)))
            return false;
        postingsText += QStringLiteral("ADDED ")
                        + (posting835.Denied ? QStringLiteral("DENIED ") : QString())
                        + KindWord(posting835.BillingCode) + QStringLiteral(" of ")
                        + MoneyText(posting835.Amount) + QStringLiteral(" to invoice ")
                        + QString::number(posting835.BillNumber)
                        + (posting835.Denied ? QStringLiteral(" (%1-%2)").arg(
                                                   posting835.AdjGroup, posting835.AdjReason)
                                             : QString())
                        + LineEnd;
    }
    return true;
}

TRemitPosting::TRun::TRun() : m_posting(std::make_unique<TBillPosting>()) {}

TRemitPosting::TRun::~TRun()
{
    try {
        m_posting->AbandonBill();
        m_posting.reset();
        // A rollback leaves the shared cursors on what they read before it.
        TBillPosting::RefreshShared();
        TFileForm &files = PracticeData();
        for (TTable *shared : {files.Deposit, files.BillHistory})
            billing::RefreshShared(*shared);
    } catch (...) {
        // The posting's tables are closed with it.
    }
}

bool TRemitPosting::Transacted(TBillPosting &posting, const std::function<bool()> &work)
{
    m_refusal.clear();
    QElapsedTimer open;
    open.start();
    bool done = false;
    try {
        // A refusal undoes the whole claim, so no write in it needs a savepoint of its own.
        TWholeTransaction transaction(*PracticeData().Invoice->Database());
        done = work();
        if (done)
            transaction.Commit();
        else
            posting.AbandonBill();
    } catch (...) {
        posting.AbandonBill();
        throw;
    }
    m_longestMs = qMax(m_longestMs, open.nsecsElapsed() / 1e6);
    return done;
}

bool TRemitPosting::Refuse(TBillPosting &posting)
{
    // Transacted lets the bill go before it rolls back.
    m_refusal = posting.Refusal();
    return false;
}

bool TRemitPosting::OpenBill(TBillPosting &posting, qint64 bill)
{
    // The lines of a bill that follow one another go to the bill opened for the first.
    if (posting.BillOpen() && posting.State().BillNumber == bill)
        return true;
    if (!posting.OpenBillOnFile(bill))
        return Refuse(posting);
    // The bill row stays in edit, held, until the finish posts it with its totals.
    TTable &row = *posting.Tables().Invoice;
    if (!Editing(row))
        row.Edit();
    // The payer has answered its claim: the bill no longer waits for it nor ages against it,
    // which is what the codes' paid flags say only where the practice set them.
    if (const int level = SettledLevel(row))
        row.FieldByName(QStringLiteral("INS%1_PAID").arg(level)).SetAsBoolean(true);
    if (m_options.BillPatientNow)
        Field(row, "BILL_PAT").SetAsBoolean(true);
    // A claim to an insurer the bill does not name would leave the bill pending for ever.
    if (m_options.BillSecondary && !Text(row, "INS2_CODE").isEmpty())
        Field(row, "INS2_BILL").SetAsBoolean(true);
    if (m_options.BillTertiary && !Text(row, "INS3_CODE").isEmpty())
        Field(row, "INS3_BILL").SetAsBoolean(true);
    return true;
}

int TRemitPosting::SettledLevel(TTable &bill) const
{
    // A reversal takes a payment back: the claim is open again until its correction. Only
    // the level that names the payer is settled by it, and only while it is billed.
    if (m_payer.isEmpty() || m_claimStatus == u"22" || m_level <= 0)
        return 0;
    return bill.FieldByName(QStringLiteral("INS%1_BILL").arg(m_level)).AsBoolean() ? m_level
                                                                                 : 0;
}

bool TRemitPosting::PostLine(TBillPosting &posting, const TLine &line)
{
    TTable &lines = posting.NewLine();
    Field(lines, "DATE").SetAsDate(m_options.EffectiveDate);
    Field(lines, "EMPLOYEE").SetAsString(line.Provider);
    Field(lines, "CODE").SetAsString(line.Code);
    // A posting for the bill as a whole keeps the item the new line was given, after the
    // bill's highest: the number the finish would give a line without one.
    if (line.Item > 0)
        Field(lines, "ITEM").SetAsInteger(line.Item);
    Field(lines, "AMOUNT").SetAsMoney(line.Amount);
    Field(lines, "NOTES").SetAsString(
        m_options.Reference.isEmpty()
            ? QString()
            : TranslateText(QStringLiteral("Posting Reference:")) + u' ' + m_options.Reference);
    if (line.Adjustment) {
        Field(lines, "ADJ_GROUP").SetAsString(line.AdjGroup);
        Field(lines, "ADJ_RSN").SetAsString(line.AdjReason);
    }
    // Whose money it is and which check brought it: a reversal takes back no more than the
    // payer's lines hold, and a deposit is applied exactly what its payment lines add up to.
    // An adjustment names its check too, so a reversal of that check's claim alone can take
    // back what it did to the payer's adjustments.
    if (!m_payer.isEmpty()) {
        Field(lines, "PAYOR_TYPE").SetAsString(QStringLiteral("I"));
        Field(lines, "PAYOR_CODE").SetAsString(m_payer);
        if (m_depositRecNo > 0)
            Field(lines, "PMT_REC_NO").SetAsInteger(m_depositRecNo);
    }
    if (!posting.PostLine())
        return Refuse(posting);
    return true;
}

bool TRemitPosting::FinishBill(TBillPosting &posting)
{
    const qint64 bill = posting.State().BillNumber;
    if (!posting.FinishBill())
        return Refuse(posting);
    if (m_options.BillPatientNow)
        BillLinesToPatient(bill);
    return true;
}

void TRemitPosting::BillLinesToPatient(qint64 bill) const
{
    // A charge kept off the patient's statements while the insurer had the claim ("Bill
    // Insurance Only") goes on them once the patient is billed for what is left: else the
    // statement lists the insurer's payment without the charge it paid, and its balance is
    // not the account's. Only the flag changes, after the finish, so no posting rule and no
    // total is touched, and the posting's own cursors cannot write the flag back.
    // The range starts the cursor on the bill's first line; the run's next bill sets its own.
    TTable &lines = billing::KeptCursor(m_lines, *PracticeData().Tran, QStringLiteral("ITEM"));
    lines.SetRange({bill}, {bill, qint64(999999999)});
    for (; !lines.Eof(); lines.Next()) {
        if (!Field(lines, "BILL_INS").AsBoolean())
            continue;
        lines.Edit();
        Field(lines, "BILL_INS").SetAsBoolean(false);
        lines.Post();
    }
}

QStringList TRemitPosting::ParseTextRemittance(const QStringList &records, bool &error)
{
    TFileForm &files = PracticeData();
    auto patients = billing::OwnCursor(*files.Patient, QStringLiteral("CODE"));
    auto lines = billing::OwnCursor(*files.Tran, QStringLiteral("DATE1"));
    auto fees = billing::OwnCursor(*files.FeeDetail, QStringLiteral("CPT_CODE"));
    QStringList rewritten;
    int number = 0;
    for (const QString &record : records) {
        ++number;
        const QStringList fields = CommaList(FilterChars(record, u' '));
        if (fields.isEmpty()) {
            rewritten << record;
            continue;
        }
        const QString patient = fields.value(0).trimmed().toUpper();
        if (!patients->FindKey({patient})) {
            error = true;
            m_errorList << QStringLiteral("Missing Patient Code: ") + patient;
        }

        const QString dateField = fields.value(1);
        QDate date;
        if (!dateField.trimmed().isEmpty()) {
            date = ServiceDateOf(dateField);
            if (!date.isValid()) {
                error = true;
                m_errorList << QStringLiteral("Invalid date format: ") + dateField;
            } else if (!lines->FindKey({date, patient})) {
                error = true;
                m_errorList << QStringLiteral("Missing Date of Service for Patient: ")
                                   + fields.value(0) + QStringLiteral(", ") + dateField;
            }
        }

        const QString code = fields.value(2).trimmed().toUpper();
        QString invoice, provider, item;
        bool matched = false;
        if (date.isValid() && !code.isEmpty()) {
            lines->SetRange({date, patient}, {date, patient});
            fees->SetRange({code}, {code});
            for (lines->First(); !lines->Eof() && !matched; lines->Next()) {
                const QString lineCode = Text(*lines, "CODE");
                for (fees->First(); !fees->Eof(); fees->Next()) {
                    if (Text(*fees, "CPT_CODE") == code && Text(*fees, "BILL_CODE") == lineCode) {
                        invoice = Text(*lines, "INVOICE");
                        provider = Text(*lines, "EMPLOYEE");
                        item = Text(*lines, "ITEM");
                        matched = true;
                        break;
                    }
                }
            }
            lines->CancelRange();
            fees->CancelRange();
        }
        if (!matched) {
            error = true;
            m_errorList << QStringLiteral("Invalid CPT Code/Service Date Match: ") + code
                               + QStringLiteral(", ") + dateField;
        }
        // Amounts are read exactly or refused; the rewritten record carries them as plain
        // decimals, so a grouping comma cannot split a field.
        QStringList amounts;
        for (const auto &[at, name] : {std::pair{3, "paid"}, std::pair{4, "adjustment"}}) {
            const std::optional<TMoney> amount = TextAmount(fields.value(at));
            if (!amount) {
                error = true;
                m_errorList << QStringLiteral("Invalid %1 amount in record %2: %3")
                                   .arg(QLatin1String(name))
                                   .arg(number)
                                   .arg(fields.value(at));
            }
            amounts << amount.value_or(TMoney()).ToDecimal(4).ToString();
        }
        rewritten << QStringList{provider, invoice, item, amounts[0], amounts[1]}.join(u',');
    }
    return rewritten;
}

TRemitPosting::TResult TRemitPosting::PostTextRemittance(const QStringList &records)
{
    m_refusal.clear();
    TRun run;
    const auto release = qScopeGuard([this] { m_lines.reset(); });
    TBillPosting &posting = *run;
    const bool posted = Transacted(posting, [&] {
        for (const QString &record : records) {
            const QStringList fields = record.split(u',');
            if (fields.size() < 5)
                continue;
            TLine line;
            line.Provider = fields[0];
            line.Bill = fields[1].toLongLong();
            bool whole = false;
            line.Item = fields[2].toLongLong(&whole);
            if (!whole)
                line.Item = 0;
            line.Code = m_options.PaymentCode;
            line.Amount = RemitAmount(fields[3]);
            if (!OpenBill(posting, line.Bill) || !PostLine(posting, line))
                return false;
            const TMoney adjustment = RemitAmount(fields[4]);
            if (m_options.PostAdjustments
                && (adjustment > Tolerance || adjustment < -Tolerance)) {
                TLine second = line;
                second.Code = m_options.AdjustmentCode;
                second.Amount = adjustment;
                if (!PostLine(posting, second))
                    return false;
            }
            if (!FinishBill(posting))
                return false;
        }
        return true;
    });
    return posted ? TResult::Posted : TResult::Refused;
}
