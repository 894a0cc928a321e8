/*
 * Numbers new patient and contact records, fills a new patient row with defaults, and decides
 * whether a patient may be saved or deleted. A new row gets its values from SetNewPatientDefaults
 * and is then checked by ApplyPatientSaveRules, which asks NewClientCode for a code when the row
 * has none, refuses on the first broken rule and otherwise writes the derived fields; posting is
 * left to the caller. Deletion goes through DeletePatientRecord, which asks PatientDeleteRefusal
 * before it changes anything. Lookups run on short-lived cursors over the shared PracticeData()
 * tables: references must point at rows the shared filter shows, while code uniqueness also counts
 * hidden rows. The Firm row is the exception, being read on the shared table itself.
 */
#include "patients/patientrules.h"
#include "patients/photorules.h"

#include "data/audittrail.h"
#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/patientbalances.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/messagedlg.h"

#include <QBuffer>
#include <QImage>

#include <memory>

namespace {

// The longest side of a stored photo, in pixels, and the long side of the frame it is shown in.
// ReducePhoto and PhotoFrameSize both work from it, so a change moves them together.
constexpr int PhotoBox = 220;

// A cursor of its own on a shared table, so that the rules never move, re-tag or
// re-filter the rows other windows stand on. With keepFilter it sees what the shared
// table shows; without, every stored row (uniqueness must count hidden rows too).
std::unique_ptr<TTable> CursorOn(TTable &shared, const QString &tag, bool keepFilter)
{
    auto cursor = std::make_unique<TTable>();
    CloneTableSettings(*cursor, shared);
    // The filter text and its on/off switch are copied together, so a filter that is set but
    // switched off on the shared table hides nothing here either.
    if (keepFilter && !shared.Filter().isEmpty()) {
        cursor->SetFilter(shared.Filter());
        cursor->SetFiltered(shared.Filtered());
    }
    cursor->SetIndexName(tag);
    cursor->Open();
    return cursor;
}

QString Text(TTable &table, const char *field)
{
    return table.FieldByName(QLatin1String(field)).AsString();
}

QString Trimmed(TTable &table, const char *field)
{
    return Text(table, field).trimmed();
}

// "Converted to an integer (0 when not a number)", as codes are read for numbering.
qint64 CodeNumber(const QString &code)
{
    // Text that is not wholly a number, or too large for 64 bits, counts as 0: "000123" gives 123,
    // "OBR0000001" gives 0. Callers use that 0 to tell name-based codes from numeric ones.
    bool ok = false;
    const qint64 value = code.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

// Every row that holds a code, those hidden because the handheld deleted them included
// (they keep their code until it synchronises). The search for a free code and the check
// that a code is free both ask through this, so they cannot disagree.
std::unique_ptr<TTable> CodeHolders(TTable &shared)
{
    return CursorOn(shared, QStringLiteral("CODE"), false);
}

// The CODE of the last row of the table in code order.
QString LastCode(TTable &shared)
{
    auto cursor = CodeHolders(shared);
    cursor->Last();
    // Code order is the order of the text, not of the numbers in it. An empty table gives an empty
    // code, which CodeNumber reads as 0.
    return cursor->HasRecord() ? Text(*cursor, "CODE") : QString();
}

// Tells whether a row holds the value in the field. With keepFilter a row hidden by the shared
// filter counts as missing, which is what the save rules want for references to other records.
bool FieldHas(TTable &shared, const QString &field, const QString &value, bool keepFilter)
{
    auto cursor = CursorOn(shared, QString(), keepFilter);
    return cursor->Locate(field, {value});
}

bool CodeOnFile(TTable &shared, const QString &code)
{
    // The temporary cursor lives until the end of this statement, long enough for the search, and
    // is closed with it.
    return CodeHolders(shared)->Locate(QStringLiteral("CODE"), {code});
}

// Reads a yes/no setting of the practice. The shared table is opened on first use and moved to its
// first row only when it stands on none; a practice without a row answers false, which turns
// numbering off.
bool PracticeFlag(const char *field)
{
    TTable &firm = *PracticeData().Firm;
    if (!firm.Active())
        firm.Open();
    if (!firm.HasRecord())
        firm.First();
    return firm.HasRecord() && firm.FieldByName(QLatin1String(field)).AsBoolean();
}

// The station number that becomes the two-digit prefix in NewClientCode; 0 when the practice has
// no row.
int StationNumber()
{
    TTable &firm = *PracticeData().Firm;
    if (!firm.Active())
        firm.Open();
    if (!firm.HasRecord())
        firm.First();
    return firm.HasRecord() ? int(firm.FieldByName(QStringLiteral("DS_SYNC_ID")).AsInteger())
                            : 0;
}

// The number of the last code from prefix + "000000" to prefix + "999999".
qint64 LastNumberInRange(TTable &shared, const QString &prefix)
{
    auto cursor = CodeHolders(shared);
    // The bounds are compared as text, so the range holds codes that sort between them. If the
    // last one is not a number the result is 0, and numbering in this range starts at 1.
    cursor->SetRange({prefix + QStringLiteral("000000")}, {prefix + QStringLiteral("999999")});
    cursor->Last();
    return cursor->HasRecord() ? CodeNumber(Text(*cursor, "CODE")) : 0;
}

// Takes the result by value and hands it back with the refusal added, so warnings gathered before
// the refusal still reach the user.
TPatientSaveResult Refuse(TPatientSaveResult result, const QString &message,
                          TPatientPageId page = TPatientPageId::None,
                          const QString &field = QString())
{
    result.Refusal = TPatientRefusal{message, page, field};
    return result;
}

// One reference to verify in ApplyPatientSaveRules: the patient field holding the code, the
// message if it is not found, and the page to open for correcting it.
struct TCodeCheck
{
    const char *Field;
    const char *Message;
    TPatientPageId Page;
};

} // namespace

QString NewClientCode(const QString &name, int tableNumber)
{
    // Each kind of record has its own numbering switch, and other table numbers get no code. The
    // empty answer makes a save without a typed code end in "Missing patient code."
    if (tableNumber == PatientTableNumber && !PracticeFlag("PATIENT_NO"))
        return QString();
    if (tableNumber == ContactTableNumber && !PracticeFlag("CLIENT_NO"))
        return QString();
    if (tableNumber != PatientTableNumber && tableNumber != ContactTableNumber)
        return QString();

    TTable &patients = *PracticeData().Patient;
    TTable &contacts = *PracticeData().Contact;
    const int station = StationNumber();
    QString prefix = QString::asprintf("%02d", station);

    const qint64 lastPatient = CodeNumber(LastCode(patients));
    const qint64 lastContact = CodeNumber(LastCode(contacts));
    // The last code of each table decides the scheme. Both must be positive numbers for a numeric
    // code; an empty table or a last code with letters in either one leads to the name-based code
    // below.
    if (lastPatient > 0 && lastContact > 0) {
        if (station > 0)
            prefix.clear();
        // Taking the larger number of both tables keeps patients and contacts from sharing a code:
        // with an empty prefix, 000123 in one and 000200 in the other give 000201.
        const qint64 number =
            qMax(LastNumberInRange(patients, prefix), LastNumberInRange(contacts, prefix));
        return prefix + QString::asprintf("%06lld", number + 1);
    }

    // The name is cut to four characters before the apostrophe is removed, so "O'Brien" becomes
    // "O'BR", then "OBR", and is padded to "OBR0". Changing the order would give "OBRI" and
    // another series of codes.
    QString part = name;
    part.remove(u' ');
    part = part.toUpper().left(4);
    part.remove(u'\'');
    if (part.size() < 4)
        part = (part + QStringLiteral("0000")).left(4);
    // Counts up until a code is free in both tables, hidden rows included. For station 0, "OBR0"
    // tries OBR0000001, then OBR0000002; for station 3 it starts at OBR0030001.
    for (int n = 1;; ++n) {
        const QString candidate = part + prefix + QString::asprintf("%04d", n);
        if (!CodeOnFile(patients, candidate) && !CodeOnFile(contacts, candidate))
            return candidate;
    }
}

QString ProposedPatientCode()
{
    if (!PracticeFlag("PATIENT_NO"))
        return QString();
    const qint64 lastPatient = CodeNumber(LastCode(*PracticeData().Patient));
    const qint64 lastContact = CodeNumber(LastCode(*PracticeData().Contact));
    // Unlike NewClientCode, this needs a number only in the patient table: a contact code with
    // letters counts as 0 and does not stop the proposal. No prefix or range applies, so 000123
    // and 000200 give 000201.
    if (lastPatient == 0)
        return QString();
    const qint64 larger = qMax(lastPatient, lastContact);
    // A code such as "-5" reads as a negative number; without this test it could lead to a
    // proposal of zero or less.
    return larger > 0 ? QString::asprintf("%06lld", larger + 1) : QString();
}

void SetNewPatientDefaults(TTable &patient)
{
    TTable &shared = *PracticeData().Patient;
    // Opened without the shared filter, so patient "0" is found even when the filter hides it.
    auto defaults = CursorOn(shared, QStringLiteral("CODE"), false);
    const TFieldDefs &defs = patient.FieldDefs();
    if (defaults->Locate(QStringLiteral("CODE"), {DefaultPatientCode})) {
        for (int i = 0; i < patient.FieldCount(); ++i) {
            // Fields are matched by name, not by position; one that the cursor on the shared table
            // does not have keeps the value it already has in the new row.
            const int from = defaults->FieldIndex(defs[i].Name);
            if (from >= 0)
                patient.SetFieldValue(i, defaults->FieldValue(from));
        }
        // The code must not be copied, or the new row would claim to be patient "0", and the
        // template's money must not start a new account. The fields end up null here, whereas the
        // built-in defaults below set the totals to zero.
        for (const char *field : {"CODE", "CHARGES", "PAYMENTS", "BALANCE", "FAMILY_FEE",
                                  "FAMILY_PAY", "FAMILY_BAL"})
            patient.FieldByName(QLatin1String(field)).Clear();
        // Patient "0" is a template, never an account: whatever put totals on it is undone
        // here. Held elsewhere, it keeps them until the next new patient.
        bool hasTotals = false;
        // Looks before editing, so a template without totals is neither locked nor written each
        // time a patient is added.
        for (const char *field : {"BALANCE", "FAMILY_BAL", "CHARGES"})
            hasTotals = hasTotals || !defaults->FieldByName(QLatin1String(field)).IsNull();
        if (hasTotals) {
            try {
                defaults->Edit();
                for (const char *field : {"BALANCE", "FAMILY_BAL", "CHARGES"})
                    defaults->FieldByName(QLatin1String(field)).Clear();
                defaults->Post();
            } catch (const ERecordLocked &) {
                if (defaults->State() != TDataSetState::Browse)
                    defaults->Cancel();
            }
        }
    } else {
        // Sets the yes/no fields to false first; the INSn_BILL and BILL_PAT lines below then turn
        // their own back on, so this loop has to stay ahead of them.
        for (int i = 0; i < patient.FieldCount(); ++i)
            if (defs[i].Kind == TFieldKind::Logical)
                patient.SetFieldValue(i, false);
        // "S" makes the patient their own guarantor; the save rules later put the patient's own
        // code into CLIENT.
        patient.FieldByName(QStringLiteral("CLIENTTYPE")).SetAsString(QStringLiteral("S"));
        for (int slot = 1; slot <= 3; ++slot) {
            patient.FieldByName(QStringLiteral("INS%1_TYPE").arg(slot))
                .SetAsString(QStringLiteral("6"));
            patient.FieldByName(QStringLiteral("INS%1_BILL").arg(slot)).SetAsBoolean(true);
            patient.FieldByName(QStringLiteral("INS%1_GTYPE").arg(slot))
                .SetAsString(QStringLiteral("S"));
        }
        patient.FieldByName(QStringLiteral("BILL_PAT")).SetAsBoolean(true);
        patient.FieldByName(QStringLiteral("FEE_CODE")).SetAsString(QStringLiteral("0"));
        for (const char *field : {"CHARGES", "PAYMENTS", "BALANCE", "FAMILY_FEE", "FAMILY_PAY",
                                  "FAMILY_BAL"})
            patient.FieldByName(QLatin1String(field)).SetAsMoney(TMoney());
    }
    // The row is posted through a clone, which the data module's after-post rule never
    // sees: it takes its laptop-sync keys now (over whatever patient "0" carried).
    AssignSyncKey(patient, shared);
}

QString JoinNameParts(const QStringList &parts)
{
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.trimmed().isEmpty())
            kept << part.trimmed();
    }
    return kept.join(u' ');
}

