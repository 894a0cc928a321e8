#pragma once

#include <QString>

#include <functional>

class QWidget;

// How the sign-on and security windows let the user pick an employee: the employee list
// with its New, Edit and Delete buttons hidden, shown modally. With keepFilter its "Show
// Inactive" box is disabled, so the filter the caller set stays. True with the code when
// an employee was accepted; FileForm.Employee then stands on that row.
using TEmployeePicker =
    std::function<bool(QWidget *parent, bool keepFilter, QString &code)>;

// Installs the list that picks, which the shell's registration does at start-up; without
// one nothing is picked.
void SetEmployeePicker(TEmployeePicker picker);
bool PickEmployee(QWidget *parent, bool keepFilter, QString &code);
