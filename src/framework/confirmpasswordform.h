#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QShowEvent;
class TMaskEdit;

// Asks the signed-on employee for the password, or in PIN mode for the signature PIN,
// before a protected step. The answer is checked against the employee's stored secret
// (TSecretStore); the window never holds a secret of its own. Three wrong answers close
// it unconfirmed. Callers create a fresh window through CreateLocalisedForm for each use.
class TConfirmPasswordForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ResultConfirmed = 13;

    explicit TConfirmPasswordForm(QWidget *parent = nullptr);

    // Shows the window modally and answers ResultCode.
    int ShowModal();
    // Asks for the signature PIN: shows the window modally in PIN mode, releases it and
    // answers whether the PIN was confirmed. The window must not be used afterwards.
    bool ConfirmPIN();

    // Opening: the PIN mode's caption and label; no tries yet, no result.
    void FormShow();
    void BitBtnOKClick();
    void BitBtnCancelClick();

    bool PinMode = false;
    int Tries = 0;      // wrong answers so far
    int ResultCode = 0; // ResultConfirmed once confirmed

    QLabel *Label1; // "Enter Password" or "Enter PIN"
    TMaskEdit *MaskEditPassword;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool Matches(const QString &typed);
};

// Asks the signed-on employee for the signature PIN in a fresh confirmation window in PIN
// mode; true when it was confirmed. The prompt runs the window; a test puts a script of
// answers in its place (an empty prompt restores the window shown modally).
using TSignaturePinPrompt = std::function<bool(TConfirmPasswordForm &form)>;
void SetSignaturePinPrompt(TSignaturePinPrompt prompt);
bool ConfirmSignaturePin();
