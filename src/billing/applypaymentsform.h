#pragma once

#include "billing/batchpayments.h"
#include "billing/patientnames.h"
#include "framework/autofill.h"
#include "framework/mdichildform.h"

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TDataGrid;
class TDataGridModel;
class TFieldBinder;
class TMaskEdit;
class TTable;
class TTableModel;

// "Apply Batch Payments" (registry 85): one payer's check applied over one account's bills
// or charge lines. Set DepositRecNo (0 for a new deposit, else the deposit's record number)
// and call FormSetup. The rules live in TBatchPayments; this window gathers the header,
// shows the two grids over its cursors and the totals.
class TApplyPaymentsForm : public TMdiChildForm, private TBatchPaymentsPrompts
{
    Q_OBJECT

public:
    explicit TApplyPaymentsForm(QWidget *parent = nullptr);
    ~TApplyPaymentsForm() override;

    qint64 DepositRecNo = 0;
    TBatchPayments &Batch() { return *m_batch; }

    void FormSetup();
    // Entering the bill grid (or, with "View &Detail", the line grid).
    bool DBGridEnter();
    void MaskEditPatientExit();
    void MaskEditBillExit();
    void PostDeposit(TPostKind kind);
    void BitBtnCancelClick();
    void BitBtnCloseClick();
    void BitBtnOpenBillClick();
    void BitBtnBillOptionsClick();
    void CheckBoxDetailClick();
    void CheckBoxShowPaidClick();
    void RefreshView();
    // "Show Bill Detail": the panel, while the window is taller than 600 pixels.
    void CheckBoxBillDetailClick();
    void ShowBillOptions();
    void ShowTotals();
    QSize sizeHint() const override;

    TMaskEdit *MaskEditPatient;
    TMaskEdit *MaskEditBill;
    QComboBox *ComboBoxPayor;
    QLineEdit *EditCheckNo;
    TMaskEdit *MaskEditPayCode;
    TMaskEdit *MaskEditWOCode;
    TMaskEdit *MaskEditDDCode;
    TMaskEdit *MaskEditDate;
    TMaskEdit *MaskEditProvider;
    QLineEdit *EditAmount;
    QLabel *LabelPatient;
    QLabel *LabelBillNo;
    QLabel *LabelAmount;
    QLabel *LabelWriteOff;
    QLabel *LabelApplied;
    QLabel *LabelUnapplied;
    TDataGrid *DBGridBills;
    TDataGrid *DBGridLines;
    TDataGridModel *DSBills;
    TDataGridModel *DSLines;
    QPlainTextEdit *MemoNotes;
    QAction *MenuSpell;
    QCheckBox *CheckBoxDetail;
    QCheckBox *CheckBoxShowPaid;
    QCheckBox *CheckBoxBillDetail;
    // The bill options panel: the current bill's billing fields.
    QWidget *PanelBillOptions;
    QCheckBox *DBCheckBoxBillPat;
    QLineEdit *DBEditDeductible;
    QLineEdit *DBEditTaxRate;
    QLineEdit *DBEditOtaf;
    QWidget *GroupBoxIns[3];
    QLabel *LabelInsNone[3];
    QCheckBox *DBCheckBoxInsBill[3];
    TMaskEdit *DBEditInsDate[3];
    QCheckBox *DBCheckBoxInsResub[3];
    QCheckBox *DBCheckBoxInsPaid[3];
    QComboBox *DBComboBoxInsStat[3];
    QPushButton *BitBtnNewDeposit;
    QPushButton *BitBtnNextPatient;
    QPushButton *BitBtnOpenBill;
    QPushButton *BitBtnBillOptions;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnClose;
    TAutoFillPanel AutoFill;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int Ask(const QString &question) override;
    void Warn(const QString &warning) override;
    // What a step of the batch has to say, in its box.
    static void Say(const TBatchOutcome &outcome);
    // [F5] in a header edit: its list; true when something was chosen.
    bool PickInto(QObject *edit);
    void ReadHeader();
    // The patient (and bill) of the row the grid stands on, in the header labels.
    void ShowRowPatient(const QString &code, const QString &bill);
    QWidget *BuildBillOptionsPanel();
    // Writes one field of the current bill from the panel and posts it.
    void WriteBillField(const std::function<void(TTable &bill)> &write);
    void WriteHeader();
    void FocusRefused();
    void ShowWorking(bool working);
    // Posts the row in edit of either grid; false when one was refused.
    bool FinishGridEdits();
    // Moves the cursor to the grid's row; false (the error shown) when it cannot go.
    bool FollowGrid(TDataGridModel *model, int row);
    void SaveNotes();
    void LoadNotes();
    QWidget *FieldWidget(TDepositField field);

    std::unique_ptr<TBatchPayments> m_batch;
    TPatientNames m_patientNames; // whose each bill of the account is
    bool m_closing = false;
    bool m_loadingOptions = false;
};

// The registered window (number 85); null until it is created.
extern TApplyPaymentsForm *ApplyPaymentsForm;
