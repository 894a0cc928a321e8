#pragma once

#include "statements/statementrun.h"

#include <QDate>
#include <QString>

#include <functional>

class TAccountSelection;
class TStatementInterpreter;
class TTable;

// The account loop of a statement or ledger run: per account a balance-forward pass and a
// detail pass over its selected lines, the template's sections around the lines, the
// aging with the credits applied, the billing log and the run's totals. Works on the run
// state the statement window holds; the window prepares the report and the template.
class TStatementPrintRun
{
public:
    TStatementPrintRun(TStatementRun &run, TStatementInterpreter &interpreter,
                       TAccountSelection &selection);

    TStatementRun &Run;
    TStatementInterpreter &Interpreter;
    TAccountSelection &Selection;

    // Lets window messages through and says whether the user cancelled; once per account.
    std::function<bool()> Cancelled;
    // Prints the ticked handouts and HIPAA forms after a statement.
    std::function<void()> PrintDocuments;

    // The bill, line and appointment copies of the run's options: estimates, archives or
    // the practice's bills, the lines in the order the options ask for.
    void OpenTables();
    static QString LineIndex(const TStatementOptions &options);
    // Selects the accounts and prints them, then the run's totals and, after a cancel,
    // the cancel notice. The report must be started.
    void Print();
    bool WasCancelled() const { return m_cancelled; }
    // How many statements or ledgers the last run printed.
    int AccountsPrinted() const { return m_printed; }

    // An account whose statement was held back: its lines add up to another amount than
    // its bills billed to the patient owe.
    struct TUnbalancedAccount
    {
        QString Code;
        QString Name;
        TMoney Lines;
        TMoney Owed;
    };
    const QList<TUnbalancedAccount> &Unbalanced() const { return m_unbalanced; }
    // The report of the held-back accounts, one line each; empty when there are none.
    QString UnbalancedText() const;
    // Closes the run's own copies.
    void CloseTables();

    // The credits of an account taken off its aging, oldest period first.
    static void ApplyCredits(TAgingBuckets &aging, const TMoney &payments);
    // The period (1 to 5) of a line aged on agingDate at the effective date.
    static int AgingPeriod(const QDate &effective, const QDate &agingDate);

private:
    void PrintAccount();
    void HandleLine(int pass);
    void TestSubtotals();
    void CloseStatement();
    void WriteBillingLog();
    void PrintAppointments();
    void FillDetailArea(bool wholePage);
    QDate AgingDate();
    bool TextFile() const;
    int RoomLeft() const;
    void Section(const char *key);

    // Holds the account back (and notes it) when its statement would not add up.
    bool AddsUp();

    bool m_cancelled = false;
    int m_printed = 0;
    QList<TUnbalancedAccount> m_unbalanced;
    bool m_firstLinePending = true;
    bool m_balanceForwardPrinted = false;
    int m_detailCount = 0;
    QString m_groupPatient;
    qint64 m_groupBill = 0;
    QString m_lastPatient, m_lastClient;
    QDate m_balanceForwardDate;
    std::unique_ptr<TTable> m_history;
};
