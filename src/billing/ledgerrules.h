#pragma once

#include "data/engine/decimal.h"

#include <QDate>
#include <QString>

class TTable;

// The bill status rule, run before every bill row is posted by whoever writes it (the
// transaction entry, batch payments, the data module): BALANCE from the totals, PENDING,
// INS1_MED..INS3_MED, the billing flags of empty insurance slots and the aging fields.
// bill stands on a row in edit or insert. Raises nothing of its own; a missing field
// throws EDatabaseError into the caller's post.
void UpdateInvoiceStatus(TTable &bill);

// Fills destination (a bill, or a patient taking a bill's insurance back) from source:
// every field whose name begins with "INS" and exists in both, then the claim fields
// LOCATION .. PRI_CTTYPE, which both records must have.
void CopyBillingFields(TTable &destination, TTable &source);

// Copies every field of destination whose name also exists in source.
void CopyMatchingFields(TTable &destination, TTable &source);

// Fills one bill from another (a claim copied from an earlier bill): the "INS" fields but
// each level's _BILL, _RESUB, _DATE, _PAID and _STAT, then the claim fields LOCATION ..
// FACILITY and the chiropractic treatment fields TREAT_NUM .. MEASURE_CODE.
void CopyPriorBillFields(TTable &destination, TTable &source);

// Which insurance levels and whether the patient's statement a payment settles, gathered
// from the billing codes used on a bill.
struct TPaymentCodeFlags
{
    bool Insurance[3] = {false, false, false}; // INS1_PMT .. INS3_PMT
    bool PatientStatement = false;            // PAT_STMT
};
// Adds the flags of the code (looked up in codes on index CODE) to flags; a code not found
// changes nothing, and flags already set stay set.
void GetPaymentCodeFlags(TTable &codes, const QString &code, TPaymentCodeFlags &flags);
// The paid-flag rule: each flagged level that is billed becomes paid; then, with the
// statement flag and every billed level paid, the patient is billed (BILL_PAT), the bill put
// into edit and posted for it when the caller had it in neither edit nor insert.
void MarkInsurancePaid(TTable &bill, const TPaymentCodeFlags &flags);

// percent % of amount (a percentage such as 20 for 20 %), to whole cents, halves to even,
// rounded once from the exact product.
TMoney MoneyPercent(TMoney amount, const TDecimal &percent);

// The date of an eight-character text yyyymmdd; throws EConvertError for a part that is not
// a number or a day that does not exist.
QDate ParseYMDDate(const QString &text);

// Makes the data module run UpdateInvoiceStatus on bills posted through FileForm.Invoice.
void InstallLedgerRules();
