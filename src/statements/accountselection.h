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
    // Whether the run's choices keep every line an account's statement owes on: a statement
    // run of the practice's bills with no range, payment choice or filter that cuts an
    // account's lines. Only then must a statement add up to what the account owes.
    bool SelectsWholeAccounts() const;
    // What the current account's statement would print as its balance (its selected lines)
    // and what the bills it covers (billed to the patient, by the run's bill choice) hold
    // in all their lines of the account; the line copy is left ranged on the account.
    void AccountSums(TMoney &lines, TMoney &billed);

    qint64 BillFrom = 0, BillTo = 0;

private:
    // Whether a statement covers the bill: billed to the patient, and kept by the run's
    // choice of paid bills.
    bool BillOnStatement(TTable &bill) const;
    bool PassesRanges(TTable &table) const;
    // Whether the statement of a patient's row goes by e-mail: by the flag and number of the
    // party it is printed for, looked up on the selection's own copies.
    bool PatientTakesEStatements(TTable &patient);
    bool IsGuarantorAccount() const;
    QString SortKey(TTable &table) const;

    // Own copies the e-statement test looks guarantors up on, so that the account lists'
    // guarantor copies stay where the account put them.
    std::unique_ptr<TTable> m_partyContacts, m_partyPatients;
};
