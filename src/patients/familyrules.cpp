/*
 * Reads a family, spreads one member's address over it, and fills new patient and relationship
 * rows from its members. The account code in CLIENT ties a family together; it is trimmed first,
 * and a blank one ends the family walks before they start. Reading goes through private cursors
 * from OpenCursor, narrowed by RangeOn and checked by Matches. UpdateFamilyAddresses instead moves
 * and posts the shared Contact and Patient tables, so it has to put their ranges and index tags
 * back. The functions that fill a new row leave posting it to their caller, whereas
 * AddFamilyRelations posts its own rows.
 */
#include "patients/familyrules.h"
#include "patients/patientrules.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/messagedlg.h"
#include "framework/moneytext.h"
#include "patients/insurancerules.h"

namespace {

QString Tr(const char *text) { return TranslateText(QLatin1String(text)); }

QString Text(TTable &table, const char *field)
{
    // The text comes as the field gives it, blanks included, so callers trim it before comparing.
    return table.FieldByName(QLatin1String(field)).AsString();
}

// A cursor of its own on a practice table (its filter as the shared table has it), so
// reading a family leaves the shared tables where their windows put them.
void OpenCursor(TTable &cursor, const TTable &source, const QString &tag)
{
    CloneTableSettings(cursor, source);
    cursor.SetFilter(source.Filter());
    cursor.SetFiltered(source.Filtered());
    // The tag decides what FindKey and SetRange search on: CODE for looking up one person, CLIENT
    // for walking an account.
    cursor.SetIndexName(tag);
    cursor.Open();
}

// Ranges of text keys reach every key that starts with the bound, so each row is checked
// for the exact value as well. The exact value's rows come first (keys are padded with
// blanks), so a walk ends at the first row that differs: family "1" does not read the
// thousands of accounts "10" to "19999".
void RangeOn(TTable &table, const QString &value)
{
    table.SetRange({value}, {value});
    table.First();
}

bool Matches(TTable &table, const char *field, const QString &value)
{
    // Only the field is trimmed here; value must arrive trimmed, or no row matches.
    return Text(table, field).trimmed() == value;
}

QString PersonName(TTable &table)
{
    // The outer trim removes the joining blank when one of the two names is missing.
    return (Text(table, "FIRSTNAME").trimmed() + u' ' + Text(table, "LASTNAME").trimmed())
        .trimmed();
}

// The order matters: UpdateFamilyAddresses collects the values in this order and UpdateRange
// writes them back by position. A field added here must exist in both Contact and Patient.
const char *const AddressFields[] = {"ADDRESS1", "ADDRESS2", "CITY", "STATE", "ZIP",
                                     "PHONE_HOME"};

} // namespace

QString FamilyAgeText(const QDate &birthDate, const QDate &today)
{
    // The family list leaves the age out rather than show "0 Days" for a missing date.
    return birthDate.isValid() ? PatientAgeText(birthDate, today) : QString();
}

QString SexText(const QString &sex)
{
    // The comparison is case-sensitive, so "m" gives an empty text just as an unknown value does.
    const QString trimmed = sex.trimmed();
    if (trimmed == u"M")
        return Tr("Male");
    if (trimmed == u"F")
        return Tr("Female");
    return {};
}

namespace {

// Serves rows of Contact and of Patient alike, so the fields read for both must exist in both
// tables. BALANCE is read for patients only.
TFamilyMember MemberOf(TTable &row, bool guarantor, const QDate &today)
{
    TFamilyMember member;
    member.Guarantor = guarantor;
    member.Code = Text(row, "CODE");
    // "Smith", "Ann" and "B" give "Smith, Ann B"; without a middle initial the trim drops the
    // blank left at the end.
    member.Name = (Text(row, "LASTNAME") + QStringLiteral(", ") + Text(row, "FIRSTNAME")
                   + u' ' + Text(row, "MIDDLE"))
                      .trimmed();
    member.RecordType = guarantor ? Tr("Guarantor") : Tr("Patient");
    const QDate birth = row.FieldByName(QStringLiteral("BIRTHDATE")).AsDate();
    member.BirthDate = birth.isValid() ? DateToShortText(birth) : QString();
    member.Age = FamilyAgeText(birth, today);
    member.Sex = SexText(Text(row, "SEX"));
    member.Balance = MoneyText(guarantor ? TMoney()
                                         : row.FieldByName(QStringLiteral("BALANCE")).AsMoney());
    return member;
}

} // namespace

