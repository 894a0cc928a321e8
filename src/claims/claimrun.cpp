/*
 * Selects the bills whose insurance claims are due, prints them or writes them to a claim file,
 * and records them as billed. ProcessClaims leads the run through lock, batch number, output, the
 * walk over the bills and the billing. The stages share cursors: selection positions bill, lines
 * and payers, and printing reads the rows they stand on. A printed claim is first only marked on
 * its bill; BillClaims later turns the marks into dates, batch and history rows, or takes them
 * back. A previewed paper run may wait between the two, keeping its lock and tables until
 * ContinueRun or ContinueUnprinted.
 */
#include "claims/claimrun.h"

#include "billing/billnumbering.h"
#include "claims/claimexchange.h"
#include "claims/claimfilejournal.h"
#include "claims/claimrunlock.h"
#include "claims/insurance.h"
#include "claims/modulecatalogue.h"
#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/ledgerlinetypes.h"
#include "data/tableservices.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/textroutines.h"
#include "reports/comparenumbers.h"
#include "reports/customprintform.h"
#include "reports/recordfilter.h"
#include "reports/reportprocessform.h"
#include "shell/standingforms.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

namespace {

const QString kYes = QStringLiteral("Y");

// Returned untranslated, because HeldBillError translates the outcome text it is given.
QString HeldBillStopText()
{
    return QStringLiteral("No claims were billed; process the claims again when the bill is "
                          "free.");
}

// Takes the level counted from 0, so 0 gives INS1 and 2 gives INS3. Code that counts levels from 1
// passes level - 1.
QString Prefix(int level)
{
    return QStringLiteral("INS%1").arg(level + 1);
}

QString Field(const QString &prefix, const char *suffix)
{
    return prefix + QLatin1String(suffix);
}

// Leaves a table past its last row, so the claim engine reads it as standing on no record.
void PositionOnNoRow(TTable &table)
{
    table.Last();
    table.Next();
}

bool Truth(TTable &table, const QString &field)
{
    return table.FieldByName(field).AsBoolean();
}

// The three error types of the program carry their text in Message(), so they are tried before the
// general what(), which is read as UTF-8.
QString ErrorText(const std::exception &error)
{
    if (const auto *claim = dynamic_cast<const EClaimTemplateError *>(&error))
        return claim->Message();
    if (const auto *database = dynamic_cast<const EDatabaseError *>(&error))
        return database->Message();
    if (const auto *file = dynamic_cast<const EClaimFileError *>(&error))
        return file->Message();
    return QString::fromUtf8(error.what());
}

// Whether the [FORMOPTIONS] of a template text ask for the ANSI X12 stream.
bool IsAnsiTemplate(const QStringList &lines)
{
    // Spaces are removed and case is folded before a line is compared, so "[Form Options]" and
    // "Form Type = Ansi" are recognised as well as the compact spelling.
    bool inOptions = false;
    for (const QString &line : lines) {
        QString form = line;
        form.remove(u' ');
        form = form.toUpper();
        if (form.startsWith(QStringLiteral("[FORMOPTIONS"))) {
            inOptions = true;
            continue;
        }
        if (!inOptions)
            continue;
        // The first end line after the options settles the matter: the same words further down the
        // template do not count.
        if (form.startsWith(QStringLiteral("[END")))
            return false;
        if (form.startsWith(QStringLiteral("FORMTYPE=ANSI")))
            return true;
    }
    return false;
}

// Unknown stands for a template without a patient section, which is no claim form at all, whatever
// its options say.
enum class TClaimFormKind { Unknown, Paper, Electronic };

// A claim template has a patient section; it is electronic when its options write a file.
TClaimFormKind ClaimFormKind(const QString &formData)
{
    // Unlike IsAnsiTemplate, the scan goes on past the end of the options, because the patient
    // section that makes the template a claim may come after them. A line "FILE=" with nothing
    // behind it has exactly 5 characters and names no file, so it leaves the form a paper one.
    bool inOptions = false, claim = false, file = false;
    for (const QString &line : formData.split(u'\n')) {
        QString form = line.trimmed();
        form.remove(u' ');
        form = form.toUpper();
        if (form.startsWith(QStringLiteral("[FORMOPTIONS"))) {
            inOptions = true;
            continue;
        }
        if (inOptions && form.startsWith(QStringLiteral("[END")))
            inOptions = false;
        else if (inOptions && ((form.startsWith(QStringLiteral("FILE=")) && form.size() > 5)
                               || form.startsWith(QStringLiteral("FORMTYPE=ANSI"))))
            file = true;
        if (form.startsWith(QStringLiteral("[PATIENTINFORMATION")))
            claim = true;
    }
    if (!claim)
        return TClaimFormKind::Unknown;
    return file ? TClaimFormKind::Electronic : TClaimFormKind::Paper;
}

} // namespace

// Keeps the practice's form unless it is clearly of the opposite kind. For an electronic run, a
// form that is electronic, of unknown kind or not found is returned as given; only a paper form
// starts the search for another. An empty result means that no form of the wanted kind exists.
QString ClaimFormFor(bool electronic, const QString &practiceForm)
{
    if (!FileForm)
        return practiceForm;
    const TClaimFormKind wanted = electronic ? TClaimFormKind::Electronic : TClaimFormKind::Paper;
    TTable header;
    if (!OpenClaimForm(header, practiceForm.trimmed().toUpper()).isEmpty()
        || ClaimFormKind(header.FieldByName(QStringLiteral("FORMDATA")).AsString())
               != (electronic ? TClaimFormKind::Paper : TClaimFormKind::Electronic))
        return practiceForm;
    // OpenClaimForm left the table in CODE order, so the matching form with the lowest code is
    // taken.
    for (header.First(); !header.Eof(); header.Next())
        if (header.FieldByName(QStringLiteral("TYPE")).AsString().trimmed() == u"S"
            && ClaimFormKind(header.FieldByName(QStringLiteral("FORMDATA")).AsString()) == wanted)
            return header.FieldByName(QStringLiteral("CODE")).AsString().trimmed();
    return QString();
}

// Runs before each post of a bill through either bill cursor and works PENDING out anew, whatever
// the caller put there. A level counts when it is marked for resubmission, or when it is to be
// billed, not paid and has no billing date. For example, INS1 dated and INS2 to be billed without
// a date still gives "Y".
void ClaimPendingRule(TTable &bill)
{
    bool pending = false;
    for (int level = 0; level < 3 && !pending; ++level) {
        const QString prefix = Prefix(level);
        pending = Truth(bill, Field(prefix, "_RESUB"))
                  || (Truth(bill, Field(prefix, "_BILL")) && !Truth(bill, Field(prefix, "_PAID"))
                      && bill.FieldByName(Field(prefix, "_DATE")).IsNull());
    }
    bill.FieldByName(QStringLiteral("PENDING")).SetAsString(pending ? kYes : QStringLiteral("N"));
}

// One more than the larger of the practice's counter and the last batch row. With a counter of 41
// and a last row of 43 the next number is 44. The number is not reserved here; without the data
// form the result is 0.
int NextClaimBatchNumber()
{
    if (!FileForm)
        return 0;
    TTable firm;
    CloneTableSettings(firm, *FileForm->Firm);
    firm.Open();
    firm.First();
    qint64 last = firm.Eof() ? 0 : firm.FieldByName(QStringLiteral("BATCH")).AsInteger();
    // The batch rows are written with the billing itself: a number they hold is used even
    // when the practice's counter could not be raised after it.
    const std::unique_ptr<TTable> batches =
        OpenClaimCursor(*FileForm->Batch, QStringLiteral("BATCH"));
    batches->Last();
    if (!batches->IsEmpty())
        last = qMax(last, batches->FieldByName(QStringLiteral("BATCH_NUM")).AsInteger());
    return int(last) + 1;
}

// Raises the counter and never lowers it. True also means that nothing had to be done, because the
// practice row is absent or already holds this number or a higher one. False means no data form, a
// number of 0 or less, or a row that stayed locked.
bool StoreClaimBatchNumber(int batch)
{
    if (!FileForm || batch <= 0)
        return false;
    TTable firm;
    CloneTableSettings(firm, *FileForm->Firm);
    firm.Open();
    firm.First();
    if (firm.Eof() || firm.FieldByName(QStringLiteral("BATCH")).AsInteger() >= batch)
        return true;
    // The fifth refusal gives up, so there are at most four waits between the attempts. Errors
    // other than a lock leave the method at once.
    constexpr int Attempts = 5;
    for (int attempt = 1;; ++attempt) {
        try {
            firm.Edit();
            break;
        } catch (const ERecordLocked &) {
            if (attempt >= Attempts)
                return false;
        }
        WaitBeforeRetry(200);
        firm.Refresh();
    }
    // Another workstation may have raised the counter during the waits, so it is compared again
    // once the row is held. Writing without this test could put a lower number over a higher one.
    if (firm.FieldByName(QStringLiteral("BATCH")).AsInteger() >= batch) {
        firm.Cancel();
        return true;
    }
    firm.FieldByName(QStringLiteral("BATCH")).SetValue(batch);
    firm.Post();
    // The shared practice cursor is brought up to date only while it is not being edited, so an
    // edit in progress there keeps its values.
    if (FileForm->Firm->State() == TDataSetState::Browse)
        FileForm->Firm->Refresh();
    return true;
}

QString ClaimsNotPrintedText(const QString &why)
{
    return why + u'\n'
           + TranslateText(QStringLiteral("Nothing was printed; the claims stay pending."));
}

QString NothingToPrintText()
{
    return TranslateText(QStringLiteral("No claims were selected; nothing was printed."));
}

// An empty result is success, with the header left open on the form's row in CODE order. Only rows
// of TYPE "S" count; an empty code, an unknown code and a missing data form all give the same
// message.
QString OpenClaimForm(TTable &header, const QString &code)
{
    if (FileForm) {
        CloneTableSettings(header, *FileForm->ReportHeader);
        header.Open();
        header.SetIndexName(QStringLiteral("CODE"));
        if (!code.isEmpty() && header.FindKey({code})
            && header.FieldByName(QStringLiteral("TYPE")).AsString().trimmed() == u"S")
            return QString();
    }
    return QStringLiteral("Invalid insurance form.");
}

// ---------------------------------------------------------------------------------------

TClaimRun::TClaimRun() = default;

// A run still waiting for the user's answer is ended as if the answer were no: its marks are taken
// back. This happens before the lock is released and the tables are closed, since clearing the
// marks needs both.
TClaimRun::~TClaimRun()
{
    if (m_waiting) {
        m_waiting = false;
        try {
            BillClaims(false, true);
        } catch (const std::exception &) {
            // The marks left are taken back by the next run of this batch.
        }
    }
    m_runLock.reset();
    CloseTables();
    delete m_progress.data();
}

