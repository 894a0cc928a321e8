/*
 * Works out what an open bill charges, collects and owes, and writes the result back when the bill
 * is finished. All totals pass through the shared TBillState: OpeningBalances sums the lines and
 * takes the bill out of the stored patient and family balances, CalcBillTotals sums them anew,
 * Display adds the bill back on for showing, and Finish stores the outcome. Payments are carried
 * as negative amounts, so a balance is always charges plus payments. Finish relies on totals
 * already being current, because it does not sum the lines itself. The tax line is kept apart from
 * the ordinary lines by its TAXFLAG and is rewritten from the computed tax.
 */
#include "billing/billledger.h"

#include "billing/coderules.h"
#include "billing/tablefields.h"
#include "data/fileform.h"
#include "data/ledgerlinetypes.h"

using billing::Editing;
using billing::Field;
using billing::Text;

namespace {

using billing::IsZero;
using billing::NearZero;

// The decimal counterpart of the money test brought in above. Both bounds are exclusive, so a
// value equal to the limit counts as not zero.
bool IsZero(const TDecimal &value)
{
    const TDecimal limit(1, 3);
    return value < limit && value > -limit;
}

// Puts the insurance level in place of the '#': "INS#_BILL" with level 2 gives "INS2_BILL". The
// pointer leads into one buffer per thread that the next call overwrites, so use the name at once
// and never hold two of them. The level must be a single digit.
const char *LevelField(const char *pattern, int level)
{
    static thread_local QByteArray name;
    name = QByteArray(pattern).replace('#', char('0' + level));
    return name.constData();
}

// The NULL test takes in lines whose TAXFLAG was never filled, which must count as ordinary lines.
const QString NonTaxFilter = QStringLiteral("(TAXFLAG = NULL) OR (TAXFLAG <> 'Y')");
const QString TaxFilter = QStringLiteral("TAXFLAG = 'Y'");

// A view of the lines of the ledger's own, kept from its first use, in the order tag; filter
// waits for a range (see BillLinesView).
TTable &KeptLinesView(std::unique_ptr<TTable> &kept, const TTable &lines, const QString &tag,
                      const QString &filter)
{
    // A kept view is opened anew when it was closed or when the window's line table is now a
    // different one, as when estimate lines take the place of bill lines.
    if (!kept || !kept->Active() || kept->Database() != lines.Database()
        || kept->TableName() != lines.TableName()) {
        kept = std::make_unique<TTable>(lines.Database());
        kept->SetTableName(lines.TableName());
        kept->SetIndexName(tag);
        kept->SetFilter(filter);
        kept->Open();
    } else if (Editing(*kept)) {
        // An edit left behind by an earlier use is dropped, so it cannot be posted by the next
        // move of the cursor.
        kept->Cancel();
    }
    return *kept;
}

// The view ranged on the bill. Its filter comes on only once the range bounds the order: over
// a whole order it would read every line to find the first.
TTable &BillLinesView(std::unique_ptr<TTable> &kept, const TTable &lines, const QString &tag,
                      const QString &filter, const QVariantList &start, const QVariantList &end)
{
    KeptLinesView(kept, lines, tag, filter);
    // On later calls the filter is already on and only the range moves to the new bill.
    kept->SetRange(start, end);
    if (!kept->Filtered())
        kept->SetFiltered(true);
    return *kept;
}

} // namespace

TBillLedger::TBillLedger(TBillState &state, const TBillTables &tables)
    : m_state(state), m_tables(tables)
{}

TBillLedger::~TBillLedger() = default;

// Switching either way forgets the remembered codes, so a changed billing code is read afresh by
// the next run.
void TBillLedger::KeepLookups(bool on)
{
    m_keepLookups = on;
    m_keptCodes.clear();
}

// The remembered code facts go together with the cursors they were read through.
void TBillLedger::CloseCursors()
{
    m_keptCodes.clear();
    for (std::unique_ptr<TTable> *kept :
         {&m_clientBills, &m_codes, &m_patients, &m_billLines, &m_taxLines})
        kept->reset();
}

