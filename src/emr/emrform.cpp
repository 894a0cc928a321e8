/*
 * Runs the medical records window: a navigation bar, a set of panels shown one at a time, and the
 * table cursors they share. FormCreate builds the bar, FormSetup reopens the cursors and picks the
 * first screen, and screen changes then go through SetPanel, which saves the panel being left,
 * settles the visit row and its lock, and shows the next one. ButtonSelectClick makes the visit's
 * patient the patient of the whole window. A panel can set LeaveHook to have the first say when
 * the user moves on. Closing saves and unlocks before the cursors are closed.
 */
#include "emr/emrform.h"
#include "emr/emrformprivate.h"
#include "emr/emrpanel.h"
#include "emr/chartspanel.h"
#include "emr/checkinlistpanel.h"
#include "emr/checkinpanel.h"
#include "emr/diagstudiespanel.h"
#include "emr/documentspanel.h"
#include "emr/exampanel.h"
#include "emr/guidancepanel.h"
#include "emr/historypanel.h"
#include "emr/imagespanel.h"
#include "emr/immunpanel.h"
#include "emr/medinputpanel.h"
#include "emr/medspanel.h"
#include "emr/notespanel.h"
#include "emr/pastvisitspanel.h"
#include "emr/planpanel.h"
#include "emr/problempanel.h"
#include "emr/recallpanel.h"
#include "emr/vaccinepanel.h"
#include "emr/vitalspanel.h"

#include "data/accessrights.h"
#include "data/audittrail.h"
#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/referencetableloader.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "emr/checkinrules.h"
#include "emr/emrclock.h"
#include "emr/patientvisionrxpage.h"
#include "emr/visitnumbering.h"
#include "framework/clearance.h"
#include "framework/dateroutines.h"
#include "framework/formregistry.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "patients/insurancepopup.h"
#include "patients/patientform.h"
#include "patients/patientlist.h"
#include "patients/relationform.h"
#include "reports/customreportform.h"
#include "schedule/taskform.h"
#include "shell/employeelist.h"
#include "framework/lookuplist.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

TEMRForm *EMRForm = nullptr;

// SetPanel calls this between posting the visit and editing it again, the moment at which the row
// is not in edit.
std::function<void()> TEMRForm::SwitchPauseHook;
std::function<QWidget *(TEMRForm &form)> TEMRForm::CreateDrugCheckForm;

namespace {

using namespace EMRFormDetail;

constexpr int PanelWidth = TEMRPanel::Width;
constexpr int PanelHeight = TEMRPanel::Height;

// Reopens a table with the read-only switch given, back on its record when it was open.
void ReopenTable(TTable &table, bool readOnly)
{
    // The switch is changed while the table is closed, so an open table is closed and reopened
    // around it. A closed one just takes the new setting for its next opening.
    const bool wasOpen = table.Active();
    const qint64 recno = wasOpen ? table.RecNo() : 0;
    if (wasOpen)
        table.Close();
    table.SetReadOnly(readOnly);
    if (!wasOpen)
        return;
    table.Open();
    if (recno > 0)
        table.GotoRecord(recno);
}

} // namespace

TEMRForm::TEMRForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("EMRForm"));
    setWindowTitle(QStringLiteral("Medical Records"));

    const auto table = [this](const char *name) { return OwnTable(this, name); };
    TableVisit = table("TableVisit");
    TablePatient = table("TablePatient");
    TableEMR = table("TableEMR");
    TableProblem = table("TableProblem");
    TableAllergy = table("TableAllergy");
    TableImm = table("TableImm");
    TableVaccDue = table("TableVaccDue");
    TableMeds = table("TableMeds");
    TableCMeds = table("TableCMeds");
    TableNotesHistory = table("TableNotesHistory");
    TableArchive = table("TableArchive");
    TableChart = table("TableChart");

    // The calculated fields are declared once, before FormSetup first opens the table;
    // TableVisitCalcFields is the handler for them.
    for (const char *name : {"DATE_TIME", "NAME", "PROV_STR", "VITALS_STR"})
        TableVisit->AddCalcField({QLatin1String(name), TFieldKind::Char, 60, 0});
    TableVisit->OnNewRecord = [this](TTable &t) { TableVisitNewRecord(t); };
    TableVisit->OnCalcFields = [this](TTable &t) { TableVisitCalcFields(t); };
    TableVisit->OnFilterRecord = [this](TTable &t) { return TableVisitFilterRecord(t); };
    TableVisit->BeforePost = [this](TTable &t) { TableVisitBeforePost(t); };
    TableEMR->OnNewRecord = [this](TTable &t) { TableEMRNewRecord(t); };
    TableEMR->BeforePost = [this](TTable &t) { TableEMRBeforePost(t); };

    auto *layout = new QVBoxLayout(this);
    Panel1 = Named<QFrame>(this, "Panel1");
    Panel1->setFixedSize(790, 432);
    layout->addWidget(Panel1);
    StatusBar1 = Named<QStatusBar>(this, "StatusBar1");
    layout->addWidget(StatusBar1);
    LabelDrugCheck = Named<QLabel>(StatusBar1, "LabelDrugCheck");
    LabelDrugCheck->hide();
    StatusBar1->addPermanentWidget(LabelDrugCheck);

    // An exclusive group keeps one navigation button down at a time; NavButtonClick relies on this
    // to undo a click.
    m_navGroup = new QButtonGroup(this);
    m_navGroup->setExclusive(true);

    BuildPanels();
    AutoFill = CreateAutoFillPanel(this);
    BuildNavMenus();

    LabelDrugInteraction = Named<QLabel>(Panel1, "LabelDrugInteraction");
    LabelDrugInteraction->setText(QStringLiteral("** Drug Interaction Found **"));
    LabelDrugInteraction->setGeometry(681, 334, 100, 40);
    LabelDrugInteraction->setWordWrap(true);
    LabelDrugInteraction->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    LabelDrugInteraction->hide();
    ButtonHelp = NamedButton(Panel1, "ButtonHelp", QStringLiteral("&Help"));
    ButtonHelp->setGeometry(681, 380, 100, 22);
    ButtonClose = NamedButton(Panel1, "ButtonClose", QStringLiteral("C&lose"));
    ButtonClose->setGeometry(681, 404, 100, 22);
    connect(ButtonHelp, &QPushButton::clicked, this, [this] { ButtonHelpClick(); });
    connect(ButtonClose, &QPushButton::clicked, this, [this] { ButtonCloseClick(); });
}

