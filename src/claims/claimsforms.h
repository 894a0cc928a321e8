#pragma once

// Gives the program the windows of insurance claims and remittance: the main window's
// "Post Electronic Remittance File" opens the remittance window; "Print Insurance &Forms",
// "Create Electronic &Claims" and transaction entry's "Print &Insurance" open the claim
// window (registry 90).
void RegisterClaimForms();