// Splits the stored balances into this bill and everything else. With stored patient charges of
// 500.00 and a bill of 100.00 plus 8.00 tax, OtherCharges becomes 392.00 and OpenedBillCharges
// 108.00. The patient, client and bill cursors must already stand on their rows.
void TBillLedger::OpeningBalances(bool showItemBalances, bool lookForCredit)
{
    // The views the finish reads are opened with the bill, not while the finish runs.
    KeptLinesView(m_billLines, *m_tables.Tran, QStringLiteral("ITEM"), NonTaxFilter);
    KeptLinesView(m_taxLines, *m_tables.Tran, QStringLiteral("INVOICE"), TaxFilter);
    TTable &patient = *m_tables.Patient;
    TTable &client = *m_tables.Client;
    m_state.OtherCharges = Field(patient, "CHARGES").AsMoney();
    m_state.OtherPayments = Field(patient, "PAYMENTS").AsMoney();
    // Without a row for the responsible party the family figures start from zero instead of
    // reading an empty cursor.
    const bool clientRow = client.Active() && client.HasRecord();
    m_state.OtherFamilyFees = clientRow ? Field(client, "FAMILY_FEE").AsMoney() : TMoney();
    m_state.OtherFamilyPayments = clientRow ? Field(client, "FAMILY_PAY").AsMoney() : TMoney();
    m_state.BillTaxRate = Field(*m_tables.Invoice, "TAX_RATE").AsDecimal();
    // Must run before the subtraction below, which needs the bill's charges, payments and tax.
    CalcBillTotals(showItemBalances);
    m_state.OpenedBillCharges = TMoney();
    m_state.OpenedBillPayments = TMoney();
    m_state.CreditBillNo = 0;
    m_state.CreditAmount = TMoney();
    // An estimate was never added to the stored balances, so nothing is taken out of them and no
    // credit is looked for.
    if (m_state.EstimateMode)
        return;
    const TMoney charges = m_state.BillCharges + m_state.BillTax;
    m_state.OtherCharges = m_state.OtherCharges - charges;
    m_state.OtherPayments = m_state.OtherPayments - m_state.BillPayments;
    m_state.OtherFamilyFees = m_state.OtherFamilyFees - charges;
    m_state.OtherFamilyPayments = m_state.OtherFamilyPayments - m_state.BillPayments;
    m_state.OpenedBillCharges = charges;
    m_state.OpenedBillPayments = m_state.BillPayments;
    if (!lookForCredit)
        return;

    TTable &bills = billing::KeptCursor(m_clientBills, *PracticeData().Invoice,
                                        QStringLiteral("CLIENT"));
    // The short start key and the high second value at the end bound all bills of this responsible
    // party.
    bills.SetRange({m_state.ResponsibleCode}, {m_state.ResponsibleCode, 999999999});
    for (bills.First(); !bills.Eof(); bills.Next()) {
        const TMoney balance = Field(bills, "BALANCE").AsMoney();
        // A balance below zero by more than the tolerance is a credit. The first such bill in
        // index order is taken and the search stops there; CreditAmount keeps its negative sign.
        if (balance < -NearZero) {
            m_state.CreditBillNo = Field(bills, "INVOICE").AsInteger();
            m_state.CreditAmount = balance;
            break;
        }
    }
}

