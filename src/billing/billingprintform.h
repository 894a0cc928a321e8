#pragma once

#include <QDialog>

class QPushButton;

// "Print Billing" (registry number 77): a row of buttons that answers which print was
// chosen: 0 cancel, 13 "&Print Invoice", 113 "Prescription &Labels", 114 "C&ertificates".
class TBillingPrintForm : public QDialog
{
    Q_OBJECT

public:
    explicit TBillingPrintForm(QWidget *parent = nullptr);

    int ResultCode = 0;

    QPushButton *BitBtnInvoice;
    QPushButton *BitBtnLabels;
    QPushButton *BitBtnCertificates;
    QPushButton *BitBtnCancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Choose(int result);
};

// The registered window (number 77); null until it is created.
extern TBillingPrintForm *BillingPrintForm;
