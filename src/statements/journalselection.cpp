#include "statements/journalselection.h"

#include "data/engine/errors.h"
#include "data/engine/field.h"
#include "data/engine/query.h"
#include "data/engine/sqldriver.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/ledgerlinetypes.h"
#include "data/optionset.h"
#include "data/tableservices.h"
#include "reports/comparenumbers.h"
#include "reports/recordfilter.h"

#include <QVariantList>

namespace {

constexpr int ProviderTotalsPosition = 70; // to 74: the five boxes; 75 sort, 76 insurance
constexpr int SortPosition = 75;
constexpr int InsurancePosition = 76;

QString Trimmed(const TField &field)
{
    return field.AsString().trimmed();
}

// Bounds of the guarantor and patient ranges as the selection compares them: exact text,
// a To left empty running up to "z".
bool InTextBounds(const QString &value, const QString &from, const QString &to)
{
    return QString::compare(value, from) >= 0 && QString::compare(value, to) <= 0;
}

// A memo is tested as text, like a character field.
bool MemoPasses(const QString &text, int op, const QString &value)
{
    if (op == 5)
        return ContainsWholeWord(text, value);
    return CompareTexts(op, text.trimmed().toUpper(), value);
}

} // namespace

TComparativePeriods ComparativePeriods(const QDate &effectiveDate)
{
    TComparativePeriods p;
    p.EffectiveDate = effectiveDate;
    const int year = effectiveDate.year();
    p.YearStart = QDate(year, 1, 1);
    p.MonthStart = QDate(year, effectiveDate.month(), 1);
    p.MonthEnd = p.MonthStart.addMonths(1).addDays(-1);
    const int firstMonth = (effectiveDate.month() - 1) / 3 * 3 + 1;
    p.QuarterStart = QDate(year, firstMonth, 1);
    p.QuarterEnd = p.QuarterStart.addMonths(3).addDays(-1);
    p.QuarterEnd = qMin(p.QuarterEnd, effectiveDate);
    p.MonthEnd = qMin(p.MonthEnd, effectiveDate);
    return p;
}

bool IsBillNumberText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return true;
    bool ok = false;
    trimmed.toLongLong(&ok);
    return ok;
}

TJournalSelection::TJournalSelection(const TJournalOptions &options) : Options(options) {}

TJournalSelection::~TJournalSelection() = default;

int TJournalSelection::ReversedDateRange(const TJournalOptions &options)
{
    const std::pair<QDate, QDate> ranges[] = {{options.ServiceFrom, options.ServiceTo},
                                               {options.BillDateFrom, options.BillDateTo},
                                               {options.EntryFrom, options.EntryTo}};
    for (int n = 0; n < 3; ++n) {
        const auto &[from, to] = ranges[n];
        if (from.isValid() && to.isValid() && from > to)
            return n + 1;
    }
    return 0;
}

void TJournalSelection::CheckFilterRows() const
{
    TFileForm &files = *FileForm;
    for (const TStatementFilterRow &row : Options.Filters) {
        TTable *table = nullptr;
        switch (row.Source) {
        case TFilterSource::None:
            continue;
        case TFilterSource::Client:
            table = files.Contact;
            break;
        case TFilterSource::Patient:
            table = files.Patient;
            break;
        case TFilterSource::Billing:
            table = Options.ArchivedOnly ? files.ArchiveInvoice : files.Invoice;
            break;
        case TFilterSource::BillingDetail:
            table = Options.ArchivedOnly ? files.ArchiveTran : files.Tran;
            break;
        case TFilterSource::Employee:
            table = files.Employee;
            break;
        case TFilterSource::BillingCode:
            table = files.Code;
            break;
        }
        table->FieldByName(row.Field.trimmed()); // throws the unknown-field error
    }
}

