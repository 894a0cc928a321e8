#include "shell/employeerecord.h"

#include "data/employeerules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/messagedlg.h"

bool DeleteEmployeeRecord(TTable &employee)
{
    try {
        TFileForm &data = PracticeData();
        const QString code =
            employee.FieldByName(QStringLiteral("EMPLOYEE")).AsString().trimmed();
        const QString refusal = TEmployeeRules::DeletionRefusal(data, code);
        if (!refusal.isEmpty()) {
            TranslatedMessageDlg(refusal, mtError, mbOK);
            return false;
        }
        TEmployeeRules::RemoveEmployee(employee);
        return true;
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
}
