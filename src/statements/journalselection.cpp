/*
 * Walks the transaction lines of one journal run and decides which of them take part. Open builds
 * the run's own cursors, caches and key range and has to come before First. First and Next then
 * move through lines read a chunk at a time: ReadChunk drops those failing the bill and date
 * ranges, and PassesLineFilter skips those outside the ranges tested on the line itself. Patient,
 * code and filter row tests wait for RecordPassesTests, which the caller runs on the current line.
 * Both row readers are shared state, so helpers that move them must leave them cleared or on the
 * current row. The end loads and saves the print options.
 */
#include "statements/journalselection.h"

#include "data/engine/errors.h"
#include "data/engine/field.h"
#include "data/engine/query.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/ledgerlinetypes.h"
#include "data/optionset.h"
#include "data/tableservices.h"
#include "reports/comparenumbers.h"
#include "reports/recordfilter.h"

#include <QSet>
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
    // An empty from admits every value, since no text sorts before it. An empty to would admit
    // only empty values, which is why Open replaces it with "z" before the walk.
    return QString::compare(value, from) >= 0 && QString::compare(value, to) <= 0;
}

// A memo is tested as text, like a character field.
bool MemoPasses(const QString &text, int op, const QString &value)
{
    // Only the memo's text is put in upper case for the other operators; the value is compared as
    // it was given.
    if (op == 5)
        return ContainsWholeWord(text, value);
    return CompareTexts(op, text.trimmed().toUpper(), value);
}

// A date or a text of a stored row against bounds as SQL compares them: a row without a
// value is outside any bound, text compares in byte order.
bool DateInBounds(const TField &field, const QDate &from, const QDate &to)
{
    // With both bounds open even a row without a date passes; as soon as one bound is set, such a
    // row fails.
    if (!from.isValid() && !to.isValid())
        return true;
    const QDate date = field.AsDate();
    return date.isValid() && (!from.isValid() || date >= from) && (!to.isValid() || date <= to);
}

bool TextInBounds(const TField &field, const QString &from, const QString &to)
{
    if (from.isEmpty() && to.isEmpty())
        return true;
    if (field.IsNull())
        return false;
    // The UTF-8 bytes are compared from the left, so "B10" comes before "B2" and "Z" before "a".
    // Bounds are neither padded nor case-folded.
    const QByteArray text = field.AsString().toUtf8();
    return (from.isEmpty() || text >= from.toUtf8()) && (to.isEmpty() || text <= to.toUtf8());
}

// Bill numbers kept with whether their bill passes the bill ranges, for the lines to come.
constexpr qsizetype KeptBills = 100000;

} // namespace

// One stored row of a table (its values in field order) read through the table's fields.
class TJournalSelection::TRowFields : public TFieldSource
{
public:
    // Keeps the table's field definitions, so rows can be read after the table's cursor has moved
    // on.
    explicit TRowFields(const TTable &table) : m_defs(table.FieldDefs()) {}
    // The row is borrowed, not copied: it has to outlive its use here, and nullptr must be shown
    // before its list is cleared or replaced.
    void Show(const QVariantList *row) { m_row = row; }
    TField Field(const TTable &table, const char *name)
    {
        // The field is tied to this reader and not to a row, so one TField made before a loop
        // gives the value of whichever row is shown at the time.
        return TField(this, table.FieldIndex(QLatin1String(name)));
    }

    const TFieldDefs &FieldDefs() const override { return m_defs; }
    QVariant FieldValue(int index) const override
    {
        // With no row shown, or an index outside it, the value is an invalid QVariant, which reads
        // as a field without a value.
        return m_row && index >= 0 && index < m_row->size() ? m_row->at(index) : QVariant();
    }
    void SetFieldValue(int, const QVariant &) override
    {
        throw EDatabaseError(QStringLiteral("Journal lines are read-only"));
    }

private:
    TFieldDefs m_defs;
    const QVariantList *m_row = nullptr;
};

