/*
 * Builds a modal dialog with a prompt, one masked edit and two buttons, and reports the outcome
 * through ResultCode. Showing the window resets the answer and the result, so a caller can set the
 * prompt beforehand but not a default text. Only the OK button sets ResultOk.
 */
#include "framework/askform.h"

#include "framework/dialogseam.h"
#include "framework/maskedit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TAskForm::TAskForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AskForm"));
    setWindowTitle(QStringLiteral("Template Prompt"));

    LabelPrompt = new QLabel(this);
    LabelPrompt->setObjectName(QStringLiteral("LabelPrompt"));
    LabelPrompt->setWordWrap(true);
    EditData = new TMaskEdit(this);
    EditData->setObjectName(QStringLiteral("EditData"));
    LabelPrompt->setBuddy(EditData);

    BitBtnOK = new QPushButton(QStringLiteral("&OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnOK->setDefault(true);
    BitBtnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
    connect(BitBtnOK, &QPushButton::clicked, this, &TAskForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TAskForm::BitBtnCancelClick);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelPrompt);
    layout->addWidget(EditData);
    layout->addLayout(buttons);
}

int TAskForm::ShowModal()
{
    ExecModalDialog(*this);
    return ResultCode;
}

void TAskForm::FormShow()
{
    EditData->clear();
    EditData->setFocus();
    ResultCode = 0;
}

void TAskForm::BitBtnOKClick()
{
    ResultCode = ResultOk;
    accept();
}

// ResultCode keeps the 0 set on opening, so cancelling needs no code of its own.
void TAskForm::BitBtnCancelClick()
{
    reject();
}

void TAskForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Resetting then would erase a half-typed answer.
    if (!event->spontaneous())
        FormShow();
}
