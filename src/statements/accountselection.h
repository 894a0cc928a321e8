#pragma once

#include "statements/statementrun.h"

class TTable;

// Which accounts a statement or ledger run visits and in which order, which of an
// account's bill lines belong on its statement, whether the account reaches the run's
// thresholds, and how its open amounts split between the patient and insurance. Works on
// the state of a run, which the statement window holds.
class TAccountSelection
{
public:
    explicit TAccountSelection(TStatementRun &run);

    TStatementRun &Run;

    // Prepares the account lists of a run and positions the first account. Typed names,
    // zip codes and codes are compared in memory or given as range keys, never as filter
    // text.
    void SelectAccounts();
    // The account and guarantor for the current rows of the account lists.
    void NextAccount();
    // Moves to the next account of the run; false at the end of the run.
    bool AdvanceAccount();
    bool AccountsEnd() const;
    // Limits the line copy to the current account and goes to its first line.
    void SetLineRange();
    bool LineSelected();
    void AddLineToBillSums();
    void SplitResponsibility();
    void AddPaymentSummary(bool patientPayment);
    void ResetAccountTotals();
    bool CheckAccountBalance();

    qint64 BillFrom = 0, BillTo = 0;

private:
    bool PassesRanges(TTable &table, bool eStatements) const;
    bool IsGuarantorAccount() const;
    QString SortKey(TTable &table) const;
};
