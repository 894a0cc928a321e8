#pragma once

#include <QDate>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TTable;

// What a patient's ledger shows, for the patient file's ledger tab and the "Patient Ledger"
// window alike: the patient's (or the whole family's) transaction lines and bills, or
// estimates, thinned out by dates, payments only and unpaid bills. It only reads.

// The five ledger switches, kept at positions 9 to 13 of the employee's option string.
struct TLedgerOptions
{
    bool Summary = false;      // "Billing &Summary": bills instead of lines
    bool PaymentsOnly = false; // "Pay&ments Only"
    bool UnpaidBills = false;  // "Unpai&d Bills"
    bool Family = false;       // "All Famil&y Members"
    bool Estimates = false;    // "Es&timates"
};
// The signed-on employee's switches; all off when nobody is signed on.
TLedgerOptions LoadLedgerOptions();
// Stores them in the signed-on employee's option string; a failure is ignored.
void SaveLedgerOptions(const TLedgerOptions &options);

// The date limits typed in "From:" and "To:". From: none for a blank or unreadable text.
// To: 12/31/9999 for a blank text, none for an unreadable one.
std::optional<QDate> LedgerFromDate(const QString &text);
std::optional<QDate> LedgerToDate(const QString &text);

// The account captions of a patient: who is responsible ("code, First Last (Patient)",
// "... (Guarantor)", "Self" or "Invalid Guarantor Selected", translated), the family
// balance of the responsible party as money (empty when that party is not found) and the
// last payment ("date    amount").
struct TAccountCaptions
{
    QString Client;
    QString FamilyBalance;
    QString LastPayment;
};
TAccountCaptions AccountCaptions(TTable &patient);

// What a ledger hands transaction entry to open a bill or estimate.
struct TBillRequest
{
    bool EstimateMode = false;
    bool OpenExisting = false;
    qint64 OpenBillNo = 0;
    qint64 LocateRecNo = 0; // the line to stand on; 0 for none (sales-tax lines)
    QString PatientCode;
    QString DateText; // today for a new bill or estimate; empty otherwise
    TTable *CallerDataSet = nullptr; // the ledger's patient table, re-read after the bill
};
// Opens transaction entry (registered window 91) for a request; installed by billing.
extern std::function<void(const TBillRequest &request)> OpenBillingWindow;

// Opens the ledger printing window (registered window 58) preset to one patient and
// responsible party; installed by the statements subsystem.
struct TLedgerPrintRequest
{
    QString Client;
    QString Patient;
};
extern std::function<void(const TLedgerPrintRequest &request)> OpenLedgerPrint;

// The ranges and record filters of a ledger over a lines table and a bills table of the
// owner's (not owned). Bind them first.
class TPatientLedger
{
public:
    TPatientLedger(TTable *lines, TTable *bills);
    ~TPatientLedger();
    TPatientLedger(const TPatientLedger &) = delete;
    TPatientLedger &operator=(const TPatientLedger &) = delete;

    // Closes both tables and opens them again on Tran and Invoice, or on EstimateDetail and
    // Estimate, with the calculated PatientName and the record filters.
    void BindTables(bool estimates);

    // The patient shown and its responsible party.
    QString PatientCode;
    QString Client;
    TLedgerOptions Options;
    QString FromText;
    QString ToText;

    // The patient's own lines and bills without date limits, as a tab shows them when it
    // is opened, whatever the switches say; both tables end on their last row.
    void OpenPatientOnly();
    // The ranges of the switches and dates; both tables end on their last row.
    void Refresh();

    // The record filters: rows of other family members always pass.
    bool AcceptLine(TTable &line);
    bool AcceptBill(TTable &bill);

    // Whether the lines table holds a line in its range and filter.
    bool HasLines();

private:
    void SetLineRange(const QString &tag, const QString &key, const std::optional<QDate> &from,
                      const std::optional<QDate> &to);
    void SetBillRange(const QString &tag, const QString &key);
    QString PatientName(const QString &code);
    std::optional<qint64> BillBalanceCents(qint64 bill);

    TTable *m_lines; // not owned
    TTable *m_bills; // not owned
    std::unique_ptr<TTable> m_patientLookup;
    std::unique_ptr<TTable> m_billLookup;
    bool m_estimates = false;
    QHash<QString, QString> m_names;
};
