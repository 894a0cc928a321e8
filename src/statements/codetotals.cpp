/*
 * Sums transaction lines into one entry per code or key, with side totals beside them and, for the
 * code analyses, totals per code type. Both Add methods find or create their entry through
 * EntryFor and share Entries and the side totals, so Clear has to come between two reports that
 * use the same object.
 */
#include "statements/codetotals.h"

#include "data/ledgerlinetypes.h"

namespace {

const QString kOther = QStringLiteral("Other");

} // namespace

void TCodeTotals::Clear()
{
    // The Comparative switch and the window dates are settings and survive a clear.
    Entries.clear();
    m_positions.clear();
    CodeTypeTotals = {};
    ChargeSideTotals = {};
    PaymentSideTotals = {};
    ChargeSideUnits = TDecimal(0, 5);
    PaymentSideUnits = TDecimal(0, 5);
}

int TCodeTotals::TypeRow(const QString &codeType)
{
    using namespace LineType;
    // The order must match TTypeRow, because the index found here is used as that row.
    static constexpr QStringView types[] = {Charge,           PatientCharge,    PatientPayment,
                                            InsurancePayment, CreditAdjustment, WriteOff};
    for (int row = 0; row < TypeRows; ++row)
        if (codeType == types[row])
            return row;
    return -1;
}

// The reference points into Entries and holds only until the list next changes.
TCodeTotal &TCodeTotals::EntryFor(const QString &name, bool *created)
{
    // The position is a hint checked against the entry: Entries is open to the reports.
    const qsizetype at = m_positions.value(name, -1);
    if (at >= 0 && at < Entries.size() && Entries[at].Name == name) {
        *created = false;
        return Entries[at];
    }
    // Reached when the hint is missing or stale, as after a report has reordered Entries; each new
    // name also pays for this full walk.
    for (TCodeTotal &entry : Entries)
        if (entry.Name == name) {
            *created = false;
            return entry;
        }
    *created = true;
    TCodeTotal entry;
    entry.Name = name.left(40);
    Entries.append(entry);
    if (!m_positions.contains(entry.Name))
        m_positions.insert(entry.Name, Entries.size() - 1);
    return Entries.last();
}

void TCodeTotals::AddToCodeTotals(const TTotalsLine &line)
{
    QString name = line.Code;
    QString type = LineType::Charge.toString();
    // The line that finds 998 entries can still add the 999th. After that only "Other" can be
    // added, which keeps the list within 1000.
    if (line.CodeFound && Entries.size() < OtherFrom)
        type = line.CodeType;
    else
        name = kOther;
    const bool payment = IsPaymentType(type);
    bool created = false;
    TCodeTotal &entry = EntryFor(name, &created);
    // Both flags come from the line that creates the entry; later lines do not change them.
    if (created) {
        entry.IsPayment = payment;
        entry.Inventory = line.CodeFound && line.Inventory;
    }
    // A line without a valid date stays out of both windows but still counts in the whole
    // selection.
    const bool inQuarter = Comparative && line.Date.isValid() && line.Date >= QuarterStart
                           && line.Date <= QuarterEnd;
    const bool inMonth = Comparative && line.Date.isValid() && line.Date >= MonthStart
                         && line.Date <= MonthEnd;
    entry.Amount += line.Extended;
    if (Comparative) {
        if (inQuarter)
            entry.QuarterAmount += line.Extended;
        if (inMonth)
            entry.MonthAmount += line.Extended;
    } else {
        entry.Units = entry.Units + line.Units;
    }

    // The "CA" row therefore stays at zero. A type outside the six gives -1 and counts in the side
    // totals alone.
    int row = TypeRow(type);
    if (row == CA)
        row = WO;
    const auto add = [&](int column) {
        if (row >= 0)
            CodeTypeTotals[row][column] += line.Extended;
        // The payment side turns the sign: a payment line of -50 adds 50 here, while its entry and
        // type row keep -50.
        if (payment)
            PaymentSideTotals[column] -= line.Extended;
        else
            ChargeSideTotals[column] += line.Extended;
    };
    add(0);
    if (inQuarter)
        add(1);
    if (inMonth)
        add(2);
    if (payment)
        PaymentSideUnits = PaymentSideUnits + line.Units;
    else
        ChargeSideUnits = ChargeSideUnits + line.Units;
}

void TCodeTotals::AddToPaymentTotals(const QString &key, const TTotalsLine &line)
{
    QString name = key;
    // Unlike AddToCodeTotals, a key that already has an entry keeps it after the table fills.
    if (Entries.size() >= OtherFrom && !m_positions.contains(key))
        name = kOther;
    bool created = false;
    TCodeTotal &entry = EntryFor(name, &created);
    // Only insurance payments go to the payment side; any other line, a patient payment or an
    // unknown code included, lands on the charge side.
    const bool insurancePayment = line.CodeFound && line.CodeType == LineType::InsurancePayment;
    if (insurancePayment) {
        entry.Payments -= line.Extended;
        entry.PaymentUnits = entry.PaymentUnits + line.Units;
        PaymentSideTotals[0] -= line.Extended;
        PaymentSideUnits = PaymentSideUnits + line.Units;
    } else {
        entry.Amount += line.Extended;
        entry.Units = entry.Units + line.Units;
        ChargeSideTotals[0] += line.Extended;
        ChargeSideUnits = ChargeSideUnits + line.Units;
    }
}