QString PatientFullName(const QString &lastName, const QString &firstName,
                        const QString &middle)
{
    // Trimming affects only the ends. Without a middle name "Smith, Ann " loses its last blank,
    // and with neither first nor middle name "Smith" is stored as "Smith,".
    return (lastName + QStringLiteral(", ") + firstName + u' ' + middle).trimmed();
}

TPatientSaveResult ApplyPatientSaveRules(TTable &patient, bool trailOn)
{
    TPatientSaveResult result;
    TFileForm &data = PracticeData();
    TTable &patients = *data.Patient;
    TTable &contacts = *data.Contact;

    // These checks run only while a row is being inserted. The row is not in the table yet, so the
    // duplicate searches cannot find the row itself.
    if (patient.State() == TDataSetState::Insert) {
        QString code = Trimmed(patient, "CODE");
        patient.FieldByName(QStringLiteral("CODE")).SetAsString(code);
        // The last name is required before numbering because the name-based code is built from it.
        // The new code is written to the row at once, so it stays there if a later rule refuses,
        // and the next attempt checks that code instead of making another.
        if (code.isEmpty()) {
            if (Trimmed(patient, "LASTNAME").isEmpty())
                return Refuse(result, QStringLiteral("Missing last name."),
                              TPatientPageId::Page1, QStringLiteral("LASTNAME"));
            code = NewClientCode(Text(patient, "LASTNAME"), PatientTableNumber);
            patient.FieldByName(QStringLiteral("CODE")).SetAsString(code);
            if (code.isEmpty())
                return Refuse(result, QStringLiteral("Missing patient code."),
                              TPatientPageId::Page1, QStringLiteral("CODE"));
        }
        // Patient "0" holds default settings rather than a person, so it may be saved without
        // first name, birth date or sex.
        if (code != DefaultPatientCode) {
            if (Trimmed(patient, "FIRSTNAME").isEmpty())
                return Refuse(result, QStringLiteral("Missing first name."),
                              TPatientPageId::Page1, QStringLiteral("FIRSTNAME"));
            if (patient.FieldByName(QStringLiteral("BIRTHDATE")).IsNull())
                return Refuse(result, QStringLiteral("Missing birth date."),
                              TPatientPageId::Page1, QStringLiteral("BIRTHDATE"));
            if (Trimmed(patient, "SEX").isEmpty())
                return Refuse(result, QStringLiteral("Missing sex designation."),
                              TPatientPageId::Page1, QStringLiteral("SEX"));
        }
        // A repeated number only warns, since the save may still go ahead. Rows hidden by the
        // shared filter are not reported.
        const QString ss = Trimmed(patient, "SS");
        if (!ss.isEmpty()) {
            auto samePatient = CursorOn(patients, QString(), true);
            if (samePatient->Locate(QStringLiteral("SS"), {ss}))
                result.Warnings << QStringLiteral("Social security number already used by patient: ")
                                       + Text(*samePatient, "CODE");
            auto sameContact = CursorOn(contacts, QString(), true);
            if (sameContact->Locate(QStringLiteral("SS"), {ss}))
                result.Warnings
                    << QStringLiteral("Social security number already used by address record: ")
                           + Text(*sameContact, "CODE");
        }
        // A code must be free among patients and contacts alike, hidden rows included. This also
        // catches a code that was free when proposed but has been taken since.
        if (CodeOnFile(patients, code))
            return Refuse(result, QStringLiteral("Patient code already on file."),
                          TPatientPageId::Page1, QStringLiteral("CODE"));
        if (CodeOnFile(contacts, code))
            return Refuse(result, QStringLiteral("Patient code already used in guarantor file."),
                          TPatientPageId::Page1, QStringLiteral("CODE"));
    }

    // Decides where REF_CODE is looked up: "P" means the referrer is a patient, anything else a
    // contact.
    const QString refType = Trimmed(patient, "REF_TYPE");
    const TCodeCheck checks[] = {
        {"EMPLOYER", "Invalid employer code.", TPatientPageId::Page1},
        {"PROVIDER", "Invalid provider code.", TPatientPageId::Page1},
        {"SCHOOL", "Invalid school code.", TPatientPageId::Page2},
        {"REF_CODE", "Invalid referral code.", TPatientPageId::Page2},
        {"ATTY_CODE", "Invalid attorney code.", TPatientPageId::Page2},
    };
    // Blank references are allowed. The order of the list decides which error is shown, because
    // the first code not found ends the save.
    for (const TCodeCheck &check : checks) {
        const QString value = Trimmed(patient, check.Field);
        if (value.isEmpty())
            continue;
        const QString field = QLatin1String(check.Field);
        bool found = false;
        // Providers are found in the Employee table by its EMPLOYEE field; the remaining codes are
        // looked up by CODE among patients or contacts.
        if (field == u"PROVIDER")
            found = FieldHas(*data.Employee, QStringLiteral("EMPLOYEE"), value, true);
        else if (field == u"REF_CODE" && refType == u"P")
            found = FieldHas(patients, QStringLiteral("CODE"), value, true);
        else
            found = FieldHas(contacts, QStringLiteral("CODE"), value, true);
        if (!found)
            return Refuse(result, QLatin1String(check.Message), check.Page, field);
    }

    // The test is on the length of the trimmed text: 123-45-6789 has eleven characters and passes,
    // 123456789 has nine and is refused.
    if (patient.FieldByName(QStringLiteral("EMAIL_STMT")).AsBoolean()
        && Trimmed(patient, "SS").size() < 11)
        return Refuse(result, QStringLiteral("A valid SS# is required to Email statements."),
                      TPatientPageId::Billing, QStringLiteral("EMAIL_STMT"));

    // A blank fee code becomes "0" without a lookup; only a code that was entered has to exist in
    // the fee schedule.
    const QString feeCode = Trimmed(patient, "FEE_CODE");
    if (feeCode.isEmpty())
        patient.FieldByName(QStringLiteral("FEE_CODE")).SetAsString(QStringLiteral("0"));
    else if (!FieldHas(*data.FeeSchedule, QStringLiteral("FEE_CODE"), feeCode, true))
        return Refuse(result, QStringLiteral("Invalid fee schedule."), TPatientPageId::Billing,
                      QStringLiteral("FEE_CODE"));

    const TPatientPageId slotPages[] = {TPatientPageId::Primary, TPatientPageId::Secondary,
                                        TPatientPageId::Tertiary};
    // Slots count from 1 in the field names but from 0 in slotPages, hence slot - 1. An empty slot
    // is valid.
    for (int slot = 1; slot <= 3; ++slot) {
        const QString field = QStringLiteral("INS%1_CODE").arg(slot);
        const QString code = patient.FieldByName(field).AsString().trimmed();
        if (!code.isEmpty() && !FieldHas(contacts, QStringLiteral("CODE"), code, true))
            return Refuse(result, QStringLiteral("Invalid insurance code."), slotPages[slot - 1],
                          field);
    }

    // Read back from the row, because an insert may have generated it above and an edit has not
    // read it yet.
    const QString code = Trimmed(patient, "CODE");
    const QString clientType = Trimmed(patient, "CLIENTTYPE");
    const QString client = Trimmed(patient, "CLIENT");
    // "G" names a contact as guarantor and "P" another patient. That patient must be of type "S",
    // so a guarantor cannot in turn point to a further one.
    if (clientType == u"G") {
        if (!FieldHas(contacts, QStringLiteral("CODE"), client, true))
            return Refuse(result, QStringLiteral("Invalid guarantor code selected."));
    } else if (clientType == u"P") {
        auto party = CursorOn(patients, QString(), true);
        if (!party->Locate(QStringLiteral("CODE"), {client}))
            return Refuse(result, QStringLiteral("Invalid guarantor code selected."));
        if (Trimmed(*party, "CLIENTTYPE") != u"S")
            return Refuse(result,
                          QStringLiteral("Invalid guarantor selected.  The patient selected as "
                                         "this patient's guarantor is itself set to another "
                                         "guarantor."));
    } else {
        // Any other type is stored as "S" with the patient's own code in CLIENT.
        // PatientDeleteRefusal relies on this when it searches by CLIENT and skips the patient's
        // own row.
        patient.FieldByName(QStringLiteral("CLIENT")).SetAsString(code);
        patient.FieldByName(QStringLiteral("CLIENTTYPE")).SetAsString(QStringLiteral("S"));
    }

    // Where the insured is the patient ("S"), the guarantor code is the patient's own, so this has
    // to come after the code is settled.
    for (int slot = 1; slot <= 3; ++slot)
        if (patient.FieldByName(QStringLiteral("INS%1_GTYPE").arg(slot)).AsString().trimmed()
            == u"S")
            patient.FieldByName(QStringLiteral("INS%1_GUAR").arg(slot)).SetAsString(code);

    for (int slot = 1; slot <= 3; ++slot) {
        bool ok = false;
        const int type =
            patient.FieldByName(QStringLiteral("INS%1_TYPE").arg(slot)).AsString().trimmed().toInt(&ok);
        // True when the type is a number other than 0: the default "6" gives true; "0", a blank or
        // a letter gives false.
        patient.FieldByName(QStringLiteral("INS%1_MED").arg(slot)).SetAsBoolean(ok && type != 0);
    }
    // Derived anew at each save, so a value typed into CONT_BAL does not last: an amount of 500
    // with 120 billed leaves 380.
    patient.FieldByName(QStringLiteral("CONT_BAL"))
        .SetAsMoney(patient.FieldByName(QStringLiteral("CONT_AMT")).AsMoney()
                    - patient.FieldByName(QStringLiteral("CONT_BILL")).AsMoney());
    // A slot without an insurance code cannot be billed. This undoes the true that the built-in
    // defaults give all three slots of a new patient.
    for (int slot = 1; slot <= 3; ++slot)
        if (patient.FieldByName(QStringLiteral("INS%1_CODE").arg(slot)).AsString().trimmed().isEmpty())
            patient.FieldByName(QStringLiteral("INS%1_BILL").arg(slot)).SetAsBoolean(false);

    patient.FieldByName(QStringLiteral("TYPE1")).SetAsString(Trimmed(patient, "TYPE1"));
    patient.FieldByName(QStringLiteral("TYPE2")).SetAsString(Trimmed(patient, "TYPE2"));
    patient.FieldByName(QStringLiteral("FULLNAME"))
        .SetAsString(PatientFullName(Text(patient, "LASTNAME"), Text(patient, "FIRSTNAME"),
                                     Text(patient, "MIDDLE")));
    ReducePhoto(patient);
    // BALANCE, BAL_FLAG (and the family balance) as every writer of a patient stores them.
    UpdatePatientBalances(patient);

    // 2 is the mark DeletePatientRecord leaves on a removed row and must survive a save; any other
    // value becomes 1.
    TField pilotStat = patient.FieldByName(QStringLiteral("PILOT_STAT"));
    if (pilotStat.AsInteger() != 2)
        pilotStat.SetAsInteger(1);
    // Placed after the last refusal, so a save that is turned down does not record a zip code.
    data.UpdateZipCodes(patient);
    TField syncStat = patient.FieldByName(QStringLiteral("SYNC_STAT"));
    if (syncStat.AsInteger() == 0)
        syncStat.SetAsInteger(2);

    // Comes last, so the row handed to the trail already holds the derived fields.
    if (trailOn)
        TAuditForm::UpdateAuditTrail(patient, patient, QString(), patients);
    return result;
}