// Reads the bill the walk stands on, trimmed, so codes can be compared and looked up without
// padding.
QString TClaimRun::BillText(const char *field) const
{
    return TableInvoice->FieldByName(QLatin1String(field)).AsString().trimmed();
}

// Opens separate cursors for the run, so its ranges and positions leave the shared tables alone.
// Estimate mode only swaps the bill and line tables; the rest of the run is the same.
void TClaimRun::OpenTables()
{
    TFileForm &f = *FileForm;
    TTable &bills = Options.EstimateMode ? *f.Estimate : *f.Invoice;
    TTable &lines = Options.EstimateMode ? *f.EstimateDetail : *f.Tran;
    TableInvoice = OpenClaimCursor(bills, QStringLiteral("INVOICE"));
    TableInvoice->BeforePost = ClaimPendingRule;
    // A second cursor on the same bills does the marking and billing. Those steps look bills up by
    // number, which on TableInvoice would lose the walk's place.
    m_bills = OpenClaimCursor(bills, QStringLiteral("INVOICE"));
    m_bills->BeforePost = ClaimPendingRule;
    TableTran = OpenClaimCursor(lines, QStringLiteral("ITEM"));
    TablePrimary = OpenClaimCursor(*f.Contact, QStringLiteral("CODE"));
    TableSecondary = OpenClaimCursor(*f.Contact, QStringLiteral("CODE"));
    TableTertiary = OpenClaimCursor(*f.Contact, QStringLiteral("CODE"));
    for (int n = 0; n < 3; ++n) {
        TableContacts[size_t(n)] = OpenClaimCursor(*f.Contact, QStringLiteral("CODE"));
        TablePatients[size_t(n)] = OpenClaimCursor(*f.Patient, QStringLiteral("CODE"));
    }
    TableAddress = OpenClaimCursor(*f.Contact, QStringLiteral("CODE"));
    TableSuper = OpenClaimCursor(*f.Employee, QStringLiteral("EMPLOYEE"));
    TablePatient = OpenClaimCursor(*f.Patient, QStringLiteral("CODE"));
    TableCode = OpenClaimCursor(*f.Code, QStringLiteral("CODE"));
    m_batches = OpenClaimCursor(*f.Batch, QString());
    m_history = OpenClaimCursor(*f.BillHistory, QStringLiteral("INVOICE"));
    m_tablesOpen = true;

    // The engine gets plain pointers while the run keeps ownership, so the cursors have to outlive
    // the engine's use of them. CloseTables empties this structure before it frees them.
    TClaimTables &t = Engine.Tables;
    t.Invoice = TableInvoice.get();
    t.Tran = TableTran.get();
    t.Patient = TablePatient.get();
    t.Primary = TablePrimary.get();
    t.Secondary = TableSecondary.get();
    t.Tertiary = TableTertiary.get();
    for (int n = 0; n < 3; ++n) {
        t.Contacts[size_t(n)] = TableContacts[size_t(n)].get();
        t.Patients[size_t(n)] = TablePatients[size_t(n)].get();
    }
    t.Address = TableAddress.get();
    t.Super = TableSuper.get();
    m_ub92 = OpenClaimCursor(*f.UB92, QString());
    t.UB92 = m_ub92.get();
    m_rx = OpenClaimCursor(*f.Rx, QString());
    // The template's words for the provider, the payer's identifiers and the fee row read
    // the practice's shared tables, which the run positions for each claim.
    for (TTable *shared : {f.Employee, f.InsuranceID, f.FeeDetail})
        if (!shared->Active())
            shared->Open();
}

// Reached from Fail, BillClaims and the destructor, so it may run more than once. After the first
// time the flag lets it drop only the work tables and the line set.
void TClaimRun::CloseTables()
{
    DropClaimWorkTables();
    m_lineSet.reset();
    if (!m_tablesOpen)
        return;
    // The engine's pointers are emptied first, so it is never left with the address of a freed
    // cursor.
    Engine.Tables = TClaimTables();
    Engine.Guarantors = {};
    for (auto *table : {&TableInvoice, &TableTran, &TablePrimary, &TableSecondary,
                        &TableTertiary, &TableAddress, &TableSuper, &TablePatient, &TableCode,
                        &m_bills, &m_batches, &m_history, &m_ub92, &m_rx})
        table->reset();
    for (int n = 0; n < 3; ++n) {
        TableContacts[size_t(n)].reset();
        TablePatients[size_t(n)].reset();
    }
    m_tablesOpen = false;
}

// ---------------------------------------------------------------------------------------
// Selection

void TClaimRun::LoadClaimFilterRows()
{
    // The resolver turns a filter's file word into a table. It is given this run's insured and
    // bill cursors, so a filter on them reads the claim at hand.
    TClaimFilterTables words;
    for (int n = 0; n < 3; ++n)
        words.Guarantors[size_t(n)] = TableContacts[size_t(n)].get();
    words.Invoice = TableInvoice.get();
    for (size_t n = 0; n < FilterRows.size(); ++n) {
        const TClaimFilterInput &input = Options.Filters[n];
        ClaimFilterRow &row = FilterRows[n];
        QString word = input.File;
        word.remove(u' ');
        row.Table = ClaimFilterResolver(word.toUpper(), words);
        // Rows on the patient, the line and its billing code read the run's own cursors,
        // which stand on the claim's patient and on the line being tested (an estimate's
        // lines in estimate mode).
        if (row.Table == FileForm->Patient)
            row.Table = TablePatient.get();
        else if (row.Table == FileForm->Tran)
            row.Table = TableTran.get();
        else if (row.Table == FileForm->Code)
            row.Table = TableCode.get();
        // Field and value are cut to 20 characters and the value is upper-cased. A negative
        // operator, which stands for no choice, becomes 0.
        row.Field = input.Field.trimmed().left(20);
        row.Op = input.Op < 0 ? 0 : input.Op;
        row.Value = input.Value.trimmed().toUpper().left(20);
    }
}

// The rows are joined by "and": the first one that fails rejects the line. A row without a table
// or a field is skipped, so a run without filters passes each line.
bool TClaimRun::ClaimLinePassesFilters()
{
    for (const ClaimFilterRow &row : FilterRows) {
        if (!row.Table || row.Field.isEmpty())
            continue;
        // The insured parties' tables follow the claim: an insured the claim has not is
        // read as a row of empty fields.
        const bool blank = !TClaimEngine::StandsOnRecord(row.Table);
        if (!RecordPassesFilter(row, blank))
            return false;
    }
    return true;
}

// Chooses the fee schedule of the primary payer, then that of the patient, then "0". A row for the
// code in that schedule is preferred, then any row for the code; failing both, the table stands on
// no row, so the fee of an earlier line is not read by mistake.
void TClaimRun::PositionFeeRow(const QString &code)
{
    TTable &fees = *FileForm->FeeDetail;
    QString schedule;
    if (TClaimEngine::StandsOnRecord(TablePrimary.get()))
        schedule = TablePrimary->FieldByName(QStringLiteral("FEE_CODE")).AsString().trimmed();
    if (schedule.isEmpty() && TClaimEngine::StandsOnRecord(TablePatient.get()))
        schedule = TablePatient->FieldByName(QStringLiteral("FEE_CODE")).AsString().trimmed();
    if (schedule.isEmpty())
        schedule = QStringLiteral("0");
    if (!fees.Locate(QStringLiteral("BILL_CODE;FEE_CODE"), {code, schedule})
        && !fees.Locate(QStringLiteral("BILL_CODE"), {code}))
        PositionOnNoRow(fees);
}

// Decides whether the current line belongs on the claim. It also moves other cursors: TableCode
// goes to the line's billing code and, for a line of a claimed type, the fee table to its fee. The
// type is handed back even for a line refused by its type or a filter, but not for one marked for
// the patient or never to be billed.
bool TClaimRun::IsClaimLine(QString *codeType)
{
    TTable &line = *TableTran;
    if (Truth(line, QStringLiteral("BILL_PAT")) || Truth(line, QStringLiteral("BILL_NEVER")))
        return false;
    const QString code = line.FieldByName(QStringLiteral("CODE")).AsString().trimmed();
    QString type;
    // A line whose code is not in the code table keeps an empty type, matches none of the kinds
    // below and is left out.
    if (TableCode->FindKey({code}))
        type = TableCode->FieldByName(QStringLiteral("CODE_TYPE")).AsString().trimmed().toUpper();
    if (codeType)
        *codeType = type;
    bool claimed = false;
    if (type == LineType::Charge)
        claimed = true;
    else if (type == LineType::PatientPayment)
        claimed = Options.ShowPatientPayments && !Engine.Options.ANSI;
    else if (type == LineType::InsurancePayment)
        claimed = Options.ShowInsurancePayments && !Engine.Options.ANSI;
    if (!claimed)
        return false;
    // The fee row is set before the line is accepted, so the fee words of the template read the
    // fee of this very line.
    PositionFeeRow(code);
    return ClaimLinePassesFilters();
}

// The totals of a UB92 form are left alone here; PrintPaperClaim clears them after printing its
// claim total section.
void TClaimRun::ResetTotals()
{
    if (Engine.Options.UB92)
        return;
    Engine.Charges = Engine.Payments = TMoney();
    Engine.InsurancePayments = Engine.PatientPayments = TMoney();
}

// Tests the current bill against the limits of the run. An empty or zero limit does not restrict.
// On success the patient, the provider and the first claim line are positioned as well, and the
// printing that follows depends on it.
bool TClaimRun::BillPassesClaimSelection()
{
    TTable &bill = *TableInvoice;
    // A bill another workstation holds in edit is left out without a word.
    try {
        // Entering edit and cancelling at once only asks for the lock; nothing is changed on the
        // bill.
        bill.Edit();
        bill.Cancel();
    } catch (const ERecordLocked &) {
        return false;
    }
    const QString module = Options.ModuleCode.trimmed();
    if (Options.DirectModule && !module.isEmpty()) {
        const int level = Options.InsuranceLevel;
        bool uses = false;
        // With level 0 it is enough that one of the three payers uses the module. With level 2
        // only INS2 is looked at, whatever the others use.
        for (int n = 1; n <= 3 && !uses; ++n) {
            if (level != 0 && level != n)
                continue;
            const QString insurer = BillText(Field(Prefix(n - 1), "_CODE").toLatin1().constData());
            if (TableAddress->FindKey({insurer}))
                uses = TableAddress->FieldByName(QStringLiteral("DIR_MOD")).AsString().trimmed()
                       == module;
        }
        if (!uses)
            return false;
    }
    const QDate date = bill.FieldByName(QStringLiteral("DATE")).AsDate();
    if (Options.BillDateFrom.isValid() && date < Options.BillDateFrom)
        return false;
    if (Options.BillDateTo.isValid() && date > Options.BillDateTo)
        return false;
    // A guarantor limit admits only bills whose client is a guarantor, type "G"; any other bill
    // fails even when its client code lies in the range.
    if (!Options.GuarantorFrom.isEmpty() || !Options.GuarantorTo.isEmpty()) {
        if (BillText("CLIENTTYPE") != u"G"
            || !TextInRange(BillText("CLIENT"), Options.GuarantorFrom, Options.GuarantorTo))
            return false;
    }
    if (!TextInRange(BillText("PATIENT"), Options.PatientFrom, Options.PatientTo)
        || !TextInRange(BillText("EMPLOYEE"), Options.ProviderFrom, Options.ProviderTo))
        return false;
    const qint64 number = bill.FieldByName(QStringLiteral("INVOICE")).AsInteger();
    if ((Options.InvoiceFrom > 0 && number < Options.InvoiceFrom)
        || (Options.InvoiceTo > 0 && number > Options.InvoiceTo))
        return false;
    if (TablePatient->FindKey({BillText("PATIENT")})) {
        const QString type1 = TablePatient->FieldByName(QStringLiteral("TYPE1")).AsString();
        const QString type2 = TablePatient->FieldByName(QStringLiteral("TYPE2")).AsString();
        if (!TextInRange(type1, Options.Type1From, Options.Type1To)
            || !TextInRange(type2, Options.Type2From, Options.Type2To))
            return false;
    } else {
        // Without a patient row there are no types to compare, so any limit on a type excludes the
        // bill, while a run without such limits still takes it.
        PositionOnNoRow(*TablePatient);
        if (!Options.Type1From.isEmpty() || !Options.Type1To.isEmpty()
            || !Options.Type2From.isEmpty() || !Options.Type2To.isEmpty())
            return false;
    }
    return PositionClaimLines();
}

