/*
 * Prints statements or ledgers account by account. Print takes the accounts from Selection, and
 * PrintAccount walks the lines of one up to twice: a first pass sums what belongs to the balance
 * forward, a second prints the rest. HandleLine puts the amounts and table positions into the
 * shared Run state that the interpreter's template sections work on, so a sum or record must be
 * set before the section that shows it. CloseStatement then takes the credits off the aging and
 * prints the totals, and the account's figures go into the run's. OpenTables must come before
 * Print and CloseTables after it.
 */
#include "statements/statementprintrun.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/ledgerlinetypes.h"
#include "framework/dateroutines.h"
#include "framework/moneytext.h"
#include "statements/accountselection.h"
#include "statements/statement.h"
#include "statements/statementinterpreter.h"

namespace {

// One-sided on purpose of its callers: a negative amount is never above the tolerance, so credits
// and rounding remnants both count as nothing owed.
bool AboveTolerance(const TMoney &amount)
{
    return amount.Units() > AmountTolerance;
}

QString Text(TTable &table, const char *field)
{
    return table.FieldByName(QLatin1String(field)).AsString().trimmed();
}

} // namespace

TStatementPrintRun::TStatementPrintRun(TStatementRun &run, TStatementInterpreter &interpreter,
                                       TAccountSelection &selection)
    : Run(run), Interpreter(interpreter), Selection(selection)
{
}

// The first option that matches wins, so ordering by item number overrules the order for patient
// subtotals.
QString TStatementPrintRun::LineIndex(const TStatementOptions &options)
{
    if (options.OrderByItemNumber)
        return QStringLiteral("CLIENT4");
    if (options.SubtotalByPatient)
        return QStringLiteral("CLIENT2");
    return QStringLiteral("CLIENT1");
}

void TStatementPrintRun::OpenTables()
{
    // In ledger mode EstimateMode has no effect, and in statement mode ArchivedOnly has none; the
    // practice's own bills and lines are what remains for the other combinations.
    TFileForm &data = *FileForm;
    const TStatementOptions &o = Run.Options;
    TTable *bills = data.Invoice;
    TTable *lines = data.Tran;
    if (o.LedgerMode && o.ArchivedOnly) {
        bills = data.ArchiveInvoice;
        lines = data.ArchiveTran;
    } else if (!o.LedgerMode && o.EstimateMode) {
        bills = data.Estimate;
        lines = data.EstimateDetail;
    }
    Run.OpenBillTables(*bills, *lines, LineIndex(o));
    Run.TableAppt = OpenTableCopy(*data.Appt, o.CombineFamily ? QStringLiteral("CLIENT")
                                                             : QStringLiteral("PATIENT"));
    // HandleLine takes an open m_history as the sign that billing log entries are wanted, so it
    // must stay null when the option is off.
    if (!o.LedgerMode && o.CreateBillingLog)
        m_history = OpenTableCopy(*data.BillHistory, QStringLiteral("INVOICE"));
}

void TStatementPrintRun::CloseTables()
{
    m_history.reset();
    for (auto *copy : {&Run.TableClient, &Run.TablePatient, &Run.TableGuarClient,
                       &Run.TableGuarPatient, &Run.TablePrimary, &Run.TableSecondary,
                       &Run.TableTertiary, &Run.TableInvoice, &Run.TableTran, &Run.TableAppt})
        copy->reset();
    // These are plain pointers that own nothing; they are cleared together with the copies so that
    // neither can outlive a table it points to.
    Run.AccountTable = Run.GuarantorTable = nullptr;
}

bool TStatementPrintRun::TextFile() const
{
    return Run.Report && Run.Report->TextFileMode;
}

int TStatementPrintRun::RoomLeft() const
{
    // BottomLimit is measured on the page, Row from TopOrigin. With a limit of 720, an origin of
    // 36 and a row of 600, 84 are left. Needs a report, unlike TextFile, which answers false
    // without one.
    const TStatement &report = *Run.Report;
    return report.BottomLimit - report.TopOrigin - report.Row;
}

void TStatementPrintRun::Section(const char *key)
{
    Interpreter.PrintSection(QLatin1String(key));
}