QList<TFamilyMember> ReadFamily(const QString &clientType, const QString &client,
                                const QDate &today)
{
    QList<TFamilyMember> family;
    // Without the check for a blank account, Matches would accept the patients whose CLIENT is
    // blank and show them as one family.
    const QString account = client.trimmed();
    if (account.isEmpty())
        return family;
    if (clientType.trimmed() == u"G") {
        TTable contact;
        OpenCursor(contact, *FileForm->Contact, QStringLiteral("CODE"));
        // When no contact is found the list simply begins with the patients.
        if (contact.FindKey({account}))
            family.append(MemberOf(contact, true, today));
    }
    TTable patient;
    OpenCursor(patient, *FileForm->Patient, QStringLiteral("CLIENT"));
    RangeOn(patient, account);
    // Ending at the first row that differs relies on the CLIENT tag chosen above, which puts the
    // exact account first.
    for (; !patient.Eof() && Matches(patient, "CLIENT", account); patient.Next())
        family.append(MemberOf(patient, false, today));
    return family;
}

namespace {

// Gives every row of the table's range, other than the patient itself, the address; a row
// that cannot be changed is cancelled and named in the result.
void UpdateRange(TTable &table, const char *keyField, const QString &key,
                 const QString &patientCode, const QList<QVariant> &address,
                 TAddressUpdateResult &result)
{
    RangeOn(table, key);
    // The walk edits the rows it stands on. That works because the address fields include neither
    // CODE nor CLIENT, so writing them does not change a row's place in the range.
    for (; !table.Eof() && Matches(table, keyField, key); table.Next()) {
        // The patient the address comes from already has it. In Contact the same test passes over
        // a contact that carries the patient's code.
        if (Matches(table, "CODE", patientCode))
            continue;
        try {
            table.Edit();
            for (int i = 0; i < int(std::size(AddressFields)); ++i)
                table.FieldByName(QLatin1String(AddressFields[i])).SetValue(address.at(i));
            table.Post();
            ++result.Updated;
        } catch (const EDatabaseError &) {
            // The failure may come from Edit, with nothing to cancel, or from a later step, with
            // the row still in edit. The row has to leave edit before the walk can go on to the
            // next one.
            if (table.State() != TDataSetState::Browse)
                table.Cancel();
            result.NotUpdated << Text(table, "CODE").trimmed() + QStringLiteral(" - ")
                                     + PersonName(table);
        } catch (const EAbort &) {
            // An abort raised while a row is changed is handled like a database error: it costs
            // that one row, is reported, and the rest of the family is still updated.
            if (table.State() != TDataSetState::Browse)
                table.Cancel();
            result.NotUpdated << Text(table, "CODE").trimmed() + QStringLiteral(" - ")
                                     + PersonName(table);
        }
    }
    // Any exception not caught above skips this line, which is why the caller cancels the range of
    // Patient itself.
    table.CancelRange();
}

} // namespace

TAddressUpdateResult UpdateFamilyAddresses(TTable &source)
{
    TAddressUpdateResult result;
    const QString code = Text(source, "CODE").trimmed();
    const QString account = Text(source, "CLIENT").trimmed();
    // A blank account would make every patient without a responsible party count as family and
    // overwrite their addresses.
    if (account.isEmpty())
        return result;
    // The values are taken before any table moves. If source is the shared Patient table, the walk
    // below leaves the row they came from.
    QList<QVariant> address;
    for (const char *field : AddressFields)
        address << source.FieldByName(QLatin1String(field)).Value();

    TTable &contact = *FileForm->Contact;
    const QString contactTag = contact.IndexName();
    contact.SetIndexName(QStringLiteral("CODE"));
    // The account is looked up as a contact's CODE whatever the client kind is; when no contact
    // has that code, the range yields nothing.
    UpdateRange(contact, "CODE", account, code, address, result);
    contact.SetIndexName(contactTag);

    TTable &patient = *FileForm->Patient;
    patient.SetIndexName(QStringLiteral("CLIENT"));
    try {
        UpdateRange(patient, "CLIENT", account, code, address, result);
    } catch (...) {
        // The range goes first and the tag after it, as on the normal way out, so that the shared
        // table is not left narrowed to one family when the exception goes on.
        patient.CancelRange();
        patient.SetIndexName(QStringLiteral("CODE"));
        throw;
    }
    patient.SetIndexName(QStringLiteral("CODE"));
    return result;
}

QString UpdateAddressQuestion(const QString &firstName, const QString &lastName)
{
    return QStringLiteral("Update all addresses from this family to be the same as ")
           + firstName.trimmed() + u' ' + lastName.trimmed() + u'?';
}

