/*
 * Walks the accounts of a statement or ledger run and decides which ledger lines belong to each.
 * SelectAccounts opens its own table copies and stands on the first account; AdvanceAccount steps
 * on, merging guarantors and patients into one order when families are combined. For an account,
 * SetLineRange narrows Run.TableTran and LineSelected tests the line that table stands on, leaving
 * the code and bill files on the records the line names. AddLineToBillSums relies on those
 * positions, and SplitResponsibility must follow it once the account's lines have been added.
 * Results and positions are kept in Run, so a pass over the lines moves tables that other methods
 * read.
 */
#include "statements/accountselection.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/ledgerlinetypes.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "reports/comparenumbers.h"
#include "statements/statementfilters.h"
#include "statements/statementprintrun.h"

namespace {

// Stands in for an empty upper bound on a code range, so a range with only a start runs on to the
// codes up to this one.
const QString kZzz = QStringLiteral("zzz");

// Credits and debits count alike, and the test is strict: an amount of exactly AmountTolerance is
// not zero.
bool IsZero(const TMoney &amount)
{
    return qAbs(amount.Units()) < AmountTolerance;
}

// The copy is returned unopened, so that SelectAccounts can choose its order and filter before
// opening it.
std::unique_ptr<TTable> Copy(TTable &source)
{
    auto copy = std::make_unique<TTable>();
    CloneTableSettings(*copy, source);
    return copy;
}

// Trimming keeps padding in a stored field from upsetting the comparisons of codes, names and
// types made throughout.
QString Text(TTable &table, const char *field)
{
    return table.FieldByName(QLatin1String(field)).AsString().trimmed();
}

TMoney Amount(TTable &table, const char *field)
{
    return table.FieldByName(QLatin1String(field)).AsMoney();
}

bool Flag(TTable &table, const char *field)
{
    return table.FieldByName(QLatin1String(field)).AsBoolean();
}

// The guarantor of a patient's row, positioned on one of the given copies of the address
// file and the patient file; null when the patient is their own or theirs is not on file.
TTable *FindGuarantor(TTable &patient, TTable *contacts, TTable *patients)
{
    // The lookup moves the table it is given, so the returned pointer stands for this patient only
    // until the next lookup on the same copy. Types other than G and P give null, as does a null
    // table.
    const QString type = Text(patient, "CLIENTTYPE").toUpper();
    TTable *guarantor = type == u"G" ? contacts : type == u"P" ? patients : nullptr;
    return guarantor && guarantor->FindKey({Text(patient, "CLIENT")}) ? guarantor : nullptr;
}

// The party takes statements by e-mail, and its number is whole to lock them with.
bool TakesEStatements(TTable &party)
{
    return Flag(party, "EMAIL_STMT") && Text(party, "SS").size() == 11;
}

} // namespace

TAccountSelection::TAccountSelection(TStatementRun &run) : Run(run)
{
}

// An empty bound is open and a given one is inclusive. The comparison is of whole texts, so an
// upper name of SMITH keeps SMITH but drops SMITHSON, and an upper ZIP of 12345 drops 12345-6789.
// Names are compared in capitals.
bool TAccountSelection::PassesRanges(TTable &table) const
{
    const TStatementOptions &o = Run.Options;
    const QString last = Text(table, "LASTNAME").toUpper();
    const QString zip = Text(table, "ZIP");
    if (!o.LastNameFrom.trimmed().isEmpty() && last < o.LastNameFrom.trimmed().toUpper())
        return false;
    if (!o.LastNameTo.trimmed().isEmpty() && last > o.LastNameTo.trimmed().toUpper())
        return false;
    if (!o.ZipFrom.trimmed().isEmpty() && zip < o.ZipFrom.trimmed())
        return false;
    if (!o.ZipTo.trimmed().isEmpty() && zip > o.ZipTo.trimmed())
        return false;
    return true;
}

// Runs inside the patient table's filter. It has its own pair of copies because a lookup moves
// them; using Run.TableGuarClient or Run.TableGuarPatient would move the record Run.GuarantorTable
// may point at.
bool TAccountSelection::PatientTakesEStatements(TTable &patient)
{
    TTable *guarantor = FindGuarantor(patient, m_partyContacts.get(), m_partyPatients.get());
    return TakesEStatements(guarantor ? *guarantor : patient);
}