// Returns whether the bill has at least one charge to claim, and leaves the line cursor on the
// first claim line. For a claim that continues on another form, it searches on from the line where
// the last form stopped.
bool TClaimRun::PositionClaimLines()
{
    if (!FileForm->Employee->Locate(QStringLiteral("EMPLOYEE"), {BillText("EMPLOYEE")}))
        PositionOnNoRow(*FileForm->Employee);
    ResetTotals();
    // The range and position of a continued claim are kept. Setting them anew would print the
    // charges of the first form again.
    if (!Engine.ClaimContinues) {
        const qint64 number = TableInvoice->FieldByName(QStringLiteral("INVOICE")).AsInteger();
        TableTran->SetRange({number}, {number});
        TableTran->First();
    }
    // The claim starts at its first claim line, so the payments entered before the first
    // charge count in its totals too.
    qint64 first = 0;
    for (; !TableTran->Eof(); TableTran->Next()) {
        QString type;
        if (!IsClaimLine(&type))
            continue;
        if (first == 0)
            first = TableTran->RecNo();
        // Payments alone make no claim, so the search goes on until a charge is found. With a
        // payment in record 10 and the first charge in record 12, the cursor goes back to 10 and
        // the payment enters the totals.
        if (type == u"CH") {
            if (first != TableTran->RecNo())
                GotoRecordNumber(*TableTran, first);
            return true;
        }
    }
    return false;
}

// Decides whether one payer of the bill gets a claim in this run. The prefix gives the level by
// its last character: INS2 is level 2. A level must be marked for billing or resubmission in each
// mode, and status "H" shuts it out in each mode too.
bool TClaimRun::PayerLevelDue(const QString &prefix)
{
    TTable &bill = *TableInvoice;
    const int level = prefix.right(1).toInt();
    if (Options.InsuranceLevel != 0 && Options.InsuranceLevel != level)
        return false;
    if (!Truth(bill, Field(prefix, "_BILL")) && !Truth(bill, Field(prefix, "_RESUB")))
        return false;
    if (bill.FieldByName(Field(prefix, "_STAT")).AsString().trimmed().toUpper() == u"H")
        return false;
    const QDate billed = bill.FieldByName(Field(prefix, "_DATE")).AsDate();
    // Mode 0 takes levels that have no billing date yet, and dated ones only for resubmission. A
    // level dated and not marked again is refused here, while mode 1 takes it as long as it is
    // unpaid.
    if (Options.Reprint == 0 && billed.isValid() && !Truth(bill, Field(prefix, "_RESUB")))
        return false;
    if (Options.Reprint == 1 && Truth(bill, Field(prefix, "_PAID")))
        return false;
    if (Options.Reprint != 0) {
        // A limit on the printing date needs a date to compare, so a level that was never billed
        // fails as soon as either limit is set.
        if (Options.PrintedFrom.isValid() && (!billed.isValid() || billed < Options.PrintedFrom))
            return false;
        if (Options.PrintedTo.isValid() && (!billed.isValid() || billed > Options.PrintedTo))
            return false;
    }
    const QString code = bill.FieldByName(Field(prefix, "_CODE")).AsString().trimmed();
    if (!TextInRange(code, Options.InsuranceFrom, Options.InsuranceTo))
        return false;
    if (!Options.InsTypeFrom.isEmpty() || !Options.InsTypeTo.isEmpty()) {
        // A payer missing from the address table has an empty type, which is then tested against
        // the range like any other.
        const QString type = TableAddress->FindKey({code})
                                 ? TableAddress->FieldByName(QStringLiteral("INS_TYPE")).AsString().trimmed()
                                 : QString();
        if (!TextInRange(type, Options.InsTypeFrom, Options.InsTypeTo))
            return false;
    }
    // The totals start at zero for each level that is due, so the second payer's form does not add
    // to the sums of the first.
    ResetTotals();
    return true;
}

// The code range is tested again after PayerLevelDue, as PrintPaperClaim does on the other path,
// so both outputs choose payers by the same two steps.
bool TClaimRun::PayerLevelSelected(const QString &prefix)
{
    if (!PayerLevelDue(prefix))
        return false;
    const QString code = TableInvoice->FieldByName(Field(prefix, "_CODE")).AsString().trimmed();
    return TextInRange(code, Options.InsuranceFrom, Options.InsuranceTo);
}

// ---------------------------------------------------------------------------------------
// Paper output

void TClaimRun::PositionPayerTable(TTable &table, const QString &code)
{
    // With no code or an unknown one the table is moved off its rows. Otherwise the payer of the
    // claim before would appear on this one.
    if (code.isEmpty() || !table.FindKey({code}))
        PositionOnNoRow(table);
}

void TClaimRun::PositionProvider(const QString &payer)
{
    TFileForm &f = *FileForm;
    const QString provider = BillText("EMPLOYEE");
    if (!f.Employee->Locate(QStringLiteral("EMPLOYEE"), {provider}))
        PositionOnNoRow(*f.Employee);
    // Without an identification row for this payer the claim prints blank identifiers,
    // never those of the row the table happened to stand on.
    if (!f.InsuranceID->Locate(QStringLiteral("PROV_CODE;INS_CODE"), {provider, payer}))
        PositionOnNoRow(*f.InsuranceID);
}

// Prints one form, or writes one clearinghouse claim, for one payer of the bill, from the current
// line on. It returns false only when the payer's code is outside the chosen range, before
// anything is printed. Afterwards ClaimContinues tells whether charges are left, and the line
// cursor then stands on the first of them.
bool TClaimRun::PrintPaperClaim(int level)
{
    TTable &bill = *TableInvoice;
    const auto code = [this](int n) { return BillText(QStringLiteral("INS%1_CODE").arg(n).toLatin1().constData()); };
    const QString c1 = code(1), c2 = code(2), c3 = code(3);
    QString payer = Prefix(level), other, third;
    // Picks the order in which the remaining payers are named, so that a filled one comes before
    // an empty one. At level 0 with INS2 empty and INS3 filled, the order is INS1, INS3, INS2. At
    // level 2 with INS2 empty and INS1 filled, it is INS3, INS1, INS2.
    switch (level) {
    case 0:
        other = QStringLiteral("INS2"), third = QStringLiteral("INS3");
        if (c2.isEmpty() && !c3.isEmpty())
            std::swap(other, third);
        break;
    case 1:
        if (!c1.isEmpty())
            other = QStringLiteral("INS1"), third = QStringLiteral("INS3");
        else if (!c3.isEmpty())
            other = QStringLiteral("INS3"), third = QStringLiteral("INS1");
        else
            other = QStringLiteral("INS2"), third = QStringLiteral("INS3");
        break;
    default:
        if (!c2.isEmpty())
            other = QStringLiteral("INS2"), third = QStringLiteral("INS1");
        else if (!c1.isEmpty())
            other = QStringLiteral("INS1"), third = QStringLiteral("INS2");
        else
            other = QStringLiteral("INS2"), third = QStringLiteral("INS3");
        break;
    }
    Engine.PayerPrefixes = {payer, other, third};

    const QString number = BillText("INVOICE");
    if (!TablePatient->FindKey({BillText("PATIENT")}))
        PositionOnNoRow(*TablePatient);
    if (VisionPractice)
        Engine.HasPrescription = m_rx->Locate(QStringLiteral("INVOICE"), {number.toLongLong()});
    Engine.HasUB92 = m_ub92->Locate(QStringLiteral("INVOICE"), {number.toLongLong()});
    if (!Engine.HasUB92)
        m_ub92->Last();

    const QString payerCode = bill.FieldByName(Field(payer, "_CODE")).AsString().trimmed();
    if (!TextInRange(payerCode, Options.InsuranceFrom, Options.InsuranceTo))
        return false;
    // Payers, insured parties and provider are set before the first section is printed, because
    // the sections take their data from the rows these tables stand on.
    PositionPayerTable(*TablePrimary, payerCode);
    PositionPayerTable(*TableSecondary, bill.FieldByName(Field(other, "_CODE")).AsString().trimmed());
    PositionPayerTable(*TableTertiary, bill.FieldByName(Field(third, "_CODE")).AsString().trimmed());
    Engine.PositionInsuredTables(payer, other, third);
    PositionProvider(payerCode);

    const bool mede = Engine.MedEAmericaRun;
    const bool validation = Options.Validation;
    if (mede) {
        WriteMedEClaimStart();
    } else {
        if (!validation)
            m_report->PrintHeading();
        if (Options.PlainPaper)
            Engine.PrintClaimSection(QStringLiteral("[INSURANCEFORM"));
        Engine.PrintClaimSection(QStringLiteral("[PATIENTINFORMATION"));
        if (DentalMode)
            Engine.PrintClaimSection(QStringLiteral("[BILLINGDENTIST"));
    }

    const int maxLines = Engine.Options.MaxLines;
    int count = 0;
    // Cleared only now: until here it told PositionClaimLines to keep the place, and from here on
    // it reports whether this form overflows.
    Engine.ClaimContinues = false;
    for (; !TableTran->Eof(); TableTran->Next()) {
        QString type;
        if (!IsClaimLine(&type))
            continue;
        const TMoney extended = TableTran->FieldByName(QStringLiteral("EXTENDED")).AsMoney();
        // A payment enters the totals but takes no service line and does not count against the
        // limit of the form.
        if (type != LineType::Charge) {
            Engine.Payments += extended;
            if (type == LineType::InsurancePayment)
                Engine.InsurancePayments += extended;
            else
                Engine.PatientPayments += extended;
            continue;
        }
        // The test comes before the charge is printed, so the cursor stops on the charge that did
        // not fit. With a limit of 6 and 8 charges, the first form prints 1 to 6 and the next one
        // starts at 7. Payments that lie between the sixth and the seventh charge still count on
        // the first form.
        if (count >= maxLines) {
            Engine.ClaimContinues = true;
            break;
        }
        Engine.SumClaimAdjudication(*TableTran, Engine.LineAllowed, Engine.LinePrimaryPaid,
                                    Engine.LineOTAF);
        // The service records of a claim are numbered from 1, and count is raised only after the
        // record is written.
        if (mede)
            m_mede.Write({m_mede.ServiceRecord(MedERows(), count + 1)});
        else
            Engine.PrintClaimSection(QStringLiteral("[SERVICEDETAIL"));
        ++count;
        Engine.Charges += extended;
    }
    if (mede)
        return true;
    // Fills the unused service lines so that the totals land at their fixed place on the form.
    // With a limit of 6, four charges and 2 print lines for each, it moves down (6 - 4) * 2 = 4
    // lines.
    if (!validation && count < maxLines) {
        for (int n = 0; n < (maxLines - count) * Engine.Options.DetailLines; ++n)
            m_report->NewLine();
    }
    if (!validation && Engine.Options.DetailLines == 1)
        m_report->NewLine();
    // LAST_PAGE is true only while the total section of the claim's final form is printed. It is
    // put back to false at once, so no other section sees it set.
    const bool lastPage = !Engine.ClaimContinues;
    Engine.ClaimUserValues.insert(QStringLiteral("LAST_PAGE"), lastPage);
    Engine.PrintClaimSection(QStringLiteral("[CLAIMTOTAL"));
    Engine.ClaimUserValues.insert(QStringLiteral("LAST_PAGE"), false);
    if (Engine.Options.UB92) {
        Engine.Charges = Engine.Payments = TMoney();
        Engine.InsurancePayments = Engine.PatientPayments = TMoney();
    }
    return true;
}

