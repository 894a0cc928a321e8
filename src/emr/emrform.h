#pragma once

#include "emr/diagnosticsrules.h"
#include "emr/emrbuttons.h"
#include "emr/examrules.h"
#include "emr/growthchartdata.h"
#include "emr/growthpercentiles.h"
#include "emr/guidancepanel.h"
#include "emr/problempanel.h"
#include "emr/planworktables.h"
#include "framework/autofill.h"
#include "framework/mdichildform.h"
#include "platform/diagnosticdevices.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialog;
class QMenu;
class QFrame;
class QGroupBox;
class TBillingForm;
class QGridLayout;
class TField;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTableWidget;
class QTabWidget;
class QImage;
class QChartView;
class QPrinter;
class QTextEdit;
class QTimer;
class QToolButton;
class TFieldBinder;
class TDrawnListBox;
class TTable;

// "Medical Records": the window in which a clinician works an outpatient visit. Twenty-one
// work panels of equal size over the frame Panel1, one shown at a time, the navigation bar
// on the frame's right edge and a status bar. The open visit is the current row of
// TableVisit: while any panel but the check-in list is shown the row stays in edit and its
// record lock is held (LockRecord), so no other workstation changes it meanwhile.
//
// Callers set SelectedPatient, PatientMode, VisitRecNo and ReleaseOnClose before FormSetup:
// neither of the first three gives the check-in list; VisitRecNo one visit; PatientMode a
// patient without a visit.
class TEMRForm : public TMdiChildForm
{
    Q_OBJECT

public:
    explicit TEMRForm(QWidget *parent = nullptr);
    ~TEMRForm() override;

    void FormCreate();
    void FormSetup();

    // Switches the shown work panel; false when it stays where it was (a leave hook that
    // answered no, a refused save, or the visit row held by another workstation, whose
    // refusal has been shown). The calling action then ends.
    bool SetPanel(QWidget *panel);
    bool IsPatientSelected();
    // Binds the screen to the patient of the current visit row (SelectedPatient in patient
    // mode); sender is the control that asked, ButtonCheckIn for the patient check.
    void ButtonSelectClick(QObject *sender = nullptr);
    // 1 Begin, 2 End of the access audit.
    void WriteAuditEntry(int kind);
    // Makes the tables writable again, each on its record when it was open.
    void SetTablesWritable(const QList<TTable *> &tables);
    void ResetButtons();
    // Red and bold for the allergy, problem and medication buttons of a patient with a
    // critical allergy or problem (resolved ones too), a chronic medication or an
    // interaction.
    void HighlightButtons();

    // Immunizations at the visit.
    void SetImmunDue();
    void SpeedButtonImmunClick();
    bool PanelVaccSave();
    void EnterVaccinePanel();
    void ButtonImmNewClick();
    void SpeedButtonVaccToggleClick();
    void SpeedButtonVaccOtherClick();
    void SpeedButtonImmEditClick();
    void SpeedButtonVaccPrintClick();
    void Button15Click();
    void ButtonVaccGivenClick();
    void GiveSingleVaccine(const QString &billingCode, const QString &immCode);
    void GiveCombinationVaccine(const QString &billingCode, const QStringList &parts);
    void ButtonVaccNotGivenClick();
    void Button13Click();
    void Button7Click();
    void ButtonVaccOkClick();
    void ButtonVaccCancelClick();
    void SpeedButtonVaccBillCodeClick();
    void TableImmNewRecord(TTable &table);
    void TableImmBeforePost(TTable &table);
    void TableImmAfterPost(TTable &table);
    void TableVaccDueBeforePost(TTable &table);
    bool TableVaccDueFilterRecord(TTable &table);
    void TableVaccDueCalcFields(TTable &table);
    // Both immunization grids read their tables again.
    void LoadImmunizationGrids();
    bool HidePostedImmunizations = false;
    QHash<QString, QString> ProviderNameCache;

    // Medications and prescriptions at the visit.
    void EnterMedicationList();
    void EnterMedicationInput();
    bool ValidateMedicationInput();
    void MarkPatientChanged();
    bool CollectUnlistedMedications(TTable &view, QStringList &codes);
    bool CheckDrugInteractions();
    // The chronic, then the acute medications and the habits, as the interaction check reads them.
    QStringList DrugCheckInput();
    void ButtonMedsNewClick();
    void SpeedButtonMedDetailClick();
    void SpeedButtonMedRefillClick();
    void SpeedButtonDrugsClick();
    void ButtonMIOKClick();
    void ButtonMICancelClick();
    void ButtonMINewClick();
    void ButtonMIDeleteClick();
    void ButtonMIPrintRxClick();
    void InsuranceClick();
    void SpeedButtonAdviseClick();
    void DBEditMIMedChange();
    void SpeedButtonMIMedsClick();
    void SpeedButtonMIFormulaClick();
    void SpeedButtonMIBillingCodeClick();
    void TableMedsNewRecord(TTable &table);
    void TableMedsBeforePost(TTable &table);
    void TableMedsAfterPost(TTable &table);
    void TableMedsCalcFields(TTable &table);
    void ApplyMedicationRanges();
    void LoadMedicationGrids();
    // The grid that chose the row of Details and Refill: 1 acute, 2 chronic, 0 none.
    int MedicationGridChosen = 0;