// Sets order, filter and range on both account tables before standing on their first records. A
// code range overrides the sort asked for, and that change is written back to Run.Options, where
// SortKey reads it.
void TAccountSelection::SelectAccounts()
{
    TStatementOptions &o = Run.Options;
    TFileForm &data = *FileForm;
    const QString code = QStringLiteral("CODE");
    Run.TableClient = Copy(*data.Contact);
    Run.TableGuarClient = OpenTableCopy(*data.Contact, code);
    Run.TablePrimary = OpenTableCopy(*data.Contact, code);
    Run.TableSecondary = OpenTableCopy(*data.Contact, code);
    Run.TableTertiary = OpenTableCopy(*data.Contact, code);
    Run.TablePatient = Copy(*data.Patient);
    Run.TableGuarPatient = OpenTableCopy(*data.Patient, code);

    const auto orderOf = [&o] {
        return o.Sort == TStatementOptions::TSort::Zip    ? QStringLiteral("ZIP")
               : o.Sort == TStatementOptions::TSort::Name ? QStringLiteral("NAME")
                                                          : QStringLiteral("CODE");
    };
    TTable &clients = *Run.TableClient;
    TTable &patients = *Run.TablePatient;
    clients.SetIndexName(orderOf());
    patients.SetIndexName(orderOf());

    // Guarantors: the ranges and the e-statement test, in memory.
    clients.OnFilterRecord = [this](TTable &table) {
        // The options are read through Run each time a record is tested, so changing them while
        // the tables are open changes which records pass.
        return PassesRanges(table) && (!Run.Options.EStatementRun || TakesEStatements(table));
    };
    clients.Open();
    const QString guarantorFrom = o.GuarantorFrom.trimmed();
    const QString guarantorTo = o.GuarantorTo.trimmed();
    const bool guarantorRange = !guarantorFrom.isEmpty() || !guarantorTo.isEmpty();
    if (guarantorRange) {
        // The range is given in codes, so the table must be in CODE order when SetRange is called,
        // whatever sort was chosen.
        o.Sort = TStatementOptions::TSort::Code;
        clients.SetIndexName(QStringLiteral("CODE"));
        clients.SetRange({guarantorFrom}, {guarantorTo.isEmpty() ? kZzz : guarantorTo});
    }
    clients.SetFiltered(true);
    clients.First();

    // Patients: the same ranges; an e-statement run visits only the patients whose
    // statements go by e-mail, also when the family is not combined: a member's statement
    // is printed for the guarantor, whose flag decides.
    bool patientFilter = true;
    // When families are combined, only type S patients are accounts of their own. FindGuarantor
    // gives null for that type, so such a patient is also the guarantor.
    if (o.CombineFamily)
        patients.SetFilter(QStringLiteral("(CLIENTTYPE = 'S')"));
    // Copies left by an earlier selection are let go, so a run that is not for e-statements holds
    // none.
    m_partyContacts.reset();
    m_partyPatients.reset();
    if (o.EStatementRun) {
        // These must be open before the patient filter is first tested: without them FindGuarantor
        // returns null and the patient's own flag would decide instead of the guarantor's.
        m_partyContacts = OpenTableCopy(*data.Contact, code);
        m_partyPatients = OpenTableCopy(*data.Patient, code);
    }
    patients.OnFilterRecord = [this](TTable &table) {
        return PassesRanges(table)
               && (!Run.Options.EStatementRun || PatientTakesEStatements(table));
    };
    patients.Open();
    const QString patientFrom = o.PatientFrom.trimmed();
    const QString patientTo = o.PatientTo.trimmed();
    if (!patientFrom.isEmpty() || !patientTo.isEmpty()) {
        // One patient asked for by code is printed whatever the other ranges say.
        if (patientFrom == patientTo)
            patientFilter = false;
        // A patient range takes precedence over a guarantor range for this table; the guarantor
        // range then narrows the guarantors alone.
        o.Sort = TStatementOptions::TSort::Code;
        patients.SetIndexName(QStringLiteral("CODE"));
        patients.SetRange({patientFrom}, {patientTo.isEmpty() ? kZzz : patientTo});
    } else if (guarantorRange) {
        o.Sort = TStatementOptions::TSort::Code;
        // With no patient range, the guarantor range is applied to the patients through their
        // CLIENT code, so the patients visited are those whose guarantor code lies within it.
        patients.SetIndexName(QStringLiteral("CLIENT"));
        patients.SetRange({guarantorFrom}, {guarantorTo.isEmpty() ? kZzz : guarantorTo});
    }
    patients.SetFiltered(patientFilter);
    patients.First();
    // Only chooses between the records both tables already stand on. AdvanceAccount here would
    // step past the first account.
    NextAccount();
}