QString PatientDeleteRefusal(const QString &rawCode)
{
    TFileForm &data = PracticeData();
    const QString code = rawCode.trimmed();
    // A table whose rows can hold a patient. A null message stands for the shared medical records
    // text; EvenWithoutCode says whether the table is also searched when the patient's code is
    // empty.
    struct TCheck
    {
        TTable *Table;
        const char *Message;
        bool EvenWithoutCode;
    };
    const QString clinical = QStringLiteral("Cannot delete a patient with medical records on file.");
    const TCheck checks[] = {
        {data.Tran, "Cannot delete a patient with transactions on file.", false},
        {data.EstimateDetail, "Cannot delete a patient with estimates on file.", true},
        {data.Visit, "Cannot delete a patient with visits on file.", true},
        {data.Appt, "Cannot delete a patient with appointments on file.", true},
        {data.Recall, "Cannot delete a patient with reminders on file.", true},
        {data.Task, "Cannot delete a patient with tasks on file.", true},
        // Rows that would be orphaned by the delete: bills and the clinical record.
        {data.Invoice, "Cannot delete a patient with bills on file.", false},
        {data.NotesHistory, nullptr, false},
        {data.Medication, nullptr, false},
        {data.Immunization, nullptr, false},
        {data.Labs, nullptr, false},
        {data.Problem, nullptr, false},
        {data.MedicalRecord, nullptr, false},
        {data.Rx, nullptr, false},
        {data.Document, nullptr, false},
        {data.Authorization, nullptr, false},
    };
    // Searches as the shared tables are filtered, so rows hidden there do not block the deletion.
    // The first table with a match supplies the message.
    for (const TCheck &check : checks) {
        if (code.isEmpty() && !check.EvenWithoutCode)
            continue;
        if (FieldHas(*check.Table, QStringLiteral("PATIENT"), code, true))
            return check.Message ? QLatin1String(check.Message) : clinical;
    }

    // The save rules accept only a patient of type "S" as guarantor, so one of another type needs
    // no search for dependants. A code not on file goes on to the search.
    auto self = CursorOn(*data.Patient, QString(), false);
    if (self->Locate(QStringLiteral("CODE"), {code}) && Trimmed(*self, "CLIENTTYPE") != u"S")
        return QString();
    auto members = CursorOn(*data.Patient, QStringLiteral("CLIENT"), true);
    members->SetRange({code}, {code});
    for (members->First(); !members->Eof(); members->Next()) {
        // A self-guaranteed patient carries their own code in CLIENT and turns up in this range
        // too; without the second comparison such a patient could not be deleted.
        if (Trimmed(*members, "CLIENT") == code && Trimmed(*members, "CODE") != code)
            return QStringLiteral("Cannot delete a patient that is the guarantor of another "
                                  "patient.");
    }
    return QString();
}