    // Vitals, blood pressures and growth percentiles.
    bool PanelVitalsSave();
    // Fills the labels the entry to the panel shows and stamps the recorder.
    void EnterVitalsPanel();
    void DBEditVitalHeightInchChange();
    void DBEditVitalHeightCmChange();
    void DBEditVitalWeightLbsChange();
    void DBEditVitalWeightOzsChange();
    void DBEditVitalWeightKgsChange();
    void DBEditVitalHCInchChange();
    void DBEditVitalHCCmChange();
    void DBEditVitalTempFChange();
    void DBEditVitalTempCChange();
    // Reading 1 to 4.
    void DBEditPoSatChange(int reading);
    void SpeedButtonBPClick();
    void ButtonVitalsOKClick();
    void ButtonVitalsCancelClick();
    void DBEditMH5_LENChange();
    void DBEditMH5_HCChange();
    void DBComboBoxMH5_LbsChange();
    // The patient's age at the visit in months, as the growth lookups take it.
    double VisitAgeMonths() const;
    QLineEdit *DBEditVitalHeightInch;
    QLineEdit *DBEditVitalHeightCm;
    QLineEdit *DBEditVitalWeightLbs;
    QLineEdit *DBEditVitalWeightOzs;
    QLineEdit *DBEditVitalWeightKgs;
    QWidget *PanelHC;
    QLineEdit *DBEditVitalHCInch;
    QLineEdit *DBEditVitalHCCm;
    QLineEdit *DBEditVitalTempF;
    QLineEdit *DBEditVitalTempC;
    TDrawnListBox *DBComboBoxVisitTemp;
    QLineEdit *DBEditVitalPulse;
    QLineEdit *DBEditVitalResp;
    QLineEdit *DBEditVitalBPSyst;
    QLineEdit *DBEditVitalBPDias;
    TDrawnListBox *DBComboBox15;
    TDrawnListBox *DBComboBox16;
    std::array<QLineEdit *, 4> DBEditPoSat{};
    std::array<QLineEdit *, 4> DBEditPoInh{};
    std::array<QLineEdit *, 4> DBEditPoTime{};
    std::array<QCheckBox *, 4> DBCheckBoxPoTreat{};
    std::array<QLineEdit *, 4> DBEditPoResp{};
    std::array<QLineEdit *, 4> DBEditPoPulse{};
    QPlainTextEdit *DBMemoVitalsComplaint;
    QLabel *LabelRecordedBy;
    QLabel *LabelBMI;
    QLabel *LabelHeightPct;
    QLabel *LabelWeightPct;
    QLabel *LabelHCPct;
    QToolButton *SpeedButtonBP;
    QPushButton *ButtonAGuide;
    QPushButton *ButtonExam;
    QPushButton *ButtonPlan;
    QPushButton *ButtonVitalsOK;
    QPushButton *ButtonVitalsCancel;

    // Diagnostic studies and the visit's lab list; ECG and spirometry through the devices.
    void PageControlDStudiesChange();
    void LoadLabGrid();
    // Another window of this workstation wrote labs: the shown list is read again.
    void LabsWrittenElsewhere();
    // The grid's row becomes the lab table's current row.
    void LabGridSelect(QTableWidget *grid, int row);
    void ButtonDxEditClick();
    void ButtonDxNewClick();
    void TableLabsNewRecord(TTable &table);
    void TableLabsAfterScroll(TTable &table);
    void PrintObsButtonClick();
    void BitBtnDiagSpellingClick();
    void CheckBoxWordWrapClick();
    void BitBtnPDFClick();
    void ButtonEkgOrderClick();
    void ButtonSpiroOrderClick();
    void CreateOrderTask(const QString &kind);
    // A task for the visit's patient through the task detail, proposed to the signed-on
    // employee's default assignee kept in adminField: another assignee chosen becomes that
    // default, and the visit is handed to whoever takes the task.
    void AssignVisitTask(const QString &text, const char *adminField, QStringList *notes);
    void Button16Click();
    void ButtonDxOKClick();
    void ButtonDxCancelClick();
    // Writes the notes typed for the current lab row; false when nothing was to be written.
    bool SaveLabNotes();
    bool PanelDiagSave();
    void EnterDiagnosticsPanel();
    void ButtonEKGRecordClick();
    void ButtonSpiroRecordClick();
    void ButtonEKGReviewClick();
    void ButtonSpiroReviewClick();
    void ButtonEKGCopyClick();
    void ECGActiveX1ECGReportReady();
    void SpiroActiveX1SpiroReportReady();
    void ERCActiveX1ReviewEnding();
    void ERCActiveX1DoSpiroPost();
    void ERCActiveX1ReturnToSpiroTest();
    int StoreRecording(const QString &kind);
    // To the reviewer, or (false) to the spirometer.
    int LoadRecordingForReview(bool toReviewer);
    bool HasLabRow() const;
    void ReviewLabRecording(bool available, const QString &missing);
    void SetSpirometryPatient();
    void ResumeSpirometry(bool reset);
    TDevicePatientData DevicePatient();
    QString DeviceClipboardText();
    // The workstation's devices, loaded at their first use; false (and said) when none.
    bool EnsureDevices();
    QString CurrentLabType = QStringLiteral("V");
    bool NewSpirometryRecording = false;
    std::unique_ptr<TDiagnosticDevices> Devices;
    // The lab detail of the clinical orders: a new lab (isNew) or the lab of the record
    // number, opened on the window; answers the record number of the detail's lab row, or
    // -1. Set when the EMR registers its windows.
    static std::function<qint64(TEMRForm &form, bool isNew, qint64 recordNumber)> OpenLabDetail;
    // The lab detail for OpenLabDetail: a new order of the visit or the lab at recordNumber;
    // answers the saved row's record number once the detail has closed, -1 after Cancel.
    static qint64 RunLabDetail(TEMRForm &form, bool isNew, qint64 recordNumber);
    QTabWidget *PageControlDStudies;
    QWidget *TabSheetVisionHearing;
    QWidget *PanelLabList;
    QTableWidget *DBGridLabList;
    QTextEdit *DBLabDetail;
    QTableWidget *DBGridEKG;
    QTableWidget *DBGridSpiro;
    QTextEdit *DBMemoEKG;
    QTextEdit *DBMemoSpiro;
    QCheckBox *CheckBoxWordWrap;
    QPushButton *ButtonDxNew;
    QPushButton *ButtonDxEdit;
    QPushButton *PrintObsButton;
    QPushButton *BitBtnDiagSpelling;
    QPushButton *BitBtnPDF;
    QPushButton *ButtonEkgOrder;
    QPushButton *ButtonSpiroOrder;
    QPushButton *Button16;
    QPushButton *ButtonEKGRecord;
    QPushButton *ButtonEKGReview;
    QPushButton *ButtonEKGCopy;
    QPushButton *ButtonSpiroRecord;
    QPushButton *ButtonSpiroReview;
    QPushButton *ButtonSpiroCopy;
    QPushButton *ButtonDxOK;
    QPushButton *ButtonDxCancel;
    QLineEdit *EditECG;
    QPlainTextEdit *DBMemoLabs;
    QList<qint64> m_labGridRecnos;
    bool m_loadingLabGrid = false;
    bool m_labNotesChanged = false;
    bool m_labNotesRtf = false; // the shown lab notes were read from RTF
    bool m_spiroPatientFailed = false;
    // The lab row under review, which a resumed spirometry test goes back into; the list
    // may stand elsewhere by the time the device answers.
    qint64 m_reviewedLab = 0;
    bool OpenReviewedLab(TTable &row);

