#include "claims/remitreconciliation.h"

#include "claims/payeraccount.h"

#include "billing/tablefields.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/ledgerlinetypes.h"
#include "framework/dateroutines.h"
#include "framework/moneytext.h"

#include <QSet>

#include <algorithm>
#include <functional>
#include <optional>

using billing::Field;
using billing::Text;

namespace {

// What a deposit's CHECK_NO holds: a trace number (TRN02) whole.
constexpr int TraceLength = 50;

QString StoredCheckNumber(const QString &check)
{
    return check.trimmed();
}

// A name as the payer may send it: letters and digits only, upper case.
QString NameKey(const QString &name)
{
    QString key;
    for (const QChar c : name)
        if (c.isLetterOrNumber())
            key += c.toUpper();
    return key;
}

// The claim statuses of a claim the payer processed: as primary, secondary or tertiary,
// and so again when it forwarded the claim to another payer.
bool Processed(const QString &status)
{
    static const QSet<QString> processed{QStringLiteral("1"),  QStringLiteral("2"),
                                         QStringLiteral("3"),  QStringLiteral("19"),
                                         QStringLiteral("20"), QStringLiteral("21")};
    return processed.contains(status);
}

// The adjustment groups: contractual, corrections and reversals, other, payer initiated and
// the patient's responsibility. Any other says nothing of whose the amount is.
bool KnownGroup(const QString &group)
{
    return group == u"CO" || group == u"CR" || group == u"OA" || group == u"PI" || group == u"PR";
}

// OA-23 is the part of the charge an earlier payer's processing settled: that payer's money
// and adjustments told again, on file already under it.
bool PriorPayers(const TANSI835Parser::TAdjustment &adjustment)
{
    return adjustment.Group.trimmed().compare(u"OA", Qt::CaseInsensitive) == 0
           && adjustment.Reason.trimmed() == u"23";
}

QMap<QString, TMoney> Negated(const QList<TANSI835Parser::TAdjustment> &adjustments)
{
    QMap<QString, TMoney> groups;
    for (const TANSI835Parser::TAdjustment &adjustment : adjustments)
        groups[adjustment.Group] -= adjustment.Amount;
    for (auto it = groups.begin(); it != groups.end();)
        it = *it == TMoney() ? groups.erase(it) : std::next(it);
    return groups;
}

// The groups but the patient's share (PR) as one, under no name.
QMap<QString, TMoney> Folded(const QMap<QString, TMoney> &groups)
{
    QMap<QString, TMoney> folded;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        folded[it.key() == u"PR" ? it.key() : QString()] += *it;
    for (auto it = folded.begin(); it != folded.end();)
        it = *it == TMoney() ? folded.erase(it) : std::next(it);
    return folded;
}

QString GroupsText(const QMap<QString, TMoney> &groups)
{
    QStringList text;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        text << it.key() + u' ' + MoneyText(*it);
    return text.isEmpty() ? QStringLiteral("nothing") : text.join(QStringLiteral(", "));
}

// The adjustments with one group and reason summed into the first of them.
QList<TANSI835Parser::TAdjustment> Merged(const QList<TANSI835Parser::TAdjustment> &adjustments)
{
    QList<TANSI835Parser::TAdjustment> merged;
    for (const TANSI835Parser::TAdjustment &adjustment : adjustments) {
        const auto same =
            std::find_if(merged.begin(), merged.end(), [&](const TANSI835Parser::TAdjustment &a) {
                return a.Group == adjustment.Group && a.Reason == adjustment.Reason;
            });
        if (same == merged.end())
            merged << adjustment;
        else
            same->Amount += adjustment.Amount;
    }
    return merged;
}

} // namespace

TRemitReconciliation::TRemitReconciliation(TCodes codes, QString payer, QString check)
    : m_codes(std::move(codes)), m_payer(std::move(payer)), m_check(std::move(check))
{
}

TRemitReconciliation::~TRemitReconciliation() = default;

QString TRemitReconciliation::FileRefusal(const std::vector<const TANSI835Parser *> &checks)
{
    const QString start = QStringLiteral("The remittance file was not posted: ");
    QHash<QString, int> traces;
    for (int n = 0; n < int(checks.size()); ++n) {
        const TANSI835Parser &check = *checks[n];
        // A notice of a payment made otherwise moves no money: a file that says it does is
        // not what the payer meant.
        if (check.Handling.toUpper() == u"H" && check.TotalPayment != TMoney())
            return start
                   + QStringLiteral("check %1 is a notice only (BPR01 H) but pays %2. Nothing "
                                    "of it was written.")
                         .arg(check.TraceNumber, MoneyText(check.TotalPayment));
        // A deposit keeps the trace number whole, as a check of the payer's is told by it.
        if (check.TraceNumber.size() > TraceLength)
            return start
                   + QStringLiteral("the trace number (TRN02) of check %1 is longer than %2 "
                                    "characters. Nothing of it was written.")
                         .arg(n + 1)
                         .arg(TraceLength);
        // A trace number is the payer's own: two payers' checks may share one.
        const QString key = check.PayerCode + u'\n' + check.TraceNumber;
        const auto seen = traces.constFind(key);
        if (seen != traces.constEnd())
            return start
                   + QStringLiteral("its checks %1 and %2 have the same trace number %3 (TRN02). "
                                    "Nothing of it was written.")
                         .arg(*seen + 1)
                         .arg(n + 1)
                         .arg(check.TraceNumber);
        traces.insert(key, n);
    }
    return {};
}

qint64 TRemitReconciliation::DepositOf(const QString &payer, const QString &check)
{
    auto deposits = billing::OwnCursor(*PracticeData().Deposit, QStringLiteral("PAYOR"));
    const QString number = StoredCheckNumber(check);
    deposits->SetRange({payer}, {payer, QDate(9999, 12, 31)});
    for (deposits->First(); !deposits->Eof(); deposits->Next())
        if (Text(*deposits, "PAYOR") == payer && Text(*deposits, "CHECK_NO") == number
            && Field(*deposits, "ELECTRONIC").AsBoolean())
            return deposits->RecNo();
    return 0;
}