// Collects borrowed pointers to the rows a record is made from. It is called again for each record
// because the payer prefixes change with the level being written; only the first two payers are
// passed on.
TMedEClaimRows TClaimRun::MedERows() const
{
    TMedEClaimRows rows;
    TFileForm &f = *FileForm;
    rows.Firm = f.Firm;
    rows.Bill = TableInvoice.get();
    rows.Line = TableTran.get();
    rows.Patient = TablePatient.get();
    rows.Provider = f.Employee;
    rows.Fee = f.FeeDetail;
    rows.Addresses = TableAddress.get();
    rows.Insurers = {TablePrimary.get(), TableSecondary.get()};
    rows.Insured = {Engine.Guarantors[0], Engine.Guarantors[1]};
    rows.Prefixes = {Engine.PayerPrefixes[0], Engine.PayerPrefixes[1]};
    rows.Estimate = Options.EstimateMode;
    return rows;
}

// Writes the opening records in a fixed order: provider, patient, insured, claim. The service
// records follow from PrintPaperClaim, so this has to run before its line loop.
void TClaimRun::WriteMedEClaimStart()
{
    const TMedEClaimRows rows = MedERows();
    QStringList records{m_mede.DentistRecord(rows), m_mede.PatientRecord(rows)};
    records << m_mede.InsuredRecords(rows);
    records << m_mede.ClaimRecord(rows);
    m_mede.Write(records);
}

// Looks ahead over the charges from the current line on and stops at the first whose amount does
// not fit its field. The line cursor is put back afterwards, because the walk takes the start of
// the claim from it.
bool TClaimRun::BillHasMedEAmountOutOfRange()
{
    TTable &lines = *TableTran;
    const qint64 start = lines.RecNo();
    bool outOfRange = false;
    for (; !lines.Eof() && !outOfRange; lines.Next()) {
        QString type;
        if (IsClaimLine(&type) && type == u"CH")
            outOfRange = !TMedEClaimFile::AmountFits(
                lines.FieldByName(QStringLiteral("EXTENDED")).AsMoney());
    }
    GotoRecordNumber(lines, start);
    return outOfRange;
}

// ---------------------------------------------------------------------------------------
// Bookkeeping

ERecordLocked TClaimRun::HeldBillError(const ERecordLocked &locked, const QString &outcome)
{
    // The bill cursor must still stand on the bill that was refused, because number and patient
    // are read from it. The error is returned and not thrown, so a caller can keep it for later.
    TTable &bill = *m_bills;
    const QString number = QString::number(bill.FieldByName(QStringLiteral("INVOICE")).AsInteger());
    const QString code = bill.FieldByName(QStringLiteral("PATIENT")).AsString().trimmed();
    QString patient = code;
    try {
        // A cursor of its own is opened for the name, so the patient the run stands on is not
        // moved.
        const std::unique_ptr<TTable> patients =
            OpenClaimCursor(*FileForm->Patient, QStringLiteral("CODE"));
        if (!code.isEmpty() && patients->FindKey({code})) {
            const QString name =
                (patients->FieldByName(QStringLiteral("FIRSTNAME")).AsString().trimmed() + u' '
                 + patients->FieldByName(QStringLiteral("LASTNAME")).AsString().trimmed())
                    .trimmed();
            if (!name.isEmpty())
                patient = name;
        }
    } catch (const EDatabaseError &) {
        // The patient's code names the bill's patient all the same.
    }
    // The holder's name may be empty; the message then speaks of another workstation in general.
    const QString where = locked.Holder().trimmed().isEmpty()
                              ? TranslateText(QStringLiteral("another workstation"))
                              : locked.Holder().trimmed();
    const QString held =
        patient.isEmpty()
            ? TranslateText(QStringLiteral("Bill %1 is in use on %2.")).arg(number, where)
            : TranslateText(QStringLiteral("Bill %1 of %2 is in use on %3."))
                  .arg(number, patient, where);
    return ERecordLocked(locked.Table(), locked.Holder(), held + u' ' + TranslateText(outcome));
}

// A bill held elsewhere stops the run before its claim is marked: nothing of the run is billed.
void TClaimRun::MarkBill(const std::array<bool, 3> &levels)
{
    // The mark is PRINT_FLAG together with one flag for each payer level claimed. Nothing is
    // billed by it; MarkClaimsBilled reads it back from the bill later. A bill that can no longer
    // be found is passed over.
    const qint64 number = TableInvoice->FieldByName(QStringLiteral("INVOICE")).AsInteger();
    if (!m_bills->FindKey({number}))
        return;
    try {
        m_bills->Edit();
    } catch (const ERecordLocked &locked) {
        throw HeldBillError(locked, HeldBillStopText());
    }
    m_bills->FieldByName(QStringLiteral("PRINT_FLAG")).SetAsString(kYes);
    for (int n = 0; n < 3; ++n)
        m_bills->FieldByName(QStringLiteral("FLAG%1").arg(n + 1)).SetValue(levels[size_t(n)]);
    m_bills->Post();
    // The list holds each bill once, even when several passes print it, so the billing does not
    // visit it twice.
    if (!m_marked.contains(number))
        m_marked << number;
    // An X12 walk also marks bills with no level due. They are kept out of this set, which is
    // compared with the claims actually written to the file.
    if (levels[0] || levels[1] || levels[2])
        m_claimed.insert(number);
}

// Records one payer level, counted from 1, of the bill that the caller has in edit. The caller
// also posts the bill, so the fields set here take effect with that post, while history and batch
// rows are posted here.
void TClaimRun::MarkPayerBilled(int level, bool &firstOfLevel)
{
    TTable &bill = *m_bills;
    const QString prefix = Prefix(level - 1);
    // The clock of the engine, when one is set, decides the date, so bill and history carry the
    // same day.
    const QDateTime now = Engine.Clock ? Engine.Clock() : QDateTime::currentDateTime();
    bill.FieldByName(Field(prefix, "_DATE")).SetValue(now.date());
    // Together with the new date this ends the level's claim to be pending, as ClaimPendingRule
    // works it out when the bill is posted.
    bill.FieldByName(Field(prefix, "_RESUB")).SetValue(false);
    bill.FieldByName(Field(prefix, "_STAT"))
        .SetAsString(Options.Electronic ? QStringLiteral("Q") : QStringLiteral("S"));
    bill.FieldByName(QStringLiteral("BATCH_NUM")).SetValue(BatchNumber);
    bill.FieldByName(QStringLiteral("FLAG%1").arg(level)).SetValue(false);
    const QString formCode = Options.Electronic ? Options.InsFormCode : Options.FormCode;
    if (Options.BillingLog) {
        // A payer code without an address-file row leaves the company and code empty.
        const QString insurer = bill.FieldByName(Field(prefix, "_CODE")).AsString().trimmed();
        QString company, code;
        if (!insurer.isEmpty() && TableAddress->FindKey({insurer})) {
            company = TableAddress->FieldByName(QStringLiteral("COMPANY")).AsString();
            code = TableAddress->FieldByName(QStringLiteral("CODE")).AsString();
        }
        TTable &history = *m_history;
        // One history row is written for each payer level of a bill, not one for each bill: a bill
        // claimed at two levels gets two rows.
        history.Append();
        history.FieldByName(QStringLiteral("INVOICE")).SetValue(bill.FieldByName(QStringLiteral("INVOICE")).AsInteger());
        history.FieldByName(QStringLiteral("DATE")).SetValue(now.date());
        history.FieldByName(QStringLiteral("BATCH")).SetValue(BatchNumber);
        history.FieldByName(QStringLiteral("DESC")).SetAsString(company);
        history.FieldByName(QStringLiteral("BILL_CODE")).SetAsString(code);
        history.FieldByName(QStringLiteral("BILL_TYPE")).SetAsString(QString::number(level));
        history.FieldByName(QStringLiteral("RPT_CODE")).SetAsString(formCode);
        history.FieldByName(QStringLiteral("METHOD"))
            .SetAsString(Options.Electronic ? QStringLiteral("E") : QStringLiteral("P"));
        history.Post();
    }
    // A run writes one batch row for each level it bills, not for each bill. Twenty bills at level
    // 1 and three at level 2 give two rows under the same batch number.
    if (firstOfLevel) {
        TTable &batches = *m_batches;
        batches.Append();
        batches.FieldByName(QStringLiteral("BATCH_NUM")).SetValue(BatchNumber);
        batches.FieldByName(QStringLiteral("INS_TYPE")).SetValue(level);
        batches.FieldByName(QStringLiteral("STATUS"))
            .SetAsString(Options.Electronic ? QStringLiteral("Q") : QStringLiteral("S"));
        if (Options.Electronic && Options.DirectModule) {
            batches.FieldByName(QStringLiteral("EMC_RECV")).SetAsString(Options.ModuleCode.trimmed().toUpper());
            // The row keeps the name of the file, so BillClaimFile has to settle m_claimFile
            // before the billing starts.
            batches.FieldByName(QStringLiteral("FILENAME")).SetAsString(QFileInfo(m_claimFile).fileName());
        } else {
            batches.FieldByName(QStringLiteral("EMC_RECV")).SetAsString(formCode);
        }
        batches.Post();
        firstOfLevel = false;
    }
}

