/*
 * Answers questions about a ledger line from its type code alone and keeps no state. Most tests go
 * through TypeIsOneOf, an exact, case-sensitive match, so a blank or unknown type is in none of
 * the lists. What that means depends on the question: LineSign lets such a type add to the balance
 * and MayCarryRunCharge accepts it, while the plain list tests answer false.
 */
#include "data/ledgerlinetypes.h"

#include <initializer_list>

namespace {

bool TypeIsOneOf(const QString &type, std::initializer_list<QStringView> types)
{
    for (QStringView one : types)
        if (type == one)
            return true;
    return false;
}

} // namespace

TLineSign LineSign(const QString &type)
{
    using namespace LineType;
    if (type == Deductible)
        return TLineSign::Nothing;
    if (TypeIsOneOf(type, {PatientPayment, InsurancePayment, WriteOff}))
        return TLineSign::Takes;
    // Unknown types land here along with charges; a credit adjustment entered as -20.00 adds
    // -20.00 and so lowers the balance.
    return TLineSign::Adds;
}

bool IsPaymentType(const QString &type)
{
    using namespace LineType;
    return TypeIsOneOf(type, {PatientPayment, InsurancePayment});
}

bool CountsAsJournalPayment(const QString &type)
{
    using namespace LineType;
    return TypeIsOneOf(type, {InsurancePayment, PatientPayment, WriteOff, CreditAdjustment});
}

bool IsChargeType(const QString &type)
{
    using namespace LineType;
    return TypeIsOneOf(type, {Charge, PatientCharge});
}

bool CountsAsBillCharge(const QString &type)
{
    using namespace LineType;
    return TypeIsOneOf(type, {Charge, PatientCharge, WriteOff, CreditAdjustment});
}

bool FallsToInsurance(const QString &type)
{
    using namespace LineType;
    return TypeIsOneOf(type, {InsurancePayment, WriteOff});
}

bool MayCarryRunCharge(const QString &type)
{
    using namespace LineType;
    // The list names the refused types, so a newly added type is accepted until it is listed here.
    return !TypeIsOneOf(type,
                  {PatientPayment, InsurancePayment, CreditAdjustment, WriteOff, Deductible});
}

bool StatementSkipsWhenZero(const QString &type)
{
    using namespace LineType;
    return TypeIsOneOf(type, {InsurancePayment, PatientPayment, Deductible});
}

bool ReportsClaimAdjustment(const QString &type)
{
    using namespace LineType;
    return TypeIsOneOf(type, {WriteOff, CreditAdjustment, PatientPayment, Deductible});
}

bool EntersPaymentAnalysis(const QString &type)
{
    using namespace LineType;
    return TypeIsOneOf(type, {Charge, InsurancePayment});
}

bool ListsAsPaymentItem(const QString &type)
{
    using namespace LineType;
    return TypeIsOneOf(type, {BarePayment, PatientPayment, InsurancePayment});
}

bool PostsToBank(const QString &type)
{
    // Only the first letter counts: "PC" and "PP" match, "IP" does not, though it is a payment.
    return type.startsWith(u'P');
}

QStringView RemitLineType(TRemitLine line)
{
    using namespace LineType;
    switch (line) {
    case TRemitLine::Payment:
        return InsurancePayment;
    case TRemitLine::Adjustment:
        return WriteOff;
    case TRemitLine::PatientShare:
        return Deductible;
    }
    // Reached only by a value outside the enum; the caller then gets an empty view.
    return {};
}

QString UncodedLineType(TMoney posted)
{
    using namespace LineType;
    // The bound itself is still a charge, as is zero; -0.01 gives a patient payment.
    return (posted >= TMoney::FromUnits(-1) ? Charge : PatientPayment).toString();
}
