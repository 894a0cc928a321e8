/*
 * Asks for the cash, bank, account and day of a deposit and opens its sheet for printing.
 * ShowModal fills the fields from the practice record and today's date before it runs the dialog.
 * OK passes the fields to a TBankDepositRun and the resulting table to the print window. An amount
 * or date that cannot be read, or a failed build, shows a message and leaves the dialog open for
 * another try.
 */
#include "billing/bankdepositform.h"

#include "billing/bankdeposit.h"
#include "billing/batchpayments.h"
#include "billing/tablefields.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/dialogseam.h"
#include "framework/converterror.h"
#include "framework/datebuttons.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace billing;


TBankDepositForm::TBankDepositForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BankDepositForm"));
    setWindowTitle(TranslateText(QStringLiteral("Print Bank Deposit")));
    auto *layout = new QVBoxLayout(this);
    auto *fields = new QFormLayout;
    layout->addLayout(fields);
    EditCash = new QLineEdit(this);
    EditCash->setObjectName(QStringLiteral("EditCash"));
    EditBankName = new QLineEdit(this);
    EditBankName->setObjectName(QStringLiteral("EditBankName"));
    EditBankName->setMaxLength(40);
    EditAccount = new QLineEdit(this);
    EditAccount->setObjectName(QStringLiteral("EditAccount"));
    EditAccount->setMaxLength(40);
    MaskEditDate = new TMaskEdit(this);
    MaskEditDate->setObjectName(QStringLiteral("MaskEditDate"));
    MaskEditDate->SetEditMask(DateEditMask);
    AttachDateEditKeys(MaskEditDate);
    fields->addRow(TranslateText(QStringLiteral("Cash To Deposit")), EditCash);
    fields->addRow(TranslateText(QStringLiteral("Bank Name")), EditBankName);
    fields->addRow(TranslateText(QStringLiteral("Account Number")), EditAccount);
    fields->addRow(TranslateText(QStringLiteral("Deposit Date")),
                   DateEditWithButtons(MaskEditDate));
    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    BitBtnOK = new QPushButton(TranslateText(QStringLiteral("&OK")), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnOK->setDefault(true);
    BitBtnCancel = new QPushButton(TranslateText(QStringLiteral("&Cancel")), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    // The button is not tied to accept() directly: BitBtnOKClick closes the dialog itself, and
    // only after the table was built.
    connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

int TBankDepositForm::ShowModal()
{
    FormShow();
    return ExecModalDialog(*this);
}

void TBankDepositForm::FormShow()
{
    TTable &firm = *PracticeData().Firm;
    // The bank texts are read from the first row of this table, so it has to be open before First
    // is called.
    if (!firm.Active())
        firm.Open();
    firm.First();
    EditBankName->setText(Text(firm, "BANK_NAME"));
    EditAccount->setText(Text(firm, "BANK_ACCT"));
    MaskEditDate->setText(DateToShortText(Today()));
    // An empty field counts as zero, so a deposit of checks alone needs no typing here.
    EditCash->clear();
    EditCash->setFocus();
}

void TBankDepositForm::BitBtnOKClick()
{
    TBankDepositRun run(PracticeData());
    run.BankName = EditBankName->text().trimmed();
    run.BankAccount = EditAccount->text().trimmed();
    // Cash below zero is no deposit: refused rather than left off the sheet without a word.
    const auto cash = TypedAmount(EditCash->text());
    // TypedAmount gives no value for text that is not an amount, but zero for an empty field,
    // which passes.
    if (!cash || *cash < TMoney()) {
        TranslatedMessageDlg(NotAnAmount(QStringLiteral("Cash To Deposit"), EditCash->text()),
                             mtError, mbOK);
        EditCash->setFocus();
        return;
    }
    run.Cash = *cash;
    try {
        // A text that is no date raises EConvertError before Build is reached, so nothing has been
        // written when the cursor returns to the date field.
        run.DepositDate = ShortTextToDate(MaskEditDate->text().trimmed());
        // WorkTable is set when Build returns; after a failed build it keeps its earlier value.
        WorkTable = run.Build();
    } catch (const EConvertError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        MaskEditDate->setFocus();
        return;
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    // From here the print window looks after the table: it is dropped when that window closes, or
    // at once when none could be opened. WorkTable may therefore name a table that is gone.
    OpenCustomPrint({QStringLiteral("DEPOSIT"), run.DepositDate, WorkTable, QStringLiteral("KEY")});
    accept();
}
