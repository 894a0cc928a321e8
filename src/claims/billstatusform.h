#pragma once

#include "claims/billstatusfilter.h"
#include "framework/gridcursorlink.h"
#include "framework/mdichildform.h"

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TBillingForm;
class TDBGrid;
class TMaskEdit;
class TPrintInsuranceForm;
class TTable;
class TTableModel;

// "Bill Management": the practice's bills with the claim state of each insurance level,
// narrowed by date, provider, claim batch, unpaid balance, level and claim status; a bill
// is opened in transaction entry or sent to the claim window from here. The window itself
// changes no bill. Made for one opening and released when closed.
class TBillStatusForm : public TMdiChildForm
{
    Q_OBJECT

public:
    explicit TBillStatusForm(QWidget *parent = nullptr);
    ~TBillStatusForm() override;

    void FormCreate();
    void FormSetup();

    // What the controls hold now.
    TBillStatusFilter Entries() const;

    void BitBtnApplyClick();
    void BitBtnClearClick();
    void ComboBoxSortChange();
    void ComboBoxInsTypeChange();
    void MaskEditFindChange();
    void SpeedButtonProviderClick();
    void SpeedButtonBatchClick();
    // The bill opened in a fresh transaction-entry window; null when there is no bill.
    TBillingForm *BitBtnEditClick();
    TPrintInsuranceForm *BitBtnClaimsClick();

    TTable &Bills() { return *m_bills; }
    TTableModel *Model() const { return m_model; }

    QLabel *LabelFrom, *LabelTo, *LabelProvider, *LabelBatch, *LabelUnpaid, *LabelInsType;
    QLabel *LabelStatus, *LabelSort, *LabelFind, *LabelLegend;
    TMaskEdit *MaskEditFrom, *MaskEditTo;
    QToolButton *SpeedButtonFrom, *SpeedButtonTo;
    QToolButton *SpinButtonFromUp, *SpinButtonFromDown, *SpinButtonToUp, *SpinButtonToDown;
    QLineEdit *EditProvider, *EditBatch;
    QToolButton *SpeedButtonProvider, *SpeedButtonBatch;
    QComboBox *ComboBoxUnpaid, *ComboBoxInsType, *ComboBoxStatus, *ComboBoxSort;
    TMaskEdit *MaskEditFind;
    TDBGrid *DBGrid1; // the bills of the chosen status
    QPushButton *BitBtnApply, *BitBtnClear, *BitBtnEdit, *BitBtnClaims, *BitBtnClose;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowButtonState();
    void PickDateInto(TMaskEdit *edit);

    std::unique_ptr<TTable> m_bills, m_patients;
    TTableModel *m_model = nullptr;
    TGridCursorLink m_link;
};

// The main window's "&Bill Management".
TBillStatusForm *OpenBillStatusForm();
