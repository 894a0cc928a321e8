#pragma once

#include "data/engine/decimal.h"

class TTable;

// The balances of one account row (a patient, or a guarantor contact as family head).
// Every writer of a patient row (the data module's rules and the patient file's save)
// goes through here so both store the same numbers.
struct TPatientBalances
{
    TMoney Balance;       // CHARGES + PAYMENTS, rounded half to even to cents
    bool BalanceFlag = false; // |Balance| > 0.001
    TMoney FamilyBalance; // FAMILY_FEE + FAMILY_PAY, rounded half to even to cents
};

// Forms the balances from the four stored totals; the sums are taken at 1/10000 and
// only then rounded to cents.
TPatientBalances ComputePatientBalances(TMoney charges, TMoney payments, TMoney familyFee,
                                        TMoney familyPay);

// Writes the balances into the current row of row (in edit or insert): BALANCE and
// BAL_FLAG from CHARGES and PAYMENTS, FAMILY_BAL from FAMILY_FEE and FAMILY_PAY. A row
// without CHARGES/PAYMENTS (a contact) only gets FAMILY_BAL. Throws EDatabaseError when
// the row is not in edit or insert.
void UpdatePatientBalances(TTable &row);
