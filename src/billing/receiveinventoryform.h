#pragma once

#include "framework/autofill.h"
#include "framework/mdichildform.h"

class QLineEdit;
class QPushButton;
class QToolButton;

// "Receive Inventory": stock received into an inventory billing code, its average cost
// kept in whole cents. The window releases itself when it closes.
class TReceiveInventoryForm : public TMdiChildForm
{
    Q_OBJECT

public:
    explicit TReceiveInventoryForm(QWidget *parent = nullptr);

    void BitBtnPostClick();
    void BitBtnCancelClick();
    void BitBtnCloseClick();
    void PickItem();

    QLineEdit *EditItem;
    QToolButton *SpeedButtonItem;
    QLineEdit *EditQuantity;
    QLineEdit *EditCost;
    QPushButton *BitBtnPost;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnClose;
    QPushButton *BitBtnHelp;
    TAutoFillPanel AutoFill;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Refuse(const QString &message, QLineEdit *focus);
    bool m_closing = false;
};

// "Receive I&nventory": a receive window.
void OpenReceiveInventory();
