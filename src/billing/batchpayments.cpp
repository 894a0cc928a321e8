/*
 * Applies one payment to the bills of a patient's account. EnterGrid saves the deposit and
 * StartDeposit holds the responsible party's record; typed amounts then wait in work fields of the
 * bills and lines, while the BeforePost handlers keep the running totals. PostDeposit turns them
 * into payment lines and new balances in one transaction. VALUE1, VALUE2 and TEMPDD hold payment,
 * write-off and deductible, VALUE3 and VALUE4 what the totals last counted, and a bill's VALUE5
 * and VALUE6 the sums taken from its lines.
 */
#include "billing/batchpayments.h"

#include "billing/ledgerbatch.h"
#include "billing/ledgerrules.h"
#include "billing/tablefields.h"
#include "data/audittrail.h"
#include "data/datasetrules.h"
#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/ledgerlinetypes.h"
#include "data/optionset.h"
#include "data/tableservices.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/messagedlg.h"
#include "framework/moneytext.h"

using namespace billing;

namespace {

// Read in FormSetup; when the option is set, payment lines age from the system date instead of the
// deposit's date.
constexpr int AgingFromSystemDateOption = 89;

// The bills an account's work is done on.
const QString UnpaidBills = QStringLiteral("(BALANCE > 0.001) OR (BALANCE < -0.001)");

// The over-application test: the rest below minus a hundredth of a cent, past what the
// deposit already stood over-applied when it was opened.
bool OverApplied(TMoney payment, TMoney applied, TMoney allowed)
{
    // With a payment of 100.00, applying 100.00 passes and 100.01 does not. If the deposit was
    // opened 5.00 over, applying up to 105.00 passes.
    return payment - applied + allowed < TMoney::FromUnits(-1);
}

TMoney Amount(TTable &row, const char *name)
{
    return Field(row, name).AsMoney();
}

// Zero amounts are stored empty.
void SetAmount(TTable &row, const char *name, TMoney amount)
{
    if (IsZero(amount))
        Field(row, name).Clear();
    else
        Field(row, name).SetAsMoney(amount);
}

const QString OverAppliedWarning = QStringLiteral("You have over-applied the payment amount.");

TBatchOutcome Failure(const QString &message, TMsgDlgType type = mtError)
{
    return {false, type, message};
}

// The trim removes the blank that an empty middle name leaves at the end.
QString FullName(TTable &person)
{
    return (Text(person, "LASTNAME") + QStringLiteral(", ") + Text(person, "FIRSTNAME")
            + u' ' + Text(person, "MIDDLE"))
        .trimmed();
}

// VALUE5 and VALUE6 are looked at for bills alone, so callers pass false for a transaction line.
bool HasWork(TTable &row, bool bill)
{
    for (const char *name : {"VALUE1", "VALUE2", "VALUE3", "VALUE4", "TEMPDD", "TEMPLDD"})
        if (!IsZero(Amount(row, name)))
            return true;
    return bill && (!IsZero(Amount(row, "VALUE5")) || !IsZero(Amount(row, "VALUE6")));
}

// With false, VALUE5 and VALUE6 stay as they are; LineBeforePost calls it so on a bill, because it
// fills both fields itself right after.
void EmptyWork(TTable &row, bool bill)
{
    for (const char *name : {"VALUE1", "VALUE2", "VALUE3", "VALUE4", "TEMPDD", "TEMPLDD"})
        Field(row, name).Clear();
    if (bill) {
        Field(row, "VALUE5").Clear();
        Field(row, "VALUE6").Clear();
    }
}

// Tells whether the bill's amounts were summed from its lines. WriteAccount then posts line by
// line, and BillBeforePost watches for amounts typed over the sums.
bool InLineDetail(TTable &bill)
{
    return !IsZero(Amount(bill, "VALUE5")) || !IsZero(Amount(bill, "VALUE6"));
}

} // namespace

// Zero and no value are different answers: an empty text gives zero, an unreadable one gives
// nothing, and callers show a different message for each. Rounding to cents here keeps fractions
// of a cent out of the work fields and the totals.
std::optional<TMoney> TypedAmount(const QString &text)
{
    if (text.trimmed().isEmpty())
        return TMoney();
    const std::optional<TMoney> amount = ParseMoneyText(text);
    if (!amount)
        return std::nullopt;
    return amount->RoundedToCents();
}

TBatchPayments::TBatchPayments(TFileForm &files) : m_files(files)
{
    // The unique_ptr members own the tables; the public pointers only refer to them. Nothing is
    // opened yet, since OpenTables must first give each table its settings.
    auto make = [](std::unique_ptr<TTable> &slot) {
        slot = std::make_unique<TTable>();
        return slot.get();
    };
    TableInvoice = make(m_invoice);
    TableTran = make(m_tran);
    TableTran1 = make(m_tran1);
    TablePatient = make(m_patients);
    make(m_families);
    make(m_guarantors);
    // A starting value only: BindClient points TableClient at the families or the guarantors once
    // the patient's account is known.
    TableClient = m_families.get();
    TableCode = make(m_code);
    TableEmployee = make(m_employee);
    TableContact = make(m_contact);
    TableDeposit = make(m_deposit);

    TableInvoice->AddCalcField({QStringLiteral("TotalCharges"), TFieldKind::Numeric, 15, 2});
    TableInvoice->AddCalcField({QStringLiteral("APPLY_BAL"), TFieldKind::Numeric, 15, 2});
    TableInvoice->OnCalcFields = [](TTable &bill) {
        const TMoney charges = Amount(bill, "CHARGES") + Amount(bill, "TAX");
        Field(bill, "TotalCharges").SetAsMoney(charges);
        // PAYMENTS is stored below zero and so is added, while the new amounts are typed above
        // zero. Charges and tax of 108.00, payments of -30.00, a new payment of 50.00 and a
        // write-off of 5.00 leave 23.00.
        Field(bill, "APPLY_BAL")
            .SetAsMoney(charges + Amount(bill, "PAYMENTS") - Amount(bill, "VALUE1")
                        - Amount(bill, "VALUE2"));
    };
    TableTran->AddCalcField({QStringLiteral("APPLY_PMT"), TFieldKind::Numeric, 15, 2});
    TableTran->AddCalcField({QStringLiteral("APPLY_BAL"), TFieldKind::Numeric, 15, 2});
    TableTran->OnCalcFields = [](TTable &line) {
        const TMoney balance = Amount(line, "ITEM_BAL");
        // What the line has been paid so far is its charge less its open balance: 80.00 with 20.00
        // open shows 60.00. ITEM_BAL is brought up to date by SetShowDetail before the lines are
        // shown.
        Field(line, "APPLY_PMT").SetAsMoney(Amount(line, "EXTENDED") - balance);
        Field(line, "APPLY_BAL")
            .SetAsMoney(balance - Amount(line, "VALUE1") - Amount(line, "VALUE2"));
    };
    // The grids only change amounts of rows that exist.
    TableInvoice->OnNewRecord = [](TTable &) { Abort(); };
    TableTran->OnNewRecord = [](TTable &) { Abort(); };
    TableInvoice->BeforePost = [this](TTable &bill) { BillBeforePost(bill); };
    TableTran->BeforePost = [this](TTable &line) { LineBeforePost(line); };
    // Runs inside Append, before AddPaymentLine fills the line. The clock is read once, so date
    // and time belong together even around midnight.
    TableTran1->OnNewRecord = [](TTable &line) {
        const QDateTime now = TAuditForm::Now();
        Field(line, "USER_CODE").SetAsString(CurrentEmployee);
        Field(line, "USER_DATE").SetAsDate(now.date());
        Field(line, "USER_TIME").SetAsString(TAuditForm::TimeText(now.time()));
    };
    // The flag is derived from the balance at each post through this cursor, so the two cannot
    // drift apart.
    TablePatient->BeforePost = [](TTable &patient) {
        Field(patient, "BAL_FLAG").SetAsBoolean(!IsZero(Amount(patient, "BALANCE")));
    };
    // A patient who is his own responsible party is posted through this cursor, so it needs the
    // same handler.
    m_families->BeforePost = TablePatient->BeforePost;
}