// Gives the text by which NextAccount merges the two tables. The padding matters for names:
// unpadded, LEE ZOE would read LEEZOE and sort after LEEDSANN, while with LEE filled to 30
// characters its blank sorts before the D of LEEDS. Longer names are cut to 30, so the first name
// starts at the same place.
QString TAccountSelection::SortKey(TTable &table) const
{
    switch (Run.Options.Sort) {
    case TStatementOptions::TSort::Zip:
        return Text(table, "ZIP").toUpper();
    case TStatementOptions::TSort::Name:
        // Left-aligned, as the lists' NAME orders are, so the merge keeps alphabetical order.
        return Text(table, "LASTNAME").toUpper().leftJustified(30, u' ', true)
               + Text(table, "FIRSTNAME").toUpper().leftJustified(30, u' ', true);
    case TStatementOptions::TSort::Code:
        break;
    }
    return Text(table, "CODE").toUpper();
}

// Guarantors still unread count only when families are combined, since otherwise the patient table
// alone is walked. Before SelectAccounts has made the tables, the answer is that there are no
// accounts.
bool TAccountSelection::AccountsEnd() const
{
    if (!Run.TablePatient)
        return true;
    if (!Run.Options.CombineFamily)
        return Run.TablePatient->Eof();
    return Run.TablePatient->Eof() && Run.TableClient->Eof();
}

// One step of a merge: it points Run.AccountTable at the table whose current record comes first
// and moves neither account table. When one table has run out the other is taken, and on equal
// keys the guarantor goes first.
void TAccountSelection::NextAccount()
{
    TTable *patients = Run.TablePatient.get();
    TTable *clients = Run.TableClient.get();
    if (!Run.Options.CombineFamily) {
        Run.AccountTable = patients;
    } else if (patients->Eof()) {
        Run.AccountTable = clients;
    } else if (clients->Eof()) {
        Run.AccountTable = patients;
    } else {
        Run.AccountTable = SortKey(*patients) < SortKey(*clients) ? patients : clients;
    }
    // The account is its own guarantor unless a lookup below finds another record. A guarantor's
    // account, or a patient table at its end, needs no lookup.
    Run.GuarantorTable = Run.AccountTable;
    if (Run.AccountTable != patients || patients->Eof())
        return;
    if (TTable *guarantor =
            FindGuarantor(*patients, Run.TableGuarClient.get(), Run.TableGuarPatient.get()))
        Run.GuarantorTable = guarantor;
}

// Moves only the table the current account came from; the other keeps its record waiting. With
// patients at B and D and a guarantor at C, B is followed by C, then D. Returns false once no
// account is left.
bool TAccountSelection::AdvanceAccount()
{
    if (Run.AccountTable && !Run.AccountTable->Eof())
        Run.AccountTable->Next();
    NextAccount();
    return !AccountsEnd();
}

// Compares table pointers, not records. It tells SetLineRange which field holds the account's
// code: CODE for a guarantor, CLIENT for a patient.
bool TAccountSelection::IsGuarantorAccount() const
{
    return Run.AccountTable && Run.AccountTable == Run.TableClient.get();
}

