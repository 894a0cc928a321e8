#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QColor;
class QDialog;
class QObject;
class QWidget;
struct TAutoFillPanel;
class TEMRPanel;
class TFieldBinder;
class TTable;

// What a work panel of the Medical Records window may reach of the window around it: the open
// visit and its patient, the tables and binders the panels share, the navigation between
// panels and the window's few shared signs. The window implements it; a test builds a panel
// over a small implementation of its own, without the window.
class TEMRVisitContext
{
public:
    struct TAge
    {
        quint16 Years = 0;
        quint16 Months = 0;
        quint16 Days = 0;
    };

    virtual ~TEMRVisitContext() = default;

    // --- The window itself: the parent of the panels and of the windows they open.
    virtual QWidget &Window() = 0;
    // The frame the panels lie on.
    virtual QWidget *PanelHost() = 0;
    // The windows the panels show modally go through here (the window's test seam).
    virtual int RunModal(QDialog &dialog) = 0;
    // What the status line says now.
    virtual QString StatusText() const = 0;

    // --- The open visit: the current row of the visit table, and its edit state. While any
    // panel but the check-in list shows, the row stays in edit and its record lock is held.
    virtual TTable *VisitTable() = 0;
    // The visit row's binder: the controls of several panels write the row through it as one.
    virtual TFieldBinder *VisitBinder() = 0;
    // The visit the window was opened on (0: none), and whether it serves a patient without a
    // visit.
    virtual qint64 OpenedVisit() const = 0;
    virtual bool InPatientMode() const = 0;
    virtual bool VisitWritable() const = 0;
    virtual bool VisitEditing() const = 0;
    virtual bool VisitReadOnly() const = 0;
    // A New Check In being filled in: its row is in insert until the check-in's OK.
    virtual bool CheckInPending() const = 0;
    // Puts the row back into edit under its lock after a panel posted it.
    virtual void HoldVisitRow() = 0;
    virtual void SetVisitStatus(const QString &status) = 0;
    virtual void SetVisitField(const QString &name, const QString &text) = 0;
    virtual void RestoreVisitProvider() = 0;
    // A task for the visit's patient; see TEMRForm::AssignVisitTask.
    virtual void AssignVisitTask(const QString &text, const char *adminField,
                                 QStringList *notes) = 0;
    // False when the PIN was not confirmed or the signing failed (said).
    virtual bool SignVisitWithPin() = 0;
    virtual TTable *ArchiveTable() = 0;

    // --- The patient of the visit.
    virtual QString PatientCode() const = 0;
    virtual void ClearSelectedPatient() = 0;
    virtual bool IsPatientSelected() = 0;
    // Binds the screen to the patient of the current visit row; sender is the asking control.
    virtual void ButtonSelectClick(QObject *sender = nullptr) = 0;
    virtual TAge PatientAge() const = 0;
    virtual TTable *PatientTable() = 0;
    // The medical history's row, edited on the three history panels through its binder,
    // and the patient's clinical rows the panels share.
    virtual TTable *MedicalRecordTable() = 0;
    virtual TFieldBinder *MedicalRecordBinder() = 0;
    virtual TTable *ProblemTable() = 0;
    virtual TTable *AllergyTable() = 0;
    virtual TTable *ImmunizationTable() = 0;
    virtual TTable *VaccineDueTable() = 0;
    virtual TTable *MedicationTable() = 0;
    // The patient's current medications, read for the interaction check.
    virtual TTable *CurrentMedicationTable() = 0;
    virtual TTable *NotesHistoryTable() = 0;
    // The growth chart reference table.
    virtual TTable *ChartTable() = 0;
    // A change of the patient's clinical rows marks the patient row for the next exchange.
    virtual void MarkPatientChanged() = 0;
    virtual void InsuranceClick() = 0;
    virtual void ResetButtons() = 0;
    virtual void ShowSelectCaption() = 0;
    virtual void ShowPatientStatus(const QString &patient, const QString &text) = 0;
    virtual QString PatientStateText(const QString &patient, const QString &state) = 0;

    // --- Look-ups the panels share (the window's own cursors, open while it is).
    virtual TTable *PatientLookup() = 0;
    virtual TTable *EmployeeLookup() = 0;
    virtual TTable &CodeLookup() = 0;
    virtual QString EmployeeName(const QString &code, bool lastFirst) = 0;
    virtual QString ProviderName(const QString &code) = 0;
    virtual bool IsEmployeeCode(const QString &code) = 0;
    virtual bool IsBillingCode(const QString &code) = 0;
    virtual bool PanelActionAllowed(int right) = 0;
    // The code edits' type-ahead hint.
    virtual TAutoFillPanel &CodeAutoFill() = 0;

    // --- Navigation. A switch answers false when the shown panel stays (a leave hook that
    // answered no, a refused save, or a visit row held elsewhere, said).
    virtual bool ShowPanel(QWidget *panel) = 0;
    // The window's panel of that object name, null when there is none.
    virtual TEMRPanel *FindPanel(const QString &name) = 0;
    virtual QWidget *ShownPanel() const = 0;
    // The panel shown before the current one, and where a sub-panel goes back to.
    virtual QWidget *PanelBefore() const = 0;
    virtual void SetPanelBefore(QWidget *panel) = 0;
    virtual QWidget *ReturnTarget() const = 0;
    virtual void SetReturnTarget(QWidget *panel) = 0;
    // Asked before the shown panel is left; false keeps it.
    virtual void SetLeaveHook(std::function<bool()> hook) = 0;
    virtual std::function<bool()> TakeLeaveHook() = 0;
    virtual bool HasLeaveHook() const = 0;
    // Set while a panel fills its controls: their change handlers then write nothing.
    virtual bool PanelSetupRunning() const = 0;
    virtual void SetPanelSetupRunning(bool setup) = 0;
    virtual void SpeedButtonCheckInClick() = 0;
    virtual void SpeedButtonCurrentClick() = 0;
    virtual void SpeedButtonHistoryClick() = 0;
    virtual void ButtonAssessmentClick() = 0;
    virtual void SetNavButtonFont(int tag, const QColor &colour, bool bold) = 0;
    virtual void SetNavButtonDown(int tag, bool down) = 0;
    virtual bool IsNavButtonEnabled(int tag) const = 0;
    virtual void CloseWindow() = 0;

    // Shows the window's panel of that object name.
    bool ShowPanelNamed(const char *name);
    template <class T>
    T *Panel(const char *name)
    {
        return dynamic_cast<T *>(FindPanel(QLatin1String(name)));
    }

    // --- The exam the exam panel shows: the visit its items are of, the code of the bar
    // button that asked for it and the code shown.
    virtual qint64 CurrentExamVisit() const = 0;
    virtual void SetCurrentExamVisit(qint64 visit) = 0;
    virtual QString ExamButton() const = 0;
    virtual void SetExamButton(const QString &code) = 0;
    virtual void SetExamShown(const QString &code) = 0;

    // --- The visit row changed while the vitals showed: their recorder is stamped on leaving.
    // The guidance and the exam keep the notice over their own writes of the row.
    virtual bool VitalsChanged() const = 0;
    virtual void SetVitalsChanged(bool changed) = 0;

    // --- Immunizations: the vaccine panel's view hides the rows already recorded while set.
    virtual bool HidingPostedImmunizations() const = 0;
    virtual void SetHidePostedImmunizations(bool hide) = 0;

    // --- Medications: the interaction sign and the note beside the status line.
    virtual void ShowDrugInteraction(bool found) = 0;
    virtual void ShowDrugCheckNote(const QString &note) = 0;
    virtual QWidget *DrugCheckWindow() = 0;
};
