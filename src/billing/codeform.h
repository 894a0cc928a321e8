#pragma once

#include "billing/codeformrules.h"
#include "framework/autofill.h"
#include "framework/callback.h"
#include "framework/mdichildform.h"

#include <QList>
#include <QVariant>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;
class TCodeRules;
class TDBGrid;
class TFieldBinder;
class TTable;
class TTableModel;

// The lab connection list of the clinical library, which links this one: shows the list
// and answers the code of the connection chosen, empty when none was. Set by the clinical
// library.
extern std::function<QString(QWidget *parent)> PickLabConnectionHook;

// "Billing Codes": the one editor of the billing code file. It shows one code at a time on
// nine tabs with its fee rows, its panel members and its product custom fields, over its
// own cursors of the code, fee and panel tables (whose save rules are TCodeRules), and
// hands the code shown back to its caller: OK writes it into the caller's control or
// field, closing applies CallBack with it. The registered instance (32) lives between
// uses; the appointment detail makes one that releases itself on close.
class TCodeForm : public TMdiChildForm
{
    Q_OBJECT

public:
    explicit TCodeForm(QWidget *parent = nullptr);
    ~TCodeForm() override;

    void FormCreate();
    // Opens the window's tables, goes to StartCode (or the first code) and shows the window
    // on its first tab with the focus on the description.
    void FormSetup();
    void BitBtnNewClick();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void BitBtnDeleteClick();
    void BitBtnSearchClick();
    // Moves to a code by its record number in the code table.
    void GotoCodeRecord(qint64 recno);
    // The code edit shows while a new code is entered, else the code as text.
    void InsertMode();
    void EditMode();
    bool IsInsertMode() const { return m_insertMode; }
    // Posts a pending edit of the code; false when a rule refused it (its message shown).
    bool PostCode();
    bool PostFee();

    void PageControl1Change(int index);
    void NewCodeFromThisCode();
    void SetProductFields();
    void LoadImmunizationChecks();
    void JoinImmunizationChecks();
    void PickBillingCode(QLineEdit *edit, const char *field);
    void MovePanelItemUp();
    void MovePanelItemDown();
    void AddPanelCodes();
    void DeletePanelItem();
    void NewFeeSchedule();
    void DeleteFeeSchedule();
    void ChooseColor();
    void SpinAppointmentLength(bool up);

    QString StartCode;
    TCallBack::TDataSetRef ReturnDataSet;
    TCallBack::TControlRef ReturnControl;
    QString ReturnFieldName;
    bool ReleaseOnClose = false;
    TCallBack CallBack;
    bool ScrollLocked = false;

    TTable *Table1;        // owned; the code
    TTable *TableFee;      // owned; the fee rows of every schedule
    TTable *TableLabPanel; // owned; the panel members
    TFieldBinder *Binder;    // over Table1
    TFieldBinder *BinderFee; // over TableFee

    QTabWidget *PageControl1; // "Billing Code" and "Billing Options"
    QWidget *TabSheetCode;
    QWidget *TabSheetOptions;
    QWidget *TabSheetFee;
    QWidget *TabSheetInventory;
    QWidget *TabSheetProduct;
    QWidget *TabSheetText;
    QWidget *TabSheetReminders;
    QWidget *TabSheetCompound;
    QWidget *TabSheetOrders;

    // "&Billing Code"
    QLabel *LabelCode;
    QLineEdit *EditCode;
    QLabel *DBTextCode;
    QLineEdit *DBEditDesc;
    QComboBox *DBComboBoxType;
    QLineEdit *DBEditGL;
    QLineEdit *DBEditFee;
    QLineEdit *DBEditCPT;
    QLineEdit *DBEditTOS;
    QToolButton *SpeedButtonTOS;
    QLineEdit *DBEditPOS;
    QToolButton *SpeedButtonPOS;
    QLineEdit *EditApptLen;
    QToolButton *SpinApptUp;
    QToolButton *SpinApptDown;
    QLabel *PanelColor;
    QPushButton *ButtonColor;
    QComboBox *DBComboBoxGraph;
    QCheckBox *DBCheckBoxInactive;
    QLabel *LabelADA;
    QLineEdit *DBEditADA;
    QLabel *LabelCodeCat;
    QComboBox *DBComboBoxCodeCat;
    QLabel *LabelChart;
    QComboBox *DBComboBoxChart;