// The global pointer is cleared only if it still names this window, so destroying one window
// cannot wipe the pointer to another.
TEMRForm::~TEMRForm()
{
    if (EMRForm == this)
        EMRForm = nullptr;
}

void TEMRForm::BuildPanels()
{
    DSVisit = new TFieldBinder(TableVisit, this);
    PanelCheckInList = new TCheckInListPanel(*this);
    PanelCheckIn = new TCheckInPanel(*this);
    DSEMR = new TFieldBinder(TableEMR, this);
    PanelMH5 = new TInfantHistoryPanel(*this);
    PanelMHY = new TYouthHistoryPanel(*this);
    PanelMHA = new TAdultHistoryPanel(*this);
    PanelCharts = new TChartsPanel(*this);
    PanelVitals = new TVitalsPanel(*this);
    PanelExam = new TExamPanel(*this);
    PanelImmun = new TImmunPanel(*this);
    PanelVaccine = new TVaccinePanel(*this);
    PanelMeds = new TMedsPanel(*this);
    PanelMedInput = new TMedInputPanel(*this);
    PanelPlan = new TPlanPanel(*this);
    PanelNotes = new TNotesPanel(*this);
    PanelRecall = new TRecallPanel(*this);
    PanelPastVisits = new TPastVisitsPanel(*this);
    PanelDocuments = new TDocumentsPanel(*this);
    PanelImages = new TImagesPanel(*this);
    PanelGuidance = new TGuidancePanel(*this);
    PanelDiagStudies = new TDiagStudiesPanel(*this);
    PanelAllergy = new TProblemPanel(*this);
}

// ---------------------------------------------------------------------------
// Creation and preparation

void TEMRForm::FormCreate()
{
    // FormCreate resets PatientMode and VisitRecNo, so a caller that wants a given patient or
    // visit sets them after it and before FormSetup, which reads them.
    NavExamMap.clear();
    BuildNavButtons();
    NavPopupIndex = -1;
    if (VisionPractice && !MultiUseMode)
        SetNavButtonCaption(5, QStringLiteral("Ocular &Problems"));
    PatientMode = false;
    // The right is read once here and decides for the life of the window whether WriteAuditEntry
    // records anything.
    PatientAccessTrail = HasClearance(131);
    AuditPatient.clear();
    AuditVisit = 0;
    VisitRecNo = 0;
    CurrentPanel = nullptr;
    // By default the window deletes itself when closed. A caller that wants to use it again must
    // clear this flag.
    ReleaseOnClose = true;
    if (CreateDrugCheckForm)
        DrugCheckForm = CreateDrugCheckForm(*this);
}

// Panels are found as direct children of Panel1, not from a list. One parented there is opened by
// FormSetup and has its tables closed by CloseTables without being registered; a panel nested
// deeper is not found.
QList<TEMRPanel *> TEMRForm::Panels() const
{
    return Panel1->findChildren<TEMRPanel *>(Qt::FindDirectChildrenOnly);
}

QList<TTable *> TEMRForm::Tables() const
{
    QList<TTable *> tables{TableVisit, TablePatient,      TableEMR,     TableProblem,
                           TableAllergy, TableImm,       TableVaccDue,  TableMeds,
                           TableCMeds, TableNotesHistory, TableArchive, TableChart};
    for (const TEMRPanel *panel : Panels())
        tables += panel->OwnTables();
    return tables;
}

