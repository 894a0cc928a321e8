/*
 * Ties the billing windows to the rest of the program: menu commands, numbered form factories and
 * hook pointers are filled in once by RegisterBillingForms, and the functions above it run later,
 * when a command or hook fires. Modal dialogs are held by a unique_ptr and destroyed when the
 * function returns, while bill windows are shown as MDI children and stay open after the call.
 * Registered windows are reached through global pointers such as BillingForm, which their
 * factories fill, so registration has to come before the first menu command that needs one.
 */
#include "billing/billingforms.h"
#include "billing/billoptionsform.h"
#include "billing/guarantorselectform.h"

#include "billing/applypaymentsform.h"
#include "billing/bankdeposit.h"
#include "billing/bankdepositform.h"
#include "billing/billingform.h"
#include "billing/billposting.h"
#include "billing/copayform1.h"
#include "billing/credittranform.h"
#include "billing/depositform.h"
#include "billing/feeadjustform.h"
#include "billing/feelist.h"
#include "billing/feeprintform.h"
#include "billing/diagnosisform.h"
#include "billing/lookupform.h"
#include "billing/itempayform.h"
#include "billing/billingprintform.h"
#include "billing/codeform.h"
#include "billing/coderules.h"
#include "billing/invoicelist.h"
#include "billing/itemlistform.h"
#include "billing/productlist.h"
#include "billing/receiveinventoryform.h"
#include "billing/ledgerrules.h"
#include "billing/trandetailform.h"
#include "data/engine/table.h"
#include "billing/ledgerruns.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/dateroutines.h"
#include "framework/dentalchart.h"
#include "framework/formregistry.h"
#include "framework/lookuplist.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/mdichildform.h"
#include "patients/patientinsurancepage.h"
#include "patients/patientledger.h"
#include "reports/customprintform.h"
#include "shell/mainform.h"
#include "shell/maincommands.h"

#include <QBuffer>
#include <QCheckBox>

namespace {

// A fresh window when the practice lets each user keep several bills open, else the
// registered one, kept between uses.
TBillingForm *TransactionEntryWindow()
{
    TTable &firm = *PracticeData().Firm;
    // MULTI_BILL can only be read from an open table, so it is opened on demand and left open for
    // later callers.
    if (!firm.Active())
        firm.Open();
    if (firm.FieldByName(QStringLiteral("MULTI_BILL")).AsBoolean()) {
        TBillingForm *fresh = nullptr;
        CreateLocalisedForm(fresh);
        return fresh;
    }
    // The number must match the factory registered for BillingForm below. The pointer is still
    // tested afterwards, and a null result makes the menu command do nothing.
    EnsureRegisteredForm(91);
    if (BillingForm)
        BillingForm->ReleaseOnClose = false;
    return BillingForm;
}

void OpenTransactionEntry(bool estimates)
{
    TBillingForm *window = TransactionEntryWindow();
    if (!window)
        return;
    // The mode is set before FormSetup so that setup sees it. A shared window may still carry the
    // mode of its last use, for example estimates, and this line overwrites it.
    window->EstimateMode = estimates;
    window->FormSetup();
    ShowMDIChild(window);
}

// Builds a new window for each request, whatever MULTI_BILL says. An existing bill is described
// entirely by the fields set before FormSetup; a new bill is filled in afterwards by replaying
// what a user would do in the boxes.
void OpenBillRequest(const TBillRequest &request)
{
    TBillingForm *window = nullptr;
    CreateLocalisedForm(window);
    window->EstimateMode = request.EstimateMode;
    window->OpenExisting = request.OpenExisting;
    window->OpenBillNo = request.OpenBillNo;
    window->LocateRecNo = request.LocateRecNo;
    if (!request.OpenExisting)
        window->MaskEditBill->clear();
    window->FormSetup();
    // Assigned after FormSetup, so setup runs without the caller's data set.
    window->CallerDataSet = request.CallerDataSet;
    if (!request.OpenExisting) {
        // Filling a box from code moves no focus, so the enter and exit handlers are called by
        // hand. The order is patient, date, bill number, and the sequence ends as if the user had
        // just entered the date box.
        window->MaskEditPatient->setText(request.PatientCode);
        window->MaskEditPatientExit();
        // A request without a date gets today's in short format; a given date is passed on as
        // text, unchanged.
        window->MaskEditDate->setText(request.DateText.isEmpty()
                                          ? DateToShortText(Today())
                                          : request.DateText);
        window->MaskEditBillExit();
        window->MaskEditDateEnter();
    }
    ShowMDIChild(window);
}

// "&Batch Payments": the deposit list first; a new deposit or the one chosen opens in the
// batch window.
void OpenBatchPayments()
{
    // Work on an account is never dropped for a new choice: the window comes to the front.
    if (ApplyPaymentsForm && !ApplyPaymentsForm->isHidden() && ApplyPaymentsForm->Batch().Started()) {
        ShowMDIChild(ApplyPaymentsForm);
        return;
    }
    TDepositForm *list = nullptr;
    CreateLocalisedForm(list);
    std::unique_ptr<TDepositForm> owner(list);
    list->ShowModal();
    // Both answers are copied out first because the reset below destroys the dialog that holds
    // them.
    const int choice = list->Choice;
    const qint64 chosen = list->ChosenRecNo;
    owner.reset();
    if (choice != 1 && choice != 2)
        return;
    EnsureRegisteredForm(85);
    if (!ApplyPaymentsForm)
        return;
    // Record number 0 means a new deposit. Choice 2 with record 57 passes 57, while choice 1
    // passes 0 whatever row was selected; other choices have already returned.
    ApplyPaymentsForm->DepositRecNo = choice == 2 ? chosen : 0;
    ApplyPaymentsForm->FormSetup();
}

void OpenBankDeposit()
{
    TBankDepositForm *dialog = nullptr;
    CreateLocalisedForm(dialog);
    std::unique_ptr<TBankDepositForm> owner(dialog);
    dialog->ShowModal();
}

} // namespace

