/*
 * Carries a bill from opening to finish on behalf of billing rules and a ledger that work on one
 * shared bill state and set of table cursors. An object either owns its cursors and state, for
 * runs without a window, or borrows them from a window. Opening checks patient, provider, party
 * and bill row, leaves the party and bill rows in edit, and loads the opening balances. Lines are
 * then added and posted one at a time, and the finish writes the ledger in one transaction. A bill
 * that is given up is abandoned, which releases its rows. Refusals and warnings are collected as
 * text for the caller.
 */
#include "billing/billposting.h"

#include "billing/coderules.h"
#include "billing/linedefaults.h"
#include "billing/tablefields.h"
#include "data/accessrights.h"
#include "data/engine/database.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"

using billing::Editing;
using billing::Field;
using billing::Text;

// Called by StoreChart once the chart texts are in the patient's fields, with the chart to be
// drawn. It may stay unset, in which case nothing is drawn.
std::function<void(TTable &patient, const QByteArray &chart)> DrawChartHook;

namespace {

// Makes a separate cursor with the settings of a shared one, so that moving or editing here leaves
// the shared cursor's position alone. An empty tag keeps the index order that came with the
// settings.
std::unique_ptr<TTable> Bound(const TTable &shared, const QString &tag, bool open = true)
{
    auto table = std::make_unique<TTable>();
    CloneTableSettings(*table, shared);
    if (!tag.isEmpty())
        table->SetIndexName(tag);
    if (open)
        table->Open();
    return table;
}

// Unset flags are asked for by name, because a comparison with null does not count as true in
// SQL-style filters.
const QString NonTaxFilter = QStringLiteral("(TAXFLAG = NULL) OR (TAXFLAG <> 'Y')");

// Rules and ledger are switched together, so that neither works from kept rows while the other
// reads fresh ones.
void KeepLookups(TBillingRules &rules, TBillLedger &ledger, bool on)
{
    rules.KeepLookups(on);
    ledger.KeepLookups(on);
}

} // namespace

// The tables and state of a posting without a window.
struct TBillPosting::TOwnTables
{
    // m_state points at this member and m_tables holds plain pointers to the cursors below, so
    // both are valid only as long as this structure lives.
    TBillState State;
    std::unique_ptr<TTable> Invoice, Tran, Tran1, Tran2, Patient, Client, Recall, Code, Locks,
        InvoiceLookup;
};