// For 20 May 2026 the year starts on 1 January, the quarter on 1 April and the month on 1 May. The
// quarter's end of 30 June and the month's end of 31 May are both lowered to 20 May.
TComparativePeriods ComparativePeriods(const QDate &effectiveDate)
{
    TComparativePeriods p;
    p.EffectiveDate = effectiveDate;
    const int year = effectiveDate.year();
    p.YearStart = QDate(year, 1, 1);
    p.MonthStart = QDate(year, effectiveDate.month(), 1);
    p.MonthEnd = p.MonthStart.addMonths(1).addDays(-1);
    // Integer division finds the quarter's first month: for May (5 - 1) / 3 is 1, times 3 plus 1
    // gives 4, April; for December 11 / 3 is 3, giving 10, October.
    const int firstMonth = (effectiveDate.month() - 1) / 3 * 3 + 1;
    p.QuarterStart = QDate(year, firstMonth, 1);
    p.QuarterEnd = p.QuarterStart.addMonths(3).addDays(-1);
    p.QuarterEnd = qMin(p.QuarterEnd, effectiveDate);
    p.MonthEnd = qMin(p.MonthEnd, effectiveDate);
    return p;
}

// Surrounding blanks are ignored and a sign is accepted; a number too large for 64 bits is
// refused, as is any text with other characters in it.
bool IsBillNumberText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return true;
    bool ok = false;
    trimmed.toLongLong(&ok);
    return ok;
}

// A run's memory stays within these however many lines it walks.
int TJournalSelection::ChunkLines = 2000;
// Tested before a chunk's patients are added, so the number kept can pass this limit until the
// next chunk is read.
qsizetype TJournalSelection::KeptPatients = 20000;

TJournalSelection::TJournalSelection(const TJournalOptions &options) : Options(options) {}

TJournalSelection::~TJournalSelection() = default;

// A range with an open end is not reversed, nor is one of a single day. When several are reversed,
// the lowest number is given.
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

// Looks the fields up in the shared tables of FileForm and not in the run's cursors, so it can be
// called before Open. The archive choice matters here as it does there.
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

// The order matters: the kept records need the patient and code cursors, and the row readers need
// the line and bill cursors. No line is current until First is called.
void TJournalSelection::Open()
{
    TFileForm &files = *FileForm;
    const bool archive = Options.ArchivedOnly;
    TTable &lines = archive ? *files.ArchiveTran : *files.Tran;
    TTable &bills = archive ? *files.ArchiveInvoice : *files.Invoice;
    static const char *sortIndex[] = {"DATE3", "DATE1", "DATE", "DATE2"};
    // A sort outside 0 to 3 falls back to 0, the DATE3 tag.
    const int sort = Options.Sort >= 0 && Options.Sort < 4 ? Options.Sort : 0;
    TableTran = OpenTableCopy(lines, QLatin1String(sortIndex[sort]));
    // A second cursor on the same lines, so that PaidChargeCode can set ranges without disturbing
    // the walk in TableTran.
    TableItems = OpenTableCopy(lines, QStringLiteral("ITEM"));
    TableInvoice = OpenTableCopy(bills, QStringLiteral("INVOICE"));
    TablePatient = OpenTableCopy(*files.Patient, QStringLiteral("CODE"));
    // Separate from TablePatient, so that finding a guarantor who is a patient leaves the other
    // patient cursor where it is.
    TableGuarantorPatient = OpenTableCopy(*files.Patient, QStringLiteral("CODE"));
    TableCode = OpenTableCopy(*files.Code, QStringLiteral("CODE"));
    TableEmployee = OpenTableCopy(*files.Employee, QStringLiteral("EMPLOYEE"));
    TableContact = OpenTableCopy(*files.Contact, QStringLiteral("CODE"));
    KeepRecords();

    AccountsReceivable = TMoney();
    // The total covers the patients in the balance range whatever the journal's own ranges are.
    // The range and index are put back afterwards, so that later patient look-ups by CODE are not
    // confined to it.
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
    // "z" stands in only when a From was given without a To. With both empty the bound stays
    // empty, and PassesLineFilter does not test the range at all.
    m_clientTo = guarantors && Options.ClientTo.isEmpty() ? QStringLiteral("z") : Options.ClientTo;
    m_patientTo = Options.PatientTo.isEmpty() && !Options.PatientFrom.isEmpty()
                      ? QStringLiteral("z")
                      : Options.PatientTo;
    m_useQuery = UsesQuery();
    m_line = std::make_unique<TRowFields>(*TableTran);
    m_bill = std::make_unique<TRowFields>(*TableInvoice);
    // Field indexes and bill verdicts depend on the tables and options of this Open; keeping them
    // from an earlier one could admit the wrong lines.
    m_lineFields.clear();
    m_billPasses.clear();
    m_chunk.clear();
    m_at = 0;
    // The service dates lead every sort's tag: their range is read through its index.
    TableTran->SetReadAhead(qMax(ChunkLines, 1));
    // This range only narrows what is read. A service date also makes UsesQuery true, so
    // InLineDateRanges tests the lines again, and those without a date are left out.
    if (Options.ServiceFrom.isValid() || Options.ServiceTo.isValid())
        TableTran->SetRange({Options.ServiceFrom.isValid() ? QVariant(Options.ServiceFrom)
                                                           : QVariant()},
                            Options.ServiceTo.isValid() ? QVariantList{Options.ServiceTo}
                                                        : QVariantList{});
}

