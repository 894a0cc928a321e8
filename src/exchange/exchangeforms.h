#pragma once

// The exchange windows (backup, restore, synchronisation, archiving, import and export,
// e-mail and the dialer) installed into the shell's seams at start-up, so the shell needs no
// link to this library.
void RegisterExchangeForms();
