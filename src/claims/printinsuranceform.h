#pragma once

#include "claims/claimrules.h"
#include "claims/claimrun.h"
#include "framework/autofill.h"
#include "framework/mdichildform.h"

#include <QList>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TTable;

// The claim window's side of a claim run: its questions and the label choice in dialogs, and
// what the run reports in message boxes. What the run has said before a question is told
// first, so the user hears it all in the order it happened.
class TClaimRunDialogs : public TClaimRunPrompts
{
public:
    bool ConfirmMarkPrinted(const TClaimRunReport &sofar, TReportForm *preview) override;
    // A preview on screen is read (closed or printed) before the question.
    bool WaitForPreview(TReportForm *preview) override;
    std::optional<TClaimLabelChoice> AskLabelRun(const QString &format,
                                                 const TClaimRunReport &sofar) override;
    bool ConfirmSendNow(const TClaimRunReport &sofar) override;
    void TransmitNow(const QString &moduleCode) override;
    // Shows the report's notes not shown yet.
    void Tell(const TClaimRunReport &report);
    // What is said outside the run's report: a run that failed after it had waited for its
    // preview, a print from the preview that failed.
    void TellError(const QString &text);

private:
    qsizetype m_told = 0;
};

// Runs the claims as the claim window does, telling and asking through TClaimRunDialogs.
// finished is called with how the run ended: before this returns, or, for a previewed run
// whose question waits for its preview, once the user has closed the preview or printed its
// pages; this returns Waiting at once then. A print from the preview that no printer took is
// said and asks nothing; the preview closed after it ends the run unprinted. The run must
// stay until finished is called (the claim window hands it over in finished).
TClaimRunEnd ShowClaimRun(TClaimRun &run, std::function<void(TClaimRunEnd)> finished = {});

// "Print Insurance Claims" (registry 90): gathers the options, ranges and filters of a
// claim run and hands them to TClaimRun. It shows the number the next batch takes; the run
// takes its number itself and uses it up only when it bills. The window gives up its registry
// slot when it closes, so the next opening is a new one.
class TPrintInsuranceForm : public TMdiChildForm
{
    Q_OBJECT

public:
    explicit TPrintInsuranceForm(QWidget *parent = nullptr);
    ~TPrintInsuranceForm() override;

    void FormSetup();
    void SetPaperMode();
    void SetElectronicMode();
    void ComboBoxTypeChange();
    // Clears every edit, puts every combo box on its first item and unticks every check
    // box: what each opener does before FormSetup.
    void ResetControls();
    void BitBtnPrintClick(QObject *sender);
    void BitBtnPreviewClick();
    void BitBtnProfileClick();
    void ButtonValidateClick();
    // The end of a run of the buttons above: at once, or after its preview (see ShowClaimRun).
    void RunEnded(TClaimRunEnd end, bool direct, bool focusForm);
    // The bill table's rule on every post of the run's bills.
    static void TableInvoiceBeforePost(TTable &bill);

    // The options of a run as the controls hold them now.
    TClaimRunOptions RunOptions() const;

    bool ElectronicMode = false;
    bool EstimateMode = false;
    int BatchNumber = 0; // the next batch's number, as LabelBatch shows it
    int GroupProfileRecNo = 0;
    bool GroupPreview = false;
    // Opens the claim rules of a form; tests answer it through the dialog seam. The rules
    // of a validation run come from there.
    TClaimRuleLists ValidationRules;
    // Set up before a run starts (tests: no printer dialog, a clock); the run of the last
    // button press while it runs.
    std::function<void(TClaimRun &)> PrepareRun;

    QTabWidget *PageControl;
    QComboBox *ComboBoxType;
    QLineEdit *MaskEditForm;
    QPushButton *SpeedButtonForm;
    QPushButton *SpeedButtonModule;
    QComboBox *ComboBoxInsurance;
    QLabel *LabelBatch;
    QCheckBox *CheckBoxInsPmt;
    QCheckBox *CheckBoxPatPmt;
    QCheckBox *CheckBoxLabels;
    QCheckBox *CheckBoxPlain;
    QCheckBox *CheckBoxLog;
    QCheckBox *CheckBoxMedEAmerica;
    QComboBox *ComboBoxReprint;
    QLineEdit *MaskEditPrinted1;
    QLineEdit *MaskEditPrinted2;
    QGroupBox *PanelElectronic;
    QRadioButton *RadioButtonInsForm;
    QRadioButton *RadioButtonDirectModule;
    QLineEdit *MaskEditInsForm;
    QLineEdit *MaskEditDirectModule;
    QLineEdit *MaskEditGuarantor1, *MaskEditGuarantor2;
    QLineEdit *MaskEditPatient1, *MaskEditPatient2;
    QLineEdit *MaskEditInvoice1, *MaskEditInvoice2;
    QLineEdit *MaskEditDate1, *MaskEditDate2;
    QLineEdit *MaskEditProvider1, *MaskEditProvider2;
    QLineEdit *MaskEditInsurance1, *MaskEditInsurance2;
    QLineEdit *MaskEditType11, *MaskEditType12;
    QLineEdit *MaskEditType21, *MaskEditType22;
    QLineEdit *MaskEditInsType1, *MaskEditInsType2;
    std::array<QComboBox *, 5> ComboBoxFile{};
    std::array<QComboBox *, 5> ComboBoxField{};
    std::array<QComboBox *, 5> ComboBoxOp{};
    std::array<QLineEdit *, 5> EditData{};
    QPushButton *BitBtnPrint;
    QPushButton *BitBtnPreview;
    QPushButton *ButtonValidate;
    QPushButton *BitBtnProfile;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;
    TAutoFillPanel AutoFill;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class TRangePick { None, Guarantor, Patient, Provider, Insurance, PatientType1,
                            PatientType2, InsuranceType };
    struct TRangeRow
    {
        QLineEdit *From = nullptr;
        QLineEdit *To = nullptr;
        TRangePick Kind = TRangePick::None;
    };
    void PickRange(QLineEdit *edit);
    void AutoFillRange(QLineEdit *edit, TRangePick kind);
    void ApplyMode(bool electronic);
    void PickClaimForm();
    // [F5] in the module edit, or its list button: the module list in select mode.
    void PickDirectModule();
    // The response files of Incoming, after a direct-module run (or its refusal).
    void ReadModuleResponses();
    void FillFieldList(int row);
    // While a run is under way its buttons are disabled, also while it waits for its preview.
    void SetRunning(bool running);
    // The number the next batch takes, read again, in BatchNumber and its label.
    void ShowNextBatch();
    QList<TRangeRow> m_ranges;
    bool m_closing = false;
    bool m_running = false;
};

// Opens the claim window as the main menu does: a fresh window (or the one open), its
// controls reset, FormSetup, then the paper or the electronic mode.
TPrintInsuranceForm *OpenPrintInsuranceForm(bool electronic);
// The registry's factory for number 90.
TPrintInsuranceForm *CreatePrintInsuranceForm();
