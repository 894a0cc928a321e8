#pragma once

#include "framework/dentalchart.h"
#include "framework/messagedlg.h"
#include "billing/ledgerrules.h"
#include "data/engine/decimal.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

#include "data/engine/errors.h"

class TTable;

// What the transaction entry window knows of the bill it has open, which the posting
// rules read and keep up to date.
struct TBillState
{
    bool EstimateMode = false;
    // The header as the bill was opened.
    QString HeaderPatient; // trimmed
    qint64 BillNumber = 0;
    QDate BillDate;
    QString BillProvider;
    // The patient's responsible party when the bill was opened.
    QString ResponsibleType;
    QString ResponsibleCode;
    QDate NextLineDate;
    QString LineProvider;
    QString FeeScheduleCode;
    bool ExistingBill = false;
    bool CanEditPosted = false;
    bool CanDeletePosted = false;
    bool CanPayItems = false;
    bool AuditTrailOn = false;
    QString DiagPointer;
    qint64 VisitNo = 0;
    bool CoPayBill = false;
    qint64 CreditBillNo = 0;
    TDecimal BillTaxRate;
    // Working copies of the patient's dates, written back when the bill is finished.
    QDate PatientFirstDate;
    QDate PatientLastDate;
    QDate PatientLastPayDate;
    TMoney PatientLastPayment;
    QDate PatientLastPhysical;
    // Whether the line being posted was new.
    bool LastPostState = false;
    // Totals of the open bill, in ten-thousandths, from its stored lines.
    TMoney BillCharges;
    TMoney BillPayments;
    TMoney BillTaxable;
    TMoney BillTax;
    TMoney InsurancePortion;
    TMoney PatientPortion;
    TMoney DeductibleLeft;
    // The patient's and the responsible party's balances without this bill.
    TMoney OtherCharges;
    TMoney OtherPayments;
    TMoney OtherFamilyFees;
    TMoney OtherFamilyPayments;
    // What the bill added to the patient's CHARGES and PAYMENTS when it was opened: the
    // finish writes the stored values plus the bill's change since.
    TMoney OpenedBillCharges;
    TMoney OpenedBillPayments;
    TMoney CreditAmount;
    TPaymentCodeFlags PaidCodeFlags;
    // The patient's dental chart while the bill is open.
    TDentalChart Chart;
    // The new bill's prior authorization has run out; warned once the bill is open, so the
    // bill number lock is not held while the warning waits for the user.
    bool AuthorizationWarning = false;
};

// The window's own table components the rules run on (not owned).
struct TBillTables
{
    TTable *Invoice = nullptr;  // Invoice, or Estimate in estimate mode
    TTable *Tran = nullptr;     // Tran, or EstimateDetail
    TTable *Patient = nullptr;  // Patient, index CODE
    TTable *Recall = nullptr;
    TTable *Code = nullptr;     // read only: descriptions of recall codes
    TTable *InvoiceLookup = nullptr; // Invoice: a patient's previous bill
    TTable *Tran1 = nullptr;    // the second view of the lines: totals and the tax line
    TTable *Client = nullptr;   // the responsible party's row, held from the opening
};

// A compound code on a line being posted: its component lines were posted in its place
// (or refused), and the line itself is to be cancelled by whoever posted it.
class ECompoundLine : public EAbort
{
public:
    ECompoundLine() = default;
};

// The date a recall falls on: from moved by value units of "D" days, "W" weeks, "M" months
// or "Y" years, the day cut to the end of a shorter month. An invalid date for any other
// unit.
QDate RecallDate(const QDate &from, const QString &unit, int value);

// Whether the patient's active authorization of that number has passed its end date, its
// visits or its charges.
bool AuthorizationExpired(const QString &patient, const QString &number);
// "Insurance authorization expired." when it has, for the caller to show; empty otherwise.
QString AuthorizationWarning(const QString &patient, const QString &number);

// The posting rules of bills and lines entered in transaction entry. They run only as the
// handlers of the window's own tables, so a post through them never runs the data module's
// roll-up; writes to billing codes, reminders' codes, the audit rows and the practice go
// through the data module's tables and their rules. A refusal is told (or taken) and aborts
// the operation silently (EAbort), leaving the line as it was.
class TBillingRules
{
public:
    TBillingRules(TBillState &state, const TBillTables &tables);
    ~TBillingRules();