QString AddressUpdateReport(const TAddressUpdateResult &result)
{
    if (result.NotUpdated.isEmpty())
        return {};
    return QStringLiteral("These family members were not updated because they are in use on "
                          "another workstation:\n")
           + result.NotUpdated.join(u'\n');
}

void CopyNewMemberFields(TTable &member, TTable &newRow)
{
    const auto copy = [&](const QString &field) {
        newRow.FieldByName(field).SetValue(member.FieldByName(field).Value());
    };
    const QString memberCode = Text(member, "CODE").trimmed();
    // Copied first, then replaced below when the member pays for itself. A member "1001" of kind
    // "S" or blank gives CLIENT "1001" and kind "P"; a member of kind "G" hands on its own CLIENT
    // and "G" unchanged.
    copy(QStringLiteral("CLIENT"));
    const QString kind = Text(member, "CLIENTTYPE").trimmed();
    newRow.FieldByName(QStringLiteral("CLIENTTYPE"))
        .SetAsString(kind == u"S" || kind.isEmpty() ? QStringLiteral("P") : kind);
    if (kind == u"S" || kind.isEmpty())
        newRow.FieldByName(QStringLiteral("CLIENT")).SetAsString(memberCode);
    for (const char *field : {"LASTNAME", "ADDRESS1", "ADDRESS2", "CITY", "STATE", "ZIP",
                              "PHONE_HOME"})
        copy(QLatin1String(field));
    for (int slot = 1; slot <= InsuranceSlotCount; ++slot) {
        // GUAR is copied for every slot here and replaced further down where the member is its own
        // insured, so this loop must stay ahead of that step.
        for (const char *suffix : {"CODE", "GUAR", "NAME", "ID", "GROUP"})
            copy(SlotField(slot, suffix));
        // The buffer behind qPrintable lives only until the end of the full expression, so it is
        // passed straight on and must not be kept in a pointer.
        const QString insuredKind = Text(member, qPrintable(SlotField(slot, "GTYPE"))).trimmed();
        const bool hasCompany = !Text(member, qPrintable(SlotField(slot, "CODE"))).trimmed()
                                     .isEmpty();
        // For member "1001" with a company in the slot and GTYPE "S" or blank, the new row gets
        // GTYPE "P" and GUAR "1001". A slot without a company keeps the GTYPE the new row already
        // has.
        if (hasCompany && (insuredKind == u"S" || insuredKind.isEmpty())) {
            newRow.FieldByName(SlotField(slot, "GTYPE")).SetAsString(QStringLiteral("P"));
            newRow.FieldByName(SlotField(slot, "GUAR")).SetAsString(memberCode);
        } else if (hasCompany) {
            newRow.FieldByName(SlotField(slot, "GTYPE")).SetAsString(insuredKind);
        }
        QString relation = QStringLiteral("O");
        if (hasCompany) {
            // A new member is taken as a child of the insured, as the member's brothers and
            // sisters stand where the member is a child (or another relation) itself.
            const QString memberRelation =
                Text(member, qPrintable(SlotField(slot, "GREL"))).trimmed();
            // Only "P" and "O" are taken over; anything else in the member's GREL, blank included,
            // becomes "P".
            relation = memberRelation == u"P" || memberRelation == u"O" ? memberRelation
                                                                        : QStringLiteral("P");
            // The practice takes assignment on the cover, not on one person under it.
            if (member.FieldByName(SlotField(slot, "ASSGN")).AsBoolean())
                newRow.FieldByName(SlotField(slot, "ASSGN")).SetAsBoolean(true);
        }
        newRow.FieldByName(SlotField(slot, "GREL")).SetAsString(relation);
    }
    // The signatures on file are the family's (a parent signs for a child); a box the
    // member has not ticked leaves the practice's default.
    for (const auto &[flag, date] :
         {std::pair{"SIG_INFO", "INFO_DATE"}, std::pair{"SIG_ASSIGN", "ASSIGNDATE"}}) {
        // The flag and its date travel as a pair, so a date is never copied without its tick.
        if (!member.FieldByName(QLatin1String(flag)).AsBoolean())
            continue;
        newRow.FieldByName(QLatin1String(flag)).SetAsBoolean(true);
        copy(QLatin1String(date));
    }
}

