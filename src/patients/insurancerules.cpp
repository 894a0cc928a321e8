/*
 * Turns the insurance fields of a patient row into captions and pick list entries, and checks and
 * writes edited values back. SlotField builds the field names of a slot, and TCodeLookup resolves
 * codes against the contact and patient tables. An insured passes through TypedInsured or
 * ChosenInsured, which settle the kind, before WriteInsured stores it and keeps the relationship
 * in step. The Champus functions form a similar chain of read, check and write. The writing
 * functions change the row but do not post it.
 */
#include "patients/insurancerules.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/messagedlg.h"
#include "framework/moneytext.h"

namespace {

// A look-up by code in a practice table: through the shared table when it is open, one
// statement that leaves it where its window put it; else through a cursor of its own on
// the tag. The patient file looks up a dozen names each time it shows a patient, and a
// cursor opened for each costs its open lock, a first window and the unlock as well.
class TCodeLookup
{
public:
    TCodeLookup(TTable &source, const QString &tag) : m_source(source), m_tag(tag) {}

    // Leaves the row found in m_row for Text. The reset comes first, so after a blank code or a
    // miss Text gives an empty string and not values of the previous row.
    bool Find(const QString &code)
    {
        m_row.reset();
        const QString key = code.trimmed();
        if (key.isEmpty())
            return false;
        // A closed source stays closed: a private table takes over its settings, uses the tag as
        // index and is kept for later calls on the same object.
        if (!m_source.Active()) {
            if (!m_own) {
                m_own = std::make_unique<TTable>();
                CloneTableSettings(*m_own, m_source);
                m_own->SetIndexName(m_tag);
                m_own->Open();
            }
            if (!m_own->FindKey({key}))
                return false;
            // Copied in field order, because Text picks a value by its field index.
            QVariantList values;
            for (int i = 0; i < m_own->FieldCount(); ++i)
                values << m_own->Fields(i).Value();
            m_row = values;
            return true;
        }
        m_row = m_source.LookupKey(m_tag, {key});
        return m_row.has_value();
    }

    QString Text(const char *field) const
    {
        const TTable &table = m_own ? *m_own : m_source;
        return m_row ? m_row->value(table.FieldIndex(QLatin1String(field))).toString() : QString();
    }

private:
    TTable &m_source; // not owned
    QString m_tag;
    std::unique_ptr<TTable> m_own;
    std::optional<QVariantList> m_row;
};

QString Tr(const char *text) { return TranslateText(QLatin1String(text)); }

} // namespace

QString SlotField(int slot, const char *suffix)
{
    return QStringLiteral("INS%1_%2").arg(slot).arg(QLatin1String(suffix));
}

// Case counts after trimming: "m" reads as Other, and so does an empty code.
QString RelationshipName(const QString &code)
{
    const QString trimmed = code.trimmed();
    if (trimmed == u"M")
        return Tr("Self");
    if (trimmed == u"S")
        return Tr("Spouse");
    // The patient is the insured's child; "Parent" would state the relation backwards.
    if (trimmed == u"P")
        return Tr("Child");
    return Tr("Other");
}

// The labels come from RelationshipName, so the list and the read-only captions agree; "O" gets
// its label from that function's last line.
QList<TCodeLabel> RelationshipItems()
{
    QList<TCodeLabel> items;
    for (const char *code : {"M", "S", "P", "O"})
        items.append({QLatin1String(code), RelationshipName(QLatin1String(code))});
    return items;
}

// List position and code part ways after "5": "7" is at position 6, "8" at 7 and "6" at 8. Convert
// with ItemIndexOfCode, not by number.
QList<TCodeLabel> InsuranceTypeItems()
{
    return {{"0", Tr("Medicare")},      {"1", Tr("Medicaid")},      {"2", Tr("Champus")},
            {"3", Tr("ChampVA")},       {"4", Tr("Medical Group")}, {"5", Tr("FECA")},
            {"7", Tr("BC/BS")},         {"8", Tr("Workers Comp.")}, {"6", Tr("Other Medical")}};
}