void TEMRForm::FormSetup()
{
    // A window still in use is first sent to the check-in list, so that its panel is saved and its
    // visit row released before the cursors are reopened.
    if (CurrentPanel && TableVisit->Active())
        SpeedButtonCheckInClick();

    PreviousPanel = PanelCheckInList;
    // With no current panel, the first SetPanel call has nothing to save and takes no hold on a
    // visit row.
    CurrentPanel = nullptr;
    HidePostedImmunizations = false;
    // A new use of the window says nothing of the patients of the last one.
    StatusBar1->clearMessage();
    m_statusPatient.clear();
    SetNavButtonCaption(3, TranslateText(QStringLiteral("Current &Visit")));

    TFileForm &data = PracticeData();
    OpenReferenceTable(*TableChart, QStringLiteral("chart.adt"));

    ReopenCursor(*TableNotesHistory, *data.NotesHistory, "KEY1");
    ReopenCursor(*TablePatient, *data.Patient, "CODE");
    ReopenCursor(*TableProblem, *data.Problem, "PATIENT");
    ResetButtons();
    ReopenCursor(*TableAllergy, *data.Problem, "PATIENT");
    ReopenCursor(*TableEMR, *data.MedicalRecord, "PATIENT");
    // The list's filter is off during the reopening and comes back below only when the check-in
    // list is the first screen.
    TableVisit->SetFiltered(false);
    ReopenCursor(*TableVisit, *data.Visit, "CHECK_IN");
    ReopenCursor(*TableImm, *data.Immunization, "PATIENT");
    TableVaccDue->SetFilter(QString());
    TableVaccDue->SetFiltered(false);
    ReopenCursor(*TableVaccDue, *data.Immunization, "PATIENT");
    ReopenCursor(*TableMeds, *data.Medication, "PATIENT1");
    ReopenCursor(*TableCMeds, *data.Medication, "PATIENT1");
    ReopenCursor(*TableArchive, *data.Archive, "VISIT");
    for (TEMRPanel *panel : Panels())
        panel->OpenTables();
    // Remembered so that CloseTables closes the shared System table only if it was opened here.
    m_systemWasOpen = data.System->Active();
    if (!m_systemWasOpen)
        data.System->Open();
    data.Visit->SetIndexName(QStringLiteral("VISIT"));

    // Separate lookup cursors let a patient or employee be searched without moving TablePatient or
    // the shared tables off their records.
    m_patientLookup = std::make_unique<TTable>();
    CloneTableSettings(*m_patientLookup, *data.Patient);
    m_patientLookup->SetIndexName(QStringLiteral("CODE"));
    m_patientLookup->Open();
    m_employeeLookup = std::make_unique<TTable>();
    CloneTableSettings(*m_employeeLookup, *data.Employee);
    m_employeeLookup->SetIndexName(QStringLiteral("EMPLOYEE"));
    m_employeeLookup->Open();

    // On a given visit the patient is selected once, below, with the visit: a second
    // selection would search the medical record the history panel is editing.
    if (PatientMode && VisitRecNo <= 0) {
        ButtonSelectClick(nullptr);
        SpeedButtonHistoryClick();
        // Without an enabled list button, SetPanel answers a request for the list with the history
        // screen, and ButtonCloseClick closes the window instead of going back to the list.
        EnableNavButton(0, false);
    } else if (!PatientMode) {
        SelectedPatient.clear();
    }

    if (VisitRecNo > 0) {
        // The filter and range are lifted first, because the given visit may lie outside the rows
        // of the check-in list and could then not be reached by its record number.
        TableVisit->SetFiltered(false);
        TableVisit->CancelRange();
        TableVisit->Refresh();
        TableVisit->GotoRecord(VisitRecNo);
        SetNavButtonCaption(3, TranslateText(QStringLiteral("&Visit Detail")));
        ButtonSelectClick(nullptr);
        SpeedButtonHistoryClick();
        EnableNavButton(0, false);
    } else if (!PatientMode) {
        TableVisit->CancelRange();
        TableVisit->Refresh();
        // The range works on the CHECK_IN index set above; the filter handler then decides on the
        // rows inside it.
        TableVisit->SetRange({QStringLiteral("Y")}, {QStringLiteral("z")});
        TableVisit->SetFiltered(true);
        TableVisit->First();
        SetPanel(PanelCheckInList);
        PanelCheckInList->DBGridCIList->setFocus();
    }
    PanelDiagStudies->PageControlDStudiesChange();
    PanelCharts->ChartMetric = false;
    PanelCharts->ButtonChartStandard->setText(QStringLiteral("Kg/&Cm"));
    ShowMDIChild(this);
}

// ---------------------------------------------------------------------------
// Panels

bool TEMRForm::VisitWritable() const
{
    return TableVisit->Active() && !TableVisit->ReadOnly();
}

bool TEMRForm::VisitEditing() const
{
    return TableVisit->State() == TDataSetState::Edit
           || TableVisit->State() == TDataSetState::Insert;
}

// Insert state means a check-in not yet written. SetPanel carries it from screen to screen without
// posting it, and cancels it on the way to the list; LeaveForClose cancels it too.
bool TEMRForm::CheckInPending() const
{
    return TableVisit->Active() && TableVisit->State() == TDataSetState::Insert;
}

// Locks the visit row once it is in edit and not already held. A row being inserted is left out,
// as it has no stored record to lock yet.
void TEMRForm::HoldVisitRow()
{
    if (TableVisit->State() == TDataSetState::Edit && !TableVisit->IsRecordHeld())
        TableVisit->LockRecord();
}

// Posts before unlocking, so that the changes are written while the row is still held. The unlock
// also runs for a row that is merely being viewed.
void TEMRForm::ReleaseVisitRow()
{
    if (VisitEditing())
        TableVisit->Post();
    if (TableVisit->Active())
        TableVisit->UnlockRecord();
}