    // Growth charts.
    void SpeedButtonGrowthClick();
    void ComboBoxGraphTypeChange();
    void SpeedButtonWeightClick();
    void SpeedButtonHeightClick();
    void SpeedButtonHCClick();
    void SpeedButtonBMIClick();
    void ButtonChartStandardClick();
    void ButtonChartToggleClick();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    // Pans 50 pixels: 4 left, 5 right, 6 up, 7 down.
    void PanChart(int button);
    void ButtonChartPrintClick();
    void ButtonChartOKClick();
    void PanelChartSetup();
    void EnterChartsPanel();
    QString ChartType = QStringLiteral("1");
    bool ChartMetric = false;
    TGrowthChartData GrowthData;
    QComboBox *ComboBoxGraphType;
    QWidget *PanelGrowth;
    QChartView *Chart1;
    QTableWidget *StringGridGrowth;
    QPushButton *SpeedButtonWeight;
    QPushButton *SpeedButtonHeight;
    QPushButton *SpeedButtonHC;
    QPushButton *SpeedButtonBMI;
    QPushButton *ButtonChartStandard;
    QPushButton *ButtonChartToggle;
    QPushButton *ButtonChartPrint;
    QPushButton *ButtonChartOK;
    std::array<QToolButton *, 8> SpeedButtonZoom{}; // SpeedButton1 to SpeedButton7
    // The printer of the chart, kept between prints.
    std::shared_ptr<QPrinter> ChartPrinter;

    // Documents and images of the patient.
    void ShowDocumentsPanel();
    void ShowImagesPanel();
    void LoadDocumentGrid();
    void BitBtnDocumentNewClick();
    void BitBtnDocumentEditClick();
    void BitBtnDocDetailClick();
    void BitBtnAttachClick();
    // Adds a reference to the file to the patient's documents.
    void AttachDocument(const QString &fileName);
    void BitBtnDeleteDocClick();
    void MaskEditDocCatChange();
    void SpeedButtonDocCatClick();
    bool TableDocumentFilterRecord(TTable &table);
    void LoadImageGrid();
    void ImageGridSelect(int row);
    void BitBtnImageClick();
    void AcquireImageMenuClick();
    void SourceImageMenuClick();
    void CopyImage1Click();
    void PasteImagefromClipboard1Click();
    void DeleteImageMenuClick();
    void ImportImageMenuClick();
    // Adds the file's bytes, unchanged, as a new image.
    bool ImportImageFile(const QString &fileName);
    void ExportImageMenuClick();
    bool ExportImageFile(const QString &fileName);
    void UseStockImage1Click();
    // Adds a copy of the stock image (an Images row of patient "0") of the record number.
    void AddStockImage(qint64 stockRecordNumber);
    // The scan window's page handler: each scanned page becomes an image of its own.
    void ScanPageReceived(const QImage &page);
    void BitBtnImageZoomClick();
    void BitBtnImagePrintClick();
    void BitBtnSpellImageClick();
    void CheckBoxThumbnailClick();
    void CatBtnClick();
    void MaskEditImageFilterChange();
    bool TableImageFilterRecord(TTable &table);
    // A new image row of the patient with the picture, posted; false when none was added.
    bool AddImage(const QByteArray &picture, const std::function<void(TTable &)> &more = {});
    bool PostImageEdit();
    // Type-ahead on the lookup type in a code edit, accepted on leaving it; [F5] runs list.
    void CodeTypeAhead(QLineEdit *edit, const QString &type, const std::function<void()> &list);
    QTableWidget *DBGridDoc;
    QPushButton *BitBtnDocumentNew;
    QPushButton *BitBtnDocumentEdit;
    QPushButton *BitBtnDocDetail;
    QPushButton *BitBtnAttach;
    QPushButton *BitBtnDeleteDoc;
    QLineEdit *MaskEditDocCat;
    QToolButton *SpeedButtonDocCat;
    QTableWidget *DBCtrlGrid1;
    QLineEdit *DBEditImageCategory;
    QLineEdit *DBEditImageDate;
    QPlainTextEdit *DBMemoImage;
    QToolButton *CatBtn;
    QCheckBox *CheckBoxThumbnail;
    QPushButton *BitBtnImage;
    QPushButton *BitBtnImageZoom;
    QPushButton *BitBtnImagePrint;
    QPushButton *BitBtnSpellImage;
    QLineEdit *MaskEditImageCategory;
    QLineEdit *MaskEditImageDate1;
    QLineEdit *MaskEditImageDate2;
    QMenu *PopupMenuImage;
    TFieldBinder *DSImage;
    QList<qint64> m_docGridRecnos;
    QList<qint64> m_imageGridRecnos;
    bool m_loadingImageGrid = false;
    // Assessment and plan, Bill Now.
    void ButtonAssessmentClick();
    void EnterPlanPanel();
    bool PanelPlanSave();
    void LoadPlanDiagnoses();
    void LoadPlanProcedures();
    void SavePlanDiagnoses();
    void SavePlanProcedures();
    // Throw ECodeNotFound for the first code not on file, after saying so.
    void ValidatePlanDiagnoses();
    void ValidatePlanProcedures();
    QString DiagnosisDescription(const QString &code);
    QString BillingCodeDescription(const QString &code);
    // A cell of a plan grid typed into (the grid's row and column): the work row takes the
    // text and is stored by its rule.
    void DBGridDiagnosisCellEdited(int row, const QString &text);
    void DBGridProcedureCellEdited(int row, int column, const QString &text);
    void DBGridDiagnosisEditButtonClick();
    void DBGridProcedureEditButtonClick();
    void SpeedButtonPlanDxClick();
    void SpeedButtonPlanCPTClick();
    void ButtonReadDefaultDxClick();
    void ButtonMakeDefaultDxClick();
    void Button4Click();
    void ButtonPlanBillLaterClick(bool fromNavigation = false);
    void ButtonPlanBillNowClick();
    void ButtonPlanOKClick();
    // Encounter print dialog (emrformprint.cpp)
    void ButtonPlanPrintClick();
    // Encounter signing (emrformsign.cpp)
    void ButtonSignFormClick();
    void ButtonPlanCancelClick();
    void SpeedButtonPlanPickClick();
    void SpeedButtonAssessmentClick();
    void ProcInsPopBtnClick();
    void Button38Click(); // the E/M calculator
    TPlanWorkTables Plan; // TableDiagnosis and TableProcedure
    QString PlanProcDiagCarry;
    QGroupBox *GroupBoxDx;
    QGroupBox *GroupBoxCPT;
    QTableWidget *DBGridDiagnosis;
    QTableWidget *DBGridProcedure;
    QToolButton *SpeedButtonPlanDx;
    QToolButton *SpeedButtonPlanCPT;
    QPlainTextEdit *DBMemoAssessment;
    QPlainTextEdit *DBMemoPlan;
    QToolButton *SpeedButtonAssessment;
    QToolButton *SpeedButtonPlanPick;
    QPushButton *ButtonMakeDefaultDx;
    QPushButton *ButtonReadDefaultDx;
    QPushButton *Button4;
    QPushButton *AssessInsPopBtn;
    QPushButton *Button38;
    QPushButton *ProcInsPopBtn;
    QPushButton *ButtonPlanPrint;
    QPushButton *ButtonPlanSign;
    QPushButton *ButtonPlanOK;
    QPushButton *ButtonPlanCancel;
    QPushButton *ButtonPlanBillNow;
    QPushButton *ButtonPlanBillLater;
    TFieldBinder *DSPlan;
    TTable *TablePatientLockCheck;
    TTable *TableClient;
    // The transaction-entry window the last "Create Bill &Now" opened.
    QPointer<TBillingForm> BillNowWindow;

