#include "clinical/clinicalforms.h"

#include "clinical/immlistform.h"
#include "clinical/immunizationschedule.h"
#include "clinical/labconnectionlist.h"
#include "shell/maincommands.h"
#include "shell/mainform.h"

void RegisterClinicalForms()
{
    LoadImmunizationScheduleHook = [] { LoadImmunizationSchedule(); };
    RegisterCommandAction(QStringLiteral("MenuImmunizations"), RunImmunizationsCommand);
    RegisterCommandAction(QStringLiteral("MenuLabConnections"),
                          &TLabConnectionList::KeepConnections);
    RegisterCommandAction(QStringLiteral("MenuImportLabs"), &TLabConnectionList::ImportLabs);
}