namespace {

// The bank deposit sheet runs its definition over the run's work table, dated the deposit day.
QWidget *OpenDepositPrint(const TCustomPrintRequest &request)
{
    // The callback borrows the request by reference, so it is valid only while this call is
    // running and must not be stored.
    return OpenCustomPrint(request.ReportCode, [&request](TCustomPrintForm &form) {
        form.SetReportDate(QDateTime(request.ReportDate, QTime(0, 0)));
        TTable work(PracticeData().Patient->Database());
        work.SetTableName(request.TableName);
        work.SetIndexName(request.IndexName);
        form.SetDepositTable(work);
    });
}

void OpenDiagnosisCodes()
{
    TDiagnosisForm *window = nullptr;
    CreateLocalisedForm(window);
    std::unique_ptr<TDiagnosisForm> owner(window);
    window->ShowModal();
}

// The lookup list's New and Edit: the dialog checks the code, the list stores the entry.
int EditLookupEntry(QWidget *parent, const QString &lookupType, bool isNew, TTable &table,
                    TLookupEntry &entry)
{
    TLookupForm *dialog = nullptr;
    CreateLocalisedForm(dialog, parent);
    std::unique_ptr<TLookupForm> owner(dialog);
    // The dialog needs its table before NewCode or EditCode runs.
    dialog->SetTable(&table);
    const int result = isNew ? dialog->NewCode(lookupType) : dialog->EditCode();
    // The entry is written only on result 13. With another result it keeps the caller's values,
    // and the result goes back unchanged so the caller can tell the two apart. Desc2 is taken from
    // the billing code box.
    if (result == 13) {
        entry.Code = dialog->MaskEditCode->text().trimmed();
        entry.Desc1 = dialog->MaskEditDesc->text().trimmed();
        entry.Desc2 = dialog->MaskEditBillingCode->text().trimmed();
        entry.ShowNotRecorded = dialog->CheckBoxShowNR->isChecked();
    }
    return result;
}

} // namespace