    // Navigation bar.
    void BuildNavButtons();
    void NavButtonClick(QAbstractButton *sender);
    QToolButton *FindNavButton(int tag) const;
    void EnableNavButton(int tag, bool enabled);
    void SetNavButtonCaption(int tag, const QString &text);
    void SetNavButtonFont(int tag, const QColor &colour, bool bold);
    void SetNavButtonDown(int tag, bool down);
    bool IsNavButtonEnabled(int tag) const;
    int NavButtonIndex(const QAbstractButton *button) const;
    QString NavButtonExamCode(const QAbstractButton *button) const;

    // The bar's configuration, through its two popup menus.
    void NavButtonMouseDown(QAbstractButton *button, Qt::MouseButton mouseButton);
    void NavButtonMouseUp(QAbstractButton *button, Qt::MouseButton mouseButton);
    void Panel1MouseDown(Qt::MouseButton mouseButton, const QPoint &position);
    void Panel1MouseUp(Qt::MouseButton mouseButton, const QPoint &position);
    void EditButton1Click();
    void DeleteButton1Click();
    void ResetToDefault1Click();
    void A1Click();

    // Actions of the bar.
    void SpeedButtonCheckInClick();
    void SpeedButtonCurrentClick();
    void SpeedButtonHistoryClick();
    void SpeedButtonDxClick();
    void SpeedButtonMedsClick();

    // Medical history by age group.
    void PanelMH5Setup();
    void PanelMHYSetup();
    void PanelMHASetup();
    void PanelMH5Save();
    void PanelMHYSave();
    void PanelMHASave();
    void ReadCheckBoxData(const TField &field, QCheckBox *yes, QCheckBox *no);
    void SaveCheckBoxData(const TField &field, QCheckBox *yes, QCheckBox *no);
    void DBEditMH5FormulaChange();
    void SpeedButtonMH5FormulaClick();
    void DBEditMHYSchoolChange();
    void SpeedButtonSchoolClick();
    void DBEditMHYSportsChange(int number);
    void SpeedButtonMHYSportsClick(int number);
    void SpeedButtonMH5DayClick();
    // The packs combo of the youth or the adult panel picked an entry.
    void DBComboBoxPacksChange(QComboBox *packs);
    void ButtonMHOKClick();
    void ButtonMHCancelClick();
    void FamilyHistoryClick();
    void SocialHistoryClick();
    void WellPatientHistoryClick();

    // Check-in list.
    void ApplyProviderFilter(const QString &code);
    void Timer1Timer();
    // The timer's work without its conditions: the list read again where it stood.
    void RefreshCheckInList();
    bool HasNewTasks(const QString &employee);
    void ButtonCheckInClick();
    void ButtonCheckInNewClick();
    void ButtonCheckOutClick();
    void ButtonGotoPatientClick();
    void ButtonTasksClick();
    void ButtonCILOKClick();
    void EditProviderFilterExit();
    void SpeedButtonRefDrClick();
    // The list grid shows the visit table's rows again and selects its current one.
    void LoadCheckInGrid();
    // The grid's row becomes the visit table's current row.
    void DBGridCIListSelect(int row);

    // Check-in detail.
    void PanelCheckInSetup();
    bool ValidateCheckIn();
    void ButtonCIOKClick();
    void Button2Click();
    void DBEditPatientChange();
    // The shared exit of the code edits bound to the visit row: a type-ahead find goes in.
    void DBEditPatientExit(const QString &fieldName);
    void DBEditCIVisitTypeChange();
    void SpeedButtonClientClick();
    void SpeedButtonCIProviderClick();
    void SpeedButtonCIVisitTypeClick();
    void SpeedButtonCILocationClick();
    void SpeedButtonRelationsClick();
    void SpeedButtonCIZoomNoteClick();
    void SpinButtonTimeUpClick();
    void SpinButtonTimeDownClick();

    // Hand-over of the visit to another provider while a task is open.
    void SetVisitField(const QString &name, const QString &text);
    void HandVisitTo(const QString &code);
    void RestoreVisitProvider();

    void ButtonCloseClick();
    void ButtonHelpClick();

    // Dataset events.
    void TableVisitNewRecord(TTable &table);
    void TableVisitCalcFields(TTable &table);
    bool TableVisitFilterRecord(TTable &table);
    void TableVisitBeforePost(TTable &table);
    void TableEMRNewRecord(TTable &table);
    void TableEMRBeforePost(TTable &table);