QString TRemitReconciliation::CheckHeld(const TANSI835Parser &check, qint64 deposit)
{
    if (deposit <= 0)
        return {};
    auto deposits = billing::OwnCursor(*PracticeData().Deposit, QString());
    if (!deposits->GotoRecord(deposit))
        return {};
    const TMoney payment = Field(*deposits, "PAYMENT").AsMoney();
    if (payment == check.TotalPayment)
        return {};
    return QStringLiteral("Check %1 of %2 not posted: a check of %2 with that trace number is on "
                          "file already, paying %3, but this one pays %4. None of its claims "
                          "was posted.")
        .arg(check.TraceNumber, check.PayerCode, MoneyText(payment),
             MoneyText(check.TotalPayment));
}

QString TRemitReconciliation::ClaimWords(const TANSI835Parser::TClaimPostings &claim,
                                         const QString &patient)
{
    QString words = QStringLiteral("Claim ") + claim.Claim;
    if (!patient.isEmpty())
        words += QStringLiteral(" of patient ") + patient;
    return words + QStringLiteral(", bill ") + QString::number(claim.Bill) + u',';
}

QString TRemitReconciliation::CodeOf(const QString &group) const
{
    return group.trimmed().toUpper() == u"PR" ? m_codes.Deductible : m_codes.Adjustment;
}

void TRemitReconciliation::AddPosting(TDecision &decision, int kind, qint64 bill, qint64 item,
                                      const QString &provider, TMoney amount,
                                      const QString &group, const QString &reason) const
{
    // A line of nothing would stand on the bill as a line of its own.
    if (amount == TMoney())
        return;
    TANSI835Parser::TTransaction posting;
    posting.Kind = kind;
    posting.BillNumber = bill;
    posting.BillingCode = kind == 1 ? m_codes.Payment : CodeOf(group);
    posting.ItemNumber = item;
    posting.Provider = provider;
    posting.Amount = amount;
    posting.AdjGroup = group;
    posting.AdjReason = reason;
    decision.Postings.append(posting);
    if (kind == 1)
        decision.Paid += amount;
}

TRemitReconciliation::TDecision
TRemitReconciliation::Reconcile(const TANSI835Parser::TClaimPostings &claim,
                                const TClaimHistory &history)
{
    return ReconcileTogether({claim}, {history}).constFirst();
}

QList<TRemitReconciliation::TDecision>
TRemitReconciliation::ReconcileTogether(const QList<TANSI835Parser::TClaimPostings> &claims,
                                        const QList<TClaimHistory> &histories)
{
    QList<TDecision> decisions(claims.size());
    if (claims.isEmpty())
        return decisions;
    TBillAccounts accounts;
    if (claims.constFirst().Bill > 0)
        accounts.Read(billing::KeptCursor(m_lines, *PracticeData().Tran, QStringLiteral("ITEM")),
                      claims.constFirst().Bill);
    // A reversal takes back what the payer's account holds before the claim sent with it
    // states the account anew, whichever the payer put first.
    QList<qsizetype> order;
    for (qsizetype n = 0; n < claims.size(); ++n)
        if (claims[n].Status == u"22")
            order << n;
    for (qsizetype n = 0; n < claims.size(); ++n)
        if (claims[n].Status != u"22")
            order << n;
    // Claims of the bill that settle it each answer lines of their own (a payer answering
    // each line as a claim); two answering one line say two things of it, and are held.
    qsizetype held = -1;
    QHash<qint64, qsizetype> answeredBy;
    for (const qsizetype n : std::as_const(order)) {
        decisions[n] = Decide(claims[n], histories.value(n), accounts);
        if (decisions[n].Held.isEmpty() && claims[n].Status != u"22" && !decisions[n].Listed)
            for (const qint64 item : std::as_const(decisions[n].Answered)) {
                const auto other = answeredBy.constFind(item);
                if (other != answeredBy.constEnd()) {
                    decisions[n].Held =
                        ClaimWords(claims[n], decisions[n].Patient)
                        + QStringLiteral(" not posted: it answers the bill's line %1, which "
                                         "claim %2 (status %3) of the same check answers too.")
                              .arg(item)
                              .arg(claims[*other].Claim, claims[*other].Status);
                    break;
                }
                answeredBy.insert(item, n);
            }
        if (!decisions[n].Held.isEmpty()) {
            held = n;
            break;
        }
        accounts.Apply(m_payer, decisions[n].Postings);
    }
    if (held < 0)
        return decisions;
    for (qsizetype n = 0; n < claims.size(); ++n) {
        if (n == held)
            continue;
        TDecision with;
        with.Patient = decisions[held].Patient;
        with.Held = ClaimWords(claims[n], with.Patient)
                    + QStringLiteral(" not posted: it goes with claim %1 (status %2) of the "
                                     "same check, which is held.")
                          .arg(claims[held].Claim, claims[held].Status);
        decisions[n] = with;
    }
    return decisions;
}

qint64 TRemitReconciliation::CheckDeposit()
{
    // Once on file the check's deposit stays the same row; before, a claim of another
    // workstation may have written it.
    if (m_checkDeposit <= 0)
        m_checkDeposit = DepositOf(m_payer, m_check);
    return m_checkDeposit;
}

QString TRemitReconciliation::CheckOf(qint64 deposit)
{
    if (deposit <= 0)
        return {};
    auto deposits = billing::OwnCursor(*PracticeData().Deposit, QString());
    return deposits->GotoRecord(deposit) ? Text(*deposits, "CHECK_NO") : QString();
}

QString TRemitReconciliation::CheckWords(qint64 deposit)
{
    const QString check = CheckOf(deposit);
    return check.isEmpty() ? QStringLiteral("a check posted before lines named theirs")
                           : QStringLiteral("check ") + check;
}

// One claim as Decide reads it: what is on file of its bill and what it says of each of the
// bill's lines, gathered step by step. Each step reads what the ones before it found; the
// first that finds the claim wrong for its bill holds it, nothing of it written.
class TRemitReconciliation::TClaimCase
{
public:
    TClaimCase(TRemitReconciliation &reconciliation, const TANSI835Parser::TClaimPostings &claim,
               const TClaimHistory &history, TBillAccounts &accounts);
    TDecision Decide();

private:
    // What a claim says of one of the bill's lines (Item), or of the bill as a whole (item
    // 0): its adjustments and its payment, with the signs as sent.
    struct TSaid
    {
        qint64 Item = 0;
        QList<TANSI835Parser::TAdjustment> Adjustments;
        TMoney Paid;
    };
    static TMoney ShareOf(const TSaid &part);
    static QList<TSaid> GivenBack(const QList<TSaid> &said,
                                  const std::function<TMoney(qint64)> &held);

