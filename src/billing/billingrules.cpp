/*
 * Fills, checks and completes bills, their lines, patients and recalls as the datasets insert,
 * edit, post or delete them. The handlers share m_state, which carries the bill's header values
 * and the defaults that pass from one line to the next. Posting a line runs TableTranBeforePost,
 * which checks it, takes stock, writes a recall and looks up the fee; TableTranAfterPost then may
 * append a write-off from that same fee row. A rule that says no goes through Refuse, which leaves
 * by an exception. While KeepLookups is on, rows found for one line are reused for the next, so
 * whatever moves or drops those cursors must also clear the remembered keys.
 */
#include "billing/billingrules.h"

#include "billing/coderules.h"
#include "billing/ledgerrules.h"
#include "billing/linedefaults.h"
#include "billing/tablefields.h"
#include "data/audittrail.h"
#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/ledgerlinetypes.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"

using billing::Editing;
using billing::Field;
using billing::Text;

namespace {

using billing::IsZero;
using billing::NearZero;
using billing::OwnCursor;

// The billing codes through a cursor of our own, so the code table the pick lists stand
// on (perhaps ranged to a short list) never moves; its posts run the data module's own
// rules of the code table all the same.
std::unique_ptr<TTable> CodeCursor()
{
    return billing::OwnPostingCursor(*PracticeData().Code, QStringLiteral("CODE"));
}

// The handlers are copied on every call, not just when the cursor is opened, so a stock post
// through a kept cursor runs the rules the shared code table has at that moment.
TTable &KeptCodeCursor(std::unique_ptr<TTable> &kept)
{
    const TTable &shared = *PracticeData().Code;
    TTable &codes = billing::KeptCursor(kept, shared, QStringLiteral("CODE"));
    codes.BeforePost = shared.BeforePost;
    codes.AfterPost = shared.AfterPost;
    return codes;
}

// Other windows showing the codes see a changed stock or a new code.
void CodesChanged()
{
    billing::RefreshShared(*PracticeData().Code);
}

} // namespace

// An invalid start date or an unknown unit gives an invalid date, which AddRecall takes as a sign
// to leave DATE alone. Case and blanks around the unit don't matter: " w " with value 2 adds 14
// days. The week count is widened to 64 bits before it is multiplied by 7, so a large value can't
// overflow an int.
QDate RecallDate(const QDate &from, const QString &unit, int value)
{
    if (!from.isValid())
        return {};
    const QString kind = unit.trimmed().toUpper();
    if (kind == u"D")
        return from.addDays(value);
    if (kind == u"W")
        return from.addDays(7 * qint64(value));
    if (kind == u"M")
        return AddMonths(value, from);
    if (kind == u"Y")
        return AddYears(value, from);
    return {};
}

bool AuthorizationExpired(const QString &patient, const QString &number)
{
    TTable &shared = *PracticeData().Authorization;
    auto rows = OwnCursor(shared, QStringLiteral("NUMBER"));
    // A number that isn't on file counts as not expired, so a bill with such a number raises no
    // warning.
    if (!rows->FindKey({patient.trimmed().toUpper(), number.trimmed().toUpper(), true}))
        return false;
    const QDate end = Field(*rows, "END_DATE").AsDate();
    // A visit or fee limit of zero means no limit. With MAX_VISITS 10 the authorization is used up
    // once VISITS reaches 10; with MAX_FEES 500.00 it is used up once FEES reaches 500.00, as less
    // than NearZero is then left.
    const qint64 maxVisits = Field(*rows, "MAX_VISITS").AsInteger();
    const TMoney maxFees = Field(*rows, "MAX_FEES").AsMoney();
    return (end.isValid() && TAuditForm::Now() > QDateTime(end, QTime(0, 0)))
           || (maxVisits > 0 && Field(*rows, "VISITS").AsInteger() >= maxVisits)
           || (maxFees > NearZero && maxFees - Field(*rows, "FEES").AsMoney() < NearZero);
}

QString AuthorizationWarning(const QString &patient, const QString &number)
{
    if (!AuthorizationExpired(patient, number))
        return {};
    return QStringLiteral("Insurance authorization expired.");
}

TBillingRules::TBillingRules(TBillState &state, const TBillTables &tables)
    : m_state(state), m_tables(tables)
{}

TBillingRules::~TBillingRules() = default;

void TBillingRules::CloseCursors()
{
    // Passing the current setting back leaves it unchanged but wipes the remembered keys. They
    // must go together with the cursors below, or a key would vouch for a row that no cursor
    // stands on any more.
    KeepLookups(m_keepLookups);
    for (std::unique_ptr<TTable> *kept : {&m_itemLines, &m_employees, &m_defaultCodes,
                                          &m_defaultFees})
        kept->reset();
    for (int slot = 0; slot < KeptRows; ++slot) {
        m_codes[slot].reset();
        m_fees[slot].reset();
    }
    // With an empty key AddWriteOff can't match its line and looks the fee up afresh.
    m_feesKey.clear();
}

