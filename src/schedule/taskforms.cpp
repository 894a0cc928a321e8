#include "schedule/taskforms.h"

#include "data/engine/errors.h"
#include "data/fileform.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "schedule/bookclock.h"
#include "schedule/taskdetailform.h"
#include "schedule/taskform.h"
#include "schedule/taskreminders.h"
#include "schedule/taskremindform.h"
#include "shell/employeelogonform.h"
#include "shell/maincommands.h"

namespace {

void ShowDueReminders(const QString &employee)
{
    if (!FileForm || !FileForm->Task)
        return;
    try {
        TTaskReminders::Check(*FileForm->Task, employee, BookNow(), [] {
            EnsureRegisteredForm(66);
            if (TaskRemindForm)
                TaskRemindForm->ShowModal();
        });
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

} // namespace

void RegisterTaskForms()
{
    RegisterFormFactory(17, [] { return CreateLocalisedForm(TaskForm); });
    RegisterFormFactory(63, [] { return CreateLocalisedForm(TaskDetailForm); });
    RegisterFormFactory(66, [] { return CreateLocalisedForm(TaskRemindForm); });
    RegisterCommandAction(QStringLiteral("MenuTasks"), [] {
        EnsureRegisteredForm(17);
        if (TaskForm)
            TaskForm->FormSetup();
    });
    SetTaskReminderCheck(ShowDueReminders);
}