TBatchPayments::~TBatchPayments()
{
    // Gives up the record still held for the account. An exception must not leave a destructor, as
    // it could end the program.
    try {
        ReleaseClient();
    } catch (...) {
    }
}

void TBatchPayments::OpenTables()
{
    // FormSetup and LoadPayors both call this. The bill cursor stands for the whole set: when it
    // is open, the others are taken to be open too.
    if (TableInvoice->Active())
        return;
    auto clone = [](TTable &target, TTable &source, const char *tag) {
        CloneTableSettings(target, source);
        // A filter on the shared table is carried over, so these cursors show the same rows; the
        // bill and line cursors then replace it with their own.
        if (!source.Filter().isEmpty()) {
            target.SetFilter(source.Filter());
            target.SetFiltered(source.Filtered());
        }
        target.SetIndexName(QLatin1String(tag));
    };
    clone(*TableInvoice, *m_files.Invoice, "CLIENT");
    TableInvoice->SetFilter(UnpaidBills);
    TableInvoice->SetFiltered(true);
    clone(*TableTran, *m_files.Tran, "INVOICE");
    // Keeps the charges, which stand above zero, and leaves payments and write-offs out of the
    // grid.
    TableTran->SetFilter(QStringLiteral("EXTENDED > 0.001"));
    TableTran->SetFiltered(true);
    clone(*TableTran1, *m_files.Tran, "ITEM");
    clone(*TablePatient, *m_files.Patient, "CODE");
    clone(*m_families, *m_files.Patient, "CODE");
    clone(*m_guarantors, *m_files.Contact, "CODE");
    clone(*TableCode, *m_files.Code, "CODE");
    clone(*TableEmployee, *m_files.Employee, "EMPLOYEE");
    clone(*TableContact, *m_files.Contact, "CODE");
    clone(*TableDeposit, *m_files.Deposit, "DATE");
    for (TTable *table : {TableInvoice, TableTran, TableTran1, TablePatient, m_families.get(),
                          m_guarantors.get(), TableCode, TableEmployee, TableContact,
                          TableDeposit})
        table->Open();
    // Until a deposit starts the grids show nothing.
    TableInvoice->SetRange({QStringLiteral("\x01"), 0}, {QStringLiteral("\x01"), 0});
    TableTran->SetRange({-1}, {-1});
}

// The bills a deposit paid: those its payment lines went to. A check posted from a
// remittance names its deposit on each payment line it wrote.
void TBatchPayments::ShowDepositBills()
{
    auto lines = OwnCursor(*m_files.Tran, QStringLiteral("INVOICE"));
    lines->SetFilter(QStringLiteral("PMT_REC_NO = %1").arg(DepositRecNo));
    lines->SetFiltered(true);
    QList<qint64> bills;
    for (lines->First(); !lines->Eof(); lines->Next()) {
        const qint64 bill = Field(*lines, "INVOICE").AsInteger();
        // The INVOICE index brings the lines of one bill together, so comparing with the last
        // number is enough to list each bill once.
        if (bills.isEmpty() || bills.constLast() != bill)
            bills << bill;
    }
    // The grid then stays on the empty range that FormSetup set.
    if (bills.isEmpty())
        return;
    QStringList terms;
    for (qint64 bill : bills)
        terms << QStringLiteral("(INVOICE = %1)").arg(bill);
    // Paid or not: the check's bills are mostly paid by it.
    TableInvoice->SetFilter(terms.join(QStringLiteral(" OR ")));
    TableInvoice->SetFiltered(true);
    // FormSetup has just set a range that matches nothing; left in place, it would hide these
    // bills whatever the filter says.
    TableInvoice->CancelRange();
    TableInvoice->First();
}

// FocusField tells the form which entry to return to. SaveDeposit and StartDeposit set it to None
// first, so an old refusal does not linger.
TBatchOutcome TBatchPayments::Refuse(const QString &message, TDepositField field)
{
    FocusField = field;
    return Failure(message);
}

// Also runs after each successful posting, so whatever belongs to one deposit has to be reset
// here. DepositRecNo is the exception: the caller sets it beforehand, above zero to reopen a saved
// deposit and zero to begin a new one.
void TBatchPayments::FormSetup()
{
    OpenTables();
    TTable &firm = *m_files.Firm;
    if (!firm.Active())
        firm.Open();
    firm.First();
    TPracticeOptionSet options;
    options.Load();
    AgingFromSystemDate = options.GetFlag(AgingFromSystemDateOption);
    Header = TDepositHeader();
    Header.Date = DateToShortText(SystemDate.date());
    // These three codes are the ones SaveDefaultCodes stored after the last posting.
    Header.PaymentCode = Text(firm, "APPLY_PMT");
    Header.WriteOffCode = Text(firm, "APPLY_WO");
    Header.DeductibleCode = Text(firm, "APPLY_DD");
    Header.Provider = DefaultProvider;
    PaymentAmount = AppliedTotal = AppliedAtStart = WriteOffTotal = m_overAtStart = TMoney();
    // Nothing is in progress on a deposit set up afresh: a cancelled one's work is gone.
    DepositInProgress = false;
    m_filledPayor.clear();
    m_started = false;
    m_detail = false;
    m_patient.clear();
    m_client.clear();
    m_clientType.clear();
    TableInvoice->SetFilter(UnpaidBills);
    TableInvoice->SetRange({QStringLiteral("\x01"), 0}, {QStringLiteral("\x01"), 0});
    if (DepositRecNo > 0 && TableDeposit->GotoRecord(DepositRecNo)) {
        TTable &deposit = *TableDeposit;
        Header.Patient = Text(deposit, "PATIENT");
        Header.Payor = Text(deposit, "PAYOR");
        const QDate date = Field(deposit, "DATE").AsDate();
        Header.Date = date.isValid() ? DateToShortText(date) : BlankDate;
        Header.CheckNo = Text(deposit, "CHECK_NO");
        Header.Provider = Text(deposit, "EMPLOYEE");
        PaymentAmount = Amount(deposit, "PAYMENT");
        Header.Amount = MoneyText(PaymentAmount);
        // AppliedAtStart is what CancelDeposit goes back to. A payment of 90.00 with 100.00
        // applied sets m_overAtStart to 10.00; without it the reopened deposit would be refused as
        // over-applied before anything was typed.
        AppliedTotal = AppliedAtStart = Amount(deposit, "APPLIED");
        // A check whose payer kept money back (a remittance's) is applied past its amount
        // by its payer, not by anyone here.
        m_overAtStart = std::max(TMoney(), AppliedAtStart - PaymentAmount);
        ShowDepositBills();
    }
}