// For runs without a window: opens its own cursors, fills the state from the user's clearances and
// connects the table events to the rules. The handlers capture this object, so it has to stay at
// its address while the cursors live.
TBillPosting::TBillPosting() : m_own(std::make_unique<TOwnTables>())
{
    TFileForm &files = PracticeData();
    TOwnTables &own = *m_own;
    own.Invoice = Bound(*files.Invoice, QStringLiteral("INVOICE"));
    own.Tran = Bound(*files.Tran, QStringLiteral("INVOICE"));
    // The ledger opens the second view of the lines in the order it needs.
    own.Tran1 = Bound(*files.Tran, {}, false);
    own.Tran2 = Bound(*files.Tran, QStringLiteral("INVOICE"));
    own.Patient = Bound(*files.Patient, QStringLiteral("CODE"));
    own.Client = Bound(*files.Patient, QStringLiteral("CODE"));
    own.Recall = Bound(*files.Recall, {});
    own.Code = Bound(*files.Code, QStringLiteral("CODE"));
    own.Locks = Bound(*files.MultiUserLocks, {});
    own.InvoiceLookup = Bound(*files.Invoice, {});
    // State and table pointers have to be in place before Bind, which builds the rules and the
    // ledger from them.
    m_state = &own.State;
    m_tables.Invoice = own.Invoice.get();
    m_tables.Tran = own.Tran.get();
    m_tables.Patient = own.Patient.get();
    m_tables.Recall = own.Recall.get();
    m_tables.Code = own.Code.get();
    m_tables.InvoiceLookup = own.InvoiceLookup.get();
    m_tables.Tran1 = own.Tran1.get();
    m_tables.Client = own.Client.get();
    m_tran2 = own.Tran2.get();
    Bind(*own.Locks);

    TBillState &state = *m_state;
    state.EstimateMode = false;
    state.CanEditPosted = HasClearance(14);
    state.CanDeletePosted = HasClearance(15);
    state.CanPayItems = HasClearance(13);
    state.AuditTrailOn = HasClearance(124);
    state.LineProvider = DefaultProvider;
    TTable &firm = *files.Firm;
    if (!firm.Active())
        firm.Open();
    ShowItemBalances = Field(firm, "SHOW_ITEMS").AsBoolean();

    // A refusal waits for the caller, who takes the run back before it is shown.
    m_rules->TakeRefusal = [this](const QString &message) {
        m_refusal = message;
        return true;
    };
    // A warning the post went on after (a stock item run out) waits for the caller's window
    // like the opening's and the finish's.
    m_rules->Tell = [this](const QString &message, TMsgDlgType) { m_warnings << message; };
    m_tables.Invoice->OnNewRecord = [this](TTable &t) { m_rules->TableInvoiceNewRecord(t); };
    m_tables.Invoice->BeforePost = [this](TTable &t) { m_rules->TableInvoiceBeforePost(t); };
    // Both line cursors get the same handlers, because the components of a compound code are
    // posted through the second one and have to pass the same rules as a line entered directly.
    for (TTable *lines : {m_tables.Tran, m_tran2}) {
        lines->OnNewRecord = [this](TTable &t) { m_rules->TableTranNewRecord(t); };
        lines->BeforeEdit = [this](TTable &t) { m_rules->TableTranBeforeEdit(t); };
        lines->BeforePost = [this](TTable &t) { m_rules->TableTranBeforePost(t); };
        lines->BeforeDelete = [this](TTable &t) { m_rules->TableTranBeforeDelete(t); };
        // Nobody looks at the totals while lines are posted: they are counted once, at the
        // finish.
        lines->AfterPost = [this](TTable &t) {
            m_rules->TableTranAfterPost(t);
            m_totalsStale = true;
        };
    }
    m_tables.Tran->AfterDelete = [this](TTable &) { m_totalsStale = true; };
    m_tables.Patient->BeforePost = [this](TTable &t) { m_rules->TablePatientBeforePost(t); };
    m_tables.Recall->OnNewRecord = [this](TTable &t) { m_rules->TableRecallNewRecord(t); };
    m_tables.Recall->BeforePost = [this](TTable &t) { m_rules->TableRecallBeforePost(t); };
    // Components go through m_tran2, as m_tables.Tran still holds the compound line that is being
    // posted. A refusal set here makes PostLine return false after it has cancelled that line. The
    // last line's record number is not needed here.
    m_rules->AddCompoundLines = [this](const QDate &date, const QString &provider,
                                       const QString &patient, const QString &code) {
        qint64 lastLine = 0;
        if (!PostCompoundLines(*m_tran2, *m_rules, date, provider, patient, code, lastLine))
            m_refusal = QStringLiteral("Compound code exceeds 100 codes.");
    };
}

// For a window that owns the state and the cursors, which have to outlive this object. m_own stays
// empty, and that is how the other methods tell the two uses apart; no table events are connected
// here.
TBillPosting::TBillPosting(TBillState &state, const TBillTables &tables, TTable &tran2,
                           TTable &locks)
    : m_state(&state), m_tables(tables), m_tran2(&tran2)
{
    Bind(locks);
}

// A window's bill is left alone, since its cursors belong to the window. An own run lets go of
// whatever it still holds, and no exception may leave a destructor, as that would end the program.
TBillPosting::~TBillPosting()
{
    if (!m_own)
        return;
    try {
        AbandonBill();
    } catch (...) {
        // The connection is gone; its tables close with it.
    }
}

void TBillPosting::Bind(TTable &locks)
{
    m_numberLock = std::make_unique<TBillNumberLock>(locks);
    m_rules = std::make_unique<TBillingRules>(*m_state, m_tables);
    m_ledger = std::make_unique<TBillLedger>(*m_state, m_tables);
}

// Does not return. The number lock and the held rows are released before the throw, so a handler
// of EBillRefused has nothing left to free; the entry tells the caller which input was refused.
void TBillPosting::Refuse(const QString &message, EBillRefused::TEntry entry)
{
    m_numberLock->Unlock();
    ReleaseHeldRows();
    throw EBillRefused(message, entry);
}

// Either table may be closed when an opening stops early, hence the test before each step. Changes
// not yet posted on the two rows are dropped.
void TBillPosting::ReleaseHeldRows()
{
    for (TTable *table : {m_tables.Client, m_tables.Invoice})
        if (table->Active())
            table->UnlockRecord();
    if (m_tables.Client->Active() && Editing(*m_tables.Client))
        m_tables.Client->Cancel();
    if (m_tables.Invoice->Active() && Editing(*m_tables.Invoice))
        m_tables.Invoice->Cancel();
}

