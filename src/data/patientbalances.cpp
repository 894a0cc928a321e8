/*
 * Derives an account row's balances from its stored totals. The calculation itself touches no
 * table; a second step feeds it from a row in edit and puts the results back into that same row.
 * Posting is left to the caller, so the balances are stored together with whatever else was
 * changed.
 */
#include "data/patientbalances.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"

namespace {

// A balance this small is a rounding remainder, not money owed.
constexpr qint64 BalanceThresholdUnits = 10; // 0.001

TMoney Money(TTable &row, const char *name)
{
    return row.FieldByName(QLatin1String(name)).AsMoney();
}

} // namespace

TPatientBalances ComputePatientBalances(TMoney charges, TMoney payments, TMoney familyFee,
                                        TMoney familyPay)
{
    TPatientBalances result;
    // Charges of 100.0050 and payments of -80.0000 give 20.0050, which rounds to the even cent,
    // 20.00.
    result.Balance = (charges + payments).RoundedToCents();
    const qint64 units = result.Balance.Units();
    // Works on the rounded balance: 0.0040 has become 0 and leaves the flag off, while one cent is
    // 100 units and sets it. A credit of -0.01 sets it too.
    result.BalanceFlag = (units < 0 ? -units : units) > BalanceThresholdUnits;
    result.FamilyBalance = (familyFee + familyPay).RoundedToCents();
    return result;
}

void UpdatePatientBalances(TTable &row)
{
    if (row.State() != TDataSetState::Edit && row.State() != TDataSetState::Insert)
        throw EDatabaseError(
            QStringLiteral("Table %1 is not in edit: balances cannot be set").arg(row.SqlName()));
    // Both columns must be there. Otherwise zeros go into the calculation and the account results
    // are not written.
    const bool account = row.FindField(QStringLiteral("CHARGES")).IsValid()
                         && row.FindField(QStringLiteral("PAYMENTS")).IsValid();
    const TPatientBalances balances = ComputePatientBalances(
        account ? Money(row, "CHARGES") : TMoney(), account ? Money(row, "PAYMENTS") : TMoney(),
        Money(row, "FAMILY_FEE"), Money(row, "FAMILY_PAY"));
    if (account) {
        row.FieldByName(QStringLiteral("BALANCE")).SetAsMoney(balances.Balance);
        row.FieldByName(QStringLiteral("BAL_FLAG")).SetAsBoolean(balances.BalanceFlag);
    }
    row.FieldByName(QStringLiteral("FAMILY_BAL")).SetAsMoney(balances.FamilyBalance);
}