// Switching either way starts with nothing remembered, so no row found under the former setting is
// reused. The slot counters go back to 0 as well, to fill the slots in order again.
void TBillingRules::KeepLookups(bool on)
{
    m_keepLookups = on;
    m_keptEmployee.clear();
    for (int slot = 0; slot < KeptRows; ++slot) {
        m_keptCodes[slot].clear();
        m_keptFeesKeys[slot].clear();
        m_keptFeesFound[slot] = false;
    }
    m_nextCodeSlot = 0;
    m_nextFeeSlot = 0;
    m_feeSlot = 0;
    ForgetBill();
}

void TBillingRules::ForgetBill()
{
    // -1 means not known, so NextItem reads the table again; 0 would be a real answer, that of a
    // bill without lines.
    m_keptHighestItem = -1;
}

// Abort raises EAbort, so this doesn't return, and the callers rely on that by having no return of
// their own after it. TakeRefusal gets the message first, and Tell shows it only when nobody took
// it. A column of -1 leaves the grid where it is.
void TBillingRules::Refuse(const QString &message, int column)
{
    if ((!TakeRefusal || !TakeRefusal(message)) && Tell)
        Tell(message, mtError);
    if (MoveToColumn && column >= 0)
        MoveToColumn(column);
    Abort();
}

// ---------------------------------------------------------------------------
// Bills

void TBillingRules::TableInvoiceNewRecord(TTable &bill)
{
    TFileForm &files = PracticeData();
    TTable &patient = *m_tables.Patient;
    AssignSyncKey(bill, *files.Invoice);
    // Comes before the assignments below, so that they win for any field both of them set.
    CopyBillingFields(bill, patient);

    Field(bill, "EMPLOYEE").SetAsString(m_state.BillProvider);
    for (const char *total : {"CHARGES", "PAYMENTS", "BALANCE"})
        Field(bill, total).SetAsMoney(TMoney());
    Field(bill, "INVOICE").SetAsInteger(m_state.BillNumber);
    Field(bill, "VISIT").SetAsInteger(m_state.VisitNo);
    Field(bill, "CLIENT").SetAsString(m_state.ResponsibleCode);
    Field(bill, "CLIENTTYPE").SetAsString(m_state.ResponsibleType);
    Field(bill, "PATIENT").SetAsString(Text(patient, "CODE"));
    Field(bill, "LOCATION").SetAsString(CurrentLocation);

    // What the patient still owes before insurance pays: 20.00 copay plus 100.00 deductible less
    // 40.00 already paid gives 80.00. If more was paid than the sum of both, the result would be
    // negative and is set to zero.
    TMoney deductible = Field(patient, "COPAY").AsMoney() + Field(patient, "INS1_DED").AsMoney()
                        - Field(patient, "INS1_DEDPD").AsMoney();
    if (deductible < NearZero)
        deductible = TMoney();
    Field(bill, "DEDUCTIBLE").SetAsMoney(deductible);

    Field(bill, "DATE").SetAsDate(m_state.BillDate);
    Field(bill, "COPAY").SetAsBoolean(m_state.CoPayBill);
    // The flag holds for one bill; left on, it would mark the next new bill as a copay bill too.
    m_state.CoPayBill = false;

    // Starts at zero, so an empty or unknown location, or one whose own rate is zero, falls
    // through to the firm's rate below.
    TDecimal taxRate;
    if (!CurrentLocation.trimmed().isEmpty()) {
        auto contacts = OwnCursor(*files.Contact, QStringLiteral("CODE"));
        if (contacts->FindKey({CurrentLocation.trimmed()}))
            taxRate = Field(*contacts, "TAX_RATE").AsDecimal();
    }
    if (taxRate < TDecimal(1, 3)) {
        if (!files.Firm->Active())
            files.Firm->Open();
        taxRate = Field(*files.Firm, "TAX_RATE").AsDecimal();
    }
    Field(bill, "TAX_RATE").SetAsDecimal(taxRate);

    Field(bill, "BILL_PAT").SetAsBoolean(Field(patient, "BILL_PAT").AsBoolean());
    for (const char *flag : {"INS1_PAID", "INS2_PAID", "INS3_PAID", "INS1_RESUB", "INS2_RESUB",
                             "INS3_RESUB"})
        Field(bill, flag).SetAsBoolean(false);
    if (Field(patient, "INS1_BILL").AsBoolean())
        Field(bill, "INS1_STAT").SetAsString(QStringLiteral("P"));
    if (Text(patient, "REF_TYPE") == u"D")
        Field(bill, "REF_CODE").SetAsString(Text(patient, "REF_CODE"));

    // The first row of the range marked DEFAULT supplies the prior number, and with none marked
    // the field stays as it is. The walk uses a cursor of its own, so the range doesn't narrow the
    // shared authorization table.
    const QString patientCode = Text(patient, "CODE");
    auto authorizations = OwnCursor(*files.Authorization, QStringLiteral("KEY"));
    authorizations->SetRange({patientCode, true}, {patientCode, true});
    for (authorizations->First(); !authorizations->Eof(); authorizations->Next()) {
        if (Field(*authorizations, "DEFAULT").AsBoolean()) {
            Field(bill, "INS1_PRIOR").SetAsString(Text(*authorizations, "NUMBER"));
            break;
        }
    }
    authorizations.reset();
    if (!Text(bill, "INS1_PRIOR").isEmpty())
        m_state.AuthorizationWarning =
            AuthorizationExpired(Text(bill, "PATIENT"), Text(bill, "INS1_PRIOR"));

    if (!files.Firm->Active())
        files.Firm->Open();
    if (Text(*files.Firm, "PRACT_TYPE") == u"C" && m_tables.InvoiceLookup) {
        TTable &previous = *m_tables.InvoiceLookup;
        if (!previous.Active())
            previous.Open();
        // For this practice type the treatment data carries over from the last of the patient's
        // bills in PATIENT index order. The treatment number moves on by one but stops at the
        // planned count: 3 of 12 becomes 4, while 12 of 12 stays 12. A patient without earlier
        // bills gets none of these fields.
        previous.SetIndexName(QStringLiteral("PATIENT"));
        previous.SetRange({patientCode}, {patientCode});
        if (!previous.IsEmpty()) {
            previous.Last();
            const qint64 number = Field(previous, "TREAT_NUM").AsInteger();
            const qint64 count = Field(previous, "TREAT_COUNT").AsInteger();
            Field(bill, "TREAT_NUM").SetAsInteger(number < count ? number + 1 : number);
            for (const char *name : {"TREAT_COUNT", "SUBLUX2", "SUBLUX1", "MEASURE_CODE",
                                     "PERIOD_COUNT", "MONTH_COUNT", "NATURE_CODE", "COMP_CODE",
                                     "COND_DESC", "XRAY"})
                Field(bill, name).SetValue(Field(previous, name).Value());
        }
        // The lookup table is shared with the rest of billing, so it must not stay narrowed to
        // this patient.
        previous.CancelRange();
    }
}

