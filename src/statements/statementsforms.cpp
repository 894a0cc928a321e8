/*
 * Opens the statement and ledger window for the menu, the patient ledger and transaction entry.
 * The paths meet in OpenStatementWindow, which resets the one registered window. A caller that
 * knows the account fills in its codes with FillAccountRanges afterwards, because the opener
 * clears the controls. RegisterStatementForms ties these paths to their commands and hooks.
 */
#include "statements/statementsforms.h"

#include "statements/tranjournalform.h"

#include "billing/billingform.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/mdichildform.h"
#include "patients/patientledger.h"
#include "shell/maincommands.h"
#include "statements/agingform.h"
#include "statements/printcustomstatementform.h"
#include "statements/productionreport.h"
#include "statements/quickbookspostform.h"

#include <QLineEdit>

namespace {

// The factory and the lookup must use the same number, or OpenStatementWindow finds no form.
constexpr int RegistryNumber = 58;

// The guarantor, patient and bill ranges of the tab set shown, each pair from = to.
void FillAccountRanges(TPrintCustomStatementForm *form, bool ledger, const QString &client,
                       const QString &patient, const QString &bill)
{
    const std::pair<QLineEdit *, QLineEdit *> ranges[] = {
        {ledger ? form->MaskEditLClient1 : form->MaskEditClient1,
         ledger ? form->MaskEditLClient2 : form->MaskEditClient2},
        {ledger ? form->MaskEditLPatient1 : form->MaskEditPatient1,
         ledger ? form->MaskEditLPatient2 : form->MaskEditPatient2},
        {ledger ? form->MaskEditLInvoice1 : form->MaskEditInvoice1,
         ledger ? form->MaskEditLInvoice2 : form->MaskEditInvoice2},
    };
    // In the order of the pairs in ranges: the loop matches the two arrays by position.
    const QString codes[] = {client, patient, bill};
    for (int n = 0; n < 3; ++n) {
        ranges[n].first->setText(codes[n]);
        ranges[n].second->setText(codes[n]);
    }
}

} // namespace

void OpenStatementForBill(const TBillPrintRequest &request)
{
    const bool ledger = request.Kind == TBillPrintRequest::Ledger;
    // A ledger never opens in estimate mode, whatever the request says.
    TPrintCustomStatementForm *form = OpenStatementWindow(ledger, !ledger && request.EstimateMode);
    if (!form)
        return;
    // A bill number of 0 or less leaves both bill edits blank instead of asking for bill 0.
    const qint64 bill = request.InvoiceFrom;
    FillAccountRanges(form, ledger, request.ClientFrom, request.PatientFrom,
                      bill > 0 ? QString::number(bill) : QString());
}

TPrintCustomStatementForm *OpenStatementWindow(bool ledger, bool estimateMode)
{
    EnsureRegisteredForm(RegistryNumber);
    auto *form = qobject_cast<TPrintCustomStatementForm *>(RegisteredForm(RegistryNumber));
    if (!form)
        return nullptr;
    // The tabs, the cleared controls and the estimate mode come before FormSetup, which sets the
    // window up on top of them.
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
    // The request names no bill, so the bill range stays blank.
    OpenLedgerPrint = [](const TLedgerPrintRequest &request) {
        if (TPrintCustomStatementForm *form = OpenStatementWindow(true))
            FillAccountRanges(form, true, request.Client, request.Patient, QString());
    };
    SetPrintStatementHook(OpenStatementForBill);
    RegisterAgingForms();
    RegisterJournalForms();
    RegisterCommandAction(QStringLiteral("MenuProductionSummary"), [] { OpenProductionReport(); });
    RegisterQuickBooksPostForm();
}
