#pragma once

#include "shell/calcform.h"
#include "shell/employeelogonform.h"
#include "shell/logoform.h"
#include "shell/securityform.h"

#include <QPointer>
#include <QString>

#include <functional>

// Windows that start-up creates once and that live for the whole run, hidden until used and
// owned by start-up: the security window (SecurityForm), the sign-on window
// (EmployeeLogonForm), the calculator (CalcForm) and the splash (LogoForm).
// The patient alert window of the run, made by CreateAlertFormHook once the windows above
// the shell are registered; null without the hook.
extern QPointer<QWidget> AlertForm;
// Makes the patient alert window; set by the patient records, which stand above the shell.
extern std::function<QWidget *()> CreateAlertFormHook;

