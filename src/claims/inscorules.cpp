/*
 * Holds the rules for an insurance company's contact record: its claim types, a new row's
 * defaults, the checks before a save, the payer ID warning and deletion. The functions work on the
 * caller's table at its current row, and the save rules change fields without posting, which is
 * left to the caller. Refusals and warnings come back as text, an empty string meaning there is
 * nothing to tell.
 */
#include "claims/inscorules.h"

#include "claims/claimcompleteness.h"
#include "data/engine/table.h"
#include "patients/guarantorrules.h"

const QList<TClaimType> &ClaimTypes()
{
    // Built on the first call and kept, so the returned reference stays valid. ClaimTypeIndex
    // returns positions in this order, so moving an entry changes its index.
    static const QList<TClaimType> types = {
        {QStringLiteral("AP"), QStringLiteral("Auto Insurance Policy")},
        {QStringLiteral("C1"), QStringLiteral("Commercial")},
        {QStringLiteral("CP"), QStringLiteral("Medicare Conditionally Primary")},
        {QStringLiteral("GP"), QStringLiteral("Group Policy")},
        {QStringLiteral("HM"), QStringLiteral("Health Maintenance Organization")},
        {QStringLiteral("IP"), QStringLiteral("Individual Policy")},
        {QStringLiteral("LD"), QStringLiteral("Long Term Policy")},
        {QStringLiteral("LT"), QStringLiteral("Litigation")},
        {QStringLiteral("MB"), QStringLiteral("Medicare Part B")},
        {QStringLiteral("MC"), QStringLiteral("Medicaid")},
        {QStringLiteral("MI"), QStringLiteral("Medigap Part B")},
        {QStringLiteral("MP"), QStringLiteral("Medicare Primary")},
        {QStringLiteral("OT"), QStringLiteral("Other")},
        {QStringLiteral("PP"), QStringLiteral("Personal Payment")},
        {QStringLiteral("SP"), QStringLiteral("Supplemental Policy")},
    };
    return types;
}

int ClaimTypeIndex(const QString &code)
{
    // Case and outer blanks don't matter: " mc " becomes "MC" and gives 9. An empty or unknown
    // code gives -1.
    const QString key = code.trimmed().toUpper();
    const QList<TClaimType> &types = ClaimTypes();
    for (int i = 0; i < types.size(); ++i)
        if (types[i].Code == key)
            return i;
    return -1;
}

void SetNewInsCoDefaults(TTable &company)
{
    SetNewContactDefaults(company);
    // Set after the shared contact defaults, so "I" stands whatever they put in TYPE.
    company.FieldByName(QStringLiteral("TYPE")).SetAsString(QStringLiteral("I"));
}

QString ApplyInsCoSaveRules(TTable &company)
{
    const TField syncStat = company.FieldByName(QStringLiteral("SYNC_STAT"));
    if (syncStat.AsInteger() == 0)
        syncStat.SetAsInteger(2);
    // Only a new row has its code settled; a refusal returns before the derived fields are set.
    if (company.State() == TDataSetState::Insert) {
        switch (SettleNewContactCode(company, false)) {
        case TNewContactCode::Settled:
            break;
        case TNewContactCode::Missing:
            return MissingInsCoCode;
        case TNewContactCode::OnFile:
            return InsCoCodeOnFile;
        case TNewContactCode::IsPatient:
            return InsCoCodeIsPatient;
        }
    }
    SetContactDerivedFields(company);
    return {};
}

// Looks at EMC_ID1 alone, so another identifier doesn't silence the warning.
QString InsCoSavedWarning(TTable &company)
{
    // The same test the claim run refuses a claim by, so the warning comes exactly when it would.
    return HasAlphanumeric(company.FieldByName(QStringLiteral("EMC_ID1")).AsString())
               ? QString()
               : InsCoWithoutPayerId;
}

TDeleteResult DeleteInsCoRecord(TTable &company)
{
    // The same guard and delete as a guarantor's: a patient naming the code as guarantor
    // is told in those words, before the address file's guard names the other uses.
    return DeleteGuarantorRecord(company);
}