// Narrows the ledger lines to the guarantor's code and stands on the first of them. For a single
// patient this still takes in the rest of the family, whose lines LineSelected drops. A later pass
// over the same account must call this again, as the loops here run the table to its end.
void TAccountSelection::SetLineRange()
{
    const TStatementOptions &o = Run.Options;
    // An empty or non-numeric bound converts to 0, which the filter below treats as no bound: from
    // 100 with no upper bound keeps bill 100 and every higher number.
    BillFrom = o.BillFrom.trimmed().toLongLong();
    BillTo = o.BillTo.trimmed().toLongLong();
    TTable &lines = *Run.TableTran;
    // The range and bill filter of the account before are still in force and must go before new
    // ones are set.
    lines.CancelRange();
    lines.SetFiltered(false);
    lines.OnFilterRecord = nullptr;
    const QString account = Text(*Run.AccountTable, IsGuarantorAccount() ? "CODE" : "CLIENT");
    const QDate lastDay = o.ServiceTo.isValid() ? o.ServiceTo : QDate(9999, 12, 31);
    QVariantList end{account};
    // The end key needs a high value for each field between the account and the date: text in
    // CLIENT2 order or when subtotalling by patient, otherwise a number, and a second number under
    // CLIENT4. The date bounds themselves are tested line by line in LineSelected.
    if (lines.IndexName().toUpper() == u"CLIENT2" || o.SubtotalByPatient)
        end << QStringLiteral("zzzzzzzzzz");
    else
        end << qint64(999999999);
    if (lines.IndexName().toUpper() == u"CLIENT4")
        end << qint64(99999999999);
    end << lastDay;
    lines.SetRange({account}, end);
    if (BillFrom > 0 || BillTo > 0) {
        lines.OnFilterRecord = [this](TTable &table) {
            const qint64 bill = table.FieldByName(QStringLiteral("INVOICE")).AsInteger();
            return (BillFrom <= 0 || bill >= BillFrom) && (BillTo <= 0 || bill <= BillTo);
        };
        lines.SetFiltered(true);
    }
    lines.First();
}

// Tests run in order and the first failure ends them, so the code, bill and employee files are
// sure to have been looked up for this line only when the result is true. The lookups come before
// RecordMatches, which is given the whole run.
bool TAccountSelection::LineSelected()
{
    const TStatementOptions &o = Run.Options;
    TFileForm &data = *FileForm;
    TTable &line = *Run.TableTran;
    const QString patientCode = Text(line, "PATIENT");
    const bool statement = !o.LedgerMode;
    // 1.
    if (o.LedgerMode && Text(line, "CODE_TYPE").toUpper() == LineType::Deductible)
        return false;
    // 2.
    if (!o.CombineFamily && patientCode != Text(*Run.AccountTable, "CODE"))
        return false;
    // 3.
    if (statement && (Flag(line, "BILL_INS") || Flag(line, "BILL_NEVER")))
        return false;
    // 4.
    const QDate date = line.FieldByName(QStringLiteral("DATE")).AsDate();
    // A line without a date fails a lower date bound but passes an upper one.
    if (o.ServiceFrom.isValid() && (!date.isValid() || date < o.ServiceFrom))
        return false;
    if (o.ServiceTo.isValid() && date.isValid() && date > o.ServiceTo)
        return false;
    // 5.
    const bool patientFound = Run.SeekKey(data.Patient, {patientCode});
    // For a patient not on file the types are left empty, so the record found for an earlier line
    // is not read by mistake.
    const QString type1 = patientFound ? Text(*data.Patient, "TYPE1") : QString();
    const QString type2 = patientFound ? Text(*data.Patient, "TYPE2") : QString();
    if (!TextInRange(type1, o.Type1From, o.Type1To) || !TextInRange(type2, o.Type2From, o.Type2To))
        return false;
    // 6.
    if (!TextInRange(patientCode, o.PatientFrom, o.PatientTo))
        return false;
    // 7.
    Run.SeekKey(data.Code, {Text(line, "CODE")});
    // This type comes from the code file, unlike the first test, which reads the line's own
    // CODE_TYPE.
    const QString codeType =
        Run.StandsOnRecord(data.Code) ? Text(*data.Code, "CODE_TYPE").toUpper() : QString();
    if (statement && StatementSkipsWhenZero(codeType) && IsZero(Amount(line, "EXTENDED")))
        return false;
    using TPayments = TStatementOptions::TPayments;
    // Each payment choice works by dropping the other kind: IncludeInsurance drops patient
    // payments, IncludePatient drops insurance payments, and ExcludeAll drops both.
    if ((o.Payments == TPayments::IncludeInsurance || o.Payments == TPayments::ExcludeAll)
        && codeType == LineType::PatientPayment)
        return false;
    if ((o.Payments == TPayments::IncludePatient || o.Payments == TPayments::ExcludeAll)
        && codeType == LineType::InsurancePayment)
        return false;
    // 8.
    TTable &bill = *Run.TableInvoice;
    const bool billFound =
        Run.SeekKey(&bill, {line.FieldByName(QStringLiteral("INVOICE")).AsInteger()});
    const QString provider = billFound ? Text(bill, "EMPLOYEE") : QString();
    if (!TextInRange(provider, o.ProviderFrom, o.ProviderTo))
        return false;
    // 9.
    const bool paid = !billFound || IsZero(Amount(bill, "BALANCE"));
    // A line whose bill is not on file counts as paid: a ledger keeps it only when paid bills are
    // included, and a statement leaves it out.
    if (o.LedgerMode) {
        if (!o.IncludePaidBills && paid)
            return false;
    } else if (!billFound || !BillOnStatement(bill)) {
        return false;
    }
    // 10.
    Run.SeekKey(data.Employee, {Text(line, "EMPLOYEE")});
    // 11.
    return RecordMatches(Run);
}