void TBillingRules::TableInvoiceBeforePost(TTable &bill)
{
    const TField sync = Field(bill, "SYNC_STAT");
    // A row whose status is 1 keeps it through later posts; other values turn into 2.
    if (sync.AsInteger() != 1)
        sync.SetAsInteger(2);
    UpdateInvoiceStatus(bill);
    Field(bill, "ESTIMATE").SetAsBoolean(m_state.EstimateMode);
    if (bill.State() == TDataSetState::Edit && m_state.ExistingBill && m_state.AuditTrailOn) {
        // A second table object on the same file reads the row as it is stored, while the bill's
        // own buffer already holds the changes. A new bill has no stored row to compare, hence the
        // test for Edit.
        TTable stored(bill.Database());
        stored.SetTableName(bill.TableName());
        stored.Open();
        TAuditForm::UpdateAuditTrail(bill, bill, QStringLiteral("(Billing)"), stored);
    }
}

// ---------------------------------------------------------------------------
// Lines

qint64 TBillingRules::NextItem() const
{
    // Saves reading the table for each line while lookups are kept. TableTranAfterPost raises the
    // kept number, and a delete or ForgetBill drops it.
    if (m_keepLookups && m_keptHighestItem >= 0)
        return m_keptHighestItem + 1;
    // Every line of the bill counts, the tax line too.
    bool opened = false;
    TTable &lines = billing::KeptTableCursor(m_itemLines, *m_tables.Tran, QStringLiteral("ITEM"),
                                             {}, &opened);
    // A cursor just opened, or one still ranged to another bill, needs its range set. For bill 120
    // it runs from {120} to {120, 999999999}, which takes in the bill's items and ends on the
    // highest. On the same bill going to the last row is enough.
    if (opened || m_itemLinesBill != m_state.BillNumber) {
        lines.SetRangeOnLast({m_state.BillNumber}, {m_state.BillNumber, 999999999});
        m_itemLinesBill = m_state.BillNumber;
    } else {
        lines.Last();
    }
    // An empty range counts as 0, so the first line of a bill becomes item 1.
    const qint64 highest = lines.HasRecord() ? Field(lines, "ITEM").AsInteger() : 0;
    if (m_keepLookups)
        m_keptHighestItem = highest;
    return highest + 1;
}