QString DeletePatientRecord(TTable &patient)
{
    TFileForm &data = PracticeData();
    const QString code = Trimmed(patient, "CODE");
    // Asked before anything is removed, so a refused deletion leaves the images and the row
    // untouched.
    const QString refusal = PatientDeleteRefusal(code);
    if (!refusal.isEmpty())
        return refusal;

    // With an empty code the search would take the rows of no patient (the shipped
    // templates among them), so images go only with a patient that has a code.
    if (!code.isEmpty()) {
        auto images = CursorOn(*data.Images, QStringLiteral("KEY"), false);
        // The range covers the images of this one code with a second key part up to 999999999. The
        // cursor ignores the shared filter, so hidden images are removed as well.
        images->SetRange({code}, {code, 999999999});
        images->First();
        // There is no Next because deleting brings the following row under the cursor; adding one
        // would skip every second image. The comparison of PATIENT stops the loop before it
        // reaches another patient's images.
        while (images->HasRecord() && !images->Eof()) {
            if (Trimmed(*images, "PATIENT") != code)
                break;
            images->Delete();
        }
    }

    if (patient.FieldByName(QStringLiteral("PILOT_ID")).AsInteger() != 0) {
        // Kept for the handheld's next synchronisation, hidden until then. Marked through a
        // cursor of its own so that the window's save rules do not run on a row being
        // removed.
        auto mark = CursorOn(patient, QString(), false);
        // The record number leads the second cursor to the same row whatever its order; if the row
        // cannot be reached, nothing is marked.
        if (mark->GotoRecord(patient.RecNo())) {
            mark->Edit();
            mark->FieldByName(QStringLiteral("PILOT_STAT")).SetAsInteger(2);
            mark->Post();
        }
        // The mark was posted through the other cursor, so the caller's table has to read again to
        // notice it.
        patient.Refresh();
    } else {
        patient.Delete();
    }
    return QString();
}

