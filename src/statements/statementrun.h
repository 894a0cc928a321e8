#pragma once

#include "data/engine/decimal.h"
#include "statements/agingbuckets.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class TStatement;
class TTable;

// Amounts of the run below a tenth of a cent count as zero: the units of TMoney under this.
inline constexpr qint64 AmountTolerance = 10;

// A cursor of the run's own on a practice table: its settings cloned, the order set and
// opened.
std::unique_ptr<TTable> OpenTableCopy(TTable &source, const QString &index);

// The choices of the statement and ledger window that decide a run, as plain values: the
// window copies its controls here before a run, so the run's rules need no window.
struct TStatementOptions
{
    enum class TSort { Code, Zip, Name };                   // "Patient/Guarantor Code", ...
    enum class TPayments { IncludeAll, IncludeInsurance, IncludePatient, ExcludeAll };
    enum class TBills { All, UnpaidOnly, UnpaidPlusCurrent }; // statements only

    bool LedgerMode = false;       // "Print Patient Ledger"
    bool CombineFamily = false;    // "Combine Family Members"
    bool ShowNotes = true;         // "Show Notes" (CheckBoxPrintNotes)
    bool SummarizePatientPayments = false;
    bool SummarizeInsurancePayments = false;
    bool SubtotalByPatient = false; // "Subtotal by Patient"
    bool IncludePaidBills = false;  // ledgers: "Include Paid Bills"
    bool LedgerAgingOnly = false;   // ledgers: aging choice "Show Aging Only"
    bool EStatementRun = false;     // the window's e-statement command
    TSort Sort = TSort::Code;
    TPayments Payments = TPayments::IncludeAll;
    TBills Bills = TBills::All;

    // "Aging From": the bill's date (balance forward or open item), the line's date or its
    // aging date.
    enum class TAgingFrom { BillBalanceForward, BillOpenItem, ServiceDate, ItemAgingDate };
    TAgingFrom AgingFrom = TAgingFrom::BillBalanceForward;
    bool SubtotalByBill = false;        // "Subtotal by Bill No."
    bool OrderByItemNumber = false;     // "Order by Item Number"
    bool BalanceForwardFormat = false;  // "Balance Forward Format"
    QDate BalanceForwardDate;           // invalid when blank: every line is detail
    bool Dunning = false;               // "Show Dunning Messages"
    bool FutureAppointments = false;    // "Show Future Appointments"
    bool ShowResponsibility = false;    // "Show Patient/Insurance Respsonsibility"
    bool CreateBillingLog = false;      // "Create Billing Log" (statements only)
    bool EstimateMode = false;          // statements of estimates
    bool ArchivedOnly = false;          // ledgers: "List Archived Transactions Only"
    bool PageBreakBetweenPatients = false; // ledgers
    bool LedgerOnly = false;            // ledgers: aging choice "Show Ledger Only"

    QString FormCode; // the template's code, named in line errors
    QString LastNameFrom, LastNameTo, ZipFrom, ZipTo;
    QString GuarantorFrom, GuarantorTo, PatientFrom, PatientTo;
    QString Type1From, Type1To, Type2From, Type2To, ProviderFrom, ProviderTo;
    QString BillFrom, BillTo;
    QDate ServiceFrom, ServiceTo; // invalid when blank
};

// The result of the last evaluation, which [IF compares.
struct TStatementValue
{
    enum class TKind : quint8 { Text = 1, Integer = 3, Boolean = 5, Number = 6, Date = 9 };
    TKind Kind = TKind::Text;
    QString Text;
    qint32 Integer = 0;
    TDecimal Number;
    QDate Date;
    bool Flag = false;
};

// A summarized payment: the lines of one date and billing code.
struct TPaymentEntry
{
    QDate Date;
    QString Code;
    TMoney Amount;
    TDecimal Units{0, 5};
    TMoney Extended;
};

// What the account's selected lines of one bill add up to.
struct TBillSum
{
    qint64 BillNumber = 0;
    TMoney InsurancePart;
    TMoney PatientPart;
    TMoney ChargesAndTax;
    TMoney PaymentsTotal;
    bool InsurancePending = false;
    bool InsuranceSettled = false;
    TMoney DeductibleLeft;
};

