/*
 * Collects the settings of a contract billing run, checks its dates and passes them to
 * TContractPayments with a progress display. A bad date or a refused code leaves the window open
 * with the focus on the edit to mend, and a run that gets through releases the window. A new
 * window needs FormSetup before it is shown, which OpenContractPayments sees to.
 */
#include "billing/contractform.h"

#include "billing/batchprogress.h"
#include "billing/contractpayments.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QPushButton>

TContractForm::TContractForm(QWidget *parent) : TLedgerRunForm(parent)
{
    setObjectName(QStringLiteral("ContractForm"));
    setWindowTitle(TranslateText(QStringLiteral("Generate Contract Payments")));
    MaskEditLastDate = AddDateEdit("MaskEditLastDate", QStringLiteral("Last Charge Before"));
    MaskEditContract = AddEdit("MaskEditContract", QStringLiteral("Patient Contract Type"));
    KeepUpperCase(MaskEditContract);
    AttachCommonLists(afBelowRightAligned);
    AttachList(MaskEditContract, TListKind::Lookup, afBelowRightAligned, QStringLiteral("25"));
    connect(BitBtnOK, &QPushButton::clicked, this, &TContractForm::BitBtnOKClick);
}

void TContractForm::FormSetup()
{
    SetupCommon();
    // The run passes over patients whose last charge is later than this date. With today the 10th
    // the edit proposes the 9th, so a patient already billed on the 10th is left out.
    MaskEditLastDate->setText(DateToShortText(SystemDate.date().addDays(-1)));
}

void TContractForm::BitBtnOKClick()
{
    TContractInput input;
    input.Code = MaskEditCode->text().trimmed();
    if (!ReadDate(MaskEditEffectiveDate, input.Effective))
        return;
    // A blank date is refused as the date routines refuse it: without it every contract
    // would be billed again.
    try {
        input.LastChargeBefore = ShortTextToDate(DateEditText(MaskEditLastDate));
    } catch (const EConvertError &error) {
        TranslatedMessageDlg(QString::fromUtf8(error.what()), mtError, mbOK);
        MaskEditLastDate->setFocus();
        return;
    }
    input.Selection = Selection();
    // Set after Selection(), whose result replaces the whole structure and would wipe an earlier
    // contract type.
    input.Selection.ContractType = MaskEditContract->text().trimmed();

    // The returns inside the lambda leave only the lambda, so this flag tells the code below
    // whether the window may close. It stays false on an early return or an exception.
    bool finished = false;
    RunGuarded([&] {
        TContractPayments run(PracticeData());
        TWidgetProgress progress(this);
        switch (run.Run(input, &progress)) {
        case TContractPayments::TResult::InvalidCode:
            TranslatedMessageDlg(QStringLiteral("Invalid billing code."), mtError, mbOK);
            MaskEditCode->setFocus();
            return;
        case TContractPayments::TResult::NotAChargeCode:
            TranslatedMessageDlg(NotAChargeCode(input.Code), mtError, mbOK);
            MaskEditCode->setFocus();
            return;
        case TContractPayments::TResult::NoNumberLock:
            TranslatedMessageDlg(run.NumberLockRefusal(), mtError, mbOK);
            return;
        case TContractPayments::TResult::TablesBusy:
            TranslatedMessageDlg(QStringLiteral("All other users must be logged out of "
                                                "Quillomar before processing finance charges."),
                                 mtError, mbOK);
            // Breaks where the refusals above return, so the window is released after this
            // message.
            break;
        case TContractPayments::TResult::Done:
            break;
        }
        finished = true;
    });
    if (finished)
        Release();
}

TContractForm *OpenContractPayments()
{
    TContractForm *window = nullptr;
    CreateLocalisedForm(window);
    window->FormSetup();
    ShowMDIChild(window);
    return window;
}