// Fills in the header from a typed bill number. Text that is no number reads as zero and is passed
// over, and an unknown bill changes nothing here: StartDeposit refuses it.
void TBatchPayments::BillNoExit()
{
    const qint64 number = Header.BillNo.trimmed().toLongLong();
    if (number <= 0)
        return;
    auto bills = OwnCursor(*m_files.Invoice, QStringLiteral("INVOICE"));
    if (!bills->FindKey({number}))
        return;
    // A patient already entered is kept, so that StartDeposit can notice a bill that belongs to
    // someone else.
    if (Header.Patient.trimmed().isEmpty())
        Header.Patient = Text(*bills, "PATIENT");
    Header.Provider = Text(*bills, "EMPLOYEE");
}

// Checks that the entries are filled in; StartDeposit checks that they are on file. Once the
// deposit has started the entries are not checked again, and a call just saves the current totals.
TBatchOutcome TBatchPayments::SaveDeposit()
{
    FocusField = TDepositField::None;
    if (!m_started) {
        if (Header.Patient.trimmed().isEmpty() && Header.BillNo.trimmed().toLongLong() <= 0)
            return Refuse(QStringLiteral("Either Patient or Bill No. is required."),
                          TDepositField::Patient);
        if (Header.Payor.trimmed().isEmpty())
            return Refuse(QStringLiteral("Deposit missing payor."), TDepositField::Payor);
        if (Header.PaymentCode.trimmed().isEmpty())
            return Refuse(QStringLiteral("Deposit missing payment code."),
                          TDepositField::PaymentCode);
        if (Header.WriteOffCode.trimmed().isEmpty())
            return Refuse(QStringLiteral("Deposit missing write-off code."),
                          TDepositField::WriteOffCode);
        if (Header.DeductibleCode.trimmed().isEmpty())
            return Refuse(QStringLiteral("Deposit missing deductible code."),
                          TDepositField::DeductibleCode);
        const auto amount = TypedAmount(Header.Amount);
        if (!amount)
            return Refuse(NotAnAmount(QStringLiteral("Amount"), Header.Amount),
                          TDepositField::Amount);
        if (IsZero(*amount))
            return Refuse(QStringLiteral("Deposit missing payment amount."),
                          TDepositField::Amount);
        PaymentAmount = *amount;
    }
    // A payment of zero or less is not tested, since the amounts applied cannot be measured
    // against it in this way.
    if (PaymentAmount > TMoney() && OverApplied(PaymentAmount, AppliedTotal, m_overAtStart)) {
        FocusField = TDepositField::None;
        return Failure(OverAppliedWarning, mtWarning);
    }
    try {
        WriteDeposit();
    } catch (const EDatabaseError &error) {
        return Failure(error.Message());
    }
    return {};
}

// Throws on failure: SaveDeposit turns the exception into an outcome, and within PostDeposit it
// undoes the whole transaction.
void TBatchPayments::WriteDeposit()
{
    TTable &deposit = *TableDeposit;
    try {
        // A deposit without a row number, or whose row is gone, gets a new row.
        if (DepositRecNo < 1 || !deposit.GotoRecord(DepositRecNo))
            deposit.Append();
        else
            deposit.Edit();
        Field(deposit, "PATIENT").SetAsString(Header.Patient.trimmed().toUpper());
        Field(deposit, "PAYOR").SetAsString(Header.Payor.trimmed());
        // A date that cannot be read leaves the stored one as it is.
        if (IsValidDateText(Header.Date))
            Field(deposit, "DATE").SetAsDate(ShortTextToDate(Header.Date));
        Field(deposit, "CHECK_NO").SetAsString(Header.CheckNo.trimmed());
        Field(deposit, "EMPLOYEE").SetAsString(Header.Provider.trimmed().toUpper());
        Field(deposit, "PAYMENT").SetAsMoney(PaymentAmount);
        Field(deposit, "APPLIED").SetAsMoney(AppliedTotal);
        Field(deposit, "UNAPPLIED").SetAsMoney(PaymentAmount - AppliedTotal);
        deposit.Post();
    } catch (...) {
        // Without the cancel the cursor would stay in its edit, with half-filled fields that a
        // later post could store.
        if (Editing(deposit))
            deposit.Cancel();
        throw;
    }
    // Kept so that the next save changes this row instead of adding another, and so that payment
    // lines can name their deposit.
    DepositRecNo = deposit.RecNo();
}

// A guarantor is a Contact row, while other responsible parties are Patient rows. It must run
// before the party is looked up, and not while one is held, because ReleaseClient cancels the edit
// on whatever TableClient points at.
void TBatchPayments::BindClient(bool guarantor)
{
    TableClient = guarantor ? m_guarantors.get() : m_families.get();
}

