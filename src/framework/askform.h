#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QShowEvent;
class TMaskEdit;

// Asks for one value: text templates and code copying set the question (and, when they
// need one, a mask for the answer), show the window modally and read EditData only when
// ResultCode is ResultOk. A fresh window serves each question.
class TAskForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ResultOk = 13;

    explicit TAskForm(QWidget *parent = nullptr);

    // Shows the window modally and answers ResultCode.
    int ShowModal();

    // Opening: an empty answer with the focus, no result.
    void FormShow();
    void BitBtnOKClick();
    void BitBtnCancelClick();

    int ResultCode = 0;

    QLabel *LabelPrompt;
    TMaskEdit *EditData;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;

protected:
    void showEvent(QShowEvent *event) override;
};