// The table must already stand on the bill. BILL_PAT is required whatever the bill choice; after
// that an unpaid bill passes without its date being read.
bool TAccountSelection::BillOnStatement(TTable &bill) const
{
    const TStatementOptions &o = Run.Options;
    if (!Flag(bill, "BILL_PAT"))
        return false;
    const bool paid = IsZero(Amount(bill, "BALANCE"));
    using TBills = TStatementOptions::TBills;
    if (o.Bills == TBills::UnpaidOnly && paid)
        return false;
    if (o.Bills == TBills::UnpaidPlusCurrent && paid) {
        // "Current" is the first aging period, counted from the run's effective date.
        const QDate billDate = bill.FieldByName(QStringLiteral("DATE")).AsDate();
        const QDate effective = Run.EffectiveDate.isValid() ? Run.EffectiveDate.date() : Today();
        // A paid bill without a date cannot be placed in an aging period, so it is not current.
        if (!billDate.isValid() || TStatementPrintRun::AgingPeriod(effective, billDate) != 1)
            return false;
    }
    return true;
}

// Adds the current line to its bill's running sum, split between insurance and patient. Call it
// right after LineSelected returns true, since it reads the code and bill records that call found.
// Lines of one bill share the remaining deductible, so their order affects the split.
void TAccountSelection::AddLineToBillSums()
{
    TTable &line = *Run.TableTran;
    TTable &bill = *Run.TableInvoice;
    const qint64 number = line.FieldByName(QStringLiteral("INVOICE")).AsInteger();
    qsizetype at = 0;
    while (at < Run.BillSums.size() && Run.BillSums.at(at).BillNumber != number)
        ++at;
    if (at == Run.BillSums.size()) {
        TBillSum sum;
        sum.BillNumber = number;
        // The bill's flags and totals are read once, on its first line. Without a bill record the
        // new sum keeps its initial values.
        if (Run.StandsOnRecord(&bill)) {
            bool anyBilled = false;
            bool allPaid = true;
            for (int level = 1; level <= 3; ++level) {
                const auto flag = [&bill, level](const char *suffix) {
                    return bill.FieldByName(QStringLiteral("INS%1_").arg(level)
                                            + QLatin1String(suffix))
                        .AsBoolean();
                };
                const bool billed = flag("BILL");
                const bool paid = flag("PAID");
                // Levels that were not billed are ignored. With level 1 billed and paid and level
                // 2 billed but unpaid, the bill is pending and not settled; with no level billed
                // it is neither.
                if (billed) {
                    anyBilled = true;
                    allPaid = allPaid && paid;
                    sum.InsurancePending = sum.InsurancePending || !paid;
                }
            }
            sum.InsuranceSettled = anyBilled && allPaid;
            sum.ChargesAndTax = Amount(bill, "CHARGES") + Amount(bill, "TAX");
            sum.PaymentsTotal = Amount(bill, "PAYMENTS");
            sum.DeductibleLeft = Amount(bill, "DEDUCTIBLE");
        }
        Run.BillSums.append(sum);
    }
    // Taken after the append, which may move the list's elements and would leave an earlier
    // reference dangling.
    TBillSum &sum = Run.BillSums[at];

    QString type = Run.StandsOnRecord(FileForm->Code) ? Text(*FileForm->Code, "CODE_TYPE").toUpper()
                                                      : QString();
    // A charge billed to the patient changes type here, so it is not divided by PAT_RESP below.
    if (type == LineType::Charge && Flag(line, "BILL_PAT"))
        type = LineType::PatientCharge.toString();
    const TMoney extended = Amount(line, "EXTENDED");
    TMoney insurance, patient;
    // A charge of 100 with PAT_RESP 20 gives insurance 80 and patient 20. A deductible line of 50
    // takes 50 from insurance and adds it to the patient, leaving the bill's total unchanged.
    if (type == LineType::Charge) {
        patient = Amount(line, "PAT_RESP");
        insurance = extended - patient;
    } else if (FallsToInsurance(type)) {
        insurance = extended;
    } else if (type == LineType::Deductible) {
        insurance = -extended;
        patient = extended;
    } else {
        patient = extended;
    }
    // The deductible left moves insurance money to the patient. For a line of 100 with patient
    // part 20: 150 left makes all 100 the patient's and leaves 50; 60 left makes the patient's
    // part 60 and insurance 40; 10 left is already covered by the 20, so the split stands. The
    // last two use the deductible up.
    if (Flag(line, "DEDUCT") && insurance.Units() > AmountTolerance
        && sum.DeductibleLeft.Units() > AmountTolerance) {
        if (sum.DeductibleLeft > extended) {
            sum.DeductibleLeft -= extended;
            insurance = TMoney();
            patient = extended;
        } else if (sum.DeductibleLeft > patient) {
            patient = sum.DeductibleLeft;
            insurance = extended - patient;
            sum.DeductibleLeft = TMoney();
        } else {
            sum.DeductibleLeft = TMoney();
        }
    }
    sum.InsurancePart += insurance;
    sum.PatientPart += patient;
}