// Only the bills this run marked are billed: another workstation's run bills its own. A
// bill held in edit elsewhere is refused before anything of it is written; the others are
// billed all the same, so none of their printed claims goes out a second time, and the
// refusal is raised at the end. The billing is one transaction, so a workstation stopped
// half-way has billed none of the run's claims.
void TClaimRun::MarkClaimsBilled(bool refuseHeld)
{
    // The comparison stands before the transaction, so a disagreement ends the billing before any
    // bill has been touched.
    if (m_ansi)
        CheckWrittenAgainstMarked();
    std::array<bool, 3> first{true, true, true};
    std::exception_ptr refused;
    TTransaction transaction(*m_bills->Database());
    try {
        for (qint64 number : std::as_const(m_marked)) {
            TTable &bill = *m_bills;
            // A bill that is gone, or whose mark has been taken away since the walk, is passed
            // over without an error.
            if (!bill.FindKey({number})
                || bill.FieldByName(QStringLiteral("PRINT_FLAG")).AsString().trimmed() != kYes)
                continue;
            try {
                bill.Edit();
            } catch (const ERecordLocked &locked) {
                // A claim file is billed as a whole or not at all, so there a single held bill
                // ends it. Paper forms are already printed, so the remaining bills are still
                // recorded and the first refusal is kept for the end.
                if (refuseHeld)
                    throw HeldBillError(locked, HeldBillStopText());
                if (!refused)
                    refused = std::make_exception_ptr(HeldBillError(
                        locked, QStringLiteral("Its claim was not billed; the next run claims "
                                               "it again.")));
                continue;
            }
            // This is only a starting value: the rule that runs before the post sets "Y" again
            // when another level of the bill is still to be claimed.
            bill.FieldByName(QStringLiteral("PENDING")).SetAsString(QStringLiteral("N"));
            for (int n = 1; n <= 3; ++n)
                if (Truth(bill, QStringLiteral("FLAG%1").arg(n)))
                    MarkPayerBilled(n, first[size_t(n - 1)]);
            bill.FieldByName(QStringLiteral("PRINT_FLAG")).SetAsString(QStringLiteral("N"));
            bill.Post();
            if (m_file && AtFileStage)
                AtFileStage(TClaimFileStage::Billing);
        }
    } catch (...) {
        // Rows still in edit are given up before the error travels on, so no cursor stays in the
        // middle of a change when the transaction ends.
        CancelBookkeeping();
        throw;
    }
    transaction.Commit();
    // The list is emptied only once the commit has succeeded. If the commit fails, it still names
    // the bills whose marks have to be taken back.
    m_marked.clear();
    if (refused)
        std::rethrow_exception(refused);
}

// The X12 file is written after the walk that marked its bills: a claim billed that is not in
// the file would never reach the payer, and one in the file that is not billed would go out a
// second time with the next run. (A paper claim is marked as it is printed.)
void TClaimRun::CheckWrittenAgainstMarked() const
{
    if (m_claimed == m_written)
        return;
    // Collects the bills found in only one of the two sets. With 101 and 102 marked and 102 and
    // 103 written, the message names 101 and 103.
    QList<qint64> apart = (m_claimed - m_written).values() + (m_written - m_claimed).values();
    std::sort(apart.begin(), apart.end());
    QStringList numbers;
    for (qint64 number : std::as_const(apart))
        numbers << QString::number(number);
    throw EClaimFileError(
        TranslateText(QStringLiteral("The claims written do not agree with the bills marked "
                                     "(bill %1). No claims were billed; process the claims "
                                     "again."))
            .arg(numbers.join(QStringLiteral(", "))));
}

// Only cursors in the middle of an edit or insert are cancelled; one that is merely browsing,
// closed or not yet made is left as it is.
void TClaimRun::CancelBookkeeping()
{
    for (TTable *table : {m_bills.get(), m_history.get(), m_batches.get()})
        if (table && table->Active() && table->State() != TDataSetState::Browse)
            table->Cancel();
}

// A bill held elsewhere keeps its mark: the mark alone selects nothing, and the next run
// that prints it marks it anew.
void TClaimRun::ClearClaimPrintFlags()
{
    // Works from the run's own list, so marks set by another workstation stay. The list is emptied
    // at the end, and a second call then does nothing.
    for (qint64 number : std::as_const(m_marked)) {
        TTable &bill = *m_bills;
        if (!bill.FindKey({number}))
            continue;
        try {
            bill.Edit();
        } catch (const ERecordLocked &) {
            continue;
        }
        bill.FieldByName(QStringLiteral("PRINT_FLAG")).SetAsString(QStringLiteral("N"));
        for (int n = 1; n <= 3; ++n)
            bill.FieldByName(QStringLiteral("FLAG%1").arg(n)).SetValue(false);
        bill.Post();
    }
    m_marked.clear();
}

// The order keeps the claim file and the bills in agreement after a stop at any point: the
// file is written and synced under its work name; the bills and the journal row naming the
// file commit together; then the file moves into place. Stopped before the commit, nothing is
// billed and the next run removes the file; after it, the next run moves the file into place.
void TClaimRun::BillClaimFile(bool direct, bool fixedName)
{
    // The two flags tell how a name already in use is treated. A direct module's file moves on to
    // a free name; a fixed name is refused while the file there still holds unsent claims; in the
    // remaining case the file replaces the old one.
    const QString finalPath = m_finalFile;
    TClaimFilePlace place = TClaimFilePlace::Replace;
    if (direct) {
        // Every file of a module is sent: one already there keeps its name, and this one
        // takes the next free name (the batch rows name it).
        place = TClaimFilePlace::Sequence;
        // The name is chosen before the billing, because the batch rows written there store it.
        m_claimFile = TClaimFileJournal::FreeName(finalPath);
    } else if (fixedName && TClaimFileJournal::HoldsUnsentClaims(*m_bills, finalPath)) {
        // The receiver reads this one name: the claims of the file there would be lost.
        throw EClaimFileError(
            TranslateText(QStringLiteral("The claim file %1 holds claims that were not sent. "
                                         "Send it or move it away, then process the claims "
                                         "again."))
                .arg(QDir::toNativeSeparators(finalPath)));
    }
    {
        TTransaction transaction(*m_bills->Database());
        // Called with true, so one held bill ends the billing of the whole file: its claims are
        // already in the file and could not be left out any more.
        MarkClaimsBilled(true);
        m_file->Record(finalPath, place, BatchNumber);
        transaction.Commit();
        // Set only after the commit. BillClaims uses it to tell a failure before the billing,
        // after which the run can be repeated, from one while the file was being moved.
        m_result.Billed = true;
    }
    if (AtFileStage)
        AtFileStage(TClaimFileStage::Billed);
    // The move reports the path actually used, and a direct module's file may have ended up under
    // another free name, so that path is kept.
    const QString placed = m_file->MoveIntoPlace();
    if (direct)
        m_claimFile = placed;
}

// ---------------------------------------------------------------------------------------
// The run

void TClaimRun::SelectBills(int level)
{
    // Narrows the bills by an index as far as one allows. The remaining limits are tested on each
    // bill by BillPassesClaimSelection, which also checks number and date again, so the ranges
    // here may be wider than the choice of the user.
    TTable &bills = *TableInvoice;
    bills.CancelRange();
    // Bills claimed before are usually no longer pending, so a reprint walks the bills by number.
    // A missing limit becomes 0 below or 999999999 above.
    if (Options.Reprint != 0) {
        bills.SetIndexName(QStringLiteral("INVOICE"));
        bills.SetRange({Options.InvoiceFrom > 0 ? Options.InvoiceFrom : 0},
                       {Options.InvoiceTo > 0 ? Options.InvoiceTo : 999999999});
    } else if (level == 0) {
        bills.SetIndexName(QStringLiteral("PENDING"));
        // The pending index is ordered by flag and then by date. Without a first date the range
        // starts with the flag alone, and without a last date it ends at a day no bill will reach.
        QVariantList start{kYes};
        if (Options.BillDateFrom.isValid())
            start << Options.BillDateFrom;
        bills.SetRange(start, {kYes, Options.BillDateTo.isValid() ? Options.BillDateTo
                                                                  : QDate(9999, 12, 31)});
    } else {
        // Each payer level has its own pending index. The upper key "zzz" keeps the range open at
        // the end for the second part of the key.
        bills.SetIndexName(QStringLiteral("PENDING%1").arg(level));
        bills.SetRange({kYes}, {kYes, QStringLiteral("zzz")});
    }
    bills.First();
    // A continuation left over from an earlier walk would make PositionClaimLines take the old
    // line position for the first bill.
    Engine.ClaimContinues = false;
}

// Ends the run after an error and undoes what it had begun. The order matters: the marks are taken
// back while the tables are still open, and the engine lets go of the report before the tables
// close. Callers pass an empty message when the cause has been reported elsewhere. The run lock is
// not released here; ProcessClaims does that.
void TClaimRun::Fail(const QString &message)
{
    // A template line's error comes from the claim engine with its line, in place of the
    // error the run ends on.
    const TRunNotices lineErrors = std::exchange(Engine.Notices, {});
    for (const TRunNotice &notice : lineErrors)
        m_result.Error(notice.Text);
    if (!message.isEmpty() && lineErrors.isEmpty())
        m_result.Error(message);
    m_result.End = TClaimRunEnd::Closed;
    delete m_progress.data();
    // The claim file of a failed run never takes its place.
    try {
        // Failures while clearing up are swallowed here and below, so the remaining steps still
        // run and the user sees the error that ended the run.
        m_mede.Close();
    } catch (const std::exception &) {
    }
    m_file.reset();
    if (m_tablesOpen) {
        // A failed run takes its own marks back, so no later run bills an unprinted claim.
        try {
            ClearClaimPrintFlags();
        } catch (const std::exception &) {
        }
    }
    if (m_report)
        m_report->close();
    m_report = nullptr;
    Engine.Report = nullptr;
    CloseTables();
    try {
        Labels.Drop();
    } catch (const std::exception &) {
    }
}

// Uses Fail for the clearing up and then replaces its ending by Stayed, which keeps the window
// open. The order cannot be turned round, because Fail sets the ending to Closed.
void TClaimRun::EndUnprinted(const QString &message, TClaimRunNote::TKind kind)
{
    Fail(QString());
    if (kind == TClaimRunNote::Error)
        m_result.Error(message);
    else
        m_result.Information(message);
    m_result.End = TClaimRunEnd::Stayed;
}

