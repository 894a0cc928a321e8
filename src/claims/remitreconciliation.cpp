#include "claims/remitreconciliation.h"

#include "billing/tablefields.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/ledgerlinetypes.h"
#include "framework/dateroutines.h"
#include "framework/moneytext.h"

#include <QSet>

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

// The adjustments that lower what the bill owes the practice: contractual, other and payer
// initiated. A patient responsibility (PR) moves what is owed to the patient instead.
bool LowersWhatIsOwed(const QString &group)
{
    const QString g = group.trimmed().toUpper();
    return g == u"CO" || g == u"OA" || g == u"PI";
}

struct TChargeLine
{
    qint64 Item = 0;
    QString Code;
    QDate Date;
    TMoney Charge;
    QString Provider;
};

} // namespace

TRemitReconciliation::TRemitReconciliation(TCodes codes, QString payer)
    : m_codes(std::move(codes)), m_payer(std::move(payer))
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
    TDecision decision;
    const auto hold = [&](const QString &why) {
        decision.Held = ClaimWords(claim, decision.Patient) + QStringLiteral(" not posted: ")
                        + why;
        decision.Postings.clear();
        decision.Paid = TMoney();
        return decision;
    };
    decision.Patient = claim.Patient;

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
    const TMoney owed = Field(bills, "BALANCE").AsMoney();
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

    // 2. Its lines, placed on the bill's own charge lines, each taken once.
    QList<TChargeLine> charges;
    TMoney charged;
    TMoney payerPaid; // what the payer's payment lines on the bill hold, reversals netted
    TTable &lines = billing::KeptCursor(m_lines, *PracticeData().Tran, QStringLiteral("ITEM"));
    lines.SetRange({claim.Bill}, {claim.Bill, qint64(999999999)});
    for (; !lines.Eof(); lines.Next()) {
        const QString type = Text(lines, "CODE_TYPE").toUpper();
        if (IsChargeType(type)) {
            charges.append({Field(lines, "ITEM").AsInteger(), Text(lines, "CODE"),
                            Field(lines, "DATE").AsDate(), Field(lines, "EXTENDED").AsMoney(),
                            Text(lines, "EMPLOYEE")});
            charged += charges.last().Charge;
        } else if (IsPaymentType(type) && Text(lines, "PAYOR_CODE") == m_payer) {
            payerPaid += Field(lines, "AMOUNT").AsMoney();
        }
    }
    const bool reversal = claim.Status == u"22";
    const bool paidBefore = !reversal && history.Paid > history.Reversed;
    QSet<qint64> taken;
    TMoney linesPaid;
    TMoney lowered;      // CO, OA and PI adjustments
    TMoney patientOwes;  // PR adjustments
    QString misplaced;
    for (const TANSI835Parser::TServiceLine &line : claim.Lines) {
        const TChargeLine *found = nullptr;
        if (line.Control >= 0) {
            const qint64 item = line.Control % 1000;
            for (const TChargeLine &charge : charges)
                if (line.Control / 1000 == claim.Bill && charge.Item == item
                    && !taken.contains(item))
                    found = &charge;
            if (!found)
                decision.Errors << QStringLiteral("Could not find invoice %1 item %2")
                                       .arg(line.Control / 1000)
                                       .arg(item);
        } else {
            for (const TChargeLine &charge : charges) {
                if (taken.contains(charge.Item) || charge.Code != line.Code
                    || !line.Date.isValid() || charge.Date != line.Date)
                    continue;
                if (!found || (found->Charge != line.Charge && charge.Charge == line.Charge))
                    found = &charge;
            }
            if (!found)
                decision.Errors << QStringLiteral("Could not transaction for patient ")
                                       + billPatient + QStringLiteral(" with billing code ")
                                       + line.Code + QStringLiteral(" and date of ")
                                       + DateToShortText(line.Date);
        }
        if (!found) {
            decision.Errors << QStringLiteral("Could not find charge");
            if (misplaced.isEmpty())
                misplaced = QStringLiteral("its line %1 of %2 cannot be placed on the bill.")
                                .arg(line.Code, MoneyText(line.Charge));
            continue;
        }
        taken.insert(found->Item);
        if (found->Charge != line.Charge && misplaced.isEmpty())
            misplaced = QStringLiteral("its line %1 charges %2, but the bill's line %3 charges "
                                       "%4.")
                            .arg(line.Code, MoneyText(line.Charge))
                            .arg(found->Item)
                            .arg(MoneyText(found->Charge));
        for (const TANSI835Parser::TAdjustment &adjustment : line.Adjustments) {
            if (!paidBefore)
                AddPosting(decision, 0, claim.Bill, found->Item, found->Provider,
                           adjustment.Amount, adjustment.Group, adjustment.Reason);
            (LowersWhatIsOwed(adjustment.Group) ? lowered : patientOwes) += adjustment.Amount;
        }
        AddPosting(decision, 1, claim.Bill, found->Item, found->Provider, line.Paid);
        linesPaid += line.Paid;
    }
    if (!misplaced.isEmpty())
        return hold(misplaced);
    for (const TANSI835Parser::TAdjustment &adjustment : claim.Adjustments) {
        if (!paidBefore)
            AddPosting(decision, 0, claim.Bill, 0, billProvider, adjustment.Amount,
                       adjustment.Group, adjustment.Reason);
        (LowersWhatIsOwed(adjustment.Group) ? lowered : patientOwes) += adjustment.Amount;
    }
    // What the claim pays beyond its lines (its own adjustments taken off) is the bill's.
    AddPosting(decision, 1, claim.Bill, 0, billProvider, claim.Paid - linesPaid);

    // 3. Its amounts against what is on file.
    if (claim.Status == u"4" && claim.Paid != TMoney())
        return hold(QStringLiteral("it is denied (status 4), but pays %1.")
                        .arg(MoneyText(claim.Paid)));
    if (!reversal && claim.Paid < TMoney())
        return hold(QStringLiteral("it pays %1 and is no reversal (status 22).")
                        .arg(MoneyText(claim.Paid)));
    if (!reversal && patientOwes > claim.Charge)
        return hold(QStringLiteral("it makes the patient owe %1, more than its charge of %2.")
                        .arg(MoneyText(patientOwes), MoneyText(claim.Charge)));
    const TMoney claimed = reversal ? -claim.Charge : claim.Charge;
    if (claimed != charged)
        return hold(QStringLiteral("the payer's claim charges %1, but the bill's charges are %2.")
                        .arg(MoneyText(claimed), MoneyText(charged)));
    if (reversal) {
        // A reversal takes back what the payer's payments on the bill hold, no more: without
        // them it would leave the bill owing its charges twice.
        const TMoney takesBack = -claim.Paid;
        if (history.Paid <= history.Reversed || payerPaid <= TMoney())
            return hold(QStringLiteral("it takes back %1 paid by %2, but no payment of this "
                                       "claim by %2 is on file.")
                            .arg(MoneyText(takesBack), m_payer));
        if (takesBack > payerPaid)
            return hold(QStringLiteral("it takes back %1 paid by %2, but the payments of %2 on "
                                       "the bill hold %3.")
                            .arg(MoneyText(takesBack), m_payer, MoneyText(payerPaid)));
        return decision;
    }
    if (paidBefore) {
        // A claim paid twice may leave a credit, but never more than it was charged.
        if (claim.Paid > charged)
            return hold(QStringLiteral("it pays %1, more than the bill's charges of %2.")
                            .arg(MoneyText(claim.Paid), MoneyText(charged)));
        decision.PaidTwice = true;
        decision.PaidIn = history.PaidIn;
        decision.Note.clear();
        return decision;
    }
    if (claim.Paid > owed)
        return hold(QStringLiteral("it pays %1, more than the %2 the bill owes.")
                        .arg(MoneyText(claim.Paid), MoneyText(owed)));
    if (claim.Paid + lowered > owed)
        return hold(QStringLiteral("it pays %1 and adjusts %2 off, more than the %3 the bill "
                                   "owes.")
                        .arg(MoneyText(claim.Paid), MoneyText(lowered), MoneyText(owed)));
    return decision;
}
