#pragma once

#include "emr/emrbuttons.h"
#include "framework/autofill.h"
#include "framework/mdichildform.h"

#include <QColor>
#include <QDateTime>
#include <QHash>

#include <array>
#include <functional>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTableWidget;
class QTimer;
class QToolButton;
class TFieldBinder;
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
    // Hooks of the problem list and the immunizations; they do nothing yet.
    void HighlightButtons();
    void SetImmunDue();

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

    // Actions of the bar.
    void SpeedButtonCheckInClick();
    void SpeedButtonCurrentClick();
    void SpeedButtonHistoryClick();
    void SpeedButtonDxClick();
    void SpeedButtonMedsClick();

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
    QString ExamButtonCode;
    QString ExamShownCode;
    qint64 AuditVisit = 0;
    QString AuditPatient;
    bool PatientAccessTrail = false;
    QWidget *DrugCheckForm = nullptr; // owned (child) when created

    std::array<QToolButton *, NavButtonSlots> NavButtons{};
    QHash<int, QString> NavExamMap;
    int NavPopupIndex = -1;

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
    QWidget *PanelAllergy;
    QWidget *PanelMH5;
    QWidget *PanelMHY;
    QWidget *PanelMHA;
    QWidget *PanelCharts;
    QWidget *PanelVitals;
    QWidget *PanelGuidance;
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
    QPushButton *ButtonHelp;
    QPushButton *ButtonClose;
    QStatusBar *StatusBar1;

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

    // Test seam: runs inside a panel switch between the post of the visit row and its
    // re-edit, while the row's lock is held.
    static std::function<void()> SwitchPauseHook;
    // Creates the drug-interaction window at the window's creation; until the clinical
    // records provide it none is created.
    static std::function<QWidget *(TEMRForm &form)> CreateDrugCheckForm;

protected:
    void closeEvent(QCloseEvent *event) override;
    // Any key released in the check-in list selects its row's patient.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildPanels();
    void BuildCheckInListPanel();
    void BuildCheckInPanel();
    QWidget *AddPanel(const char *name);
    QList<TTable *> Tables() const;
    bool SavePanel(QWidget *left);
    void PreparePanel(QWidget *panel);
    void AfterShow(QWidget *panel);
    bool VisitWritable() const;
    bool VisitEditing() const;
    void HoldVisitRow();
    void ReleaseVisitRow();
    void ShowSelectCaption();
    // The list's range for the provider filter's code; the grid is left as it was.
    void SetProviderRange(const QString &code);
    void OpenReferenceTable(TTable &table, const QString &name);
    void WriteAccessRow(const char *description, const QString &patient, qint64 visit);
    void RefusePanel(const QString &feature);
    bool PanelActionAllowed(int right);
    void ShowCheckInTime(int timeIn);
    void SpinTime(bool up);
    void MoveCursorToGridRow();
    QString PatientName(const QString &code);
    QString EmployeeName(const QString &code, bool lastFirst);
    void LeaveForClose();
    void CloseTables();

    QButtonGroup *m_navGroup;
    QAbstractButton *m_downBeforeClick = nullptr;
    QList<qint64> m_gridRecnos;
    bool m_loadingGrid = false;
    bool m_systemWasOpen = false;
    bool m_closing = false;
    std::unique_ptr<TTable> m_patientLookup;
    std::unique_ptr<TTable> m_employeeLookup;
};

// Makes a window opened on one visit read-only once the visit is old: when now is strictly
// later than date + 2 days, every table of the window is read-only but those of the
// medications, immunizations, notes, labs and the signature, and the status bar says so.
void LockAgedVisit(TEMRForm *form, const QDateTime &date);

extern TEMRForm *EMRForm; // the registered window (97); null until created
