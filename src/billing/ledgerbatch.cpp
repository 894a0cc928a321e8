/*
 * Selects patients for a batch run and books its charges, so that bill, ledger line, patient and
 * family head move by the same amount. ReadRunCode checks the typed code, and its result goes into
 * a TRunChargeWriter, which opens its own cursors for the whole run. ForEachPatient and Write work
 * together through the patient cursor: the walk positions it, and Write charges whichever patient
 * it stands on. FillLedgerLine holds the sign rule for a line and also serves writers outside a
 * run.
 */
#include "billing/ledgerbatch.h"

#include "billing/batchprogress.h"
#include "billing/ledgerrules.h"
#include "data/datasetrules.h"
#include "data/engine/database.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/ledgerlinetypes.h"
#include "data/patientbalances.h"
#include "data/tableservices.h"

namespace {

TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

// Trimmed, so padding in a field does not affect the comparisons and key lookups below.
QString Text(TTable &table, const char *name)
{
    return Field(table, name).AsString().trimmed();
}

// Adds to the stored value, so the row must already be in edit or insert.
void AddMoney(TTable &row, const char *name, TMoney amount)
{
    Field(row, name).SetAsMoney(Field(row, name).AsMoney() + amount);
}

void AddFamilyFee(TTable &row, TMoney amount)
{
    AddMoney(row, "FAMILY_FEE", amount);
    UpdatePatientBalances(row);
}

} // namespace

QString NotAChargeCode(const QString &code)
{
    return QStringLiteral("Billing code %1 is a payment or adjustment code: choose a charge "
                          "code.")
        .arg(code.trimmed());
}

// Settings, index and exclusive mode are set before Open. With exclusive asked for, Open is where
// a table held elsewhere makes the run fail.
std::unique_ptr<TTable> RunCursor(TTable &shared, const QString &tag, bool exclusive)
{
    auto cursor = std::make_unique<TTable>(shared.Database());
    CloneTableSettings(*cursor, shared);
    cursor->SetIndexName(tag);
    cursor->SetExclusive(exclusive);
    cursor->Open();
    return cursor;
}

QList<qint64> SelectPatients(TTable &patients, const TPatientSelection &selection)
{
    const QString from = selection.PatientFrom.trimmed();
    const QString to = selection.PatientTo.trimmed().isEmpty() ? QStringLiteral("zzz")
                                                               : selection.PatientTo.trimmed();
    patients.CancelRange();
    if (from.isEmpty())
        patients.SetRange({QString()}, {to});
    else
        patients.SetRange({from}, {to});
    // Bounds are trimmed just as Text trims the fields, so a bound of blanks counts as empty.
    const auto bound = [](const QString &text) { return text.trimmed(); };
    QList<qint64> chosen;
    for (patients.First(); !patients.Eof(); patients.Next()) {
        const QString provider = Text(patients, "PROVIDER");
        if (!bound(selection.Type1).isEmpty() && Text(patients, "TYPE1") != bound(selection.Type1))
            continue;
        if (!bound(selection.Type2).isEmpty() && Text(patients, "TYPE2") != bound(selection.Type2))
            continue;
        // Plain string comparison, with both ends included. From "B" to "D" takes providers "B",
        // "C1" and "D" but skips "D1", which sorts after "D": a bound is not a prefix.
        if (!bound(selection.ProviderFrom).isEmpty() && provider < bound(selection.ProviderFrom))
            continue;
        if (!bound(selection.ProviderTo).isEmpty() && provider > bound(selection.ProviderTo))
            continue;
        if (!bound(selection.ContractType).isEmpty()
            && Text(patients, "CONT_TYPE") != bound(selection.ContractType))
            continue;
        // Record numbers are collected first and visited later, so rows changed by a charge cannot
        // disturb this scan.
        chosen.append(patients.RecNo());
    }
    patients.CancelRange();
    return chosen;
}

void AddAccountCharge(TTable &row, TMoney amount)
{
    AddMoney(row, "CHARGES", amount);
    UpdatePatientBalances(row);
}

