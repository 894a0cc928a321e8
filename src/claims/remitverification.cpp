/*
 * Snapshots a bill and its deposit before a claim's writes and compares them with what stands
 * afterwards. Begin reads both and starts the row watch, the caller writes, then Check stops the
 * watch, looks at which rows were touched, reads the bill again and compares the differences.
 * Tests run in a fixed order and the first fault is returned as the end of a sentence. Cursors and
 * code types are kept from claim to claim, while the snapshot and the row watch are renewed by
 * each Begin.
 */
#include "claims/remitverification.h"

#include "billing/tablefields.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/ledgerlinetypes.h"
#include "framework/moneytext.h"

#include <algorithm>

using billing::Field;
using billing::Text;

namespace {

// How a line of that type and amount moves the bill, as its EXTENDED says: charges add,
// payments and write-offs take, deductibles nothing.
TMoney Signed(const QString &type, TMoney amount)
{
    // A negative amount turns the direction round: for a type that takes, 50 gives -50 and a
    // reversing -50 gives +50.
    switch (LineSign(type)) {
    case TLineSign::Takes:
        return -amount;
    case TLineSign::Nothing:
        return TMoney();
    default:
        return amount;
    }
}

// The record numbers written to the table, in order, so a fault names the same row each run.
QList<qint64> WrittenTo(const TWrittenRows &written, const TTable &table)
{
    const QSet<qint64> rows = written.Of(table.SqlName());
    QList<qint64> sorted(rows.begin(), rows.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

} // namespace

// Constructor and destructor are defined here because the unique_ptr members need the complete
// TTable, which the header only declares.
TRemitVerification::TRemitVerification() = default;

TRemitVerification::~TRemitVerification() = default;

void TRemitVerification::Begin(qint64 bill, qint64 deposit)
{
    // The watch of the claim before is dropped first, and m_bill must be set before ReadBill,
    // which ranges on it. The new watch starts last, once the snapshot is complete.
    m_written.reset();
    m_bill = bill;
    m_deposit = deposit;
    m_before = ReadBill(deposit);
    m_appliedBefore = Applied(deposit);
    m_written.emplace(*PracticeData().Tran->Database());
}

// No deposit and a deposit row that isn't found both count as nothing applied.
TMoney TRemitVerification::Applied(qint64 deposit)
{
    if (deposit <= 0)
        return {};
    TTable &deposits = billing::KeptCursor(m_deposits, *PracticeData().Deposit, QString());
    return deposits.GotoRecord(deposit) ? Field(deposits, "APPLIED").AsMoney() : TMoney();
}

QString TRemitVerification::CodeType(const QString &code)
{
    const auto known = m_codeTypes.constFind(code);
    if (known != m_codeTypes.constEnd())
        return *known;
    // A hit counts only when its CODE equals the text asked for. An unknown code is remembered
    // too, as an empty type, so it is looked up once.
    auto codes = billing::OwnCursor(*PracticeData().Code, QStringLiteral("CODE"));
    const QString type = codes->FindKey({code}) && Text(*codes, "CODE") == code
                             ? Text(*codes, "CODE_TYPE").toUpper()
                             : QString();
    m_codeTypes.insert(code, type);
    return type;
}

TRemitVerification::TBillState TRemitVerification::ReadBill(qint64 deposit)
{
    // One pass over the bill's lines. Those that take from a charge are set aside and applied at
    // the end, so the result doesn't depend on a charge being read before its payments. A charge
    // of 100 with a payment of -60 and a write-off of -15 leaves 25.
    TBillState state;
    QList<std::pair<qint64, TMoney>> taking;
    TTable &lines = billing::KeptCursor(m_lines, *PracticeData().Tran, QStringLiteral("ITEM"));
    lines.SetRange({m_bill}, {m_bill, qint64(999999999)});
    for (; !lines.Eof(); lines.Next()) {
        const QString type = Text(lines, "CODE_TYPE").toUpper();
        const qint64 item = Field(lines, "ITEM").AsInteger();
        const TMoney extended = Field(lines, "EXTENDED").AsMoney();
        if (IsChargeType(type)) {
            // Charge lines that share an item add up, and they stay out of Money.
            state.Charge[item] += extended;
            state.Left[item] += extended;
            continue;
        }
        // EXTENDED carries the way the line moves the bill.
        state.Money += extended;
        // A patient who paid ahead of the payer is owed the difference back: the line
        // checked is what the insurers left of the charge.
        if (type != LineType::PatientPayment)
            taking.append({item, extended});
        // This sum uses AMOUNT, not the signed EXTENDED, because Check compares it with the growth
        // of the deposit's APPLIED.
        if (deposit > 0 && IsPaymentType(type)
            && Field(lines, "PMT_REC_NO").AsInteger() == deposit)
            state.DepositLines += Field(lines, "AMOUNT").AsMoney();
    }
    // A line whose item has no charge on the bill is skipped here, without making an entry for it,
    // but still counts in Money.
    for (const auto &[item, moves] : taking)
        if (state.Left.contains(item))
            state.Left[item] += moves;
    return state;
}

QString TRemitVerification::WrittenElsewhere(qint64 deposit)
{
    TFileForm &files = PracticeData();
    // Each written row of the table read back: gone, or naming another bill.
    const auto elsewhere = [this](TTable &table, const QString &gone,
                                  const QString &other) -> QString {
        for (const qint64 recno : WrittenTo(*m_written, table)) {
            // The record number is compared as well, so a row is judged only when the cursor
            // really stands on it.
            if (!table.GotoRecord(recno) || table.RecNo() != recno)
                return gone;
            const qint64 bill = Field(table, "INVOICE").AsInteger();
            if (bill != m_bill)
                return other.arg(bill);
        }
        return {};
    };
    // These cursors run in record order without a range. m_lines is narrowed to the claim's bill
    // and so can't serve to find lines of another one.
    QString fault = elsewhere(billing::KeptCursor(m_rows, *files.Tran, QString()),
                              QStringLiteral("it removed a ledger line."),
                              QStringLiteral("it wrote a line of bill %1."));
    if (fault.isEmpty())
        fault = elsewhere(billing::KeptCursor(m_bills, *files.Invoice, QString()),
                          QStringLiteral("it removed a bill."),
                          QStringLiteral("it changed bill %1."));
    if (!fault.isEmpty())
        return fault;
    // Deposits are judged by record number alone: writing another deposit's row is a fault even if
    // its amounts stayed the same.
    TTable &deposits = billing::KeptCursor(m_deposits, *files.Deposit, QString());
    for (const qint64 recno : WrittenTo(*m_written, deposits))
        if (recno != deposit)
            return QStringLiteral("it changed a deposit other than its check's.");
    return {};
}

QString TRemitVerification::Check(qint64 deposit, TMoney most,
                                  const QList<TANSI835Parser::TTransaction> &postings,
                                  bool paidTwice)
{
    // Without a Begin there is nothing to compare with, so the claim fails instead of passing
    // unchecked.
    if (!m_written)
        return QStringLiteral("its writes were not watched.");
    m_written->Stop();
    // Money only on the claim's bill: read from the rows written, not from what was meant.
    const QString elsewhere = WrittenElsewhere(deposit);
    if (!elsewhere.isEmpty())
        return elsewhere;
    const TBillState after = ReadBill(deposit);
    if (!paidTwice) {
        // Lines whose balance didn't move are passed over, so one that was out of range before
        // doesn't hold this claim. With a charge of 100 and 40 left, a payment of 50 leaves -10
        // and is a fault; so is a reversal that brings it to 120.
        for (auto it = after.Left.cbegin(); it != after.Left.cend(); ++it) {
            const TMoney left = *it;
            if (left == m_before.Left.value(it.key()))
                continue;
            const TMoney charge = after.Charge.value(it.key());
            if (left < TMoney() || left > charge)
                return QStringLiteral("it leaves the bill's line %1 owing %2 of its charge %3.")
                    .arg(it.key())
                    .arg(MoneyText(left), MoneyText(charge));
        }
    }
    // A deposit the claim's transaction wrote was nothing before it.
    const TMoney appliedBefore = deposit == m_deposit ? m_appliedBefore : TMoney();
    const TMoney before = deposit == m_deposit ? m_before.DepositLines : TMoney();
    const TMoney appliedAfter = Applied(deposit);
    // Both sides are differences, so earlier claims on the deposit cancel out: APPLIED going from
    // 200 to 260 needs payment lines on this bill that grew by 60.
    if (appliedAfter - appliedBefore != after.DepositLines - before)
        return QStringLiteral("the deposit was applied %1 while its payment lines on the bill "
                              "came to %2.")
            .arg(MoneyText(appliedAfter - appliedBefore), MoneyText(after.DepositLines - before));
    // The limit is held against the whole APPLIED, including what earlier claims put there, not
    // against this claim's share.
    if (appliedAfter > most)
        return QStringLiteral("its check's deposit would be applied %1, past the %2 the check "
                              "pays its claims.")
            .arg(MoneyText(appliedAfter), MoneyText(most));
    // A payment of 60, a write-off of 15 and a deductible of 20 mean -75, since the deductible
    // moves nothing.
    TMoney meant;
    for (const TANSI835Parser::TTransaction &posting : postings)
        meant += Signed(CodeType(posting.BillingCode), posting.Amount);
    if (after.Money - m_before.Money != meant)
        return QStringLiteral("its lines moved the bill by %1 where %2 was meant.")
            .arg(MoneyText(after.Money - m_before.Money), MoneyText(meant));
    return {};
}
