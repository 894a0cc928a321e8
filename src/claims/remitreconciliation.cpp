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

// What a claim says of one of the bill's lines (Item), or of the bill as a whole (item 0):
// its adjustments and its payment, with the signs as sent.
struct TSaid
{
    qint64 Item = 0;
    QList<TANSI835Parser::TAdjustment> Adjustments;
    TMoney Paid;
};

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

// Why a reversal is not exactly the negation of the payer's account of the bill (scope, its
// claimed lines and the bill as a whole); empty when it is. A reversal with lines is matched
// line by line and its claim-level rest against the bill as a whole; one without, against
// the whole account.
QString ReversalFault(const TANSI835Parser::TClaimPostings &claim, const QList<TSaid> &said,
                      const TPayerAccount &account, const QSet<qint64> &scope,
                      const QString &payerless, const QString &payer)
{
    const TMoney takesBack = -claim.Paid;
    QString fault;
    for (const TSaid &part : said) {
        const QSet<qint64> items = claim.Lines.isEmpty() ? scope : QSet<qint64>{part.Item};
        if (account.Paid(items) != -part.Paid) {
            fault = part.Item == 0 ? QString()
                                   : QStringLiteral("its line for the bill's line %1 takes back "
                                                    "%2 paid, but %3's payments on that line "
                                                    "hold %4.")
                                         .arg(part.Item)
                                         .arg(MoneyText(-part.Paid), payer,
                                              MoneyText(account.Paid(items)));
            if (fault.isEmpty())
                fault = QStringLiteral("it takes back %1 paid by %2, but the payments of %2 "
                                       "on the bill hold %3.")
                            .arg(MoneyText(takesBack), payer, MoneyText(account.Paid(scope)));
            break;
        }
        QMap<QString, TMoney> back = Negated(part.Adjustments);
        QMap<QString, TMoney> held = account.Adjusted(items);
        // Write-offs posted before lines kept their group are told from the patient's share
        // alone: the reversal's other groups are compared with them as one.
        if (held.contains(QString())) {
            back = Folded(back);
            held = Folded(held);
        }
        if (held != back) {
            fault = QStringLiteral("it takes back the adjustments %1, but %2's adjustments of "
                                   "%3 hold %4.")
                        .arg(GroupsText(back), payer,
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
            .arg(MoneyText(takesBack), payer, payerless);
    if (account.Paid(scope) <= TMoney() && account.Adjusted(scope).isEmpty())
        return QStringLiteral("it takes back %1 paid by %2, but no payment of this claim by %2 "
                              "is on file.")
            .arg(MoneyText(takesBack), payer);
    if (account.Paid(scope) != takesBack)
        return QStringLiteral("it takes back %1 paid by %2, but the payments of %2 on the bill "
                              "hold %3.")
            .arg(MoneyText(takesBack), payer, MoneyText(account.Paid(scope)));
    return fault;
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

TRemitReconciliation::TDecision
TRemitReconciliation::Decide(const TANSI835Parser::TClaimPostings &claim,
                             const TClaimHistory &history, TBillAccounts &accounts)
{
    TDecision decision;
    const auto hold = [&](const QString &why) {
        decision.Held = ClaimWords(claim, decision.Patient) + QStringLiteral(" not posted: ")
                        + why;
        decision.Postings.clear();
        decision.Paid = TMoney();
        return decision;
    };
    decision.Patient = claim.Patient;
    const bool reversal = claim.Status == u"22";
    const bool denied = claim.Status == u"4";

    // 0. Every adjustment must be of a group that says whose the amount is, whatever the
    // claim's status; a claim of a status that moves no money is then listed, not posted.
    QList<TANSI835Parser::TAdjustment> every = claim.Adjustments;
    for (const TANSI835Parser::TServiceLine &line : claim.Lines)
        every += line.Adjustments;
    for (const TANSI835Parser::TAdjustment &adjustment : std::as_const(every)) {
        const QString group = adjustment.Group.trimmed().toUpper();
        if (group.isEmpty())
            return hold(QStringLiteral("its adjustment %1 of %2 has no group (CAS01).")
                            .arg(adjustment.Reason, MoneyText(adjustment.Amount)));
        if (!KnownGroup(group))
            return hold(QStringLiteral("its adjustment group %1 (CAS01) is not one of CO, CR, "
                                       "OA, PI and PR.")
                            .arg(adjustment.Group.trimmed()));
    }
    if (!reversal && !denied && !Processed(claim.Status)) {
        decision.Listed = true;
        decision.Note = ClaimWords(claim, claim.Patient) + QStringLiteral(" not posted: ");
        if (claim.Status == u"25")
            decision.Note += QStringLiteral("it is a predetermination (status 25), which moves "
                                            "no money.");
        else if (claim.Status == u"23")
            decision.Note += QStringLiteral("the payer says it is not its claim (status 23), "
                                            "which moves no money.");
        else
            decision.Note += QStringLiteral("its status %1 (CLP02) is not one that is posted, "
                                            "so no money of it moves.")
                                 .arg(claim.Status);
        return decision;
    }

    // 1. The claim's bill, and its patient.
    TTable &bills = billing::KeptCursor(m_bills, *PracticeData().Invoice, QStringLiteral("INVOICE"));
    if (claim.Bill <= 0 || !bills.FindKey({claim.Bill})) {
        const QString number = claim.Bill > 0 ? QString::number(claim.Bill) : claim.Claim;
        decision.Errors << QStringLiteral("Could not find invoice ") + number
                        << QStringLiteral("Could not find a bill with invoice #") + number;
        return hold(QStringLiteral("no bill of that number is on file."));
    }
    const QString billPatient = Text(bills, "PATIENT");
    const QString billProvider = Text(bills, "EMPLOYEE");
    decision.Patient = billPatient;
    if (!claim.Patient.isEmpty() && claim.Patient.trimmed().toUpper() != billPatient.toUpper())
        return hold(QStringLiteral("it names patient %1, but the bill is %2's.")
                        .arg(claim.Patient, billPatient));
    if (!claim.PatientName.isEmpty()) {
        TTable &patients =
            billing::KeptCursor(m_patients, *PracticeData().Patient, QStringLiteral("CODE"));
        const QString lastName =
            patients.FindKey({billPatient}) ? Text(patients, "LASTNAME") : QString();
        if (NameKey(claim.PatientName) != NameKey(lastName))
            return hold(QStringLiteral("it names patient %1, but the bill is %2's (%3).")
                            .arg(claim.PatientName, billPatient, lastName));
    }
    for (int level = 1; level <= 3 && !decision.Level; ++level)
        if (bills.FieldByName(QStringLiteral("INS%1_CODE").arg(level)).AsString().trimmed()
            == m_payer)
            decision.Level = level;
    if (!decision.Level)
        decision.Note = ClaimWords(claim, billPatient)
                        + QStringLiteral(" posted: the bill names %1 at no insurance level, so "
                                         "no level of it was marked paid.")
                              .arg(m_payer);

    // 2. Every line control number must name a line.
    for (const TANSI835Parser::TServiceLine &line : claim.Lines)
        if (!line.UnreadableControl.isEmpty())
            return hold(QStringLiteral("its line %1 has a line control number (REF*6R) %2 "
                                       "that names no line of a bill.")
                            .arg(line.Code, line.UnreadableControl));

    // 3. Its lines, placed on the bill's own claimed lines, each taken once. A reversal
    // sends its charges negated.
    QList<TBillAccounts::TChargeLine> charges;
    for (const TBillAccounts::TChargeLine &charge : accounts.Charges())
        if (charge.Claimed)
            charges << charge;
    const auto asBilled = [reversal](TMoney amount) { return reversal ? -amount : amount; };
    QSet<qint64> taken;
    QList<qint64> placed; // per line of the claim, the bill's item
    QString misplaced;
    const QDate from = claim.From;
    const QDate to = claim.To.isValid() ? claim.To : claim.From;
    for (const TANSI835Parser::TServiceLine &line : claim.Lines) {
        const TBillAccounts::TChargeLine *found = nullptr;
        const TMoney charged = asBilled(line.Charge);
        if (line.Control) {
            for (const TBillAccounts::TChargeLine &charge : charges)
                if (line.Control->Bill == claim.Bill && charge.Item == line.Control->Item
                    && !taken.contains(charge.Item))
                    found = &charge;
            if (!found)
                decision.Errors << QStringLiteral("Could not find invoice %1 item %2")
                                       .arg(line.Control->Bill)
                                       .arg(line.Control->Item);
        } else {
            // The line's own date, else the claim's dates of service.
            const auto dated = [&](const QDate &date) {
                if (line.Date.isValid())
                    return date == line.Date;
                return from.isValid() && date >= from && date <= to;
            };
            for (const TBillAccounts::TChargeLine &charge : charges) {
                if (taken.contains(charge.Item) || charge.Code != line.BilledCode()
                    || !dated(charge.Date))
                    continue;
                if (!found || (found->Charge != charged && charge.Charge == charged))
                    found = &charge;
            }
            if (!found)
                decision.Errors << QStringLiteral("Could not transaction for patient ")
                                       + billPatient + QStringLiteral(" with billing code ")
                                       + line.BilledCode() + QStringLiteral(" and date of ")
                                       + DateToShortText(line.Date.isValid() ? line.Date : from);
        }
        if (!found) {
            decision.Errors << QStringLiteral("Could not find charge");
            if (misplaced.isEmpty())
                misplaced = QStringLiteral("its line %1 of %2 cannot be placed on the bill.")
                                .arg(line.Code, MoneyText(line.Charge));
            placed << 0;
            continue;
        }
        taken.insert(found->Item);
        placed << found->Item;
        if (found->Charge != charged && misplaced.isEmpty())
            misplaced = QStringLiteral("its line %1 charges %2, but the bill's line %3 charges "
                                       "%4.")
                            .arg(line.Code, MoneyText(line.Charge))
                            .arg(found->Item)
                            .arg(MoneyText(found->Charge));
    }
    if (!misplaced.isEmpty())
        return hold(misplaced);

    // The bill's lines the claim speaks for: its lines, or every claimed line when it sends
    // none; the bill as a whole (item 0) when it speaks for all of them.
    const QSet<qint64> claimed = accounts.ClaimedItems();
    QSet<qint64> scope = claim.Lines.isEmpty() ? claimed : taken;
    TMoney charged;
    for (const TBillAccounts::TChargeLine &charge : charges)
        if (scope.contains(charge.Item))
            charged += charge.Charge;
    if (scope.contains(claimed))
        scope.insert(0);
    decision.Answered = scope;
    decision.Answered.remove(0);
    const auto providerOf = [&](qint64 item) {
        for (const TBillAccounts::TChargeLine &charge : charges)
            if (charge.Item == item)
                return charge.Provider;
        return billProvider;
    };

    // What the claim says, line by line: its adjustments (but the prior payer's, OA-23,
    // which is that payer's money told again) and its payments.
    // OA-23 is another payer's processing told again only where there was one: the claim
    // was processed after another payer's, or the bill names this one after another, or
    // another payer holds an account of these lines.
    const bool afterAnother = claim.Status == u"2" || claim.Status == u"3"
                              || claim.Status == u"20" || claim.Status == u"21"
                              || decision.Level > 1
                              || accounts.OthersShare(m_payer, scope) != TMoney();
    // With no payer before this one, OA-23 names a share nobody had: what the payer meant
    // of the bill cannot be told.
    if (!reversal && !afterAnother)
        for (const TANSI835Parser::TAdjustment &adjustment : std::as_const(every)) {
            if (PriorPayers(adjustment))
                return hold(QStringLiteral("it adjusts %1 under OA-23, an earlier payer's share, "
                                           "but no other payer's account of the bill is on file "
                                           "and the claim is not one processed after another "
                                           "payer (status %2).")
                                .arg(MoneyText(adjustment.Amount), claim.Status));
        }
    QList<TSaid> said;
    TMoney linesPaid;
    TMoney lowered;     // every group but PR
    TMoney patientOwes; // PR
    const auto own = [&](const QList<TANSI835Parser::TAdjustment> &adjustments) {
        QList<TANSI835Parser::TAdjustment> kept;
        for (TANSI835Parser::TAdjustment adjustment : adjustments) {
            adjustment.Group = adjustment.Group.trimmed().toUpper();
            adjustment.Reason = adjustment.Reason.trimmed();
            if (afterAnother && PriorPayers(adjustment))
                continue;
            (adjustment.Group == u"PR" ? patientOwes : lowered) += adjustment.Amount;
            kept << adjustment;
        }
        return kept;
    };
    for (qsizetype n = 0; n < claim.Lines.size(); ++n) {
        said.append({placed[n], own(claim.Lines[n].Adjustments), claim.Lines[n].Paid});
        linesPaid += claim.Lines[n].Paid;
    }
    // What the claim pays beyond its lines (its own adjustments taken off) is the bill's.
    said.append({0, own(claim.Adjustments), claim.Paid - linesPaid});

    // 4. Its amounts against what is on file.
    if (denied && claim.Paid != TMoney())
        return hold(QStringLiteral("it is denied (status 4), but pays %1.")
                        .arg(MoneyText(claim.Paid)));
    if (!reversal && claim.Paid < TMoney())
        return hold(QStringLiteral("it pays %1 and is no reversal (status 22).")
                        .arg(MoneyText(claim.Paid)));
    if (!reversal && patientOwes > claim.Charge)
        return hold(QStringLiteral("it makes the patient owe %1, more than its charge of %2.")
                        .arg(MoneyText(patientOwes), MoneyText(claim.Charge)));
    const TMoney claimedCharge = asBilled(claim.Charge);
    if (claim.Lines.isEmpty() && claimedCharge != charged)
        return hold(QStringLiteral("the payer's claim charges %1, but the bill's charges are %2.")
                        .arg(MoneyText(claimedCharge), MoneyText(charged)));

    const TPayerAccount &account = accounts.Of(m_payer);
    if (reversal) {
        // A reversal takes back the payer's whole account of the bill's lines: a line of
        // it the reversal does not name would be left standing.
        QSet<qint64> whole = claimed;
        whole.insert(0);
        QString why;
        for (const qint64 item : std::as_const(whole))
            if (item != 0 && !claim.Lines.isEmpty() && !scope.contains(item)
                && (account.Paid({item}) != TMoney() || !account.Adjusted({item}).isEmpty())) {
                why = QStringLiteral("it does not take back %1's account of the bill's line %2, "
                                     "so it is not the whole of what %1 paid and adjusted.")
                          .arg(m_payer)
                          .arg(item);
                break;
            }
        const QSet<qint64> named = scope;
        scope = whole;
        // A claim whose own adjustments came off its lines when it was posted is taken back
        // the same way: its claim-level rest goes back onto its lines, as far as what is
        // taken back of each holds.
        const auto givenBack = [&said](const std::function<TMoney(qint64)> &held) {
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
        };
        const QString payerless = accounts.PayerlessKinds();
        if (why.isEmpty())
            why = ReversalFault(claim,
                                givenBack([&account](qint64 item) { return account.Paid({item}); }),
                                account, scope, payerless, m_payer);
        if (why.isEmpty()) {
            // Exactly the payer's account of the claim, taken back entry by entry.
            for (const TPayerAccount::TEntry &entry : account.Entries(scope))
                AddPosting(decision, entry.Payment ? 1 : 0, claim.Bill, entry.Item,
                           providerOf(entry.Item), -entry.Amount, entry.Group, entry.Reason);
            return decision;
        }
        if (!payerless.isEmpty())
            return hold(why);
        // Else it may answer one of several payments the payer made of the claim (a payment
        // twice, or an original its correction came before): the payment lines of one
        // earlier check, line by line. That money goes back; the adjustments stay as the
        // payer's claim still standing set them.
        const QList<qint64> deposits = accounts.DepositsOf(m_payer, whole);
        QList<qint64> answers;
        // Looked up until the check's deposit is written, which it is not in this loop.
        const qint64 thisCheck = CheckDeposit();
        for (const qint64 deposit : deposits) {
            if (deposit > 0 && deposit == thisCheck)
                continue;
            bool same = true;
            for (const qint64 item : std::as_const(whole)) {
                const TMoney from = accounts.PaidFrom(m_payer, {item}, deposit);
                // Nothing of a line goes past what the payer's other payments hold.
                const TMoney left = account.Paid({item}) - from;
                same = same && (from == TMoney() || (from > TMoney() ? left >= TMoney()
                                                                     : left <= TMoney()));
                if (!claim.Lines.isEmpty() && !named.contains(item))
                    same = same && from == TMoney();
            }
            const QList<TSaid> parts = givenBack([&](qint64 item) {
                return accounts.PaidFrom(m_payer, {item}, deposit);
            });
            for (const TSaid &part : parts) {
                const QSet<qint64> items =
                    claim.Lines.isEmpty() ? whole : QSet<qint64>{part.Item};
                same = same && accounts.PaidFrom(m_payer, items, deposit) == -part.Paid;
            }
            same = same && account.Paid(whole) != accounts.PaidFrom(m_payer, whole, deposit);
            if (same)
                answers << deposit;
        }
        if (answers.isEmpty()) {
            if (deposits.size() < 2)
                return hold(why);
            QStringList each;
            for (const qint64 deposit : deposits)
                each << QStringLiteral("%1 in %2")
                            .arg(MoneyText(accounts.PaidFrom(m_payer, whole, deposit)),
                                 CheckWords(deposit));
            return hold(QStringLiteral("it takes back %1 paid by %2, line by line neither one of "
                                       "%2's payments of the claim (%3) nor all of them (%4).")
                            .arg(MoneyText(-claim.Paid), m_payer,
                                 each.join(QStringLiteral(", ")),
                                 MoneyText(account.Paid(whole))));
        }
        // Of payments alike, the earliest is answered. The latest one's claim replaced the
        // adjustments its earlier payment's claim had set: what it wrote of them, with its
        // check, is taken back too, so the earlier adjudication stands again. A payment sent
        // again with the same adjustments wrote none.
        const qint64 answered = answers.constFirst();
        if (answered > 0 && answered == accounts.LastDeposit(m_payer, whole))
            for (const TPayerAccount::TEntry &entry :
                 accounts.AdjustedWith(m_payer, whole, answered))
                AddPosting(decision, 0, claim.Bill, entry.Item, providerOf(entry.Item),
                           -entry.Amount, entry.Group, entry.Reason);
        for (const TBillAccounts::TChargeLine &charge : charges)
            AddPosting(decision, 1, claim.Bill, charge.Item, charge.Provider,
                       -accounts.PaidFrom(m_payer, {charge.Item}, answered));
        AddPosting(decision, 1, claim.Bill, 0, billProvider,
                   -accounts.PaidFrom(m_payer, {0}, answered));
        decision.Answers = CheckWords(answered);
        return decision;
    }

    // A line the payer paid under another check, with no reversal between, is paid again:
    // the check carries the money, so it posts, leaving a credit to refund, and the
    // account's adjustments of the line stand. A claim without lines is one line.
    QSet<qint64> twice;
    if (!denied)
        for (const TSaid &part : std::as_const(said)) {
            const QSet<qint64> items = claim.Lines.isEmpty() ? scope : QSet<qint64>{part.Item};
            if (account.Paid(items) > TMoney())
                twice += items;
        }
    // Paid from this very check before (taken back since or not): the claim sent again,
    // its status changed, is the one posted then.
    if (!m_check.isEmpty() && accounts.LastDeposit(m_payer, scope) > 0
        && accounts.PaidWith(m_payer, scope, CheckDeposit())) {
        decision.PostedBefore = true;
        decision.Note.clear();
        return decision;
    }
    if (!twice.isEmpty()) {
        if (claim.Paid > charged)
            return hold(QStringLiteral("it pays %1, more than the bill's charges of %2.")
                            .arg(MoneyText(claim.Paid), MoneyText(charged)));
        decision.PaidTwice = true;
        decision.PaidIn = CheckOf(accounts.LastDeposit(m_payer, twice));
        if (decision.PaidIn.isEmpty())
            decision.PaidIn = history.PaidIn;
        decision.Note.clear();
    } else {
        const TMoney owed = charged - accounts.OthersShare(m_payer, scope) - account.Paid(scope);
        if (claim.Paid > owed)
            return hold(QStringLiteral("it pays %1, more than the %2 the bill owes.")
                            .arg(MoneyText(claim.Paid), MoneyText(owed)));
        if (claim.Paid + lowered > owed)
            return hold(QStringLiteral("it pays %1 and adjusts %2 off, more than the %3 the bill "
                                       "owes.")
                            .arg(MoneyText(claim.Paid), MoneyText(lowered), MoneyText(owed)));
    }
    // And line by line: no more taken off a line than it owes once the other payers'
    // shares are off.
    const auto shareOf = [](const TSaid &part) {
        TMoney share = part.Paid;
        for (const TANSI835Parser::TAdjustment &adjustment : part.Adjustments)
            if (adjustment.Group != u"PR")
                share += adjustment.Amount;
        return share;
    };
    const auto owedOn = [&](qint64 item) {
        TMoney owes;
        for (const TBillAccounts::TChargeLine &charge : charges)
            if (charge.Item == item)
                owes = charge.Charge;
        return owes - accounts.OthersShare(m_payer, {item}) - account.Paid({item});
    };
    // What the claim's own adjustments take off its lines' payments (its rest below them:
    // an earlier payer's share, OA-23, stated for the claim as a whole, or any other group)
    // comes off its lines as it would stated on them, the lines paid past what they owe
    // first.
    TSaid &rest = said.last();
    // An earlier payer's share (OA-23) stated for the claim as a whole, that payer's account
    // not on file yet: which of its lines hold that payer's part is not told, so the money
    // of its lines stands for the bill as a whole, leaving each line room for that payer's
    // claim.
    const bool priorUntold =
        afterAnother && rest.Paid < TMoney() && twice.isEmpty()
        && accounts.OthersShare(m_payer, scope) == TMoney()
        && std::count_if(said.cbegin(), said.cend(),
                         [](const TSaid &part) { return part.Item != 0 && part.Paid > TMoney(); })
               > 1
        && std::any_of(claim.Adjustments.cbegin(), claim.Adjustments.cend(),
                       [](const TANSI835Parser::TAdjustment &adjustment) {
                           return PriorPayers(adjustment) && adjustment.Amount > TMoney();
                       });
    for (const bool pastOwed : {true, false})
        for (TSaid &part : said) {
            if (part.Item == 0 || (pastOwed && twice.contains(part.Item)))
                continue;
            if (!pastOwed && priorUntold) {
                rest.Paid += part.Paid;
                part.Paid = TMoney();
                continue;
            }
            if (rest.Paid >= TMoney())
                continue;
            const TMoney moved =
                std::min({pastOwed ? shareOf(part) - owedOn(part.Item) : part.Paid, part.Paid,
                          -rest.Paid});
            if (moved <= TMoney())
                continue;
            part.Paid -= moved;
            rest.Paid += moved;
        }
    for (const TSaid &part : std::as_const(said)) {
        if (part.Item == 0 || twice.contains(part.Item))
            continue;
        const TMoney share = shareOf(part);
        const TMoney lineOwes = owedOn(part.Item);
        if (share > lineOwes)
            return hold(QStringLiteral("its line for the bill's line %1 pays and adjusts %2 off, "
                                       "more than the %3 the line owes.")
                            .arg(part.Item)
                            .arg(MoneyText(share), MoneyText(lineOwes)));
    }
    // What a payer sends as processed only adds to its account: an amount taken back is a
    // reversal's to take.
    for (const TANSI835Parser::TServiceLine &line : claim.Lines)
        if (line.Paid < TMoney())
            return hold(QStringLiteral("its line %1 pays %2 and is no reversal (status 22).")
                            .arg(line.Code, MoneyText(line.Paid)));
    for (const TANSI835Parser::TAdjustment &adjustment : std::as_const(every))
        if (adjustment.Amount < TMoney())
            return hold(QStringLiteral("it adjusts %1 under %2-%3 and is no reversal (status 22).")
                            .arg(MoneyText(adjustment.Amount), adjustment.Group.trimmed(),
                                 adjustment.Reason.trimmed()));

    // Its adjustments and patient share replace what the payer had on those lines; its
    // money posts as sent.
    // So too on a line paid twice: a correction sent before the reversal of what it
    // corrects states the account anew, and a payment sent again states it as it was.
    QList<TPayerAccount::TEntry> before;
    for (const TPayerAccount::TEntry &entry : account.Entries(scope))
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
            AddPosting(decision, 0, claim.Bill, item, providerOf(item), -entry.Amount,
                       entry.Group, entry.Reason);
        }
    };
    for (const TSaid &part : std::as_const(said)) {
        QList<TANSI835Parser::TAdjustment> adjustments;
        for (const TANSI835Parser::TAdjustment &adjustment : part.Adjustments) {
            const auto same = std::find_if(adjustments.begin(), adjustments.end(),
                                           [&](const TANSI835Parser::TAdjustment &a) {
                                               return a.Group == adjustment.Group
                                                      && a.Reason == adjustment.Reason;
                                           });
            if (same == adjustments.end())
                adjustments << adjustment;
            else
                same->Amount += adjustment.Amount;
        }
        for (const TANSI835Parser::TAdjustment &adjustment : std::as_const(adjustments))
            AddPosting(decision, 0, claim.Bill, part.Item, providerOf(part.Item),
                       adjustment.Amount - takeBefore(part.Item, adjustment.Group,
                                                      adjustment.Reason),
                       adjustment.Group, adjustment.Reason);
        takeBackRest(part.Item);
        AddPosting(decision, 1, claim.Bill, part.Item, providerOf(part.Item), part.Paid);
    }
    while (!before.isEmpty())
        takeBackRest(before.constFirst().Item);
    // A payment after the payer's denial takes back what the denial wrote off.
    if (!denied && !history.DeniedIn.isEmpty()) {
        QStringList undone;
        for (const TANSI835Parser::TTransaction &posting : std::as_const(decision.Postings))
            if (posting.Kind == 0 && posting.Amount < TMoney())
                undone << QStringLiteral("%1-%2 %3")
                              .arg(posting.AdjGroup, posting.AdjReason, MoneyText(posting.Amount));
        if (!undone.isEmpty())
            decision.Undoes = ClaimWords(claim, billPatient)
                              + QStringLiteral(" posted: its adjustments %1 take back what %2's "
                                               "denial (status 4) in check %3 wrote off.")
                                    .arg(undone.join(QStringLiteral(", ")), m_payer,
                                         history.DeniedIn);
    }
    decision.Restated = std::any_of(decision.Postings.cbegin(), decision.Postings.cend(),
                                    [&twice](const TANSI835Parser::TTransaction &posting) {
                                        return posting.Kind == 0
                                               && twice.contains(posting.ItemNumber);
                                    });

    if (denied) {
        QStringList reasons;
        for (TANSI835Parser::TTransaction &posting : decision.Postings) {
            posting.Denied = true;
            reasons << QStringLiteral("%1-%2 %3")
                           .arg(posting.AdjGroup, posting.AdjReason, MoneyText(posting.Amount));
        }
        decision.Denied = ClaimWords(claim, billPatient)
                          + QStringLiteral(" denied (status 4): its adjustments %1 were posted "
                                           "as denied.")
                                .arg(reasons.join(QStringLiteral(", ")));
    }
    return decision;
}
