#include "claims/claimsforms.h"

#include "billing/billingform.h"
#include "claims/printinsuranceform.h"
#include "claims/remitform.h"
#include "framework/formregistry.h"

#include <QComboBox>
#include <QLineEdit>
#include "shell/maincommands.h"

void RegisterClaimForms()
{
    RegisterCommandAction(QStringLiteral("MenuPostRemittance"), OpenRemitForm);
    RegisterFormFactory(90, [] { return CreatePrintInsuranceForm(); });
    RegisterCommandAction(QStringLiteral("MenuPrintInsurance"), [] { OpenPrintInsuranceForm(false); });
    RegisterCommandAction(QStringLiteral("MenuCreateClaims"), [] { OpenPrintInsuranceForm(true); });
    // Transaction entry's "Print &Insurance": the bill alone, reprinted on paper.
    SetPrintClaimHook([](const TBillPrintRequest &request) {
        TPrintInsuranceForm *window = OpenPrintInsuranceForm(false);
        if (!window)
            return;
        window->EstimateMode = request.EstimateMode;
        window->ComboBoxReprint->setCurrentIndex(2);
        window->MaskEditInvoice1->setText(QString::number(request.InvoiceFrom));
        window->MaskEditInvoice2->setText(QString::number(request.InvoiceTo));
    });
}