// A widget that is not a TEMRPanel has nothing to save and counts as saved.
bool TEMRForm::SavePanel(QWidget *left)
{
    if (auto *own = qobject_cast<TEMRPanel *>(left))
        return own->Save();
    return true;
}

// Returns true when the requested panel is on screen, false when the user is kept back or sent
// elsewhere. The order is fixed: the leave hook, saving the old panel, the visit row, the medical
// record, and only then preparing and showing the new panel. A refusal at an earlier step
// therefore leaves the new panel untouched.
bool TEMRForm::SetPanel(QWidget *panel)
{
    if (!panel)
        return false;
    // Asking for the panel already shown does nothing, except for the exam panel: several exam
    // buttons share it, so a different exam code has to load it again.
    if (panel == CurrentPanel
        && !(CurrentPanel == PanelExam && ExamButtonCode != ExamShownCode))
        return true;
    if (panel == PanelCheckInList) {
        QToolButton *button = FindNavButton(0);
        if (!button || !button->isEnabled()) {
            SpeedButtonHistoryClick();
            return false;
        }
    }
    if (panel != PanelExam)
        ExamShownCode.clear();
    if (LeaveHook) {
        // The hook is moved out and cleared before it runs, so it works once and can call SetPanel
        // itself without being entered again.
        const std::function<bool()> hook = std::move(LeaveHook);
        LeaveHook = nullptr;
        if (!hook())
            return false;
    }
    if (CurrentPanel && !SavePanel(CurrentPanel))
        return false;

    if (CheckInPending()) {
        // Its word list and its return keep it unwritten; going to the list abandons it.
        if (panel == PanelCheckInList)
            TableVisit->Cancel();
    } else if (CurrentPanel == PanelCheckInList) {
        if (VisitWritable()) {
            // Leaving the list takes the selected visit: pending changes are posted, then the row
            // is put in edit and locked for the screens that follow. If someone else holds it, the
            // edit is cancelled and the user stays on the list with its button down.
            try {
                if (VisitEditing()) {
                    TableVisit->Post();
                    TableVisit->Edit();
                } else if (!TableVisit->IsEmpty()) {
                    TableVisit->Edit();
                }
                HoldVisitRow();
            } catch (const ERecordLocked &) {
                if (VisitEditing())
                    TableVisit->Cancel();
                TranslatedMessageDlg(InUseMessage(), mtError, mbOK);
                SetNavButtonDown(0, true);
                return false;
            }
        }
    } else if (VisitEditing()) {
        // Between two other screens the visit is saved and taken again at once, so a change made
        // on one panel is stored before the next one opens.
        TableVisit->Post();
        if (SwitchPauseHook)
            SwitchPauseHook();
        TableVisit->Edit();
        HoldVisitRow();
    } else if (CurrentPanel && panel != PanelCheckInList && VisitWritable()
               && !TableVisit->IsEmpty() && (!PatientMode || VisitRecNo > 0)) {
        // A patient served without a visit has no visit row to hold.
        // Entering the list lets the row go at once; taking it first could only be refused.
        try {
            // Here the row is only being viewed, so it is taken for the next panel. A refusal
            // keeps the present panel on screen.
            TableVisit->Edit();
            HoldVisitRow();
        } catch (const ERecordLocked &) {
            TranslatedMessageDlg(InUseMessage(), mtError, mbOK);
            return false;
        }
    }

    // The list holds no visit, so its row becomes free for other users. After a cancelled check-in
    // the state is no longer insert, and nothing is posted.
    if (panel == PanelCheckInList)
        ReleaseVisitRow();
    // Posted before PreparePanel, so that the next panel starts from the stored medical record.
    if (TableEMR->Active() && TableEMR->State() != TDataSetState::Browse)
        TableEMR->Post();

    // While Prepare runs, CurrentPanel still names the panel being left. It changes only once the
    // new panel is visible, and Shown runs after that.
    PreparePanel(panel);

    QWidget *left = CurrentPanel;
    PreviousPanel = left;
    panel->setGeometry(6, 6, PanelWidth, PanelHeight);
    panel->show();
    panel->raise();
    if (left && left != panel)
        left->hide();
    CurrentPanel = panel;

    AfterShow(panel);
    return true;
}

void TEMRForm::PreparePanel(QWidget *panel)
{
    if (auto *own = qobject_cast<TEMRPanel *>(panel))
        own->Prepare();
}

void TEMRForm::AfterShow(QWidget *panel)
{
    // Keeps the list's timer from firing behind another panel.
    if (panel != PanelCheckInList)
        PanelCheckInList->Timer1->stop();
    if (auto *own = qobject_cast<TEMRPanel *>(panel))
        own->Shown();
}

// ---------------------------------------------------------------------------
// Patient

void TEMRForm::ShowSelectCaption()
{
    setWindowTitle(TranslateText(QStringLiteral("Medical Records")) + TranslateText(QStringLiteral(" - "))
                   + TranslateText(QStringLiteral("Select Patient")));
}