void TBillingRules::TableTranNewRecord(TTable &line)
{
    Field(line, "ITEM").SetAsInteger(NextItem());
    if (MoveToColumn)
        MoveToColumn(0);
    const QDateTime now = TAuditForm::Now();
    Field(line, "CLIENT").SetAsString(m_state.ResponsibleCode);
    Field(line, "CLIENTTYPE").SetAsString(m_state.ResponsibleType);
    Field(line, "USER_CODE").SetAsString(CurrentEmployee);
    Field(line, "USER_DATE").SetAsDate(now.date());
    Field(line, "USER_TIME").SetAsString(TAuditForm::TimeText(now.time()));
    Field(line, "PATIENT").SetAsString(m_state.HeaderPatient);
    Field(line, "INVOICE").SetAsInteger(m_state.BillNumber);
    Field(line, "EMPLOYEE").SetAsString(m_state.LineProvider);
    // TableTranAfterPost leaves the date of the line just posted here, so lines entered in a row
    // keep the same date; without one the line takes the system date.
    if (!m_state.NextLineDate.isValid())
        m_state.NextLineDate = SystemDate.date();
    Field(line, "DATE").SetAsDate(m_state.NextLineDate);
    Field(line, "UNITS").SetAsInteger(1);
    for (const char *flag : {"BILL_PAT", "BILL_INS", "NOTE_INS", "NOTE_STMT", "TAXABLE",
                             "POSTED", "INV_POSTED"})
        Field(line, flag).SetAsBoolean(false);
    Field(line, "DEDUCT").SetAsBoolean(true);
    Field(line, "EMG").SetAsString(QStringLiteral("N"));
}