// Turns the bill sums into the account's totals, which start again from zero, so a second call on
// the same sums gives the same result. With no bills, InsurancePaid stays true; one bill that is
// not settled, even one never billed to insurance, makes it false.
void TAccountSelection::SplitResponsibility()
{
    Run.InsurancePaid = true;
    Run.PatientResponsibility = TMoney();
    Run.InsuranceResponsibility = TMoney();
    for (TBillSum &sum : Run.BillSums) {
        // With no insurance payment awaited, whatever was put down to insurance falls to the
        // patient.
        if (!sum.InsurancePending || sum.InsuranceSettled) {
            sum.PatientPart += sum.InsurancePart;
            sum.InsurancePart = TMoney();
        } else {
            if (sum.InsurancePart.Units() < AmountTolerance)
                sum.InsurancePart = TMoney();
            // While insurance is pending, the patient's part is worked out from the bill's own
            // totals, not the lines added: charges and tax of 100, payments of -30 and an
            // insurance part of 50 leave 20.
            sum.PatientPart = sum.ChargesAndTax + sum.PaymentsTotal - sum.InsurancePart;
        }
        Run.InsuranceResponsibility += sum.InsurancePart;
        Run.PatientResponsibility += sum.PatientPart;
        if (!sum.InsuranceSettled)
            Run.InsurancePaid = false;
    }
}

// Payments with the same date and code become one entry: 40 and 25 on one day under one code show
// as 65. Entries stay in the order in which they first appeared.
void TAccountSelection::AddPaymentSummary(bool patientPayment)
{
    Q_UNUSED(patientPayment); // patient and insurance payments share one list
    TTable &line = *Run.TableTran;
    const QDate date = line.FieldByName(QStringLiteral("DATE")).AsDate();
    const QString code = Text(line, "CODE");
    const TMoney amount = Amount(line, "AMOUNT");
    const TDecimal units = line.FieldByName(QStringLiteral("UNITS")).AsDecimal();
    const TMoney extended = Amount(line, "EXTENDED");
    for (TPaymentEntry &entry : Run.PaymentList) {
        if (entry.Date == date && entry.Code == code) {
            entry.Amount += amount;
            entry.Units = entry.Units + units;
            entry.Extended += extended;
            return;
        }
    }
    Run.PaymentList.append({date, code, amount, units, extended});
}

