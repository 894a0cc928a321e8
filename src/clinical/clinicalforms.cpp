#include "clinical/clinicalforms.h"

#include "clinical/immlistform.h"
#include "clinical/immunizationschedule.h"
#include "shell/maincommands.h"
#include "shell/mainform.h"

void RegisterClinicalForms()
{
    LoadImmunizationScheduleHook = [] { LoadImmunizationSchedule(); };
    RegisterCommandAction(QStringLiteral("MenuImmunizations"), RunImmunizationsCommand);
}
