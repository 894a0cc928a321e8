#pragma once

#include "data/engine/decimal.h"

#include <QString>

// The statement and ledger choices the practice keeps in its record (Firm): the
// defaults of the statement window, written back by each run.
struct TStatementSettings
{
    // Statements.
    QString StatementForm; // STMT_FORM1, else the default form code of OPTIONS 5 to 14
    QString EstimateForm;  // STMT_FORM2
    TMoney MinimumBalance, MinimumPatientOwed; // STMT_MIN, STMT_PMIN
    int Subtotal = 0;      // STMT_SUB, the item index of "Subtotals"
    bool Log = false, BalanceForward = false, Dunning = false, Appointments = false;
    bool CombineSplitPayments = false, Family = false, PatientPayments = false;
    bool Responsibility = false, InsurancePayments = false;
    bool Notes = true;     // an empty STMT_NOTES counts as on
    bool GroupItems = false;   // OPTIONS position 84
    bool EmailPreview = true;  // OPTIONS position 90 is not "X"
    // Ledgers.
    QString LedgerForm;    // LEDGR_FORM
    int LedgerAging = 0;   // LEDGR_AGE
    int LedgerSubtotal = 0; // LEDGR_SUB
    bool LedgerFamily = false, LedgerPageBreak = false, LedgerResponsibility = false;
    bool LedgerPaid = false, LedgerNotes = false;
    bool LedgerGroupItems = false; // OPTIONS position 85
};

inline constexpr int StatementGroupItemsPosition = 84;
inline constexpr int LedgerGroupItemsPosition = 85;
inline constexpr int EmailPreviewOffPosition = 90;

// The practice's choices as the window shows them after set-up.
TStatementSettings LoadStatementSettings();
// Writes the ledger's or the statement's choices back into the practice record in one edit
// and one post; an estimate statement keeps its form in STMT_FORM2 and leaves the two
// minimums and the billing log alone. A failure is ignored: the run goes on with its choices.
void SaveStatementSettings(const TStatementSettings &settings, bool ledger, bool estimate);
