/*
 * Builds a dialog of four buttons, each bound to a result code. A click goes through Choose, which
 * leaves the code in ResultCode and closes the dialog for the caller to read.
 */
#include "billing/billingprintform.h"

#include "framework/messagedlg.h"

#include <QHBoxLayout>
#include <QPushButton>

TBillingPrintForm *BillingPrintForm = nullptr;

TBillingPrintForm::TBillingPrintForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BillingPrintForm"));
    setWindowTitle(TranslateText(QStringLiteral("Print Billing")));
    auto *layout = new QHBoxLayout(this);
    const auto button = [&](const char *name, const char *caption, int result) {
        auto *b = new QPushButton(TranslateText(QLatin1String(caption)), this);
        b->setObjectName(QLatin1String(name));
        layout->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, result] { Choose(result); });
        return b;
    };
    BitBtnInvoice = button("BitBtnInvoice", "&Print Invoice", 13);
    BitBtnLabels = button("BitBtnLabels", "Prescription &Labels", 113);
    BitBtnCertificates = button("BitBtnCertificates", "C&ertificates", 114);
    BitBtnCancel = button("BitBtnCancel", "&Cancel", 0);
}

void TBillingPrintForm::showEvent(QShowEvent *event)
{
    // Clears the answer of an earlier showing, so leaving by Escape or the window frame, which
    // bypasses Choose, reads as 0.
    ResultCode = 0;
    BitBtnInvoice->setFocus();
    QDialog::showEvent(event);
}

void TBillingPrintForm::Choose(int result)
{
    // Stored before the dialog closes, so the code is ready when exec returns.
    ResultCode = result;
    if (result == 0)
        reject();
    else
        accept();
}
