#pragma once

#include "billing/billposting.h"
#include "framework/autofill.h"
#include "framework/callback.h"
#include "framework/mdichildform.h"

#include <QPointer>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TDataGrid;
class TFieldBinder;
class TLineGridModel;
class TMaskEdit;
class TTable;
class TTableModel;

// What "&Print..." hands the printing window it opens for the bill.
struct TBillPrintRequest
{
    enum TKind { Insurance, Ledger, Statement };
    TKind Kind = Insurance;
    bool EstimateMode = false;
    qint64 InvoiceFrom = 0, InvoiceTo = 0;
    QString ClientFrom, ClientTo;   // the patient's CLIENT (ledger and statement)
    QString PatientFrom, PatientTo; // the patient's CODE (ledger and statement)
    QString MinimumBalance;         // statement: "0.01"
};
// The claim window's opener (registry 90) for "Print &Insurance" and the statement
// window's (registry 58) for "Print &Ledger" and "Print &Statement", with the request's
// ranges; each set by its own subsystem.
void SetPrintClaimHook(std::function<void(const TBillPrintRequest &request)> hook);
void SetPrintStatementHook(std::function<void(const TBillPrintRequest &request)> hook);

// Opens the EMR on the visit of a finished bill ("&Visit..."): looks the visit up by its
// number and the patient, shows it with its history, or says "No visit on file for this
// billing.". Set by the EMR subsystem.
void SetOpenBillVisitHook(std::function<void(qint64 visit, const QString &patient)> hook);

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
    // A window that is not shown (the tests' windows; the program shows every one): it is not
    // fitted to the screen, and the patient's unapplied co-pay is not offered.
    bool Unattended = false;
    // The opening FormSetup does for OpenBillNo does not offer the unapplied co-pay: the
    // caller offered it before it posted the bill.
    bool CoPayOffered = false;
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
    // Tab in the bill edit: a bill on file is opened at once (lines and totals shown), the
    // focus in its grid, or refused as entering the grid refuses it; false when the number
    // names no bill on file (the header goes on to the date).
    bool OpenTypedBill();
    // [F7] and "List all bills [F7]".
    void SpeedButtonBillClick();
    // [F5] and "List all patients [F5]" in the header; the patient form once a bill is open.
    void SpeedButtonPatientClick();
    // [F5] and "List all providers [F5]".
    void SpeedButtonProviderClick();
    void SetPatientName();
    void ShowBillingStatus();
    void ShowDiagnoses();

    // Totals and finishing (the ledger rules live in TBillLedger).
    void CalcBillTotals();
    void ShowTotals();
    void NoteCodeFlags();
    void ApplyPaidFlags();
    void WriteTaxLine();
    // The line grid's current line from its billing code (fees, co-pay, claim data); a
    // compound code is posted at once and replaced by its components.
    void SetCodeDefaults();
    void AddCompoundLines(const QString &provider, const QString &patient,
                          const QString &code, const QDate &date);
    // Marks the chart from the line being posted (the rules do, through the bill state).
    void SetChartData(TTable &line, int chartCode);
    // Writes the chart into the patient row in edit (dental mode only).
    void UpdateChartData(TTable &patient);
    const TBillLedger &Ledger() const { return *m_ledger; }

    // The line grid.
    void RefreshLines();
    void LayoutColumns();
    void NudgeGrid();
    // Posts a line in edit or insert; false when a rule refused it. A compound code's line
    // is replaced by its components, the grid standing on the last of them.
    bool PostLine();
    // Posts the line in edit; false (after "Invalid Billing Code" and a fresh line) when
    // the bill has no line then.
    bool LineCheck();
    void DBGrid1ColExit(int column);
    void DBGrid1AfterScroll();

    // The commands.
    void BitBtnNotesClick();
    void BitBtnDeleteClick();
    void DeleteLineClick();
    void DeleteBillClick();
    void BitBtnPrintClick();
    void PrintClick(TBillPrintRequest::TKind kind);
    void BitBtnRecallClick();
    // "Pay &Item": the item payment dialog on the current line.
    void PayItem();
    void BitBtnVisitClick();
    void BitBtnBillingClick();
    void BitBtnDetailClick();
    void CheckBoxShowItemsClick();
    void SpeedButtonDictationClick();
    void SpellClick();
    void DetailCallBack();
    // The patient button and [F6] in the line state.
    void OpenPatientForm();
    void ShowBillOptions();

    // Bill numbers (the lock is held from a new number until its bill row is written).
    QString NewBillNumber();
    bool LockBillNumber();
    void UnlockBillNumber();

    // A bill is open (the line state).
    bool BillOpen() const { return m_billOpen; }
    // Lets the open bill go without finishing it: the line in edit is cancelled and the
    // rows held for the bill are released. For a caller that takes its writes back.
    void AbandonBill();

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
    TTable *TableTran2; // the line table with the posting rules, for compound components
    TLineGridModel *DSTran; // over TableTran
    TFieldBinder *DSLine;   // the line's notes
    TFieldBinder *DSBill;   // the bill options panel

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
    TDataGrid *DBGrid1; // the bill's lines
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
    QPushButton *BitBtnHelp;
    QCheckBox *CheckBoxShowItems;
    QCheckBox *CheckBoxShowDetail;
    QLabel *LabelTax;
    QLabel *LabelPatientResp;
    QLabel *LabelInsuranceResp;
    QLabel *LabelBillBalance;
    QLabel *LabelPatientBalance;
    QLabel *LabelFamilyBalance;
    QPlainTextEdit *MemoNotes;
    QToolButton *SpeedButtonDictation;
    QMenu *PopupMenuDelete;
    QAction *MenuDeleteLine;
    QAction *MenuDeleteBill;
    QMenu *PopupMenuPrint;
    QAction *MenuPrintInsurance;
    QAction *MenuPrintLedger;
    QAction *MenuPrintStatement;
    QAction *MenuSpell;
    // The bill options panel.
    QWidget *PanelBillOptions;
    QCheckBox *DBCheckBoxBillPat;
    QLineEdit *DBEditDeductible;
    QLineEdit *DBEditTaxRate;
    QGroupBox *GroupBoxIns[2];
    QLabel *LabelInsNone[2];
    QCheckBox *DBCheckBoxInsBill[2];
    QCheckBox *DBCheckBoxInsResub[2];
    QCheckBox *DBCheckBoxInsPaid[2];
    QLineEdit *DBEditInsDate[2];
    QComboBox *DBComboBoxInsStat[2];
    QComboBox *DBComboBoxSymptom;
    QLineEdit *DBEditSymptDate;
    QLineEdit *DBEditLastXray;
    QLineEdit *DBEditFacility;
    QLineEdit *DBEditRefCode;
    QLineEdit *DBEditHosp1;
    QLineEdit *DBEditHosp2;
    TAutoFillPanel AutoFill;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[noreturn]] void RefuseOpening(const QString &message, QWidget *focus,
                                    const QString &billText);
    void ReleaseHeldRows();
    // SetData from the responsible party on, the patient found.
    void OpenBill(const QString &patientCode, const QString &oldBill);
    void ShowState(bool lines);
    // The ledger steps of finishing in one transaction; false (the error shown, the bill
    // still open and held) when a row could not be written.
    bool FinishLedger();
    // Finishes the bill but keeps the bill, date and provider edits.
    void FinishKeepingHeader();
    void InsertLineWhenEmpty();
    bool BillHasLines();
    bool GridKey(QKeyEvent *event);
    void GridTyping(QLineEdit *editor, int column, const QString &text);
    void BuildBillOptionsPanel(QWidget *parent);
    void ShowInsuranceGroups();
    // [F5] and the list buttons of "Facility" and "Referring Physician".
    void PickBillContact(QLineEdit *edit);
    // The grid takes the focus in the column it had when it was left.
    void FocusGridColumn();
    // Puts the grid's current cell on the column in the cursor's row, without the work
    // of a cell the user left.
    void SetGridColumn(int column);
    // The focus is in the grid or its cell editor.
    bool GridHasFocus() const;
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

    // The posting over the window's own tables and state; its rules and ledger.
    std::unique_ptr<TBillPosting> m_posting;
    TBillingRules *m_rules = nullptr;
    TBillLedger *m_ledger = nullptr;
    qint64 m_lastCompoundLine = 0;
    int m_rememberedColumn = 0;
    bool m_billOpen = false;
    bool m_inSetData = false;
    bool m_refuseCloseOnce = false;
};

// The registered window (number 91); null until it is created.
extern TBillingForm *BillingForm;
