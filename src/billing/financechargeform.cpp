#include "billing/financechargeform.h"

#include "billing/batchprogress.h"
#include "billing/financecharges.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/dateroutines.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"

#include <QFormLayout>
#include <QPushButton>

TFinanceChargeForm *FinanceChargeForm = nullptr;
std::function<void(TFinanceCharges &)> TFinanceChargeForm::PrepareRun;

namespace {

// A number as typed, exactly; what is not a number counts as 0.
TDecimal DecimalText(const QString &text)
{
    return TDecimal::Parse(text.trimmed(), 4).value_or(TDecimal());
}

} // namespace

TFinanceChargeForm::TFinanceChargeForm(QWidget *parent) : TLedgerRunForm(parent)
{
    setObjectName(QStringLiteral("FinanceChargeForm"));
    setWindowTitle(TranslateText(QStringLiteral("Generate Finance Charges")));
    MaskEditBalanceForwardDate =
        AddDateEdit("MaskEditBalanceForwardDate", QStringLiteral("On Charges Through"));
    MaskEditRate = AddEdit("MaskEditRate", QStringLiteral("Periodic Interest Rate"));
    MaskEditBalance = AddEdit("MaskEditBalance", QStringLiteral("Minimum Balance"));
    MaskEditCharge = AddEdit("MaskEditCharge", QStringLiteral("Minimum Charge"));
    AttachCommonLists(afBelow);
    connect(BitBtnOK, &QPushButton::clicked, this, &TFinanceChargeForm::BitBtnOKClick);
}

void TFinanceChargeForm::FormSetup()
{
    SetupCommon();
    MaskEditBalanceForwardDate->setText(DateToShortText(SystemDate.date().addDays(-30)));
    MaskEditRate->setText(QStringLiteral("0.000"));
    MaskEditBalance->setText(QStringLiteral("0.01"));
    MaskEditCharge->setText(QStringLiteral("0.00"));
}

void TFinanceChargeForm::BitBtnOKClick()
{
    TFinanceChargeInput input;
    input.Code = MaskEditCode->text().trimmed();
    if (!ReadDate(MaskEditEffectiveDate, input.Effective)
        || !ReadDate(MaskEditBalanceForwardDate, input.ChargesThrough))
        return;
    input.Selection = Selection();
    input.RatePercent = DecimalText(MaskEditRate->text());
    input.MinimumBalance = TMoney::FromDecimal(DecimalText(MaskEditBalance->text()));
    input.MinimumCharge = TMoney::FromDecimal(DecimalText(MaskEditCharge->text()));

    bool finished = false;
    RunGuarded([&] {
        TFinanceCharges run(PracticeData());
        if (PrepareRun)
            PrepareRun(run);
        TWidgetProgress progress(this);
        switch (run.Run(input, &progress)) {
        case TFinanceCharges::TResult::InvalidCode:
            TranslatedMessageDlg(QStringLiteral("Invalid billing code."), mtError, mbOK);
            MaskEditCode->setFocus();
            return;
        case TFinanceCharges::TResult::TablesBusy:
            TranslatedMessageDlg(QStringLiteral("All other users must be logged out of "
                                                "Quillomar before processing finance charges."),
                                 mtError, mbOK);
            break;
        case TFinanceCharges::TResult::NoRate:
        case TFinanceCharges::TResult::Done:
            break;
        }
        finished = true;
    });
    if (finished)
        Release();
}

TFinanceChargeForm *OpenFinanceCharges()
{
    TFinanceChargeForm *window = nullptr;
    CreateLocalisedForm(window);
    window->FormSetup();
    ShowMDIChild(window);
    return window;
}