// Looks up patient, date and provider from the stored bill and passes them to OpenBill. A bill
// that is still open is abandoned first. Refusals become false with the text in m_refusal; other
// errors go on to the caller.
bool TBillPosting::OpenBillOnFile(qint64 number)
{
    m_refusal.clear();
    if (m_billOpen)
        AbandonBill();
    TTable &bills = *m_tables.Invoice;
    bills.CancelRange();
    if (bills.IndexName() != u"INVOICE")
        bills.SetIndexName(QStringLiteral("INVOICE"));
    // A number not on file leaves the patient unknown, as an empty patient entry would.
    QString patient;
    QDate date;
    QString provider;
    if (bills.FindKey({number})) {
        patient = Text(bills, "PATIENT");
        date = Field(bills, "DATE").AsDate();
        provider = Text(bills, "EMPLOYEE");
    }
    // A bill without a date is opened with today's date, and one without a provider with the
    // patient's own. If that is empty too, OpenBill refuses the provider.
    if (!date.isValid())
        date = SystemDate.date();
    TTable &patients = *m_tables.Patient;
    if (provider.isEmpty() && !patient.isEmpty() && patients.FindKey({patient}))
        provider = Text(patients, "PROVIDER");
    // The bill is read once: the opening takes the row just found.
    m_billRead = true;
    try {
        OpenBill(patient, number, date, provider);
    } catch (const EBillRefused &refusal) {
        // An invalid patient is refused before OpenBill enters its own try block, so the flag has
        // to be reset here as well. Otherwise a later opening could take the row for freshly read.
        m_billRead = false;
        m_refusal = refusal.Message;
        return false;
    }
    return true;
}