// The first item has an empty code, so an unset contract type is found at position 0 instead of
// giving -1.
QList<TCodeLabel> ContractTypeItems()
{
    return {{"", ""},
            {"02", Tr("Per Diem")},
            {"03", Tr("Variable Per Diem")},
            {"04", Tr("Flat")},
            {"05", Tr("Capitated")},
            {"06", Tr("Percent")},
            {"09", Tr("Other")}};
}

// Here the blank item is stored as "0"; an empty code matches no item and gives -1.
QList<TCodeLabel> SecondaryTypeItems()
{
    return {{"0", ""},
            {"12", Tr("Working Aged Beneficiary")},
            {"13", Tr("End Stage Renal Disease")},
            {"14", Tr("No Fault Insurance")},
            {"15", Tr("Workers Comp")},
            {"16", Tr("PHS")},
            {"41", Tr("Black Lung")},
            {"42", Tr("Veteran's Administration")},
            {"43", Tr("Disabled Beneficiary")},
            {"47", Tr("Other Liability Ins.")}};
}

int ItemIndexOfCode(const QList<TCodeLabel> &items, const QString &code)
{
    const QString trimmed = code.trimmed();
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).first == trimmed)
            return i;
    return -1;
}

QString InsuranceCompanyName(const QString &code)
{
    // A blank code returns before FileForm is used at all.
    if (code.trimmed().isEmpty())
        return {};
    TCodeLookup contact(*FileForm->Contact, QStringLiteral("CODE"));
    return contact.Find(code) ? contact.Text("COMPANY") : QString();
}

QString InsuredCaption(const QString &kind, const QString &code, bool *selfInsured)
{
    // Cleared first, so the flag is false on both lookup paths, even when the code is not on file.
    if (selfInsured)
        *selfInsured = false;
    const QString trimmedKind = kind.trimmed();
    if (trimmedKind == u"P") {
        TCodeLookup patient(*FileForm->Patient, QStringLiteral("CODE"));
        if (!patient.Find(code))
            return Tr("Invalid Guarantor Selected");
        return patient.Text("FIRSTNAME") + u' ' + patient.Text("LASTNAME") + QStringLiteral(" (Patient)");
    }
    if (trimmedKind == u"G") {
        TCodeLookup contact(*FileForm->Contact, QStringLiteral("CODE"));
        if (!contact.Find(code))
            return Tr("Invalid Guarantor Selected");
        return contact.Text("FIRSTNAME") + u' ' + contact.Text("LASTNAME") + QStringLiteral("(Guarantor)");
    }
    // Reached by any kind but "P" and "G", an empty one included.
    if (selfInsured)
        *selfInsured = true;
    return Tr("(Self)");
}

namespace {

bool IsOwnCode(const QString &code, const QString &patientCode)
{
    // A patient without a code matches nothing; otherwise two empty codes would compare equal and
    // count as Self. Case is ignored, so "a1" is the own code of patient "A1".
    const QString own = patientCode.trimmed();
    return !own.isEmpty() && code.trimmed().compare(own, Qt::CaseInsensitive) == 0;
}

// A guarantor of the address file: the contacts the responsible-party window lists for
// "Guarantor".
bool IsGuarantorCode(const QString &code)
{
    // Being on file is not enough: a contact of another TYPE is no guarantor.
    TCodeLookup contact(*FileForm->Contact, QStringLiteral("CODE"));
    return contact.Find(code) && contact.Text("TYPE").trimmed() == u"G";
}

bool IsPatientCode(const QString &code)
{
    TCodeLookup patient(*FileForm->Patient, QStringLiteral("CODE"));
    return patient.Find(code);
}

} // namespace