// The date, employee and code are checked first, because each can refuse the line, and only then
// are other tables and the working copies in m_state changed. A line with a compound code leaves
// halfway by ECompoundLine. Fee, flags, notes and recall are for new lines only, so editing a line
// doesn't undo what was changed on it by hand.
void TBillingRules::TableTranBeforePost(TTable &line)
{
    TFileForm &files = PracticeData();
    // Only an insert sets the key again, so a fee found for an earlier line can't be taken for
    // this one's.
    m_feesKey.clear();
    if (Field(line, "AGE_DATE").IsNull())
        Field(line, "AGE_DATE").SetAsDate(m_state.BillDate);
    const bool isNew = line.State() == TDataSetState::Insert;
    // The dataset is no longer in Insert state once the post is done, so TableTranAfterPost learns
    // from this whether the line was new.
    m_state.LastPostState = isNew;
    Field(line, "CLIENT").SetAsString(m_state.ResponsibleCode);
    Field(line, "CLIENTTYPE").SetAsString(m_state.ResponsibleType);
    Field(line, "PATIENT").SetAsString(m_state.HeaderPatient);
    Field(line, "CODE").SetAsString(Text(line, "CODE"));

    const QDate date = Field(line, "DATE").AsDate();
    if (!m_state.EstimateMode && (!date.isValid() || date.year() < 1900))
        Refuse(QStringLiteral("Invalid Date"), 0);

    {
        TTable &employees =
            billing::KeptCursor(m_employees, *files.Employee, QStringLiteral("EMPLOYEE"));
        const QString employee = Text(line, "EMPLOYEE");
        const bool kept = m_keepLookups && !employee.isEmpty() && employee == m_keptEmployee;
        if (!kept) {
            // Cleared before the search, because Refuse leaves by an exception and the old code
            // must not then pass as the one just found.
            m_keptEmployee.clear();
            if (employee.isEmpty() || !employees.FindKey({employee}))
                Refuse(QStringLiteral("Invalid Employee"), 4);
            if (m_keepLookups)
                m_keptEmployee = employee;
        }
        // The employee becomes the default for the next line, through TableTranNewRecord.
        m_state.LineProvider = employee;
    }

    const QString codeText = Text(line, "CODE");
    int codeSlot = -1;
    if (m_keepLookups && !codeText.isEmpty()) {
        // A remembered code is not enough: the slot's cursor must still stand on that row, since
        // it may have been reopened or moved since. Otherwise the code is searched again.
        for (int slot = 0; slot < KeptRows && codeSlot < 0; ++slot) {
            if (m_keptCodes[slot] != codeText)
                continue;
            TTable &kept = KeptCodeCursor(m_codes[slot]);
            if (kept.HasRecord() && Text(kept, "CODE") == codeText)
                codeSlot = slot;
        }
    }
    const bool codeKept = codeSlot >= 0;
    if (!codeKept) {
        // Slots are reused in turn: the current one is taken and the counter moves on, going back
        // to 0 after slot KeptRows - 1. The slot's key is cleared at once, so a failed search
        // leaves no key beside a wrong row.
        codeSlot = m_keepLookups ? std::exchange(m_nextCodeSlot, (m_nextCodeSlot + 1) % KeptRows)
                                 : 0;
        m_keptCodes[codeSlot].clear();
    }
    TTable &code = KeptCodeCursor(m_codes[codeSlot]);
    if (!codeKept) {
        if (codeText.isEmpty() || !code.FindKey({codeText})) {
            // A missing code is refused unless it is TAX in either case, which is created on
            // demand and searched again. The line then gets the upper-case spelling, and the slot
            // stays without a key.
            if (codeText.compare(QStringLiteral("TAX"), Qt::CaseInsensitive) != 0)
                Refuse(QStringLiteral("Invalid Billing Code"), 5);
            // The sales-tax code is made through the billing code file's save rules.
            if (!EnsureTaxCode() || !code.FindKey({QStringLiteral("TAX")}))
                Refuse(QStringLiteral("Invalid Billing Code"), 5);
            Field(line, "CODE").SetAsString(QStringLiteral("TAX"));
        } else if (m_keepLookups) {
            m_keptCodes[codeSlot] = codeText;
        }
    }

    const QString type = Text(code, "CODE_TYPE").toUpper();
    Field(line, "CODE_TYPE").SetAsString(type);
    const bool payment = IsPaymentType(type);

    if (Field(code, "COMPOUND").AsBoolean()) {
        // A compound code without components would stand for itself.
        if (!AddCompoundLines || m_postingCompound)
            Refuse(QStringLiteral("Invalid Billing Code"), 5);
        // The line's values are read into locals before the component lines are made.
        const QDate lineDate = Field(line, "DATE").AsDate();
        const QString provider = Text(line, "EMPLOYEE");
        const QString patientCode = Text(line, "PATIENT");
        const QString compound = Text(line, "CODE");
        // A component that is itself compound comes back here with the flag on and is refused, so
        // codes that contain each other can't recurse without end. The flag is cleared on the
        // failing path too, or later compound codes would all be refused.
        m_postingCompound = true;
        try {
            AddCompoundLines(lineDate, provider, patientCode, compound);
        } catch (...) {
            m_postingCompound = false;
            throw;
        }
        m_postingCompound = false;
        // Stops the post of the compound line itself, as its component lines now stand in its
        // place.
        throw ECompoundLine();
    }

    TTable &patient = *m_tables.Patient;
    // Stays false for an estimate or a line without a patient, and the dental share further down
    // is then skipped.
    bool patientFound = false;
    const QString patientCode = Text(line, "PATIENT");
    if (!m_state.EstimateMode && !patientCode.isEmpty()) {
        // The bill's opening and finish leave the cursor on the bill's patient.
        patientFound = (m_keepLookups && patient.State() == TDataSetState::Browse
                        && patient.HasRecord() && Text(patient, "CODE") == patientCode)
                       || patient.FindKey({patientCode});
        if (isNew && !Field(code, "NOTES").AsString().isEmpty()
            && Field(line, "NOTES").AsString().isEmpty())
            Field(line, "NOTES").SetAsString(Field(code, "NOTES").AsString());
        if (patientFound)
            Field(line, "NAME").SetAsString(PatientLineName(patient).trimmed());
    }

    // Stock is taken before the reminder is written, so a line refused for a held code
    // leaves no reminder behind.
    if (!m_state.EstimateMode && Field(code, "INVENTORY").AsBoolean() && !TakeStock(line, code))
        Refuse(QStringLiteral("Billing code locked by another process or user."), 5);
    if (!m_state.EstimateMode && isNew && Field(code, "RECALL").AsBoolean())
        AddRecall(line, code);

    // Must come after TakeStock, which reads the old INVENTORY as the quantity to give back. From
    // here on the field holds what this post took, for the next edit or delete.
    Field(line, "INVENTORY").SetAsDecimal(Field(line, "UNITS").AsDecimal());
    Field(line, "DESC").SetAsString(Field(code, "DESC").AsString());
    if (Field(line, "AMOUNT").IsNull())
        Field(line, "AMOUNT").SetAsMoney(TMoney());

    const TMoney extended = LineExtended(type, Field(line, "AMOUNT").AsMoney(),
                                         Field(line, "UNITS").AsDecimal());
    Field(line, "EXTENDED").SetAsMoney(extended);

    // Compared with the working copies, which start as the stored dates: comparing with a
    // stored date that is empty would let every later line of the bill overwrite them.
    if (date.isValid()) {
        // An empty date on the right loses to any date, so the first line with a valid date fills
        // a patient who has none yet.
        const auto later = [](const QDate &a, const QDate &b) { return !b.isValid() || a > b; };
        const auto earlier = [](const QDate &a, const QDate &b) { return !b.isValid() || a < b; };
        if (payment) {
            if (IsLatestPayment(date, m_state.PatientLastPayDate, true)) {
                m_state.PatientLastPayDate = date;
                m_state.PatientLastPayment = extended;
            }
        } else {
            if (earlier(date, m_state.PatientFirstDate))
                m_state.PatientFirstDate = date;
            if (later(date, m_state.PatientLastDate))
                m_state.PatientLastDate = date;
            // Only the first four characters are compared, so 99395 and 99396 both count as a
            // physical.
            if (Text(code, "CPT_CODE").left(4) == u"9939"
                && later(date, m_state.PatientLastPhysical))
                m_state.PatientLastPhysical = date;
        }
    }

    if (isNew) {
        for (const char *flag : {"BILL_PAT", "BILL_INS", "BILL_NEVER", "TAXABLE"})
            Field(line, flag).SetAsBoolean(Field(code, flag).AsBoolean());
        const QVariantList key{Text(code, "CODE"), m_state.FeeScheduleCode};
        int feeSlot = -1;
        if (m_keepLookups) {
            for (int slot = 0; slot < KeptRows && feeSlot < 0; ++slot) {
                if (m_keptFeesKeys[slot] != key)
                    continue;
                const TTable &kept = billing::KeptCursor(m_fees[slot], *files.FeeDetail,
                                                         QStringLiteral("BILL_CODE"));
                // A remembered miss can be reused without a row, but a remembered hit needs its
                // cursor to be still on a record.
                if (!m_keptFeesFound[slot] || kept.HasRecord())
                    feeSlot = slot;
            }
        }
        const bool feeKept = feeSlot >= 0;
        if (!feeKept)
            feeSlot = m_keepLookups ? std::exchange(m_nextFeeSlot, (m_nextFeeSlot + 1) % KeptRows)
                                    : 0;
        TTable &fees =
            billing::KeptCursor(m_fees[feeSlot], *files.FeeDetail, QStringLiteral("BILL_CODE"));
        if (feeKept) {
            m_feesFound = m_keptFeesFound[feeSlot];
        } else {
            m_keptFeesKeys[feeSlot].clear();
            m_feesFound = fees.FindKey(key);
            if (m_keepLookups) {
                m_keptFeesKeys[feeSlot] = key;
                m_keptFeesFound[feeSlot] = m_feesFound;
            }
        }
        // Slot, key and result are left for AddWriteOff, which runs after the post and can then
        // use the row without a second search.
        m_feeSlot = feeSlot;
        m_feesKey = key;
        if (m_feesFound) {
            Field(line, "DEDUCT").SetAsBoolean(Field(fees, "DEDUCT").AsBoolean());
            Field(line, "PRI_ALLOW").SetAsMoney(Field(fees, "ALLOWED").AsMoney());
            if (DentalMode && patientFound && Field(patient, "CP_PATIENT").AsBoolean()) {
                static const char *const shares[] = {"CP_PREV", "CP_BASIC", "CP_MAJOR",
                                                     "CP_ORTHO", "CP_OTHER"};
                // Categories 1 to 5 pick a share by position, so 3 reads CP_MAJOR. Any other
                // category leaves the percentage at zero, and PAT_RESP becomes zero.
                const qint64 category = Field(code, "CODE_CAT1").AsInteger();
                TDecimal percent;
                if (category >= 1 && category <= 5)
                    percent = Field(patient, shares[category - 1]).AsDecimal();
                if (percent > TDecimal(1, 4) || percent < TDecimal(-1, 4))
                    Field(line, "PAT_RESP").SetAsMoney(MoneyPercent(extended, percent));
                else
                    Field(line, "PAT_RESP").SetAsMoney(TMoney());
                const int chartCode = int(Field(code, "CHART_CODE").AsInteger());
                if (chartCode > 0)
                    m_state.Chart.Mark(chartCode, Text(line, "TOOTH"), Text(line, "SURFACE"));
            }
        }
    }

    if (!isNew && m_state.ExistingBill && m_state.AuditTrailOn) {
        TTable stored(line.Database());
        stored.SetTableName(line.TableName());
        stored.Open();
        TAuditForm::UpdateAuditTrail(
            line, *m_tables.Invoice,
            QStringLiteral("(Item %1)").arg(Field(line, "ITEM").AsInteger()), stored);
    }
}