int TStatementPrintRun::AgingPeriod(const QDate &effective, const QDate &agingDate)
{
    // A line without a valid date is counted from the end of 1899 and so lands in period 5 at any
    // present-day effective date. Otherwise 29 days give period 1, 30 give 2 and 120 give 5; a
    // date after the effective date gives a negative count and period 1.
    const qint64 days = agingDate.isValid() ? agingDate.daysTo(effective)
                                            : QDate(1899, 12, 30).daysTo(effective);
    if (days > 119)
        return 5;
    if (days > 89)
        return 4;
    if (days > 59)
        return 3;
    if (days > 29)
        return 2;
    return 1;
}

void TStatementPrintRun::ApplyCredits(TAgingBuckets &aging, const TMoney &payments)
{
    // Payments are held as negative amounts, so the sign is turned to get the credit. Example:
    // periods 1 to 5 hold 50, 0, 30, 0, 20 and payments are -60. Period 5 takes 20, period 3 takes
    // 30, and the last 10 bring period 1 down to 40.
    TMoney credit = -payments;
    for (int period = 5; period >= 1; --period) {
        TMoney &amount = aging[period - 1];
        // A period that is itself below zero is a credit too: it is added to the credit and
        // emptied first, so that it can pay off other periods.
        if (amount.Units() < 0) {
            credit -= amount;
            amount = TMoney();
        }
    }
    for (int period = 5; period >= 2 && AboveTolerance(credit); --period) {
        TMoney &amount = aging[period - 1];
        if (!AboveTolerance(amount))
            continue;
        // When amount and credit are equal the other branch runs, which brings both to zero and
        // ends the loop.
        if (amount > credit) {
            amount -= credit;
            credit = TMoney();
        } else {
            credit -= amount;
            amount = TMoney();
        }
    }
    // The remainder goes to period 1 without a look at what is there, so an overpaid account ends
    // with a negative period 1 and the sum of the periods stays right.
    if (AboveTolerance(credit))
        aging[0] -= credit;
}

void TStatementPrintRun::Print()
{
    m_cancelled = false;
    m_printed = 0;
    m_unbalanced.clear();
    const TStatementOptions &o = Run.Options;
    m_balanceForwardDate = o.BalanceForwardDate;
    Selection.SelectAccounts();
    ClearAgingBuckets(Run.ReportAging);
    Run.ReportCharges = Run.ReportPayments = TMoney();
    while (!Selection.AccountsEnd()) {
        // Asked between accounts, so a cancel never cuts a statement short. The run's totals still
        // print afterwards and cover the accounts done so far.
        if (Cancelled && Cancelled()) {
            m_cancelled = true;
            break;
        }
        PrintAccount();
        Selection.AdvanceAccount();
    }
    Section("[REPORTTOTALS");
    if (m_cancelled)
        Run.Report->PrintCancellation();
}

// Both passes of one account and, when it had lines, its statement's end.
void TStatementPrintRun::PrintAccount()
{
    const TStatementOptions &o = Run.Options;
    m_firstLinePending = true;
    Selection.ResetAccountTotals();
    // The totals are reset again after this check, so that nothing it may have added up reaches
    // the passes.
    if (!Selection.CheckAccountBalance())
        return;
    Selection.ResetAccountTotals();
    // Leaving here also keeps a held-back account out of the run's aging, charges and payments,
    // which are added at the end of this method.
    if (!AddsUp())
        return;
    m_balanceForwardPrinted = false;
    int pass = 0;
    // Without the balance-forward format the summing pass is skipped, and the cleared date makes
    // HandleLine treat each line as later than the cut-off.
    if (!o.BalanceForwardFormat) {
        pass = 1;
        m_balanceForwardDate = QDate();
    }
    for (; pass <= 1; ++pass) {
        Run.BillCharges = Run.BillPayments = TMoney();
        Run.PatientCharges = Run.PatientPayments = TMoney();
        m_detailCount = 0;
        Selection.SetLineRange();
        TTable &lines = *Run.TableTran;
        while (!lines.Eof()) {
            if (Selection.LineSelected())
                HandleLine(pass);
            // The table moves on before the subtotal test, because TestSubtotals compares the
            // group just printed with the line that follows it.
            lines.Next();
            if (pass == 1 && m_detailCount > 0)
                TestSubtotals();
        }
    }
    if (Run.DetailPrinted) {
        CloseStatement();
        ++m_printed;
    }
    // Once per account, after its last pass: the amounts of the balance-forward pass are
    // already in BillAging and must not count twice in the run's aging.
    AddAgingBuckets(Run.BillAging, Run.ReportAging);
    Run.ReportCharges += Run.Charges;
    Run.ReportPayments += Run.Payments;
}