// True only for forms meant for a printer or its preview. An X12 template switches the run to
// electronic in OpenOutput, so the answer holds only after the template has been read.
bool TClaimRun::PrintsOnPaper() const
{
    return !Options.Electronic && !Options.Validation && !m_medeRun;
}

// The walk's own selection, stopped at the first claim it would print.
bool TClaimRun::AnyClaimDue()
{
    // Moves the run's own cursors to find out, and leaves them where the search ended. WalkClaims
    // selects the bills afresh, so nothing is lost by it.
    bool due = false;
    SelectBills(Options.InsuranceLevel);
    for (TTable &bills = *TableInvoice; !due && !bills.Eof(); bills.Next()) {
        if (!BillPassesClaimSelection())
            continue;
        for (int level = 0; level < 3 && !due; ++level)
            due = PayerLevelDue(Prefix(level));
    }
    Engine.ClaimContinues = false;
    return due;
}

// For refusals that leave nothing to undo: it only adds the message and keeps the window open.
// Once tables are open during the set-up, Fail or EndUnprinted is needed instead.
void TClaimRun::Refuse(const QString &message)
{
    m_result.Error(message);
    m_result.End = TClaimRunEnd::Stayed;
}

// The count is copied at the moment of asking, so the returned report is a snapshot and does not
// follow the run afterwards.
TClaimRunReport TClaimRun::Result()
{
    m_result.ClaimsWritten = ClaimsProcessed;
    return m_result;
}

void TClaimRun::PrintInsuranceLabels(TClaimRunPrompts &prompts)
{
    TFileForm &f = *FileForm;
    if (f.Firm->State() == TDataSetState::Browse)
        f.Firm->Refresh();
    // No choice means that the user declined, and no labels are printed. The format used last is
    // offered as the default.
    const std::optional<TClaimLabelChoice> choice =
        prompts.AskLabelRun(f.Firm->FieldByName(QStringLiteral("LBL_FORM")).AsString(), m_result);
    if (!choice)
        return;
    Labels.SelectBatch(choice->Batch);
    const QString code = choice->Format;
    try {
        TTable &firm = *f.Firm;
        // When the practice row is already being edited, the format joins that edit and is posted
        // with it. A failure to remember the format does not keep the labels from being printed.
        if (firm.State() != TDataSetState::Edit)
            firm.Edit();
        firm.FieldByName(QStringLiteral("LBL_FORM")).SetAsString(code);
        firm.Post();
    } catch (const std::exception &) {
        if (f.Firm->State() == TDataSetState::Edit)
            f.Firm->Cancel();
    }
    const int row = choice->StartRow, column = choice->StartColumn;
    TCustomPrintForm *labels = OpenCustomPrint(code, [&](TCustomPrintForm &window) {
        window.Run.LabelStartRow = row;
        window.Run.LabelStartColumn = column;
        // Row and column have just been chosen in the prompt, so the print window must not ask for
        // them again.
        window.Run.AskLabelOptions = false;
        if (PrepareLabels)
            PrepareLabels(window);
    });
    if (!labels)
        return;
    if (choice->Preview)
        labels->BitBtnPreviewClick();
    else
        labels->BitBtnPrintClick();
}

// Clears what an earlier run of the same object left behind, so that a run can be repeated from
// the open window. The batch number is not touched; TakeBatchNumber decides about it. The only
// refusal here is a clearinghouse run whose settings give no file name.
bool TClaimRun::StartRun()
{
    m_result = TClaimRunReport();
    Engine.ClaimUserValues.insert(QStringLiteral("LAST_PAGE"), false);
    Engine.RuleFailed = false;
    Engine.Notices.clear();
    Engine.ValidationRun = Options.Validation;
    Engine.MedEAmericaRun = false;
    ClaimsProcessed = 0;
    m_marked.clear();
    m_claimed.clear();
    m_written.clear();
    m_medeRejected.clear();
    m_refused.clear();
    m_claimFile.clear();
    m_file.reset();
    m_finalFile.clear();
    m_cancelled = false;
    m_billingRefused = false;
    m_printFailed = false;
    // The clearinghouse file needs both the option and dental mode. A validation run never writes
    // it, even with the option on.
    m_medeRun = Options.MedEAmerica && Options.DentalMode && !Options.Validation;
    m_medeFile.clear();
    m_medeSettings = TMedESettings();
    if (m_medeRun) {
        m_medeSettings = MedESettingsSource ? MedESettingsSource() : ReadMedESettings();
        m_medeFile = m_medeSettings.FileName();
        if (m_medeFile.isEmpty()) {
            Refuse(QStringLiteral("MedE America error - facility code not found."));
            return false;
        }
    }
    Engine.MedEAmericaRun = m_medeRun;
    return true;
}

// The lock is made in the caller's optional, so it outlives this method and lasts until the caller
// resets it. A validation run bills nothing and goes on without one.
bool TClaimRun::PutRightStoppedFile(std::optional<TClaimRunLock> &runLock)
{
    // A run that may bill claims holds the practice's claim run lock until its bills are
    // billed and its file is in place: another workstation's run is refused meanwhile. Then
    // what a workstation stopped in the middle of a claim file left is put right: its file
    // goes into place when its claims were billed, and away when they were not.
    if (Options.Validation)
        return true;
    TFileForm &f = *FileForm;
    try {
        runLock.emplace(*f.Invoice->Database());
        if (!runLock->Take()) {
            Refuse(runLock->RefusalText());
            return false;
        }
        // Recovery comes only after the lock is held. Without it, the unfinished file of a run
        // still working on another workstation could be taken for one left behind.
        TClaimFileJournal::Recover(*f.Invoice->Database(), true);
    } catch (const std::exception &error) {
        Refuse(ErrorText(error));
        return false;
    }
    return true;
}

void TClaimRun::SaveRunOptions()
{
    // The options become the practice's defaults; a failure here never stops the run. BATCH
    // is left alone: only a billed batch uses its number.
    TFileForm &f = *FileForm;
    try {
        TTable &firm = *f.Firm;
        if (firm.State() == TDataSetState::Browse)
            firm.Refresh();
        if (firm.State() != TDataSetState::Edit)
            firm.Edit();
        firm.FieldByName(QStringLiteral("INS_FORM")).SetAsString(Options.FormCode);
        // The label and plain paper options are stored only by a paper run, so an electronic run
        // leaves the practice's last choice for them as it was.
        if (!Options.Electronic) {
            firm.FieldByName(QStringLiteral("INS_LBL")).SetValue(Options.Labels);
            firm.FieldByName(QStringLiteral("INS_PLAIN")).SetValue(Options.PlainPaper);
        }
        firm.FieldByName(QStringLiteral("INS_PP")).SetValue(Options.ShowPatientPayments);
        firm.FieldByName(QStringLiteral("INS_IP")).SetValue(Options.ShowInsurancePayments);
        firm.FieldByName(QStringLiteral("INS_LOG")).SetValue(Options.BillingLog);
        firm.Post();
    } catch (const std::exception &) {
        if (f.Firm->State() == TDataSetState::Edit)
            f.Firm->Cancel();
    }
}

// Prepares all the walk needs, in an order that matters: the template, which decides the kind of
// run; the tables and filters; the report; the form options; and the name of the output file. On
// false the result already carries its message and ending, so the caller only releases the lock.
bool TClaimRun::OpenOutput()
{
    TFileForm &f = *FileForm;
    m_direct = Options.Electronic && Options.DirectModule;
    const QString formCode = Options.FormCode.trimmed().toUpper();
    QString title;
    if (m_direct) {
        // A module missing from the catalogue leaves the template as it was.
        const QString module = Options.ModuleCode.trimmed().toUpper();
        if (const std::optional<TCatalogueModule> entry = FindCatalogueModule(module)) {
            Engine.SetTemplate(entry->Form);
            title = entry->Desc;
        }
        // The template word "MODULE" reads the practice's row of the module.
        try {
            LocateRegisteredModule(module);
        } catch (const std::exception &) {
        }
        Engine.FormCode = module;
    } else {
        TTable header;
        // The tables are not open yet at this point, so a plain refusal is enough.
        if (const QString refusal = OpenClaimForm(header, formCode); !refusal.isEmpty()) {
            Refuse(refusal);
            return false;
        }
        Engine.FormCode = formCode;
        Engine.SetTemplate(header.FieldByName(QStringLiteral("FORMDATA")).AsString());
        title = header.FieldByName(QStringLiteral("DESC")).AsString().trimmed();
        header.Close();
    }
    // An X12 template writes one claim file for the run, queued like every electronic claim.
    m_ansi = IsAnsiTemplate(Engine.TemplateLines());
    // Switched on before the paper tests, the labels and the question about marking, which all
    // read this option.
    if (m_ansi)
        Options.Electronic = true;

    try {
        OpenTables();
        LoadClaimFilterRows();
        // Said before a printer or a preview is set up for it.
        if (PrintsOnPaper() && !AnyClaimDue()) {
            EndUnprinted(NothingToPrintText(), TClaimRunNote::Information);
            return false;
        }
        if (Options.Labels && !Options.Electronic && !Options.Validation && !m_medeRun)
            Labels.Create();
    } catch (const std::exception &error) {
        Fail(ErrorText(error));
        return false;
    }

    TInsurance *report = nullptr;
    CreateLocalisedForm(report);
    m_report = report;
    // Report and engine point at each other while the run prints. Fail and FinishFile cut the
    // engine's side again when the run lets go of the report.
    report->Engine = &Engine;
    Engine.Report = report;
    report->InitReport();
    // The clearinghouse file is the output: the report form never reaches a printer.
    report->Preview = Options.Preview || Options.Validation || m_medeRun;
    if (PrepareReport)
        PrepareReport(*report);
    try {
        if (m_medeRun) {
            m_file = std::make_unique<TClaimFileJournal>(*f.Invoice->Database());
            m_file->AtStage = AtFileStage;
            m_finalFile = m_medeFile;
            m_mede.FacilityCode = m_medeSettings.Facility;
            m_mede.Open(m_file->Begin(m_medeFile), MedERows());
        }
        // The options of the template are read before the lines below ask for the output file
        // name, and before the walk uses the line limit of the form.
        if (!Engine.ClaimFormOptions()) {
            Fail(QString());
            return false;
        }
        if (m_direct && Engine.Options.OutputFileName.isEmpty() && !Options.Validation) {
            QString failure;
            // A folder that cannot be made is reported, but the run goes on.
            if (!CreateClaimFolders(&failure))
                m_result.Error(failure);
            const QDate today = (Engine.Clock ? Engine.Clock() : QDateTime::currentDateTime()).date();
            // The name is put together from module, batch number and day: module ABC in batch 44
            // gives ABC-44- followed by the eight digits of the day and .CLM.
            m_claimFile = QDir(ClaimOutgoingFolder)
                              .filePath(Options.ModuleCode.trimmed().toUpper() + u'-'
                                        + QString::number(BatchNumber) + u'-'
                                        + today.toString(QStringLiteral("yyyyMMdd"))
                                        + QStringLiteral(".CLM"));
            report->Preview = true;
            report->TextFileMode = true;
            report->TextFileName = m_claimFile;
        }
        if (m_ansi) {
            // A validation run lists its failures; it never replaces the claim file.
            if (Options.Validation)
                report->TextFileMode = false;
            CreateClaimWorkTables();
        }
        // A claim file is written under a work name and put in place once its claims are
        // billed.
        if (!m_medeRun && report->TextFileMode && report->Preview
            && !report->TextFileName.isEmpty()) {
            // The proper name is kept aside while the report writes under the work name from the
            // journal. FinishFile treats the work file, and BillClaims moves it to this name.
            m_finalFile = report->TextFileName;
            m_file = std::make_unique<TClaimFileJournal>(*f.Invoice->Database());
            m_file->AtStage = AtFileStage;
            report->TextFileName = m_file->Begin(m_finalFile);
            // The question about a file already there comes as the file is written: "Add to"
            // then adds to its copy. A direct module's file never replaces one (it takes
            // another name), so nothing is asked.
            if (!report->ReplaceTextFile && !m_direct && QFile::exists(m_finalFile)
                && !QFile::copy(m_finalFile, report->TextFileName))
                throw EClaimFileError(TranslateText(QStringLiteral("Unable to open "))
                                      + QDir::toNativeSeparators(m_finalFile));
        }
        // Starts only after the file name has been replaced by the work name, so the report does
        // not open the final file.
        if (!report->StartReport()) {
            Fail(QString());
            return false;
        }
        // The start can succeed as a call although the printer failed. Nothing has been marked
        // yet, so the run ends with the printer's message and the window stays open.
        if (report->LastPrint == TReportForm::TPrintOutcome::Failed) {
            EndUnprinted(ClaimsNotPrintedText(report->PrintError), TClaimRunNote::Error);
            return false;
        }
    } catch (const std::exception &error) {
        Fail(ErrorText(error));
        return false;
    }
    report->Title = title;
    // A validation list is a plain report, so it ignores the margins and fonts that the template
    // sets for its form.
    if (Options.Validation) {
        report->SetMargins(1, 1, 1, 1);
    } else {
        Engine.ReadClaimMargins();
        Engine.ReadClaimFonts();
    }
    if (Options.Validation || report->FontCount == 0) {
        report->FontName[0] = QStringLiteral("Arial");
        report->FontSize[0] = 10;
        report->FontCount = 1;
    }
    report->Row = 0;
    // Larger type gets a smaller factor: size 10 gives 1.2 and size 12 gives 1.0. The test keeps a
    // size of 0 from becoming a division by zero.
    if (report->FontSize[0] > 0)
        report->LineSpacing = 12.0 / report->FontSize[0];
    return true;
}