void TJournalSelection::Open()
{
    TFileForm &files = *FileForm;
    const bool archive = Options.ArchivedOnly;
    TTable &lines = archive ? *files.ArchiveTran : *files.Tran;
    TTable &bills = archive ? *files.ArchiveInvoice : *files.Invoice;
    static const char *sortIndex[] = {"DATE3", "DATE1", "DATE", "DATE2"};
    const int sort = Options.Sort >= 0 && Options.Sort < 4 ? Options.Sort : 0;
    TableTran = OpenTableCopy(lines, QLatin1String(sortIndex[sort]));
    TableItems = OpenTableCopy(lines, QStringLiteral("ITEM"));
    TableInvoice = OpenTableCopy(bills, QStringLiteral("INVOICE"));
    TablePatient = OpenTableCopy(*files.Patient, QStringLiteral("CODE"));
    TableGuarantorPatient = OpenTableCopy(*files.Patient, QStringLiteral("CODE"));
    TableCode = OpenTableCopy(*files.Code, QStringLiteral("CODE"));
    TableEmployee = OpenTableCopy(*files.Employee, QStringLiteral("EMPLOYEE"));
    TableContact = OpenTableCopy(*files.Contact, QStringLiteral("CODE"));
    KeepRecords();

    AccountsReceivable = TMoney();
    if (Options.AccountsReceivable) {
        TablePatient->SetIndexName(QStringLiteral("BALANCE"));
        TablePatient->SetRange({true}, {true});
        for (TablePatient->First(); !TablePatient->Eof(); TablePatient->Next())
            AccountsReceivable += TablePatient->FieldByName(QStringLiteral("BALANCE")).AsMoney();
        TablePatient->CancelRange();
        TablePatient->SetIndexName(QStringLiteral("CODE"));
    }

    const bool guarantors = Options.Tag != jkInsurancePayments
                            && !(Options.ClientFrom.isEmpty() && Options.ClientTo.isEmpty());
    m_clientTo = guarantors && Options.ClientTo.isEmpty() ? QStringLiteral("z") : Options.ClientTo;
    m_patientTo = Options.PatientTo.isEmpty() && !Options.PatientFrom.isEmpty()
                      ? QStringLiteral("z")
                      : Options.PatientTo;
    m_useQuery = UsesQuery();
    if (m_useQuery)
        OpenQuery();
}

void TJournalSelection::KeepRecords()
{
    QStringList patient{"CODE",     "FEE_CODE",  "TYPE1",     "TYPE2",
                        "LASTNAME", "FIRSTNAME", "CLIENT",    "CLIENTTYPE"};
    QStringList code{"CODE",   "CODE_TYPE", "INVENTORY", "DESC",     "GL",
                     "GL_INV", "GL_COGS",   "AVG_COST",  "STD_COST", "GRAPH_CAT"};
    for (const TStatementFilterRow &row : Options.Filters) {
        if (row.Source == TFilterSource::Patient)
            patient << row.Field.trimmed();
        else if (row.Source == TFilterSource::BillingCode)
            code << row.Field.trimmed();
    }
    Patient = std::make_unique<TKeptRecords>(*TablePatient, patient);
    Code = std::make_unique<TKeptRecords>(*TableCode, code);
    // The billing codes are few: all of them in one statement.
    QStringList columns;
    for (const TFieldDef &def : Code->FieldDefs())
        columns << def.Name;
    TQuery codes(TableCode->Database());
    codes.SetSQL(QStringLiteral("select ") + columns.join(QStringLiteral(", "))
                 + QStringLiteral(" from ") + TableCode->SqlName());
    codes.Open();
    Code->Keep(codes, QStringLiteral("CODE"));
}

bool TJournalSelection::UsesQuery() const
{
    const TJournalOptions &o = Options;
    return o.ServiceFrom.isValid() || o.ServiceTo.isValid() || o.EntryFrom.isValid()
           || o.EntryTo.isValid() || o.BillDateFrom.isValid() || o.BillDateTo.isValid()
           || !o.FacilityFrom.isEmpty() || !o.FacilityTo.isEmpty() || !o.InsFrom.isEmpty()
           || !o.InsTo.isEmpty() || !o.DiagFrom.isEmpty() || !o.DiagTo.isEmpty();
}