// Number 0 asks for a new bill. The checks run in the order patient, number, date, provider,
// responsible party, bill row. On success the bill row is in edit, as is the party's unless this
// is an estimate, and the number lock is free again.
void TBillPosting::OpenBill(const QString &patientCode, qint64 number, const QDate &date,
                            const QString &provider)
{
    TBillState &state = *m_state;
    TFileForm &files = PracticeData();
    // A run without a window opens, posts and finishes each bill in one transaction: what
    // the rules look up is read once for the bill, and kept for the next bills a while.
    KeepBillLookups();
    TTable &employees = billing::KeptCursor(m_employees, *files.Employee, QStringLiteral("EMPLOYEE"));
    TTable &schedules = billing::KeptCursor(m_schedules, *files.FeeSchedule, QStringLiteral("CODE"));
    // A search reads the row as it is stored now.
    TTable &patient = *m_tables.Patient;
    if (patientCode.isEmpty() || !patient.FindKey({patientCode}))
        Refuse(QStringLiteral("Invalid patient entered."), EBillRefused::Patient);
    try {
        state.ResponsibleType = Text(patient, "CLIENTTYPE");
        state.ResponsibleCode = Text(patient, "CLIENT");
        state.CreditBillNo = 0;
        state.HeaderPatient = patientCode;

        if (number == 0) {
            QString refusal;
            // The number lock stays held from here until the end of the opening. By then the new
            // bill row is stored, so another station looking for the next number finds this one
            // taken.
            const std::optional<qint64> next = TakeBillNumber(refusal);
            if (!next)
                Refuse(refusal, EBillRefused::Bill);
            number = *next;
        }

        if (!date.isValid())
            Refuse(QStringLiteral("Missing date."), EBillRefused::Date);
        // When the previous bill on the same kept lookups had this provider, the employee search
        // is skipped. The remembered code is cleared before the check, so a refused provider is
        // not taken as known next time.
        const bool providerKept = m_lookupsKept > 0 && provider == m_keptProvider;
        m_keptProvider.clear();
        if (provider.isEmpty() || (!providerKept && !employees.FindKey({provider})))
            Refuse(QStringLiteral("Invalid provider entered."), EBillRefused::Provider);
        if (m_lookupsKept > 0)
            m_keptProvider = provider;

        TTable &client = *m_tables.Client;
        // Type "G" finds the responsible party among the contacts, any other type among the
        // patients.
        const TTable &party = state.ResponsibleType == u"G" ? *files.Contact : *files.Patient;
        // The party's table changes only with the kind of party.
        if (!client.Active() || client.TableName() != party.TableName()) {
            client.Close();
            CloneTableSettings(client, party);
            client.SetIndexName(QStringLiteral("CODE"));
            client.Open();
        }
        const bool clientFound =
            !state.ResponsibleCode.isEmpty() && client.FindKey({state.ResponsibleCode});
        // An estimate neither needs the party on file nor holds its row, so it can be opened while
        // another workstation has that row in use.
        if (!state.EstimateMode) {
            // Another family's row would be held and written at the finish.
            if (!clientFound)
                Refuse(QStringLiteral("Responsible party not on file."), EBillRefused::Patient);
            try {
                client.Edit();
            } catch (const ERecordLocked &) {
                Refuse(QStringLiteral("Patient or guarantor is in use on another workstation."),
                       EBillRefused::Patient);
            }
        }

        state.BillDate = date;
        // A date the caller set beforehand is kept. FinishBill clears it, so the bill after that
        // starts from today again.
        if (!state.NextLineDate.isValid())
            state.NextLineDate = SystemDate.date();
        state.BillProvider = provider;
        state.LineProvider = provider;
        state.FeeScheduleCode = Text(patient, "FEE_CODE");
        // An empty code never counts as kept. Only a code found on file is remembered: a patient
        // with an unknown code gets schedule "0", and the next patient with that same code is
        // searched for again.
        const bool scheduleKept = m_lookupsKept > 0 && !state.FeeScheduleCode.isEmpty()
                                  && state.FeeScheduleCode == m_keptSchedule;
        if (!scheduleKept) {
            m_keptSchedule.clear();
            if (state.FeeScheduleCode.isEmpty() || !schedules.FindKey({state.FeeScheduleCode}))
                state.FeeScheduleCode = QStringLiteral("0");
            else if (m_lookupsKept > 0)
                m_keptSchedule = state.FeeScheduleCode;
        }

        // Assumed to be on file until the search below fails. State and number are set before a
        // row is appended, because the new-record rule works on this state.
        state.ExistingBill = true;
        state.BillNumber = number;
        state.AuthorizationWarning = false;
        TTable &bill = *m_tables.Invoice;
        bill.CancelRange();
        if (bill.IndexName() != u"INVOICE")
            bill.SetIndexName(QStringLiteral("INVOICE"));
        // The flag serves one opening only, and the number is compared as well, so a cursor
        // standing on another bill leads to a normal search.
        const bool read = std::exchange(m_billRead, false) && bill.HasRecord()
                          && Field(bill, "INVOICE").AsInteger() == number;
        // A new bill is stored at once and then found again under its number, which puts the
        // number on file before the number lock is released further down.
        if (!read && !bill.FindKey({number})) {
            state.ExistingBill = false;
            bill.Append();
            bill.Post();
            bill.FindKey({number});
        }
        state.BillTaxRate = Field(bill, "TAX_RATE").AsDecimal();
        // Catches a number that exists but was billed to another patient. It has to come before
        // Edit, so that a foreign bill is never put into edit.
        if (Text(bill, "PATIENT") != Text(patient, "CODE"))
            Refuse(QStringLiteral("Bill entered does not belong to the patient selected."),
                   EBillRefused::Bill);
        try {
            bill.Edit();
        } catch (const ERecordLocked &) {
            Refuse(QStringLiteral("Invoice in use on another workstation."), EBillRefused::Bill);
        }

        state.PatientFirstDate = Field(patient, "FIRST_DATE").AsDate();
        state.PatientLastDate = Field(patient, "LAST_DATE").AsDate();
        state.PatientLastPayDate = Field(patient, "LAST_PDATE").AsDate();
        state.PatientLastPayment = Field(patient, "LAST_PMT").AsMoney();
        state.PatientLastPhysical = Field(patient, "LAST_PHYS").AsDate();
        // This is the chart that FinishBill hands to StoreChart, so chart changes made in the
        // state while the bill is open reach the patient's row at the finish.
        state.Chart.Load(Field(patient, "CHART_PERM").AsString(),
                         Field(patient, "CHART_PRIM").AsString());
        m_billOpen = true;
        // Only a window offers the party's credit.
        m_ledger->OpeningBalances(ShowItemBalances, !m_own);
        m_totalsStale = false;
        // Lines are only added here; a window ranges its lines itself, with its grid.
        m_numberLock->Unlock();
    } catch (const EBillRefused &) {
        // Refuse has already released the lock and the rows, so only the flags are reset; the
        // general handler below has to do the releasing itself.
        m_billOpen = false;
        m_billRead = false;
        throw;
    } catch (...) {
        m_billRead = false;
        // An engine error half-way: nothing of the bill stays held.
        m_billOpen = false;
        m_numberLock->Unlock();
        ReleaseHeldRows();
        throw;
    }
    // Reported after the try block, so the warning is collected only for a bill that did open.
    if (state.AuthorizationWarning) {
        state.AuthorizationWarning = false;
        m_warnings << QStringLiteral("Insurance authorization expired.");
    }
}