QString PatientAgeText(const QDate &birthDate, const QDate &today)
{
    int years = 0;
    int months = 0;
    int days = 0;
    // Without a valid birth date the three counts stay 0 and the label reads "0 Days".
    if (birthDate.isValid())
        DateDiffYMD(false, years, months, days, birthDate, today);
    const QString yearsWord = TranslateText(QStringLiteral("Years"));
    if (years == 0 && months == 0)
        return QStringLiteral("%1 %2").arg(days).arg(TranslateText(QStringLiteral("Days")));
    // Under three years the age is given in months: 1 year 8 months is 20, and 2 years 11 months
    // is 35, the last such value. From 36 on the label starts with years, so the plural word fits.
    if (years * 12 + months <= 35)
        return QStringLiteral("%1 %2").arg(years * 12 + months).arg(TranslateText(QStringLiteral("Months")));
    if (months == 0)
        return QStringLiteral("%1 %2").arg(years).arg(yearsWord);
    if (months == 1)
        return QStringLiteral("%1 %2, 1 %3").arg(years).arg(yearsWord, TranslateText(QStringLiteral("Month")));
    return QStringLiteral("%1 %2, %3 %4")
        .arg(years)
        .arg(yearsWord)
        .arg(months)
        .arg(TranslateText(QStringLiteral("Months")));
}

