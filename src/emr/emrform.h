#pragma once

#include "emr/emrbuttons.h"
#include "emr/emrvisitcontext.h"
#include "framework/autofill.h"
#include "framework/mdichildform.h"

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
class TAdultHistoryPanel;
class TChartsPanel;
class TCheckInListPanel;
class TCheckInPanel;
class TDiagStudiesPanel;
class TDocumentsPanel;
class TExamPanel;
class TGuidancePanel;
class TImagesPanel;
class TImmunPanel;
class TInfantHistoryPanel;
class TMedInputPanel;
class TMedsPanel;
class TNotesPanel;
class TPastVisitsPanel;
class TPlanPanel;
class TProblemPanel;
class TRecallPanel;
class TVaccinePanel;
class TVitalsPanel;
class TYouthHistoryPanel;

// "Medical Records": the window in which a clinician works an outpatient visit. Twenty-one
// work panels of equal size over the frame Panel1, one shown at a time, the navigation bar
// on the frame's right edge and a status bar. The open visit is the current row of
// TableVisit: while any panel but the check-in list is shown the row stays in edit and its
// record lock is held (LockRecord), so no other workstation changes it meanwhile.
//
// Callers set SelectedPatient, PatientMode, VisitRecNo and ReleaseOnClose before FormSetup:
// neither of the first three gives the check-in list; VisitRecNo one visit; PatientMode a
// patient without a visit.
class TEMRForm : public TMdiChildForm, public TEMRVisitContext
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
    bool IsPatientSelected() override;
    // Binds the screen to the patient of the current visit row (SelectedPatient in patient
    // mode); sender is the control that asked, ButtonCheckIn for the patient check.
    void ButtonSelectClick(QObject *sender = nullptr) override;
    // 1 Begin, 2 End of the access audit.
    void WriteAuditEntry(int kind);
    // Makes the tables writable again, each on its record when it was open.
    void SetTablesWritable(const QList<TTable *> &tables);
    void ResetButtons() override;
    // Red and bold for the allergy, problem and medication buttons of a patient with a
    // critical allergy or problem (resolved ones too), a chronic medication or an
    // interaction.
    void HighlightButtons();

    // Immunizations at the visit: immunpanel.h, vaccinepanel.h. The vaccine panel's view
    // hides the rows already recorded while this is set.
    bool HidePostedImmunizations = false;
    QHash<QString, QString> ProviderNameCache;

    // Medications and prescriptions at the visit: the medication panels (medspanel.h,
    // medinputpanel.h). A change of the patient's clinical rows marks the patient row for
    // the next exchange.
    void MarkPatientChanged() override;
    // The patient's insurance in a pop-up.
    void InsuranceClick() override;

    // A task for the visit's patient through the task detail, proposed to the signed-on
    // employee's default assignee kept in adminField: another assignee chosen becomes that
    // default, and the visit is handed to whoever takes the task.
    void AssignVisitTask(const QString &text, const char *adminField,
                         QStringList *notes) override;

    // Assessment and plan, Bill Now: the plan panel (planpanel.h), which checks the guarantor
    // lock through the two tables.
    void ButtonAssessmentClick() override;

    // Navigation bar.
    void BuildNavButtons();
    void NavButtonClick(QAbstractButton *sender);
    QToolButton *FindNavButton(int tag) const;
    void EnableNavButton(int tag, bool enabled);
    void SetNavButtonCaption(int tag, const QString &text);
    void SetNavButtonFont(int tag, const QColor &colour, bool bold) override;
    void SetNavButtonDown(int tag, bool down) override;
    bool IsNavButtonEnabled(int tag) const override;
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
    void SpeedButtonCheckInClick() override;
    void SpeedButtonCurrentClick() override;
    void SpeedButtonHistoryClick() override;

    // Hand-over of the visit to another provider while a task is open.
    void SetVisitField(const QString &name, const QString &text) override;
    void HandVisitTo(const QString &code);
    void RestoreVisitProvider() override;

    void ButtonCloseClick();
    void ButtonHelpClick();

    // Dataset events.
    void TableVisitNewRecord(TTable &table);
    void TableVisitCalcFields(TTable &table);
    bool TableVisitFilterRecord(TTable &table);
    void TableVisitBeforePost(TTable &table);
    void TableEMRNewRecord(TTable &table);
    void TableEMRBeforePost(TTable &table);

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
    QAction *EditButton1; // "Edit Button" of a bar button's menu
    QAction *DeleteButton1; // "Delete Button"
    QAction *ResetToDefault1; // "Reset To Default"
    QAction *A1; // "Add Button" of the bar's menu
    QAction *ResetToDefault2; // "Reset To Default"

    // The window's tables (children of the window); a table only one panel reads is that
    // panel's own (TEMRPanel::OwnTables).
    TTable *TableVisit;
    TTable *TablePatient;
    TTable *TableEMR;
    TTable *TableProblem;
    TTable *TableAllergy;
    TTable *TableImm;
    TTable *TableVaccDue;
    TTable *TableMeds;
    TTable *TableCMeds;
    TTable *TableNotesHistory;
    TTable *TableArchive;
    TTable *TableChart;

    QFrame *Panel1; // the frame the work panels lie on
    TCheckInListPanel *PanelCheckInList;
    TCheckInPanel *PanelCheckIn;
    TProblemPanel *PanelAllergy;
    TInfantHistoryPanel *PanelMH5;
    TYouthHistoryPanel *PanelMHY;
    TAdultHistoryPanel *PanelMHA;
    TChartsPanel *PanelCharts;
    TVitalsPanel *PanelVitals;
    TGuidancePanel *PanelGuidance;
    TExamPanel *PanelExam;
    TImmunPanel *PanelImmun;
    TVaccinePanel *PanelVaccine;
    TMedsPanel *PanelMeds;
    TMedInputPanel *PanelMedInput;
    TPlanPanel *PanelPlan;
    TDiagStudiesPanel *PanelDiagStudies;
    TNotesPanel *PanelNotes;
    TRecallPanel *PanelRecall;
    TPastVisitsPanel *PanelPastVisits;
    TDocumentsPanel *PanelDocuments;
    TImagesPanel *PanelImages;
    QLabel *LabelDrugInteraction;
    // In the status bar after a medication is saved while no interaction check can run.
    QLabel *LabelDrugCheck;

    QPushButton *ButtonHelp;
    QPushButton *ButtonClose;
    QStatusBar *StatusBar1;
    // The status line speaks of one patient: it says text of patient until another patient
    // is opened.
    void ShowPatientStatus(const QString &patient, const QString &text) override;

    // The visit row's binder: the check-in's controls and those of the vitals, the
    // guidance and the diagnostic studies write the row through it as one.
    TFieldBinder *DSVisit;
    TAutoFillPanel AutoFill; // PanelAutoFill, the code edits' type-ahead hint

    // The medical history's row, edited on the three history panels (historypanel.h).
    TFieldBinder *DSEMR;

    // Test seam: runs inside a panel switch between the post of the visit row and its
    // re-edit, while the row's lock is held.
    static std::function<void()> SwitchPauseHook;
    // Creates the drug-interaction window at the window's creation; until the clinical
    // records provide it none is created.
    static std::function<QWidget *(TEMRForm &form)> CreateDrugCheckForm;
    // The windows the panels show modally (the billing-code and lookup lists, the history,
    // record print, drug check and insurance windows) go through the one dialog seam.
    static int ShowModal(QDialog &dialog);