// Puts the code into edit, trying up to 11 times while another user holds it, and returns false if
// the lock never comes free. Other errors pass straight through to the caller.
bool TBillingRules::TakeStock(TTable &line, TTable &code)
{
    constexpr int Attempts = 11;
    bool editing = false;
    for (int attempt = 0; attempt < Attempts && !editing; ++attempt) {
        try {
            code.Edit();
            editing = true;
        } catch (const ERecordLocked &) {
        }
    }
    if (!editing)
        return false;
    const TDecimal onHand = Field(code, "ON_HAND").AsDecimal();
    // An edited line first gives back what it took before. With 10 on hand, 3 taken earlier and 5
    // units now, before is 13 and after is 8. A new line has taken nothing yet.
    const TDecimal taken = line.State() == TDataSetState::Insert
                               ? TDecimal()
                               : Field(line, "INVENTORY").AsDecimal();
    const TDecimal before = onHand + taken;
    const TDecimal after = before - Field(line, "UNITS").AsDecimal();
    // Falling below zero warns but doesn't refuse the line. The figure shown is the level before
    // this line's units are taken.
    if (after < TDecimal(-1, 3) && Tell)
        Tell(QStringLiteral("Inventory level for this item is: ")
                 + QString::asprintf("%3.3f", before.ToDouble()),
             mtWarning);
    Field(code, "ON_HAND").SetAsDecimal(after);
    Field(line, "INV_POSTED").SetAsBoolean(true);
    try {
        code.Post();
    } catch (...) {
        // Leaving edit state gives up the lock on the code and leaves the kept cursor usable for
        // later lines.
        if (Editing(code))
            code.Cancel();
        throw;
    }
    CodesChanged();
    return true;
}