void TJournalSelection::KeepRecords()
{
    QStringList patient{"CODE",     "FEE_CODE",  "TYPE1",     "TYPE2",
                        "LASTNAME", "FIRSTNAME", "CLIENT",    "CLIENTTYPE"};
    QStringList code{"CODE",   "CODE_TYPE", "INVENTORY", "DESC",     "GL",
                     "GL_INV", "GL_COGS",   "AVG_COST",  "STD_COST", "GRAPH_CAT"};
    // RowPasses reads patient and code filter fields from the kept records, so the fields that the
    // filter rows name have to be kept along with the fixed ones.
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
    // The columns are taken from the kept record's own definitions, so the query supplies just the
    // fields that Code holds.
    for (const TFieldDef &def : Code->FieldDefs())
        columns << def.Name;
    TQuery codes(TableCode->Database());
    codes.SetSQL(QStringLiteral("select ") + columns.join(QStringLiteral(", "))
                 + QStringLiteral(" from ") + TableCode->SqlName());
    codes.Open();
    Code->Keep(codes, QStringLiteral("CODE"));
}

// The bill number, guarantor, patient and provider ranges do not count, as they are tested on the
// line itself. InsLevel alone does not count either: without an insurance range it selects
// nothing.
bool TJournalSelection::UsesQuery() const
{
    const TJournalOptions &o = Options;
    return o.ServiceFrom.isValid() || o.ServiceTo.isValid() || o.EntryFrom.isValid()
           || o.EntryTo.isValid() || o.BillDateFrom.isValid() || o.BillDateTo.isValid()
           || !o.FacilityFrom.isEmpty() || !o.FacilityTo.isEmpty() || !o.InsFrom.isEmpty()
           || !o.InsTo.isEmpty() || !o.DiagFrom.isEmpty() || !o.DiagTo.isEmpty();
}

// ---------------------------------------------------------------------------------------
// The walk

void TJournalSelection::First()
{
    // First can be called again to repeat the walk; the bill verdicts and kept patients stay and
    // spare look-ups the second time.
    m_chunk.clear();
    m_at = 0;
    TableTran->First();
    ReadChunk();
    SkipFiltered();
}

void TJournalSelection::Next()
{
    Advance();
    SkipFiltered();
}

bool TJournalSelection::Eof() const
{
    // ReadChunk leaves the chunk empty only when the table has run out, so a position past the
    // chunk means the end of the selection.
    return m_at >= m_chunk.size();
}