bool TStatementPrintRun::AddsUp()
{
    // The comparison makes sense for whole accounts alone; a selection of some lines need not
    // match what the bills owe.
    if (!Selection.SelectsWholeAccounts())
        return true;
    TMoney lines, owed;
    Selection.AccountSums(lines, owed);
    // The sums stood the shared tables on other rows; the passes stand them again.
    Selection.ResetAccountTotals();
    // A difference in either direction counts. Lines of 120 against 100 owed put the account on
    // the unbalanced list, and its statement is not printed.
    if (qAbs((lines - owed).Units()) <= AmountTolerance)
        return true;
    TTable &account = *Run.AccountTable;
    const QString first = Text(account, "FIRSTNAME");
    const QString last = Text(account, "LASTNAME");
    m_unbalanced.append({Text(account, "CODE"),
                         first.isEmpty() ? last : last + QStringLiteral(", ") + first, lines, owed});
    return false;
}

QString TStatementPrintRun::UnbalancedText() const
{
    QStringList text;
    for (const TUnbalancedAccount &account : m_unbalanced)
        text << QStringLiteral("%1 %2: its lines add up to %3, its bills billed to the patient "
                               "to %4.")
                    .arg(account.Code, account.Name, MoneyText(account.Lines),
                         MoneyText(account.Owed));
    return text.join(u'\n');
}

QDate TStatementPrintRun::AgingDate()
{
    using TAgingFrom = TStatementOptions::TAgingFrom;
    TTable &line = *Run.TableTran;
    switch (Run.Options.AgingFrom) {
    case TAgingFrom::ServiceDate:
        return line.FieldByName(QStringLiteral("DATE")).AsDate();
    case TAgingFrom::ItemAgingDate:
        return line.FieldByName(QStringLiteral("AGE_DATE")).AsDate();
    case TAgingFrom::BillBalanceForward:
    case TAgingFrom::BillOpenItem:
        break;
    }
    // Both bill choices use the date of the line's bill. Without a bill record the date is
    // invalid, which puts the line into the balance forward when a cut-off is set, and into the
    // oldest period.
    return Run.StandsOnRecord(Run.TableInvoice.get())
               ? Run.TableInvoice->FieldByName(QStringLiteral("DATE")).AsDate()
               : QDate();
}

