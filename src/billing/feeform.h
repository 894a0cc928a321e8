#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QToolButton;
class TMaskEdit;

// "Create New Fee Schedule": a schedule code, its description and a schedule to copy from.
// Ends with 13 after a schedule was created (its code stays in MaskEdit1), else 0.
class TFeeForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ResultCreated = 13;

    explicit TFeeForm(QWidget *parent = nullptr);

    int ShowModal();
    void Button1Click();
    void SpeedButtonCopyClick();

    int ResultCode = 0;

    TMaskEdit *MaskEdit1;   // "Schedule Code"
    QLineEdit *Edit1;       // "Description"
    TMaskEdit *MaskEdit2;   // "Copy From"
    QToolButton *SpeedButtonCopy;
    QPushButton *Button1;   // "&OK"
    QPushButton *Button2;   // "&Cancel"
};
