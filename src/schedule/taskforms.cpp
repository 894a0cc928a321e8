/*
 * Registers the task windows by number, the menu command that opens the list, and the reminder
 * check that sign-on calls.
 */
#include "schedule/taskforms.h"

#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "schedule/taskdetailform.h"
#include "schedule/taskform.h"
#include "schedule/taskremindform.h"
#include "shell/employeelogonform.h"
#include "shell/maincommands.h"

void RegisterTaskForms()
{
    RegisterFormFactory(17, [] { return CreateLocalisedForm(TaskForm); });
    RegisterFormFactory(63, [] { return CreateLocalisedForm(TaskDetailForm); });
    RegisterFormFactory(66, [] { return CreateLocalisedForm(TaskRemindForm); });
    RegisterCommandAction(QStringLiteral("MenuTasks"), [] {
        // The window must be created first; until then TaskForm is null and there is nothing to
        // set up.
        EnsureRegisteredForm(17);
        if (TaskForm)
            TaskForm->FormSetup();
    });
    SetTaskReminderCheck(TTaskRemindForm::ShowDueReminders);
}