    // The grid column to show after a refusal (index of the line grid's column list).
    std::function<void(int column)> MoveToColumn;
    // Takes a refusal's text instead of Tell when it answers true (a posting without a
    // window hands the text to its caller).
    std::function<bool(const QString &message)> TakeRefusal;
    // Tells the user a refusal (an error, the operation then aborted) or a warning the post
    // goes on after (the stock of an item run out). The window shows it; unset, nothing is
    // said.
    std::function<void(const QString &message, TMsgDlgType type)> Tell;

    void TableInvoiceNewRecord(TTable &bill);
    void TableInvoiceBeforePost(TTable &bill);
    void TableTranNewRecord(TTable &line);
    void TableTranBeforePost(TTable &line);
    void TableTranAfterPost(TTable &line);
    void TableTranBeforeEdit(TTable &line);
    void TableTranBeforeDelete(TTable &line);
    // kind 0 "Record Deleted", 1 "Record Edited": the line as stored, into Audit.
    void AuditLineChange(TTable &line, int kind);
    void TablePatientBeforePost(TTable &patient);
    void TableRecallNewRecord(TTable &recall);
    void TableRecallBeforePost(TTable &recall);

    // Closes the cursors the rules keep for their lookups; the next lookup opens them again.
    void CloseCursors();
    // While on, the provider, billing code, patient and fee rows a line's post looks up and
    // the bill's highest item are read once and kept for the next lines; for a posting that
    // opens, posts and finishes a bill in one transaction, nothing else changing the bill
    // meanwhile. Turning it off (or on again) forgets what was kept.
    void KeepLookups(bool on);
    // Forgets what was kept of the bill itself (its highest item) for the next bill of a run,
    // keeping the provider, billing code and fee rows.
    void ForgetBill();

    // The item a new line of the bill takes: one above the highest stored.
    qint64 NextItem() const;

    // Posts the component lines of a compound code through a line table with these same
    // rules (set by the window); unset, compound codes are refused as unknown.
    std::function<void(const QDate &date, const QString &provider, const QString &patient,
                       const QString &code)>
        AddCompoundLines;

    // Fills a new line from its billing code and the patient's fee schedule: diagnosis
    // pointer, notes, fee, co-pay and claim data. The line is in insert or edit; a code
    // not on file changes nothing.
    void FillCodeDefaults(TTable &line);

private:
    void Refuse(const QString &message, int column);
    void AddRecall(TTable &line, TTable &code);
    bool TakeStock(TTable &line, TTable &code);
    void AddWriteOff(TTable &line);

    TBillState &m_state;
    TBillTables m_tables;
    // Cursors of the rules' own, kept from their first lookup (each for one use, so a
    // nested post cannot move a row another rule stands on).
    mutable std::unique_ptr<TTable> m_itemLines;
    mutable qint64 m_itemLinesBill = 0;
    std::unique_ptr<TTable> m_employees;
    // While lookups are kept, each billing code and fee row a line of the bill looked up
    // stays on a cursor of its own: remittance lines alternate a payment and a write-off
    // code, which a single kept row would look up again for every line.
    static constexpr int KeptRows = 4;
    std::unique_ptr<TTable> m_codes[KeptRows];
    std::unique_ptr<TTable> m_fees[KeptRows];
    int m_nextCodeSlot = 0;
    int m_nextFeeSlot = 0;
    int m_feeSlot = 0; // the fee cursor the last line's post used
    std::unique_ptr<TTable> m_defaultCodes;
    std::unique_ptr<TTable> m_defaultFees;
    // The fee row the last line's post looked up (its key, and whether it was found), for
    // the write-off that follows it.
    QVariantList m_feesKey;
    bool m_feesFound = false;
    bool m_addingWriteOff = false;
    bool m_postingCompound = false;
    // What KeepLookups keeps: the key each cursor stands on, found.
    bool m_keepLookups = false;
    QString m_keptEmployee;
    QString m_keptCodes[KeptRows];
    QVariantList m_keptFeesKeys[KeptRows];
    bool m_keptFeesFound[KeptRows] = {};
    mutable qint64 m_keptHighestItem = -1; // -1: not read yet
};
