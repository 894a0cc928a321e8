#include "statements/statementsforms.h"

#include "billing/billingform.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/mdichildform.h"
#include "patients/patientledger.h"
#include "shell/maincommands.h"
#include "statements/printcustomstatementform.h"

#include <QLineEdit>

namespace {

constexpr int RegistryNumber = 58;

} // namespace

void OpenStatementForBill(const TBillPrintRequest &request)
{
    const bool ledger = request.Kind == TBillPrintRequest::Ledger;
    TPrintCustomStatementForm *form = OpenStatementWindow(ledger, !ledger && request.EstimateMode);
    if (!form)
        return;
    const QString bill = request.InvoiceFrom > 0 ? QString::number(request.InvoiceFrom) : QString();
    if (ledger) {
        form->MaskEditLClient1->setText(request.ClientFrom);
        form->MaskEditLClient2->setText(request.ClientTo);
        form->MaskEditLPatient1->setText(request.PatientFrom);
        form->MaskEditLPatient2->setText(request.PatientTo);
        form->MaskEditLInvoice1->setText(bill);
        form->MaskEditLInvoice2->setText(bill);
    } else {
        form->MaskEditClient1->setText(request.ClientFrom);
        form->MaskEditClient2->setText(request.ClientTo);
        form->MaskEditPatient1->setText(request.PatientFrom);
        form->MaskEditPatient2->setText(request.PatientTo);
        form->MaskEditInvoice1->setText(bill);
        form->MaskEditInvoice2->setText(bill);
    }
}

TPrintCustomStatementForm *OpenStatementWindow(bool ledger, bool estimateMode)
{
    EnsureRegisteredForm(RegistryNumber);
    auto *form = qobject_cast<TPrintCustomStatementForm *>(RegisteredForm(RegistryNumber));
    if (!form)
        return nullptr;
    form->ShowLedgerTabs(ledger);
    form->ClearControls();
    form->EstimateMode = estimateMode;
    form->FormSetup();
    ShowMDIChild(form);
    return form;
}

void RegisterStatementForms()
{
    RegisterFormFactory(RegistryNumber, []() -> QWidget * {
        TPrintCustomStatementForm *form = nullptr;
        CreateLocalisedForm(form);
        PrintCustomStatementForm = form;
        form->FormCreate();
        return form;
    });
    RegisterCommandAction(QStringLiteral("MenuStatements"), [] { OpenStatementWindow(false); });
    RegisterCommandAction(QStringLiteral("MenuLedger"), [] { OpenStatementWindow(true); });
    OpenLedgerPrint = [](const TLedgerPrintRequest &request) {
        TPrintCustomStatementForm *form = OpenStatementWindow(true);
        if (!form)
            return;
        form->MaskEditLClient1->setText(request.Client);
        form->MaskEditLClient2->setText(request.Client);
        form->MaskEditLPatient1->setText(request.Patient);
        form->MaskEditLPatient2->setText(request.Patient);
    };
    SetPrintStatementHook(OpenStatementForBill);
}