void TBillingRules::AddRecall(TTable &line, TTable &code)
{
    TTable &recall = *m_tables.Recall;
    QString description;
    const QString recallCode = Text(code, "RCL_CODE");
    if (m_tables.Code && !recallCode.isEmpty()) {
        // The description belongs to the recall code, not to the code billed. It is searched in
        // the bill's own code table, so the cursor behind the code argument stays on its row for
        // the reads below.
        TTable &codes = *m_tables.Code;
        if (!codes.Active())
            codes.Open();
        codes.SetIndexName(QStringLiteral("CODE"));
        if (codes.FindKey({recallCode}))
            description = Field(codes, "DESC").AsString();
    }
    if (!recall.Active())
        recall.Open();
    recall.Append();
    Field(recall, "CLIENT").SetAsString(m_state.HeaderPatient);
    Field(recall, "PATIENT").SetAsString(Text(line, "PATIENT"));
    Field(recall, "EMPLOYEE").SetAsString(Text(line, "EMPLOYEE"));
    Field(recall, "PROCEDURE").SetAsString(recallCode);
    const QString type = Text(code, "RCL_TYPE");
    Field(recall, "RCL_TYPE").SetAsString(type.isEmpty() ? QStringLiteral("R") : type);
    Field(recall, "DESC").SetAsString(description);
    const QDate date = RecallDate(Field(line, "DATE").AsDate(), Text(code, "RCL_FREQ"),
                                  int(Field(code, "RCL_VALUE").AsInteger()));
    // Without a valid result, as with an unknown RCL_FREQ, DATE is left untouched.
    if (date.isValid())
        Field(recall, "DATE").SetAsDate(date);
    try {
        recall.Post();
    } catch (...) {
        if (Editing(recall))
            recall.Cancel();
        throw;
    }
}

void TBillingRules::FillCodeDefaults(TTable &line)
{
    TFileForm &files = PracticeData();
    // Uses cursors apart from the slots of TableTranBeforePost, so filling defaults while a line
    // is typed doesn't move a row remembered there. A code that isn't found leaves the line as it
    // is.
    TTable &code = billing::KeptCursor(m_defaultCodes, *files.Code, QStringLiteral("CODE"));
    if (!code.FindKey({Text(line, "CODE")}))
        return;
    if (Text(code, "CODE_TYPE").toUpper() == LineType::Charge) {
        if (!m_state.DiagPointer.trimmed().isEmpty()) {
            Field(line, "DIAG").SetAsString(m_state.DiagPointer.trimmed());
        } else if (m_tables.Invoice) {
            // With no pointer preset, the digits of the bill's filled diagnoses are joined: DIAG1
            // and DIAG3 filled gives "13", none filled gives an empty pointer.
            QString pointer;
            for (int n = 1; n <= 4; ++n)
                if (!Text(*m_tables.Invoice, QStringLiteral("DIAG%1").arg(n).toLatin1().constData())
                         .isEmpty())
                    pointer += QString::number(n);
            Field(line, "DIAG").SetAsString(pointer);
        }
    }
    if (Field(line, "NOTES").AsString().isEmpty())
        Field(line, "NOTES").SetAsString(Field(code, "NOTES").AsString());
    TMoney fee;
    TMoney coPay;
    GetCodeFee(Text(code, "CODE"), m_state.FeeScheduleCode, fee, coPay);
    TTable &fees = billing::KeptCursor(m_defaultFees, *files.FeeDetail, QStringLiteral("BILL_CODE"));
    // An entry in the patient's fee schedule supplies the service type and modifiers; without a
    // schedule or an entry they come from the code itself. The fields of the second list below
    // come from the code in either case.
    const bool entry = !m_state.FeeScheduleCode.trimmed().isEmpty()
                       && fees.FindKey({Text(code, "CODE"), m_state.FeeScheduleCode.trimmed()});
    TTable &claimSource = entry ? fees : code;
    for (const char *name : {"MED_TOS", "MOD1", "MOD2", "MOD3", "MOD4"})
        Field(line, name).SetValue(Field(claimSource, name).Value());
    Field(line, "AMOUNT").SetAsMoney(fee);
    for (const char *name : {"MED_POS", "ADJ_GROUP", "ADJ_RSN"})
        Field(line, name).SetValue(Field(code, name).Value());
    const TDecimal anaesthesia = Field(code, "ANEST_UNIT").AsDecimal();
    if (anaesthesia > TDecimal(1, 3))
        Field(line, "ANEST_BASE").SetAsDecimal(anaesthesia);
    Field(line, "PAT_RESP").SetAsMoney(coPay);
}

void TBillingRules::TableTranAfterPost(TTable &line)
{
    m_state.NextLineDate = Field(line, "DATE").AsDate();
    // Takes the larger number, because an earlier line posted again, or a write-off that shares
    // its charge's item, must not lower the count.
    if (m_keepLookups && m_keptHighestItem >= 0)
        m_keptHighestItem = std::max(m_keptHighestItem, Field(line, "ITEM").AsInteger());
    // The write-off is posted through the same table and comes back here; the flag keeps it from
    // getting a write-off of its own.
    if (m_state.LastPostState && !m_addingWriteOff)
        AddWriteOff(line);
}