// Moves one line without testing the range filters; SkipFiltered does that. The reader must be
// shown the new line, as Line reads through it.
void TJournalSelection::Advance()
{
    if (Eof())
        return;
    if (++m_at < m_chunk.size())
        m_line->Show(&m_chunk[m_at]);
    else
        ReadChunk();
}

void TJournalSelection::SkipFiltered()
{
    while (!Eof() && !PassesLineFilter())
        Advance();
}

// Works in blocks: with ChunkLines at 2000, a table of 4500 lines is read as 2000, 2000 and 500,
// fewer of them being kept when bill ranges apply.
bool TJournalSelection::ReadChunk()
{
    m_chunk.clear();
    m_at = 0;
    // The reader still points into the list just cleared, so it is detached before anything reads
    // through it.
    m_line->Show(nullptr);
    TTable &lines = *TableTran;
    const int fields = lines.FieldCount();
    const int chunkLines = qMax(ChunkLines, 1);
    // Goes on reading while a whole block is rejected; stopping at an empty chunk would look like
    // the end to Eof and lose the lines after it.
    while (m_chunk.isEmpty() && !lines.Eof()) {
        QList<QVariantList> read;
        for (int n = 0; n < chunkLines && !lines.Eof(); ++n, lines.Next()) {
            QVariantList row;
            row.reserve(fields);
            for (int i = 0; i < fields; ++i)
                row << lines.FieldValue(i);
            read << std::move(row);
        }
        m_chunk = m_useQuery ? SelectWithBills(read) : std::move(read);
    }
    if (m_chunk.isEmpty())
        return false;
    KeepChunkPatients();
    // Comes last because SelectWithBills and KeepChunkPatients move the reader over other rows and
    // leave it cleared.
    m_line->Show(&m_chunk[0]);
    return true;
}

// Works in two passes: the first collects the bill numbers not yet judged and looks them up
// together, the second keeps the lines whose bill passed and whose own dates fit. The order of the
// lines is unchanged.
QList<QVariantList> TJournalSelection::SelectWithBills(const QList<QVariantList> &lines)
{
    TTable &tran = *TableTran;
    TTable &invoice = *TableInvoice;
    const TField lineBill = m_line->Field(tran, "INVOICE");
    // Emptied only here, before the numbers of this block are collected; clearing it later would
    // drop verdicts that the second pass needs.
    if (m_billPasses.size() > KeptBills)
        m_billPasses.clear();
    QList<QVariantList> keys;
    for (const QVariantList &line : lines) {
        m_line->Show(&line);
        if (lineBill.IsNull() || m_billPasses.contains(lineBill.AsInteger()))
            continue;
        // Entering false at once asks for a number only once, however many lines share it, and
        // leaves it false when no bill is found.
        m_billPasses.insert(lineBill.AsInteger(), false);
        keys << QVariantList{lineBill.AsInteger()};
    }
    if (!keys.isEmpty()) {
        const TField billNumber = m_bill->Field(invoice, "INVOICE");
        for (const QVariantList &bill : invoice.LookupKeys(QStringLiteral("INVOICE"), keys)) {
            m_bill->Show(&bill);
            // With two bills under one number, one that passes is enough, since a failing one
            // never sets the verdict back to false.
            if (!billNumber.IsNull() && InBillRanges(bill))
                m_billPasses[billNumber.AsInteger()] = true;
        }
        // The rows belong to the look-up's result, which is gone after the loop, so the reader
        // must not keep pointing at one.
        m_bill->Show(nullptr);
    }
    // A line without a bill on file is left out; one whose number two bills carry (a damaged
    // practice) is still one line.
    QList<QVariantList> selected;
    for (const QVariantList &line : lines) {
        m_line->Show(&line);
        if (!lineBill.IsNull() && m_billPasses.value(lineBill.AsInteger())
            && InLineDateRanges(line))
            selected << line;
    }
    m_line->Show(nullptr);
    return selected;
}

