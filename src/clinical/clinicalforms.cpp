#include "clinical/clinicalforms.h"

#include "clinical/immunizationschedule.h"
#include "shell/mainform.h"

void RegisterClinicalForms()
{
    LoadImmunizationScheduleHook = [] { LoadImmunizationSchedule(); };
}