// Must run between accounts and before lines are added again: AddLineToBillSums and
// AddPaymentSummary add to what is there, so leftovers would be counted twice.
void TAccountSelection::ResetAccountTotals()
{
    Run.Charges = Run.Payments = TMoney();
    Run.BalanceForward = Run.BalanceForwardPayments = TMoney();
    ClearAgingBuckets(Run.BillAging);
    Run.PatientCharges = Run.PatientPayments = TMoney();
    Run.TotalPatientPayments = Run.TotalInsurancePayments = TMoney();
    // The current-detail values print the account's own lines, not those of earlier
    // statements of the run.
    Run.CurrentFees = Run.CurrentPayments = TMoney();
    Run.DetailPrinted = false;
    Run.PaymentList.clear();
    Run.BillSums.clear();
}

// Tells whether the account reaches the run's minimums. With neither set it passes without reading
// a line; otherwise the selected lines are added into Run.BillSums, which this method does not
// clear first.
bool TAccountSelection::CheckAccountBalance()
{
    if (Run.MinimumBalance.IsZero() && Run.MinimumPatientOwed.IsZero())
        return true;
    const TMoney balance = Run.Options.CombineFamily ? Amount(*Run.GuarantorTable, "FAMILY_BAL")
                                                     : Amount(*Run.AccountTable, "BALANCE");
    // The balance on file is tested first, so an account that is too low is dropped without
    // reading its lines: a patient minimum of 50 against a balance of 40 ends here.
    if (Run.MinimumPatientOwed > balance)
        return false;
    TMoney sum;
    SetLineRange();
    for (TTable &lines = *Run.TableTran; !lines.Eof(); lines.Next()) {
        if (!LineSelected())
            continue;
        AddLineToBillSums();
        sum += Amount(lines, "EXTENDED");
    }
    SplitResponsibility();
    // Falling short by no more than AmountTolerance still passes.
    if (!Run.MinimumPatientOwed.IsZero()
        && (Run.MinimumPatientOwed - Run.PatientResponsibility).Units() > AmountTolerance)
        return false;
    if (!Run.MinimumBalance.IsZero() && (Run.MinimumBalance - sum).Units() > AmountTolerance)
        return false;
    return true;
}

// True when no option, range or filter row narrows the lines within an account. Name, ZIP and
// guarantor ranges are not tested, because they choose accounts rather than lines.
bool TAccountSelection::SelectsWholeAccounts() const
{
    const TStatementOptions &o = Run.Options;
    if (o.LedgerMode || o.EstimateMode || o.Payments != TStatementOptions::TPayments::IncludeAll)
        return false;
    if (o.ServiceFrom.isValid() || o.ServiceTo.isValid())
        return false;
    for (const QString *range : {&o.BillFrom, &o.BillTo, &o.ProviderFrom, &o.ProviderTo,
                                 &o.Type1From, &o.Type1To, &o.Type2From, &o.Type2To})
        if (!range->trimmed().isEmpty())
            return false;
    // A patient range picks the accounts; it cuts lines only out of a family's statement.
    if (o.CombineFamily && (!o.PatientFrom.trimmed().isEmpty() || !o.PatientTo.trimmed().isEmpty()))
        return false;
    for (const TStatementFilterRow &row : Run.Filters)
        if (row.Source != TFilterSource::None)
            return false;
    return true;
}

// Totals the account twice in one pass: billed takes the lines whose bill goes on a statement, and
// lines takes those LineSelected accepts. On a statement bill with lines of 100 and 20, the second
// marked BILL_INS, billed is 120 and lines is 100.
void TAccountSelection::AccountSums(TMoney &lines, TMoney &billed)
{
    lines = billed = TMoney();
    const QString account = Text(*Run.AccountTable, "CODE");
    TTable &bill = *Run.TableInvoice;
    SetLineRange();
    for (TTable &line = *Run.TableTran; !line.Eof(); line.Next()) {
        if (!Run.Options.CombineFamily && Text(line, "PATIENT") != account)
            continue;
        // The bill is looked up here because LineSelected may return before reaching its own
        // lookup, leaving the table on another line's bill.
        if (Run.SeekKey(&bill, {line.FieldByName(QStringLiteral("INVOICE")).AsInteger()})
            && BillOnStatement(bill))
            billed += Amount(line, "EXTENDED");
        if (LineSelected())
            lines += Amount(line, "EXTENDED");
    }
}
