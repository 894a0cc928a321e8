/*
 * Asks the employee rules for a refusal, using the row's trimmed code, and removes the row only
 * when they give none; a data error raised at either step becomes the returned text.
 */
#include "shell/employeerecord.h"

#include "data/employeerules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"

QString DeleteEmployeeRecord(TTable &employee)
{
    try {
        TFileForm &data = PracticeData();
        const QString code =
            employee.FieldByName(QStringLiteral("EMPLOYEE")).AsString().trimmed();
        const QString refusal = TEmployeeRules::DeletionRefusal(data, code);
        if (!refusal.isEmpty())
            return refusal;
        TEmployeeRules::RemoveEmployee(employee);
        return {};
    } catch (const EDatabaseError &error) {
        return error.Message();
    }
}