QString RelationFullName(const QString &firstName, const QString &middle,
                         const QString &lastName)
{
    // "Ann", "B" and "Smith" give "Ann B. Smith"; without the middle initial, "Ann Smith".
    QString name = firstName.trimmed() + u' ';
    if (!middle.trimmed().isEmpty())
        name += middle.trimmed() + QStringLiteral(". ");
    return name + lastName.trimmed();
}

QString RelationSelection(const QString &fullName, const QString &relation)
{
    // A relationship of blanks only counts as none, so no empty brackets appear after the name.
    const QString trimmed = relation.trimmed();
    if (trimmed.isEmpty())
        return fullName;
    return fullName + QStringLiteral(" (") + trimmed + u')';
}

namespace {

void CopyPerson(TTable &from, TTable &relation)
{
    // The caller must have relation in insert or edit and post it afterwards. Contact and Patient
    // both serve as from.
    for (const char *field : {"FIRSTNAME", "LASTNAME", "MIDDLE", "ADDRESS1", "ADDRESS2", "CITY",
                              "STATE", "ZIP"})
        relation.FieldByName(QLatin1String(field))
            .SetValue(from.FieldByName(QLatin1String(field)).Value());
    // Outside the loop because the home phone has a different field name on each side.
    relation.FieldByName(QStringLiteral("PHONE"))
        .SetValue(from.FieldByName(QStringLiteral("PHONE_HOME")).Value());
}

} // namespace

void AddFamilyRelations(const QString &patientCode, const QString &clientCode,
                        const QString &clientType)
{
    const QString account = clientCode.trimmed();
    if (account.isEmpty())
        return;
    TTable relation;
    OpenCursor(relation, *FileForm->Relation, QStringLiteral("CODE"));
    // The lookup moves the relation cursor, so it may run only while no new row is pending. Both
    // uses below keep to that: each row is posted before the next lookup.
    const auto listed = [&relation](const QString &code) {
        return relation.FindKey({code});
    };

    // The kind is tested first, so Relation is searched for the guarantor only where the account
    // has one.
    if (clientType.trimmed() == u"G" && !listed(account)) {
        TTable contact;
        OpenCursor(contact, *FileForm->Contact, QStringLiteral("CODE"));
        if (contact.FindKey({account})) {
            relation.Append();
            relation.FieldByName(QStringLiteral("CODE")).SetAsString(Text(contact, "CODE"));
            relation.FieldByName(QStringLiteral("CODETYPE")).SetAsString(QStringLiteral("G"));
            relation.FieldByName(QStringLiteral("CLIENT")).SetAsString(account);
            CopyPerson(contact, relation);
            relation.Post();
        }
    }

    TTable patient;
    OpenCursor(patient, *FileForm->Patient, QStringLiteral("CLIENT"));
    RangeOn(patient, account);
    // This walk runs to the end of the range and passes over rows of other accounts, where
    // ReadFamily stops at the first of them.
    for (; !patient.Eof(); patient.Next()) {
        const QString code = Text(patient, "CODE").trimmed();
        // The lookup comes last because it searches a table, while the first two tests only look
        // at the current row. It also finds rows posted earlier in this loop, so a code is added
        // once.
        if (!Matches(patient, "CLIENT", account) || code == patientCode.trimmed()
            || listed(code))
            continue;
        relation.Append();
        relation.FieldByName(QStringLiteral("CODE")).SetAsString(code);
        relation.FieldByName(QStringLiteral("CODETYPE")).SetAsString(QStringLiteral("P"));
        relation.FieldByName(QStringLiteral("CLIENT")).SetAsString(Text(patient, "CLIENT"));
        CopyPerson(patient, relation);
        relation.Post();
    }
}

void NewRelationDefaults(TTable &relation, const QString &patientCode,
                         const QString &clientCode)
{
    // Set before the lookup, so the row belongs to the account even when the patient is not found
    // and the address stays empty.
    relation.FieldByName(QStringLiteral("CLIENT")).SetAsString(clientCode.trimmed());
    TTable patient;
    OpenCursor(patient, *FileForm->Patient, QStringLiteral("CODE"));
    // A new patient may not have a code yet; a blank one is not searched for.
    if (patientCode.trimmed().isEmpty() || !patient.FindKey({patientCode.trimmed()}))
        return;
    for (const char *field : {"ADDRESS1", "ADDRESS2", "CITY", "STATE", "ZIP"})
        relation.FieldByName(QLatin1String(field))
            .SetValue(patient.FieldByName(QLatin1String(field)).Value());
    relation.FieldByName(QStringLiteral("PHONE"))
        .SetValue(patient.FieldByName(QStringLiteral("PHONE_HOME")).Value());
}