    // "Billing Op&tions"
    QLineEdit *DBEditHCPCS;
    QLineEdit *DBEditRev;
    QLineEdit *DBEditAnest;
    QComboBox *DBComboBoxAdjGroup;
    QLineEdit *DBEditAdjRsn;
    QToolButton *SpeedButtonAdjRsn;
    QLabel *LabelAdjRsnDesc;
    QLineEdit *DBEditNDC;
    QCheckBox *DBCheckBoxTaxable;
    QCheckBox *DBCheckBoxBillPat;
    QCheckBox *DBCheckBoxBillIns;
    QCheckBox *DBCheckBoxBillNever;
    QCheckBox *DBCheckBoxIns1;
    QCheckBox *DBCheckBoxIns2;
    QCheckBox *DBCheckBoxIns3;
    QCheckBox *DBCheckBoxPatStmt;
    QCheckBox *DBCheckBoxShort;
    QCheckBox *DBCheckBoxDeposit;

    // "&Fee Schedule"
    TDBGrid *DBGridFee;
    TTableModel *DSFee; // over TableFee
    QLabel *LabelSchedule;
    QLineEdit *DBEditAmount;
    QLineEdit *DBEditAllowed;
    QLineEdit *DBEditFeeCPT;
    QLabel *LabelFeeADA;
    QLineEdit *DBEditFeeADA;
    QLineEdit *DBEditMod1;
    QLineEdit *DBEditMod2;
    QLineEdit *DBEditMod3;
    QLineEdit *DBEditMod4;
    QLineEdit *DBEditFeeTOS;
    QLineEdit *DBEditCoPay;
    QLineEdit *DBEditPercent;
    QCheckBox *DBCheckBoxCopayBase;
    QCheckBox *DBCheckBoxDeduct;
    QLineEdit *EditWOCode;
    QLineEdit *DBEditWOAmount;
    QLineEdit *DBEditWOPercent;
    QPushButton *BitBtnNewFee;
    QPushButton *BitBtnDeleteFee;

    // "&Inventory"
    QCheckBox *DBCheckBoxInventory;
    QLineEdit *DBEditGLInv;
    QLineEdit *DBEditGLCogs;
    QLineEdit *DBEditStdCost;
    QLineEdit *DBEditAvgCost;
    QLineEdit *DBEditOnHand;
    QLineEdit *DBEditReorder;
    QLineEdit *DBEditMedCode;
    QToolButton *SpeedButtonMedCode;
    QListWidget *CheckListImm;
    QLineEdit *DBEditInvLoc;
    QToolButton *SpeedButtonInvLoc;
    QLineEdit *DBEditInvLot;
    QDateEdit *DBEditInvExp;
    QLineEdit *DBEditInvMfg;
    QToolButton *SpeedButtonInvMfg;
    QComboBox *DBComboBoxImmCost;
    QPushButton *BitBtnNewFromCode;

    // "&Product Details"
    QLineEdit *DBEditProduct;
    QToolButton *SpeedButtonProduct;
    QTableWidget *GridCustom;

    // "Billing &Text"
    QPlainTextEdit *DBMemoNotes;
    QLabel *LabelTextHelp;

    // "&Reminders"
    QCheckBox *DBCheckBoxRecall;
    QLineEdit *DBEditRclValue;
    QComboBox *DBComboBoxRclFreq;
    QLineEdit *DBEditRclCode;
    QToolButton *SpeedButtonRclCode;
    QComboBox *DBComboBoxRclType;

    // "Co&mpound Codes"
    QCheckBox *DBCheckBoxCompound;
    QList<QLineEdit *> DBEditCodes;      // CODE1 .. CODE5
    QList<QToolButton *> SpeedButtonCodes;
    QList<QLineEdit *> DBEditUnits;      // UNITS1 .. UNITS5
    QLabel *LabelCompoundHelp;

