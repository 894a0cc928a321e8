#include "billing/billingforms.h"
#include "claims/claimsforms.h"
#include "clinical/clinicalforms.h"
#include "emr/emrforms.h"
#include "exchange/exchangeforms.h"
#include "patients/patientsforms.h"
#include "reports/reportsforms.h"
#include "schedule/scheduleforms.h"
#include "schedule/taskforms.h"
#include "shell/practicetypeform.h"
#include "shell/quilprax.h"
#include "shell/selectlanguageform.h"
#include "statements/statementsforms.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TStartupEnvironment environment;
    environment.Arguments = QCoreApplication::arguments().mid(1);
    environment.SelectLanguage = SelectLanguageAtStartup;
    environment.RegisterForms = [] {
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
    };
    environment.SelectPracticeType = SelectPracticeTypeAtStartup;
    return quilprax(environment);
}