// On success the number lock is still held, and the caller has to release it once the number is
// stored. On failure the result is empty, the refusal holds the reason and the lock is not kept.
std::optional<qint64> TBillPosting::TakeBillNumber(QString &refusal)
{
    refusal.clear();
    if (!m_numberLock->Lock()) {
        refusal = m_numberLock->Refusal();
        return std::nullopt;
    }
    TTable &firm = *PracticeData().Firm;
    if (!firm.Active())
        firm.Open();
    const int station = int(Field(firm, "DS_SYNC_ID").AsInteger());
    const std::optional<qint64> next = NextBillNumber(*m_tables.Invoice, station);
    if (!next) {
        m_numberLock->Unlock();
        refusal = QStringLiteral("No bill number is available for station %1.").arg(station);
    }
    return next;
}

// Limits the line cursor to the open bill and leaves out the lines flagged as tax. A line still in
// edit is cancelled, so it has to be posted beforehand if it is to be kept.
void TBillPosting::RangeLines()
{
    TTable &lines = *m_tables.Tran;
    if (Editing(lines))
        lines.Cancel();
    // The order and the filter change only when they differ: a new order drops the range
    // and looks for its first row over every line of the practice, and a filter set again
    // reads the bill once more.
    const qint64 number = m_state->BillNumber;
    const QString tag = ShowItemBalances && !m_state->EstimateMode ? QStringLiteral("ITEM")
                                                                   : QStringLiteral("INVOICE");
    if (lines.IndexName() != tag)
        lines.SetIndexName(tag);
    // The lower bound names only the bill and the upper one adds the highest second key. For bill
    // 1200 in INVOICE order the range runs from {1200} to {1200, 9999-12-31}, in ITEM order to
    // {1200, 999999999}.
    if (tag == u"ITEM")
        lines.SetRange({number}, {number, 999999999});
    else
        lines.SetRange({number}, {number, QDate(9999, 12, 31)});
    if (lines.Filter() != NonTaxFilter)
        lines.SetFilter(NonTaxFilter);
    if (!lines.Filtered())
        lines.SetFiltered(true);
}

// A line already being inserted is handed back as it is, so two calls in a row do not leave an
// extra blank line. One being edited is posted first.
TTable &TBillPosting::NewLine()
{
    TTable &lines = *m_tables.Tran;
    if (lines.State() == TDataSetState::Edit)
        lines.Post();
    if (!Editing(lines))
        lines.Append();
    return lines;
}

// True also when there is nothing to post. On false the reason is in m_refusal if a rule gave one.
bool TBillPosting::PostLine()
{
    TTable &lines = *m_tables.Tran;
    if (!Editing(lines))
        return true;
    m_refusal.clear();
    try {
        lines.Post();
    } catch (const ECompoundLine &) {
        // Its components were posted in its place, through the other line cursor.
        if (Editing(lines))
            lines.Cancel();
        // A component that was turned down counts as a failure too: PostCompoundLines returns true
        // for it, but the text the rule gave is still in m_refusal.
        if (!m_refusal.isEmpty())
            return false;
    } catch (const EAbort &) {
        return false;
    }
    return true;
}