    // "Orders"
    QComboBox *DBComboBoxOrdCat;
    QLineEdit *DBEditOrdFac;
    QToolButton *SpeedButtonOrdFac;
    QLineEdit *DBEditOrdProc;
    QLineEdit *DBEditOrdStat;
    QLineEdit *DBEditOrdCon;
    QToolButton *SpeedButtonOrdCon;
    QList<QLineEdit *> DBEditOrdAlts;    // ORD_ALT1 .. ORD_ALT4
    QList<QToolButton *> SpeedButtonOrdAlts;
    QCheckBox *DBCheckBoxPanel;
    QTableWidget *GridPanel;
    QPushButton *BitBtnAddCodes;
    QPushButton *BitBtnDeletePanel;
    QPushButton *BitBtnMoveUp;
    QPushButton *BitBtnMoveDown;

    QPushButton *BitBtnSearch;
    QPushButton *BitBtnNew;
    QPushButton *BitBtnDelete;
    QPushButton *BitBtnHelp;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QToolButton *NavFirst;
    QToolButton *NavPrior;
    QToolButton *NavNext;
    QToolButton *NavLast;
    QLabel *StatusBar1; // the shown code and its description
    TAutoFillPanel AutoFill;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A drop-down list showing captions for the values a field stores.
    struct TChoice
    {
        QComboBox *Box;
        const char *Field;
    };
    // A code edit with a pick list ([F5] or its button) and type-ahead.
    struct TPicker
    {
        QLineEdit *Edit;
        const char *Field;
        std::function<void()> Pick;
        std::function<TTable *()> Table; // type-ahead table; null for none
        QString Type;
    };

    void BuildCodePage();
    void BuildOptionsPage();
    void BuildFeePage();
    void BuildInventoryPage();
    void BuildProductPage();
    void BuildTextPage();
    void BuildRemindersPage();
    void BuildCompoundPage();
    void BuildOrdersPage();
    void PlaceButtons();
    void BindFields();
    QComboBox *AddChoice(QWidget *page, const char *name, const char *field,
                         const QList<QPair<QVariant, QString>> &items);
    void AddPicker(QLineEdit *edit, const char *field, std::function<void()> pick,
                   std::function<TTable *()> table = {}, const QString &type = {});
    void ShowChoices();
    void CodeChanged();
    void AfterScroll();
    void RefreshStatus();
    void RangeFees();
    void RangePanel();
    void ShowPanel();
    void ShowFeeRow();
    void ShowAppointmentLength();
    void WriteAppointmentLength();
    void ShowColor();
    void ShowAdjustmentReason();
    void Navigate(int step);
    void CloseGridEditor();
    void ShowFirstTabAndFocus(QWidget *control);
    void FocusRefused(const QString &control);
    bool EditCodeRecord(const QString &refusal = QString());
    void SetCodeField(const char *field, const QVariant &value);
    void CustomCellChanged(int row, int column);
    void ExcludeOther(QLineEdit *edit, const char *other);
    void CodeTextEdited();
    void PickLookup(QLineEdit *edit, const char *field, const QString &type);
    void PickAdjustmentReason();
    void PickContact(QLineEdit *edit, const char *field, int view);
    void PickProduct();
    void PickConnection();
    void TypeAhead(const TPicker &picker);
    void AcceptTypeAhead(const TPicker &picker);
    void ReadGraphicsNames();
    QString CurrentCode() const;

    std::unique_ptr<TCodeRules> m_rules;
    QList<TChoice> m_choices;
    QList<TPicker> m_pickers;
    QList<TProductField> m_productFields;
    int m_productRows = 0;
    QStringList m_immunizationCodes;
    QList<qint64> m_panelRows;
    QList<QObject *> m_feeEditors; // the controls bound to the fee row
    qint64 m_shownRecno = -1;      // the code the tabs were last loaded for
    QString m_lastCode;
    bool m_insertMode = false;
    bool m_loading = false;
    bool m_closing = false;
};

// The registered window (number 32); nullptr until it is created.
extern TCodeForm *CodeForm;

// Registers the window (32) and makes it the one way into the billing code file.
void RegisterCodeForm();