// Checks the entries against the tables, holds the responsible party and shows the account's
// bills. The refusals come before the hold or from the hold itself, so a refused start leaves
// nothing locked.
TBatchOutcome TBatchPayments::StartDeposit()
{
    FocusField = TDepositField::None;
    Header.Patient = Header.Patient.trimmed().toUpper();
    Header.PaymentCode = Header.PaymentCode.trimmed().toUpper();
    Header.WriteOffCode = Header.WriteOffCode.trimmed().toUpper();
    Header.DeductibleCode = Header.DeductibleCode.trimmed().toUpper();
    Header.Provider = Header.Provider.trimmed().toUpper();
    // Comes before the patient check, because a bill number alone is enough to supply the patient.
    BillNoExit();
    TTable &patient = *TablePatient;
    if (Header.Patient.isEmpty() || !patient.FindKey({Header.Patient}))
        return Refuse(QStringLiteral("Invalid patient entered."), TDepositField::Patient);
    const qint64 billNo = Header.BillNo.trimmed().toLongLong();
    if (billNo > 0) {
        auto bills = OwnCursor(*m_files.Invoice, QStringLiteral("INVOICE"));
        if (!bills->FindKey({billNo}))
            return Refuse(QStringLiteral("Invalid billing number."), TDepositField::BillNo);
        if (Text(*bills, "PATIENT") != Header.Patient)
            return Refuse(QStringLiteral("Bill entered does not belong to the patient selected."),
                          TDepositField::BillNo);
    }
    if (!TableCode->FindKey({Header.PaymentCode}))
        return Refuse(QStringLiteral("Invalid payment code entered."),
                      TDepositField::PaymentCode);
    if (!TableCode->FindKey({Header.WriteOffCode}))
        return Refuse(QStringLiteral("Invalid write-off code entered."),
                      TDepositField::WriteOffCode);
    if (!TableCode->FindKey({Header.DeductibleCode}))
        return Refuse(QStringLiteral("Invalid deductible code entered."),
                      TDepositField::DeductibleCode);
    // An empty provider is allowed: AddPaymentLine then uses the one on the bill or line being
    // paid.
    if (!Header.Provider.isEmpty() && !TableEmployee->FindKey({Header.Provider}))
        return Refuse(QStringLiteral("Invalid employee entered."), TDepositField::Provider);
    const QString clientType = Text(patient, "CLIENTTYPE");
    const QString client = Text(patient, "CLIENT");
    BindClient(clientType == u"G");
    // A missing responsible party would put the lock and the family totals on whatever row
    // the table stood on.
    if (client.isEmpty() || !TableClient->FindKey({client}))
        return Refuse(QStringLiteral("Responsible party not on file."), TDepositField::Patient);
    if (!IsValidDateText(Header.Date))
        return Refuse(QStringLiteral("Invalid date entered."), TDepositField::Date);
    try {
        // This edit is not meant to be posted. It stays open as a lock that keeps other
        // workstations off the account until ReleaseClient cancels it.
        TableClient->Edit();
    } catch (const ERecordLocked &) {
        return Refuse(QStringLiteral("Client in use on another workstation."),
                      TDepositField::Patient);
    }
    m_clientHeld = true;
    m_date = ShortTextToDate(Header.Date);
    m_patient = Header.Patient;
    m_client = client;
    m_clientType = clientType;
    m_startBill = billNo;
    if (const auto amount = TypedAmount(Header.Amount))
        PaymentAmount = *amount;
    m_started = true;
    WriteOffTotal = TMoney();
    TBatchOutcome outcome;
    try {
        // If the old work cannot be cleared the deposit still starts, and the message travels back
        // in the outcome.
        ClearAccountWork();
    } catch (const EDatabaseError &error) {
        outcome.Message = error.Message();
    }
    // Work on the account: its bills with a balance, whatever the opened deposit showed.
    TableInvoice->SetFilter(UnpaidBills);
    TableInvoice->SetRange({m_client, 0}, {m_client, 999999999});
    TableInvoice->First();
    if (billNo > 0)
        TableInvoice->Locate(QStringLiteral("INVOICE"), {billNo});
    // Nothing has been typed yet, so the totals are shown without the warning.
    ShowTotals(false);
    return outcome;
}

// Can be called each time the grid is entered: the first call saves and starts the deposit, later
// ones save the totals. If the start is refused the deposit row is already stored, and the next
// try changes that same row through DepositRecNo.
TBatchOutcome TBatchPayments::EnterGrid()
{
    TBatchOutcome outcome = SaveDeposit();
    if (!outcome)
        return outcome;
    if (!m_started) {
        outcome = StartDeposit();
        if (!outcome)
            return outcome;
    }
    DepositInProgress = true;
    return outcome;
}

// Work left by an earlier session on the account that was never posted: a bill hidden
// now (paid since) would otherwise post it with the next deposit.
void TBatchPayments::ClearAccountWork()
{
    auto bills = OwnCursor(*m_files.Invoice, QStringLiteral("CLIENT"));
    bills->SetRange({m_client, 0}, {m_client, 999999999});
    for (bills->First(); !bills->Eof(); bills->Next()) {
        // Rows without work are not written, which spares needless edits and locks.
        if (HasWork(*bills, true)) {
            bills->Edit();
            EmptyWork(*bills, true);
            bills->Post();
        }
        // Lines are cleared even when their bill holds no work, since the two are stored
        // separately.
        EmptyLinesWork(Field(*bills, "INVOICE").AsInteger());
    }
    // The rows were changed through another cursor, so the grid's cursor has to read them again.
    RefreshShared(*TableInvoice);
}

void TBatchPayments::EmptyLinesWork(qint64 invoice)
{
    auto lines = OwnCursor(*m_files.Tran, QStringLiteral("ITEM"));
    lines->SetRange({invoice}, {invoice});
    for (lines->First(); !lines->Eof(); lines->Next()) {
        if (!HasWork(*lines, false))
            continue;
        lines->Edit();
        EmptyWork(*lines, false);
        lines->Post();
    }
}

void TBatchPayments::SetShowPaid(bool on)
{
    // Switches the filter without changing its text, so turning it on again brings back the same
    // selection.
    TableInvoice->SetFiltered(!on);
}

void TBatchPayments::SetShowDetail(bool on)
{
    // Detail needs a started deposit and a current bill; without them the line grid is emptied,
    // and SetLineAmounts does nothing.
    m_detail = on && m_started && TableInvoice->HasRecord();
    if (!m_detail) {
        TableTran->SetRange({-1}, {-1});
        return;
    }
    const qint64 invoice = Field(*TableInvoice, "INVOICE").AsInteger();
    auto lines = OwnCursor(*m_files.Tran, QStringLiteral("ITEM"));
    lines->SetRange({invoice}, {invoice});
    // Takes two passes, since an item's balance is known only after all its lines are read. A
    // charge of 80.00 and a payment of -60.00 under the same item give 20.00, which is written to
    // both lines.
    QHash<qint64, TMoney> balances;
    for (lines->First(); !lines->Eof(); lines->Next())
        balances[Field(*lines, "ITEM").AsInteger()] += Amount(*lines, "EXTENDED");
    for (lines->First(); !lines->Eof(); lines->Next()) {
        const TMoney balance = balances.value(Field(*lines, "ITEM").AsInteger());
        // Lines that are already right are not written. An empty field is filled even when the
        // balance is zero, so the two are not taken for the same.
        if (Amount(*lines, "ITEM_BAL") == balance && !Field(*lines, "ITEM_BAL").IsNull())
            continue;
        lines->Edit();
        Field(*lines, "ITEM_BAL").SetAsMoney(balance);
        lines->Post();
    }
    TableTran->SetRange({invoice}, {invoice});
    TableTran->First();
}

void TBatchPayments::SetBillAmounts(const QString &payment, const QString &writeOff,
                                    const QString &deductible)
{
    if (TableInvoice->HasRecord())
        TypeAmounts(*TableInvoice, payment, writeOff, deductible);
}

void TBatchPayments::SetLineAmounts(const QString &payment, const QString &writeOff,
                                    const QString &deductible)
{
    if (m_detail && TableTran->HasRecord())
        TypeAmounts(*TableTran, payment, writeOff, deductible);
}

