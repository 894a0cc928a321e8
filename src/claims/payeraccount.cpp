/*
 * Sorts the ledger lines of one bill into an account per payer and answers what each has paid,
 * adjusted and settled. Read makes two passes: it collects the charges first, then books every
 * other line to its payer's account and to the lists kept by deposit. The questions take a set of
 * item numbers and add up the matching entries, with item 0 holding lines that belong to no
 * charge. Apply adds parsed remittance postings to the accounts on top of what Read found.
 */
#include "claims/payeraccount.h"

#include "billing/tablefields.h"
#include "data/engine/table.h"
#include "data/ledgerlinetypes.h"

#include <QStringList>

#include <algorithm>

using billing::Field;
using billing::Text;

namespace {

// The group is compared exactly, so it must already be trimmed and in upper case, as Add leaves
// it.
bool PatientShare(const QString &group)
{
    return group == u"PR";
}

} // namespace

// Keeps one entry for each item, kind, group and reason. Payments of 40 and then 10 on one item
// become a single entry of 50 with the later date. Negative amounts simply lower the sum, so an
// entry can come to zero and still be listed.
void TPayerAccount::Add(qint64 item, bool payment, const QString &group, const QString &reason,
                        TMoney amount, const QDate &date)
{
    // Payments drop group and reason, so all payments on an item merge. It also means Share never
    // takes a payment for the patient's part.
    const QString key = payment ? QString() : group.trimmed().toUpper();
    const QString why = payment ? QString() : reason.trimmed();
    for (TEntry &entry : m_entries)
        if (entry.Item == item && entry.Payment == payment && entry.Group == key
            && entry.Reason == why) {
            entry.Amount += amount;
            entry.Date = qMax(entry.Date, date);
            return;
        }
    m_entries.append({item, payment, key, why, amount, date});
}

QList<TPayerAccount::TEntry> TPayerAccount::Entries(const QSet<qint64> &items) const
{
    QList<TEntry> found;
    for (const TEntry &entry : m_entries)
        if (items.contains(entry.Item))
            found << entry;
    return found;
}

TMoney TPayerAccount::Paid(const QSet<qint64> &items) const
{
    TMoney paid;
    for (const TEntry &entry : m_entries)
        if (entry.Payment && items.contains(entry.Item))
            paid += entry.Amount;
    return paid;
}

// Sums the adjustments by group across reasons. CO 25 for one reason and CO -25 for another leave
// no CO group in the result.
QMap<QString, TMoney> TPayerAccount::Adjusted(const QSet<qint64> &items) const
{
    QMap<QString, TMoney> adjusted;
    for (const TEntry &entry : m_entries)
        if (!entry.Payment && items.contains(entry.Item))
            adjusted[entry.Group] += entry.Amount;
    // A group that came to nothing is no part of the account.
    for (auto it = adjusted.begin(); it != adjusted.end();)
        it = *it == TMoney() ? adjusted.erase(it) : std::next(it);
    return adjusted;
}

// Payments and adjustments together, less group PR: with 60 paid, CO 25 and PR 15 the share is 85.
TMoney TPayerAccount::Share(const QSet<qint64> &items) const
{
    TMoney share;
    for (const TEntry &entry : m_entries)
        if (items.contains(entry.Item) && !PatientShare(entry.Group))
            share += entry.Amount;
    return share;
}

// Replaces whatever an earlier call or Apply had put in the accounts. The table needs an index
// that begins with the bill and a second number, and it keeps the range set here when the method
// returns.
void TBillAccounts::Read(TTable &lines, qint64 bill)
{
    m_charges.clear();
    m_accounts.clear();
    m_payments.clear();
    m_adjustedWith.clear();
    // The append further down fills these fields by position, so the order of both must agree.
    struct TOther
    {
        qint64 Item;
        QString Payer;
        bool Payment;
        QString Group;
        QString Reason;
        TMoney Amount;
        qint64 Deposit;
        QDate Date;
    };
    // Other lines wait here until all charges are known, since a payment may be read before the
    // charge it belongs to.
    QList<TOther> others;
    QSet<qint64> chargeItems;
    lines.SetRange({bill}, {bill, qint64(999999999)});
    for (; !lines.Eof(); lines.Next()) {
        const QString type = Text(lines, "CODE_TYPE").toUpper();
        const qint64 item = Field(lines, "ITEM").AsInteger();
        if (IsChargeType(type)) {
            // Every charge type is kept, but only a line of type Charge is marked as claimed, and
            // ClaimedItems returns just those.
            m_charges.append({item, Text(lines, "CODE"), Field(lines, "DATE").AsDate(),
                              Field(lines, "EXTENDED").AsMoney(), Text(lines, "EMPLOYEE"),
                              type == LineType::Charge});
            chargeItems.insert(item);
            continue;
        }
        const QString payer = Text(lines, "PAYOR_CODE");
        QString group = Text(lines, "ADJ_GROUP").toUpper();
        const bool payment = IsPaymentType(type);
        // An older line kept no group: a deductible is the patient's share all the same.
        if (group.isEmpty() && type == LineType::Deductible && !payer.isEmpty())
            group = QStringLiteral("PR");
        // Lines of no payer count where they are an insurer's: an insurance payment, or an
        // adjustment a remittance posted (it carries its group). A patient's payment or a
        // write-off of the staff's is nobody's account.
        if (payer.isEmpty() && type != LineType::InsurancePayment && group.isEmpty())
            continue;
        // The test above lets a payment without a payer through when it carries a group. This one
        // drops it unless it is an insurance payment.
        if (payer.isEmpty() && payment && type != LineType::InsurancePayment)
            continue;
        others.append({item, payer, payment, group, Text(lines, "ADJ_RSN"),
                       Field(lines, "AMOUNT").AsMoney(), Field(lines, "PMT_REC_NO").AsInteger(),
                       Field(lines, "DATE").AsDate()});
    }
    for (const TOther &line : std::as_const(others)) {
        const qint64 item = chargeItems.contains(line.Item) ? line.Item : 0;
        m_accounts[line.Payer].Add(item, line.Payment, line.Group, line.Reason, line.Amount,
                                   line.Date);
        // Payments posted before lines named their check stand as one of deposit 0.
        if (line.Payment)
            m_payments[line.Payer].append({item, qMax(line.Deposit, qint64(0)), line.Amount});
        else if (line.Deposit > 0)
            m_adjustedWith[line.Payer][line.Deposit].Add(item, false, line.Group, line.Reason,
                                                         line.Amount);
    }
}

