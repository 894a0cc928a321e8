/*
 * Rules for contact records: the kinds of contact, whether one may be deleted, how it is deleted,
 * and what is filled in and checked when it is saved. Lookups run on short-lived private cursors
 * cloned from the shared tables, so the shared tables keep their positions. On a save,
 * ApplyContactSaveRules settles the code of a new record first, then the derived fields, the photo
 * and the title; a returned message means the save is refused. On a delete, DeleteContactRecord
 * asks ContactDeleteRefusal before it touches a stored row.
 */
#include "patients/addressrules.h"
#include "patients/photorules.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/datasetrules.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/textroutines.h"
#include "patients/patientrules.h"

#include <memory>

namespace {

// A cursor of its own over a shared table, without the shared table's filter: rows kept
// for the handheld still hold their codes, and the shared tables are not moved.
std::unique_ptr<TTable> PrivateCursor(const TTable &shared, const QString &tag)
{
    auto cursor = std::make_unique<TTable>();
    CloneTableSettings(*cursor, shared);
    // The index chosen here decides what FindKey compares, so the key values passed later must
    // follow the field order of this tag.
    cursor->SetIndexName(tag);
    cursor->Open();
    return cursor;
}

QString Text(const TTable &table, const char *field)
{
    // The cast is there only to call FieldByName; the record is read, not changed.
    return const_cast<TTable &>(table).FieldByName(QLatin1String(field)).AsString();
}

// The temporary cursor lives until the end of the statement, so each call opens a table of its own
// and closes it again.
bool HasKey(const TTable &shared, const QString &tag, const QVariantList &key)
{
    return PrivateCursor(shared, tag)->FindKey(key);
}

} // namespace

const QList<TContactKind> &ContactKinds()
{
    // The order matters: ContactKindIndex returns positions in this list, so moving an entry
    // changes the index of its kind.
    static const QList<TContactKind> kinds = {
        {u'G', QStringLiteral("Guarantor")},        {u'C', QStringLiteral("Contact/Individual")},
        {u'B', QStringLiteral("Business")},         {u'I', QStringLiteral("Insurance Company")},
        {u'P', QStringLiteral("Physician")},        {u'A', QStringLiteral("Attorney")},
        {u'S', QStringLiteral("School")},           {u'F', QStringLiteral("Facility")},
        {u'L', QStringLiteral("Location")},         {u'R', QStringLiteral("Pharmacy")},
        {u'D', QStringLiteral("Lab")},
    };
    return kinds;
}

int ContactKindIndex(const QString &letter)
{
    // Case and surrounding blanks don't count: " p " becomes "P" and gives 4. Empty text, longer
    // text and unknown letters give -1.
    const QString key = letter.trimmed().toUpper();
    if (key.size() != 1)
        return -1;
    const QList<TContactKind> &kinds = ContactKinds();
    for (int i = 0; i < kinds.size(); ++i)
        if (kinds[i].Letter == key.at(0))
            return i;
    return -1;
}

// Returns an empty string when nothing refers to the contact, else the message for the first use
// found. The order of the checks therefore decides which role the user reads when there are
// several.
QString ContactDeleteRefusal(const QString &code)
{
    TFileForm &data = PracticeData();
    const QString key = code.trimmed();
    if (key.isEmpty())
        return {};
    const auto assigned = [](const char *role, const char *verb) {
        return QStringLiteral("This record has already been assigned as a patient %1 and cannot "
                              "be %2.")
            .arg(QLatin1String(role), QLatin1String(verb));
    };
    // The messages keep the wording users know, spelling included.
    const char *const deteted = "deteted";
    const char *const deleted = "deleted";

    if (HasKey(*data.Patient, QStringLiteral("CLIENT"), {key}))
        return assigned("guarantor", deteted);
    // A contact may be in use on an invoice or estimate without being on a patient, so all three
    // tables are searched, each under its three insurance indexes and then its facility index.
    for (TTable *table : {data.Patient, data.Invoice, data.Estimate}) {
        for (const char *tag : {"INSURANCE1", "INSURANCE2", "INSURANCE3"})
            if (HasKey(*table, QLatin1String(tag), {key}))
                return assigned("insurance", deleted);
        if (HasKey(*table, QStringLiteral("FACILITY"), {key}))
            return assigned("facility", deteted);
    }
    if (HasKey(*data.Patient, QStringLiteral("EMPLOYER"), {key}))
        return assigned("employer", deteted);
    if (HasKey(*data.Patient, QStringLiteral("ATTORNEY"), {key}))
        return assigned("attorney", deteted);
    if (HasKey(*data.Patient, QStringLiteral("SCHOOL"), {key}))
        return assigned("school", deteted);
    // A referral of type "P" names a patient, not a contact.
    auto referral = PrivateCursor(*data.Patient, QStringLiteral("REFERRAL"));
    // The index key starts with the referral type, so one lookup can't cover all types; the same
    // cursor is reused for each.
    for (const char *type : {"", "D", "O"})
        if (referral->FindKey({QLatin1String(type), key}))
            return assigned("referral", deleted);
    return {};
}

