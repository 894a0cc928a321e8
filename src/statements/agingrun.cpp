/*
 * Walks the bills in index order, keeps those that pass the options and prints them group by
 * group, with their amounts spread over aging periods. For each bill Print positions the account,
 * patient and insurance tables, then tests the bill, then ages it. The test reads the patient
 * record and leaves the bill's lines ready for aging, so these steps must keep their order. Bill,
 * group and report totals gather in Run, and a group's totals are cleared only after its closing
 * section. The table copies must be open before Print.
 */
#include "statements/agingrun.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/ledgerlinetypes.h"
#include "reports/comparenumbers.h"
#include "statements/statement.h"
#include "statements/statementfilters.h"
#include "statements/statementinterpreter.h"
#include "statements/statementprintrun.h"
#include "statements/statementrun.h"

namespace {

QString Text(TTable &table, const char *field)
{
    return table.FieldByName(QLatin1String(field)).AsString().trimmed();
}

// A blank date fails as soon as a From date is set, but passes when only a To date is set.
bool OutsideDate(const QDate &value, const QDate &from, const QDate &to)
{
    if (from.isValid() && (!value.isValid() || value < from))
        return true;
    return to.isValid() && value.isValid() && value > to;
}

// A bill-number bound applies only when it reads as a whole number of at least 1.
qint64 BillBound(const QString &text)
{
    bool ok = false;
    const qint64 number = text.trimmed().toLongLong(&ok);
    // Text such as "12a", "0" or "-5" gives 0, which AgingBillSelected takes as no bound.
    return ok && number >= 1 ? number : 0;
}

} // namespace

TAgingRun::TAgingRun(TStatementRun &run, TStatementInterpreter &interpreter)
    : Run(run), Interpreter(interpreter)
{
}

QString TAgingRun::GroupField() const
{
    return Options.PatientAging ? QStringLiteral("AGING_SUB") : QStringLiteral("AGING_CODE");
}

void TAgingRun::OpenRunTables()
{
    TFileForm &data = *FileForm;
    Run.TableInvoice = OpenTableCopy(*data.Invoice, QStringLiteral("AGING"));
    Run.TableTran = OpenTableCopy(*data.Tran, QStringLiteral("INVOICE"));
    Run.TableClient = OpenTableCopy(*data.Contact, QStringLiteral("CODE"));
    Run.TableGuarClient = OpenTableCopy(*data.Contact, QStringLiteral("CODE"));
    Run.TablePatient = OpenTableCopy(*data.Patient, QStringLiteral("CODE"));
    Run.TableGuarPatient = OpenTableCopy(*data.Patient, QStringLiteral("CODE"));
}

void TAgingRun::CloseRunTables()
{
    for (auto *copy : {&Run.TableInvoice, &Run.TableTran, &Run.TableClient, &Run.TableGuarClient,
                       &Run.TablePatient, &Run.TableGuarPatient})
        copy->reset();
    // Position points these at the client or patient copy, so they must not outlive the copies
    // released above.
    Run.AccountTable = Run.GuarantorTable = nullptr;
}

void TAgingRun::SetAgingTypeRange(const QString &kind)
{
    TTable &bills = *Run.TableInvoice;
    bills.CancelRange();
    bills.SetRange({kind}, {kind});
    bills.First();
}

void TAgingRun::Section(const char *key)
{
    Interpreter.PrintSection(QLatin1String(key));
}

TAgingRun::TBillPlace TAgingRun::PlaceOfBill() const
{
    // Kept as plain text, so a group can be positioned again after the bill copy has moved on.
    TTable &bill = *Run.TableInvoice;
    return {Text(bill, "CLIENTTYPE").toUpper(), Text(bill, "CLIENT"), Text(bill, "AGING_CODE"),
            Text(bill, "AGING_SUB")};
}

// The account the template's CLIENT words read, the patient and, for insurance aging, the
// insurance company, as they belong to a bill.
void TAgingRun::Position(const TBillPlace &place)
{
    TFileForm &data = *FileForm;
    TTable *account = place.ClientType == u"G" ? Run.TableClient.get() : Run.TablePatient.get();
    Run.AccountTable = Run.GuarantorTable = account;
    Run.SeekKey(account, {place.Client});
    // The company is sought in the shared contact table, so the client copy can stay on the bill's
    // guarantor.
    if (!Options.PatientAging)
        Run.SeekKey(data.Contact, {place.AgingCode});
    Run.SeekKey(data.Patient, {place.AgingSub});
}