    TDecision Hold(const QString &why);
    QString GroupFault() const;
    TDecision Listed();
    QString ReadBill();
    QString ControlFault() const;
    QString PlaceLines();
    const TBillAccounts::TChargeLine *ControlledCharge(const TANSI835Parser::TServiceLine &line);
    const TBillAccounts::TChargeLine *DatedCharge(const TANSI835Parser::TServiceLine &line);
    void ReadScope();
    QString PriorPayerFault() const;
    QList<TANSI835Parser::TAdjustment> Own(const QList<TANSI835Parser::TAdjustment> &adjustments);
    void ReadWhatIsSaid();
    QString AmountFault() const;

    TDecision DecideReversal();
    QString UntakenLine(const QSet<qint64> &whole) const;
    QString ReversalFault(const QList<TSaid> &said, const QSet<qint64> &scope,
                          const QString &payerless) const;
    TDecision TakeBackAccount(const QSet<qint64> &whole);
    TDecision TakeBackOnePayment(const QString &why, const QSet<qint64> &whole,
                                 const QSet<qint64> &named);
    std::optional<qint64> AnsweredDeposit(const QList<qint64> &deposits, const QSet<qint64> &whole,
                                          const QSet<qint64> &named);

    TDecision DecidePayment();
    QSet<qint64> PaidBefore() const;
    bool PostedFromThisCheck();
    QString PaidAgainFault();
    QString OwedFault() const;
    bool PriorShareUntold(const TSaid &rest) const;
    void MoveRestOntoLines();
    QString LineFault() const;
    QString TakenBackFault() const;
    void RestateAccount();
    void NoteUndone();
    bool Restated() const;
    void NoteDenied();

    void Post(int kind, qint64 item, TMoney amount, const QString &group = {},
              const QString &reason = {});
    TMoney AsBilled(TMoney amount) const { return m_reversal ? -amount : amount; }
    QString ProviderOf(qint64 item) const;

    TRemitReconciliation &m_reconciliation;
    const TANSI835Parser::TClaimPostings &m_claim;
    const TClaimHistory &m_history;
    TBillAccounts &m_accounts;
    const QString &m_payer;
    const TPayerAccount &m_account; // the payer's, as the claims before this one left it
    const bool m_reversal;
    const bool m_denied;
    TDecision m_decision;
    QList<TANSI835Parser::TAdjustment> m_every;  // the claim's and its lines'
    QList<TBillAccounts::TChargeLine> m_charges; // the bill's claimed lines
    QString m_billPatient;
    QString m_billProvider;
    QSet<qint64> m_taken;   // the bill's items the claim's lines were placed on
    QList<qint64> m_placed; // per line of the claim, the bill's item; 0 for none
    QSet<qint64> m_claimed; // every claimed item of the bill
    // The bill's lines the claim speaks for, 0 among them when it speaks for all of them.
    QSet<qint64> m_scope;
    TMoney m_charged;     // the bill's charges on them
    TMoney m_othersShare; // what the other payers took off them
    // What each of them owes once the other payers' shares and the payer's payments are off.
    QHash<qint64, TMoney> m_owes;
    bool m_afterAnother = false;
    QList<TSaid> m_said;  // per line of the claim, then the bill as a whole
    TMoney m_lowered;     // every group but PR
    TMoney m_patientOwes; // PR
    QSet<qint64> m_twice; // the lines the payer paid before under another check
};

TRemitReconciliation::TClaimCase::TClaimCase(TRemitReconciliation &reconciliation,
                                             const TANSI835Parser::TClaimPostings &claim,
                                             const TClaimHistory &history, TBillAccounts &accounts)
    : m_reconciliation(reconciliation), m_claim(claim), m_history(history), m_accounts(accounts),
      m_payer(reconciliation.m_payer), m_account(accounts.Of(reconciliation.m_payer)),
      m_reversal(claim.Status == u"22"), m_denied(claim.Status == u"4")
{
    m_decision.Patient = claim.Patient;
    m_every = claim.Adjustments;
    for (const TANSI835Parser::TServiceLine &line : claim.Lines)
        m_every += line.Adjustments;
    for (const TBillAccounts::TChargeLine &charge : accounts.Charges())
        if (charge.Claimed) {
            m_charges << charge;
            m_claimed.insert(charge.Item);
        }
}

TRemitReconciliation::TDecision
TRemitReconciliation::Decide(const TANSI835Parser::TClaimPostings &claim,
                             const TClaimHistory &history, TBillAccounts &accounts)
{
    return TClaimCase(*this, claim, history, accounts).Decide();
}

TRemitReconciliation::TDecision TRemitReconciliation::TClaimCase::Decide()
{
    if (const QString why = GroupFault(); !why.isEmpty())
        return Hold(why);
    if (!m_reversal && !m_denied && !Processed(m_claim.Status))
        return Listed();
    if (const QString why = ReadBill(); !why.isEmpty())
        return Hold(why);
    if (const QString why = ControlFault(); !why.isEmpty())
        return Hold(why);
    if (const QString why = PlaceLines(); !why.isEmpty())
        return Hold(why);
    ReadScope();
    if (const QString why = PriorPayerFault(); !why.isEmpty())
        return Hold(why);
    ReadWhatIsSaid();
    if (const QString why = AmountFault(); !why.isEmpty())
        return Hold(why);
    TDecision decided = m_reversal ? DecideReversal() : DecidePayment();
    // A claim posted to a bill that names the payer at no level is said so; one paid twice is
    // said as such instead, and one posted from this check before is not said again.
    if (decided.Held.isEmpty() && !decided.Level && !decided.PaidTwice && !decided.PostedBefore)
        decided.Note = ClaimWords(m_claim, m_billPatient)
                       + QStringLiteral(" posted: the bill names %1 at no insurance level, so "
                                        "no level of it was marked paid.")
                             .arg(m_payer);
    return decided;
}

TRemitReconciliation::TDecision TRemitReconciliation::TClaimCase::Hold(const QString &why)
{
    m_decision.Held =
        ClaimWords(m_claim, m_decision.Patient) + QStringLiteral(" not posted: ") + why;
    m_decision.Postings.clear();
    m_decision.Paid = TMoney();
    return m_decision;
}

