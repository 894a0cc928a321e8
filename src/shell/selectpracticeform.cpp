/*
 * Takes a practice code and has OpenPractice open it on the shared FileForm. OK leaves the window
 * open until the code passes ValidPracticeCode and OpenPractice succeeds. ModalResult carries the
 * outcome to ShowModal's caller: ResultCreated after success, otherwise 0.
 */
#include "shell/selectpracticeform.h"

#include "data/fileform.h"
#include "framework/dialogseam.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "shell/practicerules.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TSelectPracticeForm::TSelectPracticeForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectPracticeForm"));
    setWindowTitle(QStringLiteral("Select Practice Form"));
    MaskEditCode = Named<TMaskEdit>(this, "MaskEditCode");
    MaskEditCode->SetEditMask(QStringLiteral(">aaaaaa"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Practice Code"), MaskEditCode);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(BitBtnOK, &QPushButton::clicked, this, &TSelectPracticeForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] {
        ModalResult = 0;
        reject();
    });
}

int TSelectPracticeForm::ShowModal()
{
    // Reset for each showing: Escape rejects the dialog without touching ModalResult, so a value
    // left from an earlier showing would be returned as this one's.
    ModalResult = 0;
    MaskEditCode->clear();
    ExecModalDialog(*this);
    return ModalResult;
}

void TSelectPracticeForm::BitBtnOKClick()
{
    const QString code = MaskEditCode->text().trimmed();
    // The mask keeps out what is no code; the code is checked again as it becomes part of
    // every table name.
    if (!ValidPracticeCode(code)) {
        TranslatedMessageDlg(QStringLiteral("Invalid practice code entered."), mtError, mbOK);
        MaskEditCode->setFocus();
        return;
    }
    // Without a data module, or when the practice is not opened, the window stays up with the code
    // still in the edit; this method adds no message of its own.
    if (!FileForm || !OpenPractice(*FileForm, code, false))
        return;
    // Set before accept() ends the modal loop, because ShowModal returns this value and not the
    // dialog's own result code.
    ModalResult = ResultCreated;
    accept();
}