// Leaves the reader on the given line; the caller clears it or shows the next one.
bool TJournalSelection::InLineDateRanges(const QVariantList &line) const
{
    m_line->Show(&line);
    TTable &tran = *TableTran;
    const TJournalOptions &o = Options;
    return DateInBounds(m_line->Field(tran, "DATE"), o.ServiceFrom, o.ServiceTo)
           && DateInBounds(m_line->Field(tran, "USER_DATE"), o.EntryFrom, o.EntryTo);
}

bool TJournalSelection::InBillRanges(const QVariantList &bill) const
{
    m_bill->Show(&bill);
    TTable &invoice = *TableInvoice;
    const TJournalOptions &o = Options;
    if (!DateInBounds(m_bill->Field(invoice, "DATE"), o.BillDateFrom, o.BillDateTo)
        || !TextInBounds(m_bill->Field(invoice, "FACILITY"), o.FacilityFrom, o.FacilityTo))
        return false;
    // Any of the numbered fields in the range.
    const auto anyInBounds = [&](const char *format, int first, int last, const QString &from,
                                 const QString &to) {
        // An open range passes without reading the fields, so a bill with no insurance or
        // diagnosis is not rejected for it.
        if (from.isEmpty() && to.isEmpty())
            return true;
        for (int n = first; n <= last; ++n) {
            const QByteArray name = QString::asprintf(format, n).toLatin1();
            // One field has to meet both bounds by itself; a field above From and another below To
            // do not add up to a match.
            if (TextInBounds(m_bill->Field(invoice, name.constData()), from, to))
                return true;
        }
        return false;
    };
    // Level 2 tests INS2_CODE alone, while 0 or any value outside 1 to 3 tests INS1_CODE to
    // INS3_CODE.
    const bool oneInsurance = o.InsLevel >= 1 && o.InsLevel <= 3;
    return anyInBounds("INS%d_CODE", oneInsurance ? o.InsLevel : 1, oneInsurance ? o.InsLevel : 3,
                       o.InsFrom, o.InsTo)
           && anyInBounds("DIAG%d", 1, 4, o.DiagFrom, o.DiagTo);
}

// The chunk's patients in a statement or two, as the lines would find them one by one. The
// patients kept for earlier chunks go once they are many: a line finds its patient by key
// again when the chunk that reads it did not.
void TJournalSelection::KeepChunkPatients()
{
    // Has to precede the collecting of keys: forgetting later would drop patients that this chunk
    // had skipped as already held.
    if (Patient->Size() > KeptPatients)
        Patient->Forget();
    const TField code = m_line->Field(*TableTran, "PATIENT");
    QList<QVariantList> keys;
    QSet<QString> asked;
    for (const QVariantList &line : std::as_const(m_chunk)) {
        m_line->Show(&line);
        const QString text = code.AsString().trimmed();
        if (Patient->Holds(text) || asked.contains(text))
            continue;
        asked.insert(text);
        keys << QVariantList{text};
    }
    m_line->Show(nullptr);
    if (!keys.isEmpty())
        Patient->KeepRows(TablePatient->LookupKeys(QStringLiteral("CODE"), keys),
                          QStringLiteral("CODE"));
}

// The field follows the walk: after Next it reads the new line, so a value needed beyond that has
// to be taken out first. Unknown names are remembered as -1 and still throw on each request.
TField TJournalSelection::Line(const QString &name) const
{
    auto field = m_lineFields.constFind(name);
    if (field == m_lineFields.constEnd())
        field = m_lineFields.insert(name, TableTran->FieldIndex(name));
    if (*field < 0)
        return TableTran->FieldByName(name); // the unknown-field error
    return TField(m_line.get(), *field);
}

QString TJournalSelection::LineText(const char *name) const
{
    return Trimmed(Line(QLatin1String(name)));
}

