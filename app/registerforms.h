#pragma once

#include "billing/billingforms.h"
#include "claims/claimsforms.h"
#include "clinical/clinicalforms.h"
#include "emr/emrforms.h"
#include "exchange/exchangeforms.h"
#include "patients/patientsforms.h"
#include "reports/reportsforms.h"
#include "schedule/scheduleforms.h"
#include "schedule/taskforms.h"
#include "statements/statementsforms.h"

// Registers the windows of every library above the shell, as the program does at start-up.
inline void RegisterEveryLibrary()
{
    RegisterPatientForms();
    RegisterBillingForms();
    RegisterClinicalForms();
    RegisterReportForms();
    RegisterScheduleForms();
    RegisterTaskForms();
    RegisterEMRForms();
    RegisterClaimForms();
    RegisterStatementForms();
    RegisterExchangeForms();
}