// Every adjustment must be of a group that says whose the amount is, whatever the claim's
// status.
QString TRemitReconciliation::TClaimCase::GroupFault() const
{
    for (const TANSI835Parser::TAdjustment &adjustment : m_every) {
        const QString group = adjustment.Group.trimmed().toUpper();
        if (group.isEmpty())
            return QStringLiteral("its adjustment %1 of %2 has no group (CAS01).")
                .arg(adjustment.Reason, MoneyText(adjustment.Amount));
        if (!KnownGroup(group))
            return QStringLiteral("its adjustment group %1 (CAS01) is not one of CO, CR, OA, PI "
                                  "and PR.")
                .arg(adjustment.Group.trimmed());
    }
    return {};
}

// A claim of a status that moves no money is listed, not posted.
TRemitReconciliation::TDecision TRemitReconciliation::TClaimCase::Listed()
{
    m_decision.Listed = true;
    m_decision.Note = ClaimWords(m_claim, m_claim.Patient) + QStringLiteral(" not posted: ");
    if (m_claim.Status == u"25")
        m_decision.Note += QStringLiteral("it is a predetermination (status 25), which moves no "
                                          "money.");
    else if (m_claim.Status == u"23")
        m_decision.Note += QStringLiteral("the payer says it is not its claim (status 23), which "
                                          "moves no money.");
    else
        m_decision.Note += QStringLiteral("its status %1 (CLP02) is not one that is posted, so no "
                                          "money of it moves.")
                               .arg(m_claim.Status);
    return m_decision;
}

// The claim's bill, its patient and the insurance level that names the payer.
QString TRemitReconciliation::TClaimCase::ReadBill()
{
    TTable &bills = billing::KeptCursor(m_reconciliation.m_bills, *PracticeData().Invoice,
                                        QStringLiteral("INVOICE"));
    if (m_claim.Bill <= 0 || !bills.FindKey({m_claim.Bill})) {
        const QString number = m_claim.Bill > 0 ? QString::number(m_claim.Bill) : m_claim.Claim;
        m_decision.Errors << QStringLiteral("Could not find invoice ") + number
                          << QStringLiteral("Could not find a bill with invoice #") + number;
        return QStringLiteral("no bill of that number is on file.");
    }
    m_billPatient = Text(bills, "PATIENT");
    m_billProvider = Text(bills, "EMPLOYEE");
    m_decision.Patient = m_billPatient;
    if (!m_claim.Patient.isEmpty()
        && m_claim.Patient.trimmed().toUpper() != m_billPatient.toUpper())
        return QStringLiteral("it names patient %1, but the bill is %2's.")
            .arg(m_claim.Patient, m_billPatient);
    if (!m_claim.PatientName.isEmpty()) {
        TTable &patients = billing::KeptCursor(m_reconciliation.m_patients, *PracticeData().Patient,
                                               QStringLiteral("CODE"));
        const QString lastName =
            patients.FindKey({m_billPatient}) ? Text(patients, "LASTNAME") : QString();
        if (NameKey(m_claim.PatientName) != NameKey(lastName))
            return QStringLiteral("it names patient %1, but the bill is %2's (%3).")
                .arg(m_claim.PatientName, m_billPatient, lastName);
    }
    for (int level = 1; level <= 3 && !m_decision.Level; ++level)
        if (bills.FieldByName(QStringLiteral("INS%1_CODE").arg(level)).AsString().trimmed()
            == m_payer)
            m_decision.Level = level;
    return {};
}

// Every line control number must name a line.
QString TRemitReconciliation::TClaimCase::ControlFault() const
{
    for (const TANSI835Parser::TServiceLine &line : m_claim.Lines)
        if (!line.UnreadableControl.isEmpty())
            return QStringLiteral("its line %1 has a line control number (REF*6R) %2 that names "
                                  "no line of a bill.")
                .arg(line.Code, line.UnreadableControl);
    return {};
}

// The claim's lines, placed on the bill's own claimed lines, each taken once. A reversal
// sends its charges negated.
QString TRemitReconciliation::TClaimCase::PlaceLines()
{
    QString misplaced;
    for (const TANSI835Parser::TServiceLine &line : m_claim.Lines) {
        const TBillAccounts::TChargeLine *found =
            line.Control ? ControlledCharge(line) : DatedCharge(line);
        if (!found) {
            m_decision.Errors << QStringLiteral("Could not find charge");
            if (misplaced.isEmpty())
                misplaced = QStringLiteral("its line %1 of %2 cannot be placed on the bill.")
                                .arg(line.Code, MoneyText(line.Charge));
            m_placed << 0;
            continue;
        }
        m_taken.insert(found->Item);
        m_placed << found->Item;
        if (found->Charge != AsBilled(line.Charge) && misplaced.isEmpty())
            misplaced = QStringLiteral("its line %1 charges %2, but the bill's line %3 charges "
                                       "%4.")
                            .arg(line.Code, MoneyText(line.Charge))
                            .arg(found->Item)
                            .arg(MoneyText(found->Charge));
    }
    return misplaced;
}

// The bill's line a line's control number names, not taken yet; null, said in the errors,
// when there is none.
const TBillAccounts::TChargeLine *TRemitReconciliation::TClaimCase::ControlledCharge(
    const TANSI835Parser::TServiceLine &line)
{
    const TBillAccounts::TChargeLine *found = nullptr;
    for (const TBillAccounts::TChargeLine &charge : m_charges)
        if (line.Control->Bill == m_claim.Bill && charge.Item == line.Control->Item
            && !m_taken.contains(charge.Item))
            found = &charge;
    if (!found)
        m_decision.Errors << QStringLiteral("Could not find invoice %1 item %2")
                                 .arg(line.Control->Bill)
                                 .arg(line.Control->Item);
    return found;
}

// The bill's line not taken yet with the line's code on the line's own date, else in the
// claim's dates of service; of several, the first one that charges what the line does. Null,
// said in the errors, when there is none.
const TBillAccounts::TChargeLine *TRemitReconciliation::TClaimCase::DatedCharge(
    const TANSI835Parser::TServiceLine &line)
{
    const QDate from = m_claim.From;
    const QDate to = m_claim.To.isValid() ? m_claim.To : m_claim.From;
    const auto dated = [&](const QDate &date) {
        if (line.Date.isValid())
            return date == line.Date;
        return from.isValid() && date >= from && date <= to;
    };
    const TMoney charged = AsBilled(line.Charge);
    const TBillAccounts::TChargeLine *found = nullptr;
    for (const TBillAccounts::TChargeLine &charge : m_charges) {
        if (m_taken.contains(charge.Item) || charge.Code != line.BilledCode()
            || !dated(charge.Date))
            continue;
        if (!found || (found->Charge != charged && charge.Charge == charged))
            found = &charge;
    }
    if (!found)
        m_decision.Errors << QStringLiteral("Could not transaction for patient ") + m_billPatient
                                 + QStringLiteral(" with billing code ") + line.BilledCode()
                                 + QStringLiteral(" and date of ")
                                 + DateToShortText(line.Date.isValid() ? line.Date : from);
    return found;
}