void TJournalSelection::OpenQuery()
{
    const TJournalOptions &o = Options;
    QStringList conditions;
    QVariantList params;
    const auto bound = [&](const QString &field, const char *op, const QVariant &value) {
        conditions << field + u' ' + QLatin1String(op) + QStringLiteral(" ?");
        params << value;
    };
    const auto dateRange = [&](const QString &field, const QDate &from, const QDate &to) {
        if (from.isValid())
            bound(field, ">=", from);
        if (to.isValid())
            bound(field, "<=", to);
    };
    const auto textRange = [&](const QString &field, const QString &from, const QString &to) {
        if (!from.isEmpty())
            bound(field, ">=", from);
        if (!to.isEmpty())
            bound(field, "<=", to);
    };
    // Each numbered field in the range, any of them matching.
    const auto rangeGroup = [&](const char *format, int first, int last, const QString &from,
                                const QString &to) {
        QStringList any;
        for (int n = first; n <= last; ++n) {
            const QString field = QStringLiteral("inv.") + QString::asprintf(format, n);
            QStringList both;
            if (!from.isEmpty()) {
                both << field + QStringLiteral(" >= ?");
                params << from;
            }
            if (!to.isEmpty()) {
                both << field + QStringLiteral(" <= ?");
                params << to;
            }
            any << u'(' + both.join(QStringLiteral(" AND ")) + u')';
        }
        conditions << u'(' + any.join(QStringLiteral(" OR ")) + u')';
    };
    dateRange(QStringLiteral("tran.DATE"), o.ServiceFrom, o.ServiceTo);
    dateRange(QStringLiteral("tran.USER_DATE"), o.EntryFrom, o.EntryTo);
    dateRange(QStringLiteral("inv.DATE"), o.BillDateFrom, o.BillDateTo);
    textRange(QStringLiteral("inv.FACILITY"), o.FacilityFrom, o.FacilityTo);
    if (!o.InsFrom.isEmpty() || !o.InsTo.isEmpty()) {
        if (o.InsLevel >= 1 && o.InsLevel <= 3)
            textRange(QStringLiteral("inv.INS%1_CODE").arg(o.InsLevel), o.InsFrom, o.InsTo);
        else
            rangeGroup("INS%d_CODE", 1, 3, o.InsFrom, o.InsTo);
    }
    if (!o.DiagFrom.isEmpty() || !o.DiagTo.isEmpty())
        rangeGroup("DIAG%d", 1, 4, o.DiagFrom, o.DiagTo);

    static const char *order[] = {"tran.DATE, tran.NAME", "tran.DATE, tran.PATIENT",
                                  "tran.DATE, tran.CLIENT", "tran.DATE, tran.INVOICE"};
    const int sort = o.Sort >= 0 && o.Sort < 4 ? o.Sort : 0;
    m_query = std::make_unique<TQuery>(TableTran->Database());
    m_lineColumns.clear();
    // Both names are the catalogue's own; the query maps them and their fields to the
    // stored tables itself.
    // The fields the reports read of a line, and those the filter rows test; any other is
    // read from the table by the line's record number.
    QStringList lineFields{"ITEM", "CLIENT", "PATIENT", "NAME", "INVOICE", "DATE",
                           "EMPLOYEE", "USER_CODE", "CODE", "CODE_TYPE", "UNITS", "EXTENDED",
                           "DIAG", "NOTES"};
    for (const TStatementFilterRow &row : Options.Filters)
        if (row.Source == TFilterSource::BillingDetail)
            lineFields << row.Field.trimmed();
    QStringList lineColumns{QStringLiteral("tran.") + TSqlDriver::QuoteIdentifier(RecnoColumn)
                            + QStringLiteral(" as LINE_RECNO")};
    for (const QString &name : std::as_const(lineFields))
        if (TableTran->FieldIndex(name) >= 0 && !lineColumns.contains(QStringLiteral("tran.") + name))
            lineColumns << QStringLiteral("tran.") + name;
    m_query->SetSQL(QStringLiteral("select ") + lineColumns.join(QStringLiteral(", "))
                    + QStringLiteral(" from ") + TableTran->SqlName()
                    + QStringLiteral(" tran, ") + TableInvoice->SqlName()
                    + QStringLiteral(" inv where inv.INVOICE = tran.INVOICE and ")
                    + conditions.join(QStringLiteral(" AND ")) + QStringLiteral(" order by ")
                    + QLatin1String(order[sort]));
    m_query->SetParams(params);
    m_query->Open();

    // The lines' patients in one statement, as the lines would find them one by one. When
    // the lines outnumber the patients on file, every patient is read instead: one pass over
    // the patients costs less than a second pass over the lines to pick theirs.
    QStringList columns;
    for (const TFieldDef &def : Patient->FieldDefs())
        columns << QStringLiteral("pat.") + def.Name;
    TQuery onFile(TableTran->Database());
    onFile.SetSQL(QStringLiteral("select count(*) as N from ") + TablePatient->SqlName());
    onFile.Open();
    const bool everyPatient =
        m_query->RecordCount() >= onFile.FieldByName(QStringLiteral("N")).AsInteger();
    TQuery patients(TableTran->Database());
    if (everyPatient) {
        patients.SetSQL(QStringLiteral("select ") + columns.join(QStringLiteral(", "))
                        + QStringLiteral(" from ") + TablePatient->SqlName()
                        + QStringLiteral(" pat"));
    } else {
        patients.SetSQL(QStringLiteral("select distinct ") + columns.join(QStringLiteral(", "))
                        + QStringLiteral(" from ") + TableTran->SqlName()
                        + QStringLiteral(" tran, ") + TableInvoice->SqlName()
                        + QStringLiteral(" inv, ") + TablePatient->SqlName()
                        + QStringLiteral(" pat where inv.INVOICE = tran.INVOICE and pat.CODE = "
                                         "tran.PATIENT and ")
                        + conditions.join(QStringLiteral(" AND ")));
        patients.SetParams(params);
    }
    patients.Open();
    Patient->Keep(patients, QStringLiteral("CODE"));
}