void TBillingRules::AddWriteOff(TTable &line)
{
    TFileForm &files = PracticeData();
    // The line's own post has just looked its fee up: the row found then stands.
    TTable &fees =
        billing::KeptCursor(m_fees[m_feeSlot], *files.FeeDetail, QStringLiteral("BILL_CODE"));
    const QVariantList key{Text(line, "CODE"), m_state.FeeScheduleCode};
    // The key is taken and cleared in one step, so it serves a single line. If it doesn't match,
    // the search below moves this slot's cursor, and the key remembered for the slot has to go.
    const bool reuse = std::exchange(m_feesKey, {}) == key;
    if (!reuse)
        m_keptFeesKeys[m_feeSlot].clear();
    const bool found = reuse ? m_feesFound : fees.FindKey(key);
    if (!found)
        return;
    const QString writeOffCode = Text(fees, "WO_CODE").toUpper();
    if (writeOffCode.isEmpty())
        return;
    // A fixed amount goes before the percentage, which is taken of the charge's extended amount
    // only when the fixed one is zero.
    TMoney amount = Field(fees, "WO_AMOUNT").AsMoney();
    if (IsZero(amount))
        amount = MoneyPercent(Field(line, "EXTENDED").AsMoney(),
                           Field(fees, "WO_PERCENT").AsDecimal());
    // Read before Append, which moves the table off the charge. It then replaces the number given
    // to the new row, so the write-off stands under the same item as its charge.
    const qint64 item = Field(line, "ITEM").AsInteger();
    m_addingWriteOff = true;
    try {
        line.Append();
        Field(line, "AMOUNT").SetAsMoney(amount);
        Field(line, "CODE").SetAsString(writeOffCode);
        Field(line, "ITEM").SetAsInteger(item);
        line.Post();
    } catch (const EAbort &) {
        // A rule refused the write-off and said why; the charge itself is posted.
        if (Editing(line))
            line.Cancel();
    } catch (...) {
        m_addingWriteOff = false;
        if (Editing(line))
            line.Cancel();
        throw;
    }
    m_addingWriteOff = false;
}

void TBillingRules::TableTranBeforeEdit(TTable &line)
{
    if (!m_state.EstimateMode && m_state.ExistingBill && !m_state.CanEditPosted)
        Refuse(QStringLiteral("Security clearance does not allow editing posted transactions."),
               -1);
    // Logged before the edit begins, while the row still holds its stored values.
    AuditLineChange(line, 1);
}

void TBillingRules::TableTranBeforeDelete(TTable &line)
{
    m_keptHighestItem = -1;
    // A line still being inserted was never stored, so there is no stock to return and nothing to
    // log.
    if (line.State() == TDataSetState::Insert)
        return;
    if (!m_state.EstimateMode && m_state.ExistingBill && !m_state.CanDeletePosted)
        Refuse(QStringLiteral("Security clearance does not allow deleting posted transactions."),
               -1);
    // Stock first: a delete refused for a held code leaves no audit row either.
    if (!m_state.EstimateMode) {
        const auto codes = CodeCursor();
        TTable &code = *codes;
        const QString codeText = Text(line, "CODE");
        if (!codeText.isEmpty() && code.FindKey({codeText})
            && Field(code, "INVENTORY").AsBoolean()) {
            // A code held by another user refuses the delete at once, without the repeated tries
            // of TakeStock.
            try {
                code.Edit();
            } catch (const ERecordLocked &) {
                Refuse(QStringLiteral("Billing code locked by another process or user."), -1);
            }
            // Returns INVENTORY, the quantity the last post took: with 8 on hand and 5 taken, the
            // code goes back to 13.
            Field(code, "ON_HAND")
                .SetAsDecimal(Field(code, "ON_HAND").AsDecimal()
                              + Field(line, "INVENTORY").AsDecimal());
            code.Post();
            CodesChanged();
        }
    }
    AuditLineChange(line, 0);
}

// Kind 0 stands for a deletion and any other value for an edit.
void TBillingRules::AuditLineChange(TTable &line, int kind)
{
    if (!m_state.AuditTrailOn)
        return;
    TAuditForm::WriteLineChange(*PracticeData().Audit, line, kind == 0);
}

void TBillingRules::TablePatientBeforePost(TTable &patient)
{
    // A credit sets the flag as well as a debt; only a balance within NearZero of nothing clears
    // it.
    const TMoney balance = Field(patient, "BALANCE").AsMoney();
    Field(patient, "BAL_FLAG").SetAsBoolean(balance > NearZero || balance < -NearZero);
}

void TBillingRules::TableRecallNewRecord(TTable &recall)
{
    AssignSyncKey(recall, *PracticeData().Recall);
}

void TBillingRules::TableRecallBeforePost(TTable &recall)
{
    // The same rule as for bills: 1 is kept, anything else becomes 2.
    const TField sync = Field(recall, "SYNC_STAT");
    if (sync.AsInteger() != 1)
        sync.SetAsInteger(2);
}