// Sums the bill's non-tax lines into the state, and on the way repairs lines that carry another
// patient or no item number. It can therefore write to the line table although it reads like a
// calculation. With showItemBalances it also stores the balance of each item on that item's last
// line.
void TBillLedger::CalcBillTotals(bool showItemBalances)
{
    TTable &bill = *m_tables.Invoice;
    TTable &lines = *m_tables.Tran1;
    m_state.PaidCodeFlags = TPaymentCodeFlags();
    bool claimOutstanding = false;
    // A claim is outstanding when at least one of the three levels was billed and not yet paid;
    // this decides below whether insurance can still owe anything.
    for (int level = 1; level <= 3; ++level)
        if (Field(bill, LevelField("INS#_BILL", level)).AsBoolean()
            && !Field(bill, LevelField("INS#_PAID", level)).AsBoolean())
            claimOutstanding = true;

    TTable &codes = billing::KeptCursor(m_codes, *PracticeData().Code, QStringLiteral("CODE"));
    const QString billPatient = Text(bill, "PATIENT");
    TTable *patients = nullptr;
    // Each item's last line carries the item's balance: the lines are noted on the walk
    // that sums them, and walked again only when their items were renumbered.
    const bool itemBalances = showItemBalances && !m_state.EstimateMode;
    // One line as met on the walk. HadBalance tells an empty ITEM_BAL from a stored zero, which
    // the comparison further down treats differently.
    struct TItemLine
    {
        qint64 RecNo;
        qint64 Item;
        TMoney Extended;
        bool HadBalance;
        TMoney Balance;
    };
    QList<TItemLine> walk;
    bool walkStale = false;
    const auto noteLine = [&] {
        walk << TItemLine{lines.RecNo(), Field(lines, "ITEM").AsInteger(),
                          Field(lines, "EXTENDED").AsMoney(), !Field(lines, "ITEM_BAL").IsNull(),
                          Field(lines, "ITEM_BAL").AsMoney()};
    };
    bool lowItems = true;
    // Ends up true only if the walk meets at least one non-tax line.
    m_linesCounted = false;
    while (lowItems) {
        m_state.InsurancePortion = TMoney();
        m_state.PatientPortion = TMoney();
        m_state.BillCharges = TMoney();
        m_state.BillPayments = TMoney();
        m_state.BillTaxable = TMoney();
        // Starts each walk from the full deductible of the bill, because AddPortion uses it up
        // line by line and the order of the lines matters.
        m_state.DeductibleLeft = Field(bill, "DEDUCTIBLE").AsMoney();
        m_state.PaidCodeFlags = TPaymentCodeFlags();
        // The tax line has to be out of view here, or the tax would be counted among the charges
        // it is computed from.
        ShowTaxLinesOnly(false);
        lowItems = false;
        qint64 highest = 0;
        walk.clear();
        // Showing the lines left the cursor on the first.
        for (; !lines.Eof(); lines.Next()) {
            m_linesCounted = true;
            if (itemBalances)
                noteLine();
            if (Field(lines, "TAXABLE").AsBoolean())
                m_state.BillTaxable = m_state.BillTaxable + Field(lines, "EXTENDED").AsMoney();
            const qint64 item = Field(lines, "ITEM").AsInteger();
            // Any item below 1 counts as missing and sends the walk into the renumbering after the
            // sums.
            lowItems = lowItems || item < 1;
            highest = std::max(highest, item);
            // A line under a different patient than the header is moved to the header's patient,
            // together with that patient's responsible party. If the patient is not on file the
            // line stays as it is, but its amounts are still counted.
            if (Text(lines, "PATIENT") != billPatient) {
                if (!patients)
                    patients = &billing::KeptCursor(m_patients, *PracticeData().Patient,
                                                    QStringLiteral("CODE"));
                if (patients->FindKey({billPatient})) {
                    lines.Edit();
                    Field(lines, "PATIENT").SetAsString(Text(*patients, "CODE"));
                    Field(lines, "CLIENT").SetAsString(Text(*patients, "CLIENT"));
                    Field(lines, "CLIENTTYPE").SetAsString(Text(*patients, "CLIENTTYPE"));
                    lines.Post();
                }
            }
            const QString lineCode = Text(lines, "CODE");
            // Without kept lookups the code row is read again for each line, so a change to a
            // billing code shows at once.
            if (!m_keepLookups) {
                const bool found = codes.FindKey({lineCode});
                AddLinePortion(lines, found ? &codes : nullptr);
                continue;
            }
            auto kept = m_keptCodes.find(lineCode);
            // A code that is not on file is remembered too, with Found false, so it is searched
            // for only once. The flags are gathered into an empty set of their own, since they
            // belong to the code and not to the bill.
            if (kept == m_keptCodes.end()) {
                TCodeFacts facts;
                facts.Found = codes.FindKey({lineCode});
                if (facts.Found) {
                    facts.Type = Text(codes, "CODE_TYPE").toUpper();
                    GetPaymentCodeFlags(codes, Text(codes, "CODE"), facts.Flags);
                }
                kept = m_keptCodes.insert(lineCode, facts);
            }
            AddPortion(lines, kept->Type, kept->Found);
            if (kept->Found) {
                // Flags only ever accumulate: once one line's code has marked a level as paid,
                // later lines cannot take it back.
                for (int slot = 0; slot < 3; ++slot)
                    m_state.PaidCodeFlags.Insurance[slot] =
                        m_state.PaidCodeFlags.Insurance[slot] || kept->Flags.Insurance[slot];
                m_state.PaidCodeFlags.PatientStatement =
                    m_state.PaidCodeFlags.PatientStatement || kept->Flags.PatientStatement;
            }
        }
        if (!lowItems)
            break;
        // Lines another writer left without an item go after the highest, one at a time
        // from the first, the walk starting again after each.
        for (;;) {
            bool renumbered = false;
            for (lines.First(); !lines.Eof(); lines.Next()) {
                if (Field(lines, "ITEM").AsInteger() >= 1)
                    continue;
                lines.Edit();
                Field(lines, "ITEM").SetAsInteger(++highest);
                lines.Post();
                renumbered = true;
                walkStale = true;
                break;
            }
            if (!renumbered)
                break;
        }
        // The sums stand as they were; only the order changed, so the walk is done.
        lowItems = false;
    }

    if (itemBalances) {
        // The noted items and their order are out of date once lines were renumbered, and the
        // grouping below depends on lines of one item standing together.
        if (walkStale) {
            walk.clear();
            for (lines.First(); !lines.Eof(); lines.Next())
                noteLine();
        }
        // The sum runs from this line back to the first line of its item, and is used only on the
        // last one. An item with 100.00, -60.00 and -10.00 gets 30.00 on its third line, and the
        // first two have ITEM_BAL cleared.
        for (int i = 0; i < walk.size(); ++i) {
            const bool last = i + 1 == walk.size() || walk[i + 1].Item != walk[i].Item;
            TMoney sum;
            for (int j = i; j >= 0 && walk[j].Item == walk[i].Item; --j)
                sum = sum + walk[j].Extended;
            // Lines that already hold the right value are not written, so showing an unchanged
            // bill posts nothing here.
            const bool unchanged = last ? walk[i].HadBalance && walk[i].Balance == sum
                                        : !walk[i].HadBalance;
            if (unchanged || !lines.GotoRecord(walk[i].RecNo))
                continue;
            lines.Edit();
            if (last)
                Field(lines, "ITEM_BAL").SetAsMoney(sum);
            else
                Field(lines, "ITEM_BAL").Clear();
            lines.Post();
        }
    }

    // With no claim open, or with nothing positive left for insurance, the whole remainder falls
    // to the patient.
    if (m_state.InsurancePortion < NearZero || !claimOutstanding)
        m_state.InsurancePortion = TMoney();
    // Replaces the patient sum gathered line by line, so that both portions add up to the bill
    // before tax. Charges of 200.00, payments of -50.00 and an insurance portion of 120.00 leave
    // 30.00 for the patient.
    m_state.PatientPortion =
        m_state.BillCharges + m_state.BillPayments - m_state.InsurancePortion;
    m_state.BillTaxRate = Field(bill, "TAX_RATE").AsDecimal();
    m_state.BillTax = MoneyPercent(m_state.BillTaxable, m_state.BillTaxRate);
}

