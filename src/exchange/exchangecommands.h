#pragma once

// The import, export, e-mail, memo and dialer windows installed into the shell's commands,
// the registry and the seams of other windows; part of RegisterExchangeForms.
void RegisterTransferCommands();

// The windows the commands open.
void OpenImportForm();
void OpenExportForm();
// Registry 99 in patient mode (true) or appointment mode.
void OpenPDAPortForm(bool patientMode);
// "Send E-mail", its recipient taken from the active patient, address or employee window;
// in settings mode only the connection settings.
void OpenMailForm(bool settingsOnly);
void OpenEmailReminders();
