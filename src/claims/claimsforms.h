#pragma once

// Gives the program the windows of insurance claims and remittance: the main window's
// "Post Electronic Remittance File" opens the remittance window.
void RegisterClaimForms();
