#pragma once

#include "shell/calcform.h"
#include "shell/employeelogonform.h"
#include "shell/logoform.h"
#include "shell/securityform.h"

#include <QPointer>
#include <QString>

#include <functional>

class TStandInForm;

// Windows that start-up creates once and that live for the whole run. Their subsystems
// are not built yet, so each is a stand-in that says the feature is not available; they
// are created hidden, as the real windows are. Owned by start-up. The security window
// (SecurityForm), the sign-on window (EmployeeLogonForm), the calculator (CalcForm) and the
// splash (LogoForm) are the real ones.
extern TStandInForm *ProgressForm;
extern TStandInForm *BackupForm;
extern TStandInForm *ArchiveForm;
extern TStandInForm *DialForm;
// The patient alert window of the run, made by CreateAlertFormHook once the windows above
// the shell are registered; null without the hook.
extern QPointer<QWidget> AlertForm;
// Makes the patient alert window; set by the patient records, which stand above the shell.
extern std::function<QWidget *()> CreateAlertFormHook;

// Creates the stand-in of a window whose subsystem is not built yet, hidden, through
// CreateLocalisedForm, named after the window it stands for.
TStandInForm *CreateStandInForm(TStandInForm *&variable, const char *name,
                                const QString &title);

// Tells the user, modally, that a window the program would show now is not available
// yet.
void ShowUnavailable(const QString &feature);
