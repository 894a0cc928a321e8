/*
 * Collects the figures of a finance-charge run, checks them and hands them to the engine that
 * writes the charges. OpenFinanceCharges builds a window, fills the boxes with starting values and
 * shows it; OK then reads the dates and amounts into one input record, and a box that is refused
 * ends the attempt before any table is touched. The run works on the shared practice files and
 * reports back a result, from which the window decides whether to stay open for another code or to
 * close.
 */
#include "billing/financechargeform.h"

#include "billing/batchprogress.h"
#include "billing/financecharges.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/dateroutines.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/moneytext.h"

#include <QFormLayout>
#include <QPushButton>

TFinanceChargeForm *FinanceChargeForm = nullptr;
std::function<void(TFinanceCharges &)> TFinanceChargeForm::PrepareRun;

namespace {

// An empty box is zero; a negative rate or amount means nothing to a run and is refused like
// text that is no amount, so a slip never passes for a figure the user did not mean.
std::optional<TMoney> BoxAmount(const QString &text)
{
    if (text.trimmed().isEmpty())
        return TMoney();
    const std::optional<TMoney> amount = ParseMoneyText(text);
    // Zero passes, so "0.00" and an empty box give the same amount, while "-1" and "abc" both come
    // back as no value.
    if (!amount || *amount < TMoney())
        return std::nullopt;
    return amount;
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
    // Charges get thirty days of grace by default: with a system date of 31 March the box shows 1
    // March.
    MaskEditBalanceForwardDate->setText(DateToShortText(SystemDate.date().addDays(-30)));
    MaskEditRate->setText(QStringLiteral("0.000"));
    // With this minimum a sum of 0.01 is passed over and 0.02 is charged, because the run wants
    // the sum to be above the minimum, not equal to it.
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
    TMoney rate;
    // The || stops at the first box refused, so the user gets one message and the focus stays on
    // the box it names.
    if (!ReadAmount(MaskEditRate, QStringLiteral("Periodic Interest Rate"), rate)
        || !ReadAmount(MaskEditBalance, QStringLiteral("Minimum Balance"), input.MinimumBalance)
        || !ReadAmount(MaskEditCharge, QStringLiteral("Minimum Charge"), input.MinimumCharge))
        return;
    // A rate keeps its four decimals; the amounts are money, in whole cents as written.
    input.RatePercent = rate.ToDecimal(4);
    input.MinimumBalance = input.MinimumBalance.RoundedToCents();
    input.MinimumCharge = input.MinimumCharge.RoundedToCents();

    // The returns below leave the lambda, not this method. After a refused code finished is still
    // false, so the window stays open with its entries and the focus on the code; the other
    // results reach the end of the lambda and the window is released.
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
        case TFinanceCharges::TResult::NotAChargeCode:
            TranslatedMessageDlg(NotAChargeCode(input.Code), mtError, mbOK);
            MaskEditCode->setFocus();
            return;
        case TFinanceCharges::TResult::TablesBusy:
            TranslatedMessageDlg(QStringLiteral("All other users must be logged out of "
                                                "Quillomar before processing finance charges."),
                                 mtError, mbOK);
            break;
        case TFinanceCharges::TResult::NoRate:
        case TFinanceCharges::TResult::Done:
            // The sentence is translated with %d and %s still in it, since the filled-in text
            // would differ from run to run and could not be looked up. A rate too low to charge
            // shares this message and shows zero patients, as the run resets its counts before it
            // tests the rate.
            TranslatedMessageDlg(TranslateText(QStringLiteral("Finance charges generated: %d "
                                                              "patient(s) charged, %s in all."))
                                     .replace(QStringLiteral("%d"),
                                              QString::number(run.Charged()))
                                     .replace(QStringLiteral("%s"), run.Total().ToString()),
                                 mtInformation, mbOK);
            break;
        }
        finished = true;
    });
    if (finished)
        Release();
}

bool TFinanceChargeForm::ReadAmount(TMaskEdit *edit, const QString &caption, TMoney &amount)
{
    const std::optional<TMoney> read = BoxAmount(edit->text());
    if (!read) {
        TranslatedMessageDlg(NotAnAmount(caption, edit->text()), mtError, mbOK);
        edit->setFocus();
        return false;
    }
    // Reached for an accepted text alone: after a refusal the caller's amount keeps its former
    // value.
    amount = *read;
    return true;
}

TFinanceChargeForm *OpenFinanceCharges()
{
    TFinanceChargeForm *window = nullptr;
    CreateLocalisedForm(window);
    // The constructor leaves the boxes without their starting values, so they are filled here
    // before the window is shown.
    window->FormSetup();
    ShowMDIChild(window);
    return window;
}
