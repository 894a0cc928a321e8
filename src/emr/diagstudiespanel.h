#pragma once

#include "emr/diagnosticsrules.h"
#include "emr/emrpanel.h"
#include "platform/diagnosticdevices.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class TTable;

// Diagnostic studies: the visit's vision and hearing screen, the patient's results by kind in
// one list shared by the lab tabs, and the EKG and spirometry tabs with their order tasks,
// recorded and reviewed through the workstation's devices (rules in diagnosticsrules.h).
class TDiagStudiesPanel : public TEMRPanel
{
    Q_OBJECT

public:
    explicit TDiagStudiesPanel(TEMRVisitContext &form);

    void OpenTables() override;
    QList<TTable *> OwnTables() const override;
    TTable *TableLabs; // owned

    void Shown() override { EnterDiagnosticsPanel(); }
    bool Save() override
    {
        PanelDiagSave();
        return true;
    }

    // The bar's Diagnostic Studies: the panel on its first tab.
    void SpeedButtonDxClick();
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
    // Called with the record number of the lab row a lab detail saved, or -1 (Cancel).
    using TLabDetailAnswer = std::function<void(qint64 recordNumber)>;
    // The lab detail of the clinical orders: a new lab (isNew) or the lab of the record
    // number, opened on the window. It returns once the detail is open; answered comes
    // when the detail has closed (a detail without a window may answer before returning).
    // Set when the EMR registers its windows.
    static std::function<void(TDiagStudiesPanel &panel, bool isNew, qint64 recordNumber,
                              TLabDetailAnswer answered)>
        OpenLabDetail;
    // The lab detail for OpenLabDetail: a new order of the visit or the lab at recordNumber;
    // answered is called from the detail's OnClosed.
    static void RunLabDetail(TDiagStudiesPanel &panel, bool isNew, qint64 recordNumber,
                             TLabDetailAnswer answered);
    // A closed lab detail's answer: the list on the saved row and the visit marked with the
    // order status of its codes (the procedure's too for a new lab); nothing after Cancel.
    void LabDetailClosed(bool isNew, qint64 recordNumber);
    // LabDetailClosed for as long as this panel is there.
    TLabDetailAnswer LabDetailAnswer(bool isNew);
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
    QPushButton *Button16; // "Clear Visit Status"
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
};