// Adds one line to the running totals without resetting them. A null code means the code is not on
// file: the line's own type is then used and no paid flags are noted.
void TBillLedger::AddLinePortion(TTable &line, TTable *code)
{
    AddPortion(line, code ? Text(*code, "CODE_TYPE").toUpper() : QString(), code != nullptr);
    if (code)
        NoteCodeFlags(*code);
}

// Uses two types on purpose: the type stored on the line decides between charge and payment, while
// the type of the billing code, when found, decides who owes the amount.
void TBillLedger::AddPortion(TTable &line, const QString &codeType, bool codeFound)
{
    const QString lineType = Text(line, "CODE_TYPE").toUpper();
    const TMoney extended = Field(line, "EXTENDED").AsMoney();
    if (CountsAsBillCharge(lineType))
        m_state.BillCharges = m_state.BillCharges + extended;
    else
        m_state.BillPayments = m_state.BillPayments + extended;

    QString type = codeFound ? codeType : lineType;
    // A charge marked to be billed to the patient is retyped before the split, so it does not go
    // through the PAT_RESP division.
    if (type == LineType::Charge && Field(line, "BILL_PAT").AsBoolean())
        type = LineType::PatientCharge.toString();
    TMoney patient;
    TMoney insurance;
    // An ordinary charge of 100.00 with PAT_RESP 20.00 gives 20.00 to the patient and 80.00 to
    // insurance. A deductible line of 50.00 only shifts the burden: 50.00 more for the patient and
    // 50.00 less for insurance.
    if (type == LineType::Charge) {
        patient = Field(line, "PAT_RESP").AsMoney();
        insurance = extended - patient;
    } else if (FallsToInsurance(type)) {
        insurance = extended;
    } else if (type == LineType::Deductible) {
        patient = Field(line, "AMOUNT").AsMoney();
        insurance = -patient;
    } else {
        patient = extended;
    }
    // Only a line with a part left for insurance can use up the deductible.
    if (Field(line, "DEDUCT").AsBoolean() && insurance > NearZero
        && m_state.DeductibleLeft > NearZero) {
        // With 150.00 of deductible left, a line of 100.00 goes wholly to the patient and 50.00
        // remains.
        if (m_state.DeductibleLeft > extended) {
            m_state.DeductibleLeft = m_state.DeductibleLeft - extended;
            patient = extended;
            insurance = TMoney();
        } else {
            // The line uses up the rest of the deductible. With 50.00 left, a line of 100.00 and a
            // patient part of 20.00, the patient part rises to 50.00 and insurance keeps 50.00. A
            // patient part that already covers the remainder stays unchanged.
            if (m_state.DeductibleLeft > patient) {
                patient = m_state.DeductibleLeft;
                insurance = extended - patient;
            }
            m_state.DeductibleLeft = TMoney();
        }
    }
    m_state.PatientPortion = m_state.PatientPortion + patient;
    m_state.InsurancePortion = m_state.InsurancePortion + insurance;
}

