#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks the administrator for the practice's own data file key, typed twice, before the data
// files are encrypted for the first time; "&OK" stores it as this workstation's setting.
class TDataKeyForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ResultOk = 13;

    explicit TDataKeyForm(QWidget *parent = nullptr);

    int ShowModal();
    void BitBtnOKClick();

    QLabel *Label1; // the explanation of the key
    QLineEdit *EditKey;
    QLineEdit *EditConfirm;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;

private:
    int m_result = 0;
};
