/*
 * Keeps the derived fields of a bill in step with its totals and claims, and carries claim data
 * from one record to another. The functions hold no state: each works on the current row of the
 * tables it is given. For a payment, GetPaymentCodeFlags gathers flags over the codes used,
 * MarkInsurancePaid turns them into paid claims, and UpdateInvoiceStatus reads those claims to
 * decide who owes the balance next. InstallLedgerRules hands the status and copy rules to the data
 * module.
 */
#include "billing/ledgerrules.h"

#include "data/maintenancehooks.h"

#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"

namespace {

// An amount this small is a rounding remainder: the bill is settled.
constexpr qint64 SettledUnits = 10; // 0.001

TField Field(TTable &table, const QString &name)
{
    return table.FieldByName(name);
}

TField Slot(TTable &table, int slot, const char *suffix)
{
    // Slot 2 with suffix "BILL" gives the field INS2_BILL.
    return table.FieldByName(QStringLiteral("INS%1_").arg(slot) + QLatin1String(suffix));
}

// A claim is open while it is billed and not yet paid. Its date plays no part, so a claim that has
// not been sent counts as open too.
bool ClaimOpen(TTable &bill, int slot)
{
    return Slot(bill, slot, "BILL").AsBoolean() && !Slot(bill, slot, "PAID").AsBoolean();
}

const char *const ClaimFields[] = {
    "LOCATION", "SYMPTOM", "SYMPT_DATE", "SIMILAR", "ACC_TYPE", "ACC_DATE",
    "ACC_STATE", "WORK1",  "WORK2",      "HOSP1",   "HOSP2",    "LAB",
    "LOCAL",    "LOCAL1",  "MEDICAID",   "MED_REF", "DIAG1",    "DIAG2",
    "DIAG3",    "DIAG4",   "FACILITY",   "SCNDRY_RSN", "PRI_CTTYPE",
};

// Claim data one bill takes from another: the claim fields up to FACILITY, then the
// treatment plan of chiropractic bills.
const char *const PriorBillFields[] = {
    "TREAT_NUM",    "TREAT_COUNT", "SUBLUX1",     "SUBLUX2",   "PERIOD_COUNT", "MONTH_COUNT",
    "NATURE_CODE",  "COMP_CODE",   "COND_DESC",   "XRAY",      "MEASURE_CODE",
};
// The count relies on the order of ClaimFields: the first 21 names end at FACILITY, which leaves
// out SCNDRY_RSN and PRI_CTTYPE. A name inserted before FACILITY needs this number raised, or
// FACILITY drops out of the copy.
constexpr int PriorClaimFieldCount = 21; // LOCATION .. FACILITY

// A claim's own state, which stays with the bill it belongs to.
bool IsClaimState(const QString &name)
{
    static const QStringList suffixes{"_BILL", "_RESUB", "_DATE", "_PAID", "_STAT"};
    // The whole name is compared, not just its ending: INS2_PAID is claim state, while INS2_CODE
    // is not and gets copied.
    for (int slot = 1; slot <= 3; ++slot)
        for (const QString &suffix : suffixes)
            if (name.compare(QStringLiteral("INS%1").arg(slot) + suffix, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

} // namespace

void UpdateInvoiceStatus(TTable &bill)
{
    // PAYMENTS is added, not subtracted, so a payment lowers the balance only when it is stored as
    // a negative amount.
    const TMoney balance = (Field(bill, QStringLiteral("TAX")).AsMoney()
                            + Field(bill, QStringLiteral("CHARGES")).AsMoney()
                            + Field(bill, QStringLiteral("PAYMENTS")).AsMoney())
                               .RoundedToCents();
    Field(bill, QStringLiteral("BALANCE")).SetAsMoney(balance);

    bool pending = false;
    for (int slot = 1; slot <= 3; ++slot) {
        // A resubmission makes the bill pending whether or not the claim is paid or dated;
        // otherwise only an open claim without a date does.
        if (Slot(bill, slot, "RESUB").AsBoolean())
            pending = true;
        if (ClaimOpen(bill, slot) && Slot(bill, slot, "DATE").IsNull())
            pending = true;
    }
    Field(bill, QStringLiteral("PENDING")).SetAsString(pending ? QStringLiteral("Y")
                                                               : QStringLiteral("N"));
    for (int slot = 1; slot <= 3; ++slot)
        Slot(bill, slot, "MED").SetAsBoolean(true);
    // After the pending flag on purpose: an insurance removed now leaves this post's
    // pending state as it was.
    for (int slot = 1; slot <= 3; ++slot) {
        if (Slot(bill, slot, "CODE").AsString().trimmed().isEmpty()) {
            // Clearing BILL before the aging part below means a slot without an insurance code
            // can't be chosen there as the one that owes.
            Slot(bill, slot, "BILL").SetAsBoolean(false);
            Slot(bill, slot, "RESUB").SetAsBoolean(false);
        }
    }

    const TField type = Field(bill, QStringLiteral("AGING_TYPE"));
    const TField level = Field(bill, QStringLiteral("AGING_INS"));
    const TField code = Field(bill, QStringLiteral("AGING_CODE"));
    const TField sub = Field(bill, QStringLiteral("AGING_SUB"));
    const qint64 units = balance.Units();
    // 10 units are 0.001, so a cent is 100 units. The balance is already rounded to cents, so only
    // a zero balance passes this test.
    if ((units < 0 ? -units : units) < SettledUnits) {
        type.Clear();
        code.Clear();
        sub.Clear();
        return;
    }
    // Example: claim 1 is paid, BILL_PAT is off and claim 2 is open. The aging fields become type
    // I, level 2 and the code from INS2_CODE.
    const auto insurance = [&](int slot) {
        type.SetAsString(QStringLiteral("I"));
        level.SetAsString(QString::number(slot));
        code.SetAsString(Slot(bill, slot, "CODE").AsString());
    };
    const auto patient = [&] {
        type.SetAsString(QStringLiteral("P"));
        level.Clear();
        code.SetAsString(Field(bill, QStringLiteral("CLIENT")).AsString());
    };
    // The patient's own billing comes before the secondary and tertiary claims.
    if (ClaimOpen(bill, 1))
        insurance(1);
    else if (Field(bill, QStringLiteral("BILL_PAT")).AsBoolean())
        patient();
    else if (ClaimOpen(bill, 2))
        insurance(2);
    else if (ClaimOpen(bill, 3))
        insurance(3);
    else
        patient();
    sub.SetAsString(Field(bill, QStringLiteral("PATIENT")).AsString());
}

void CopyBillingFields(TTable &destination, TTable &source)
{
    for (const TFieldDef &def : destination.FieldDefs()) {
        if (!def.Name.startsWith(u"INS", Qt::CaseInsensitive))
            continue;
        // An INS field the source lacks is skipped and keeps its value in destination. The claim
        // fields below are looked up by Field instead, where a missing name throws.
        const TField from = source.FindField(def.Name);
        if (from.IsValid())
            Field(destination, def.Name).SetValue(from.Value());
    }
    for (const char *name : ClaimFields) {
        const QString fieldName = QLatin1String(name);
        Field(destination, fieldName).SetValue(Field(source, fieldName).Value());
    }
}

// Nothing is excluded, so a key or number field that both tables have is overwritten as well. The
// caller must set such fields again after the copy if destination is to keep its own.
void CopyMatchingFields(TTable &destination, TTable &source)
{
    for (const TFieldDef &def : destination.FieldDefs()) {
        const TField from = source.FindField(def.Name);
        if (from.IsValid())
            Field(destination, def.Name).SetValue(from.Value());
    }
}

void CopyPriorBillFields(TTable &destination, TTable &source)
{
    for (const TFieldDef &def : destination.FieldDefs()) {
        if (!def.Name.startsWith(u"INS", Qt::CaseInsensitive) || IsClaimState(def.Name))
            continue;
        const TField from = source.FindField(def.Name);
        if (from.IsValid())
            Field(destination, def.Name).SetValue(from.Value());
    }
    for (int n = 0; n < PriorClaimFieldCount; ++n) {
        const QString fieldName = QLatin1String(ClaimFields[n]);
        Field(destination, fieldName).SetValue(Field(source, fieldName).Value());
    }
    for (const char *name : PriorBillFields) {
        const QString fieldName = QLatin1String(name);
        Field(destination, fieldName).SetValue(Field(source, fieldName).Value());
    }
}

void GetPaymentCodeFlags(TTable &codes, const QString &code, TPaymentCodeFlags &flags)
{
    // Codes are often read standing on the code already.
    const bool standing = codes.HasRecord() && codes.IndexName() == u"CODE"
                          && codes.FieldByName(QStringLiteral("CODE")).AsString().trimmed()
                                 == code.trimmed();
    // When the cursor is elsewhere, the search leaves codes on index CODE and, if the code is
    // found, on its record. A caller that needs its old index or position must restore it.
    if (!standing) {
        if (codes.IndexName() != u"CODE")
            codes.SetIndexName(QStringLiteral("CODE"));
        if (!codes.FindKey({code.trimmed()}))
            return;
    }
    for (int slot = 1; slot <= 3; ++slot)
        if (Field(codes, QStringLiteral("INS%1_PMT").arg(slot)).AsBoolean())
            flags.Insurance[slot - 1] = true;
    if (Field(codes, QStringLiteral("PAT_STMT")).AsBoolean())
        flags.PatientStatement = true;
}

void MarkInsurancePaid(TTable &bill, const TPaymentCodeFlags &flags)
{
    for (int slot = 1; slot <= 3; ++slot)
        if (flags.Insurance[slot - 1] && Slot(bill, slot, "BILL").AsBoolean())
            Slot(bill, slot, "PAID").SetAsBoolean(true);
    if (!flags.PatientStatement)
        return;
    // PAID was set just above, so claims settled by this payment no longer count as open. With
    // claims 1 and 2 billed and only 1 flagged, claim 2 is still open and the patient is not
    // billed yet. A bill without billed claims passes straight through.
    for (int slot = 1; slot <= 3; ++slot)
        if (ClaimOpen(bill, slot))
            return;
    // Only an edit begun here is posted here. If the caller is already editing, its other changes
    // stay unposted until it posts them itself.
    const bool editing =
        bill.State() == TDataSetState::Edit || bill.State() == TDataSetState::Insert;
    if (!editing)
        bill.Edit();
    Field(bill, QStringLiteral("BILL_PAT")).SetAsBoolean(true);
    if (!editing)
        bill.Post();
}

QDate ParseYMDDate(const QString &text)
{
    // Each part is trimmed, so a month padded with a blank is accepted: "2024 315" reads as 2024,
    // 3 and 15. A text that is too short leaves an empty part, which throws.
    const auto part = [&](int from, int length) {
        bool ok = false;
        const int value = text.mid(from, length).trimmed().toInt(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value")
                                    .arg(text.mid(from, length)));
        return value;
    };
    return YMDToDate(part(0, 4) * 10000 + part(4, 2) * 100 + part(6, 2));
}

void InstallLedgerRules()
{
    SetInvoiceStatusRule(&UpdateInvoiceStatus);
    SetCopyBillingFieldsRule(&CopyBillingFields);
}

// 20 % of 12.50 is 125000 x 20 = 2500000, divided by 10000 gives 250 cents. A percent of 1.5 has
// 15 units at scale 1, so the divisor grows to 100000. The product is taken in 128 bits because it
// can exceed 64.
TMoney MoneyPercent(TMoney amount, const TDecimal &percent)
{
    // units x percent / (10^scale x 100) is cents x 100: one division to whole cents.
    const __int128 product = __int128(amount.Units()) * percent.Units();
    __int128 divisor = 100 * TMoney::UnitsPerCent;
    for (int i = 0; i < percent.Scale(); ++i)
        divisor *= 10;
    __int128 quotient = product / divisor;
    const __int128 remainder = product % divisor;
    const __int128 twice = (remainder < 0 ? -remainder : remainder) * 2;
    // 10 % of 0.25 is 2.5 cents and stays at the even 2; 10 % of 0.35 is 3.5 and goes to 4.
    // Division truncates toward zero, so a negative amount is stepped down instead: -3.5 becomes
    // -4.
    if (twice > divisor || (twice == divisor && quotient % 2 != 0))
        quotient += product < 0 ? -1 : 1;
    return TMoney::FromCents(qint64(quotient));
}
