/*
 * Connects the claim windows to the rest of the program. RegisterClaimForms() ties menu command
 * names to functions that open windows, gives the form registry its factory for window 90, and
 * fills the hooks through which other windows reach bill history, UB92, authorizations and claim
 * printing. A print request arriving through its hook ends in OpenClaimsForBill(), which presets
 * the claim window.
 */
#include "claims/claimsforms.h"

#include "billing/billingform.h"
#include "billing/billoptionsform.h"
#include "claims/billhistoryform.h"
#include "claims/formclaimbatchlist.h"
#include "claims/ub92form.h"
#include "framework/dialogseam.h"
#include "framework/localisedform.h"
#include "framework/windowplacement.h"
#include "claims/authorizationform.h"
#include "claims/billstatusform.h"
#include "claims/inscoform.h"
#include "claims/modulelistform.h"
#include "claims/printinsuranceform.h"
#include "claims/remitform.h"
#include "framework/contactlist.h"
#include "framework/formregistry.h"
#include "patients/patientinsurancepage.h"
#include "reports/reportgroups.h"
#include "shell/maincommands.h"

#include <QComboBox>
#include <QLineEdit>

void RegisterClaimForms()
{
    RegisterCommandAction(QStringLiteral("MenuPostRemittance"), OpenRemitForm);
    RegisterCommandAction(QStringLiteral("MenuClaimBatchList"), OpenClaimBatchList);
    RegisterCommandAction(QStringLiteral("MenuSendReceive"), OpenModuleConnect);
    RegisterCommandAction(QStringLiteral("MenuManageModules"), OpenModuleManager);
    RegisterFormFactory(90, [] { return CreatePrintInsuranceForm(); });
    // The same window serves both commands: false opens it for paper forms, true, further down,
    // for electronic claims.
    RegisterCommandAction(QStringLiteral("MenuPrintInsurance"), [] { OpenPrintInsuranceForm(false); });
    RegisterGroupReport(QStringLiteral("MenuPrintInsurance"), [](qint64 recno, bool preview) {
        auto *window = qobject_cast<TPrintInsuranceForm *>(RegisteredForm(90));
        if (!window)
            return;
        // The record and the preview flag must be in place before the click handler runs, because
        // it is called directly and takes no arguments.
        window->GroupProfileRecNo = int(recno);
        window->GroupPreview = preview;
        window->BitBtnProfileClick();
    });
    RegisterCommandAction(QStringLiteral("MenuCreateClaims"), [] { OpenPrintInsuranceForm(true); });
    SetPrintClaimHook([](const TBillPrintRequest &request) { OpenClaimsForBill(request); });
    OpenInsuranceCompanyForm = []() -> TContactDetail * { return OpenInsCoForm(); };
    OpenPatientAuthorization = KeepPatientAuthorizations;
    BillCompanions().BillHistory = [](QWidget *parent, qint64 invoice) {
        TBillHistoryForm *window = nullptr;
        CreateLocalisedForm(window, parent);
        // Owns the window from here on, so it is deleted once the modal call returns; the invoice
        // has to be set before that call.
        std::unique_ptr<TBillHistoryForm> owner(window);
        window->Invoice = invoice;
        window->ShowModal();
    };
    BillCompanions().UB92 = [](QWidget *parent, qint64 invoice, const QString &caption) {
        TUB92Form *window = nullptr;
        CreateLocalisedForm(window, parent);
        std::unique_ptr<TUB92Form> owner(window);
        window->Invoice = invoice;
        window->CaptionText = caption;
        ExecModalDialog(*window);
    };
    BillCompanions().PickAuthorization = [](QWidget *parent, const QString &patient,
                                            QString &number) {
        TAuthorizationForm *window = nullptr;
        CreateLocalisedForm(window, parent);
        std::unique_ptr<TAuthorizationForm> owner(window);
        window->Patient = patient;
        // Centred on the screen rather than over the billing options.
        CenterForm(window);
        ExecModalDialog(*window);
        // Any result but 13 counts as no choice: the caller's number stays as it was. The chosen
        // number is copied out while the window still exists.
        if (window->ResultCode != 13)
            return false;
        number = window->ChosenNumber;
        return true;
    };
    RegisterCommandAction(QStringLiteral("MenuBillManagement"), [] { OpenBillStatusForm(); });
}

TPrintInsuranceForm *OpenClaimsForBill(const TBillPrintRequest &request)
{
    TPrintInsuranceForm *window = OpenPrintInsuranceForm(false);
    if (!window)
        return nullptr;
    window->EstimateMode = request.EstimateMode;
    window->ComboBoxReprint->setCurrentIndex(2);
    // Both ends of the range are filled, so a request for one bill, say from 1042 to 1042, puts
    // 1042 in both boxes. The run itself is not started here.
    window->MaskEditInvoice1->setText(QString::number(request.InvoiceFrom));
    window->MaskEditInvoice2->setText(QString::number(request.InvoiceTo));
    return window;
}