void AddFamilyCharge(TTable &patient, TTable &heads, TTable &contacts, TMoney amount)
{
    const QString type = Text(patient, "CLIENTTYPE").toUpper();
    const QString client = Text(patient, "CLIENT");
    // A patient heading their own family is already in edit on this cursor. Going through heads
    // would change the same row by a second cursor while the first edit is still open.
    if (type == u"S" || (type == u"P" && client == Text(patient, "CODE"))) {
        AddFamilyFee(patient, amount);
        return;
    }
    TTable *head = type == u"P" ? &heads : type == u"G" ? &contacts : nullptr;
    // An unknown type, an empty client or a head not on file ends here without an error, and no
    // family total moves.
    if (!head || client.isEmpty() || !head->FindKey({client}))
        return;
    head->Edit();
    AddFamilyFee(*head, amount);
    head->Post();
}

void FillLedgerLine(TTable &line, const TLedgerEntry &entry)
{
    const TDecimal unit = TDecimal::FromInteger(1);
    // A type whose line total is not its AMOUNT (a credit or nothing) takes a credit as given.
    const TMoney one = TMoney::FromCents(100);
    // Finds out how the type behaves by running 1.00 x 1 through LineExtended: getting 1.00 back
    // means a charge type. A credit of 25.00 is then stored as AMOUNT -25.00, while under PP it
    // stays 25.00 and the line rule makes EXTENDED -25.00.
    const bool chargeType = LineExtended(entry.Type, one, unit) == one;
    const TMoney amount = entry.Credit && chargeType ? -entry.Amount : entry.Amount;
    Field(line, "PATIENT").SetAsString(entry.Patient);
    Field(line, "CLIENT").SetAsString(entry.Client);
    Field(line, "CLIENTTYPE").SetAsString(entry.ClientType);
    Field(line, "INVOICE").SetAsInteger(entry.Bill);
    Field(line, "EMPLOYEE").SetAsString(entry.Provider);
    Field(line, "DATE").SetAsDate(entry.Date);
    if (entry.AgeDate.isValid())
        Field(line, "AGE_DATE").SetAsDate(entry.AgeDate);
    Field(line, "CODE").SetAsString(entry.Code);
    Field(line, "DESC").SetAsString(entry.Desc);
    Field(line, "CODE_TYPE").SetAsString(entry.Type);
    Field(line, "AMOUNT").SetAsMoney(amount);
    Field(line, "UNITS").SetAsDecimal(unit);
    Field(line, "EXTENDED").SetAsMoney(LineExtended(entry.Type, amount, unit));
    if (!entry.Name.isEmpty())
        Field(line, "NAME").SetAsString(entry.Name);
}

TRunCode ReadRunCode(TFileForm &files, const QString &typed)
{
    // Starts as NotOnFile, so the early return below needs to set nothing.
    TRunCode result;
    auto codes = RunCursor(*files.Code, QStringLiteral("CODE"));
    if (typed.trimmed().isEmpty() || !codes->FindKey({typed.trimmed()}))
        return result;
    result.Code = Text(*codes, "CODE");
    result.Desc = Field(*codes, "DESC").AsString();
    result.Type = Text(*codes, "CODE_TYPE").toUpper();
    result.Check = MayCarryRunCharge(result.Type) ? TRunCode::Found : TRunCode::NotACharge;
    return result;
}

TRunChargeWriter::TRunChargeWriter(TFileForm &files, const TRunCode &code,
                                   const QString &billTag)
    : m_patientTable(files.Patient->TableName()), m_code(code)
{
    // Opened before the shared cursors: if another workstation holds bills or lines, the
    // constructor throws and the run does not start.
    m_bills = RunCursor(*files.Invoice, billTag, true);
    m_lines = RunCursor(*files.Tran, QStringLiteral("INVOICE"), true);
    // Write needs a bill cursor on tag INVOICE. When the run walks its bills in another order, a
    // second cursor serves for that; otherwise m_bills does both.
    if (billTag != u"INVOICE")
        m_billsByNumber = RunCursor(*files.Invoice, QStringLiteral("INVOICE"));
    // Separate cursors on the same tag, so that finding the family head or a name does not move
    // the patient being charged.
    m_patients = RunCursor(*files.Patient, QStringLiteral("CODE"));
    m_heads = RunCursor(*files.Patient, QStringLiteral("CODE"));
    m_names = RunCursor(*files.Patient, QStringLiteral("CODE"));
    m_contacts = RunCursor(*files.Contact, QStringLiteral("CODE"));
}

