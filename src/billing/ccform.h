#pragma once

#include "billing/cardswipe.h"
#include "data/engine/decimal.h"
#include "framework/autofill.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTimer;

struct TCardChargeResult
{
    bool Completed = false;
    QString Routing;
};

// "Credit Card Processing": takes a card by swipe or by hand and sends one sale to the
// practice's card server; a captured sale is recorded in CCTran. Created for one use and
// shown modally through Execute.
class TCCForm : public QDialog
{
    Q_OBJECT

public:
    explicit TCCForm(QWidget *parent = nullptr);
    ~TCCForm() override;

    TCardChargeResult Execute();
    void FormShow();

    // "Card Number" got the "%" a card reader starts a swipe with.
    void txtCardChange();
    void txtCardExit();
    void txtMemberExit();
    void SpeedButtonMemberClick();
    void TimerSwipeTimer();
    void BitBtnProcessClick();

    bool Swiped = false;
    QString TrackData;
    bool HookActive = false;
    QString RoutingNumber;
    int ResultCode = 0;

    QLineEdit *txtCard;
    QLineEdit *txtIssuer;
    QLineEdit *txtMember;
    QPushButton *SpeedButtonMember;
    QLineEdit *txtExpDate;
    QLineEdit *txtAmount;
    QLineEdit *txtReference;
    QLineEdit *txtZip;
    QLineEdit *txtStreet;
    QComboBox *comboAction;
    QCheckBox *CheckBoxForce;
    QPushButton *BitBtnProcess;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnClose;
    QTimer *TimerSwipe;
    TAutoFillPanel AutoFill;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private:
    class TSwipeHook;
    void InstallHook();
    void RemoveHook();
    // The hook's key presses: the swipe's characters, which never reach the edit.
    void SwipeKey(const QString &text);
    void FillMember(TTable &patient);

    TCardSwipe m_swipe;
    std::unique_ptr<TSwipeHook> m_hook;
};

// Charges a card through a fresh card window; completed with the routing number once a sale
// was captured and recorded.
TCardChargeResult ProcessCardCharge();

// What a payment window takes over from a card charge: the recorded amount and the routing
// number its line keeps.
struct TCardPayment
{
    QString Routing;
    TMoney Amount;
};
// The access feature that lets an employee charge a card from a payment window.
inline constexpr int CardChargeFeature = 88;

// A charge through ProcessCardCharge; none unless a sale was completed and is on file, and
// refused with the clearance message when the signed-on employee lacks CardChargeFeature.
std::optional<TCardPayment> ChargeCardPayment();
