/*
 * Gives panels access to the form's own state: tables and binders as plain pointers, flags, codes
 * and visit numbers by value, with setters that write straight back to the same members. A panel
 * that moves one of these tables moves it for the form as well, since both work on the same
 * object. The previous panel, the return panel and the leave hook are only stored here, not acted
 * on. The hook is the one member with an order of use: it is set, may be tested, and is then taken
 * out once.
 */
#include "emr/emrform.h"
#include "emr/emrpanel.h"

#include "data/engine/table.h"

#include <QFrame>
#include <QLabel>
#include <QStatusBar>

// TEMRForm as the visit context of its panels.

QWidget &TEMRForm::Window()
{
    return *this;
}

QWidget *TEMRForm::PanelHost()
{
    return Panel1;
}

int TEMRForm::RunModal(QDialog &dialog)
{
    return ShowModal(dialog);
}

QString TEMRForm::StatusText() const
{
    return StatusBar1->currentMessage();
}

TTable *TEMRForm::VisitTable()
{
    return TableVisit;
}

TFieldBinder *TEMRForm::VisitBinder()
{
    return DSVisit;
}

qint64 TEMRForm::OpenedVisit() const
{
    return VisitRecNo;
}

bool TEMRForm::InPatientMode() const
{
    return PatientMode;
}

TTable *TEMRForm::ArchiveTable()
{
    return TableArchive;
}

QString TEMRForm::PatientCode() const
{
    return SelectedPatient;
}

void TEMRForm::ClearSelectedPatient()
{
    SelectedPatient.clear();
}

TEMRVisitContext::TAge TEMRForm::PatientAge() const
{
    // Filled by position, so years, months and days must stay in the order in which TAge declares
    // its members.
    return {AgeYears, AgeMonths, AgeDays};
}

TTable *TEMRForm::PatientTable()
{
    return TablePatient;
}

TTable *TEMRForm::MedicalRecordTable()
{
    return TableEMR;
}

TFieldBinder *TEMRForm::MedicalRecordBinder()
{
    return DSEMR;
}

TTable *TEMRForm::ProblemTable()
{
    return TableProblem;
}

TTable *TEMRForm::AllergyTable()
{
    return TableAllergy;
}

TTable *TEMRForm::ImmunizationTable()
{
    return TableImm;
}

TTable *TEMRForm::VaccineDueTable()
{
    return TableVaccDue;
}

TTable *TEMRForm::MedicationTable()
{
    return TableMeds;
}

TTable *TEMRForm::CurrentMedicationTable()
{
    return TableCMeds;
}

TTable *TEMRForm::NotesHistoryTable()
{
    return TableNotesHistory;
}

TTable *TEMRForm::ChartTable()
{
    return TableChart;
}

TTable *TEMRForm::PatientLookup()
{
    // Lends the pointer while the form keeps ownership, so a caller must not delete it. It is null
    // as long as no lookup has been created.
    return m_patientLookup.get();
}

TTable *TEMRForm::EmployeeLookup()
{
    return m_employeeLookup.get();
}

TAutoFillPanel &TEMRForm::CodeAutoFill()
{
    return AutoFill;
}

bool TEMRForm::ShowPanel(QWidget *panel)
{
    return SetPanel(panel);
}

TEMRPanel *TEMRForm::FindPanel(const QString &name)
{
    // Only a direct child of Panel1 with this object name is found. A panel nested deeper, or a
    // widget that is not a TEMRPanel, gives null.
    return Panel1->findChild<TEMRPanel *>(name, Qt::FindDirectChildrenOnly);
}

QWidget *TEMRForm::ShownPanel() const
{
    return CurrentPanel;
}

QWidget *TEMRForm::PanelBefore() const
{
    return PreviousPanel;
}

void TEMRForm::SetPanelBefore(QWidget *panel)
{
    PreviousPanel = panel;
}

QWidget *TEMRForm::ReturnTarget() const
{
    return ReturnPanel;
}

void TEMRForm::SetReturnTarget(QWidget *panel)
{
    ReturnPanel = panel;
}

void TEMRForm::SetLeaveHook(std::function<bool()> hook)
{
    LeaveHook = std::move(hook);
}

std::function<bool()> TEMRForm::TakeLeaveHook()
{
    std::function<bool()> hook = std::move(LeaveHook);
    // A moved-from std::function is left in an unspecified state, so only this assignment
    // guarantees that HasLeaveHook() answers false afterwards.
    LeaveHook = nullptr;
    return hook;
}

bool TEMRForm::HasLeaveHook() const
{
    return bool(LeaveHook);
}

bool TEMRForm::PanelSetupRunning() const
{
    return InPanelSetup;
}

void TEMRForm::SetPanelSetupRunning(bool setup)
{
    InPanelSetup = setup;
}

void TEMRForm::CloseWindow()
{
    close();
}

qint64 TEMRForm::CurrentExamVisit() const
{
    return ExamVisit;
}

void TEMRForm::SetCurrentExamVisit(qint64 visit)
{
    ExamVisit = visit;
}

QString TEMRForm::ExamButton() const
{
    return ExamButtonCode;
}

void TEMRForm::SetExamButton(const QString &code)
{
    ExamButtonCode = code;
}

void TEMRForm::SetExamShown(const QString &code)
{
    ExamShownCode = code;
}

bool TEMRForm::VitalsChanged() const
{
    return m_vitalsChanged;
}

void TEMRForm::SetVitalsChanged(bool changed)
{
    m_vitalsChanged = changed;
}

bool TEMRForm::HidingPostedImmunizations() const
{
    return HidePostedImmunizations;
}

void TEMRForm::SetHidePostedImmunizations(bool hide)
{
    HidePostedImmunizations = hide;
}

void TEMRForm::ShowDrugInteraction(bool found)
{
    LabelDrugInteraction->setVisible(found);
}

void TEMRForm::ShowDrugCheckNote(const QString &note)
{
    LabelDrugCheck->setText(note);
    // An empty note hides the label, so passing an empty string is the way to clear it.
    LabelDrugCheck->setVisible(!note.isEmpty());
}

QWidget *TEMRForm::DrugCheckWindow()
{
    return DrugCheckForm;
}