// Takes the patient from SelectedPatient in patient mode, otherwise from the current visit row,
// then brings the patient record, medical record, button marks, age, title and audit trail into
// line. An empty or unknown code leaves the previous selection standing.
void TEMRForm::ButtonSelectClick(QObject *sender)
{
    if (!PatientMode && (!TableVisit->Active() || TableVisit->RecNo() < 1)) {
        TranslatedMessageDlg(
            QStringLiteral("No patients are currently checked in.  Select 'New Record.'"),
            mtError, mbOK);
        return;
    }
    const QString code = (PatientMode ? SelectedPatient : Text(*TableVisit, "PATIENT")).trimmed();
    // FindKey is more than a test: it also moves TablePatient to the patient, and the name and
    // birth date below are read from there.
    if (code.isEmpty() || !TablePatient->FindKey({code}))
        return;
    SelectedPatient = code;
    // The status message is dropped only when the patient changes, so a notice such as the one
    // about a locked record survives selecting the same patient again.
    if (code != m_statusPatient) {
        StatusBar1->clearMessage();
        m_statusPatient.clear();
    }

    TableEMR->Refresh();
    // A patient without a medical record gets one on first selection, holding just the code and
    // posted at once, so that the panels find a row to edit. A read-only table is left as it is.
    if (!TableEMR->FindKey({code}) && !TableEMR->ReadOnly()) {
        TableEMR->Insert();
        Field(*TableEMR, "PATIENT").SetAsString(code);
        TableEMR->Post();
    }
    HighlightButtons();
    PanelImmun->SetImmunDue();

    // For a visit from the list the age is reckoned at the visit's date, so one from a year ago
    // shows the patient a year younger than today. Patient mode uses today.
    const QDate reference = PatientMode ? Today() : Field(*TableVisit, "DATE_IN").AsDate();
    const QDate birthDate = Field(*TablePatient, "BIRTHDATE").AsDate();
    const TPatientAge age = AgeAt(birthDate, reference);
    AgeYears = quint16(age.Years);
    AgeMonths = quint16(age.Months);
    AgeDays = quint16(age.Days);
    setWindowTitle(PatientCaption(Text(*TablePatient, "FULLNAME"), birthDate, age, reference,
                                  reference == Today()));

    QToolButton *button0 = FindNavButton(0);
    // IsPatientSelected passes the check-in button as sender, which leaves the bar alone because
    // the user is on the way to another screen.
    if (!PatientMode && sender != PanelCheckInList->ButtonCheckIn && button0
        && button0->isEnabled())
        SetNavButtonDown(0, true);
    WriteAuditEntry(1);
}

bool TEMRForm::IsPatientSelected()
{
    // Away from the list the patient has already been chosen. On the list, the row under the
    // cursor is what counts and is selected now.
    if (CurrentPanel != PanelCheckInList)
        return true;
    // The refresh picks up changes by other users, and the record number leads back to the same
    // row afterwards. If no row remains, the selection is cleared and the message below appears.
    const qint64 recno = TableVisit->RecNo();
    TableVisit->Refresh();
    GotoRecordNumber(*TableVisit, recno);
    if (TableVisit->RecNo() < 1 || TableVisit->IsEmpty()) {
        ShowSelectCaption();
        SelectedPatient.clear();
    } else {
        ButtonSelectClick(PanelCheckInList->ButtonCheckIn);
    }
    if (SelectedPatient.trimmed().isEmpty()) {
        TranslatedMessageDlg(QStringLiteral("You must first select a patient to check in."),
                             mtError, mbOK);
        SetNavButtonDown(0, true);
        return false;
    }
    return true;
}

void TEMRForm::WriteAccessRow(const char *description, const QString &patient, qint64 visit)
{
    TAuditForm::WriteRecordAccess(*PracticeData().Audit, QLatin1String(description), patient,
                                  visit);
}

// Kind 1 opens an access entry and kind 2 closes it, so that begin and end rows pair up. Selecting
// visit 12 and then 15 writes begin 12, end 12, begin 15; closing the window adds end 15. Patient
// mode writes nothing.
void TEMRForm::WriteAuditEntry(int kind)
{
    if (!PatientAccessTrail || PatientMode)
        return;
    if (kind == 1) {
        const qint64 visit = Field(*TableVisit, "VISIT").AsInteger();
        const QString patient = Text(*TableVisit, "PATIENT");
        if (AuditVisit > 0) {
            // The entry open is this window's own: the same visit selected again writes
            // nothing, another one closes it first.
            if (AuditVisit == visit && AuditPatient == patient)
                return;
            WriteAccessRow(TAuditForm::MedicalAccessEnd, AuditPatient, AuditVisit);
        }
        WriteAccessRow(TAuditForm::MedicalAccessBegin, patient, visit);
        AuditVisit = visit;
        AuditPatient = patient;
    } else if (kind == 2) {
        WriteAccessRow(TAuditForm::MedicalAccessEnd, AuditPatient, AuditVisit);
        AuditVisit = 0;
        AuditPatient.clear();
    }
}

void TEMRForm::SetTablesWritable(const QList<TTable *> &tables)
{
    for (TTable *table : tables)
        ReopenTable(*table, false);
}

// Turns the window read-only for an old visit. A missing form, an invalid date or a visit not yet
// aged changes nothing. With TableVisit read-only, VisitWritable is false, so SetPanel no longer
// tries to edit or hold the row when leaving a panel.
void LockAgedVisit(TEMRForm *form, const QDateTime &date)
{
    if (!form || !date.isValid() || !IsAgedVisit(EMRNow(), date.date()))
        return;
    // The form's direct child tables are closed to changes together, each returning to its record.
    // The six named below are then opened for writing again, so the order of the two steps
    // matters.
    for (TTable *table : form->findChildren<TTable *>(Qt::FindDirectChildrenOnly))
        ReopenTable(*table, true);
    form->ShowPatientStatus(form->SelectedPatient,
                            TranslateText(QStringLiteral("Record Locked from modification")));
    form->SetTablesWritable({form->TableMeds, form->TableImm, form->TableVaccDue,
                             form->TableNotesHistory, form->PanelDiagStudies->TableLabs,
                             form->TableArchive});
}