bool TAgingRun::AgingBillSelected()
{
    TFileForm &data = *FileForm;
    TTable &bill = *Run.TableInvoice;
    const TAgingOptions &o = Options;
    // The size alone counts: a credit balance beyond the tolerance stays in the report.
    if (qAbs(bill.FieldByName(QStringLiteral("BALANCE")).AsMoney().Units()) < AmountTolerance)
        return false;
    const bool onPatient = Run.StandsOnRecord(data.Patient);
    // This relies on Position having moved the patient table. A patient not on file counts as a
    // zero balance, so any minimum above zero drops the bill.
    const TMoney patientBalance =
        onPatient ? data.Patient->FieldByName(QStringLiteral("BALANCE")).AsMoney() : TMoney();
    if (patientBalance < Run.MinimumBalance)
        return false;

    const QString level = Text(bill, "AGING_INS");
    // Only 1 to 3 may form a field name: level "2" reads INS2_ASSGN, while any other level counts
    // as not assigned.
    const bool pendingLevel = level == u"1" || level == u"2" || level == u"3";
    const bool assigned =
        pendingLevel && bill.FieldByName(QStringLiteral("INS%1_ASSGN").arg(level)).AsBoolean();
    if (o.PatientAging) {
        // This matters when Print walks both bill types; under the "P" range no "I" bill gets
        // here.
        if (Text(bill, "AGING_TYPE").toUpper() == u"I" && assigned)
            return false;
    } else {
        if (o.InsuranceLevel >= 1 && o.InsuranceLevel <= 3
            && level != QString::number(o.InsuranceLevel))
            return false;
        if (o.AssignmentTied && !assigned)
            return false;
    }

    // Without a patient record the ranges are tested against empty text, not against whatever
    // record the table stands on.
    const auto patientText = [&](const char *field) {
        return onPatient ? Text(*data.Patient, field) : QString();
    };
    if (!TextInRange(Text(bill, "AGING_CODE"), o.ClientFrom, o.ClientTo)
        || !TextInRange(patientText("CODE"), o.PatientFrom, o.PatientTo)
        || !TextInRange(Text(bill, "EMPLOYEE"), o.ProviderFrom, o.ProviderTo)
        || !TextInRange(patientText("TYPE1"), o.Type1From, o.Type1To)
        || !TextInRange(patientText("TYPE2"), o.Type2From, o.Type2To))
        return false;
    const qint64 number = bill.FieldByName(QStringLiteral("INVOICE")).AsInteger();
    const qint64 firstBill = BillBound(o.BillFrom), lastBill = BillBound(o.BillTo);
    if ((firstBill > 0 && number < firstBill) || (lastBill > 0 && number > lastBill))
        return false;
    if (OutsideDate(bill.FieldByName(QStringLiteral("DATE")).AsDate(), o.BillDateFrom,
                    o.BillDateTo))
        return false;

    // The tests above return before this point and leave the line copy on an earlier bill's lines,
    // so AgeBill may run only after a true result.
    TTable &lines = *Run.TableTran;
    lines.CancelRange();
    // The high key adds the latest possible date, so the bill's lines fall inside the range
    // whatever their date.
    lines.SetRange({number}, {number, QDate(9999, 12, 31)});
    bool selected = false;
    for (lines.First(); !lines.Eof(); lines.Next()) {
        if (AgingLineSelected()) {
            selected = true;
            break;
        }
    }
    // AgeBill starts its own walk from wherever the line copy stands.
    lines.First();
    return selected;
}

bool TAgingRun::AgingLineSelected()
{
    TFileForm &data = *FileForm;
    TTable &line = *Run.TableTran;
    if (OutsideDate(line.FieldByName(QStringLiteral("DATE")).AsDate(), Options.ServiceFrom,
                    Options.ServiceTo))
        return false;
    // RecordMatches comes after both seeks so that the tables belong to this line. AgeBill also
    // reads the code record left here.
    Run.SeekKey(data.Employee, {Text(line, "EMPLOYEE")});
    Run.SeekKey(data.Code, {Text(line, "CODE")});
    return RecordMatches(Run);
}

