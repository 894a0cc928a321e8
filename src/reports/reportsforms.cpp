/*
 * Registers the windows and menu commands of the reports library, so that other code opens them
 * through a number or a menu name. Creation sits inside lambdas, so registering does not itself
 * build a window. The commands create a window and set it up, open a design list with suitable
 * flags, or pass a report code to OpenCustomPrint. Group reports work through the CustomPrintForm
 * that exists when they are run.
 */
#include "reports/reportsforms.h"

#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "reports/customformform.h"
#include "reports/customprintform.h"
#include "reports/customreportform.h"
#include "reports/customstatementform.h"
#include "reports/graphform.h"
#include "reports/reportgroups.h"
#include "reports/reportlistform.h"
#include "reports/sqlform.h"
#include "shell/maincommands.h"

void TReportListForm::OpenDesignList(int flags)
{
    TReportListForm *list = nullptr;
    // Creating into a local pointer leaves the shared ReportListForm pointer alone.
    CreateLocalisedForm(list);
    ReportListSetup(list, QString(), flags);
}

void RegisterReportForms()
{
    RegisterFormFactory(33, [] { return CreateLocalisedForm(CustomReportForm); });
    RegisterFormFactory(35, [] { return CreateLocalisedForm(NewReportForm); });
    RegisterFormFactory(36, [] { return CreateLocalisedForm(ReportListForm); });
    RegisterFormFactory(31, [] { return CreateLocalisedForm(GraphForm); });
    RegisterFormFactory(48, [] { return CreateLocalisedForm(CustomFormForm); });
    RegisterFormFactory(57, [] { return CreateLocalisedForm(CustomStatementForm); });
    RegisterFormFactory(34, [] { return CreateLocalisedForm(CustomPrintForm); });
    // FormSetup works on the window just stored in SQLForm, so creation has to come first.
    RegisterCommandAction(QStringLiteral("MenuSQLQueries"), [] {
        CreateLocalisedForm(SQLForm);
        SQLForm->FormSetup();
    });

    RegisterCommandAction(QStringLiteral("MenuDesignReports"), [] {
        TReportListForm::OpenDesignList(TReportListForm::DesignUse
                                        | TReportListForm::OnlyNotStatements);
    });
    RegisterCommandAction(QStringLiteral("MenuDesignForms"), [] {
        TReportListForm::OpenDesignList(TReportListForm::DesignUse
                                        | TReportListForm::OnlyStatements);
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
        // The code is copied into a QString that the lambda holds by value, because the command
        // runs long after this loop. MenuAuditLog, for one, ends up calling OpenCustomPrint with
        // "AUDIT".
        const QString reportCode = QLatin1String(code);
        RegisterCommandAction(QLatin1String(menuItem), [reportCode] { OpenCustomPrint(reportCode); });
    }
    RegisterCommandAction(QStringLiteral("MenuReportGroup"), &OpenReportGroups);
    RegisterGroupReport(QStringLiteral("MenuPrintCustomReports"), [](qint64 recno, bool preview) {
        // With no print window there is nothing to run the profile in, and the call does nothing.
        if (!CustomPrintForm)
            return;
        // The record number and the preview choice are set before the click handler is called,
        // since it takes no arguments and has to find them in the window.
        CustomPrintForm->GroupProfileRecNo = int(recno);
        CustomPrintForm->GroupPreview = preview;
        CustomPrintForm->BitBtnProfileClick();
    });
}