// Takes the marks off before they are worked out anew, so that a warning about the previous
// patient does not linger.
void TEMRForm::ResetButtons()
{
    for (int tag : {5, 6, 7, 8, 13})
        SetNavButtonFont(tag, palette().color(QPalette::WindowText), false);
    LabelDrugInteraction->hide();
    LabelDrugCheck->hide();
}

void TEMRForm::HighlightButtons()
{
    ResetButtons();
    PanelAllergy->MarkCriticalEntries();
    if (TableCMeds->Active() && TableMeds->Active()) {
        TableCMeds->Refresh();
        // The ranges must be set before IsEmpty is asked, or the medications of other patients
        // would count too.
        PanelMeds->ApplyMedicationRanges();
        if (!TableCMeds->IsEmpty())
            SetNavButtonFont(8, Qt::red, true);
    }
    // Current medications alone turn the button red and bold; an interaction marks it as well and
    // also shows the warning label.
    if (PanelMeds->CheckDrugInteractions()) {
        SetNavButtonFont(8, Qt::red, true);
        LabelDrugInteraction->show();
    }
}

void TEMRForm::MarkPatientChanged()
{
    if (!TablePatient->Active() || TablePatient->ReadOnly() || !TablePatient->HasRecord())
        return;
    // An edit already under way is joined and left for its owner to post; otherwise the record is
    // edited and posted here. A record locked by someone else is passed over without a message.
    const bool wasEditing = Editing(*TablePatient);
    try {
        if (!wasEditing)
            TablePatient->Edit();
    } catch (const ERecordLocked &) {
        return;
    }
    // A value of 2 is kept as it is; other values become 1.
    if (Field(*TablePatient, "PILOT_STAT").AsInteger() != 2)
        Field(*TablePatient, "PILOT_STAT").SetAsInteger(1);
    if (!wasEditing)
        TablePatient->Post();
}

void TEMRForm::InsuranceClick()
{
    if (!TablePatient->HasRecord())
        return;
    const auto popup = FreshLocalisedWindow<TInsurancePopUp>();
    popup->FillFrom(*TablePatient);
    ShowModal(*popup);
}

// ---------------------------------------------------------------------------
// Navigation bar

void TEMRForm::BuildNavButtons()
{
    // Can run again after the bar has changed: existing buttons are reused with new captions and
    // tags, and the exam codes are gathered afresh.
    NavExamMap.clear();
    QList<TEMRButtonInfo> list = LoadEMRButtons(CurrentEmployee);
    if (list.isEmpty())
        list = DefaultEMRButtons();
    int left = 681;
    int width = 100;
    int height = 24;
    int gap = 0;
    // On a rebuild, size and spacing are taken from the first two buttons: tops at 6 and 30 with a
    // height of 24 give a gap of 0.
    if (NavButtons[0] && NavButtons[1]) {
        left = NavButtons[0]->x();
        width = NavButtons[0]->width();
        height = NavButtons[0]->height();
        gap = NavButtons[1]->y() - NavButtons[0]->y() - NavButtons[0]->height();
    }
    int highest = -1;
    for (const TEMRButtonInfo &info : std::as_const(list)) {
        // A row outside positions 0 to 14 has no slot in the array and is skipped.
        if (info.Position < 0 || info.Position >= NavButtonSlots)
            continue;
        // A reference to the slot, so a new button is stored in the array directly. If two rows
        // share a position, the later one sets the caption and tag.
        QToolButton *&button = NavButtons[size_t(info.Position)];
        if (!button) {
            button = new QToolButton(Panel1);
            button->setObjectName(QStringLiteral("NavButton%1").arg(info.Position));
            button->setCheckable(true);
            button->setAutoRaise(false);
            // With the starting values, position 3 lies at 24 * 3 + 6 = 78.
            button->setGeometry(left, (height + gap) * info.Position + 6, width, height);
            button->installEventFilter(this);
            m_navGroup->addButton(button);
            QToolButton *created = button;
            // pressed arrives before Qt moves the check mark, the last chance to note which button
            // was down; NavButtonClick needs it.
            connect(created, &QToolButton::pressed, this,
                    [this] { m_downBeforeClick = m_navGroup->checkedButton(); });
            connect(created, &QToolButton::clicked, this,
                    [this, created] { NavButtonClick(created); });
            button->show();
        }
        button->setText(info.Caption);
        SetComponentTag(button, info.Tag);
        if (info.Position == 0)
            button->setChecked(true);
        // Exam buttons all have tag 2, so the exam code is kept by position, the one thing that
        // tells them apart.
        if (info.Tag == 2)
            NavExamMap.insert(info.Position, info.ExamCode);
        highest = std::max(highest, info.Position);
    }
    // A shorter bar leaves buttons below its last row; they are taken out of the group and
    // deleted.
    for (int slot = highest + 1; slot < NavButtonSlots; ++slot) {
        if (NavButtons[size_t(slot)]) {
            m_navGroup->removeButton(NavButtons[size_t(slot)]);
            delete NavButtons[size_t(slot)];
            NavButtons[size_t(slot)] = nullptr;
        }
    }
}

