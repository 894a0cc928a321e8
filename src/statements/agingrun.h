#pragma once

#include "data/engine/decimal.h"

#include <QDate>
#include <QString>

#include <functional>

class TStatementInterpreter;
class TStatementRun;
class TTable;

// The choices of the aging window that decide an aging run, as plain values.
struct TAgingOptions
{
    // Which sections print: "Show Each Bill" (also when nothing is chosen), the patient's or
    // insurance's totals, or the report's totals alone.
    enum class TInclude { EachBill, GroupTotals, ReportTotalsOnly };
    // The date a line is aged from.
    enum class TAgingFrom { BillDate, ServiceDate, ItemAgingDate };

    bool PatientAging = true;
    bool AssignmentTied = false; // "Aging Tied to Accept Assignment"
    int InsuranceLevel = 0;      // "Insurance to Print": 0 the pending one, else 1 to 3 only
    TInclude Include = TInclude::EachBill;
    TAgingFrom AgingFrom = TAgingFrom::BillDate;

    // Ranges; a blank bound is not applied.
    QString ClientFrom, ClientTo; // the bill's AGING_CODE: guarantors or insurances
    QString PatientFrom, PatientTo, ProviderFrom, ProviderTo, BillFrom, BillTo;
    QString Type1From, Type1To, Type2From, Type2To;
    QDate ServiceFrom, ServiceTo, BillDateFrom, BillDateTo; // invalid when blank
};

// One aging report: the open bills of the run's own bill copy, grouped by patient or by
// insurance company, each aged into five periods with its credits applied, printed through
// the template sections of the aging report. Works on the run state the statement window
// holds (its tables, totals, minimum balance and effective date); the report must be started.
class TAgingRun
{
public:
    TAgingRun(TStatementRun &run, TStatementInterpreter &interpreter);

    TStatementRun &Run;
    TStatementInterpreter &Interpreter;
    TAgingOptions Options;

    // Lets window messages through and says whether the user cancelled; once per bill.
    std::function<bool()> Cancelled;

    // The run's copies of the bills, lines, guarantors and patients, in the orders the run
    // reads them.
    void OpenRunTables();
    void CloseRunTables();
    // The bills of one AGING_TYPE ("P" or "I"), on the first of them.
    void SetAgingTypeRange(const QString &kind);
    // The bill the bill copy stands on belongs in the report; leaves the line copy ranged
    // on the bill's lines and on its first line.
    bool AgingBillSelected();
    // The line the line copy stands on belongs in the report.
    bool AgingLineSelected();
    // Ranges the bills by the mode, prints every selected bill, the group sections, the
    // report totals and, after a cancel, the cancel notice.
    void Print();
    bool WasCancelled() const { return m_cancelled; }

    // The group field of the mode: the patient, or the insurance company.
    QString GroupField() const;

private:
    // What positions the account, patient and insurance company of a bill.
    struct TBillPlace
    {
        QString ClientType, Client, AgingCode, AgingSub;
    };
    TBillPlace PlaceOfBill() const;
    void Position(const TBillPlace &place);
    void CloseGroup(const TBillPlace &current);
    void AgeBill();
    void Section(const char *key);

    bool m_cancelled = false;
    bool m_groupOpen = false;
    QString m_groupKey;
    TBillPlace m_groupPlace;
    int m_headingHeight = 0;
};
