/*
 * Carries out the checks and field changes that surround saving a guarantor, deleting one and
 * copying its address to patients. Refusals travel back as text for the caller to show. Lookups
 * that decide a deletion run on a private cursor, so the shared Patient table does not move, and a
 * permitted deletion is handed on to DeleteContactRecord. The address copy differs: it walks the
 * shared Patient table itself, and therefore has to drop its range and return to tag CODE on every
 * way out.
 */
#include "patients/guarantorrules.h"

#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "patients/addressrules.h"
#include "patients/patientrules.h"

#include <memory>

namespace {

QString Text(TTable &table, const char *field)
{
    return table.FieldByName(QLatin1String(field)).AsString();
}

// A cursor of its own, unfiltered: rows hidden for the handheld still own their codes.
std::unique_ptr<TTable> PrivateCursor(const TTable &shared, const QString &tag)
{
    auto cursor = std::make_unique<TTable>();
    CloneTableSettings(*cursor, shared);
    cursor->SetIndexName(tag);
    cursor->Open();
    return cursor;
}

// The temporary cursor lives until FindKey has answered and is then destroyed, so a lookup leaves
// no open table behind.
bool HasKey(const TTable &shared, const QString &tag, const QString &key)
{
    return PrivateCursor(shared, tag)->FindKey({key});
}

// One list serves both the reading of the guarantor's values and the writing to patients, so
// position i names the same field in both loops.
const char *const AddressFields[] = {"ADDRESS1", "ADDRESS2", "CITY", "STATE", "ZIP",
                                     "PHONE_HOME"};

} // namespace

void SetNewGuarantorDefaults(TTable &guarantor)
{
    AssignSyncKey(guarantor, *PracticeData().Contact);
    // ApplyGuarantorSaveRules turns only 0 into 2, so a row that starts at 1 still holds 1 when it
    // is first posted.
    guarantor.FieldByName(QStringLiteral("SYNC_STAT")).SetAsInteger(1);
    guarantor.FieldByName(QStringLiteral("INDIVIDUAL")).SetAsBoolean(true);
    guarantor.FieldByName(QStringLiteral("TYPE")).SetAsString(QStringLiteral("G"));
}

TGuarantorRefusal ApplyGuarantorSaveRules(TTable &guarantor)
{
    const TField syncStat = guarantor.FieldByName(QStringLiteral("SYNC_STAT"));
    if (syncStat.AsInteger() == 0)
        syncStat.SetAsInteger(2);

    if (guarantor.State() == TDataSetState::Insert) {
        switch (SettleNewContactCode(guarantor, true)) {
        case TNewContactCode::Settled:
            break;
        case TNewContactCode::Missing:
            return {MissingContactCode};
        case TNewContactCode::OnFile:
            return {ContactCodeOnFile};
        case TNewContactCode::IsPatient:
            return {ContactCodeIsPatient};
        }
    }

    // Only the length is tested: 123-45-6789 has eleven characters and passes, while 123456789 has
    // nine and is refused.
    if (guarantor.FieldByName(QStringLiteral("EMAIL_STMT")).AsBoolean()
        && Text(guarantor, "SS").trimmed().size() < 11)
        return {EmailNeedsSS, TGuarantorPage::Second};

    SetContactDerivedFields(guarantor);
    return {};
}

QString GuarantorReviewQuestion(const QString &firstName, const QString &lastName,
                                const QString &address1, const QString &sex,
                                bool birthDateBlank)
{
    QString blank;
    // Labels are appended in a fixed order; a blank first name and sex give "First Name : Sex : ".
    if (firstName.trimmed().isEmpty())
        blank += QStringLiteral("First Name : ");
    if (lastName.trimmed().isEmpty())
        blank += QStringLiteral("Last Name : ");
    if (address1.trimmed().isEmpty())
        blank += QStringLiteral("Address 1 : ");
    if (sex.trimmed().isEmpty())
        blank += QStringLiteral("Sex : ");
    if (birthDateBlank)
        blank += QStringLiteral("Birth Date : ");
    if (blank.isEmpty())
        return {};
    return QStringLiteral("Leaving these fields blank may cause electronic claims to be "
                          "rejected: \n")
           + blank + u'\n' + QStringLiteral("Would you like to review these fields before saving?");
}

