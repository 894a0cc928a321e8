#pragma once

#include <QString>

class TPrintCustomStatementForm;
struct TBillPrintRequest;

// The statement window's registry number, its menu openers and the openers of the patient
// ledger and transaction entry.
void RegisterStatementForms();

// The opener's steps: the window made (or found) under its number, one tab set shown, every
// control cleared, the estimate mode set (never carried over from an earlier opening) and
// the window set up. Returns the window, shown; nullptr when it could not be made.
TPrintCustomStatementForm *OpenStatementWindow(bool ledger, bool estimateMode = false);

// Transaction entry's "Print &Statement" (in the bill's estimate mode) and "Print &Ledger":
// the window on the bill's patient, guarantor and bill number.
void OpenStatementForBill(const TBillPrintRequest &request);