TDeleteResult DeleteContactRecord(TTable &contact)
{
    if (!contact.Active() || !contact.HasRecord())
        return {};
    try {
        // A record still being inserted was never stored, so cancelling it is the whole deletion
        // and no reference check is needed.
        if (contact.State() == TDataSetState::Insert) {
            contact.Cancel();
            return {true, {}};
        }
        // Dropping the pending edit first makes the check below use the stored code, not one typed
        // but not saved.
        if (contact.State() == TDataSetState::Edit)
            contact.Cancel();
        if (QString refusal = ContactDeleteRefusal(Text(contact, "CODE")); !refusal.isEmpty())
            return {false, refusal};
        // A row with a nonzero PILOT_ID stays in the table and is only marked with PILOT_STAT 2;
        // other rows are really deleted.
        if (contact.FieldByName(QStringLiteral("PILOT_ID")).AsInteger() != 0) {
            contact.Edit();
            contact.FieldByName(QStringLiteral("PILOT_STAT")).SetAsInteger(2);
            contact.Post();
            contact.Refresh();
            // The row is hidden from now on: a filtered cursor steps past it.
            if (contact.Filtered()
                && contact.FieldByName(QStringLiteral("PILOT_STAT")).AsInteger() == 2) {
                contact.Next();
                // If the hidden row was the last one, Next runs off the end, and Last brings the
                // cursor back to a visible row.
                if (contact.Eof())
                    contact.Last();
            }
        } else {
            contact.Delete();
        }
    } catch (const EAbort &) {
        // An abort ends the deletion without an error text, unlike the database errors below.
        return {};
    } catch (const EDatabaseError &error) {
        // A failed Post can leave the row in edit state; cancelling returns the cursor to browsing
        // before the error is reported.
        if (contact.State() != TDataSetState::Browse)
            contact.Cancel();
        return {false, error.Message()};
    }
    return {true, {}};
}

QString ContactFullName(bool individual, const QString &lastName, const QString &firstName,
                        const QString &middle, const QString &company)
{
    if (!individual)
        return company;
    // "Smith", "Ann" and an empty middle name give "Smith, Ann"; the trim removes the blank left
    // by the missing middle name.
    return (lastName + QStringLiteral(", ") + firstName + u' ' + middle).trimmed();
}

bool ContactHasNameOrCompany(const TTable &contact)
{
    return !Text(contact, "LASTNAME").trimmed().isEmpty()
           || !Text(contact, "COMPANY").trimmed().isEmpty();
}

void SetNewContactDefaults(TTable &contact)
{
    // ApplyContactSaveRules changes only a 0 here, so a new record keeps its 1 through the first
    // save.
    contact.FieldByName(QStringLiteral("SYNC_STAT")).SetAsInteger(1);
    contact.FieldByName(QStringLiteral("INDIVIDUAL")).SetAsBoolean(true);
    AssignSyncKey(contact, *PracticeData().Contact);
}

void SetContactDerivedFields(TTable &contact)
{
    // With both names filled, the stored choice stands. A blank last name makes it a company, and
    // a blank company makes it an individual; the company test runs last and so wins when both are
    // blank. FULLNAME is built afterwards because it depends on the result.
    const TField individual = contact.FieldByName(QStringLiteral("INDIVIDUAL"));
    if (Text(contact, "LASTNAME").trimmed().isEmpty())
        individual.SetAsBoolean(false);
    if (Text(contact, "COMPANY").trimmed().isEmpty())
        individual.SetAsBoolean(true);
    contact.FieldByName(QStringLiteral("FULLNAME"))
        .SetAsString(ContactFullName(individual.AsBoolean(), Text(contact, "LASTNAME"),
                                     Text(contact, "FIRSTNAME"), Text(contact, "MIDDLE"),
                                     Text(contact, "COMPANY")));

    const TField pilotStat = contact.FieldByName(QStringLiteral("PILOT_STAT"));
    // The deletion mark 2 must survive a post, since DeleteContactRecord sets it by posting; any
    // other value becomes 1.
    if (pilotStat.AsInteger() != 2)
        pilotStat.SetAsInteger(1);

    PracticeData().UpdateZipCodes(contact);
}

