#pragma once

#include "data/engine/decimal.h"
#include "statements/keptrecords.h"
#include "statements/statementrun.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>

#include <array>
#include <memory>

class TField;
class TQuery;
class TTable;

// The report kinds of the journal window, by its Tag.
enum TJournalKind {
    jkDaySheet = 0,
    jkJournal = 1,
    jkPracticeAnalysis = 2,
    jkCostOfGoods = 3,
    jkGraphBilling = 4,
    jkGraphReceipts = 5,
    jkGraphAnalysis = 6,
    jkInsurancePayments = 7,
    jkComparative = 8,
};

// The choices of the journal window that decide a run, as plain values. Text bounds are
// trimmed; a blank bound is open; a blank date is an invalid QDate.
struct TJournalOptions
{
    int Tag = jkJournal;
    // "&Dates and Ranges"
    QString EmployeeFrom, EmployeeTo; // who entered the line (USER_CODE)
    QDate ServiceFrom, ServiceTo, BillDateFrom, BillDateTo, EntryFrom, EntryTo;
    QString ProviderFrom, ProviderTo; // the line's EMPLOYEE
    QString Notes;
    int Include = 0; // 0 all, 1 "Charges Only", 2 "Payments & Credits Only"
    int Sort = 0;    // 0 patient name, 1 patient code, 2 guarantor code, 3 bill number
    bool ArchivedOnly = false;
    // "Additional &Ranges"
    QString ClientFrom, ClientTo, PatientFrom, PatientTo;
    qint64 BillFrom = 0, BillTo = 0; // 0: open
    QString Type1From, Type1To, Type2From, Type2To, DiagFrom, DiagTo, FeeFrom, FeeTo;
    QString GLFrom, GLTo, CodeFrom, CodeTo, FacilityFrom, FacilityTo;
    // "Report &Options"
    QString InsFrom, InsTo;
    int InsLevel = 0; // 0 all, 1 to 3 that insurance only
    bool ProviderTotals = true, AccountsReceivable = false, TotalsOnly = false;
    bool PrintNotes = false, PrintDiagnosis = false;
    // Comparative analysis.
    QDate EffectiveDate;

    std::array<TStatementFilterRow, 5> Filters;
};

// The windows of a comparative analysis around its effective date: the calendar quarter
// and the month, their ends lowered to the effective date.
struct TComparativePeriods
{
    QDate EffectiveDate, YearStart, QuarterStart, QuarterEnd, MonthStart, MonthEnd;
};
TComparativePeriods ComparativePeriods(const QDate &effectiveDate);

// A bill edit holds a bill number: empty, or a whole number.
bool IsBillNumberText(const QString &text);

// The transaction lines one journal run reads, in the order of "Sort By:", with the
// patient, bill, billing code and provider of each line found by key. The lines are read
// through the sort's tag (its key range for service dates) a chunk at a time, with the
// bills and patients of each chunk read by key in a few statements, so a run holds a chunk
// of lines and a bounded number of patients however long the practice's ledger grows. Every
// range and filter row is tested in code, so no typed text becomes SQL or filter text.
class TJournalSelection
{
public:
    explicit TJournalSelection(const TJournalOptions &options);
    ~TJournalSelection();
    TJournalSelection(const TJournalSelection &) = delete;
    TJournalSelection &operator=(const TJournalSelection &) = delete;

    TJournalOptions Options;

    // A filter row whose field its file lacks throws the engine's unknown-field error.
    void CheckFilterRows() const;
    // The first date range that ends before it starts (1 service, 2 bill, 3 entry dates),
    // 0 when none does: such a range selects nothing and would print a report of zeros.
    static int ReversedDateRange(const TJournalOptions &options);
    // Opens the run's cursors, totals the receivables when asked and selects the lines.
    void Open();
    // Whether the run selects as a query joining each line to its bill would: dates,
    // facilities, insurances or diagnoses are asked for, so a line needs its bill on file.
    bool UsesQuery() const;
    TMoney AccountsReceivable;

    // The selection, lines the range filters leave out skipped.
    void First();
    void Next();
    bool Eof() const;
    TField Line(const QString &name) const;
    QString LineText(const char *name) const;

    // Lines read a chunk at a time, and the patients kept for the lines to come before the
    // run lets them go (tests make them small).
    static int ChunkLines;
    static qsizetype KeptPatients;

    // Patient found, then the line's ranges, ledger accounts, patient types and filters.
    bool RecordPassesTests();

    // Look-ups of the current line, by key; each answers whether the record was found.
    // The patient and the billing code are read from Patient and Code.
    bool SeekBill();
    bool SeekCode();
    bool SeekEmployee(const QString &code);
    bool SeekLinePatient();

    // The charge code of a bill item holding a charge and an insurance payment (the
    // charge read last wins); empty otherwise.
    QString PaidChargeCode(qint64 bill, qint64 item);

    // Own cursors of the run (bills and lines are the archives in an archive run).
    std::unique_ptr<TTable> TablePatient, TableTran, TableInvoice, TableItems, TableCode,
        TableEmployee, TableContact, TableGuarantorPatient;
    // The fields of patients and billing codes the reports and the filter rows read, each
    // record read once a run.
    std::unique_ptr<TKeptRecords> Patient, Code;

private:
    bool PassesLineFilter() const;
    bool InLineRanges() const;
    bool InLedgerAccountRange();
    bool InPatientTypeRanges() const;
    bool RecordPassesFilters();
    bool RowPasses(const TStatementFilterRow &row);
    void KeepRecords();
    void SkipFiltered();
    void Advance();
    // Reads the next chunk of lines that pass the query's ranges; false at the end.
    bool ReadChunk();
    QList<QVariantList> SelectWithBills(const QList<QVariantList> &lines);
    bool InLineDateRanges(const QVariantList &line) const;
    bool InBillRanges(const QVariantList &bill) const;
    void KeepChunkPatients();

    class TRowFields;
    std::unique_ptr<TRowFields> m_line, m_bill;
    QList<QVariantList> m_chunk; // the lines read and not yet walked past, stored values
    qsizetype m_at = 0;
    QHash<qint64, bool> m_billPasses; // bill numbers looked up: whether a bill passes
    // The line table's field of each name Line was asked for (-1: none); a report asks for a
    // dozen fields a line.
    mutable QHash<QString, int> m_lineFields;
    bool m_useQuery = false;
    QString m_clientTo, m_patientTo;
};

// The journal's print options in the practice's option string (positions 70 to 76).
struct TJournalPrintOptions
{
    bool ProviderTotals = true, AccountsReceivable = false, PrintNotes = false;
    bool PrintDiagnosis = false, TotalsOnly = false;
    int Sort = 0, InsLevel = 0;
};
TJournalPrintOptions LoadReportOptions();
// Errors (the practice record held elsewhere included) are ignored, the record left
// neither in edit nor held.
void SaveReportOptions(const TJournalPrintOptions &options);