// Both passes get the same selected lines, and the aging date decides which one counts a line.
// With a cut-off of 31 March, a line aged 31 March is added in pass 0 and one aged 1 April is
// printed and added in pass 1.
void TStatementPrintRun::HandleLine(int pass)
{
    const TStatementOptions &o = Run.Options;
    TStatement &report = *Run.Report;
    TTable &line = *Run.TableTran;
    TFileForm &data = *FileForm;
    // The page is started by the first selected line and not by PrintAccount, so an account
    // without such lines leaves no empty page.
    if (pass == 1 && m_firstLinePending) {
        m_firstLinePending = false;
        Run.PaymentList.clear();
        // AddLineToBillSums runs in both passes; emptying the sums here drops what pass 0
        // collected, so that no line counts twice.
        Run.BillSums.clear();
        if (Run.AccountPage != 0) {
            if (o.LedgerMode) {
                if (o.PageBreakBetweenPatients || RoomLeft() < 144)
                    report.NewPage();
                Section("[CLIENTNAME");
                if (!o.LedgerAgingOnly)
                    Section("[HEADINGS");
            } else {
                // Set back before the page change, because the page heading runs as part of it and
                // works on the same run state.
                Run.AccountPage = 0;
                report.NewPage();
            }
        } else if (o.LedgerMode && report.Page == 0) {
            report.PrintHeading();
        }
    }
    // Pass 0 is over by now, so the sum is complete. The absolute value lets a credit balance
    // print as well.
    if (pass == 1 && !m_balanceForwardPrinted
        && qAbs(Run.BalanceForward.Units()) >= AmountTolerance) {
        Section("[BALANCE");
        m_balanceForwardPrinted = true;
    }
    const QString patient = Text(line, "PATIENT");
    Run.SeekKey(data.Patient, {patient});
    // LineSelected stood the code and bill copies on the line's; the sums read them.
    Selection.AddLineToBillSums();
    // Set before the date is looked at, so an account whose lines all fall before the cut-off
    // still gets its closing sections.
    Run.DetailPrinted = true;
    // Kept for CloseStatement and PrintAppointments, which run when the line table has reached its
    // end and has no current record.
    m_lastPatient = patient;
    m_lastClient = Text(line, "CLIENT");
    if (!o.LedgerMode && m_history)
        WriteBillingLog();

    const QDate agingDate = AgingDate();
    const QString codeType =
        Run.StandsOnRecord(data.Code) ? Text(*data.Code, "CODE_TYPE").toUpper() : QString();
    const bool patientPayment = codeType == LineType::PatientPayment;
    const bool insurancePayment = codeType == LineType::InsurancePayment;
    const bool payment = IsPaymentType(codeType);
    const bool summarized = (patientPayment && o.SummarizePatientPayments)
                            || (insurancePayment && o.SummarizeInsurancePayments);
    const TMoney extended = line.FieldByName(QStringLiteral("EXTENDED")).AsMoney();
    // No cut-off date (or the format off) leaves every line after it.
    const bool afterCutOff = !m_balanceForwardDate.isValid()
                             || (agingDate.isValid() && agingDate > m_balanceForwardDate);

    if (pass == 1 && afterCutOff) {
        // The first counted line of a group names the group. TestSubtotals sets the count back to
        // 0 after a subtotal, so the next counted line does the same again.
        if (m_detailCount == 0) {
            m_groupPatient = patient;
            m_groupBill = line.FieldByName(QStringLiteral("INVOICE")).AsInteger();
        }
        ++m_detailCount;
        if (payment) {
            Run.CurrentPayments += extended;
            // A summarized payment has no detail line here and so stays out of the patient and
            // bill subtotals; it prints from PaymentList in CloseStatement.
            if (!summarized) {
                Run.PatientPayments += extended;
                Run.BillPayments += extended;
            }
        } else {
            Run.CurrentFees += extended;
            Run.PatientCharges += extended;
            Run.BillCharges += extended;
        }
        Run.SeekKey(data.Employee, {Text(line, "EMPLOYEE")});
        // The limit is drawn in for the detail section so that the lines stay inside the detail
        // area: an origin of 36 and a length of 400 give 436. It must be restored below, or the
        // totals would be held to the same area.
        const int bottom = report.BottomLimit;
        if (Run.DetailLength > 0 && !TextFile())
            report.BottomLimit = report.TopOrigin + Run.DetailLength;
        if (summarized)
            Selection.AddPaymentSummary(patientPayment);
        else if (!(o.LedgerMode && o.LedgerAgingOnly))
            Section("[BILLDETAIL");
        report.BottomLimit = bottom;
    }

    if ((pass == 0 && !afterCutOff) || (pass == 1 && afterCutOff)) {
        if (pass == 0)
            Run.BalanceForward += extended;
        const bool openItem = o.AgingFrom == TStatementOptions::TAgingFrom::BillOpenItem;
        // In open-item aging a payment takes the other branch and lowers the period of its own
        // bill: a charge of 100 and a payment of -40 on one bill leave 60 there. It then counts in
        // Charges, not Payments, so ApplyCredits does not take it off again.
        if (payment && !openItem) {
            if (pass == 1) {
                Run.Payments += extended;
                if (patientPayment)
                    Run.TotalPatientPayments += extended;
                else
                    Run.TotalInsurancePayments += extended;
            } else {
                // Kept apart from Payments, which covers the detail pass; CloseStatement adds the
                // two together for the credits.
                Run.BalanceForwardPayments += extended;
            }
        } else {
            if (pass == 1)
                Run.Charges += extended;
            const int period = AgingPeriod(Run.EffectiveDate.date(), agingDate);
            Run.BillAging[period - 1] += extended;
        }
    }
}