protected:
    void closeEvent(QCloseEvent *event) override;
    // The mouse on the navigation bar.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:

    // The visit context the panels work through (emrformcontext.cpp).
    QWidget &Window() override;
    QWidget *PanelHost() override;
    int RunModal(QDialog &dialog) override;
    QString StatusText() const override;
    TTable *VisitTable() override;
    TFieldBinder *VisitBinder() override;
    qint64 OpenedVisit() const override;
    bool InPatientMode() const override;
    TTable *ArchiveTable() override;
    QString PatientCode() const override;
    void ClearSelectedPatient() override;
    TAge PatientAge() const override;
    TTable *PatientTable() override;
    TTable *MedicalRecordTable() override;
    TFieldBinder *MedicalRecordBinder() override;
    TTable *ProblemTable() override;
    TTable *AllergyTable() override;
    TTable *ImmunizationTable() override;
    TTable *VaccineDueTable() override;
    TTable *MedicationTable() override;
    TTable *CurrentMedicationTable() override;
    TTable *NotesHistoryTable() override;
    TTable *ChartTable() override;
    TTable *PatientLookup() override;
    TTable *EmployeeLookup() override;
    TAutoFillPanel &CodeAutoFill() override;
    bool ShowPanel(QWidget *panel) override;
    TEMRPanel *FindPanel(const QString &name) override;
    QWidget *ShownPanel() const override;
    QWidget *PanelBefore() const override;
    void SetPanelBefore(QWidget *panel) override;
    QWidget *ReturnTarget() const override;
    void SetReturnTarget(QWidget *panel) override;
    void SetLeaveHook(std::function<bool()> hook) override;
    std::function<bool()> TakeLeaveHook() override;
    bool HasLeaveHook() const override;
    bool PanelSetupRunning() const override;
    void SetPanelSetupRunning(bool setup) override;
    void CloseWindow() override;
    qint64 CurrentExamVisit() const override;
    void SetCurrentExamVisit(qint64 visit) override;
    QString ExamButton() const override;
    void SetExamButton(const QString &code) override;
    void SetExamShown(const QString &code) override;
    bool VitalsChanged() const override;
    void SetVitalsChanged(bool changed) override;
    bool HidingPostedImmunizations() const override;
    void SetHidePostedImmunizations(bool hide) override;
    void ShowDrugInteraction(bool found) override;
    void ShowDrugCheckNote(const QString &note) override;
    QWidget *DrugCheckWindow() override;

    void BuildPanels();
    void BuildNavMenus();
    // The visit row changed while the vitals showed: their recorder is stamped on leaving.
    // The guidance and the exam keep it over their own writes of the row.
    bool m_vitalsChanged = false;
    bool VisitReadOnly() const override;
    QString ProviderName(const QString &code) override;
    bool IsEmployeeCode(const QString &code) override;
    bool IsBillingCode(const QString &code) override;
    TTable &CodeLookup() override;
    void SetVisitStatus(const QString &status) override;
    bool NavMouseEvent(QObject *watched, QEvent *event);
    QList<TEMRPanel *> Panels() const;
    // The window's tables and those its panels keep for themselves.
    QList<TTable *> Tables() const;
    bool SavePanel(QWidget *left);
    void PreparePanel(QWidget *panel);
    void AfterShow(QWidget *panel);
    bool VisitWritable() const override;
    bool VisitEditing() const override;
    // A New Check In being filled in: its visit row is in insert and only the check-in's OK
    // writes it; every other way out of the check-in drops it.
    bool CheckInPending() const override;
    void HoldVisitRow() override;
    void ReleaseVisitRow();
    void ShowSelectCaption() override;
    void WriteAccessRow(const char *description, const QString &patient, qint64 visit);
    // Encounter signing (emrformsign.cpp): the PIN asked, then the visit signed. False when
    // the PIN was not confirmed or the signing failed (said).
    bool SignVisitWithPin() override;
    bool PanelActionAllowed(int right) override;
    QString PatientName(const QString &code);
    // What the status line says of a patient: the name (the code without one) and the state.
    QString PatientStateText(const QString &patient, const QString &state) override;
    QString EmployeeName(const QString &code, bool lastFirst) override;
    void LeaveForClose();
    void CloseTables();

    QButtonGroup *m_navGroup;
    QString m_statusPatient; // the patient the status line speaks of
    QAbstractButton *m_downBeforeClick = nullptr;
    bool m_systemWasOpen = false;
    std::unique_ptr<TTable> m_patientLookup;
    std::unique_ptr<TTable> m_employeeLookup;
    std::unique_ptr<TTable> m_codeLookup;
};

// Makes a window opened on one visit read-only once the visit is old: when now is strictly
// later than date + 2 days, every table of the window is read-only but those of the
// medications, immunizations, notes, labs and the signature, and the status bar says so.
void LockAgedVisit(TEMRForm *form, const QDateTime &date);

extern TEMRForm *EMRForm; // the registered window (97); null until created
