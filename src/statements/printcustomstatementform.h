#pragma once

#include "framework/mdichildform.h"
#include "statements/accountselection.h"
#include "statements/statementinterpreter.h"
#include "statements/statementrun.h"
#include "statements/statementsettings.h"

#include <QPointer>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QTreeWidget;
class TDrawnListBox;
class TStatement;

// "Print Statements" and "Print Patient Ledger": the options, ranges and filters of a
// statement or ledger run, kept under their component names (report profiles store them
// so). The window holds one run state, its template reader and its account selection; the
// aging report runs on the same window. Closing releases it: every opening is a fresh one.
class TPrintCustomStatementForm : public TMdiChildForm
{
    Q_OBJECT

public:
    explicit TPrintCustomStatementForm(QWidget *parent = nullptr);
    ~TPrintCustomStatementForm() override;

    void FormCreate();
    void FormSetup();

    // The run state, its template reader and its account selection.
    TStatementRun Run;
    TStatementInterpreter Interpreter{Run};
    TAccountSelection Selection{Run};
    // The template reader of Interpreter (its section finder over the template text).
    TReportText &ReportText;
    // The report form of the current run; freed by its own end.
    QPointer<TStatement> Report;

    bool EstimateMode = false;
    bool EStatementRun = false;
    bool &BucketBalance;
    int ProfileRecNo = 0;
    bool ProfilePreview = false;

    // The opener's steps between creating the window and FormSetup: one tab set shown,
    // every control cleared (statements: the minimum balance "0.01").
    void ShowLedgerTabs(bool ledger);
    void ClearControls();
    bool LedgerShown() const;

    // Handlers.
    void BitBtnPrintClick(QObject *sender);
    void BitBtnPreviewClick();
    void BitBtnCancelClick();
    void BitBtnHelpClick();
    void BitBtnProfileClick();
    // The aging report of the aging window's choices; the sender is its print or preview
    // button. The window closes when the report is done.
    void PrintAging(QObject *sender);
    // The aging window's filter rows into the run.
    void LoadAgingFilters();
    void Button1Click();
    void ButtonConnectionClick();
    void PageControl1Change();
    void CheckBoxItemClick();
    void CheckBoxPatientPaymentsClick();
    void CheckBoxGroupItemsClick();
    void ComboBoxSubTotalChange();
    void CheckBoxLGroupItemsClick();
    void ComboBoxLSubTotalChange();
    static void CopyComboBox(QComboBox *target, const QComboBox *source);

    // The window's choices as the run reads them, and as the practice keeps them.
    TStatementOptions GatherOptions() const;
    TStatementSettings GatherSettings() const;

    // Pick lists of the range edits ([F5] or a list button); true when a code was taken.
    bool PickInto(QLineEdit *edit);

