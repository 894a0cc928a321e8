#pragma once

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;
class TMaskEdit;

// "Print Bank Deposit": the cash to deposit, the bank and account and the day; "&OK"
// builds the day's work table (TBankDepositRun) and opens the custom print window on it
// with the report "DEPOSIT". Created fresh for each use and shown modally.
class TBankDepositForm : public QDialog
{
    Q_OBJECT

public:
    explicit TBankDepositForm(QWidget *parent = nullptr);

    int ShowModal();
    void FormShow();
    void BitBtnOKClick();

    // The work table of the last run (empty until one ran).
    QString WorkTable;

    QLineEdit *EditCash;
    QLineEdit *EditBankName;
    QLineEdit *EditAccount;
    TMaskEdit *MaskEditDate;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
};