// The bill's lines the claim speaks for: its lines, or every claimed line when it sends
// none; the bill as a whole (item 0) when it speaks for all of them. And whether OA-23 is
// another payer's processing told again: the claim was processed after another payer's, or
// the bill names this one after another, or another payer holds an account of these lines.
void TRemitReconciliation::TClaimCase::ReadScope()
{
    m_scope = m_claim.Lines.isEmpty() ? m_claimed : m_taken;
    for (const TBillAccounts::TChargeLine &charge : std::as_const(m_charges))
        if (m_scope.contains(charge.Item)) {
            m_charged += charge.Charge;
            m_owes.insert(charge.Item, charge.Charge
                                           - m_accounts.OthersShare(m_payer, {charge.Item})
                                           - m_account.Paid({charge.Item}));
        }
    if (m_scope.contains(m_claimed))
        m_scope.insert(0);
    m_decision.Answered = m_scope;
    m_decision.Answered.remove(0);
    m_othersShare = m_accounts.OthersShare(m_payer, m_scope);
    m_afterAnother = m_claim.Status == u"2" || m_claim.Status == u"3" || m_claim.Status == u"20"
                     || m_claim.Status == u"21" || m_decision.Level > 1
                     || m_othersShare != TMoney();
}

// With no payer before this one, OA-23 names a share nobody had: what the payer meant of the
// bill cannot be told.
QString TRemitReconciliation::TClaimCase::PriorPayerFault() const
{
    if (m_reversal || m_afterAnother)
        return {};
    for (const TANSI835Parser::TAdjustment &adjustment : m_every)
        if (PriorPayers(adjustment))
            return QStringLiteral("it adjusts %1 under OA-23, an earlier payer's share, but no "
                                  "other payer's account of the bill is on file and the claim "
                                  "is not one processed after another payer (status %2).")
                .arg(MoneyText(adjustment.Amount), m_claim.Status);
    return {};
}

// The adjustments the payer states as its own, added to what the claim lowers the bill by
// and what it makes the patient owe: all but an earlier payer's share (OA-23) told again.
QList<TANSI835Parser::TAdjustment> TRemitReconciliation::TClaimCase::Own(
    const QList<TANSI835Parser::TAdjustment> &adjustments)
{
    QList<TANSI835Parser::TAdjustment> kept;
    for (TANSI835Parser::TAdjustment adjustment : adjustments) {
        adjustment.Group = adjustment.Group.trimmed().toUpper();
        adjustment.Reason = adjustment.Reason.trimmed();
        if (m_afterAnother && PriorPayers(adjustment))
            continue;
        (adjustment.Group == u"PR" ? m_patientOwes : m_lowered) += adjustment.Amount;
        kept << adjustment;
    }
    return kept;
}

// What the claim says, line by line: its own adjustments and its payments; what it pays
// beyond its lines (its own adjustments taken off) is the bill's.
void TRemitReconciliation::TClaimCase::ReadWhatIsSaid()
{
    TMoney linesPaid;
    for (qsizetype n = 0; n < m_claim.Lines.size(); ++n) {
        m_said.append({m_placed[n], Own(m_claim.Lines[n].Adjustments), m_claim.Lines[n].Paid});
        linesPaid += m_claim.Lines[n].Paid;
    }
    m_said.append({0, Own(m_claim.Adjustments), m_claim.Paid - linesPaid});
}

// The claim's amounts against its status and the bill's charges.
QString TRemitReconciliation::TClaimCase::AmountFault() const
{
    if (m_denied && m_claim.Paid != TMoney())
        return QStringLiteral("it is denied (status 4), but pays %1.").arg(MoneyText(m_claim.Paid));
    if (!m_reversal && m_claim.Paid < TMoney())
        return QStringLiteral("it pays %1 and is no reversal (status 22).")
            .arg(MoneyText(m_claim.Paid));
    if (!m_reversal && m_patientOwes > m_claim.Charge)
        return QStringLiteral("it makes the patient owe %1, more than its charge of %2.")
            .arg(MoneyText(m_patientOwes), MoneyText(m_claim.Charge));
    const TMoney claimedCharge = AsBilled(m_claim.Charge);
    if (m_claim.Lines.isEmpty() && claimedCharge != m_charged)
        return QStringLiteral("the payer's claim charges %1, but the bill's charges are %2.")
            .arg(MoneyText(claimedCharge), MoneyText(m_charged));
    return {};
}

// A reversal takes back the payer's whole account of the bill's lines, exactly as it stands,
// or else one of several payments the payer made of the claim.
TRemitReconciliation::TDecision TRemitReconciliation::TClaimCase::DecideReversal()
{
    QSet<qint64> whole = m_claimed;
    whole.insert(0);
    QString why = UntakenLine(whole);
    const QString payerless = m_accounts.PayerlessKinds();
    if (why.isEmpty())
        why = ReversalFault(
            GivenBack(m_said, [this](qint64 item) { return m_account.Paid({item}); }), whole,
            payerless);
    if (why.isEmpty())
        return TakeBackAccount(whole);
    if (!payerless.isEmpty())
        return Hold(why);
    return TakeBackOnePayment(why, whole, m_scope);
}