// All three texts are read before the row is edited, so one unreadable amount raises EConvertError
// and leaves the row untouched. The post then runs BillBeforePost or LineBeforePost, which carries
// the change into the totals.
void TBatchPayments::TypeAmounts(TTable &row, const QString &payment, const QString &writeOff,
                                 const QString &deductible)
{
    // The captions of the grid's columns: the bill grid's payment is the "New Payment".
    const QString captions[] = {&row == TableInvoice ? QStringLiteral("New Payment")
                                                     : QStringLiteral("Payment"),
                                QStringLiteral("Write-Off"), QStringLiteral("Deductible")};
    const QString texts[] = {payment, writeOff, deductible};
    TMoney amounts[3];
    for (int column = 0; column < 3; ++column) {
        const auto amount = TypedAmount(texts[column]);
        if (!amount)
            throw EConvertError(NotAnAmount(captions[column], texts[column]));
        amounts[column] = *amount;
    }
    row.Edit();
    SetAmount(row, "VALUE1", amounts[0]);
    SetAmount(row, "VALUE2", amounts[1]);
    SetAmount(row, "TEMPDD", amounts[2]);
    try {
        row.Post();
    } catch (...) {
        // A handler may have thrown after the fields were set; cancelling drops the typed amounts
        // from the row.
        if (Editing(row))
            row.Cancel();
        throw;
    }
}

void TBatchPayments::RollLastValues(TTable &row)
{
    // Only the change since the last post is counted. A payment raised from 50.00 to 60.00 adds
    // 10.00, and since VALUE3 then becomes 60.00, posting the row again adds nothing.
    AppliedTotal += Amount(row, "VALUE1") - Amount(row, "VALUE3");
    WriteOffTotal += Amount(row, "VALUE2") - Amount(row, "VALUE4");
    // Writing the amounts back through SetAmount turns a zero into an empty field.
    SetAmount(row, "VALUE1", Amount(row, "VALUE1"));
    SetAmount(row, "VALUE2", Amount(row, "VALUE2"));
    SetAmount(row, "TEMPDD", Amount(row, "TEMPDD"));
    SetAmount(row, "VALUE3", Amount(row, "VALUE1"));
    SetAmount(row, "VALUE4", Amount(row, "VALUE2"));
}

// Runs at each post of a bill, whether the user typed in it, a line changed it or the posting
// writes it. The later steps tell these cases apart by VALUE5, VALUE6 and m_posting.
void TBatchPayments::BillBeforePost(TTable &bill)
{
    if (Field(bill, "SYNC_STAT").AsInteger() != 1)
        Field(bill, "SYNC_STAT").SetAsInteger(2);
    UpdateInvoiceStatus(bill);
    RollLastValues(bill);
    if (InLineDetail(bill)) {
        // VALUE5 and VALUE6 hold what the lines came to, so a difference means that the bill
        // itself was typed in. If the lines gave 40.00 and the bill now says 55.00, the lines lose
        // their amounts and 55.00 stands.
        const TMoney diffPayment = Amount(bill, "VALUE1") - Amount(bill, "VALUE5");
        const TMoney diffWriteOff = Amount(bill, "VALUE2") - Amount(bill, "VALUE6");
        if (!IsZero(diffPayment) || !IsZero(diffWriteOff)) {
            // Amounts given to the bill by hand replace its lines' amounts: the bill leaves
            // line detail, so posting takes what the grid shows.
            EmptyLinesWork(Field(bill, "INVOICE").AsInteger());
            Field(bill, "VALUE5").Clear();
            Field(bill, "VALUE6").Clear();
            Field(bill, "TEMPLDD").Clear();
        }
    }
    // During posting, and for posts started by a line, the code flags and the display of totals
    // are left to the caller.
    if (!m_posting) {
        ApplyPaymentCodeFlags(bill, Amount(bill, "VALUE1"), Amount(bill, "TEMPDD"));
        ShowTotals();
    }
}

// Posts a bill whose amounts a line post changed: its own handler keeps the totals but
// shows no warning, and a failure leaves it as it was.
void TBatchPayments::PostBillQuietly(TTable &bill)
{
    // The earlier value is put back instead of false, so a call made while a deposit is being
    // posted does not switch that state off.
    const bool posting = m_posting;
    m_posting = true;
    try {
        bill.Post();
    } catch (...) {
        m_posting = posting;
        if (Editing(bill))
            bill.Cancel();
        throw;
    }
    m_posting = posting;
}

// Carries a line's new amounts into its bill before the line is stored. It relies on TableInvoice
// standing on that line's bill, where SetShowDetail found it.
void TBatchPayments::LineBeforePost(TTable &line)
{
    TTable &bill = *TableInvoice;
    // The totals are changed before the bill is posted, so copies are kept to undo that if the
    // post fails.
    const TMoney applied = AppliedTotal, writtenOff = WriteOffTotal;
    bill.Edit();
    try {
        if (!InLineDetail(bill)) {
            // Line amounts replace the bill-level ones, which leave the totals with them.
            AppliedTotal -= Amount(bill, "VALUE3");
            WriteOffTotal -= Amount(bill, "VALUE4");
            EmptyWork(bill, false);
        }
        // Takes out what the line gave before and puts in what it gives now: a bill at 70.00 whose
        // line goes from 20.00 to 35.00 comes to 85.00.
        const TMoney payment =
            Amount(bill, "VALUE1") - Amount(line, "VALUE3") + Amount(line, "VALUE1");
        const TMoney writeOff =
            Amount(bill, "VALUE2") - Amount(line, "VALUE4") + Amount(line, "VALUE2");
        const TMoney deductible =
            Amount(bill, "TEMPDD") - Amount(line, "TEMPLDD") + Amount(line, "TEMPDD");
        SetAmount(bill, "VALUE1", payment);
        SetAmount(bill, "VALUE2", writeOff);
        SetAmount(bill, "TEMPDD", deductible);
        // Setting VALUE3 to VALUE6 equal to the new amounts makes BillBeforePost find no change.
        // The bill is then neither counted a second time nor taken for one typed in by hand; the
        // line does the counting below.
        SetAmount(bill, "VALUE3", payment);
        SetAmount(bill, "VALUE4", writeOff);
        SetAmount(bill, "VALUE5", payment);
        SetAmount(bill, "VALUE6", writeOff);
        SetAmount(bill, "TEMPLDD", deductible);
        PostBillQuietly(bill);
    } catch (...) {
        AppliedTotal = applied;
        WriteOffTotal = writtenOff;
        if (Editing(bill))
            bill.Cancel();
        throw;
    }
    // Comes after the bill was posted, so a failed bill leaves the line uncounted. In the example
    // above it adds 15.00 to AppliedTotal.
    RollLastValues(line);
    // RollLastValues does not touch the deductible's last value, so it is set here; the next
    // change of the line is measured against it.
    SetAmount(line, "TEMPLDD", Amount(line, "TEMPDD"));
    if (m_posting)
        return;
    // A second post of the bill, now for the insurance marks that this line's own payment and
    // deductible call for.
    bill.Edit();
    ApplyPaymentCodeFlags(bill, Amount(line, "VALUE1"), Amount(line, "TEMPDD"));
    PostBillQuietly(bill);
    ShowTotals();
}

// Without a payment or deductible the bill keeps its marks. Otherwise the flags of the codes used
// are gathered in one structure and applied to the bill in one call.
void TBatchPayments::ApplyPaymentCodeFlags(TTable &bill, TMoney payment, TMoney deductible)
{
    TPaymentCodeFlags flags;
    bool any = false;
    if (!IsZero(payment)) {
        GetPaymentCodeFlags(*TableCode, Header.PaymentCode, flags);
        any = true;
    }
    if (!IsZero(deductible)) {
        GetPaymentCodeFlags(*TableCode, Header.DeductibleCode, flags);
        any = true;
    }
    if (any)
        MarkInsurancePaid(bill, flags);
}