// Goes through the selected bills and prints a form for each payer level due, or collects rows for
// the X12 file, which is written at the end. A bill is marked once its claim is complete. A
// cancelled walk still returns true, so what was printed up to then is finished like a normal run;
// false means that Fail has already ended it.
bool TClaimRun::WalkClaims()
{
    TInsurance *report = m_report;
    QList<int> passes{0};
    const int chosenLevel = Options.InsuranceLevel;
    // UB92 forms for all levels are printed in three passes, so the forms of one level come out
    // together. Each pass sets the level option for the selection methods, and the user's choice
    // is put back afterwards on both the normal and the failing path.
    if (Engine.Options.UB92 && chosenLevel == 0)
        passes = {1, 2, 3};
    try {
        for (int pass : passes) {
            if (pass != 0)
                Options.InsuranceLevel = pass;
            auto *progress = new TReportProcessForm();
            m_progress = progress;
            progress->setWindowTitle(TranslateText(QStringLiteral("Insurance Claims")));
            // The run keeps the cancel itself: the box can be shown again (minimised as it
            // loses activation) after the press, which clears its own flag.
            QObject::connect(progress->CancelButton(), &QPushButton::clicked, progress,
                             [this] { m_cancelled = true; });
            progress->show();
            QCoreApplication::processEvents();
            SelectBills(Options.InsuranceLevel);
            TTable &bills = *TableInvoice;
            while (!bills.Eof()) {
                QCoreApplication::processEvents();
                if (m_cancelled || (m_progress && m_progress->Cancelled)) {
                    m_cancelled = true;
                    break;
                }
                if (!BillPassesClaimSelection()) {
                    // A bill can drop out between two forms of its claim, for instance when
                    // another workstation starts to edit it. The next bill must then not be taken
                    // for its continuation.
                    Engine.ClaimContinues = false;
                    bills.Next();
                    continue;
                }
                if (m_ansi) {
                    std::array<bool, 3> levels{};
                    for (int level = 0; level < 3; ++level)
                        levels[size_t(level)] = PayerLevelSelected(Prefix(level));
                    const bool claimed = levels[0] || levels[1] || levels[2];
                    // A claim the receiver would refuse is neither written nor marked: its
                    // bill stays pending, and the run names what it lacks. A validation
                    // run lists its own rule failures instead.
                    const QStringList missing = claimed && !Options.Validation
                                                    ? MissingAnsiClaimData(levels)
                                                    : QStringList();
                    if (!missing.isEmpty()) {
                        m_refused.append(
                            {bills.FieldByName(QStringLiteral("INVOICE")).AsInteger(), missing});
                    } else {
                        // Only a bill with a level due gets a work row, but MarkBill runs either
                        // way, so that the billing visits bills without one too.
                        if (claimed)
                            AddClaimWorkRow(levels);
                        MarkBill(levels);
                    }
                    bills.Next();
                    if (AfterBill)
                        AfterBill();
                    continue;
                }
                // A claim the clearinghouse file cannot hold is left out whole, and its
                // bill stays pending.
                if (m_medeRun && !Engine.ClaimContinues && BillHasMedEAmountOutOfRange()) {
                    m_medeRejected << TableInvoice->FieldByName(QStringLiteral("INVOICE")).AsInteger();
                    bills.Next();
                    if (AfterBill)
                        AfterBill();
                    continue;
                }
                // A continuation form belongs to a claim already counted.
                const bool continuation = Engine.ClaimContinues;
                // The forms of the different payers cover the same charges, so each level starts
                // again from this line. With 8 charges, a limit of 6 and two payers, the first
                // turn prints charges 1 to 6 for both and the next turn 7 and 8 for both.
                const qint64 startLine = TableTran->RecNo();
                qint64 stopLine = startLine;
                bool continues = false;
                std::array<bool, 3> printed{};
                for (int level = 0; level < 3; ++level) {
                    if (!PayerLevelDue(Prefix(level)))
                        continue;
                    GotoRecordNumber(*TableTran, startLine);
                    if (!PrintPaperClaim(level))
                        continue;
                    if (!continuation) {
                        // Counts claims by payer level, not by bill: a bill printed for two payers
                        // counts as two, and its further forms add nothing.
                        ++ClaimsProcessed;
                        if (Labels.Table() && TClaimEngine::StandsOnRecord(TablePrimary.get()))
                            Labels.AddClaim(
                                TablePrimary->FieldByName(QStringLiteral("CODE")).AsString(),
                                TablePrimary->FieldByName(QStringLiteral("COMPANY")).AsString());
                    }
                    printed[size_t(level)] = true;
                    continues = continues || Engine.ClaimContinues;
                    // Read before the next level moves the cursor back. The value -1 means that
                    // the lines ran out.
                    stopLine = TableTran->Eof() ? -1 : TableTran->RecNo();
                    if (!Options.Validation && !m_medeRun)
                        report->NewPage();
                }
                // PrintPaperClaim sets this flag anew for each level, so the combined value is put
                // back for the next turn of the loop.
                Engine.ClaimContinues = continues;
                if (continues) {
                    // The bill cursor is not moved on here: the next turn takes the same bill and
                    // goes on from this line.
                    GotoRecordNumber(*TableTran, stopLine);
                } else {
                    // Marked only after the last form of the claim, so a walk cancelled between
                    // two forms leaves the bill unmarked and pending.
                    if (printed[0] || printed[1] || printed[2])
                        MarkBill(printed);
                    bills.Next();
                }
                if (AfterBill)
                    AfterBill();
            }
            QCoreApplication::processEvents();
            delete m_progress.data();
            if (m_cancelled)
                break;
        }
    } catch (const std::exception &error) {
        Options.InsuranceLevel = chosenLevel;
        Fail(ErrorText(error));
        return false;
    }
    Options.InsuranceLevel = chosenLevel;
    // An electronic run that selected no claim writes no file: an empty one would wait in
    // the data folder to be sent, or replace a file of claims not sent yet.
    m_noClaimFile = Options.Electronic && !Options.Validation && report->TextFileMode
                    && report->Preview
                    && (m_ansi ? TableClaim->IsEmpty() : ClaimsProcessed == 0);
    // The file is made from the work rows after the walk. The error text adds the invoice being
    // written, because the walk's own cursor has long passed it.
    if (m_ansi && !m_noClaimFile) {
        try {
            WriteElectronicClaims();
        } catch (const std::exception &error) {
            Fail(ErrorText(error) + u'\n' + TranslateText(QStringLiteral("Invoice "))
                 + QString::number(StreamInvoice()));
            return false;
        }
    }
    return true;
}

// Adds the closing words to the report, so it has to run before FinishFile ends it. A validation
// run without a failed rule says so; otherwise the list would be an empty page.
void TClaimRun::EndPrintout()
{
    TInsurance *report = m_report;
    if (Options.Validation && !Engine.RuleFailed) {
        report->PrintAt(0, 600,
                        TranslateText(QStringLiteral("All claims selected meet validation criteria.")),
                        0, 0);
        report->NewLine();
    }
    if (m_cancelled)
        report->PrintCancellation();
}

// Only a paper run shown in a preview leaves it open whether the forms were really printed. Other
// kinds of run need no question.
bool TClaimRun::MarkIsAsked(bool previewed, bool written) const
{
    return !Options.Validation && !Options.Electronic && !m_medeRun && previewed && written;
}

// Validation never marks. Electronic, clearinghouse and directly printed runs answer yes without
// asking, even when nothing was written, because BillClaims looks at both values before it bills.
bool TClaimRun::AskToMark(TClaimRunPrompts &prompts, bool previewed, bool written)
{
    if (Options.Validation)
        return false;
    if (Options.Electronic || m_medeRun || !previewed)
        return true;
    // Asked once the user has seen what was printed: the preview is on screen by now (a
    // text file has none), and nothing printed asks nothing.
    if (!MarkIsAsked(previewed, written))
        return false;
    return prompts.ConfirmMarkPrinted(m_result, OpenPreview());
}

