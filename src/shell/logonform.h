#pragma once

#include "shell/signonform.h"

class QShowEvent;

// The re-sign-on after a log-off or an idle time ("Quillomar Employee Sign On"): it covers
// the whole screen and always asks the password. Created for each use; it releases itself
// after a sign-on and ends the program when it closes without one.
class TLogonForm : public TSignOnForm
{
    Q_OBJECT

public:
    explicit TLogonForm(QWidget *parent = nullptr);

    void FormShow();
    void done(int result) override;

    bool SignedOn = false;

protected:
    void showEvent(QShowEvent *event) override;
};