void TAgingRun::Print()
{
    using TInclude = TAgingOptions::TInclude;
    m_cancelled = false;
    m_groupOpen = false;
    m_groupKey.clear();
    m_headingHeight = 0;
    TStatement &report = *Run.Report;
    const bool totalsOnly = Options.Include == TInclude::ReportTotalsOnly;
    // Insurance aging reads only "I" bills and plain patient aging only "P" bills; patient aging
    // tied to assignment needs both, since unassigned "I" bills count there too.
    if (!Options.PatientAging)
        SetAgingTypeRange(QStringLiteral("I"));
    else if (!Options.AssignmentTied)
        SetAgingTypeRange(QStringLiteral("P"));
    else
        Run.TableInvoice->First(); // "I" bills come before "P" bills in the index

    ClearAgingBuckets(Run.ClientAging);
    ClearAgingBuckets(Run.ReportAging);
    // A group's balance is its own lines: nothing is carried forward in an aging report.
    Run.BalanceForward = TMoney();
    Run.Charges = Run.Payments = Run.ReportCharges = Run.ReportPayments = TMoney();

    TTable &bills = *Run.TableInvoice;
    const QString groupField = GroupField();
    for (; !bills.Eof(); bills.Next()) {
        // Asked before the bill is touched, so the totals printed after a cancel cover whole bills
        // only.
        if (Cancelled && Cancelled()) {
            m_cancelled = true;
            break;
        }
        const TBillPlace place = PlaceOfBill();
        Position(place);
        if (!AgingBillSelected())
            continue;
        const QString key = bills.FieldByName(groupField).AsString().trimmed();
        // Groups form where the key changes between neighbouring selected bills, so the index
        // order decides them.
        if (!m_groupOpen || key != m_groupKey) {
            if (m_groupOpen) {
                // Must come before the clearing below, while the finished group's sums are still
                // in Run.
                CloseGroup(place);
                ClearAgingBuckets(Run.ClientAging);
                Run.Charges = Run.Payments = TMoney();
                // The next group needs room for twice the heading height. With BottomLimit 100,
                // TopOrigin 10 and a height of 8, a Row above 74 starts a new page.
                if (report.BottomLimit - report.TopOrigin < report.Row + 2 * m_headingHeight)
                    report.NewPage();
                if (!totalsOnly)
                    Section("[CLIENTHEADINGS");
            } else {
                if (!totalsOnly)
                    Section("[CLIENTHEADINGS");
                // Measured on the first group only: a HeadingEndRow of 12 and a Row of 18 give 6
                // for the later page checks.
                if (m_headingHeight == 0)
                    m_headingHeight = qMax(0, report.Row - report.HeadingEndRow);
            }
            m_groupKey = key;
            m_groupOpen = true;
        }
        // Updated with every selected bill, so the group closes on the records of its last one.
        m_groupPlace = place;
        AgeBill();
        if (Options.Include == TInclude::EachBill)
            Section("[BILLTOTALS");
    }
    // The last group has no following bill to close it. When nothing was selected, only the report
    // totals print.
    if (m_groupOpen)
        CloseGroup(m_groupPlace);
    Section("[REPORTTOTALS");
    if (m_cancelled)
        report.PrintCancellation();
}

// The closing section of the open group prints on the group's own account, patient and
// insurance company; the tables then go back to the bill at hand.
void TAgingRun::CloseGroup(const TBillPlace &current)
{
    using TInclude = TAgingOptions::TInclude;
    if (Options.Include == TInclude::ReportTotalsOnly)
        return;
    // The bill copy already stands on the next group's bill and is not moved back; only the tables
    // around it are.
    Position(m_groupPlace);
    Section(Options.Include == TInclude::GroupTotals ? "[CLIENTSUMMARY" : "[CLIENTTOTALS");
    Position(current);
}

// The selected lines of the bill into its periods, its payments taken off as credits.
void TAgingRun::AgeBill()
{
    using TAgingFrom = TAgingOptions::TAgingFrom;
    TFileForm &data = *FileForm;
    TTable &bill = *Run.TableInvoice;
    TTable &line = *Run.TableTran;
    const qint64 number = bill.FieldByName(QStringLiteral("INVOICE")).AsInteger();
    const QDate billDate = bill.FieldByName(QStringLiteral("DATE")).AsDate();
    const QDate effective = Run.EffectiveDate.date();
    ClearAgingBuckets(Run.BillAging);
    TMoney payments;
    for (; !line.Eof(); line.Next()) {
        if (line.FieldByName(QStringLiteral("INVOICE")).AsInteger() != number)
            break;
        // Tested again because the bill was chosen on a single matching line; the call also seeks
        // the code record read below.
        if (!AgingLineSelected())
            continue;
        QDate agingDate = billDate;
        if (Options.AgingFrom == TAgingFrom::ServiceDate)
            agingDate = line.FieldByName(QStringLiteral("DATE")).AsDate();
        else if (Options.AgingFrom == TAgingFrom::ItemAgingDate)
            agingDate = line.FieldByName(QStringLiteral("AGE_DATE")).AsDate();
        const TMoney amount = line.FieldByName(QStringLiteral("EXTENDED")).AsMoney();
        const QString codeType = Run.StandsOnRecord(data.Code)
                                     ? Text(*data.Code, "CODE_TYPE").toUpper()
                                     : QString();
        if (IsPaymentType(codeType)) {
            Run.Payments += amount;
            Run.ReportPayments += amount;
            payments += amount;
        } else {
            Run.Charges += amount;
            Run.ReportCharges += amount;
            // Periods count from 1 and the buckets from 0, so period 1 goes into bucket 0.
            Run.BillAging[TStatementPrintRun::AgingPeriod(effective, agingDate) - 1] += amount;
        }
    }
    // Credits wait until every charge is in its period. The group and report buckets then receive
    // the bill's amounts with the credits already applied.
    TStatementPrintRun::ApplyCredits(Run.BillAging, payments);
    AddAgingBuckets(Run.BillAging, Run.ClientAging);
    AddAgingBuckets(Run.BillAging, Run.ReportAging);
}