// The order of the tests decides when a code fits more than one file. Say patient "A1" gets "B2",
// which is both a patient and a guarantor: a slot of kind "G" gives G with B2, a slot of kind "S"
// or "P" gives P with B2. Typing "a1" into a slot of kind "P" gives S with "A1", spelled as in the
// patient row.
TInsuredParty TypedInsured(const TInsuredParty &slot, const QString &patientCode)
{
    const QString code = slot.Code.trimmed();
    const QString kind = slot.Kind.trimmed();
    if (code.isEmpty())
        return slot;
    const bool guarantorSlot = kind == u"G";
    if (guarantorSlot && IsGuarantorCode(code))
        return {QStringLiteral("G"), code};
    if (IsOwnCode(code, patientCode))
        return {QStringLiteral("S"), patientCode.trimmed()};
    if (IsPatientCode(code))
        return {QStringLiteral("P"), code};
    if (IsGuarantorCode(code))
        return {QStringLiteral("G"), code};
    return {guarantorSlot ? QStringLiteral("G") : QStringLiteral("P"), code};
}

TInsuredParty ChosenInsured(const TInsuredParty &chosen, const QString &patientCode)
{
    // Only kind "P" is converted; a guarantor who has the patient's own code stays a guarantor.
    if (chosen.Kind.trimmed() == u"P" && IsOwnCode(chosen.Code, patientCode))
        return {QStringLiteral("S"), patientCode.trimmed()};
    return chosen;
}

TInsuredParty StoredInsured(TTable &patient, int slot)
{
    return {patient.FieldByName(SlotField(slot, "GTYPE")).AsString(),
            patient.FieldByName(SlotField(slot, "GUAR")).AsString()};
}

void WriteInsured(TTable &patient, int slot, const TInsuredParty &party)
{
    const bool self = party.Kind.trimmed() == u"S";
    const QString own = patient.FieldByName(QStringLiteral("CODE")).AsString().trimmed();
    patient.FieldByName(SlotField(slot, "GTYPE")).SetAsString(party.Kind.trimmed());
    patient.FieldByName(SlotField(slot, "GUAR")).SetAsString(self ? own : party.Code.trimmed());
    const TField relation = patient.FieldByName(SlotField(slot, "GREL"));
    // A relationship is changed only when it contradicts the insured. Going from one patient to
    // another keeps "S" or "P", going to Self forces "M", and leaving Self turns "M" into "O".
    const bool relatedAsSelf = relation.AsString().trimmed() == u"M";
    if (self && !relatedAsSelf)
        relation.SetAsString(QStringLiteral("M"));
    else if (!self && relatedAsSelf)
        relation.SetAsString(QStringLiteral("O"));
}

// A slot without a company code fills Company alone. A code that is not on file still gives the
// relationship and co-pay, but leaves Company and Insured empty.
TInsuranceSlotView InsuranceSlotView(TTable &patient, int slot)
{
    TInsuranceSlotView view;
    const QString code = patient.FieldByName(SlotField(slot, "CODE")).AsString().trimmed();
    if (code.isEmpty()) {
        view.Company = Tr("None");
        return view;
    }
    TCodeLookup contact(*FileForm->Contact, QStringLiteral("CODE"));
    const bool companyFound = contact.Find(code);
    // Read now, because for a guarantor the same lookup object searches again below and its Find
    // replaces this row.
    if (companyFound)
        view.Company = contact.Text("COMPANY");
    view.Relationship = RelationshipName(patient.FieldByName(SlotField(slot, "GREL")).AsString());
    if (slot == 1)
        view.CoPay = MoneyText(patient.FieldByName(QStringLiteral("COPAY")).AsMoney());
    if (!companyFound)
        return view;
    // A kind other than "S" and "P" is looked up among the contacts; a code that is not found
    // leaves Insured empty.
    const QString kind = patient.FieldByName(SlotField(slot, "GTYPE")).AsString().trimmed();
    const QString insured = patient.FieldByName(SlotField(slot, "GUAR")).AsString();
    if (kind == u"S") {
        view.Insured = Tr("Self");
    } else if (kind == u"P") {
        TCodeLookup other(*FileForm->Patient, QStringLiteral("CODE"));
        if (other.Find(insured))
            view.Insured = other.Text("FULLNAME");
    } else if (contact.Find(insured)) {
        view.Insured = contact.Text("FULLNAME");
    }
    return view;
}

// The position is the stored number, so the order must stay as it is, and a new entry needs the
// count 8 in ReadChampusEntry raised with it.
QStringList ChampusBranchItems()
{
    return {QString(),        Tr("Army"),        Tr("Air Force"),
            Tr("Marines"),    Tr("Navy"),        Tr("Coast Guard"),
            Tr("Public Health Service"), Tr("NOAA")};
}

