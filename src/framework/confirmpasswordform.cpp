/*
 * Asks for the employee's password or signature PIN and answers whether it matched the stored
 * secret. ConfirmSignaturePin creates a fresh form in PIN mode and runs it through the installed
 * prompt or, without one, modally through ConfirmPIN. Each showing starts in FormShow with no
 * tries and no result. OK then passes the typed text to Matches, and ResultCode, not the dialog's
 * own result, carries the outcome back to the caller.
 */
#include "framework/confirmpasswordform.h"

#include "data/engine/errors.h"
#include "data/globals.h"
#include "data/secretstore.h"
#include "framework/dialogseam.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QVBoxLayout>

#include <utility>

TConfirmPasswordForm::TConfirmPasswordForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ConfirmPasswordForm"));
    setWindowTitle(QStringLiteral("Confirm Password"));

    Label1 = new QLabel(QStringLiteral("Enter Password"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    MaskEditPassword = new TMaskEdit(this);
    MaskEditPassword->setObjectName(QStringLiteral("MaskEditPassword"));
    // Up to ten letters and digits, as the secrets are set. Not as an edit mask: a masked
    // edit would show its ten blanks as ten stars whatever was typed.
    MaskEditPassword->setMaxLength(10);
    // The star lets the field be empty, so an empty answer can still be submitted and reaches
    // Matches.
    MaskEditPassword->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z0-9]*")), MaskEditPassword));
    MaskEditPassword->setEchoMode(QLineEdit::Password);
    Label1->setBuddy(MaskEditPassword);

    BitBtnOK = new QPushButton(QStringLiteral("OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnOK->setDefault(true);
    BitBtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
    connect(BitBtnOK, &QPushButton::clicked, this, &TConfirmPasswordForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TConfirmPasswordForm::BitBtnCancelClick);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(MaskEditPassword);
    layout->addLayout(buttons);
}

// Closing with Escape bypasses the button handlers, but FormShow has already set ResultCode to 0,
// so that too counts as unconfirmed.
int TConfirmPasswordForm::ShowModal()
{
    ExecModalDialog(*this);
    return ResultCode;
}

bool TConfirmPasswordForm::ConfirmPIN()
{
    PinMode = true;
    const bool confirmed = ShowModal() == ResultConfirmed;
    // Deletion waits for the event loop, so this method can still return. The form must therefore
    // be on the heap, and the caller must not delete it as well.
    deleteLater();
    return confirmed;
}

namespace {

// Holds the one prompt that the setter and ConfirmSignaturePin share; it starts empty.
TSignaturePinPrompt &PinPrompt()
{
    static TSignaturePinPrompt prompt;
    return prompt;
}

} // namespace

void SetSignaturePinPrompt(TSignaturePinPrompt prompt)
{
    PinPrompt() = std::move(prompt);
}

bool ConfirmSignaturePin()
{
    TConfirmPasswordForm *form = nullptr;
    CreateLocalisedForm(form);
    // ConfirmPIN releases the form itself. The prompt path below has to set PIN mode and release
    // the form on its own.
    if (!PinPrompt())
        return form->ConfirmPIN();
    form->PinMode = true;
    const bool confirmed = PinPrompt()(*form);
    form->deleteLater();
    return confirmed;
}

void TConfirmPasswordForm::FormShow()
{
    if (PinMode) {
        setWindowTitle(TranslateText(QStringLiteral("Confirm Signature PIN")));
        Label1->setText(TranslateText(QStringLiteral("Enter PIN")));
    }
    Tries = 0;
    ResultCode = 0;
    MaskEditPassword->setFocus();
}

void TConfirmPasswordForm::BitBtnOKClick()
{
    bool confirmed = false;
    try {
        // Letter case does not matter to the user: "ab12" is checked as "AB12".
        confirmed = Matches(MaskEditPassword->text().trimmed().toUpper());
    } catch (const EDatabaseError &error) {
        // Nothing could be checked (no practice open, say): the step stays unconfirmed and
        // the try is not counted.
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    if (confirmed) {
        ResultCode = ResultConfirmed;
        accept();
        return;
    }
    TranslatedMessageDlg(PinMode ? QStringLiteral("Invalid PIN entered.")
                                 : QStringLiteral("Invalid password entered."),
                         mtError, mbOK);
    // The first two wrong answers leave the window open; the third brings Tries to 3 and closes
    // it.
    if (++Tries >= 3) {
        ResultCode = 0;
        reject();
    }
}

void TConfirmPasswordForm::BitBtnCancelClick()
{
    ResultCode = 0;
    reject();
}

void TConfirmPasswordForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Running FormShow for them would reset the count of wrong answers.
    if (!event->spontaneous())
        FormShow();
}

bool TConfirmPasswordForm::Matches(const QString &typed)
{
    // Before anybody signs on CurrentEmployee is empty; nothing is stored for it, so only
    // an empty answer passes, as it did against an empty sign-on password.
    return PracticeSecretStore().Verify(
        CurrentEmployee, PinMode ? TSecretKind::SignaturePin : TSecretKind::Password, typed);
}
