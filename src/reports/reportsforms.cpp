#include "reports/reportsforms.h"

#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "reports/customprintform.h"
#include "reports/customreportform.h"
#include "reports/reportlistform.h"
#include "shell/maincommands.h"

namespace {

void OpenDesignList(int flags)
{
    TReportListForm *list = nullptr;
    CreateLocalisedForm(list);
    ReportListSetup(list, QString(), flags);
}

} // namespace

void RegisterReportForms()
{
    RegisterFormFactory(33, [] { return CreateLocalisedForm(CustomReportForm); });
    RegisterFormFactory(35, [] { return CreateLocalisedForm(NewReportForm); });
    RegisterFormFactory(36, [] { return CreateLocalisedForm(ReportListForm); });

    RegisterCommandAction(QStringLiteral("MenuDesignReports"), [] {
        OpenDesignList(TReportListForm::DesignUse | TReportListForm::OnlyNotStatements);
    });
    RegisterCommandAction(QStringLiteral("MenuDesignForms"), [] {
        OpenDesignList(TReportListForm::DesignUse | TReportListForm::OnlyStatements);
    });
    // Menu items that run a definition by its code in a fresh print window.
    static const std::pair<const char *, const char *> runs[] = {
        {"MenuPrintCustomReports", ""},  {"MenuPrintReminders", ""},
        {"MenuAuditLog", "AUDIT"},       {"MenuListPatients", "PATIENTS"},
        {"MenuListGuarantors", "GUARANTOR"}, {"MenuListInsurance", "INSURANCE"},
        {"MenuListCompanies", "COMPANY"}, {"MenuListContacts", "CONTACT"},
        {"MenuListProcedures", "CODELIST"}, {"MenuListDiagnosis", "DIAGLIST"},
        {"MenuListBillingCodes", "BILLCODES"}, {"MenuLabelPatients", "LABELS"},
        {"MenuLabelGuarantors", "GUARLABEL"}, {"MenuLabelInsurance", "INSLABEL1"},
        {"MenuLabelContacts", "ADDLABEL"},
    };
    for (const auto &[menuItem, code] : runs) {
        const QString reportCode = QLatin1String(code);
        RegisterCommandAction(QLatin1String(menuItem), [reportCode] { OpenCustomPrint(reportCode); });
    }
}