// Positions are stored here as well, with the count 4 in ReadChampusEntry.
QStringList ChampusStatusItems()
{
    return {QString(), Tr("Active Military"), Tr("Retired Military"), Tr("Deceased")};
}

namespace {

// The count includes the blank item, so 8 admits 1 to 7. "8", "-1", an empty field and text that
// is no number give 0, the blank item.
int ItemNumber(const TField &field, int count)
{
    bool ok = false;
    const int value = field.AsString().trimmed().toInt(&ok);
    return ok && value > 0 && value < count ? value : 0;
}

QString DateText(const TField &field)
{
    return field.IsNull() ? BlankDate : DateToShortText(field.AsDate());
}

bool IsBlankDateText(const QString &text)
{
    return text == BlankDate || text.trimmed().isEmpty()
           || text.trimmed() == BlankDate.trimmed();
}

// Index 0 and the -1 of an empty selection clear the field; no "0" is stored.
void WriteItemNumber(TTable &patient, const char *field, int index)
{
    const TField target = patient.FieldByName(QLatin1String(field));
    if (index >= 1)
        target.SetAsString(QString::number(index));
    else
        target.Clear();
}

// Expects text that ChampusEntryRefusal has let through, as it converts without a check of its
// own.
void WriteDate(TTable &patient, const char *field, const QString &text)
{
    const TField target = patient.FieldByName(QLatin1String(field));
    if (IsBlankDateText(text))
        target.Clear();
    else
        target.SetAsDate(ShortTextToDate(text));
}

} // namespace

TChampusEntry ReadChampusEntry(TTable &patient)
{
    TChampusEntry entry;
    entry.Branch = ItemNumber(patient.FieldByName(QStringLiteral("CHAMP_BR")), 8);
    entry.Status = ItemNumber(patient.FieldByName(QStringLiteral("CHAMP_STAT")), 4);
    entry.Grade = patient.FieldByName(QStringLiteral("CHAMP_GR")).AsString();
    entry.EffectiveText = DateText(patient.FieldByName(QStringLiteral("CHAMP_DATE")));
    entry.TerminationText = DateText(patient.FieldByName(QStringLiteral("CHAMP_TERM")));
    return entry;
}

QString ChampusEntryRefusal(const TChampusEntry &entry)
{
    if (!IsBlankDateText(entry.EffectiveText) && !IsValidDateText(entry.EffectiveText))
        return Tr("Invalid card effective date.");
    if (!IsBlankDateText(entry.TerminationText) && !IsValidDateText(entry.TerminationText))
        return Tr("Invalid card termination date.");
    return {};
}

QString WriteChampusEntry(TTable &patient, const TChampusEntry &entry)
{
    // Both dates are checked before Edit and the first write, so a refusal also leaves the state
    // of the row as it was.
    const QString refusal = ChampusEntryRefusal(entry);
    if (!refusal.isEmpty())
        return refusal;
    // A row already in edit or insert goes on in that state.
    if (patient.State() == TDataSetState::Browse)
        patient.Edit();
    WriteItemNumber(patient, "CHAMP_BR", entry.Branch);
    WriteItemNumber(patient, "CHAMP_STAT", entry.Status);
    patient.FieldByName(QStringLiteral("CHAMP_GR")).SetAsString(entry.Grade.trimmed().toUpper());
    WriteDate(patient, "CHAMP_DATE", entry.EffectiveText);
    WriteDate(patient, "CHAMP_TERM", entry.TerminationText);
    return {};
}

// Commas are removed too: "$1,250.50" is parsed as "1250.50". Trimming comes after the removal, so
// "$ 20" is parsed as "20".
TMoney CoPayAmountFromText(const QString &text)
{
    QString rest = text;
    rest.remove(u'$');
    rest.remove(u',');
    rest = rest.trimmed();
    if (rest.isEmpty())
        return {};
    return TMoney::Parse(rest).value_or(TMoney());
}