TNewContactCode SettleNewContactCode(TTable &contact, bool upperCase)
{
    TFileForm &data = PracticeData();
    const TField code = contact.FieldByName(QStringLiteral("CODE"));
    const QString typed = code.AsString().trimmed();
    code.SetAsString(upperCase ? typed.toUpper() : typed);
    // Without a typed code, one is made from the last name, or from the company if there is no
    // last name. It goes through the same checks as a typed code.
    if (code.AsString().isEmpty()) {
        const QString last = Text(contact, "LASTNAME").trimmed();
        const QString name = last.isEmpty() ? Text(contact, "COMPANY").trimmed() : last;
        code.SetAsString(NewClientCode(name, ContactTableNumber).trimmed());
    }
    const QString newCode = code.AsString();
    if (newCode.isEmpty())
        return TNewContactCode::Missing;
    // Rows hidden for the handheld still own their codes.
    if (HasKey(*data.Contact, QStringLiteral("CODE"), {newCode}))
        return TNewContactCode::OnFile;
    // Contacts and patients may not share a code, so the patient file is searched too.
    if (HasKey(*data.Patient, QStringLiteral("CODE"), {newCode}))
        return TNewContactCode::IsPatient;
    return TNewContactCode::Settled;
}

TContactSaveResult ApplyContactSaveRules(TTable &contact)
{
    const TField syncStat = contact.FieldByName(QStringLiteral("SYNC_STAT"));
    // Only 0 turns into 2; other values stay as they are.
    if (syncStat.AsInteger() == 0)
        syncStat.SetAsInteger(2);

    // Only a new record has its code settled; an existing one is not tested, as it would find
    // itself on file. The code keeps its typed case here.
    if (contact.State() == TDataSetState::Insert) {
        switch (SettleNewContactCode(contact, false)) {
        case TNewContactCode::Settled:
            break;
        case TNewContactCode::Missing:
            return {QStringLiteral("Missing contact code.")};
        case TNewContactCode::OnFile:
            return {QStringLiteral("Contact code already on file.")};
        case TNewContactCode::IsPatient:
            return {QStringLiteral("Contact code already used in the patient file.")};
        }
    }

    SetContactDerivedFields(contact);
    ReducePhoto(contact);

    const TField title = contact.FieldByName(QStringLiteral("TITLE"));
    // A title the user entered is kept; only a blank one is filled from the names.
    if (title.AsString().trimmed().isEmpty())
        title.SetAsString(Text(contact, "FIRSTNAME") + u' ' + Text(contact, "MIDDLE") + u' '
                          + Text(contact, "LASTNAME"));
    return {};
}

QList<TContactCustomFieldDef> ReadContactCustomFieldDefs()
{
    // The list always has 20 entries; those without a definition keep an empty caption.
    QList<TContactCustomFieldDef> defs(20);
    auto cursor = PrivateCursor(*PracticeData().CustomFields, QStringLiteral("ITEM"));
    // If item 1 is absent, the cursor goes to the nearest key instead, which may belong to another
    // file; the FILE test in the loop catches that.
    if (!cursor->FindKey({QStringLiteral("CONTACT"), 1}))
        cursor->FindNearest({QStringLiteral("CONTACT"), 1});
    for (int i = 0; i < 20 && !cursor->Eof() && cursor->HasRecord(); ++i) {
        if (Text(*cursor, "FILE").trimmed() != u"CONTACT")
            break;
        TContactCustomFieldDef &def = defs[i];
        def.Caption = Text(*cursor, "DESC").trimmed();
        def.Type = Text(*cursor, "TYPE");
        // A blank type becomes one space, so the type of a definition read here is never empty.
        if (def.Type.isEmpty())
            def.Type = QStringLiteral(" ");
        def.Decimals = int(cursor->FieldByName(QStringLiteral("DECIMALS")).AsInteger());
        cursor->Next();
    }
    return defs;
}

int CountContactCustomFields(const QList<TContactCustomFieldDef> &defs)
{
    // Counting stops at the first blank caption: "A", "B", "", "D" gives 2.
    int count = 0;
    while (count < defs.size() && count < 20 && !defs[count].Caption.trimmed().isEmpty())
        ++count;
    return count;
}