void TStatementPrintRun::WriteBillingLog()
{
    TTable &history = *m_history;
    TTable &line = *Run.TableTran;
    const qint64 bill = line.FieldByName(QStringLiteral("INVOICE")).AsInteger();
    const QDate today = Today();
    // Called for each handled line, but a bill gets one entry a day: the key of bill and date is
    // found from its second line on, also in a second run on the same day.
    if (history.FindKey({bill, today}))
        return;
    TTable &account = *Run.AccountTable;
    history.Append();
    history.FieldByName(QStringLiteral("INVOICE")).SetValue(bill);
    history.FieldByName(QStringLiteral("DATE")).SetValue(today);
    history.FieldByName(QStringLiteral("DESC"))
        .SetAsString(Text(account, "FIRSTNAME") + u' ' + Text(account, "LASTNAME"));
    history.FieldByName(QStringLiteral("BILL_CODE")).SetAsString(Text(line, "PATIENT"));
    history.FieldByName(QStringLiteral("BILL_TYPE")).SetAsString(QStringLiteral("0"));
    history.FieldByName(QStringLiteral("METHOD")).SetAsString(QStringLiteral("Patient Statement"));
    history.FieldByName(QStringLiteral("RPT_CODE")).SetAsString(Run.Options.FormCode);
    history.Post();
}

void TStatementPrintRun::TestSubtotals()
{
    const TStatementOptions &o = Run.Options;
    TTable &line = *Run.TableTran;
    // At the end there is no line to read, so each test below asks for the end before it touches a
    // field.
    const bool end = line.Eof();
    if (o.SubtotalByPatient && !m_groupPatient.isEmpty()
        && (end || Text(line, "PATIENT") != m_groupPatient)) {
        Section("[SUBTOTALHEADING");
        Section("[PATIENTSUBTOTAL");
        Run.PatientCharges = Run.PatientPayments = TMoney();
        m_groupPatient = end ? QString() : Text(line, "PATIENT");
        m_detailCount = 0;
    }
    if (o.SubtotalByBill
        && (end || line.FieldByName(QStringLiteral("INVOICE")).AsInteger() != m_groupBill)) {
        TTable *bill = Run.TableInvoice.get();
        const bool onBill = Run.SeekKey(bill, {m_groupBill});
        const std::array<TTable *, 3> companies{Run.TablePrimary.get(), Run.TableSecondary.get(),
                                                Run.TableTertiary.get()};
        for (int level = 0; level < 3; ++level) {
            const QString code =
                onBill ? bill->FieldByName(QStringLiteral("INS%1_CODE").arg(level + 1))
                             .AsString()
                             .trimmed()
                       : QString();
            // A missing company is set to no record, or the section would print the company of an
            // earlier bill.
            if (code.isEmpty())
                Run.SetNoRecord(companies[level], true);
            else
                Run.SeekKey(companies[level], {code});
        }
        Section("[SUBTOTALHEADING");
        Section("[BILLSUBTOTAL");
        Run.BillCharges = Run.BillPayments = TMoney();
        m_groupBill = end ? 0 : line.FieldByName(QStringLiteral("INVOICE")).AsInteger();
        m_detailCount = 0;
    }
    // A text file does not get the shortened limit of HandleLine; a full detail area is followed
    // by empty lines to the page end instead.
    if (TextFile() && Run.DetailLength > 0 && !end && Run.DetailPrinted) {
        TStatement &report = *Run.Report;
        if (report.Row >= report.TopOrigin + Run.DetailLength)
            FillDetailArea(true);
    }
}

// Empty lines in a text file: to the end of the page, or to the end of the detail area.
void TStatementPrintRun::FillDetailArea(bool wholePage)
{
    TStatement &report = *Run.Report;
    const int height = qMax<int>(1, report.DefaultLineHeight);
    const int page = report.Page;
    // A page change ends the filling, and the guard bounds it should the row not advance.
    for (int guard = 0; guard < 1000 && report.Page == page; ++guard) {
        if (wholePage) {
            if (report.Row + height >= report.BottomLimit - report.TopOrigin)
                break;
        } else if ((report.Row % 720) + height >= report.TopOrigin + Run.DetailLength) {
            break;
        }
        report.PrintText(2, 0, 0, 0, QString(), 0, 0);
        report.NewLine();
    }
}

