#include "shell/employeepicker.h"

#include "shell/standingforms.h"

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
    if (const TEmployeePicker &picker = InstalledPicker())
        return picker(parent, keepFilter, code);
    ShowUnavailable(QStringLiteral("The employee list"));
    return false;
}
