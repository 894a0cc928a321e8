#pragma once

#include "framework/mdichildform.h"

class QLineEdit;
class QPushButton;
class QRadioButton;
class TDBGrid;
class TTable;
class TTableModel;

// "Credit Card Transactions": the recorded card transactions; a new charge through the co-pay
// window, the bill line a transaction paid, and the void of today's sales. A fresh window for
// each use, freed when closed.
class TCreditTranForm : public TMdiChildForm
{
    Q_OBJECT

public:
    explicit TCreditTranForm(QWidget *parent = nullptr);
    ~TCreditTranForm() override;

    void FormCreate();
    // 0 date, 1 member, 2 routing number.
    void OrderBy(int order);
    void BitBtnCreateClick();
    void BitBtnEditClick();
    void BitBtnVoidClick();

    TTable *TableCCTran; // owned
    TTableModel *DataSource1; // the card transactions
    TDBGrid *DBGrid1; // DataSource1's rows
    QRadioButton *RadioButtonDate;
    QRadioButton *RadioButtonMember;
    QRadioButton *RadioButtonRoute;
    QLineEdit *EditFind;
    QPushButton *BitBtnCreate;
    QPushButton *BitBtnEdit;
    QPushButton *BitBtnVoid;
    QPushButton *BitBtnClose;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void Reload();
};

// "Cred&it Card Processing": the list, after the command's own checks.
void OpenCardTransactions();