// Searches from the bottom of the bar upwards, so of several buttons with one tag the lowest is
// found. An employee's bar may lack a screen altogether, so callers must expect null.
QToolButton *TEMRForm::FindNavButton(int tag) const
{
    for (int slot = NavButtonSlots - 1; slot >= 0; --slot) {
        QToolButton *button = NavButtons[size_t(slot)];
        if (button && ComponentTag(button) == tag)
            return button;
    }
    return nullptr;
}

void TEMRForm::EnableNavButton(int tag, bool enabled)
{
    if (QToolButton *button = FindNavButton(tag))
        button->setEnabled(enabled);
}

void TEMRForm::SetNavButtonCaption(int tag, const QString &text)
{
    if (QToolButton *button = FindNavButton(tag))
        button->setText(text);
}

void TEMRForm::SetNavButtonFont(int tag, const QColor &colour, bool bold)
{
    QToolButton *button = FindNavButton(tag);
    if (!button)
        return;
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, colour);
    button->setPalette(palette);
    QFont font = button->font();
    font.setBold(bold);
    button->setFont(font);
}

void TEMRForm::SetNavButtonDown(int tag, bool down)
{
    if (QToolButton *button = FindNavButton(tag))
        button->setChecked(down);
}

// A screen with no button counts as disabled. SpeedButtonCurrentClick then does nothing, and
// ButtonCloseClick treats a missing list button as having no list to return to.
bool TEMRForm::IsNavButtonEnabled(int tag) const
{
    const QToolButton *button = FindNavButton(tag);
    return button && button->isEnabled();
}

int TEMRForm::NavButtonIndex(const QAbstractButton *button) const
{
    for (int slot = 0; slot < NavButtonSlots; ++slot)
        if (button && NavButtons[size_t(slot)] == button)
            return slot;
    return -1;
}

QString TEMRForm::NavButtonExamCode(const QAbstractButton *button) const
{
    // An unknown button has index -1, which is never a key of the map, so the result is an empty
    // code.
    return NavExamMap.value(NavButtonIndex(button));
}

bool TEMRForm::PanelActionAllowed(int right)
{
    return right < 0 || CheckClearance(right);
}

// When clicked arrives, Qt has already put the sender down. Checking the former button again moves
// the mark back, as the group is exclusive; an action that is carried out puts its own button down
// through SetNavButtonDown.
void TEMRForm::NavButtonClick(QAbstractButton *sender)
{
    if (!sender)
        return;
    // A click only moves the bar's down button when its action shows its screen.
    if (m_downBeforeClick && m_downBeforeClick != sender)
        m_downBeforeClick->setChecked(true);
    else if (!m_downBeforeClick)
        sender->setChecked(false);
    // Cleared so that a later call not preceded by a press cannot bring back an outdated button.
    m_downBeforeClick = nullptr;

    const int tag = ComponentTag(sender);
    switch (tag) {
    case 0:
        SpeedButtonCheckInClick();
        return;
    case 2:
        PanelExam->ExamNavButtonClick(NavButtonExamCode(sender));
        return;
    case 3:
        SpeedButtonCurrentClick();
        return;
    case 4:
        SpeedButtonHistoryClick();
        return;
    case 6:
        PanelImmun->SpeedButtonImmunClick();
        return;
    case 8:
        PanelMeds->SpeedButtonMedsClick();
        return;
    case 13:
        // The patient is settled here, before the diagnostics panel is asked to open.
        if (IsPatientSelected())
            PanelDiagStudies->SpeedButtonDxClick();
        return;
    case 12:
        PanelCharts->SpeedButtonGrowthClick();
        return;
    case 24:
    case 25:
        if (InPanelSetup || !PanelActionAllowed(NavScreenRight(tag)))
            return;
        if (tag == 24)
            PanelImages->ShowImagesPanel();
        else
            PanelDocuments->ShowDocumentsPanel();
        return;
    case 5:
        PanelAllergy->SpeedButtonAllergyClick();
        return;
    case 7:
        PanelAllergy->SpeedButtonProblemClick(tag);
        return;
    case 9:
        PanelPastVisits->SpeedButtonPastVisitsClick();
        return;
    case 10:
        PanelRecall->SpeedButtonRecallClick();
        return;
    case 11:
        PanelNotes->SpeedButtonNotesClick();
        return;
    case 15:
        ButtonAssessmentClick();
        return;
    case 16:
        PanelGuidance->ButtonAGuideClick();
        return;
    case 26:
        if (PanelActionAllowed(NavScreenRight(26)) && TablePatient->HasRecord())
            TPatientVisionRxPage::OpenPatientFile(TablePatient->RecNo());
        return;
    default:
        return;
    }
}

void TEMRForm::ButtonAssessmentClick()
{
    // Billing needs the visit's patient as the screen's patient, also from the list.
    if (CurrentPanel == PanelCheckInList && !IsPatientSelected())
        return;
    // The button goes down only after the panel has been shown, so a refused switch leaves the bar
    // as it was.
    if (SetPanel(PanelPlan))
        SetNavButtonDown(15, true);
}