// Names the kinds of amount booked without a payer, such as "payment and write-off", or gives an
// empty string when there are none. Each entry is tested by itself, so opposite amounts under two
// reasons still count.
QString TBillAccounts::PayerlessKinds() const
{
    bool payment = false, writeOff = false, patient = false;
    // Item 0 is added because lines that match no charge were booked there.
    for (const TPayerAccount::TEntry &entry : Of(QString()).Entries(ClaimedItems() | QSet<qint64>{0})) {
        if (entry.Amount == TMoney())
            continue;
        payment = payment || entry.Payment;
        writeOff = writeOff || (!entry.Payment && !PatientShare(entry.Group));
        patient = patient || (!entry.Payment && PatientShare(entry.Group));
    }
    QStringList kinds;
    if (payment)
        kinds << QStringLiteral("payment");
    if (writeOff)
        kinds << QStringLiteral("write-off");
    if (patient)
        kinds << QStringLiteral("patient-share");
    return kinds.join(QStringLiteral(" and "));
}

QSet<qint64> TBillAccounts::ClaimedItems() const
{
    QSet<qint64> items;
    for (const TChargeLine &charge : m_charges)
        if (charge.Claimed)
            items.insert(charge.Item);
    return items;
}

const TPayerAccount &TBillAccounts::Of(const QString &payer) const
{
    // A payer without lines gets this shared empty account, so the returned reference stays valid
    // and the lookup adds nothing to the map.
    static const TPayerAccount none;
    const auto found = m_accounts.constFind(payer);
    return found == m_accounts.constEnd() ? none : *found;
}

// Adds up the accounts of all other payers, including the one with the blank code unless that is
// the payer asked about.
TMoney TBillAccounts::OthersShare(const QString &payer, const QSet<qint64> &items) const
{
    TMoney share;
    for (auto it = m_accounts.cbegin(); it != m_accounts.cend(); ++it)
        if (it.key() != payer)
            share += it->Share(items);
    return share;
}

// The highest deposit number counts as the last one. The result is 0 both when nothing positive
// was paid and when the payments name no deposit.
qint64 TBillAccounts::LastDeposit(const QString &payer, const QSet<qint64> &items) const
{
    qint64 last = 0;
    for (const TPayment &payment : m_payments.value(payer))
        if (payment.Amount > TMoney() && items.contains(payment.Item))
            last = qMax(last, payment.Deposit);
    return last;
}

bool TBillAccounts::PaidWith(const QString &payer, const QSet<qint64> &items,
                             qint64 deposit) const
{
    // Deposit 0 stands for payments that name no check, so it cannot prove payment with a
    // particular one.
    if (deposit <= 0)
        return false;
    for (const TPayment &payment : m_payments.value(payer))
        if (payment.Amount > TMoney() && items.contains(payment.Item)
            && payment.Deposit == deposit)
            return true;
    return false;
}

// Unlike LastDeposit, this also lists deposits with zero or negative payments, and 0 for payments
// that name none. Each number appears once, in rising order.
QList<qint64> TBillAccounts::DepositsOf(const QString &payer, const QSet<qint64> &items) const
{
    QList<qint64> deposits;
    for (const TPayment &payment : m_payments.value(payer))
        if (items.contains(payment.Item) && !deposits.contains(payment.Deposit))
            deposits << payment.Deposit;
    std::sort(deposits.begin(), deposits.end());
    return deposits;
}

// Amounts keep their sign: 100 paid and -100 taken back with the same deposit give 0.
TMoney TBillAccounts::PaidFrom(const QString &payer, const QSet<qint64> &items,
                               qint64 deposit) const
{
    TMoney paid;
    for (const TPayment &payment : m_payments.value(payer))
        if (payment.Deposit == deposit && items.contains(payment.Item))
            paid += payment.Amount;
    return paid;
}

QList<TPayerAccount::TEntry> TBillAccounts::AdjustedWith(const QString &payer,
                                                         const QSet<qint64> &items,
                                                         qint64 deposit) const
{
    // value returns an empty default for an unknown payer or deposit, so the result is then an
    // empty list.
    return m_adjustedWith.value(payer).value(deposit).Entries(items);
}

// Kind 1 is booked as a payment and any other kind as an adjustment. Only the accounts change: the
// methods that ask by deposit still answer from what Read found.
void TBillAccounts::Apply(const QString &payer,
                          const QList<TANSI835Parser::TTransaction> &postings)
{
    for (const TANSI835Parser::TTransaction &posting : postings)
        m_accounts[payer].Add(posting.ItemNumber, posting.Kind == 1, posting.AdjGroup,
                              posting.AdjReason, posting.Amount);
}
