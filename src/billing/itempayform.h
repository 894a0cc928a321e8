#pragma once

#include "data/engine/decimal.h"
#include "framework/autofill.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TMaskEdit;
class TTable;

// "Apply Item Payment": a payment or adjustment on one charge line (item) of the bill open in
// transaction entry, written through the caller's line table so the transaction entry rules
// complete it; on its second tab a credit the account holds on another bill moved onto the
// item. The caller fills the public fields and the edits, shows it modally, reads the two
// running totals back and frees it.
class TItemPayForm : public QDialog
{
    Q_OBJECT

public:
    enum TSender { PaymentOK, PaymentNew, CreditOK };

    explicit TItemPayForm(QWidget *parent = nullptr);
    ~TItemPayForm() override;

    QPointer<TTable> CallerTran;
    qint64 ItemNo = 0;
    qint64 ItemRecNo = 0;
    qint64 CreditBillNo = 0;
    TMoney ItemBalance;
    TMoney CreditAvailable; // the credit bill's BALANCE (negative)
    TMoney PatientCharges;
    TMoney FamilyCharges;

    int ShowModal();
    void FormShow();
    // Posts from the tab of the sender in one transaction; false (nothing written) after a
    // refusal or a failure.
    bool BitBtnOKClick(TSender sender);
    // Moves amount of the credit onto the item's account: the credit bill's totals and its
    // adjustment charge line in one transaction, then the default codes and running totals.
    void ApplyCharge(TMoney amount);
    void BitBtnCardClick();

    QLabel *StatusBar;
    QTabWidget *PageControl;
    QWidget *TabPayment;
    QWidget *TabCredit;
    TMaskEdit *MaskEditPayCode;
    TMaskEdit *MaskEditPayDate;
    TMaskEdit *MaskEditProvider;
    QLineEdit *EditAmount;
    TMaskEdit *MaskEditAgeDate;
    QPlainTextEdit *MemoNotes;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnNew;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnCard;
    TMaskEdit *MaskEditCreditCode;
    TMaskEdit *MaskEditCreditDate;
    TMaskEdit *MaskEditCreditProvider;
    QLineEdit *EditCreditAmount;
    TMaskEdit *MaskEditCreditAgeDate;
    TMaskEdit *MaskEditChargeCode;
    QPlainTextEdit *MemoCreditNotes;
    QPushButton *BitBtnCreditOK;
    QPushButton *BitBtnCreditCancel;
    TAutoFillPanel AutoFill;

protected:
    // [F5] in a code or provider edit opens its list.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool Refuse(const QString &message, QWidget *focus);
    // The credit bill's totals and its line, for the caller's transaction.
    void WriteCredit(TMoney amount);
    // After the credit's commit: the default codes and the running totals.
    void CreditApplied(TMoney amount);
    void RestoreAfterFailure();
    void SaveDefaultCodes();

    std::unique_ptr<TTable> m_invoice;
    std::unique_ptr<TTable> m_tran;
    std::unique_ptr<TTable> m_code;
    std::unique_ptr<TTable> m_employee;
    QString m_cardTroutd;
    bool m_cardUsed = false;
};

// "Apply Payment  to Invoice" (registry 86): a small amount prompt; Result is 13 after
// "&OK", 0 otherwise.
class TApplyPaymentForm : public QDialog
{
    Q_OBJECT

public:
    explicit TApplyPaymentForm(QWidget *parent = nullptr);
    ~TApplyPaymentForm() override;

    int Result = 0;
    QLineEdit *EditAmount;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;

protected:
    void showEvent(QShowEvent *event) override;
};

// The registered prompt (number 86); null until it is created.
extern TApplyPaymentForm *ApplyPaymentForm;
