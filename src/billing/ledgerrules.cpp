#include "billing/ledgerrules.h"

#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"

namespace {

// An amount this small is a rounding remainder: the bill is settled.
constexpr qint64 SettledUnits = 10; // 0.001

TField Field(TTable &table, const QString &name)
{
    return table.FieldByName(name);
}

TField Slot(TTable &table, int slot, const char *suffix)
{
    return table.FieldByName(QStringLiteral("INS%1_").arg(slot) + QLatin1String(suffix));
}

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

} // namespace

void UpdateInvoiceStatus(TTable &bill)
{
    const TMoney balance = (Field(bill, QStringLiteral("TAX")).AsMoney()
                            + Field(bill, QStringLiteral("CHARGES")).AsMoney()
                            + Field(bill, QStringLiteral("PAYMENTS")).AsMoney())
                               .RoundedToCents();
    Field(bill, QStringLiteral("BALANCE")).SetAsMoney(balance);

    bool pending = false;
    for (int slot = 1; slot <= 3; ++slot) {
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
            Slot(bill, slot, "BILL").SetAsBoolean(false);
            Slot(bill, slot, "RESUB").SetAsBoolean(false);
        }
    }

    const TField type = Field(bill, QStringLiteral("AGING_TYPE"));
    const TField level = Field(bill, QStringLiteral("AGING_INS"));
    const TField code = Field(bill, QStringLiteral("AGING_CODE"));
    const TField sub = Field(bill, QStringLiteral("AGING_SUB"));
    const qint64 units = balance.Units();
    if ((units < 0 ? -units : units) < SettledUnits) {
        type.Clear();
        code.Clear();
        sub.Clear();
        return;
    }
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
        const TField from = source.FindField(def.Name);
        if (from.IsValid())
            Field(destination, def.Name).SetValue(from.Value());
    }
    for (const char *name : ClaimFields) {
        const QString fieldName = QLatin1String(name);
        Field(destination, fieldName).SetValue(Field(source, fieldName).Value());
    }
}

void CopyMatchingFields(TTable &destination, TTable &source)
{
    for (const TFieldDef &def : destination.FieldDefs()) {
        const TField from = source.FindField(def.Name);
        if (from.IsValid())
            Field(destination, def.Name).SetValue(from.Value());
    }
}

void InstallLedgerRules()
{
    SetInvoiceStatusRule(&UpdateInvoiceStatus);
}
