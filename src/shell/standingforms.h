#pragma once

#include "shell/employeelogonform.h"
#include "shell/securityform.h"

#include <QString>

class TStandInForm;

// Windows that start-up creates once and that live for the whole run. Their subsystems
// are not built yet, so each is a stand-in that says the feature is not available; they
// are created hidden, as the real windows are. Owned by start-up. The security window
// (SecurityForm) and the sign-on window (EmployeeLogonForm) are the real ones.
extern TStandInForm *CalcForm;
extern TStandInForm *ProgressForm;
extern TStandInForm *BackupForm;
extern TStandInForm *AlertForm;
extern TStandInForm *ArchiveForm;
extern TStandInForm *DialForm;
// The splash window while it is up.
extern TStandInForm *LogoForm;

// Creates the stand-in of a window whose subsystem is not built yet, hidden, through
// CreateLocalisedForm, named after the window it stands for.
TStandInForm *CreateStandInForm(TStandInForm *&variable, const char *name,
                                const QString &title);

// Tells the user, modally, that a window the program would show now is not available
// yet.
void ShowUnavailable(const QString &feature);