// Why a reversal is not exactly the negation of the payer's account of the bill (scope, its
// claimed lines and the bill as a whole); empty when it is. A reversal with lines is matched
// line by line and its claim-level rest against the bill as a whole; one without, against
// the whole account.
QString TRemitReconciliation::TClaimCase::ReversalFault(const QList<TSaid> &said,
                                                        const QSet<qint64> &scope,
                                                        const QString &payerless) const
{
    const TMoney takesBack = -m_claim.Paid;
    QString fault;
    for (const TSaid &part : said) {
        const QSet<qint64> items = m_claim.Lines.isEmpty() ? scope : QSet<qint64>{part.Item};
        if (m_account.Paid(items) != -part.Paid) {
            fault = part.Item == 0 ? QString()
                                   : QStringLiteral("its line for the bill's line %1 takes back "
                                                    "%2 paid, but %3's payments on that line "
                                                    "hold %4.")
                                         .arg(part.Item)
                                         .arg(MoneyText(-part.Paid), m_payer,
                                              MoneyText(m_account.Paid(items)));
            if (fault.isEmpty())
                fault = QStringLiteral("it takes back %1 paid by %2, but the payments of %2 "
                                       "on the bill hold %3.")
                            .arg(MoneyText(takesBack), m_payer, MoneyText(m_account.Paid(scope)));
            break;
        }
        QMap<QString, TMoney> back = Negated(part.Adjustments);
        QMap<QString, TMoney> held = m_account.Adjusted(items);
        // Write-offs posted before lines kept their group are told from the patient's share
        // alone: the reversal's other groups are compared with them as one.
        if (held.contains(QString())) {
            back = Folded(back);
            held = Folded(held);
        }
        if (held != back) {
            fault = QStringLiteral("it takes back the adjustments %1, but %2's adjustments of "
                                   "%3 hold %4.")
                        .arg(GroupsText(back), m_payer,
                             part.Item == 0 ? QStringLiteral("the claim")
                                            : QStringLiteral("the bill's line %1").arg(part.Item),
                             GroupsText(held));
            break;
        }
    }
    if (fault.isEmpty())
        return fault;
    if (!payerless.isEmpty())
        return QStringLiteral("it takes back %1 paid by %2, but %3 lines on the bill posted "
                              "before lines named their payer name none, so what %2 holds of "
                              "it cannot be told. Post it by hand.")
            .arg(MoneyText(takesBack), m_payer, payerless);
    if (m_account.Paid(scope) <= TMoney() && m_account.Adjusted(scope).isEmpty())
        return QStringLiteral("it takes back %1 paid by %2, but no payment of this claim by %2 "
                              "is on file.")
            .arg(MoneyText(takesBack), m_payer);
    if (m_account.Paid(scope) != takesBack)
        return QStringLiteral("it takes back %1 paid by %2, but the payments of %2 on the bill "
                              "hold %3.")
            .arg(MoneyText(takesBack), m_payer, MoneyText(m_account.Paid(scope)));
    return fault;
}

// A line of the payer's account the reversal does not name would be left standing.
QString TRemitReconciliation::TClaimCase::UntakenLine(const QSet<qint64> &whole) const
{
    for (const qint64 item : whole)
        if (item != 0 && !m_claim.Lines.isEmpty() && !m_scope.contains(item)
            && (m_account.Paid({item}) != TMoney() || !m_account.Adjusted({item}).isEmpty()))
            return QStringLiteral("it does not take back %1's account of the bill's line %2, so "
                                  "it is not the whole of what %1 paid and adjusted.")
                .arg(m_payer)
                .arg(item);
    return {};
}

// Exactly the payer's account of the claim, taken back entry by entry.
TRemitReconciliation::TDecision TRemitReconciliation::TClaimCase::TakeBackAccount(
    const QSet<qint64> &whole)
{
    for (const TPayerAccount::TEntry &entry : m_account.Entries(whole))
        Post(entry.Payment ? 1 : 0, entry.Item, -entry.Amount, entry.Group, entry.Reason);
    return m_decision;
}

// A reversal that is not the whole account may answer one of several payments the payer made
// of the claim (a payment twice, or an original its correction came before): the payment
// lines of one earlier check, line by line. That money goes back; the adjustments stay as
// the payer's claim still standing set them. Held for why when it answers none.
TRemitReconciliation::TDecision TRemitReconciliation::TClaimCase::TakeBackOnePayment(
    const QString &why, const QSet<qint64> &whole, const QSet<qint64> &named)
{
    const QList<qint64> deposits = m_accounts.DepositsOf(m_payer, whole);
    const std::optional<qint64> answers = AnsweredDeposit(deposits, whole, named);
    if (!answers) {
        if (deposits.size() < 2)
            return Hold(why);
        QStringList each;
        for (const qint64 deposit : deposits)
            each << QStringLiteral("%1 in %2")
                        .arg(MoneyText(m_accounts.PaidFrom(m_payer, whole, deposit)),
                             CheckWords(deposit));
        return Hold(QStringLiteral("it takes back %1 paid by %2, line by line neither one of "
                                   "%2's payments of the claim (%3) nor all of them (%4).")
                        .arg(MoneyText(-m_claim.Paid), m_payer, each.join(QStringLiteral(", ")),
                             MoneyText(m_account.Paid(whole))));
    }
    // The latest payment's claim replaced the adjustments its earlier payment's claim had
    // set: what it wrote of them, with its check, is taken back too, so the earlier
    // adjudication stands again. A payment sent again with the same adjustments wrote none.
    const qint64 answered = *answers;
    if (answered > 0 && answered == m_accounts.LastDeposit(m_payer, whole))
        for (const TPayerAccount::TEntry &entry : m_accounts.AdjustedWith(m_payer, whole, answered))
            Post(0, entry.Item, -entry.Amount, entry.Group, entry.Reason);
    for (const TBillAccounts::TChargeLine &charge : std::as_const(m_charges))
        Post(1, charge.Item, -m_accounts.PaidFrom(m_payer, {charge.Item}, answered));
    Post(1, 0, -m_accounts.PaidFrom(m_payer, {0}, answered));
    m_decision.Answers = CheckWords(answered);
    return m_decision;
}

// The deposit of the payments the reversal takes back line by line, no line past what the
// payer's other payments hold; of payments alike, the earliest. None when it answers none.
std::optional<qint64> TRemitReconciliation::TClaimCase::AnsweredDeposit(
    const QList<qint64> &deposits, const QSet<qint64> &whole, const QSet<qint64> &named)
{
    // Looked up until the check's deposit is written, which it is not in this loop.
    const qint64 thisCheck = m_reconciliation.CheckDeposit();
    for (const qint64 deposit : deposits) {
        if (deposit > 0 && deposit == thisCheck)
            continue;
        const auto from = [&](const QSet<qint64> &items) {
            return m_accounts.PaidFrom(m_payer, items, deposit);
        };
        bool same = true;
        for (const qint64 item : whole) {
            const TMoney paid = from({item});
            // Nothing of a line goes past what the payer's other payments hold.
            const TMoney left = m_account.Paid({item}) - paid;
            same = same
                   && (paid == TMoney() || (paid > TMoney() ? left >= TMoney() : left <= TMoney()));
            if (!m_claim.Lines.isEmpty() && !named.contains(item))
                same = same && paid == TMoney();
        }
        for (const TSaid &part : GivenBack(m_said, [&](qint64 item) { return from({item}); })) {
            const QSet<qint64> items = m_claim.Lines.isEmpty() ? whole : QSet<qint64>{part.Item};
            same = same && from(items) == -part.Paid;
        }
        same = same && m_account.Paid(whole) != from(whole);
        if (same)
            return deposit;
    }
    return std::nullopt;
}