// The source a filter row reads: a table variable of the run, so that the row always reads
// the table that holds the current account or line.
enum class TFilterSource { None, Client, Patient, Billing, BillingDetail, Employee, BillingCode };

struct TStatementFilterRow
{
    TFilterSource Source = TFilterSource::None;
    QString Field; // up to 20 characters
    int Op = 0;    // 0 equal to ... 5 contains whole word
    QString Value; // trimmed, upper case, up to 20 characters
};

// The state of one statement, ledger or aging run: its options, its own cursors on the
// practice tables, the account and bill totals and what the template printer carries from
// line to line. The statement window holds one; the interpreter, the account selection and
// the aging run work on it.
class TStatementRun
{
public:
    TStatementRun();
    ~TStatementRun();
    TStatementRun(const TStatementRun &) = delete;
    TStatementRun &operator=(const TStatementRun &) = delete;

    static constexpr int MaxFontNumbers = 32;
    static constexpr int MaxLineBuffer = 4000;

    TStatementOptions Options;
    std::array<TStatementFilterRow, 5> Filters;

    // The report form of the run; not owned.
    TStatement *Report = nullptr;

    // The template, split at line breaks.
    void SetTemplate(const QString &text);
    QStringList TemplateLines;

    // Own cursors of the run. The account lists and their guarantors are made by
    // SelectAccounts, the bill and line copies by OpenBillTables, the rest on first use.
    std::unique_ptr<TTable> TableClient, TablePatient, TableGuarClient, TableGuarPatient;
    std::unique_ptr<TTable> TablePrimary, TableSecondary, TableTertiary;
    std::unique_ptr<TTable> TableInvoice, TableTran, TableAppt;
    // Copies of the bills and lines to print from (Invoice and Tran, Estimate and
    // EstimateDetail, or the archives), the lines in the order of lineIndex.
    void OpenBillTables(TTable &bills, TTable &lines,
                        const QString &lineIndex = QStringLiteral("CLIENT1"));
    // The run's copy of Appt, opened on first use.
    TTable &ApptTable();

    // The account being printed and its guarantor (not owned). The guarantor is the party
    // the statement is printed for (its CLIENT words): the account itself, or for a family
    // member printed alone, the head or the address-file contact responsible for them.
    TTable *AccountTable = nullptr;
    TTable *GuarantorTable = nullptr;

    // Template options.
    QString LineBuffer;
    quint16 AccountPage = 0;
    std::array<qint16, MaxFontNumbers> FontNumbers{};
    qint16 AgingPeriods = 5;
    int DetailLength = 0;
    QString DateFormat; // a date pattern of the platform's date formatting
    QDateTime EffectiveDate;

    // Totals.
    TMoney BalanceForward, BalanceForwardPayments;
    TMoney BillCharges, BillPayments;
    TMoney CurrentFees, CurrentPayments;
    TMoney Charges, Payments;
    TMoney PatientCharges, PatientPayments;
    TMoney TotalPatientPayments, TotalInsurancePayments;
    TMoney PatientResponsibility, InsuranceResponsibility;
    TMoney ReportCharges, ReportPayments;
    TMoney MinimumBalance, MinimumPatientOwed;
    TAgingBuckets BillAging{}, ClientAging{}, ReportAging{};
    QString DunningText;
    bool InsurancePaid = true;
    bool DetailPrinted = false;
    bool BucketBalance = false;
    QList<TPaymentEntry> PaymentList;
    int PaymentIndex = 0;
    QList<TBillSum> BillSums;

    // Wrapped note lines waiting for the end of the current template line.
    bool NotesPending = false;
    QStringList NoteLines;
    int NotesColumn = 0, NotesWidth = 0, NotesFont = 0, NotesJustify = 0;

    TStatementValue LastValue;

    // Positioning: a key search that found nothing leaves the table standing on no
    // record, and the template prints nothing from it.
    bool SeekKey(TTable *table, const QVariantList &key);
    bool StandsOnRecord(const TTable *table) const;
    void SetNoRecord(const TTable *table, bool none);

    // Whether the table is a copy of the patient file (else of the address file).
    bool IsPatientTable(const TTable *table) const;

private:
    QSet<const TTable *> m_noRecord;
};
