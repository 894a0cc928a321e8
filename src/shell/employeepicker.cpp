/*
 * Keeps one replaceable picking function for the whole run; with none installed, PickEmployee
 * answers false and leaves the code untouched.
 */
#include "shell/employeepicker.h"

namespace {

TEmployeePicker &InstalledPicker()
{
    static TEmployeePicker picker;
    return picker;
}

} // namespace

void SetEmployeePicker(TEmployeePicker picker)
{
    InstalledPicker() = std::move(picker);
}

bool PickEmployee(QWidget *parent, bool keepFilter, QString &code)
{
    const TEmployeePicker &picker = InstalledPicker();
    return picker && picker(parent, keepFilter, code);
}