// A claim the payer processed or denied: its adjustments and patient share replace what the
// payer had on its lines, its money posts as sent.
TRemitReconciliation::TDecision TRemitReconciliation::TClaimCase::DecidePayment()
{
    m_twice = PaidBefore();
    // Paid from this very check before (taken back since or not): the claim sent again, its
    // status changed, is the one posted then.
    if (PostedFromThisCheck()) {
        m_decision.PostedBefore = true;
        return m_decision;
    }
    if (const QString why = m_twice.isEmpty() ? OwedFault() : PaidAgainFault(); !why.isEmpty())
        return Hold(why);
    MoveRestOntoLines();
    if (const QString why = LineFault(); !why.isEmpty())
        return Hold(why);
    if (const QString why = TakenBackFault(); !why.isEmpty())
        return Hold(why);
    RestateAccount();
    NoteUndone();
    m_decision.Restated = Restated();
    if (m_denied)
        NoteDenied();
    return m_decision;
}

// A line the payer paid under another check, with no reversal between, is paid again: the
// check carries the money, so it posts, leaving a credit to refund, and the account's
// adjustments of the line stand. A claim without lines is one line.
QSet<qint64> TRemitReconciliation::TClaimCase::PaidBefore() const
{
    QSet<qint64> twice;
    if (m_denied)
        return twice;
    for (const TSaid &part : m_said) {
        const QSet<qint64> items = m_claim.Lines.isEmpty() ? m_scope : QSet<qint64>{part.Item};
        if (m_account.Paid(items) > TMoney())
            twice += items;
    }
    return twice;
}

bool TRemitReconciliation::TClaimCase::PostedFromThisCheck()
{
    return !m_reconciliation.m_check.isEmpty() && m_accounts.LastDeposit(m_payer, m_scope) > 0
           && m_accounts.PaidWith(m_payer, m_scope, m_reconciliation.CheckDeposit());
}

// A claim paid again pays no more than the bill's charges; it is marked paid twice, with the
// check that paid it before.
QString TRemitReconciliation::TClaimCase::PaidAgainFault()
{
    if (m_claim.Paid > m_charged)
        return QStringLiteral("it pays %1, more than the bill's charges of %2.")
            .arg(MoneyText(m_claim.Paid), MoneyText(m_charged));
    m_decision.PaidTwice = true;
    m_decision.PaidIn = CheckOf(m_accounts.LastDeposit(m_payer, m_twice));
    if (m_decision.PaidIn.isEmpty())
        m_decision.PaidIn = m_history.PaidIn;
    return {};
}

// A claim paid once takes off no more than the bill owes once the other payers' shares are
// off.
QString TRemitReconciliation::TClaimCase::OwedFault() const
{
    const TMoney owed = m_charged - m_othersShare - m_account.Paid(m_scope);
    if (m_claim.Paid > owed)
        return QStringLiteral("it pays %1, more than the %2 the bill owes.")
            .arg(MoneyText(m_claim.Paid), MoneyText(owed));
    if (m_claim.Paid + m_lowered > owed)
        return QStringLiteral("it pays %1 and adjusts %2 off, more than the %3 the bill owes.")
            .arg(MoneyText(m_claim.Paid), MoneyText(m_lowered), MoneyText(owed));
    return {};
}

// An earlier payer's share (OA-23) stated for the claim as a whole, that payer's account not
// on file yet: which of its lines hold that payer's part is not told.
bool TRemitReconciliation::TClaimCase::PriorShareUntold(const TSaid &rest) const
{
    return m_afterAnother && rest.Paid < TMoney() && m_twice.isEmpty() && m_othersShare == TMoney()
           && std::count_if(
                  m_said.cbegin(), m_said.cend(),
                  [](const TSaid &part) { return part.Item != 0 && part.Paid > TMoney(); })
                  > 1
           && std::any_of(m_claim.Adjustments.cbegin(), m_claim.Adjustments.cend(),
                          [](const TANSI835Parser::TAdjustment &adjustment) {
                              return PriorPayers(adjustment) && adjustment.Amount > TMoney();
                          });
}

// What the claim's own adjustments take off its lines' payments (its rest below them: an
// earlier payer's share, OA-23, stated for the claim as a whole, or any other group) comes
// off its lines as it would stated on them, the lines paid past what they owe first. When
// which lines hold an earlier payer's share is not told, the money of its lines stands for
// the bill as a whole instead, leaving each line room for that payer's claim.
void TRemitReconciliation::TClaimCase::MoveRestOntoLines()
{
    TSaid &rest = m_said.last();
    const bool priorUntold = PriorShareUntold(rest);
    for (const bool pastOwed : {true, false})
        for (TSaid &part : m_said) {
            if (part.Item == 0 || (pastOwed && m_twice.contains(part.Item)))
                continue;
            if (!pastOwed && priorUntold) {
                rest.Paid += part.Paid;
                part.Paid = TMoney();
                continue;
            }
            if (rest.Paid >= TMoney())
                continue;
            const TMoney moved =
                std::min({pastOwed ? ShareOf(part) - m_owes.value(part.Item) : part.Paid, part.Paid,
                          -rest.Paid});
            if (moved <= TMoney())
                continue;
            part.Paid -= moved;
            rest.Paid += moved;
        }
}

// And line by line: no more taken off a line than it owes once the other payers' shares are
// off.
QString TRemitReconciliation::TClaimCase::LineFault() const
{
    for (const TSaid &part : m_said) {
        if (part.Item == 0 || m_twice.contains(part.Item))
            continue;
        const TMoney share = ShareOf(part);
        const TMoney lineOwes = m_owes.value(part.Item);
        if (share > lineOwes)
            return QStringLiteral("its line for the bill's line %1 pays and adjusts %2 off, more "
                                  "than the %3 the line owes.")
                .arg(part.Item)
                .arg(MoneyText(share), MoneyText(lineOwes));
    }
    return {};
}

