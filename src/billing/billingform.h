#pragma once

#include "billing/billingrules.h"
#include "billing/billnumbering.h"
#include "framework/autofill.h"
#include "framework/callback.h"
#include "framework/mdichildform.h"

#include <QPointer>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;
class TDBGrid;
class TMaskEdit;
class TTable;
class TTableModel;

// "Transaction Entry" (or "Estimate"), registry number 91: the one window in which bills
// and estimates are opened, created and given lines. Callers set the public fields, call
// FormSetup, fill the four header edits and move through them as a user does (their
// handlers below), then show the window or post lines through TableTran. Entering the grid
// opens the bill (SetData); "&New" finishes it and returns to the header.
class TBillingForm : public TMdiChildForm, public TBillState
{
    Q_OBJECT

public:
    explicit TBillingForm(QWidget *parent = nullptr);
    ~TBillingForm() override;

    void FormCreate();

    // The set-up contract.
    bool OpenExisting = false;
    qint64 OpenBillNo = 0;
    qint64 LocateRecNo = 0;
    bool Unattended = false;
    QPointer<TTable> CallerDataSet;
    bool ReleaseOnClose = true;
    bool SkipInvoiceRefresh = false;
    // The patient of the bill; set by callers and by the window when it opens a bill.
    QString PatientCode;
    QString &BillPatient = PatientCode;
    TCallBack CallBack;

    void FormSetup();
    void SetData();
    void DBGrid1Enter();
    void BitBtnNewClick();
    void BitBtnCloseClick();
    void MaskEditPatientEnter();
    void MaskEditPatientExit();
    void MaskEditBillExit();
    void MaskEditDateEnter();
    // [F7] and "List all bills [F7]".
    void SpeedButtonBillClick();
    // [F5] and "List all patients [F5]" in the header; the patient form once a bill is open.
    void SpeedButtonPatientClick();
    // [F5] and "List all providers [F5]".
    void SpeedButtonProviderClick();
    void SetPatientName();
    void ShowBillingStatus();
    void ShowDiagnoses();

    // Bill numbers (the lock is held from a new number until its bill row is written).
    QString NewBillNumber();
    bool LockBillNumber();
    void UnlockBillNumber();

    // A bill is open (the line state).
    bool BillOpen() const { return m_billOpen; }

    // The window's own table components (owned).
    TTable *TableInvoice;
    TTable *TableTran;
    TTable *TableTran1;
    TTable *TablePatient;
    TTable *TableClient;
    TTable *TableRecall;
    TTable *TableCode;
    TTable *TableLocks;
    TTable *TableInvoiceLookup;
    TTableModel *DSTran; // over TableTran

    TMaskEdit *MaskEditPatient;
    TMaskEdit *MaskEditBill;
    TMaskEdit *MaskEditDate;
    TMaskEdit *MaskEditProvider;
    QLabel *LabelBillNo;
    QLabel *LabelPatientName;
    QLabel *LabelBillNumber;
    QLabel *LabelBillDate;
    QLabel *LabelProviderName;
    QLabel *LabelDate;
    QLabel *StatusBar;
    QPushButton *SpeedButtonPatient;
    QPushButton *SpeedButtonBill;
    QToolButton *SpeedButtonDate;
    QToolButton *SpinButtonDateUp;
    QToolButton *SpinButtonDateDown;
    QPushButton *SpeedButtonProvider;
    TDBGrid *DBGrid1;
    QGroupBox *GroupBoxBillTo;
    QLabel *LabelBillPatient;
    QLabel *LabelIns[3];
    QGroupBox *GroupBoxDiagnosis;
    QLabel *LabelDiag[4];
    QPushButton *BitBtnNew;
    QPushButton *BitBtnBilling;
    QPushButton *BitBtnNotes;
    QPushButton *BitBtnDelete;
    QPushButton *BitBtnPrint;
    QPushButton *BitBtnRecall;
    QPushButton *BitBtnVisit;
    QPushButton *BitBtnDetail;
    QPushButton *BitBtnClose;
    QCheckBox *CheckBoxShowItems;
    QCheckBox *CheckBoxShowDetail;
    TAutoFillPanel AutoFill;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    [[noreturn]] void RefuseOpening(const QString &message, QWidget *focus,
                                    const QString &billText);
    void ReleaseHeldRows();
    // SetData from the responsible party on, the patient found.
    void OpenBill(const QString &patientCode, const QString &oldBill);
    void RefreshLines();
    void ShowState(bool lines);
    void ShowHeaderState();
    // Runs a handler of a control: its errors are shown, an abort has been reported.
    void Guarded(const std::function<void()> &work);
    void ShowLineState();
    QString Caption() const;
    void ClearCoPay(qint64 bill);
    bool FormCloseQuery();
    void FormClose();
    QList<qint64> DoneEstimateLines(qint64 estimate);
    void BillCompletedItems(const QList<qint64> &estimateLines);
    void BindTables();
    void CloseTables();

    std::unique_ptr<TBillingRules> m_rules;
    std::unique_ptr<TBillNumberLock> m_numberLock;
    bool m_billOpen = false;
    bool m_inSetData = false;
    bool m_refuseCloseOnce = false;
};

// The registered window (number 91); null until it is created.
extern TBillingForm *BillingForm;
