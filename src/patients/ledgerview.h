#pragma once

#include "patients/patientledger.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QFrame;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TDBGrid;
class TLedgerModel;
class TMaskEdit;
class TTable;

// The widths of the window's line columns by field, for a grid whose inner width less the
// scroll bar is width: a unit of width / 11 for the date, codes, bill and provider, and
// shares of it for the rest; the description takes what is left less a margin.
QHash<QString, int> LedgerColumnWidths(int width, bool estimates);

// The controls of a patient's ledger, shared by the patient file's ledger tab and the
// "Patient Ledger" window: lines or bills of the patient or family, date range, the five
// switches, the notes of the current row and the bill buttons. It reads only; bills open in
// transaction entry.
class TLedgerView : public QWidget
{
    Q_OBJECT

public:
    // The window shows the modifier columns M1 to M4 and clears the notes for bills.
    enum class TMode { Tab, Window };

    explicit TLedgerView(TMode mode, QWidget *parent = nullptr);
    ~TLedgerView() override;

    // The patient whose ledger is shown (the table stands on it; not owned) and the hook
    // that posts its pending edit before a bill is opened (false: the post was refused).
    void SetPatient(TTable *patient);
    std::function<bool()> PostPatient;

    TLedgerOptions Options() const;
    // Ticks the switches (each only while it is enabled); a ledger on the screen is read
    // again with them, a hidden one only when it is opened.
    void SetOptions(const TLedgerOptions &options);

    // The opening step: the patient's own rows, no dates, "Done" and "Billed" hidden.
    void OpenTab();
    // The ledger refresh with the switches and the dates.
    void MaskEditLedgerDate1Change();

    void CheckBoxPaymentsClick();
    void CheckBoxUnpaidClick();
    void CheckBoxFamilyClick();
    void CheckBoxSummaryClick();
    void CheckBoxEstimatesClick();
    void BitBtnNewBillClick();
    void BitBtnNewPlanClick();
    void BitBtnEditItemClick();
    void BitBtnPrintLedgerClick();
    // The window's line and bill columns to their grids' widths.
    void SizeLedgerColumns();

    TTable *TableTran;    // owned
    TTable *TableInvoice; // owned
    TPatientLedger *Ledger; // owned
    TLedgerModel *DSLedger;
    TLedgerModel *DSInvoice;

    QFrame *PanelLedgerDates;
    TMaskEdit *MaskEditLedgerDate1;
    TMaskEdit *MaskEditLedgerDate2;
    QToolButton *SpeedButtonLedgerDate1;
    QToolButton *SpeedButtonLedgerDate2;
    QToolButton *SpinButtonLedgerDate1Up;
    QToolButton *SpinButtonLedgerDate1Down;
    QToolButton *SpinButtonLedgerDate2Up;
    QToolButton *SpinButtonLedgerDate2Down;
    QCheckBox *CheckBoxFamily;
    QCheckBox *CheckBoxEstimates;
    QCheckBox *CheckBoxPayments;
    QCheckBox *CheckBoxSummary;
    QCheckBox *CheckBoxUnpaid;
    TDBGrid *DBGridLedger;
    TDBGrid *DBGridInvoice;
    QPlainTextEdit *DBMemoLedgerNotes;
    QPushButton *BitBtnNewBill;
    QPushButton *BitBtnNewPlan;
    QPushButton *BitBtnEditItem;
    QPushButton *BitBtnPrintLedger;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BindTables();
    void Reload();
    void ShowEstimateColumns(bool on);
    // The estimates box's effect on the other boxes and the columns, without a reload.
    void ApplyEstimatesSwitch();
    void ShowNotes();
    void FocusVisibleGrid();
    void UpdateEditItem();
    void OpenBill(bool newBill, bool estimate);
    void ShowError(const QString &message);
    QString Field(const char *name) const;

    TMode m_mode;
    QPointer<TTable> m_patient; // not owned
    bool m_boundEstimates = false;
    bool m_loading = false;
};