    // Statement options.
    QLineEdit *MaskEditEffectiveDate, *MaskEditBalanceForwardDate, *MaskEditForm;
    QLineEdit *MaskEditBalance, *MaskEditPatientBalance;
    QComboBox *ComboBoxSort, *ComboBoxPaidBills, *ComboBoxPayments, *ComboBoxSubTotal,
        *ComboBoxAgingFrom;
    QCheckBox *CheckBoxBalanceForward, *CheckBoxDunning, *CheckBoxAppointments, *CheckBoxItem,
        *CheckBoxFamily, *CheckBoxPatientPayments, *CheckBoxResp, *CheckBoxInsPayments,
        *CheckBoxPrintNotes, *CheckBoxLog, *CheckBoxGroupItems;
    // Statement ranges.
    QLineEdit *MaskEditClient1, *MaskEditClient2, *MaskEditPatient1, *MaskEditPatient2,
        *MaskEditInvoice1, *MaskEditInvoice2, *MaskEditDate1, *MaskEditDate2,
        *MaskEditEmployee1, *MaskEditEmployee2, *MaskEditType1, *MaskEditType2,
        *MaskEditCategory1, *MaskEditCategory2, *MaskEditName1, *MaskEditName2, *MaskEditZip1,
        *MaskEditZip2;
    // Filters, statement and ledger.
    std::array<QComboBox *, 5> ComboBoxFile{}, ComboBoxOp{}, ComboBoxLFile{}, ComboBoxLOp{};
    std::array<TDrawnListBox *, 5> ComboBoxField{}, ComboBoxLField{};
    std::array<QLineEdit *, 5> EditData{}, EditLData{};
    // Handouts, HIPAA forms, e-statements.
    QTreeWidget *JvgCheckTreeHandouts, *JvgCheckTreeHipaa;
    QLineEdit *DBEdit1; // the statement mail's subject
    QTextEdit *DBMemo1; // the statement mail's body
    QPushButton *ButtonConnection, *Button1;
    QCheckBox *CheckBoxEMailPreview;
    // Ledger options.
    QLineEdit *MaskEditLForm, *MaskEditLBalance, *MaskEditLPatientBalance;
    QComboBox *ComboBoxLAging, *ComboBoxLSubTotal, *ComboBoxLSort, *ComboBoxLAgingFrom;
    QCheckBox *CheckBoxLFamily, *CheckBoxLPageBreak, *CheckBoxLResp, *CheckBoxLPaid,
        *CheckBoxLPrintNotes, *CheckBoxArchive, *CheckBoxLGroupItems;
    // Ledger ranges.
    QLineEdit *MaskEditLClient1, *MaskEditLClient2, *MaskEditLPatient1, *MaskEditLPatient2,
        *MaskEditLInvoice1, *MaskEditLInvoice2, *MaskEditLDate1, *MaskEditLDate2,
        *MaskEditLEmployee1, *MaskEditLEmployee2, *MaskEditLType1, *MaskEditLType2,
        *MaskEditLCategory1, *MaskEditLCategory2;

    QTabWidget *PageControl1, *PageControl2;
    QPushButton *BitBtnPrint, *BitBtnPreview, *BitBtnCancel, *BitBtnHelp, *BitBtnProfile;
    QWidget *PanelAutoFill = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *BuildStatementOptions();
    QWidget *BuildRanges(bool ledger);
    QWidget *BuildFilters(bool ledger);
    QWidget *BuildEStatements();
    QWidget *BuildLedgerOptions();
    QLineEdit *CodeEdit(const char *name, int length);
    QLineEdit *DateEdit(QWidget *parent, const char *name);
    void CopyLedgerControls();
    bool Prepare(QObject *sender);
    void RunStatements();
    // A date edit read as the runs read it: blank is no date; false for a text that is no
    // date.
    static bool ReadDateEdit(const QLineEdit *edit, QDate &date);
    // The statement-type report form of the code into the header table; false when there
    // is none.
    bool FindStatementForm(TTable &header, const QString &code);
    // A new report form for the run, to preview or print.
    TStatement *CreateReport(bool preview);
    enum class TTemplateStart { Started, OptionsEnded, NotStarted };
    // Reads the header's template into the report form and starts it; the report is
    // dropped when the template's options end the run or the report does not start.
    TTemplateStart StartTemplate(TTable &header);
    // Runs a report's loop under a progress box of the caption, whose Cancel the loop polls
    // through its cancel hook; false after an error, which has been shown.
    bool PrintWithProgress(const QString &caption, std::function<bool()> &cancelled,
                           const std::function<void()> &print);
    // Ends the report (dropped after an error) and closes the window.
    void EndRun(TStatement *report, bool failed);
    void FinishRun();
    void Release();
    void AutoFill(QLineEdit *edit);
    int AutoFillPosition(QLineEdit *edit) const;
    // The check boxes of the statement's or the ledger's options that show the practice's
    // kept yes/no choices, each with its choice; the billing log is handled apart.
    QList<std::pair<QCheckBox *, bool TStatementSettings::*>> SettingBoxes(bool ledger) const;

    std::function<void(QLineEdit *)> m_autoFillLookup;
    bool m_closing = false;
};

extern TPrintCustomStatementForm *PrintCustomStatementForm;

// Shows the e-mail connection settings; installed by the e-mail windows, which stand above
// this library.
extern std::function<void()> ShowMailSettings;
