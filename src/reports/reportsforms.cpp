#include "reports/reportsforms.h"

#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "reports/customreportform.h"

void RegisterReportForms()
{
    RegisterFormFactory(33, [] { return CreateLocalisedForm(CustomReportForm); });
}
