#pragma once

// Installs the batch runs over the ledger: the balance rebuild (for the main menu and the
// data-file rebuild), finance charges and contract payments, with their menu commands.
void RegisterLedgerRuns();