QString GuarantorDeleteRefusal(const QString &code)
{
    const QString key = code.trimmed();
    // An empty answer means no refusal, so a blank code passes without a lookup.
    if (key.isEmpty())
        return {};
    return HasKey(*PracticeData().Patient, QStringLiteral("CLIENT"), key) ? GuarantorOfPatient
                                                                  : QString();
}

TDeleteResult DeleteGuarantorRecord(TTable &guarantor)
{
    if (!guarantor.Active() || !guarantor.HasRecord())
        return {};
    // A row still in insert skips the patient check and goes straight to DeleteContactRecord.
    if (guarantor.State() != TDataSetState::Insert) {
        // The guarantor's own refusal comes first: it says more than the address file's
        // guard, which would name the same patients.
        const QString refusal = GuarantorDeleteRefusal(Text(guarantor, "CODE"));
        if (!refusal.isEmpty()) {
            // A refused deletion also drops a pending edit: its unsaved changes are lost.
            if (guarantor.State() == TDataSetState::Edit)
                guarantor.Cancel();
            return {false, refusal};
        }
    }
    return DeleteContactRecord(guarantor);
}

TAddressUpdateResult UpdateGuarantorFamilyAddresses(TTable &guarantor)
{
    TAddressUpdateResult result;
    const QString account = Text(guarantor, "CODE").trimmed();
    if (account.isEmpty())
        return result;
    // The values are copied out before any patient is touched, so every patient receives the same
    // set.
    QList<QVariant> address;
    for (const char *field : AddressFields)
        address << guarantor.FieldByName(QLatin1String(field)).Value();

    TTable &patient = *PracticeData().Patient;
    // Shared by the normal and the exception path. A row still in edit or insert is cancelled
    // before the range and the tag change under it.
    const auto restore = [&patient] {
        if (patient.State() != TDataSetState::Browse)
            patient.Cancel();
        patient.CancelRange();
        patient.SetIndexName(QStringLiteral("CODE"));
    };
    try {
        patient.SetIndexName(QStringLiteral("CLIENT"));
        // The range applies to the current tag, so CLIENT has to be selected first.
        patient.SetRange({account}, {account});
        for (patient.First(); !patient.Eof(); patient.Next()) {
            // A range on text reaches every key that starts with the code.
            if (Text(patient, "CLIENT").trimmed() != account)
                continue;
            try {
                patient.Edit();
                for (int i = 0; i < int(std::size(AddressFields)); ++i)
                    patient.FieldByName(QLatin1String(AddressFields[i])).SetValue(address.at(i));
                patient.Post();
                // Counted after Post has returned, so a patient whose post throws appears in
                // NotUpdated and not in this number as well.
                ++result.Updated;
            } catch (const std::exception &) {
                // Held by another workstation, or refused by the patient's rules: it keeps
                // its address and the user is told which.
                if (patient.State() != TDataSetState::Browse)
                    patient.Cancel();
                // Gives, for example, "P100 - Ann Lee"; the outer trim removes the stray space
                // when either name is blank.
                result.NotUpdated << Text(patient, "CODE").trimmed() + QStringLiteral(" - ")
                                         + (Text(patient, "FIRSTNAME").trimmed() + u' '
                                            + Text(patient, "LASTNAME").trimmed())
                                               .trimmed();
            }
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return result;
}

// With today at 2024-05-10, 2031-03-02 becomes 1931-03-02. A date equal to today is kept, and an
// invalid one is returned unchanged.
QDate PastBirthDate(const QDate &birthDate, const QDate &today)
{
    if (birthDate.isValid() && birthDate > today)
        return SubtractCentury(birthDate);
    return birthDate;
}