void TBillLedger::NoteCodeFlags(TTable &code)
{
    GetPaymentCodeFlags(code, Text(code, "CODE"), m_state.PaidCodeFlags);
}

// Does nothing unless the bill is in insert or edit, so Finish calls it before posting the bill.
void TBillLedger::ApplyPaidFlags()
{
    TTable &bill = *m_tables.Invoice;
    if (!Editing(bill))
        return;
    MarkInsurancePaid(bill, m_state.PaidCodeFlags);
}

// Only reads the state, so CalcBillTotals must have run since the last change to the lines. Tax is
// added to the patient's share and to the balances, and never to the insurance share.
TTotalsDisplay TBillLedger::Display() const
{
    TTotalsDisplay shown;
    shown.TaxShown = !IsZero(m_state.BillTaxable) && !IsZero(m_state.BillTaxRate);
    const TMoney tax = shown.TaxShown ? m_state.BillTax : TMoney();
    shown.Tax = tax;
    shown.InsuranceResp = m_state.InsurancePortion;
    shown.PatientResp = tax + m_state.PatientPortion;
    const TMoney bill = m_state.BillCharges + m_state.BillPayments;
    shown.BillBalance = tax + bill;
    // The estimate itself is left out of the patient and family balances, since it is not money
    // owed.
    if (m_state.EstimateMode) {
        shown.PatientBalance = m_state.OtherCharges + m_state.OtherPayments;
        shown.FamilyBalance = m_state.OtherFamilyFees + m_state.OtherFamilyPayments;
    } else {
        shown.PatientBalance = tax + m_state.OtherCharges + m_state.OtherPayments + bill;
        shown.FamilyBalance = tax + m_state.OtherFamilyFees + m_state.OtherFamilyPayments + bill;
    }
    return shown;
}

// Turns the window's second line view to either the tax line or the ordinary lines of the bill.
// CalcBillTotals counts on the ordinary view, starting at the first line.
void TBillLedger::ShowTaxLinesOnly(bool taxLines)
{
    TTable &lines = *m_tables.Tran1;
    if (!lines.Active())
        lines.Open();
    // The tax line carries no item: it is found on the bill's dates.
    const QString tag = taxLines ? QStringLiteral("INVOICE") : QStringLiteral("ITEM");
    const QString filter = taxLines ? TaxFilter : NonTaxFilter;
    // Unfiltered while the order and range change: a new order without a range looks for
    // its first row over the whole table, which a filter few rows pass makes a full scan.
    // In the same order under the same filter only the range moves.
    const bool reorder = lines.IndexName() != tag || lines.Filter() != filter;
    if (reorder)
        lines.SetFiltered(false);
    if (lines.IndexName() != tag)
        lines.SetIndexName(tag);
    if (taxLines)
        lines.SetRange({m_state.BillNumber}, {m_state.BillNumber, QDate(9999, 12, 31)});
    else
        lines.SetRange({m_state.BillNumber}, {m_state.BillNumber, 999999999});
    if (lines.Filter() != filter)
        lines.SetFilter(filter);
    lines.SetFiltered(true);
}