    // Exam templates on the exam panel, its pick-list mode and the exam form
    // (emrformexam.cpp, examform.cpp; rules in examrules.h).
    // The grids and memo one exam view works on: the panel's own or an exam form's.
    struct TExamView
    {
        QTableWidget *Systems;
        QTableWidget *Words;
        QPlainTextEdit *Memo;
    };
    TExamView PanelExamView() const { return {StringGridExam, StringGridExam1, MemoExam}; }
    void PanelExamDefault();
    void PanelExamSetup();
    // Stores the notes (the target field in pick-list mode); saving nothing on a read-only
    // visit row.
    void PanelExamSave();
    void LoadExamItems(const QString &code, qint64 visit);
    void SetExamCode(const QString &code);
    QString ExamCode() const;
    void FillExamCombo();
    void ShowExamMenu(int left, const QString &kind);
    void ExamMenuPicked(const QString &caption);
    void PatientHistory();
    void SpeedButtonExamTypeClick();
    void ComboBoxExamPicked();
    void ExamSectionClick(int mode);
    void ButtonPhysicalExamClick();
    void ExamNavButtonClick(const QString &examCode);
    // Pick-list mode for another panel's memo: code the word list, memo the caller's memo
    // (its text taken whole), targetField and targetTable where the text goes back,
    // targetRecNo the record to return to (0 none, -1 the target's row after the switch).
    void OpenExamPickList(const QString &code, QPlainTextEdit *memo, const QString &targetField,
                          TTable *targetTable, qint64 targetRecNo = 0);
    void ButtonExamOKClick();
    // The view's steps, shared by the panel and the exam form.
    void ExamSelectRow(const TExamView &view, int row);
    void ExamWordClick(const TExamView &view, int row, int column);
    void ExamMemoExit(const TExamView &view);
    void ExamSetNormal(const TExamView &view);
    void ExamClearItem(const TExamView &view);
    void ExamClearForm(const TExamView &view);
    // clearBetween empties the memo display between rows, as the panel does.
    void ExamAllNormal(const TExamView &view, bool clearBetween = true);
    void ExamSpelling(const TExamView &view);
    // "From Previous": the notes of the last other visit with findings of the exam code.
    void ExamFromPrevious(const TExamView &view, const QString &code);
    void ButtonLastExamClick();
    void ExamFormButtonDictateClick();
    void Button14Click();
    // Fills the view's word grid for the system row.
    void LoadExamWords(const TExamView &view, int row);
    TExamTemplates &ExamTemplates();
    // The patient whose findings the panel shows: the visit's, or the screen's patient when
    // it serves one without a visit.
    QString ExamPatient();
    QStringList ExamNotes;
    QStringList ExamCodes;
    QList<bool> RequiredSystems;
    int ExamMode = 1;
    QString ExamTargetField;
    TTable *ExamTargetTable = nullptr; // not owned
    qint64 ExamTargetRecNo = 0;
    bool ExamWholeText = false;
    QComboBox *ComboBoxExam;
    QLabel *LabelExamCode;
    QLabel *LabelExamType;
    QToolButton *SpeedButtonExamType;
    QToolButton *SpeedButtonHPI;
    QToolButton *SpeedButtonROS;
    QToolButton *SpeedButtonExam;
    QToolButton *SpeedButtonHPIDrop;
    QToolButton *SpeedButtonROSDrop;
    QToolButton *SpeedButtonExamDrop;
    QMenu *PopupMenuExams;
    QTableWidget *StringGridExam;
    QTableWidget *StringGridExam1;
    QPlainTextEdit *MemoExam;
    QPushButton *ButtonExamOK;
    QPushButton *Button3;
    QPushButton *ButtonExamAllNormal;
    QPushButton *ButtonLastExam;
    QPushButton *ButtonExamClearItem;
    QPushButton *ButtonExamClearForm;
    QPushButton *BitBtnExamSpell;
    QPushButton *Button14;
    QPushButton *ExamFormButtonDictate;
    std::unique_ptr<TExamTemplates> m_examTemplates;
    bool m_examLoading = false;
    bool m_examOkRunning = false;

    // Notes history, reminders and past visits (emrformnotes.cpp).
    void SpeedButtonNotesClick();
    void SpeedButtonRecallClick();
    void SpeedButtonPastVisitsClick();
    // The vital signs of the past visit under the cursor; empty for an empty list.
    QString GetPastVisitVitals();
    // The search of the notes panel, run on every change of its four edits.
    void MaskEditHistoryDate1Change();
    bool TableNotesHistoryFilterRecord(TTable &table);
    void TableNotesHistoryCalcFields(TTable &table);
    void TableNotesHistoryNewRecord(TTable &table);
    void TableNotesHistoryBeforePost(TTable &table);
    void ButtonNewNoteClick();
    void ButtonEditNoteClick();
    void ButtonWordListClick();
    void ButtonNotesOKClick();
    void ButtonNotesCancelClick();
    void SpeedButtonHistoryProviderClick();
    void SpeedButtonHistoryCategoryClick();
    void CheckBoxRecallClick();
    void ButtonRecallNewClick();
    void ButtonRecallEditClick();
    void ButtonRecallOKClick();
    bool TablePastVisitFilterRecord(TTable &table);
    void TablePastVisitCalcFields(TTable &table);
    void TablePastVisitAfterScroll();
    void ButtonViewDetailClick();
    void ButtonPrintVisitClick();
    void DBGridPVNotesDblClick();
    void Button12Click();
    // Leaving the panels: the note in edit posted, the past-visit filter off.
    void LeaveNotesPanels(QWidget *left);
    void LoadNotesGrids();
    void LoadRecallGrid();
    void LoadPastVisitGrid();
    QTableWidget *DBGridNotes;
    QPlainTextEdit *DBMemoRecord;
    QLineEdit *MaskEditHistoryDate1;
    QLineEdit *MaskEditHistoryDate2;
    QLineEdit *MaskEditHistoryProvider;
    QLineEdit *MaskEditHistoryCategory;
    QPushButton *ButtonNewNote;
    QPushButton *ButtonEditNote;
    QPushButton *ButtonWordList;
    QPushButton *ButtonNotesOK;
    QPushButton *ButtonNotesCancel;
    QTableWidget *DBGridRecall;
    QPlainTextEdit *DBMemoRecall;
    QCheckBox *CheckBoxRecall;
    QPushButton *ButtonRecallNew;
    QPushButton *ButtonRecallEdit;
    QPushButton *ButtonRecallOK;
    QPushButton *ButtonRecallCancel;
    QTableWidget *DBGridEMR;
    QPlainTextEdit *MemoDiagnosis;
    QPlainTextEdit *MemoPlan;
    QTableWidget *DBGridPVNotes;
    QPushButton *ButtonViewDetail;
    QPushButton *ButtonPrintVisit;
    QPushButton *Button12;
    QList<qint64> m_notesGridRecnos;
    QList<qint64> m_pvNotesGridRecnos;
    QList<qint64> m_recallGridRecnos;
    QList<qint64> m_pastVisitGridRecnos;
    // The dates of the last search applied; a date still being typed keeps its last one.
    QDate m_notesFrom;
    QDate m_notesTo;
    // Cursors of the panels' own: the diagnoses and the notes of a past visit. Made at their
    // first use, let go when the screen closes.
    std::unique_ptr<TTable> m_notesDiagnosis;
    std::unique_ptr<TTable> m_visitNotes;