// Uses the line's own fields and no look-ups, so rejected lines cost little during the walk.
bool TJournalSelection::PassesLineFilter() const
{
    const TJournalOptions &o = Options;
    // The insurance payment analysis ignores the guarantor range, matching the condition in Open
    // that sets m_clientTo.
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
        // With Include 2 a payment gives true == true and stays; with 1 it gives true == false and
        // is left out, while a charge gives false == false and stays.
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
    // Neighbouring lines often share a bill, so the cursor is left alone when it already stands on
    // the right one.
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

// The patient is found first because the fee schedule, patient type and filter tests read the
// record that Patient then stands on.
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
    // Deductible lines are left out whatever the options say.
    if (LineText("CODE_TYPE") == LineType::Deductible)
        return false;
    const TJournalOptions &o = Options;
    if (!TextInRange(LineText("USER_CODE"), o.EmployeeFrom, o.EmployeeTo)
        || !TextInRange(LineText("CODE"), o.CodeFrom, o.CodeTo))
        return false;
    // Found anywhere in the line's notes and regardless of case, as both sides are put in upper
    // case.
    const QString notes = o.Notes.trimmed().toUpper();
    return notes.isEmpty() || LineText("NOTES").toUpper().contains(notes);
}

bool TJournalSelection::InLedgerAccountRange()
{
    if (Options.GLFrom.isEmpty() && Options.GLTo.isEmpty())
        return true;
    // A line whose code is not on file fails only when a ledger account range was asked for;
    // without one it has already passed.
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
    // The rows are joined by "and": the first that fails decides, and unused rows are passed over.
    for (const TStatementFilterRow &row : Options.Filters)
        if (row.Source != TFilterSource::None && !RowPasses(row))
            return false;
    return true;
}

// When the record is missing, blank is set but the field is still fetched, because its kind
// decides how the comparison is made. Needs Patient to stand on the line's patient.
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
        // The contact file's field supplies the kind, and an unknown name throws here. For a
        // guarantor who is a patient it gives way to the patient file's field of that name, if
        // there is one.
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
        // For the value "12/30" the digits give 1230, so a blank date compares as equal to it.
        // Text that is not a number once the separators are gone counts as 0.
        QString digits = row.Value;
        digits.remove(u'/').remove(u'-').remove(u'.');
        bool ok = false;
        const int monthDay = digits.toInt(&ok);
        return CompareNumbers(row.Op, 1230, ok ? monthDay : 0);
    }
    return FieldPassesFilter(field, row.Op, row.Value, blank);
}

// Takes each line's type from the code file, skipping codes not on file. It moves Code to other
// records, so a caller that needs the current line's code afterwards has to call SeekCode again.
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
    // Both kinds have to be present: a charge without an insurance payment gives an empty text,
    // and so does a payment without its charge.
    return charge && insurance ? chargeCode : QString();
}

// ---------------------------------------------------------------------------------------
// Practice options

TJournalPrintOptions LoadReportOptions()
{
    TPracticeOptionSet set;
    set.Load();
    TJournalPrintOptions o;
    // The five flags lie side by side from position 70, so PrintDiagnosis is at 70 + 3 = 73.
    // SaveReportOptions has to use the same positions.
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
        // The stored options are loaded before the seven positions are set, so that the save
        // starts from them and not from an empty set.
        set.Load();
        set.SetFlag(ProviderTotalsPosition, options.ProviderTotals);
        set.SetFlag(ProviderTotalsPosition + 1, options.AccountsReceivable);
        set.SetFlag(ProviderTotalsPosition + 2, options.PrintNotes);
        set.SetFlag(ProviderTotalsPosition + 3, options.PrintDiagnosis);
        set.SetFlag(ProviderTotalsPosition + 4, options.TotalsOnly);
        // A negative choice is stored as 0, the first sort order; the insurance level is treated
        // the same way.
        set.SetDigit(SortPosition, qMax(0, options.Sort));
        set.SetDigit(InsurancePosition, qMax(0, options.InsLevel));
        set.Save();
    } catch (const std::exception &) {
        // Cancel can throw as well, for instance after a failed Edit; that error is swallowed too,
        // so that saving preferences never interrupts the caller.
        try {
            firm.Cancel();
        } catch (const std::exception &) {
        }
    }
}