// The display is updated in either case. The warning needs warn, a user to ask and no posting in
// progress.
void TBatchPayments::ShowTotals(bool warn)
{
    if (OnTotals)
        OnTotals();
    if (warn && !m_posting && OverApplied(PaymentAmount, AppliedTotal, m_overAtStart) && Prompts)
        Prompts->Warn(OverAppliedWarning);
}

bool TBatchPayments::ConfirmUnapplied()
{
    // Pending edits are posted first so that the totals include them. The line goes before the
    // bill, because posting a line changes its bill.
    for (TTable *table : {TableTran, TableInvoice})
        if (Editing(*table))
            table->Post();
    const TMoney rest = PaymentAmount - AppliedTotal;
    // A deposit opened 10.00 over asks nothing while the rest is -10.00, but asks at -12.00, since
    // that goes beyond what was there at the start.
    const bool overAsOpened = rest < TMoney() && -rest <= m_overAtStart;
    // With no prompts to ask through, the answer counts as no.
    if ((rest > NearZero || rest < -NearZero) && !overAsOpened)
        return Prompts
               && Prompts->Ask(QStringLiteral("The full payment has not yet been applied.\n\rDo "
                                              "you still wish to close this form?"))
                      == mrYes;
    return true;
}

bool TBatchPayments::ClientHeld() const
{
    return m_clientHeld;
}

// Cancelling ends the edit, and with it the lock, without writing anything. The state is tested
// because the edit may have ended already.
void TBatchPayments::ReleaseClient()
{
    if (m_clientHeld && TableClient->State() == TDataSetState::Edit)
        TableClient->Cancel();
    m_clientHeld = false;
}

// Puts the deposit's applied amount back to what it was when opened; for a new deposit that is
// zero, so the payment shows as wholly unapplied. Amounts already stored on bills stay in their
// work fields until ClearAccountWork empties them at the next start on the account.
TBatchOutcome TBatchPayments::CancelDeposit()
{
    TBatchOutcome outcome;
    for (TTable *table : {TableTran, TableInvoice})
        if (Editing(*table))
            table->Cancel();
    TTable &deposit = *TableDeposit;
    if (DepositRecNo > 0 && deposit.GotoRecord(DepositRecNo)) {
        try {
            deposit.Edit();
            Field(deposit, "APPLIED").SetAsMoney(AppliedAtStart);
            Field(deposit, "UNAPPLIED").SetAsMoney(Amount(deposit, "PAYMENT") - AppliedAtStart);
            deposit.Post();
        } catch (const EDatabaseError &error) {
            if (Editing(deposit))
                deposit.Cancel();
            outcome = Failure(error.Message());
        }
    }
    AppliedTotal = AppliedAtStart;
    // The party is released even when the deposit row could not be written back.
    ReleaseClient();
    return outcome;
}

// An empty list means that the patient was not found. For a known patient the list starts with a
// blank entry, so RefillPayors can tell the two cases apart.
QStringList TBatchPayments::LoadPayors(const QString &patientCode, QString &defaultPayor)
{
    defaultPayor.clear();
    OpenTables();
    TTable &patient = *TablePatient;
    const QString code = patientCode.trimmed().toUpper();
    if (code.isEmpty() || !patient.FindKey({code}))
        return {};
    QStringList payors{QString()};
    // An insurance payment is the insurer's check; any other payment is the family's own.
    const QString paymentCode = Header.PaymentCode.trimmed().toUpper();
    const bool insurerPays =
        !paymentCode.isEmpty() && TableCode->FindKey({paymentCode})
        && Text(*TableCode, "CODE_TYPE").toUpper() == LineType::InsurancePayment;
    const QString type = Text(patient, "CLIENTTYPE");
    const QString name = FullName(patient);
    if (type == u"S") {
        payors << name;
        defaultPayor = name;
    } else if (type == u"G") {
        // If the guarantor is not on file no default is set here, though an insurer may still
        // supply one below.
        if (TableContact->FindKey({Text(patient, "CLIENT")})) {
            defaultPayor = FullName(*TableContact);
            payors << defaultPayor;
        }
    } else if (type == u"P") {
        payors << name;
        defaultPayor = name;
    } else {
        defaultPayor = name;
    }
    for (int level = 1; level <= 3; ++level) {
        const QString insurer =
            Field(patient, QStringLiteral("INS%1_CODE").arg(level).toLatin1().constData())
                .AsString()
                .trimmed();
        if (insurer.isEmpty() || !TableContact->FindKey({insurer}))
            continue;
        const QString company = Text(*TableContact, "COMPANY");
        payors << company;
        // The first insurer becomes the default when the payment code is an insurance payment; the
        // second and third are merely offered.
        if (level == 1 && insurerPays)
            defaultPayor = company;
    }
    return payors;
}

QStringList TBatchPayments::RefillPayors(const QString &patientCode, QString &payor)
{
    QString defaultPayor;
    const QStringList payors = LoadPayors(patientCode, defaultPayor);
    // The payor is replaced when it is empty or still holds the default filled in earlier. A name
    // the user typed or chose differs from that default and is kept.
    if (!payors.isEmpty() && (payor.trimmed().isEmpty() || payor == m_filledPayor)) {
        payor = defaultPayor;
        m_filledPayor = defaultPayor;
    }
    return payors;
}

// Gives the code of the insurer that the payor names, or nothing when the payor is not one of
// them. TablePatient must stand on the bill's patient, which ApplyToItem sees to.
QString TBatchPayments::InsurerPaying(TTable &bill)
{
    const QString payor = Header.Payor.trimmed();
    if (payor.isEmpty())
        return {};
    // The bill's own insurers are tried before the patient's, so a match on the bill wins.
    for (TTable *row : {&bill, TablePatient}) {
        for (int level = 1; level <= 3; ++level) {
            const QString insurer =
                Field(*row, QStringLiteral("INS%1_CODE").arg(level).toLatin1().constData())
                    .AsString()
                    .trimmed();
            if (insurer.isEmpty())
                continue;
            // A remittance's deposit names its payer by code.
            if (insurer.compare(payor, Qt::CaseInsensitive) == 0)
                return insurer;
            if (TableContact->FindKey({insurer})
                && Text(*TableContact, "COMPANY").compare(payor, Qt::CaseInsensitive) == 0)
                return insurer;
        }
    }
    return {};
}

// ---------------------------------------------------------------------------
// Posting

qint64 TBatchPayments::NextItem(qint64 invoice)
{
    // The new item follows the highest one in use: lines with items 1, 2, 2 and 5 give 6, and a
    // bill without lines gives 1.
    TTable &lines = *TableTran1;
    lines.SetRange({invoice}, {invoice});
    qint64 highest = 0;
    for (lines.First(); !lines.Eof(); lines.Next())
        highest = std::max(highest, Field(lines, "ITEM").AsInteger());
    return highest + 1;
}

