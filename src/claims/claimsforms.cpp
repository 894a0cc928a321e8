#include "claims/claimsforms.h"

#include "billing/billingform.h"
#include "claims/authorizationform.h"
#include "claims/billstatusform.h"
#include "claims/claimbatchlist.h"
#include "claims/inscoform.h"
#include "claims/printinsuranceform.h"
#include "claims/remitform.h"
#include "claims/unbilledvisitsform.h"
#include "framework/contactlist.h"
#include "framework/formregistry.h"
#include "patients/patientinsurancepage.h"
#include "shell/maincommands.h"

#include <QComboBox>
#include <QLineEdit>

void RegisterClaimForms()
{
    RegisterCommandAction(QStringLiteral("MenuPostRemittance"), OpenRemitForm);
    RegisterCommandAction(QStringLiteral("MenuClaimBatchList"), OpenClaimBatchList);
    RegisterFormFactory(90, [] { return CreatePrintInsuranceForm(); });
    RegisterCommandAction(QStringLiteral("MenuPrintInsurance"), [] { OpenPrintInsuranceForm(false); });
    RegisterCommandAction(QStringLiteral("MenuCreateClaims"), [] { OpenPrintInsuranceForm(true); });
    SetPrintClaimHook([](const TBillPrintRequest &request) { OpenClaimsForBill(request); });
    OpenInsuranceCompanyForm = []() -> TContactDetail * { return OpenInsCoForm(); };
    OpenPatientAuthorization = KeepPatientAuthorizations;
    RegisterCommandAction(QStringLiteral("MenuBillManagement"), [] { OpenBillStatusForm(); });
    RegisterCommandAction(QStringLiteral("MenuUnbilledVisits"),
                          [] { OpenUnbilledVisits(TUnbilledVisitsForm::UnbilledMode); });
    RegisterCommandAction(QStringLiteral("MenuApproveVisits"),
                          [] { OpenUnbilledVisits(TUnbilledVisitsForm::ApprovalMode); });
}

TPrintInsuranceForm *OpenClaimsForBill(const TBillPrintRequest &request)
{
    TPrintInsuranceForm *window = OpenPrintInsuranceForm(false);
    if (!window)
        return nullptr;
    window->EstimateMode = request.EstimateMode;
    window->ComboBoxReprint->setCurrentIndex(2);
    window->MaskEditInvoice1->setText(QString::number(request.InvoiceFrom));
    window->MaskEditInvoice2->setText(QString::number(request.InvoiceTo));
    return window;
}