// ---------------------------------------------------------------------------------------
// The walk

void TJournalSelection::First()
{
    if (m_useQuery)
        m_query->First();
    else
        TableTran->First();
    SkipFiltered();
}

void TJournalSelection::Next()
{
    if (m_useQuery)
        m_query->Next();
    else
        TableTran->Next();
    SkipFiltered();
}

bool TJournalSelection::Eof() const
{
    return m_useQuery ? m_query->Eof() : TableTran->Eof();
}

void TJournalSelection::SkipFiltered()
{
    while (!Eof() && !PassesLineFilter()) {
        if (m_useQuery)
            m_query->Next();
        else
            TableTran->Next();
    }
}

TField TJournalSelection::Line(const QString &name) const
{
    if (!m_useQuery)
        return TableTran->FieldByName(name);
    auto column = m_lineColumns.constFind(name);
    if (column == m_lineColumns.constEnd())
        column = m_lineColumns.insert(name, m_query->FieldIndex(name));
    if (*column >= 0)
        return m_query->Fields(*column);
    TableTran->GotoRecord(m_query->FieldByName(QStringLiteral("LINE_RECNO")).AsInteger());
    return TableTran->FieldByName(name);
}

QString TJournalSelection::LineText(const char *name) const
{
    return Trimmed(Line(QLatin1String(name)));
}