// Writes one credit line and returns what it takes off the balance. The kind is 0 for a payment, 1
// for a write-off and 2 for a deductible; a deductible is recorded but returns zero, as the
// patient still owes it. A zero amount writes no line.
TMoney TBatchPayments::AddPaymentLine(qint64 item, const QString &provider, int kind,
                                      const QString &code, TMoney amount)
{
    if (IsZero(amount))
        return TMoney();
    TTable &bill = *TableInvoice;
    // The codes were checked when the deposit started; one deleted since would book the line
    // under whatever code the cursor stood on.
    if (!TableCode->FindKey({code}))
        throw EDatabaseError(QStringLiteral("Billing code %1 not on file.").arg(code));
    TLedgerEntry entry;
    entry.Bill = Field(bill, "INVOICE").AsInteger();
    entry.Patient = Text(bill, "PATIENT");
    entry.Client = Text(bill, "CLIENT");
    entry.ClientType = Text(bill, "CLIENTTYPE");
    // The provider entered for the deposit goes before the one on the bill or line.
    entry.Provider = Header.Provider.isEmpty() ? provider : Header.Provider;
    entry.Date = m_date;
    entry.AgeDate = AgingFromSystemDate ? SystemDate.date() : m_date;
    entry.Code = code;
    entry.Desc = Field(*TableCode, "DESC").AsString();
    entry.Type = Text(*TableCode, "CODE_TYPE");
    entry.Name = PatientLineName(*TablePatient);
    entry.Amount = amount;
    entry.Credit = true;
    const QString &type = entry.Type;
    TTable &line = *TableTran1;
    line.Append();
    FillLedgerLine(line, entry);
    // The item ties the line to the charge it pays; SetShowDetail adds up an item's balance by
    // this number.
    Field(line, "ITEM").SetAsInteger(item);
    for (const char *flag : {"TAXABLE", "POSTED", "INV_POSTED"})
        Field(line, flag).SetAsBoolean(false);
    // The bank deposit sheet groups checks by the first 40 characters of this note, so lines of
    // one check must begin with the same text. The deductible remark is therefore added at the
    // end, and write-offs carry no check note.
    if (type != u"WO") {
        QString notes = QStringLiteral("Check# ") + Header.CheckNo.trimmed()
                        + QStringLiteral(", Payor: ") + Header.Payor.trimmed();
        if (type == u"DD")
            notes += QStringLiteral("\r\n") + MoneyText(amount)
                     + QStringLiteral(" applied to deductible.");
        Field(line, "NOTES").SetAsString(notes);
    }
    // The check a payment came with, and whose it is when an insurer's, as a remittance
    // writes them: the deposit reopened finds its bills, and the insurer's account of the
    // bill holds what it paid by hand.
    if (kind == 0) {
        if (DepositRecNo > 0)
            Field(line, "PMT_REC_NO").SetAsInteger(DepositRecNo);
        const QString insurer = InsurerPaying(bill);
        if (!insurer.isEmpty()) {
            Field(line, "PAYOR_TYPE").SetAsString(QStringLiteral("I"));
            Field(line, "PAYOR_CODE").SetAsString(insurer);
        }
    }
    line.Post();
    if (kind == 0) {
        // The patient's row: the responsible party's when the patient is his own.
        TTable &patient = Text(*TablePatient, "CODE") == m_client && TableClient == m_families.get()
                              ? *TableClient
                              : *TablePatient;
        // An older check posted late does not replace a newer last payment, unless none is
        // recorded. The amount is stored below zero, like other payments.
        if (IsZero(Amount(patient, "LAST_PMT"))
            || IsLatestPayment(m_date, Field(patient, "LAST_PDATE").AsDate(),
                               !Field(patient, "LAST_PMT").IsNull())) {
            patient.Edit();
            Field(patient, "LAST_PDATE").SetAsDate(m_date);
            Field(patient, "LAST_PMT").SetAsMoney(-amount);
            patient.Post();
        }
    }
    return kind == 2 ? TMoney() : amount;
}

// Books one item's amounts and carries their sum to the patient, the responsible party and the
// caller's bill total. It runs inside PostDeposit's transaction, so an exception here undoes the
// lines already written.
void TBatchPayments::ApplyToItem(qint64 item, const QString &provider, TMoney payment,
                                 TMoney writeOff, TMoney deductible, TMoney &billTotal)
{
    TTable &bill = *TableInvoice;
    const QString patientCode = Text(bill, "PATIENT");
    // The lines take the patient's name and insurers from this cursor, so it must stand on the
    // bill's patient first.
    if (!TablePatient->FindKey({patientCode}))
        throw EDatabaseError(QStringLiteral("Patient %1 not on file.").arg(patientCode));
    TMoney s;
    s += AddPaymentLine(item, provider, 0, Header.PaymentCode, payment);
    s += AddPaymentLine(item, provider, 1, Header.WriteOffCode, writeOff);
    AddPaymentLine(item, provider, 2, Header.DeductibleCode, deductible);
    // A deductible alone changes no balance, so no totals are written.
    if (s.IsZero())
        return;
    billTotal += s;
    // When the patient is his own responsible party both sets of totals are in one row. Using one
    // cursor for it keeps two cursors from editing the same row and overwriting each other.
    const bool self = TableClient == m_families.get() && patientCode == m_client;
    TTable &patient = self ? *TableClient : *TablePatient;
    patient.Edit();
    // Payments are kept below zero: with 50.00 applied, PAYMENTS goes from -30.00 to -80.00 and a
    // balance of 78.00 to 28.00.
    Field(patient, "PAYMENTS").SetAsMoney(Amount(patient, "PAYMENTS") - s);
    Field(patient, "BALANCE").SetAsMoney(Amount(patient, "BALANCE") - s);
    Field(patient, "BAL_FLAG").SetAsBoolean(!IsZero(Amount(patient, "BALANCE")));
    if (self) {
        Field(patient, "FAMILY_PAY").SetAsMoney(Amount(patient, "FAMILY_PAY") - s);
        Field(patient, "FAMILY_BAL").SetAsMoney(Amount(patient, "FAMILY_BAL") - s);
        patient.Post();
        return;
    }
    patient.Post();
    TTable &client = *TableClient;
    client.Edit();
    Field(client, "FAMILY_PAY").SetAsMoney(Amount(client, "FAMILY_PAY") - s);
    Field(client, "FAMILY_BAL").SetAsMoney(Amount(client, "FAMILY_BAL") - s);
    client.Post();
}

