#pragma once

class TTable;

// The bill status rule, run before every bill row is posted by whoever writes it (the
// transaction entry, batch payments, the data module): BALANCE from the totals, PENDING,
// INS1_MED..INS3_MED, the billing flags of empty insurance slots and the aging fields.
// bill stands on a row in edit or insert. Raises nothing of its own; a missing field
// throws EDatabaseError into the caller's post.
void UpdateInvoiceStatus(TTable &bill);

// Fills destination (a bill, or a patient taking a bill's insurance back) from source:
// every field whose name begins with "INS" and exists in both, then the claim fields
// LOCATION .. PRI_CTTYPE, which both records must have.
void CopyBillingFields(TTable &destination, TTable &source);

// Copies every field of destination whose name also exists in source.
void CopyMatchingFields(TTable &destination, TTable &source);

// Makes the data module run UpdateInvoiceStatus on bills posted through FileForm.Invoice.
void InstallLedgerRules();