    // Public fields of the callers.
    QString SelectedPatient;
    bool PatientMode = false;
    qint64 VisitRecNo = 0;
    bool ReleaseOnClose = true;

    QWidget *CurrentPanel = nullptr;
    QWidget *PreviousPanel = nullptr;
    QWidget *ReturnPanel = nullptr;
    quint16 AgeYears = 0;
    quint16 AgeMonths = 0;
    quint16 AgeDays = 0;
    std::function<bool()> LeaveHook;
    bool InPanelSetup = false;
    qint64 ExamVisit = 0;
    QString ExamButtonCode;
    QString ExamShownCode;
    qint64 AuditVisit = 0;
    QString AuditPatient;
    bool PatientAccessTrail = false;
    QWidget *DrugCheckForm = nullptr; // owned (child) when created

    std::array<QToolButton *, NavButtonSlots> NavButtons{};
    QHash<int, QString> NavExamMap;
    int NavPopupIndex = -1;
    QMenu *PopupMenuButtons;  // on a bar button
    QMenu *PopupMenuButtons2; // on the bar's empty column
    QAction *EditButton1;
    QAction *DeleteButton1;
    QAction *ResetToDefault1;
    QAction *A1;
    QAction *ResetToDefault2;

    // The window's tables (children of the window).
    TTable *TableVisit;
    TTable *TablePastVisit;
    TTable *TablePatient;
    TTable *TableEMR;
    TTable *TableProblem;
    TTable *TableAllergy;
    TTable *TableGuidance;
    TTable *TableImm;
    TTable *TableVaccDue;
    TTable *TableMeds;
    TTable *TableCMeds;
    TTable *TableNotesHistory;
    TTable *TableRecall;
    TTable *TableLabs;
    TTable *TableArchive;
    TTable *TableDocument;
    TTable *TableImage;
    TTable *TableChart;
    TTable *TableGuide;

    QFrame *Panel1;
    QWidget *PanelCheckInList;
    QWidget *PanelCheckIn;
    TProblemPanel *PanelAllergy;
    QWidget *PanelMH5;
    QWidget *PanelMHY;
    QWidget *PanelMHA;
    QWidget *PanelCharts;
    QWidget *PanelVitals;
    TGuidancePanel *PanelGuidance;
    QWidget *PanelExam;
    QWidget *PanelImmun;
    QWidget *PanelVaccine;
    QWidget *PanelMeds;
    QWidget *PanelMedInput;
    QWidget *PanelPlan;
    QWidget *PanelDiagStudies;
    QWidget *PanelNotes;
    QWidget *PanelRecall;
    QWidget *PanelPastVisits;
    QWidget *PanelDocuments;
    QWidget *PanelImages;
    QLabel *LabelDrugInteraction;
    // In the status bar after a medication is saved while no interaction check can run.
    QLabel *LabelDrugCheck;

    // Immunization panel.
    QTableWidget *DBGridImmun;
    QTableWidget *DBGridVaccDue;
    QLabel *LabelNoSchedule; // shown while no vaccine schedule is loaded
    QTableWidget *DBGridAllergy;
    QLabel *DBTextImmProv;
    QPushButton *ButtonImmNew;
    QPushButton *SpeedButtonVaccToggle;
    QPushButton *SpeedButtonVaccOther;
    QPushButton *SpeedButtonImmEdit;
    QPushButton *SpeedButtonVaccPrint;
    QPushButton *Button15;
    QPushButton *ButtonImmOK;
    // Vaccine panel.
    QTableWidget *DBGridVaccApproved;
    QLineEdit *DBEditVaccBillCode;
    QToolButton *SpeedButtonVaccBillCode;
    QLineEdit *DBEditVaccLot;
    TDrawnListBox *DBComboBoxVaccSite;
    QComboBox *DBComboBoxVaccVolume;
    TDrawnListBox *DBComboBoxVaccRoute;
    QLineEdit *DBEditVaccDate;
    QLineEdit *DBEditDocsProvided;
    QToolButton *SpinButton1Up;
    QToolButton *SpinButton1Down;
    QPlainTextEdit *DBMemoVaccNotes;
    QPushButton *ButtonVaccGiven;
    QPushButton *ButtonVaccNotGiven;
    QPushButton *Button13;
    QPushButton *Button7;
    QPushButton *ButtonVaccOk;
    QPushButton *ButtonVaccCancel;
    TFieldBinder *DSVaccEdit;