// Leaves the bill with exactly one tax line when there is tax, and with none when there is not.
void TBillLedger::WriteTaxLine()
{
    TTable &others = *m_tables.Tran1;
    // Settles what is open in the second view first: a new line without a code is dropped, any
    // other pending change is posted.
    if (others.State() == TDataSetState::Insert && Text(others, "CODE").isEmpty())
        others.Cancel();
    else if (Editing(others))
        others.Post();
    // The tax line through a view of its own: the second view keeps its order and filter.
    TTable &lines = BillLinesView(m_taxLines, *m_tables.Tran, QStringLiteral("INVOICE"), TaxFilter,
                                  {m_state.BillNumber},
                                  {m_state.BillNumber, QDate(9999, 12, 31)});
    if (!IsZero(m_state.BillTax)) {
        if (!EnsureTaxCode())
            throw EDatabaseError(QStringLiteral("The billing code TAX could not be created."));
        // An existing tax line is reused and overwritten, so repeated finishes do not pile up new
        // ones.
        if (lines.IsEmpty()) {
            lines.Append();
            Field(lines, "DATE").SetAsDate(m_state.BillDate);
        } else {
            lines.First();
            lines.Edit();
        }
        Field(lines, "CLIENT").SetAsString(m_state.ResponsibleCode);
        Field(lines, "CLIENTTYPE").SetAsString(m_state.ResponsibleType);
        Field(lines, "PATIENT").SetAsString(m_state.HeaderPatient.trimmed().toUpper());
        Field(lines, "INVOICE").SetAsInteger(m_state.BillNumber);
        for (const char *date : {"DATE", "AGE_DATE", "USER_DATE"})
            Field(lines, date).SetAsDate(m_state.BillDate);
        Field(lines, "EMPLOYEE").SetAsString(m_state.BillProvider);
        Field(lines, "CODE").SetAsString(QStringLiteral("TAX"));
        Field(lines, "DESC").SetAsString(QStringLiteral("Sales Tax"));
        Field(lines, "AMOUNT").SetAsMoney(m_state.BillTax);
        Field(lines, "UNITS").SetAsInteger(1);
        Field(lines, "EXTENDED").SetAsMoney(m_state.BillTax);
        Field(lines, "TAXFLAG").SetAsString(QStringLiteral("Y"));
        Field(lines, "TAXABLE").SetAsBoolean(false);
        lines.Post();
        // The record number identifies the line just written, because posting can change its place
        // in the date order. All other tax lines of the bill are then deleted; a delete brings up
        // the following row, so only the kept line needs Next.
        const qint64 kept = lines.RecNo();
        for (lines.First(); !lines.Eof();) {
            if (lines.RecNo() == kept)
                lines.Next();
            else
                lines.Delete();
        }
    } else {
        while (!lines.IsEmpty()) {
            lines.First();
            lines.Delete();
        }
    }
}

// Charges the bill to one authorization only, the first level whose number is on file for the
// patient. If the primary number is blank and the secondary is found, only the secondary gets the
// visit. The result holds one warning or is empty.
QStringList TBillLedger::UpdateAuthorizations()
{
    TTable &bill = *m_tables.Invoice;
    static const char *const warnings[] = {"Primary insurance authorization expired.",
                                           "Secondary insurance authorization expired.",
                                           "Tertiary insurance authorization expired."};
    const QString patient = Text(bill, "PATIENT").toUpper();
    auto rows = billing::OwnCursor(*PracticeData().Authorization, QStringLiteral("NUMBER"));
    for (int level = 1; level <= 3; ++level) {
        const QString number = Text(bill, LevelField("INS#_PRIOR", level)).toUpper();
        if (number.isEmpty() || !rows->FindKey({patient, number, true}))
            continue;
        rows->Edit();
        // Reads CHARGES from the bill row, so the bill has to be posted with its final charges
        // before this runs.
        Field(*rows, "VISITS").SetAsInteger(Field(*rows, "VISITS").AsInteger() + 1);
        Field(*rows, "FEES").SetAsMoney(Field(*rows, "FEES").AsMoney()
                                        + Field(bill, "CHARGES").AsMoney());
        rows->Post();
        // Tested after the post, so the visit and charges just added count towards the limits.
        if (AuthorizationExpired(patient, number))
            return {QString::fromLatin1(warnings[level - 1])};
        return {};
    }
    return {};
}