TRunChargeWriter::~TRunChargeWriter() = default;

void TRunChargeWriter::ForEachPatient(const TPatientSelection &selection,
                                      TRunProgress *progress, const std::function<bool()> &visit)
{
    // The selection is complete before the first visit, which also gives the progress its total.
    const QList<qint64> selected = SelectPatients(*m_patients, selection);
    if (progress)
        progress->StartStep(m_patientTable, QString(), int(selected.size()));
    for (int n = 0; n < selected.size(); ++n) {
        if (progress)
            progress->StepProgress(n + 1);
        // A record that can no longer be reached is skipped without a visit, and the walk goes on.
        if (m_patients->GotoRecord(selected[n]) && !visit())
            return;
    }
}

bool TRunChargeWriter::Write(const TRunCharge &charge,
                             const std::function<bool(TTable &bills)> &fillBill,
                             const std::function<void(TTable &patient)> &patientFields)
{
    TTable &patient = *m_patients;
    const QString code = Text(patient, "CODE");
    const QString client = Text(patient, "CLIENT");
    const QString clientType = Text(patient, "CLIENTTYPE");
    TTable &bill = m_billsByNumber ? *m_billsByNumber : *m_bills;
    try {
        TTransaction transaction(*bill.Database());
        // Returning here leaves the transaction uncommitted, and nothing has been posted yet.
        if (!fillBill(bill))
            return false;
        AddMoney(bill, "CHARGES", charge.Amount);
        // Called directly because run cursors do not carry the data module's rules. It has to
        // follow the change to CHARGES and come before the post.
        UpdateInvoiceStatus(bill);
        bill.Post();

        TLedgerEntry entry;
        entry.Bill = charge.Bill;
        entry.Patient = code;
        entry.Client = client;
        entry.ClientType = clientType;
        entry.Provider = charge.Provider;
        entry.Date = charge.Date;
        entry.AgeDate = charge.AgeDate;
        entry.Code = m_code.Code;
        entry.Desc = m_code.Desc;
        entry.Type = m_code.Type;
        entry.Amount = charge.Amount;
        // The line carries the name of whoever answers for the account: a guarantor heading
        // the family is a contact, not a patient.
        if (clientType.toUpper() == u"G" && m_contacts->FindKey({client}))
            entry.Name = PatientLineName(*m_contacts);
        else if (m_names->FindKey({client.isEmpty() ? code : client}))
            entry.Name = PatientLineName(*m_names);
        TTable &line = *m_lines;
        line.Append();
        FillLedgerLine(line, entry);
        line.Post();

        // The patient stays in edit until the family total is done, because AddFamilyCharge writes
        // into this same row when the patient heads the family. A charge of 25.00 adds 25.00 to
        // the patient's CHARGES and to the head's FAMILY_FEE.
        patient.Edit();
        AddAccountCharge(patient, charge.Amount);
        if (patientFields)
            patientFields(patient);
        AddFamilyCharge(patient, *m_heads, *m_contacts, charge.Amount);
        patient.Post();
        transaction.Commit();
    } catch (...) {
        // The transaction has already been rolled back here; this drops the edits still pending in
        // the cursors, so the next charge starts from browsing rows. m_names is left out because
        // it is used for lookups alone.
        for (TTable *table : {&bill, m_lines.get(), m_patients.get(), m_heads.get(),
                              m_contacts.get()})
            if (table->Active() && table->State() != TDataSetState::Browse)
                table->Cancel();
        throw;
    }
    return true;
}