// Stores functions and factories without opening a window. A form is built when its number is
// first asked for, so a number changed here must also be changed wherever EnsureRegisteredForm
// uses it.
void RegisterBillingForms()
{
    InstallLedgerRules();
    InstallBillingCodeFile();
    // A finished bill keeps a picture of the chart it marked.
    DrawChartHook = [](TTable &patient, const QByteArray &chart) {
        // The perio data is passed as PerioSize zero bytes, so the picture depends on the chart
        // bytes and on whether the patient shows primary teeth.
        const QImage picture = DrawDentalChart(chart, QByteArray(TDentalChart::PerioSize, 0),
                                               TDentalChart::ShowsPrimary(patient));
        QByteArray png;
        // The buffer writes straight into png, so the image is encoded in memory without a
        // temporary file.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        // This sets the field only; posting the record is left to the caller.
        patient.FieldByName(QStringLiteral("CHART")).SetValue(png);
    };
    RegisterCodeForm();
    RegisterLedgerRuns();
    // The factory passes the global pointer itself, so creating the form also makes it reachable
    // through BillingForm. The next four work the same way.
    RegisterFormFactory(91, [] { return CreateLocalisedForm(BillingForm); });
    RegisterFormFactory(71, [] { return CreateLocalisedForm(InvoiceList); });
    RegisterFormFactory(77, [] { return CreateLocalisedForm(BillingPrintForm); });
    RegisterFormFactory(85, [] { return CreateLocalisedForm(ApplyPaymentsForm); });
    RegisterFormFactory(86, [] { return CreateLocalisedForm(ApplyPaymentForm); });
    RegisterCommandAction(QStringLiteral("MenuBatchPayments"), OpenBatchPayments);
    RegisterCommandAction(QStringLiteral("MenuBankDeposit"), OpenBankDeposit);
    SetCustomPrintHook(OpenDepositPrint);
    // This command and the estimates one share a function and differ only in the flag.
    RegisterCommandAction(QStringLiteral("MenuTransactionEntry"),
                          [] { OpenTransactionEntry(false); });
    RegisterCommandAction(QStringLiteral("MenuEstimates"), [] { OpenTransactionEntry(true); });
    OpenBillingWindow = OpenBillRequest;
    RegisterFormFactory(TItemListForm::RegistryNumber,
                        [] { return CreateLocalisedForm(ItemListForm); });
    RegisterCommandAction(QStringLiteral("MenuProductCategories"), OpenProductProfile);
    RegisterCommandAction(QStringLiteral("MenuReceiveInventory"), OpenReceiveInventory);
    // The item list and the reorder report share one entry point, told apart by the number passed.
    RegisterCommandAction(QStringLiteral("MenuItemList"), [] { OpenItemList(1); });
    RegisterCommandAction(QStringLiteral("MenuReorderReport"), [] { OpenItemList(2); });
    RegisterCommandAction(QStringLiteral("MenuAdjustFees"), [] { OpenFeeAdjustForm(); });
    RegisterCommandAction(QStringLiteral("MenuListFeeSchedules"), [] {
        TFeePrintForm *form = nullptr;
        CreateLocalisedForm(form);
        std::unique_ptr<TFeePrintForm> owner(form);
        form->ShowModal();
    });
    PickFeeScheduleHook = [](QWidget *parent, QString &code) {
        return PickFeeSchedule(parent, code);
    };
    RegisterCommandAction(QStringLiteral("MenuDiagnosisCodes"), OpenDiagnosisCodes);
    RegisterCommandAction(QStringLiteral("MenuCreditCard"), OpenCardTransactions);
    OpenPatientCoPay = OpenCoPay;
    SetLookupEditor(EditLookupEntry);
    RegisterFormFactory(89, [] { return CreateLocalisedForm(BillOptionsForm); });
    // Both are made fresh for each use; the registry makes another once one is released.
    RegisterFormFactory(79, [] {
        // The pointer is local, so no global refers to this window and the return value is the
        // registry's only handle on it.
        TReceiveInventoryForm *window = nullptr;
        return CreateLocalisedForm(window);
    });
    RegisterFormFactory(84, [] {
        TTranDetailForm *window = nullptr;
        return CreateLocalisedForm(window);
    });
    SelectResponsibleParty = SelectResponsiblePartyWindow;
}
