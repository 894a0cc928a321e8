#include "billing/copayposting.h"

#include "billing/billingform.h"
#include "billing/tablefields.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/dateroutines.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"

using namespace billing;

namespace {

// The provider of a new bill: an employee's supervising doctor stands in for the employee.
QString BillProvider(const QString &provider)
{
    auto employees = OwnCursor(*PracticeData().Employee, QStringLiteral("EMPLOYEE"));
    if (!employees->FindKey({provider}))
        return provider;
    const QString supervisor = Text(*employees, "SUPER_DR");
    return supervisor.isEmpty() ? Text(*employees, "EMPLOYEE") : supervisor;
}

// Lets the window go without finishing anything more.
void Drop(TBillingForm *window)
{
    window->ReleaseOnClose = false;
    if (window->BillOpen())
        window->AbandonBill();
    delete window;
}

} // namespace

TCoPayResult PostCoPay(const TCoPayRequest &request)
{
    TBillingForm *window = nullptr;
    CreateLocalisedForm(window);
    window->Unattended = true;
    TCoPayResult result;
    if (request.ExistingBill) {
        window->OpenExisting = true;
        window->OpenBillNo = request.BillNo;
        window->FormSetup();
        if (window->BillOpen())
            window->MaskEditPatient->setText(window->PatientCode);
        result.BillNo = request.BillNo;
        result.Word = QStringLiteral("updated.");
    } else {
        window->MaskEditBill->clear();
        window->FormSetup();
        window->MaskEditPatient->setText(request.Patient);
        window->MaskEditProvider->setText(BillProvider(request.Provider));
        window->PatientCode = request.Patient;
        window->MaskEditDate->setText(DateToShortText(Today()));
        window->NextLineDate = SystemDate.date();
        window->CoPayBill = true;
        window->DBGrid1Enter();
        result.BillNo = window->MaskEditBill->text().trimmed().toLongLong();
        result.Word = QStringLiteral("created.");
    }
    if (!window->BillOpen()) {
        Drop(window);
        return result;
    }

    TTable &lines = *window->TableTran;
    if (!Editing(lines))
        lines.Append();
    Field(lines, "INVOICE").SetAsInteger(window->BillNumber);
    Field(lines, "AMOUNT").SetAsMoney(request.Amount);
    Field(lines, "UNITS").SetAsDecimal(TDecimal::FromInteger(1));
    Field(lines, "CODE").SetAsString(request.Code);
    Field(lines, "NOTES").SetAsString(request.Notes);
    if (!request.CardRouting.isEmpty())
        Field(lines, "CC_TROUTD").SetAsString(request.CardRouting);
    result.Posted = window->PostLine();
    if (!result.Posted && Editing(lines))
        lines.Cancel();

    // Closing finishes the bill: its totals and the balances take the payment now.
    window->ReleaseOnClose = false;
    window->BitBtnCloseClick();
    Drop(window);
    return result;
}

QString CoPayDoneText(const TCoPayResult &result)
{
    return QStringLiteral("Invioce number ") + QString::number(result.BillNo)
           + QStringLiteral(" has been ") + result.Word;
}
