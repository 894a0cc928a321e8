#pragma once

#include "framework/autofill.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;
class TMaskEdit;

// What the start-up sign-on window and the re-sign-on window share: the code, location
// and password fields, the two lists, and the sign-on itself. A sign-on checks the code
// against the practice's employees and, while the password is asked, the password
// against the secret store; it then sets the sign-on state (CurrentEmployee,
// CurrentLocation, DefaultProvider and the employee's look) for the rest of the run.
// A window that closes without a sign-on ends the program.
class TSignOnForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ResultSignedOn = 13;
    // Wrong passwords after which the program ends.
    static constexpr int MaxSignOnAttempts = 3;

    // Shows the window modally; answers ResultSignedOn after a sign-on, else 0.
    int ShowModal();
    int ModalResult = 0;
    // Wrong passwords since the window was shown.
    int SignOnAttempts = 0;
    // How the window ends the program (EndProgram); tests watch it instead.
    std::function<void()> OnEndProgram;

    QLabel *LabelCode;
    QLabel *LabelLocation;
    QLabel *LabelPassword;
    TMaskEdit *MaskEditCode;
    TMaskEdit *MaskEditLocation;
    TMaskEdit *MaskEditPassword;
    QToolButton *SpeedButtonEmployees; // "List all employees [F5]"
    QToolButton *SpeedButtonLocations; // "List all locations [F5]"
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    // The type-ahead of the code and location fields.
    TAutoFillPanel AutoFill;

    void BitBtnOKClick();
    void BitBtnCancelClick();
    void SpeedButtonEmployeesClick();
    void SpeedButtonLocationsClick();

    void done(int result) override;
    // Escape does nothing: only Cancel ends the program.
    void reject() override {}

protected:
    TSignOnForm(bool startupWindow, QWidget *parent);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // Shows or hides the password field with its label; a hidden one is not checked.
    void SetPasswordAsked(bool asked);

    // The panel that holds the controls (centred on the re-sign-on window's screen).
    QWidget *Panel;
    const bool m_startupWindow;
    bool m_passwordAsked = true;

private:
    void TypeAhead(TMaskEdit *edit);
    void SignOn();
    void SetSignOnState(const QString &code);
    void FillLocationFromEmployee();
};