// Settles the pending line, brings the totals up to date and has FinishLedger write everything.
// While it returns false the bill stays open, so the caller can correct it and try again or
// abandon it. Without an open bill it does nothing and returns true.
bool TBillPosting::FinishBill()
{
    if (!m_billOpen)
        return true;
    m_refusal.clear();
    TTable &lines = *m_tables.Tran;
    m_state->NextLineDate = QDate();
    // An inserted line without a code is only a blank entry row; posting it would run the line
    // rules on nothing.
    if (lines.State() == TDataSetState::Insert && Text(lines, "CODE").isEmpty())
        lines.Cancel();
    else if (Editing(lines) && !PostLine())
        return false;
    if (m_totalsStale) {
        m_ledger->CalcBillTotals(ShowItemBalances);
        m_totalsStale = false;
    }
    // Without a window every write of a line marks the totals stale, so the last walk
    // still says whether the bill has lines; a window's lines may have changed since.
    if (m_own)
        m_linesCounted = m_ledger->LinesCounted();
    if (!FinishLedger([this](TTable &patient) { StoreChart(m_state->Chart, patient); }))
        return false;
    m_billOpen = false;
    // While lookups are kept for the next bills, only what belongs to this one is forgotten;
    // otherwise keeping ends with the bill.
    if (m_lookupsKept > 0)
        m_rules->ForgetBill();
    else
        KeepLookups(*m_rules, *m_ledger, false);
    m_ledger->ClearTotals();
    m_state->DiagPointer.clear();
    m_state->VisitNo = 0;
    return true;
}

// Writes the finish in one transaction. When it fails, state, bill edits and held rows are
// restored so that the call can be repeated; when it succeeds, bill and party are released. The
// callback stores the chart into the patient row.
bool TBillPosting::FinishLedger(const std::function<void(TTable &patient)> &storeChart)
{
    m_refusal.clear();
    // Good for this finish only: a failed one may be tried again after lines changed.
    const std::optional<bool> linesCounted = std::exchange(m_linesCounted, std::nullopt);
    TBillState &state = *m_state;
    TTable &bill = *m_tables.Invoice;
    TTable &client = *m_tables.Client;
    // Kept to be put back when nothing of the finish could be written.
    const TBillState before = state;
    const bool holdClient = !state.EstimateMode && client.Active() && Editing(client);
    // What was changed on the bill row and not stored yet: a rollback must not take it away.
    QVariantList billEdits;
    if (Editing(bill))
        for (int i = 0; i < bill.FieldCount(); ++i)
            billEdits << bill.Fields(i).Value();
    QStringList warnings;
    QString failure;
    try {
        // These locks are taken before the transaction and released only after the commit, so no
        // other station can get at the two rows while the finish is being written.
        if (Editing(bill))
            bill.LockRecord();
        if (holdClient)
            client.LockRecord();
        // An exception before Commit leaves this block with the transaction uncommitted, and it is
        // rolled back.
        TTransaction transaction(*bill.Database());
        warnings = m_ledger->Finish(storeChart, linesCounted);
        transaction.Commit();
    } catch (const EAbort &) {
        // The dash marks an abort that brings no text of its own. The check further down then
        // leaves m_refusal as the rule filled it.
        failure = QStringLiteral("-");
    } catch (const EDatabaseError &error) {
        failure = error.Message();
    }
    if (!failure.isEmpty()) {
        // The rollback left the cursors where the failed writes put them: they read the
        // rows again, and the bill and its party stay held for another try.
        state = before;
        // Kept lookups may hold values from the writes just rolled back, so they are dropped
        // before keeping starts afresh for an own run.
        ForgetLookups();
        KeepLookups(*m_rules, *m_ledger, m_own != nullptr);
        for (TTable *table : {m_tables.Tran1, m_tables.Patient, &client, &bill})
            if (table->Active() && Editing(*table))
                table->Cancel();
        try {
            for (TTable *table : {m_tables.Tran1, m_tables.Patient})
                if (table->Active() && table->HasRecord())
                    table->Refresh();
            // The finish may have moved the bill cursor, so the row is searched again by number
            // before it goes back into edit.
            bill.SetIndexName(QStringLiteral("INVOICE"));
            bill.CancelRange();
            if (bill.FindKey({state.BillNumber})) {
                bill.Edit();
                // The values were saved by field position and go back the same way, onto the
                // freshly read row, and only where they differ from it.
                for (int i = 0; i < billEdits.size(); ++i)
                    if (bill.Fields(i).Value() != billEdits[i])
                        bill.Fields(i).SetValue(billEdits[i]);
            }
            if (holdClient) {
                client.Refresh();
                client.Edit();
            }
        } catch (const EDatabaseError &) {
            // The failure says what went wrong first.
        }
        if (failure != u"-")
            m_refusal = failure;
        return false;
    }
    for (TTable *table : {&client, &bill})
        if (table->Active())
            table->UnlockRecord();
    // A party row still in edit at this point has no change left to store, as the finish is
    // committed; cancelling ends the edit.
    if (Editing(client))
        client.Cancel();
    m_warnings << warnings;
    return true;
}