void TStatementPrintRun::CloseStatement()
{
    const TStatementOptions &o = Run.Options;
    TStatement &report = *Run.Report;
    TFileForm &data = *FileForm;
    // Must come first: the overdue message and the total sections below depend on the aging after
    // credits.
    ApplyCredits(Run.BillAging, Run.Payments + Run.BalanceForwardPayments);

    const auto message = [&data](int n) {
        return data.Firm->FieldByName(QStringLiteral("MESSAGE%1").arg(n)).AsString();
    };
    // An account without anything overdue gets the general message, never the overdue
    // notice of the account printed before it.
    Run.DunningText = message(1);
    if (o.Dunning) {
        // The oldest period still owed picks the message: with 20 left in period 2 and 50 in
        // period 4, MESSAGE4 is used.
        for (int period = 5; period >= 1; --period) {
            if (AboveTolerance(Run.BillAging[period - 1])) {
                Run.DunningText = message(period);
                break;
            }
        }
    }

    const bool summaries = o.SummarizePatientPayments || o.SummarizeInsurancePayments;
    if (!Run.PaymentList.isEmpty() && summaries) {
        // The index lives in Run because the section is called with its name alone and has no
        // other way to know which payment is meant.
        for (Run.PaymentIndex = 0; Run.PaymentIndex < Run.PaymentList.size(); ++Run.PaymentIndex)
            Section("[PAYMENTDETAIL");
        Run.PaymentList.clear();
        Run.PaymentIndex = 0;
        Section("[SUBTOTALHEADING");
        if (o.SummarizePatientPayments)
            Section("[PATIENTPAYMENTTOTALS");
        if (o.SummarizeInsurancePayments)
            Section("[INSURANCEPAYMENTTOTALS");
    }
    Selection.SplitResponsibility();
    if (TextFile() && Run.DetailLength > 0)
        FillDetailArea(false);
    if (o.ShowResponsibility) {
        if (!summaries)
            Section("[SUBTOTALHEADING");
        Section("[INSURANCERESPONSIBILITY");
    }
    if (o.LedgerMode) {
        if (RoomLeft() < 72 && !TextFile())
            report.NewPage();
        Section(o.LedgerOnly ? "[LEDGERTOTAL" : "[AGINGTOTAL");
    } else {
        Section("[STATEMENTTOTAL");
    }
    if (Run.InsurancePaid)
        Section("[INSURANCEPAID");
    if (o.FutureAppointments)
        PrintAppointments();
    if (!o.LedgerMode)
        Section("[MESSAGES");
    if (TextFile() && Run.DetailLength > 0)
        FillDetailArea(true);
    // The appointments may have moved the shared patient table to another family member, so it is
    // put back before the documents print.
    Run.SeekKey(data.Patient, {m_lastPatient});
    if (PrintDocuments)
        PrintDocuments();
}

void TStatementPrintRun::PrintAppointments()
{
    const TStatementOptions &o = Run.Options;
    TFileForm &data = *FileForm;
    TTable &appointments = Run.ApptTable();
    const QString key = o.CombineFamily ? m_lastClient : m_lastPatient;
    // The key must fit the index that OpenTables chose by the same option. The range starts
    // tomorrow, so today's appointments are left out.
    appointments.SetRange({key, Today().addDays(1)}, {key, QDate(9999, 12, 31)});
    appointments.First();
    if (!appointments.Eof()) {
        Section("[APPOINTMENTHEADING");
        for (; !appointments.Eof(); appointments.Next()) {
            Run.SeekKey(data.Patient,
                        {o.CombineFamily ? Text(appointments, "PATIENT") : m_lastPatient});
            Run.SeekKey(data.Code, {Text(appointments, "PROCEDURE")});
            Section("[APPOINTMENTDETAIL");
        }
    }
    appointments.CancelRange();
}