// Shrinks the row's photo to fit the box and stores it as BMP. Missing, undecodable and already
// small pictures are left exactly as they are; the row must be in edit or insert, as it is during
// the save rules.
void ReducePhoto(TTable &patient)
{
    TField picture = patient.FieldByName(QStringLiteral("PICTURE"));
    const QByteArray bytes = picture.AsBytes();
    if (bytes.isEmpty())
        return;
    QImage image;
    if (!image.loadFromData(bytes) || image.width() == 0 || image.height() == 0)
        return;
    if (image.width() <= PhotoBox && image.height() <= PhotoBox)
        return;
    const int w = image.width();
    const int h = image.height();
    // The longer side becomes 220 and the other follows in proportion, rounded down: 800 x 600
    // gives 220 x 165. The 64-bit product keeps large pictures from overflowing.
    const QSize size = h < w ? QSize(PhotoBox, int(qint64(h) * PhotoBox / w))
                             : QSize(int(qint64(w) * PhotoBox / h), PhotoBox);
    // A very long, thin picture can round to nothing: 4000 x 10 gives a height of 0, which is
    // raised to 1. The proportions are already in the size, so scaling need not keep them.
    const QImage reduced =
        image.scaled(size.expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    picture.SetValue(BmpBytes(reduced));
}

// Fits the frame to the photo's proportions, enlarging small ones too: 110 x 55 gives 220 x 110.
// Without a usable size the frame is the full square.
QSize PhotoFrameSize(const QSize &photo)
{
    if (photo.width() <= 0 || photo.height() <= 0)
        return QSize(PhotoBox, PhotoBox);
    if (photo.width() > photo.height())
        return QSize(PhotoBox, int(qint64(PhotoBox) * photo.height() / photo.width()));
    return QSize(int(qint64(PhotoBox) * photo.width() / photo.height()), PhotoBox);
}

QByteArray BmpBytes(const QImage &picture)
{
    QByteArray stored;
    // The buffer writes straight into the byte array, so the array holds the BMP once save
    // returns. A null picture writes nothing and gives an empty array.
    QBuffer buffer(&stored);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");
    return stored;
}