// The report window can be closed by the user at any moment, so this is asked again at each use
// and gives null once the window is gone or hidden.
TReportForm *TClaimRun::OpenPreview() const
{
    return LastReport && LastReport->isVisible() ? LastReport.data() : nullptr;
}

// Ends the output and returns whether it is complete. Errors become messages in the result and
// turn the answer to false, which makes BillClaims take the marks back. Afterwards the run no
// longer holds the report; LastReport keeps it for the preview.
bool TClaimRun::FinishFile()
{
    TInsurance *report = m_report;
    bool written = false;
    if (m_medeRun) {
        // The report of a clearinghouse run only served the engine, so it is closed without being
        // ended; closing the record file decides about success.
        report->close();
        try {
            m_mede.Close();
            written = true;
        } catch (const std::exception &error) {
            m_result.Error(ErrorText(error));
        }
    } else if (m_noClaimFile) {
        report->close();
    } else {
        try {
            written = report->EndReport();
        } catch (const std::exception &error) {
            m_result.Error(ErrorText(error));
            report->close();
            written = false;
        }
        // A direct print the printer never took: its claims were not printed.
        if (written && !report->Preview
            && report->LastPrint == TReportForm::TPrintOutcome::Failed) {
            m_result.Error(ClaimsNotPrintedText(report->PrintError));
            // Remembered apart from the message, so that ReportRun keeps the window open for
            // another try.
            m_printFailed = true;
            written = false;
        }
    }
    if (written && m_ansi && !Options.Validation) {
        // A receiver refuses a segment that ends with a separator, which a template writes
        // whenever the data of its last element is empty.
        QString failure;
        written = DropTrailingEmptyElements(report->TextFileName, Engine.Options.FieldSeparator,
                                            Engine.Options.SubFieldSeparator,
                                            Engine.Options.RecordSeparator, &failure);
        // Blocks are cut only after the empty elements are gone, since removing characters later
        // would shift the block borders.
        if (written && Engine.Options.BlockSize > 0)
            written = ReblockClaimFile(report->TextFileName, Engine.Options.BlockSize, &failure);
        if (!written)
            m_result.Error(failure);
    }
    // Read while the report is still at hand; BillClaims needs it to tell whether the file has a
    // fixed name.
    m_replaceTextFile = report->ReplaceTextFile;
    m_report = nullptr;
    Engine.Report = nullptr;
    LastReport = report;
    if (written && m_file) {
        try {
            // The file must be on disk before a bill is recorded as claimed. When this fails the
            // run counts as not written and nothing is billed.
            m_file->Sync();
        } catch (const std::exception &error) {
            m_result.Error(ErrorText(error));
            written = false;
        }
        if (written && AtFileStage)
            AtFileStage(TClaimFileStage::Written);
    }
    return written;
}

// Turns the marks into billing, or takes them back when the user said no or the output failed.
// Either way the journal is dropped and the tables are closed at the end, so this can run only
// once for each run, with the tables still open. The answer tells whether the output still counts
// as written.
bool TClaimRun::BillClaims(bool mark, bool written)
{
    try {
        if (mark && written && m_file) {
            BillClaimFile(m_direct, m_medeRun || m_replaceTextFile);
        } else if (mark && written) {
            // Without a file there is nothing to keep in step with the bills, so a held bill does
            // not stop the others here.
            MarkClaimsBilled();
            m_result.Billed = true;
        } else {
            ClearClaimPrintFlags();
            // A file written without billing (the update question answered "No").
            if (written && m_file) {
                // Recorded with batch number 0, because no claims were billed under the batch for
                // this file.
                m_file->Record(m_finalFile, TClaimFilePlace::Replace, 0);
                m_file->MoveIntoPlace();
            }
        }
    } catch (const std::exception &error) {
        m_result.Error(ErrorText(error));
        // A claim file whose claims were not billed never goes out; one whose claims were
        // billed is put in place by the next run.
        if (m_file && m_file->Started()) {
            try {
                ClearClaimPrintFlags();
            } catch (const std::exception &) {
            }
            written = false;
            // Refused before anything was billed: once the user has done what the message
            // asks, the run is made again from the same window, under its batch number.
            m_billingRefused = !m_result.Billed;
        }
    }
    m_file.reset();
    TableInvoice->CancelRange();
    CloseTables();
    return written;
}

void TClaimRun::ReportRun(TClaimRunPrompts &prompts, bool written)
{
    // Runs after the billing, with the tables closed and the lock released, so prompts may stay
    // open without holding up another workstation. It collects the messages, offers the labels,
    // decides whether the window closes and last offers to send the file.
    m_result.Written = written;
    m_result.AmountRejected = m_medeRejected;
    m_result.Refused = m_refused;
    if (!m_medeRejected.isEmpty()) {
        QStringList numbers;
        for (qint64 number : std::as_const(m_medeRejected))
            numbers << QString::number(number);
        m_result.AmountRejectedText = QStringLiteral("Claims not written, amount out of range: ")
                                      + numbers.join(QStringLiteral(", "));
        m_result.Error(m_result.AmountRejectedText);
    }
    if (!m_refused.isEmpty()) {
        m_result.RefusedText = RefusedClaimsMessage(m_refused);
        m_result.Error(m_result.RefusedText);
    }
    // Labels follow what was written, not what was billed: a user who answered no to the marking
    // still gets them.
    if (Labels.Table() && written)
        PrintInsuranceLabels(prompts);
    try {
        Labels.Drop();
    } catch (const std::exception &) {
        // A label table that could not be removed is made anew by the next run.
    }
    // Every claim selected was refused, or the billing or the printer was: the refusal is all
    // there is to say, and the window stays open for the run once that is mended.
    if ((m_noClaimFile && !m_refused.isEmpty()) || m_billingRefused || m_printFailed) {
        m_result.End = TClaimRunEnd::Stayed;
        return;
    }
    // The translated sentence carries %d instead of Qt's %1, so the number is put in by
    // replacement and not by arg().
    const QString processed = TranslateText(QStringLiteral("%d claim(s) processed."))
                                  .replace(QStringLiteral("%d"), QString::number(ClaimsProcessed));
    if (m_noClaimFile) {
        m_result.Summary = processed + u'\n'
                           + TranslateText(QStringLiteral("No claims were selected; no "
                                                          "claim file was written."));
        m_result.Information(m_result.Summary);
    } else if (Options.Electronic && written) {
        m_result.Summary = processed;
        m_result.Information(m_result.Summary);
    }
    m_result.End = TClaimRunEnd::Closed;
    if (m_direct && written && !m_noClaimFile && !Options.Validation
        && prompts.ConfirmSendNow(m_result)) {
        if (Options.ModuleCode.trimmed().isEmpty()) {
            // Refuse also turns the ending from Closed back to Stayed, so the user can choose a
            // module in the open window.
            Refuse(QStringLiteral("A direct module must be selected before transmitting!"));
            return;
        }
        prompts.TransmitNow(Options.ModuleCode);
    }
}

// Runs the stages in order and leaves at the first that refuses; each of them has then filled in
// the result. The lock is taken before the batch number is worked out, and each early return
// releases it again. While an earlier run waits for its answer, a call only returns that run's
// result.
TClaimRunReport TClaimRun::ProcessClaims(TClaimRunPrompts &prompts)
{
    if (m_waiting)
        return Result();
    if (!StartRun())
        return Result();
    m_runLock.reset();
    // The number is worked out under the lock, so two billing runs cannot both arrive at the same
    // one.
    if (!PutRightStoppedFile(m_runLock) || !TakeBatchNumber()) {
        m_runLock.reset();
        return Result();
    }
    SaveRunOptions();
    if (!OpenOutput() || !WalkClaims()) {
        m_runLock.reset();
        return Result();
    }
    // A preview of no claim would be a blank page and a question about nothing.
    if (PrintsOnPaper() && m_report->Preview && ClaimsProcessed == 0) {
        EndUnprinted(NothingToPrintText(), TClaimRunNote::Information);
        m_runLock.reset();
        return Result();
    }
    EndPrintout();
    // Read before FinishFile, which sets m_report to null.
    const bool previewed = m_report->Preview;
    const bool written = FinishFile();
    // Only the question after a previewed paper run waits, and only for a preview on screen.
    if (MarkIsAsked(previewed, written) && OpenPreview() && prompts.WaitForPreview(OpenPreview())) {
        // Lock, marks and open tables are kept while the run waits. They are given up by
        // ContinueRun, ContinueUnprinted or the destructor.
        m_waiting = true;
        m_result.End = TClaimRunEnd::Waiting;
        return Result();
    }
    return FinishRun(prompts, AskToMark(prompts, previewed, written), written);
}

// Takes up a waiting run with the user's answer. Only a run whose output was written can wait, so
// written is passed as true.
TClaimRunReport TClaimRun::ContinueRun(TClaimRunPrompts &prompts)
{
    if (!m_waiting)
        return Result();
    // Cleared before the question is shown, so a second call arriving while it is open finds
    // nothing to continue and the run is not billed twice.
    m_waiting = false;
    const bool mark = prompts.ConfirmMarkPrinted(m_result, OpenPreview());
    return FinishRun(prompts, mark, true);
}

// Ends a waiting run as not printed, without a question: the marks are taken back and no labels
// are offered. The flag makes ReportRun keep the window open.
TClaimRunReport TClaimRun::ContinueUnprinted(TClaimRunPrompts &prompts)
{
    if (!m_waiting)
        return Result();
    m_waiting = false;
    m_printFailed = true;
    return FinishRun(prompts, false, false);
}

// A number set from outside is used as it is the first time. Once the run has chosen a number
// itself, each later run works out a new one, because the last may have been used by a billing.
bool TClaimRun::TakeBatchNumber()
{
    try {
        if (BatchNumber <= 0 || m_batchTaken) {
            BatchNumber = NextClaimBatchNumber();
            m_batchTaken = true;
        }
    } catch (const std::exception &error) {
        Refuse(ErrorText(error));
        return false;
    }
    Engine.BatchNumber = BatchNumber;
    return true;
}

// Bills or takes back, raises the counter, releases the lock and reports, in that order. The
// result of BillClaims replaces written, because a failed billing can turn it to false.
TClaimRunReport TClaimRun::FinishRun(TClaimRunPrompts &prompts, bool mark, bool written)
{
    written = BillClaims(mark, written);
    // The practice's counter follows the batch rows the billing wrote; they alone keep the
    // number used when it cannot.
    try {
        // One less than the next number is the highest in use. With batch rows up to 44 and a
        // counter of 43, the next is 45 and 44 is stored. After a run that billed nothing, this
        // gives the number already known, and the counter stays.
        StoreClaimBatchNumber(NextClaimBatchNumber() - 1);
    } catch (const std::exception &) {
        // The batch rows keep the number; a later billing raises the counter.
    }
    // Billed and in place, or taken back: the next run may start while this one's messages
    // wait for their answers.
    m_runLock.reset();
    ReportRun(prompts, written);
    return Result();
}