void TBatchPayments::WriteAccount()
{
    TTable &bill = *TableInvoice;
    // The numbers are collected first, since posting bills while walking through them could move
    // the cursor.
    QList<qint64> numbers;
    for (bill.First(); !bill.Eof(); bill.Next())
        numbers << Field(bill, "INVOICE").AsInteger();
    for (const qint64 number : numbers) {
        if (!bill.Locate(QStringLiteral("INVOICE"), {number}))
            continue;
        const TMoney payment = Amount(bill, "VALUE1"), writeOff = Amount(bill, "VALUE2"),
                     deductible = Amount(bill, "TEMPDD");
        if (IsZero(payment) && IsZero(writeOff) && IsZero(deductible))
            continue;
        // The bill is held before its item is numbered and its lines written, so no other
        // writer shares the item.
        bill.Edit();
        TMoney total;
        // An amount given to the whole bill gets an item of its own; amounts given to lines go to
        // the items of those lines.
        if (!InLineDetail(bill)) {
            ApplyToItem(NextItem(number), Text(bill, "EMPLOYEE"), payment, writeOff,
                        deductible, total);
        } else {
            auto lines = OwnCursor(*m_files.Tran, QStringLiteral("INVOICE"));
            lines->SetRange({number}, {number});
            for (lines->First(); !lines->Eof(); lines->Next()) {
                // Amounts are typed on charges, which stand above zero. Ordinary payment lines,
                // also those just added to this bill, stand below zero and are passed over.
                if (Amount(*lines, "EXTENDED") <= NearZero)
                    continue;
                const TMoney linePayment = Amount(*lines, "VALUE1"),
                             lineWriteOff = Amount(*lines, "VALUE2"),
                             lineDeductible = Amount(*lines, "TEMPDD");
                if (!IsZero(linePayment) || !IsZero(lineWriteOff) || !IsZero(lineDeductible))
                    ApplyToItem(Field(*lines, "ITEM").AsInteger(), Text(*lines, "EMPLOYEE"),
                                linePayment, lineWriteOff, lineDeductible, total);
                // Emptied in the same transaction that books the amounts, so they cannot be booked
                // twice.
                if (HasWork(*lines, false)) {
                    lines->Edit();
                    EmptyWork(*lines, false);
                    lines->Post();
                }
            }
        }
        Field(bill, "PAYMENTS").SetAsMoney(Amount(bill, "PAYMENTS") - total);
        // The new amounts and the last counted ones are cleared together, so RollLastValues finds
        // no difference and AppliedTotal stays whole for WriteDeposit.
        EmptyWork(bill, true);
        bill.Post();
    }
}

void TBatchPayments::RepostAccountBills()
{
    // Runs after WriteAccount, because each balance is made from the PAYMENTS written there. This
    // cursor gets the bill handler too, so the status of each bill follows its new balance.
    auto bills = OwnCursor(*m_files.Invoice, QStringLiteral("CLIENT"));
    bills->SetRange({m_client, 0}, {m_client, 999999999});
    bills->BeforePost = [this](TTable &bill) { BillBeforePost(bill); };
    for (bills->First(); !bills->Eof(); bills->Next()) {
        bills->Edit();
        Field(*bills, "BALANCE").SetAsMoney(Amount(*bills, "CHARGES") + Amount(*bills, "PAYMENTS"));
        bills->Post();
    }
}

// The codes used are the next deposit's defaults.
void TBatchPayments::SaveDefaultCodes()
{
    StoreFirmTexts(*m_files.Firm, {{"APPLY_PMT", Header.PaymentCode},
                                   {"APPLY_WO", Header.WriteOffCode},
                                   {"APPLY_DD", Header.DeductibleCode}});
}

void TBatchPayments::RefreshCursors()
{
    for (TTable *table : {TableInvoice, TableTran, TableTran1, TablePatient, m_families.get(),
                          m_guarantors.get(), TableDeposit}) {
        // An open edit is dropped before the row is read again, so no unsaved values survive a
        // failed posting.
        if (Editing(*table))
            table->Cancel();
        if (table->Active() && table->HasRecord())
            table->Refresh();
    }
}

// A failed posting wrote nothing; the cursors read their rows again (a rollback does not)
// and the party is held again as before.
void TBatchPayments::RestoreAfterFailure(bool clientWasHeld)
{
    m_posting = false;
    RefreshCursors();
    // PostDeposit had switched the filter off to reach the paid bills.
    TableInvoice->SetFiltered(true);
    if (!clientWasHeld)
        return;
    try {
        TableClient->Edit();
        m_clientHeld = true;
    } catch (const EDatabaseError &) {
        // Taken by another workstation meanwhile; the posting can still be tried again.
    }
}

// Close posts the account without the over-applied check and without writing the deposit row.
// NewDeposit also asks about money left over. NextPatient keeps the same deposit open so that the
// rest of a check can go to another account.
TBatchOutcome TBatchPayments::PostDeposit(TPostKind kind)
{
    if (!m_started)
        return Failure(QString());
    // Amounts still being typed are posted first, so they count in the checks below and are
    // booked.
    for (TTable *table : {TableTran, TableInvoice})
        if (Editing(*table))
            table->Post();
    // Everything that can refuse is asked before anything is written.
    if (kind != TPostKind::Close && PaymentAmount > TMoney()
        && OverApplied(PaymentAmount, AppliedTotal, m_overAtStart))
        return Failure(OverAppliedWarning, mtWarning);
    if (kind == TPostKind::NewDeposit && !ConfirmUnapplied())
        return Failure(QString());
    SetShowDetail(false);
    // A bill that is paid by now may still hold amounts, and WriteAccount walks only the bills
    // this cursor shows.
    TableInvoice->SetFiltered(false);
    const bool held = m_clientHeld;
    TDatabase &db = *TableInvoice->Database();
    m_posting = true;
    try {
        // The hold is an open edit on the party's row, and ApplyToItem has to edit and post that
        // row itself. It is given up just before the transaction and taken again if the posting
        // fails.
        ReleaseClient();
        // Leaving the block without Commit undoes all that was written in it: lines, balances, the
        // deposit and the bills.
        TTransaction transaction(db);
        WriteAccount();
        if (kind != TPostKind::Close)
            WriteDeposit();
        RepostAccountBills();
        transaction.Commit();
    } catch (const EAbort &) {
        RestoreAfterFailure(held);
        return Failure(QString());
    } catch (const EDatabaseError &error) {
        RestoreAfterFailure(held);
        return Failure(error.Message());
    }
    m_posting = false;
    // Stored after the commit, so the default codes are not part of what a failed posting would
    // undo.
    SaveDefaultCodes();
    RefreshShared(*m_files.Invoice);
    RefreshShared(*m_files.Patient);
    const TDepositHeader kept = Header;
    const TMoney amount = PaymentAmount;
    // Keeping the number lets FormSetup reopen the deposit with what is applied so far: of a check
    // of 500.00 with 200.00 used, the next patient starts with 300.00 left.
    if (kind != TPostKind::NextPatient)
        DepositRecNo = 0;
    FormSetup();
    // FormSetup has filled the header from the deposit row and the stored defaults. The payor,
    // codes and amount of the check go on as entered, while patient, provider and bill are emptied
    // for the next account.
    if (kind == TPostKind::NextPatient) {
        Header.Payor = kept.Payor;
        Header.PaymentCode = kept.PaymentCode;
        Header.WriteOffCode = kept.WriteOffCode;
        Header.DeductibleCode = kept.DeductibleCode;
        if (!amount.IsZero())
            Header.Amount = MoneyText(amount);
        Header.Provider.clear();
        Header.Patient.clear();
        Header.BillNo.clear();
    }
    TableInvoice->SetFiltered(true);
    DepositInProgress = false;
    return {};
}
