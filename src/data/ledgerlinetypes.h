#pragma once

#include "data/engine/decimal.h"

#include <QString>
#include <QStringView>

// The code types of billing codes (CODE_TYPE), and so of the ledger lines posted under them,
// and the questions the ledger's readers ask of a type. Every question compares the type
// exactly as given: a caller that takes the type from a field upper-cases (and trims) it
// first, as it always has; a lower-case, blank or unknown type answers like any type
// outside the question's set.
namespace LineType {
inline constexpr QStringView Charge = u"CH";           // a procedure, claimed from insurance
inline constexpr QStringView PatientCharge = u"PC";    // billed to the patient
inline constexpr QStringView PatientPayment = u"PP";
inline constexpr QStringView InsurancePayment = u"IP";
inline constexpr QStringView CreditAdjustment = u"CA";
inline constexpr QStringView WriteOff = u"WO";
// The insurer's word on what the patient owes toward the deductible: it moves no balance.
inline constexpr QStringView Deductible = u"DD";
// A bare "P", which the code file does not offer but a code row may still hold: the item list
// calls it a payment, and a synchronised line of it leaves the patient's visit dates alone.
inline constexpr QStringView BarePayment = u"P";
} // namespace LineType

// Which way a line's AMOUNT x UNITS moves the balance.
enum class TLineSign {
    Adds,   // charges, and a credit adjustment, which is entered with its own sign
    Takes,  // patient and insurance payments and write-offs, entered positive
    Nothing // a deductible line
};
TLineSign LineSign(const QString &type);

// Patient and insurance payments (PP, IP): what the balances, the aging, the statements,
// the journal's totals and receipts graph, the code totals, the patient ledger's
// payments-only view and the claim's primary-paid sum count as paid. Write-offs and credit
// adjustments are not money received.
bool IsPaymentType(const QString &type);

// The journal's choice of payments only or charges only puts every credit (PP, IP, WO and
// CA) on the payment side, so that a charges-only journal lists what was billed and
// nothing that lowered it; the journal's totals still count only IsPaymentType as paid.
bool CountsAsJournalPayment(const QString &type);

// What is billed (CH, PC): the charges a remittance checks a claim against, the charges a
// code's "payment type" flag says "N" to, the production summary's inventory column.
bool IsChargeType(const QString &type);

// The bill's CHARGES side (CH, PC, WO, CA): a bill's charges are net of its write-offs and
// credit adjustments; every other line (payments, deductibles, unknown types) goes to its
// PAYMENTS.
bool CountsAsBillCharge(const QString &type);

// The lines (IP, WO) whose whole EXTENDED is the insurer's part of a bill; a charge is split
// by its PAT_RESP, a deductible moves its amount from insurance to the patient, and every
// other line is the patient's.
bool FallsToInsurance(const QString &type);

// Whether a run may write its charge line under a billing code of this type. A payment
// (PP, IP) or adjustment (CA, WO, DD) code would book a charge amount as a credit of that
// type, and the ledger would read the line the other way round from the totals it moved;
// every other type, blank and unknown ones too, is taken as a charge.
bool MayCarryRunCharge(const QString &type);

// A remittance posts a claim's rest as a payment even when it is nothing, and the insurer's
// word on what the patient owes as a deductible line that moves nothing on the bill: a
// statement leaves out such lines (IP, PP, DD) of 0.00.
bool StatementSkipsWhenZero(const QString &type);

// The lines (WO, CA, PP, DD) whose adjustment group and reason an electronic claim reports
// as the earlier payers' adjustments; an insurance payment is reported as paid, not as an
// adjustment.
bool ReportsClaimAdjustment(const QString &type);

// The payment analysis sets each insurance payment against the charge it paid, so it reads
// charges (CH) and insurance payments (IP) only; a patient charge is not claimed.
bool EntersPaymentAnalysis(const QString &type);

// The item list's "Payment" kind: the codes that take money in (PP, IP and a bare P).
bool ListsAsPaymentItem(const QString &type);

// The accounting export books a line without a GL account of its own against the bank for a
// type beginning "P" (patient charges and payments, and a bare P), against income otherwise.
bool PostsToBank(const QString &type);

// What a remittance posts under each of its codes, and the one type each code must have: the
// insurer's money as an insurance payment (IP); its adjustments as write-offs (WO), which take
// from the insurer's part so that the claim closes; the patient's share it names as a
// deductible (DD), which moves nothing. A code of any other type would book the payer's word
// as what it is not (its check as a patient's payment, a write-off as a credit that adds).
enum class TRemitLine { Payment, Adjustment, PatientShare };
QStringView RemitLineType(TRemitLine line);

// The type of a line whose code is not on file: a charge unless it was entered negative
// (below -0.0001), then a patient payment.
QString UncodedLineType(TMoney posted);