// What a payer sends as processed only adds to its account: an amount taken back is a
// reversal's to take.
QString TRemitReconciliation::TClaimCase::TakenBackFault() const
{
    for (const TANSI835Parser::TServiceLine &line : m_claim.Lines)
        if (line.Paid < TMoney())
            return QStringLiteral("its line %1 pays %2 and is no reversal (status 22).")
                .arg(line.Code, MoneyText(line.Paid));
    for (const TANSI835Parser::TAdjustment &adjustment : m_every)
        if (adjustment.Amount < TMoney())
            return QStringLiteral("it adjusts %1 under %2-%3 and is no reversal (status 22).")
                .arg(MoneyText(adjustment.Amount), adjustment.Group.trimmed(),
                     adjustment.Reason.trimmed());
    return {};
}

// Its adjustments and patient share replace what the payer had on those lines; its money
// posts as sent. So too on a line paid twice: a correction sent before the reversal of what
// it corrects states the account anew, and a payment sent again states it as it was.
void TRemitReconciliation::TClaimCase::RestateAccount()
{
    QList<TPayerAccount::TEntry> before;
    for (const TPayerAccount::TEntry &entry : m_account.Entries(m_scope))
        if (!entry.Payment)
            before << entry;
    const auto takeBefore = [&](qint64 item, const QString &group, const QString &reason) {
        TMoney had;
        for (qsizetype n = before.size() - 1; n >= 0; --n)
            if (before[n].Item == item && before[n].Group == group
                && before[n].Reason == reason)
                had += before.takeAt(n).Amount;
        return had;
    };
    const auto takeBackRest = [&](qint64 item) {
        for (qsizetype n = 0; n < before.size();) {
            if (before[n].Item != item) {
                ++n;
                continue;
            }
            const TPayerAccount::TEntry entry = before.takeAt(n);
            Post(0, item, -entry.Amount, entry.Group, entry.Reason);
        }
    };
    for (const TSaid &part : std::as_const(m_said)) {
        for (const TANSI835Parser::TAdjustment &adjustment : Merged(part.Adjustments))
            Post(0, part.Item,
                 adjustment.Amount - takeBefore(part.Item, adjustment.Group, adjustment.Reason),
                 adjustment.Group, adjustment.Reason);
        takeBackRest(part.Item);
        Post(1, part.Item, part.Paid);
    }
    while (!before.isEmpty())
        takeBackRest(before.constFirst().Item);
}

// A payment after the payer's denial takes back what the denial wrote off.
void TRemitReconciliation::TClaimCase::NoteUndone()
{
    if (m_denied || m_history.DeniedIn.isEmpty())
        return;
    QStringList undone;
    for (const TANSI835Parser::TTransaction &posting : std::as_const(m_decision.Postings))
        if (posting.Kind == 0 && posting.Amount < TMoney())
            undone << QStringLiteral("%1-%2 %3")
                          .arg(posting.AdjGroup, posting.AdjReason, MoneyText(posting.Amount));
    if (!undone.isEmpty())
        m_decision.Undoes =
            ClaimWords(m_claim, m_billPatient)
            + QStringLiteral(" posted: its adjustments %1 take back what %2's "
                             "denial (status 4) in check %3 wrote off.")
                  .arg(undone.join(QStringLiteral(", ")), m_payer, m_history.DeniedIn);
}

// Whether the claim's adjustments changed the payer's on a line it paid again.
bool TRemitReconciliation::TClaimCase::Restated() const
{
    return std::any_of(m_decision.Postings.cbegin(), m_decision.Postings.cend(),
                       [this](const TANSI835Parser::TTransaction &posting) {
                           return posting.Kind == 0 && m_twice.contains(posting.ItemNumber);
                       });
}

// A denial posts its adjustments alone, each marked denied and said with its reason.
void TRemitReconciliation::TClaimCase::NoteDenied()
{
    QStringList reasons;
    for (TANSI835Parser::TTransaction &posting : m_decision.Postings) {
        posting.Denied = true;
        reasons << QStringLiteral("%1-%2 %3")
                       .arg(posting.AdjGroup, posting.AdjReason, MoneyText(posting.Amount));
    }
    m_decision.Denied = ClaimWords(m_claim, m_billPatient)
                        + QStringLiteral(" denied (status 4): its adjustments %1 were posted as "
                                         "denied.")
                              .arg(reasons.join(QStringLiteral(", ")));
}

// What a part of a claim takes off what its line owes: its payment and every adjustment but
// the patient's share.
TMoney TRemitReconciliation::TClaimCase::ShareOf(const TSaid &part)
{
    TMoney share = part.Paid;
    for (const TANSI835Parser::TAdjustment &adjustment : part.Adjustments)
        if (adjustment.Group != u"PR")
            share += adjustment.Amount;
    return share;
}

// A claim whose own adjustments came off its lines when it was posted is taken back the
// same way: its claim-level rest goes back onto its lines, as far as what is taken back of
// each (held) holds.
QList<TRemitReconciliation::TClaimCase::TSaid> TRemitReconciliation::TClaimCase::GivenBack(
    const QList<TSaid> &said, const std::function<TMoney(qint64)> &held)
{
    QList<TSaid> parts = said;
    TSaid &back = parts.last();
    for (TSaid &part : parts) {
        if (part.Item == 0 || back.Paid <= TMoney())
            continue;
        const TMoney moved = std::min(-held(part.Item) - part.Paid, back.Paid);
        if (moved <= TMoney())
            continue;
        part.Paid += moved;
        back.Paid -= moved;
    }
    return parts;
}

void TRemitReconciliation::TClaimCase::Post(int kind, qint64 item, TMoney amount,
                                            const QString &group, const QString &reason)
{
    m_reconciliation.AddPosting(m_decision, kind, m_claim.Bill, item, ProviderOf(item), amount,
                                group, reason);
}

// The provider of the bill's claimed line; the bill's own for the bill as a whole.
QString TRemitReconciliation::TClaimCase::ProviderOf(qint64 item) const
{
    for (const TBillAccounts::TChargeLine &charge : m_charges)
        if (charge.Item == item)
            return charge.Provider;
    return m_billProvider;
}