    // Medication list and prescription input.
    QTableWidget *DBGridCMeds;
    QTableWidget *DBGridMeds;
    QCheckBox *CheckBox1;
    QPushButton *ButtonMedsNew;
    QPushButton *SpeedButtonMedDetail;
    QPushButton *SpeedButtonMedRefill;
    QPushButton *SpeedButtonDrugs;
    QPushButton *ButtonMedsOK;
    QPushButton *Button40;
    QLineEdit *DBEditMIMed;
    QToolButton *SpeedButtonMIMeds;
    QLabel *LabelMedication;
    QLineEdit *DBEditMIFormulation;
    QToolButton *SpeedButtonMIFormula;
    QLineEdit *DBEditMIDose;
    TDrawnListBox *DBComboBoxMIDoseType;
    TDrawnListBox *DBComboBoxMIRoute;
    TDrawnListBox *DBComboBoxMIFreq;
    QComboBox *DBComboBoxMIHours;
    QLineEdit *DBEditMIDispense;
    TDrawnListBox *DBComboBoxMIDispenseType;
    QComboBox *DBComboBoxMISupply;
    QComboBox *DBComboBoxMIRefill;
    QLineEdit *DBEditMIBillingCode;
    QToolButton *SpeedButtonMIBillingCode;
    QPlainTextEdit *DBMemoMIAdvice;
    QToolButton *SpeedButtonAdvise;
    QLineEdit *DBEditCMed1;
    QLineEdit *DBEditCMed2;
    QLineEdit *DBEditCMed3;
    QCheckBox *DBCheckBoxMIDEA;
    QCheckBox *DBCheckBoxMIConfid;
    QLabel *LabelMedsProvider;
    QLabel *LabelPatientWeight;
    QPushButton *ButtonMIOK;
    QPushButton *ButtonMICancel;
    QPushButton *ButtonMINew;
    QPushButton *ButtonMIDelete;
    QPushButton *ButtonMIPrintRx;
    QPushButton *Button39;
    TFieldBinder *DSMeds;
    QPushButton *ButtonHelp;
    QPushButton *ButtonClose;
    QStatusBar *StatusBar1;
    // The status line speaks of one patient: it says text of patient until another patient
    // is opened.
    void ShowPatientStatus(const QString &patient, const QString &text);

    // Check-in list panel.
    QTableWidget *DBGridCIList;
    QPushButton *ButtonCheckIn;
    QPushButton *ButtonCheckOut;
    QPushButton *ButtonGotoPatient;
    QPushButton *ButtonCILOK;
    QPushButton *ButtonCheckInNew;
    QPushButton *ButtonSelect;
    QToolButton *ButtonTasks;
    QLineEdit *EditProviderFilter;
    QToolButton *SpeedButtonRefDr;
    QTimer *Timer1;

    // Check-in detail panel.
    QLineEdit *DBEditPatient;
    QToolButton *SpeedButtonClient;
    QLabel *LabelCIPatientName;
    QLabel *LabelPrimaryInsurance;
    QLabel *LabelLastPE;
    QLabel *LabelCILastDate;
    QLabel *LabelCILastProv;
    QPlainTextEdit *MemoDiag;
    QLineEdit *MaskEditCIDate;
    QToolButton *SpinButtonDateUp;
    QToolButton *SpinButtonDateDown;
    QToolButton *SpeedButtonCIDate;
    QLineEdit *MaskEditTime;
    QToolButton *SpinButtonTimeUp;
    QToolButton *SpinButtonTimeDown;
    QComboBox *ComboBoxAMPM;
    QLineEdit *DBEditCIProvider;
    QToolButton *SpeedButtonCIProvider;
    QLineEdit *DBEditCILocation;
    QToolButton *SpeedButtonCILocation;
    QLabel *LabelAccompanied;
    QLineEdit *DBEditAccompanied;
    QToolButton *SpeedButtonRelations;
    QLineEdit *DBEditCIVisitType;
    QToolButton *SpeedButtonCIVisitType;
    QLabel *LabelCIVisitType;
    QPlainTextEdit *DBMemoCIComplaint;
    QToolButton *SpeedButtonCIZoomNote;
    QPushButton *ButtonCIOK;
    QPushButton *Button2;
    TFieldBinder *DSVisit;
    TAutoFillPanel AutoFill; // PanelAutoFill, the code edits' type-ahead hint

    // Medical history panels. The yes/no boxes are named CheckBox<panel><item>Yes and ...No.
    struct TYesNoRow
    {
        QString Field;
        QCheckBox *Yes;
        QCheckBox *No;
    };
    QList<TYesNoRow> RowsMH5;
    QList<TYesNoRow> RowsMHY;
    QList<TYesNoRow> RowsMHA;
    TFieldBinder *DSEMR;
    TDrawnListBox *DBComboBoxMH5Delivery;
    QComboBox *DBComboBoxMH5Gest;
    QComboBox *DBComboBoxMH5Ap1;
    QComboBox *DBComboBoxMH5Ap5;
    QLineEdit *DBEditMH5Len;
    QLineEdit *DBEditMH5Circ;
    QComboBox *DBComboBoxMH5_Lbs;
    QComboBox *DBComboBoxMH5_Oz;
    QCheckBox *DBCheckBoxMH5Breast;
    QLineEdit *DBEditMH5Formula;
    QToolButton *SpeedButtonMH5Formula;
    QLabel *LabelFormula;
    QLabel *LabelMH5_Len;
    QLabel *LabelMH5_HC;
    QLabel *LabelMH5_Lbs;
    QToolButton *SpeedButtonMH5Day;
    QLineEdit *DBEditMHYSchool;
    QToolButton *SpeedButtonSchool;
    QLabel *LabelMHYSchool;
    QComboBox *DBComboBoxMHYGrade;
    TDrawnListBox *DBComboBoxMHYLevel;
    std::array<QLineEdit *, 3> DBEditMHYSports{};
    std::array<QToolButton *, 3> SpeedButtonMHYSports{};
    TDrawnListBox *DBComboBoxMHYActive;
    TDrawnListBox *DBComboBoxMHYNutrition;
    TDrawnListBox *DBComboBoxMHYPacks;
    TDrawnListBox *DBComboBoxMHYMarital;
    QComboBox *DBComboBoxMHAChildren;
    TDrawnListBox *DBComboBoxMHAActive;
    TDrawnListBox *DBComboBoxMHANutrition;
    TDrawnListBox *DBComboBoxMHASmoke;
    QCheckBox *DBCheckBoxMHASexHist;
    QPushButton *ButtonMHOK;
    QPushButton *ButtonMHYOK;
    QPushButton *ButtonMHAOK;
    QPushButton *ButtonMHCancel;
    QPushButton *ButtonMHYCancel;
    QPushButton *ButtonMHACancel;

