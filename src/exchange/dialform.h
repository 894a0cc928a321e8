#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class TModemDialer;

// "Dialer": dials a phone number on the practice's modem (MODEM of the practice record)
// and stays up while the call runs; "&Disconnect" hangs up and closes it.
class TDialForm : public QDialog
{
    Q_OBJECT

public:
    explicit TDialForm(QWidget *parent = nullptr);
    ~TDialForm() override;

    // Shows the window and dials the number when it qualifies.
    void DialPhone(const QString &number);

    TModemDialer &Dialer() { return *m_dialer; }

    QLabel *Label1; // the call's state or its error
    QPushButton *Button1; // "Disconnect"

private:
    void Button1Click();

    TModemDialer *m_dialer; // owned (child)
};

extern TDialForm *DialerForm;

// The dialer behind DialPhone: creates the dial window on first use.
void InstallDialer();