bool TJournalSelection::PassesLineFilter() const
{
    const TJournalOptions &o = Options;
    if (o.Tag != jkInsurancePayments && !(o.ClientFrom.isEmpty() && o.ClientTo.isEmpty())
        && !InTextBounds(LineText("CLIENT"), o.ClientFrom, m_clientTo))
        return false;
    if (!(o.PatientFrom.isEmpty() && o.PatientTo.isEmpty())
        && !InTextBounds(LineText("PATIENT"), o.PatientFrom, m_patientTo))
        return false;
    const QString provider = LineText("EMPLOYEE");
    if (!o.ProviderFrom.isEmpty() && QString::compare(provider, o.ProviderFrom) < 0)
        return false;
    if (!o.ProviderTo.isEmpty() && QString::compare(provider, o.ProviderTo) > 0)
        return false;
    const qint64 bill = Line(QStringLiteral("INVOICE")).AsInteger();
    if ((o.BillFrom > 0 && bill < o.BillFrom) || (o.BillTo > 0 && bill > o.BillTo))
        return false;
    if (o.Include == 1 || o.Include == 2) {
        const QString type = LineText("CODE_TYPE");
        return CountsAsJournalPayment(type) == (o.Include == 2);
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Per-line tests

bool TJournalSelection::SeekLinePatient()
{
    return Patient->Find(LineText("PATIENT"));
}

bool TJournalSelection::SeekBill()
{
    const qint64 bill = Line(QStringLiteral("INVOICE")).AsInteger();
    if (TableInvoice->HasRecord()
        && TableInvoice->FieldByName(QStringLiteral("INVOICE")).AsInteger() == bill)
        return true;
    return TableInvoice->FindKey({bill});
}

bool TJournalSelection::SeekCode()
{
    return Code->Find(LineText("CODE"));
}

bool TJournalSelection::SeekEmployee(const QString &code)
{
    return TableEmployee->FindKey({code});
}

bool TJournalSelection::RecordPassesTests()
{
    if (!SeekLinePatient())
        return false;
    // The patient filter hides a patient outside the fee schedules as if not on file.
    const TJournalOptions &o = Options;
    if (!TextInRange(Trimmed(Patient->FieldByName(QStringLiteral("FEE_CODE"))), o.FeeFrom,
                     o.FeeTo))
        return false;
    const bool ranges = InLineRanges();
    const bool ledger = InLedgerAccountRange();
    const bool types = InPatientTypeRanges();
    return ranges && ledger && types && RecordPassesFilters();
}

bool TJournalSelection::InLineRanges() const
{
    if (LineText("CODE_TYPE") == LineType::Deductible)
        return false;
    const TJournalOptions &o = Options;
    if (!TextInRange(LineText("USER_CODE"), o.EmployeeFrom, o.EmployeeTo)
        || !TextInRange(LineText("CODE"), o.CodeFrom, o.CodeTo))
        return false;
    const QString notes = o.Notes.trimmed().toUpper();
    return notes.isEmpty() || LineText("NOTES").toUpper().contains(notes);
}

bool TJournalSelection::InLedgerAccountRange()
{
    if (Options.GLFrom.isEmpty() && Options.GLTo.isEmpty())
        return true;
    if (!SeekCode())
        return false;
    return TextInRange(Trimmed(Code->FieldByName(QStringLiteral("GL"))), Options.GLFrom,
                       Options.GLTo);
}

bool TJournalSelection::InPatientTypeRanges() const
{
    const TJournalOptions &o = Options;
    return TextInRange(Trimmed(Patient->FieldByName(QStringLiteral("TYPE1"))), o.Type1From,
                       o.Type1To)
           && TextInRange(Trimmed(Patient->FieldByName(QStringLiteral("TYPE2"))),
                          o.Type2From, o.Type2To);
}

bool TJournalSelection::RecordPassesFilters()
{
    for (const TStatementFilterRow &row : Options.Filters)
        if (row.Source != TFilterSource::None && !RowPasses(row))
            return false;
    return true;
}

bool TJournalSelection::RowPasses(const TStatementFilterRow &row)
{
    const QString name = row.Field.trimmed();
    TField field;
    bool blank = false;
    switch (row.Source) {
    case TFilterSource::None:
        return true;
    case TFilterSource::Patient:
        field = Patient->FieldByName(name);
        break;
    case TFilterSource::BillingDetail:
        field = Line(name);
        break;
    case TFilterSource::Billing:
        blank = !SeekBill();
        field = TableInvoice->FieldByName(name);
        break;
    case TFilterSource::Employee:
        blank = !SeekEmployee(LineText("EMPLOYEE"));
        field = TableEmployee->FieldByName(name);
        break;
    case TFilterSource::BillingCode:
        blank = !SeekCode();
        field = Code->FieldByName(name);
        break;
    case TFilterSource::Client: {
        // The guarantor of the line's patient: a contact guarantor, or the patient record
        // of a guarantor who is a patient. A field only the contact file has reads empty.
        const QString client = Trimmed(Patient->FieldByName(QStringLiteral("CLIENT")));
        const bool contact =
            Trimmed(Patient->FieldByName(QStringLiteral("CLIENTTYPE"))) == u"G";
        TTable &holder = contact ? *TableContact : *TableGuarantorPatient;
        field = TableContact->FieldByName(name);
        blank = !holder.FindKey({client});
        if (!contact) {
            const TField own = holder.FindField(name);
            if (own.IsValid())
                field = own;
            else
                blank = true;
        }
        break;
    }
    }
    const TFieldKind kind = field.Def().Kind;
    if (kind == TFieldKind::Memo)
        return MemoPasses(blank ? QString() : field.AsString(), row.Op, row.Value);
    // A blank date is day 0 of the date count, 30 December: 1230 against a month and day.
    if (kind == TFieldKind::Date && (blank || field.IsNull()) && row.Value.size() < 6) {
        QString digits = row.Value;
        digits.remove(u'/').remove(u'-').remove(u'.');
        bool ok = false;
        const int monthDay = digits.toInt(&ok);
        return CompareNumbers(row.Op, 1230, ok ? monthDay : 0);
    }
    return FieldPassesFilter(field, row.Op, row.Value, blank);
}

QString TJournalSelection::PaidChargeCode(qint64 bill, qint64 item)
{
    TTable &items = *TableItems;
    items.CancelRange();
    items.SetRange({bill, item}, {bill, item});
    QString chargeCode;
    bool charge = false, insurance = false;
    for (items.First(); !items.Eof(); items.Next()) {
        const QString code = Trimmed(items.FieldByName(QStringLiteral("CODE")));
        if (!Code->Find(code))
            continue;
        const QString type = Trimmed(Code->FieldByName(QStringLiteral("CODE_TYPE")));
        if (type == LineType::Charge) {
            chargeCode = code;
            charge = true;
        } else if (type == LineType::InsurancePayment) {
            insurance = true;
        }
    }
    items.CancelRange();
    return charge && insurance ? chargeCode : QString();
}

// ---------------------------------------------------------------------------------------
// Practice options

TJournalPrintOptions LoadReportOptions()
{
    TPracticeOptionSet set;
    set.Load();
    TJournalPrintOptions o;
    o.ProviderTotals = set.GetFlag(ProviderTotalsPosition);
    o.AccountsReceivable = set.GetFlag(ProviderTotalsPosition + 1);
    o.PrintNotes = set.GetFlag(ProviderTotalsPosition + 2);
    o.PrintDiagnosis = set.GetFlag(ProviderTotalsPosition + 3);
    o.TotalsOnly = set.GetFlag(ProviderTotalsPosition + 4);
    o.Sort = set.GetDigit(SortPosition, 0);
    o.InsLevel = set.GetDigit(InsurancePosition, 0);
    return o;
}

void SaveReportOptions(const TJournalPrintOptions &options)
{
    if (!FileForm)
        return;
    TTable &firm = *FileForm->Firm;
    try {
        firm.Edit();
        TPracticeOptionSet set;
        set.Load();
        set.SetFlag(ProviderTotalsPosition, options.ProviderTotals);
        set.SetFlag(ProviderTotalsPosition + 1, options.AccountsReceivable);
        set.SetFlag(ProviderTotalsPosition + 2, options.PrintNotes);
        set.SetFlag(ProviderTotalsPosition + 3, options.PrintDiagnosis);
        set.SetFlag(ProviderTotalsPosition + 4, options.TotalsOnly);
        set.SetDigit(SortPosition, qMax(0, options.Sort));
        set.SetDigit(InsurancePosition, qMax(0, options.InsLevel));
        set.Save();
    } catch (const std::exception &) {
        try {
            firm.Cancel();
        } catch (const std::exception &) {
        }
    }
}