    // Test seam: runs inside a panel switch between the post of the visit row and its
    // re-edit, while the row's lock is held.
    static std::function<void()> SwitchPauseHook;
    // Creates the drug-interaction window at the window's creation; until the clinical
    // records provide it none is created.
    static std::function<QWidget *(TEMRForm &form)> CreateDrugCheckForm;
    // Test seam: the windows the immunization and medication panels show modally (the
    // billing-code and lookup lists, the history, record print, drug check and insurance
    // windows) go through it; unset, they go through ExecModalDialog.
    static std::function<int(QDialog &dialog)> ShowModalHook;
    static int ShowModal(QDialog &dialog);

protected:
    friend class TGuidancePanel;
    friend class TProblemPanel;

    void closeEvent(QCloseEvent *event) override;
    // Any key released in the check-in list selects its row's patient.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildPanels();
    void BuildCheckInListPanel();
    void BuildCheckInPanel();
    void BuildNavMenus();
    void BuildHistoryPanels();
    void BuildImmunizationPanels();
    void BuildMedicationPanels();
    void BuildVitalsPanel();
    void BuildDiagnosticsPanel();
    void BuildChartsPanel();
    void BuildDocumentPanels();
    void BuildPlanPanel();
    void BuildExamPanel();
    void BuildNotesPanels();
    void ShowPlanGrids();
    // The conversion of a measure runs only from the edit being typed in.
    bool ConvertsFrom(QLineEdit *edit) const;
    void SetVisitNumber(const char *field, double value);
    // The label's percentile of the patient for the measure, or nothing when not shown.
    void ShowPercentile(QLabel *label, bool shown, TGrowthLookup lookup, double ageMonths,
                        double value);
    QLineEdit *m_typedEdit = nullptr;
    bool m_vitalsChanged = false;
    bool VisitReadOnly() const;
    QString ProviderName(const QString &code);
    bool IsEmployeeCode(const QString &code);
    bool IsBillingCode(const QString &code);
    TTable &MedicationLookup();
    TTable &CodeLookup();
    void SetVisitStatus(const QString &status);
    void PutVaccineRowInEdit();
    void AfterVaccineChange();
    qint64 ChosenMedicationRecord(const QString &emptyMessage);
    // A pick of a list goes into the field of the prescription in edit and its edit.
    void TakeMedicationPick(QLineEdit *edit, const char *field,
                            const std::optional<QString> &value);
    QList<TYesNoRow> BuildYesNoRows(QWidget *panel, const QString &panelName,
                                    const QList<std::pair<QString, QString>> &rows,
                                    QGridLayout *grid);
    void BuildPacksCombo(TDrawnListBox *combo, const char *field);
    void LoadPacks();
    bool IsHistoryPanel(const QWidget *panel) const;
    // Puts the history row (and, on the youth panel, the patient row) into edit, so its
    // controls take input; a row held elsewhere stays as it is.
    void EditHistoryRows(QWidget *panel);
    bool HistoryWritable() const;
    // Writes a changed school into the patient row at once; false when the row is held.
    bool SaveSchool();
    bool NavMouseEvent(QObject *watched, QEvent *event);
    // The common date keys in the chronic dates of a prescription and the vaccine's dates.
    bool MedicationDateKey(QObject *watched, QEvent *event);
    bool VaccineDateKey(QObject *watched, QEvent *event);
    QWidget *AddPanel(const char *name);
    QList<TTable *> Tables() const;
    bool SavePanel(QWidget *left);
    void PreparePanel(QWidget *panel);
    void AfterShow(QWidget *panel);
    bool VisitWritable() const;
    bool VisitEditing() const;
    // A New Check In being filled in: its visit row is in insert and only the check-in's OK
    // writes it; every other way out of the check-in drops it.
    bool CheckInPending() const;
    void HoldVisitRow();
    void ReleaseVisitRow();
    void ShowSelectCaption();
    // The list's range for the provider filter's code; the grid is left as it was.
    void SetProviderRange(const QString &code);
    void WriteAccessRow(const char *description, const QString &patient, qint64 visit);
    // Encounter signing (emrformsign.cpp): the plan's typing posted; the PIN asked, then
    // the visit signed. False when the PIN was not confirmed or the signing failed (said).
    bool StorePlanEdits();
    bool SignVisitWithPin();
    bool PanelActionAllowed(int right);
    void ShowCheckInTime(int timeIn);
    void SpinTime(bool up);
    void MoveCursorToGridRow();
    QString PatientName(const QString &code);
    // What the status line says of a patient: the name (the code without one) and the state.
    QString PatientStateText(const QString &patient, const QString &state);
    QString EmployeeName(const QString &code, bool lastFirst);
    void LeaveForClose();
    void CloseTables();

    QButtonGroup *m_navGroup;
    QString m_statusPatient; // the patient the status line speaks of
    QAbstractButton *m_downBeforeClick = nullptr;
    QList<qint64> m_gridRecnos;
    bool m_loadingGrid = false;
    bool m_systemWasOpen = false;
    bool m_closing = false;
    std::unique_ptr<TTable> m_patientLookup;
    std::unique_ptr<TTable> m_employeeLookup;
    std::unique_ptr<TTable> m_lookupCodes;
    std::unique_ptr<TTable> m_schools;
    std::unique_ptr<TTable> m_medLookup;
    std::unique_ptr<TTable> m_codeLookup;
    QList<qint64> m_immGridRecnos;
    QList<qint64> m_dueGridRecnos;
    QList<qint64> m_approvedGridRecnos;
    QList<qint64> m_cmedGridRecnos;
    QList<qint64> m_medGridRecnos;
    bool m_loadingImmGrids = false;
    bool m_loadingMedGrids = false;
    bool m_medInputHookArmed = false;
    bool m_loadingPacks = false;
};

// Makes a window opened on one visit read-only once the visit is old: when now is strictly
// later than date + 2 days, every table of the window is read-only but those of the
// medications, immunizations, notes, labs and the signature, and the status bar says so.
void LockAgedVisit(TEMRForm *form, const QDateTime &date);

extern TEMRForm *EMRForm; // the registered window (97); null until created