// A bill holding nothing but its tax line counts as empty, and Finish then deletes it.
bool TBillLedger::BillHasLines() const
{
    TTable &lines = BillLinesView(m_billLines, *m_tables.Tran, QStringLiteral("ITEM"), NonTaxFilter,
                                  {m_state.BillNumber}, {m_state.BillNumber, 999999999});
    return !lines.IsEmpty();
}

// Writes the bill and everything that depends on it, in a fixed order: the bill row, the
// responsible party and patient, the tax line, then the authorization. A caller that already knows
// whether the bill has lines passes hasLines and saves the lookup. Returns the warnings to show.
QStringList TBillLedger::Finish(const std::function<void(TTable &patient)> &storeChart,
                                std::optional<bool> hasLines)
{
    TFileForm &files = PracticeData();
    TTable &bill = *m_tables.Invoice;
    const auto visits = [&]() {
        auto cursor = billing::OwnCursor(*files.Visit, QStringLiteral("VISIT"));
        return cursor;
    };

    // 2 and 3: the bill row.
    if (!(hasLines ? *hasLines : BillHasLines())) {
        // The visit is released from the bill that is about to disappear, so that it no longer
        // points to it.
        if (m_state.VisitNo > 0) {
            auto visit = visits();
            if (visit->FindKey({m_state.VisitNo, Text(bill, "PATIENT")})
                && Field(*visit, "INVOICE").AsInteger() > 0) {
                visit->Edit();
                Field(*visit, "INVOICE").Clear();
                Field(*visit, "BILL_STAT").SetAsString(QStringLiteral("L"));
                visit->Post();
            }
        }
        // The zeros carry the removal through the later steps: the balances lose what the bill had
        // added, and WriteTaxLine deletes the tax line.
        m_state.BillCharges = TMoney();
        m_state.BillPayments = TMoney();
        m_state.BillTaxable = TMoney();
        m_state.BillTax = TMoney();
        m_state.InsurancePortion = TMoney();
        m_state.PatientPortion = TMoney();
        if (Editing(bill))
            bill.Cancel();
        // Cancelling a new bill can leave the cursor on another one, so the number is compared
        // before anything is deleted.
        if (bill.HasRecord() && Field(bill, "INVOICE").AsInteger() == m_state.BillNumber)
            bill.Delete();
    } else if (Editing(bill)) {
        if (m_state.VisitNo > 0) {
            Field(bill, "VISIT").SetAsInteger(m_state.VisitNo);
            auto visit = visits();
            if (visit->FindKey({m_state.VisitNo, Text(bill, "PATIENT")})) {
                visit->Edit();
                Field(*visit, "INVOICE").SetAsInteger(m_state.BillNumber);
                Field(*visit, "BILL_STAT").SetAsString(QStringLiteral("B"));
                visit->Post();
            }
        }
        Field(bill, "CHARGES").SetAsMoney(m_state.BillCharges.RoundedToCents());
        Field(bill, "PAYMENTS").SetAsMoney(m_state.BillPayments.RoundedToCents());
        Field(bill, "TAX").SetAsMoney(m_state.BillTax);
        Field(bill, "TAXABLE").SetAsMoney(m_state.BillTaxable.RoundedToCents());
        Field(bill, "TAX_RATE").SetAsDecimal(m_state.BillTaxRate);
        Field(bill, "BALANCE").SetAsMoney(m_state.BillCharges + m_state.BillPayments
                                          + m_state.BillTax);
        Field(bill, "EMPLOYEE").SetAsString(m_state.BillProvider);
        Field(bill, "DATE").SetAsDate(m_state.BillDate);
        ApplyPaidFlags();
        bill.Post();
    }

    // 4: the responsible party's and the patient's balances.
    TTable &client = *m_tables.Client;
    // The patient is updated only together with the responsible party, whose row must be in edit.
    // Posting it ends that edit, so a further finish skips this block until the row is edited
    // again.
    if (!m_state.EstimateMode && client.Active() && Editing(client)) {
        const TMoney fees = m_state.OtherFamilyFees + m_state.BillCharges + m_state.BillTax;
        const TMoney payments = m_state.OtherFamilyPayments + m_state.BillPayments;
        Field(client, "FAMILY_FEE").SetAsMoney(fees);
        Field(client, "FAMILY_PAY").SetAsMoney(payments);
        Field(client, "FAMILY_BAL").SetAsMoney(fees + payments);
        client.Post();

        // The stored values as they are now plus what this bill changed since it was
        // opened: another writer's change to the patient meanwhile is kept.
        TTable &patient = *m_tables.Patient;
        // The cursor still on the patient needs no search: the edit reads the row anew.
        bool onPatient = patient.State() == TDataSetState::Browse && patient.HasRecord()
                         && Text(patient, "CODE") == m_state.HeaderPatient;
        if (onPatient) {
            patient.Edit();
            // The edit reads the row again, so the patient code is checked a second time; if it no
            // longer matches, the patient is searched for by key.
            if (Text(patient, "CODE") != m_state.HeaderPatient) {
                patient.Cancel();
                onPatient = false;
            }
        }
        if (!onPatient) {
            if (!patient.FindKey({m_state.HeaderPatient}))
                throw EDatabaseError(QStringLiteral("Patient %1 is no longer on file.")
                                         .arg(m_state.HeaderPatient));
            patient.Edit();
        }
        // If the bill opened at 108.00, now stands at 162.00 and the patient's stored charges have
        // meanwhile become 700.00, the result is 700.00 + 162.00 - 108.00 = 754.00.
        const TMoney charges = Field(patient, "CHARGES").AsMoney()
                               + (m_state.BillCharges + m_state.BillTax)
                               - m_state.OpenedBillCharges;
        const TMoney paid = Field(patient, "PAYMENTS").AsMoney() + m_state.BillPayments
                            - m_state.OpenedBillPayments;
        Field(patient, "CHARGES").SetAsMoney(charges);
        Field(patient, "PAYMENTS").SetAsMoney(paid);
        Field(patient, "BALANCE").SetAsMoney(charges + paid);
        // An invalid date means nothing is known, and leaves the stored date alone.
        const auto keepDate = [&patient](const char *name, const QDate &date) {
            if (date.isValid())
                Field(patient, name).SetAsDate(date);
        };
        keepDate("FIRST_DATE", m_state.PatientFirstDate);
        keepDate("LAST_DATE", m_state.PatientLastDate);
        keepDate("LAST_PDATE", m_state.PatientLastPayDate);
        keepDate("LAST_PHYS", m_state.PatientLastPhysical);
        Field(patient, "LAST_PMT").SetAsMoney(m_state.PatientLastPayment);
        // Called while the patient row is in edit, so what it sets goes out with the post below;
        // it must not post or move the cursor itself.
        if (storeChart)
            storeChart(patient);
        patient.Post();
        // Later finishes of this opening count from what is stored now.
        m_state.OpenedBillCharges = m_state.BillCharges + m_state.BillTax;
        m_state.OpenedBillPayments = m_state.BillPayments;
    }

    // 5 and 6.
    WriteTaxLine();
    // Only a new bill counts against an authorization. The number check matters after an empty
    // bill was deleted, when the cursor may stand on a different bill.
    if (!m_state.EstimateMode && !m_state.ExistingBill && bill.HasRecord()
        && Field(bill, "INVOICE").AsInteger() == m_state.BillNumber)
        return UpdateAuthorizations();
    return {};
}

// Clears the money totals, the credit and the paid flags. The bill's number, dates, provider and
// tax rate stay, so this alone does not make the state ready for another bill.
void TBillLedger::ClearTotals()
{
    for (TMoney *total : {&m_state.BillCharges, &m_state.BillPayments, &m_state.BillTaxable,
                          &m_state.BillTax, &m_state.InsurancePortion, &m_state.PatientPortion,
                          &m_state.DeductibleLeft, &m_state.OtherCharges,
                          &m_state.OtherPayments, &m_state.OtherFamilyFees,
                          &m_state.OtherFamilyPayments, &m_state.OpenedBillCharges,
                          &m_state.OpenedBillPayments, &m_state.CreditAmount})
        *total = TMoney();
    m_state.CreditBillNo = 0;
    m_state.PaidCodeFlags = TPaymentCodeFlags();
}