void TEMRForm::SpeedButtonCheckInClick()
{
    if (!CheckClearance(54))
        return;
    SetNavButtonDown(0, true);
    SetPanel(PanelCheckInList);
}

void TEMRForm::SpeedButtonCurrentClick()
{
    if (!IsNavButtonEnabled(3))
        return;
    // Asked before the clearance check; on the list this also makes the visit under the cursor the
    // window's patient.
    if (!IsPatientSelected())
        return;
    if (!CheckClearance(58))
        return;
    SetPanel(PanelVitals);
}

// ---------------------------------------------------------------------------
// Closing

void TEMRForm::ButtonHelpClick()
{
    ShowNoHelpFile();
}

// Close means one of three things: from the list, or with no list to go back to, it closes the
// window; during a new check-in it acts as that panel's OK; from other panels it returns to the
// list.
void TEMRForm::ButtonCloseClick()
{
    if (LeaveHook) {
        // A hook of a lent panel takes the user back to the lender, as the exam panel's OK
        // lets it, and the window stays. One that only saves the panel (the vitals') leaves
        // it shown: the click would then do nothing visible, so Close goes on as without.
        QWidget *shown = CurrentPanel;
        const std::function<bool()> hook = std::move(LeaveHook);
        LeaveHook = nullptr;
        bool answer = false;
        {
            PanelExam->m_examOkRunning = true;
            // The guard resets the flag even if the hook throws.
            const auto done = qScopeGuard([this] { PanelExam->m_examOkRunning = false; });
            answer = hook();
        }
        // The hook has refused, or has moved to another screen; either way the click is used up
        // and the window stays.
        if (!answer || CurrentPanel != shown)
            return;
    }
    if (CurrentPanel == PanelCheckInList || !IsNavButtonEnabled(0)) {
        close();
        return;
    }
    if (CurrentPanel == PanelCheckIn && CheckInPending()) {
        PanelCheckIn->ButtonCIOKClick();
        return;
    }
    // A check-in already stored must still pass validation before its panel is left.
    if (CurrentPanel == PanelCheckIn && !PanelCheckIn->ValidateCheckIn())
        return;
    SpeedButtonCheckInClick();
}

// Saves what is open without asking, as the window is going away: the result of SavePanel does not
// stop the closing. The panel comes first, so that what it puts into the visit or medical record
// is included in the posts below.
void TEMRForm::LeaveForClose()
{
    if (CurrentPanel)
        SavePanel(CurrentPanel);
    // Must come before the VisitEditing test, which also counts insert state and would post the
    // unfinished check-in.
    if (CheckInPending())
        TableVisit->Cancel();
    if (TableVisit->Active()) {
        if (VisitEditing())
            TableVisit->Post();
        TableVisit->UnlockRecord();
    }
    if (TableEMR->Active() && TableEMR->State() != TDataSetState::Browse)
        TableEMR->Post();
    if (CurrentPanel)
        CurrentPanel->hide();
    CurrentPanel = nullptr;
}

void TEMRForm::CloseTables()
{
    for (TTable *table : Tables())
        table->Close();
    TableVisit->SetFiltered(false);
    // The lookup cursors are created anew by FormSetup, so a window that is kept can be used
    // again.
    m_patientLookup.reset();
    m_employeeLookup.reset();
    PanelMH5->CloseCursors();
    PanelMHY->CloseCursors();
    PanelMeds->CloseCursors();
    m_codeLookup.reset();
    PanelPastVisits->CloseCursors();
    // Emptied so that a later use of the window reads the provider names afresh.
    ProviderNameCache.clear();
    if (FileForm && !m_systemWasOpen)
        PracticeData().System->Close();
}

void TEMRForm::closeEvent(QCloseEvent *event)
{
    // An unfinished prescription stops the closing before anything is saved or written; ignoring
    // the event keeps the window open.
    if (CurrentPanel == PanelMedInput) {
        TranslatedMessageDlg(QStringLiteral("You must either finish this prescription or cancel "
                                            "before closing \r\nthe EMR window."),
                             mtWarning, mbOK);
        event->ignore();
        return;
    }
    PanelCheckInList->Timer1->stop();
    // The end entry is written while AuditVisit and AuditPatient still name the visit; they are
    // cleared right after it.
    if (AuditVisit > 0)
        WriteAuditEntry(2);
    AuditPatient.clear();
    AuditVisit = 0;
    try {
        LeaveForClose();
    } catch (const EDatabaseError &error) {
        // What could not be saved is said; the window still lets its visit go.
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        // Cancelling gives up the changes that were refused, so that the cursors can be closed
        // below.
        if (TableVisit->Active() && VisitEditing())
            TableVisit->Cancel();
    }
    CloseTables();
    HideMDIChild(this, event);
    // Deletion waits for the event loop, because this handler is still running inside the object.
    if (ReleaseOnClose)
        deleteLater();
}

bool TEMRForm::eventFilter(QObject *watched, QEvent *event)
{
    // BuildNavButtons installs this filter on the navigation buttons. When NavMouseEvent handles
    // the event, returning true keeps it from the button.
    if (NavMouseEvent(watched, event))
        return true;
    return TMdiChildForm::eventFilter(watched, event);
}
