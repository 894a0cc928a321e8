#pragma once

// Gives the program the windows of insurance claims and remittance: the main window's
// "Post Electronic Remittance File" opens the remittance window; "Print Insurance &Forms",
// "Create Electronic &Claims" and transaction entry's "Print &Insurance" open the claim
// window (registry 90); "&Bill Management", "&Unbilled Visits" and "Approve &Visits" open
// their lists.
void RegisterClaimForms();

struct TBillPrintRequest;
class TPrintInsuranceForm;
// Transaction entry's "Print &Insurance": the claim window on paper, reprinting the one bill
// (or estimate) of the request.
TPrintInsuranceForm *OpenClaimsForBill(const TBillPrintRequest &request);