// Deletes nothing: lines already posted, and a new bill row stored by OpenBill, stay on file. Only
// the pending line, the locks, the unposted edits and the kept lookups go.
void TBillPosting::AbandonBill()
{
    TTable &lines = *m_tables.Tran;
    if (lines.Active() && Editing(lines))
        lines.Cancel();
    m_numberLock->Unlock();
    ReleaseHeldRows();
    m_billOpen = false;
    ForgetLookups();
    m_ledger->ClearTotals();
}

// Decides at each opening whether the kept lookups are used again. m_lookupsKept counts the bills
// served, 0 meaning none are kept. With a limit of 3, bills one to three bring the count to 1, 2
// and 3; the fourth finds it at the limit, forgets everything and starts again at 1.
void TBillPosting::KeepBillLookups()
{
    if (!m_own) {
        KeepLookups(*m_rules, *m_ledger, false);
        return;
    }
    if (m_lookupsKept > 0 && m_lookupsKept < LookupsKeptBills) {
        ++m_lookupsKept;
        m_rules->ForgetBill();
        return;
    }
    ForgetLookups();
    KeepLookups(*m_rules, *m_ledger, true);
    // With a limit of 1 the count stays 0, so FinishBill ends the keeping after each bill.
    if (LookupsKeptBills > 1)
        m_lookupsKept = 1;
}

// The remembered provider and schedule have to go along with the rest, or the next opening could
// skip a search on the strength of old data.
void TBillPosting::ForgetLookups()
{
    KeepLookups(*m_rules, *m_ledger, false);
    m_lookupsKept = 0;
    m_keptProvider.clear();
    m_keptSchedule.clear();
}


void TBillPosting::CloseCursors()
{
    m_rules->CloseCursors();
    m_ledger->CloseCursors();
    m_employees.reset();
    m_schedules.reset();
}

// Postings go through separate cursors, so the shared ones have to be refreshed before they show
// the new rows.
void TBillPosting::RefreshShared()
{
    TFileForm &files = PracticeData();
    for (TTable *shared : {files.Invoice, files.Tran, files.Patient, files.Contact})
        billing::RefreshShared(*shared);
}

// Posts one line for each component of a compound code. False means that the code could not be
// expanded and nothing was posted. lastLine receives the record number of the last component
// posted and is left unchanged if there was none.
bool TBillPosting::PostCompoundLines(TTable &lines, TBillingRules &rules, const QDate &date,
                                     const QString &provider, const QString &patient,
                                     const QString &code, qint64 &lastLine)
{
    const auto entries = ExpandCompoundCode(code, CodeFileCompoundLookup());
    if (!entries)
        return false;
    if (!lines.Active())
        lines.Open();
    for (const TCompoundEntry &entry : *entries) {
        lines.Append();
        Field(lines, "DATE").SetAsDate(date);
        Field(lines, "EMPLOYEE").SetAsString(provider);
        Field(lines, "PATIENT").SetAsString(patient);
        Field(lines, "CODE").SetAsString(entry.Code);
        Field(lines, "UNITS").SetAsDecimal(entry.Units);
        // Comes after the code is set, since the defaults are filled according to it.
        rules.FillCodeDefaults(lines);
        try {
            lines.Post();
        } catch (const EAbort &) {
            // The rule said why; the components before it stay posted.
            if (Editing(lines))
                lines.Cancel();
            return true;
        } catch (...) {
            if (Editing(lines))
                lines.Cancel();
            throw;
        }
        lastLine = lines.RecNo();
    }
    return true;
}

// Only fills the fields, without posting, so the patient row has to be in edit already. Outside
// dental mode the stored chart is left untouched.
void TBillPosting::StoreChart(const TDentalChart &chart, TTable &patient)
{
    if (!DentalMode)
        return;
    const auto store = [&patient](const char *name, const QString &text) {
        // An empty chart is stored as null rather than as an empty text.
        if (text.isEmpty())
            Field(patient, name).Clear();
        else
            Field(patient, name).SetAsString(text);
    };
    store("CHART_PERM", chart.PermanentText());
    store("CHART_PRIM", chart.PrimaryText());
    if (DrawChartHook)
        DrawChartHook(patient, Field(patient, "SHOW_PRIM").AsBoolean() ? chart.Primary()
                                                                       : chart.Permanent());
}
