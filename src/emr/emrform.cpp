#include "emr/emrform.h"

#include "data/accessrights.h"
#include "data/audittrail.h"
#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "emr/checkinrules.h"
#include "emr/emrclock.h"
#include "emr/visitnumbering.h"
#include "framework/clearance.h"
#include "framework/dateroutines.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/standinform.h"
#include "patients/patientform.h"
#include "patients/patientlist.h"
#include "patients/relationform.h"
#include "schedule/taskform.h"
#include "shell/employeelist.h"
#include "shell/standingforms.h"
#include "framework/lookuplist.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

TEMRForm *EMRForm = nullptr;

std::function<void()> TEMRForm::SwitchPauseHook;
std::function<QWidget *(TEMRForm &form)> TEMRForm::CreateDrugCheckForm;

namespace {

constexpr int TimerInterval = 20000;
constexpr int PanelWidth = 668;
constexpr int PanelHeight = 416;

TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

QString Text(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name)).AsString();
}

QString InUseMessage()
{
    return QStringLiteral("Patient already in use on another station.");
}

// Reopens a table with the read-only switch given, back on its record when it was open.
void ReopenTable(TTable &table, bool readOnly)
{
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

// The grid's columns.
enum { ColDateTime, ColName, ColProvider, ColVisitType, ColRoom, ColStatus, ColumnCount };

} // namespace

TEMRForm::TEMRForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("EMRForm"));
    setWindowTitle(QStringLiteral("Medical Records"));

    const auto table = [this](const char *name) {
        auto *t = new TTable(nullptr, this);
        t->setObjectName(QLatin1String(name));
        return t;
    };
    TableVisit = table("TableVisit");
    TablePastVisit = table("TablePastVisit");
    TablePatient = table("TablePatient");
    TableEMR = table("TableEMR");
    TableProblem = table("TableProblem");
    TableAllergy = table("TableAllergy");
    TableGuidance = table("TableGuidance");
    TableImm = table("TableImm");
    TableVaccDue = table("TableVaccDue");
    TableMeds = table("TableMeds");
    TableCMeds = table("TableCMeds");
    TableNotesHistory = table("TableNotesHistory");
    TableRecall = table("TableRecall");
    TableLabs = table("TableLabs");
    TableArchive = table("TableArchive");
    TableDocument = table("TableDocument");
    TableImage = table("TableImage");
    TableChart = table("TableChart");
    TableGuide = table("TableGuide");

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

    m_navGroup = new QButtonGroup(this);
    m_navGroup->setExclusive(true);

    BuildPanels();

    LabelDrugInteraction = Named<QLabel>(Panel1, "LabelDrugInteraction");
    LabelDrugInteraction->setText(QStringLiteral("Drug Interaction"));
    LabelDrugInteraction->hide();
    ButtonHelp = NamedButton(Panel1, "ButtonHelp", QStringLiteral("&Help"));
    ButtonHelp->setGeometry(681, 380, 100, 22);
    ButtonClose = NamedButton(Panel1, "ButtonClose", QStringLiteral("C&lose"));
    ButtonClose->setGeometry(681, 404, 100, 22);
    connect(ButtonHelp, &QPushButton::clicked, this, [this] { ButtonHelpClick(); });
    connect(ButtonClose, &QPushButton::clicked, this, [this] { ButtonCloseClick(); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(TimerInterval);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

TEMRForm::~TEMRForm()
{
    if (EMRForm == this)
        EMRForm = nullptr;
}

QWidget *TEMRForm::AddPanel(const char *name)
{
    auto *panel = Named<QWidget>(Panel1, name);
    panel->setGeometry(6, 6, PanelWidth, PanelHeight);
    panel->hide();
    return panel;
}

void TEMRForm::BuildPanels()
{
    PanelCheckInList = AddPanel("PanelCheckInList");
    PanelCheckIn = AddPanel("PanelCheckIn");
    PanelAllergy = AddPanel("PanelAllergy");
    PanelMH5 = AddPanel("PanelMH5");
    PanelMHY = AddPanel("PanelMHY");
    PanelMHA = AddPanel("PanelMHA");
    PanelCharts = AddPanel("PanelCharts");
    PanelVitals = AddPanel("PanelVitals");
    PanelGuidance = AddPanel("PanelGuidance");
    PanelExam = AddPanel("PanelExam");
    PanelImmun = AddPanel("PanelImmun");
    PanelVaccine = AddPanel("PanelVaccine");
    PanelMeds = AddPanel("PanelMeds");
    PanelMedInput = AddPanel("PanelMedInput");
    PanelPlan = AddPanel("PanelPlan");
    PanelDiagStudies = AddPanel("PanelDiagStudies");
    PanelNotes = AddPanel("PanelNotes");
    PanelRecall = AddPanel("PanelRecall");
    PanelPastVisits = AddPanel("PanelPastVisits");
    PanelDocuments = AddPanel("PanelDocuments");
    PanelImages = AddPanel("PanelImages");
    BuildCheckInListPanel();
    BuildCheckInPanel();
}

void TEMRForm::BuildCheckInListPanel()
{
    QWidget *panel = PanelCheckInList;
    auto *title = new QLabel(QStringLiteral("Patient Check In List"), panel);
    DBGridCIList = Named<QTableWidget>(panel, "DBGridCIList");
    DBGridCIList->setColumnCount(ColumnCount);
    DBGridCIList->setHorizontalHeaderLabels(
        {QStringLiteral("Date/Time"), QStringLiteral("Patient Name"), QStringLiteral("Provider"),
         QStringLiteral("Visit Type"), QStringLiteral("Room"), QStringLiteral("Status")});
    DBGridCIList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridCIList->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridCIList->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridCIList->verticalHeader()->hide();
    DBGridCIList->horizontalHeader()->setStretchLastSection(true);
    connect(DBGridCIList, &QTableWidget::cellClicked, this, [this](int row, int) {
        DBGridCIListSelect(row);
        ButtonSelectClick(this);
    });
    connect(DBGridCIList, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        DBGridCIListSelect(row);
        ButtonSelectClick(this);
    });
    connect(DBGridCIList, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) {
                if (!m_loadingGrid)
                    DBGridCIListSelect(row);
            });

    ButtonCheckIn = NamedButton(panel, "ButtonCheckIn", QStringLiteral("&Check In Detail"));
    ButtonCheckOut = NamedButton(panel, "ButtonCheckOut", QStringLiteral("Check O&ut"));
    ButtonGotoPatient = NamedButton(panel, "ButtonGotoPatient", QStringLiteral("&Go to Patient"));
    ButtonCILOK = NamedButton(panel, "ButtonCILOK", QStringLiteral("&OK"));
    ButtonCheckInNew = NamedButton(panel, "ButtonCheckInNew", QStringLiteral("&New Check In"));
    ButtonSelect = NamedButton(panel, "ButtonSelect", QStringLiteral("&Select Patient"));
    ButtonTasks = NamedToolButton(panel, "ButtonTasks", QStringLiteral("Tasks"),
                                  QStringLiteral("Tasks"));
    EditProviderFilter = Named<QLineEdit>(panel, "EditProviderFilter");
    EditProviderFilter->setMaxLength(10);
    SpeedButtonRefDr = NamedToolButton(panel, "SpeedButtonRefDr", QStringLiteral("..."),
                                       QStringLiteral("List all providers [F5]"));
    connect(ButtonCheckIn, &QPushButton::clicked, this, [this] { ButtonCheckInClick(); });
    connect(ButtonCheckOut, &QPushButton::clicked, this, [this] { ButtonCheckOutClick(); });
    connect(ButtonGotoPatient, &QPushButton::clicked, this, [this] { ButtonGotoPatientClick(); });
    connect(ButtonCILOK, &QPushButton::clicked, this, [this] { ButtonCILOKClick(); });
    connect(ButtonCheckInNew, &QPushButton::clicked, this, [this] { ButtonCheckInNewClick(); });
    connect(ButtonSelect, &QPushButton::clicked, this, [this] { ButtonSelectClick(ButtonSelect); });
    connect(ButtonTasks, &QToolButton::clicked, this, [this] { ButtonTasksClick(); });
    connect(SpeedButtonRefDr, &QToolButton::clicked, this, [this] { SpeedButtonRefDrClick(); });
    connect(EditProviderFilter, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (text != text.toUpper())
            EditProviderFilter->setText(text.toUpper());
    });
    connect(EditProviderFilter, &QLineEdit::editingFinished, this,
            [this] { EditProviderFilterExit(); });

    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    top->addWidget(title);
    top->addStretch();
    top->addWidget(new QLabel(QStringLiteral("Provider:"), panel));
    top->addWidget(EditProviderFilter);
    top->addWidget(SpeedButtonRefDr);
    top->addWidget(ButtonTasks);
    layout->addLayout(top);
    layout->addWidget(DBGridCIList);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {ButtonSelect, ButtonCheckIn, ButtonCheckInNew, ButtonCheckOut,
                                ButtonGotoPatient, ButtonCILOK})
        buttons->addWidget(button);
    layout->addLayout(buttons);
}

void TEMRForm::BuildCheckInPanel()
{
    QWidget *panel = PanelCheckIn;
    DSVisit = new TFieldBinder(TableVisit, this);
    const auto edit = [panel](const char *name, int length) {
        auto *e = Named<QLineEdit>(panel, name);
        if (length > 0)
            e->setMaxLength(length);
        return e;
    };
    const auto list = [panel](const char *name, const char *hint) {
        return NamedToolButton(panel, name, QStringLiteral("..."), QLatin1String(hint));
    };
    const auto label = [panel](const char *name) { return Named<QLabel>(panel, name); };

    DBEditPatient = edit("DBEditPatient", 10);
    SpeedButtonClient = list("SpeedButtonClient", "List all patients [F5]");
    LabelCIPatientName = label("LabelCIPatientName");
    LabelPrimaryInsurance = label("LabelPrimaryInsurance");
    LabelLastPE = label("LabelLastPE");
    LabelCILastDate = label("LabelCILastDate");
    LabelCILastProv = label("LabelCILastProv");
    MemoDiag = Named<QPlainTextEdit>(panel, "MemoDiag");
    MemoDiag->setReadOnly(true);
    MaskEditCIDate = edit("MaskEditCIDate", 0);
    AttachDateEditKeys(MaskEditCIDate);
    SpinButtonDateUp = list("SpinButtonDateUp", "Select next/previous date [Shift-Up/Shift-Down]");
    SpinButtonDateUp->setText(QStringLiteral("+"));
    SpinButtonDateDown =
        list("SpinButtonDateDown", "Select next/previous date [Shift-Up/Shift-Down]");
    SpinButtonDateDown->setText(QStringLiteral("-"));
    SpeedButtonCIDate = list("SpeedButtonCIDate", "Select date [F5]");
    MaskEditTime = edit("MaskEditTime", 5);
    MaskEditTime->setInputMask(QStringLiteral("99:99;_"));
    SpinButtonTimeUp = list("SpinButtonTimeUp", "Select next/previous time [Shift-Up/Shift-Down]");
    SpinButtonTimeUp->setText(QStringLiteral("+"));
    SpinButtonTimeDown =
        list("SpinButtonTimeDown", "Select next/previous time [Shift-Up/Shift-Down]");
    SpinButtonTimeDown->setText(QStringLiteral("-"));
    ComboBoxAMPM = Named<QComboBox>(panel, "ComboBoxAMPM");
    ComboBoxAMPM->addItems({QStringLiteral("AM"), QStringLiteral("PM")});
    DBEditCIProvider = edit("DBEditCIProvider", 10);
    SpeedButtonCIProvider = list("SpeedButtonCIProvider", "List all providers [F5]");
    DBEditCILocation = edit("DBEditCILocation", 10);
    SpeedButtonCILocation = list("SpeedButtonCILocation", "List all locations [F5]");
    LabelAccompanied = label("LabelAccompanied");
    LabelAccompanied->setText(QStringLiteral("Accompanied By (If Under 18)"));
    DBEditAccompanied = edit("DBEditAccompanied", 30);
    SpeedButtonRelations = list("SpeedButtonRelations", "List all relations [F5]");
    DBEditCIVisitType = edit("DBEditCIVisitType", 10);
    SpeedButtonCIVisitType = list("SpeedButtonCIVisitType", "List all visit types [F5]");
    LabelCIVisitType = label("LabelCIVisitType");
    DBMemoCIComplaint = Named<QPlainTextEdit>(panel, "DBMemoCIComplaint");
    SpeedButtonCIZoomNote = list("SpeedButtonCIZoomNote", "Chief Complaint Pick List");
    ButtonCIOK = NamedButton(panel, "ButtonCIOK", QStringLiteral("&OK"));
    Button2 = NamedButton(panel, "Button2", QStringLiteral("&Cancel"));

    DSVisit->Bind(DBEditPatient, QStringLiteral("PATIENT"));
    DSVisit->Bind(DBEditCIProvider, QStringLiteral("EMPLOYEE"));
    DSVisit->Bind(DBEditCILocation, QStringLiteral("ROOM"));
    DSVisit->Bind(DBEditAccompanied, QStringLiteral("ACCOMP"));
    DSVisit->Bind(DBEditCIVisitType, QStringLiteral("VISIT_TYPE"));
    DSVisit->Bind(DBMemoCIComplaint, QStringLiteral("COMPLAINT"));

    connect(DBEditPatient, &QLineEdit::textChanged, this, [this] { DBEditPatientChange(); });
    connect(DBEditCIVisitType, &QLineEdit::textChanged, this,
            [this] { DBEditCIVisitTypeChange(); });
    connect(SpeedButtonClient, &QToolButton::clicked, this, [this] { SpeedButtonClientClick(); });
    connect(SpeedButtonCIProvider, &QToolButton::clicked, this,
            [this] { SpeedButtonCIProviderClick(); });
    connect(SpeedButtonCILocation, &QToolButton::clicked, this,
            [this] { SpeedButtonCILocationClick(); });
    connect(SpeedButtonCIVisitType, &QToolButton::clicked, this,
            [this] { SpeedButtonCIVisitTypeClick(); });
    connect(SpeedButtonRelations, &QToolButton::clicked, this,
            [this] { SpeedButtonRelationsClick(); });
    connect(SpeedButtonCIZoomNote, &QToolButton::clicked, this,
            [this] { SpeedButtonCIZoomNoteClick(); });
    connect(SpinButtonDateUp, &QToolButton::clicked, this,
            [this] { DateEditNextDay(MaskEditCIDate); });
    connect(SpinButtonDateDown, &QToolButton::clicked, this,
            [this] { DateEditPrevDay(MaskEditCIDate); });
    connect(SpeedButtonCIDate, &QToolButton::clicked, this, [this] {
        QString text = MaskEditCIDate->text();
        PickDate(text);
        MaskEditCIDate->setText(text);
    });
    connect(SpinButtonTimeUp, &QToolButton::clicked, this, [this] { SpinButtonTimeUpClick(); });
    connect(SpinButtonTimeDown, &QToolButton::clicked, this,
            [this] { SpinButtonTimeDownClick(); });
    connect(ButtonCIOK, &QPushButton::clicked, this, [this] { ButtonCIOKClick(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    auto *grid = new QGridLayout(panel);
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Patient Check In"), panel), row++, 0, 1, 4);
    const auto line = [&](const QString &caption, QWidget *a, QWidget *b = nullptr,
                          QWidget *c = nullptr) {
        grid->addWidget(new QLabel(caption, panel), row, 0);
        grid->addWidget(a, row, 1);
        if (b)
            grid->addWidget(b, row, 2);
        if (c)
            grid->addWidget(c, row, 3);
        ++row;
    };
    line(QStringLiteral("Patient"), DBEditPatient, SpeedButtonClient, LabelCIPatientName);
    line(QStringLiteral("Primary Insurance"), LabelPrimaryInsurance);
    line(QStringLiteral("Last Physical Exam"), LabelLastPE);
    line(QStringLiteral("Last Visit - Date"), LabelCILastDate);
    line(QStringLiteral("Provider"), LabelCILastProv);
    line(QStringLiteral("Diagnosis"), MemoDiag);
    auto *date = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(MaskEditCIDate), static_cast<QWidget *>(SpinButtonDateUp),
                       static_cast<QWidget *>(SpinButtonDateDown),
                       static_cast<QWidget *>(SpeedButtonCIDate)})
        date->addWidget(w);
    grid->addWidget(new QLabel(QStringLiteral("Date"), panel), row, 0);
    grid->addLayout(date, row++, 1, 1, 3);
    auto *time = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(MaskEditTime), static_cast<QWidget *>(SpinButtonTimeUp),
                       static_cast<QWidget *>(SpinButtonTimeDown),
                       static_cast<QWidget *>(ComboBoxAMPM)})
        time->addWidget(w);
    grid->addWidget(new QLabel(QStringLiteral("Check-In Time"), panel), row, 0);
    grid->addLayout(time, row++, 1, 1, 3);
    line(QStringLiteral("Responsible Provider"), DBEditCIProvider, SpeedButtonCIProvider);
    line(QStringLiteral("Room"), DBEditCILocation, SpeedButtonCILocation);
    grid->addWidget(LabelAccompanied, row, 0);
    grid->addWidget(DBEditAccompanied, row, 1);
    grid->addWidget(SpeedButtonRelations, row++, 2);
    line(QStringLiteral("Visit Type"), DBEditCIVisitType, SpeedButtonCIVisitType,
         LabelCIVisitType);
    line(QStringLiteral("Chief Complaint"), DBMemoCIComplaint, SpeedButtonCIZoomNote);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonCIOK);
    buttons->addWidget(Button2);
    grid->addLayout(buttons, row, 0, 1, 4);
}

// ---------------------------------------------------------------------------
// Creation and preparation

void TEMRForm::FormCreate()
{
    NavExamMap.clear();
    BuildNavButtons();
    NavPopupIndex = -1;
    if (VisionPractice && !MultiUseMode)
        SetNavButtonCaption(5, QStringLiteral("Ocular &Problems"));
    PatientMode = false;
    PatientAccessTrail = HasClearance(131);
    AuditPatient.clear();
    AuditVisit = 0;
    VisitRecNo = 0;
    CurrentPanel = nullptr;
    ReleaseOnClose = true;
    if (CreateDrugCheckForm)
        DrugCheckForm = CreateDrugCheckForm(*this);
}

QList<TTable *> TEMRForm::Tables() const
{
    return {TableVisit,   TablePastVisit, TablePatient,      TableEMR,    TableProblem,
            TableAllergy, TableGuidance,  TableImm,          TableVaccDue, TableMeds,
            TableCMeds,   TableNotesHistory, TableRecall,    TableLabs,   TableArchive,
            TableDocument, TableImage,    TableChart,        TableGuide};
}

void TEMRForm::OpenReferenceTable(TTable &table, const QString &name)
{
    // Reference tables live in the practice's database; a missing one stays closed and its
    // panels take their closed-table paths.
    table.Close();
    table.SetTableName(name);
    SetTableLocation(table);
    table.SetIndexName(QString());
    if (table.Database() && table.Database()->TableExists(table.SqlName()))
        table.Open();
}

void TEMRForm::FormSetup()
{
    if (LinuxMode) {
        // The spirometry and ECG tabs come with the diagnostic studies.
    }
    if (CurrentPanel && TableVisit->Active())
        SpeedButtonCheckInClick();

    PreviousPanel = PanelCheckInList;
    CurrentPanel = nullptr;
    SetNavButtonCaption(3, TranslateText(QStringLiteral("Current &Visit")));

    TFileForm &data = PracticeData();
    OpenReferenceTable(*TableChart, QStringLiteral("chart.adt"));
    OpenReferenceTable(*TableGuide, QStringLiteral("aguide.adt"));

    const auto open = [](TTable &table, TTable &source, const char *index) {
        table.Close();
        CloneTableSettings(table, source);
        table.SetIndexName(QLatin1String(index));
        table.Open();
    };
    open(*TableNotesHistory, *data.NotesHistory, "KEY1");
    open(*TableRecall, *data.Recall, "PATIENT");
    open(*TablePatient, *data.Patient, "CODE");
    open(*TablePastVisit, *data.Visit, "PATIENT");
    open(*TableProblem, *data.Problem, "PATIENT");
    ResetButtons();
    open(*TableAllergy, *data.Problem, "PATIENT");
    open(*TableEMR, *data.MedicalRecord, "PATIENT");
    TableVisit->SetFiltered(false);
    open(*TableVisit, *data.Visit, "CHECK_IN");
    open(*TableGuidance, *data.Guidance, "VISIT");
    open(*TableImm, *data.Immunization, "PATIENT");
    TableVaccDue->SetFilter(QString());
    TableVaccDue->SetFiltered(false);
    open(*TableVaccDue, *data.Immunization, "PATIENT");
    open(*TableMeds, *data.Medication, "PATIENT1");
    open(*TableCMeds, *data.Medication, "PATIENT1");
    open(*TableLabs, *data.Labs, "PATIENT");
    open(*TableArchive, *data.Archive, "VISIT");
    open(*TableDocument, *data.Document, "PATIENT");
    open(*TableImage, *data.Images, "KEY");
    m_systemWasOpen = data.System->Active();
    if (!m_systemWasOpen)
        data.System->Open();
    data.Visit->SetIndexName(QStringLiteral("VISIT"));

    m_patientLookup = std::make_unique<TTable>();
    CloneTableSettings(*m_patientLookup, *data.Patient);
    m_patientLookup->SetIndexName(QStringLiteral("CODE"));
    m_patientLookup->Open();
    m_employeeLookup = std::make_unique<TTable>();
    CloneTableSettings(*m_employeeLookup, *data.Employee);
    m_employeeLookup->SetIndexName(QStringLiteral("EMPLOYEE"));
    m_employeeLookup->Open();

    if (PatientMode) {
        ButtonSelectClick(nullptr);
        SpeedButtonHistoryClick();
        EnableNavButton(0, false);
    } else {
        SelectedPatient.clear();
    }

    if (VisitRecNo > 0) {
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
        TableVisit->SetRange({QStringLiteral("Y")}, {QStringLiteral("z")});
        TableVisit->SetFiltered(true);
        TableVisit->First();
        SetPanel(PanelCheckInList);
        DBGridCIList->setFocus();
    }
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

void TEMRForm::HoldVisitRow()
{
    if (TableVisit->State() == TDataSetState::Edit && !TableVisit->IsRecordHeld())
        TableVisit->LockRecord();
}

void TEMRForm::ReleaseVisitRow()
{
    if (VisitEditing())
        TableVisit->Post();
    if (TableVisit->Active())
        TableVisit->UnlockRecord();
}

bool TEMRForm::SavePanel(QWidget *left)
{
    // The panels' own saves come with their panels; the vaccine and plan saves may refuse.
    Q_UNUSED(left);
    return true;
}

bool TEMRForm::SetPanel(QWidget *panel)
{
    if (!panel)
        return false;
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
        const std::function<bool()> hook = std::move(LeaveHook);
        LeaveHook = nullptr;
        if (!hook())
            return false;
    }
    if (CurrentPanel && !SavePanel(CurrentPanel))
        return false;

    if (CurrentPanel == PanelCheckInList) {
        if (VisitWritable()) {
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
        TableVisit->Post();
        if (SwitchPauseHook)
            SwitchPauseHook();
        TableVisit->Edit();
        HoldVisitRow();
    } else if (CurrentPanel && VisitWritable() && !TableVisit->IsEmpty()) {
        try {
            TableVisit->Edit();
            HoldVisitRow();
        } catch (const ERecordLocked &) {
            TranslatedMessageDlg(InUseMessage(), mtError, mbOK);
            return false;
        }
    }

    if (panel == PanelCheckInList)
        ReleaseVisitRow();
    if (TableEMR->Active() && TableEMR->State() != TDataSetState::Browse)
        TableEMR->Post();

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
    if (panel == PanelCheckInList) {
        LoadCheckInGrid();
    } else if (panel == PanelMedInput || panel == PanelVaccine) {
        ReturnPanel = PreviousPanel;
    }
}

void TEMRForm::AfterShow(QWidget *panel)
{
    if (panel == PanelCheckInList) {
        SetNavButtonDown(0, true);
        DBGridCIList->setFocus();
        Timer1->start();
    } else {
        Timer1->stop();
    }
}

// ---------------------------------------------------------------------------
// Patient

void TEMRForm::ShowSelectCaption()
{
    setWindowTitle(TranslateText(QStringLiteral("Medical Records")) + TranslateText(QStringLiteral(" - "))
                   + TranslateText(QStringLiteral("Select Patient")));
}

void TEMRForm::ButtonSelectClick(QObject *sender)
{
    if (!PatientMode && (!TableVisit->Active() || TableVisit->RecNo() < 1)) {
        TranslatedMessageDlg(
            QStringLiteral("No patients are currently checked in.  Select 'New Record.'"),
            mtError, mbOK);
        return;
    }
    const QString code = (PatientMode ? SelectedPatient : Text(*TableVisit, "PATIENT")).trimmed();
    if (code.isEmpty() || !TablePatient->FindKey({code}))
        return;
    SelectedPatient = code;

    TableEMR->Refresh();
    if (!TableEMR->FindKey({code}) && !TableEMR->ReadOnly()) {
        TableEMR->Insert();
        Field(*TableEMR, "PATIENT").SetAsString(code);
        TableEMR->Post();
    }
    HighlightButtons();
    SetImmunDue();

    const QDate reference = PatientMode ? Today() : Field(*TableVisit, "DATE_IN").AsDate();
    const QDate birthDate = Field(*TablePatient, "BIRTHDATE").AsDate();
    const TPatientAge age = AgeAt(birthDate, reference);
    AgeYears = quint16(age.Years);
    AgeMonths = quint16(age.Months);
    AgeDays = quint16(age.Days);
    setWindowTitle(PatientCaption(Text(*TablePatient, "FULLNAME"), birthDate, age, reference,
                                  reference == Today()));

    QToolButton *button0 = FindNavButton(0);
    if (!PatientMode && sender != ButtonCheckIn && button0 && button0->isEnabled())
        SetNavButtonDown(0, true);
    WriteAuditEntry(1);
}

bool TEMRForm::IsPatientSelected()
{
    if (CurrentPanel != PanelCheckInList)
        return true;
    const qint64 recno = TableVisit->RecNo();
    TableVisit->Refresh();
    GotoRecordNumber(*TableVisit, recno);
    if (TableVisit->RecNo() < 1 || TableVisit->IsEmpty()) {
        ShowSelectCaption();
        SelectedPatient.clear();
    } else {
        ButtonSelectClick(ButtonCheckIn);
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

void LockAgedVisit(TEMRForm *form, const QDateTime &date)
{
    if (!form || !date.isValid() || !IsAgedVisit(EMRNow(), date.date()))
        return;
    for (TTable *table : form->findChildren<TTable *>(Qt::FindDirectChildrenOnly))
        ReopenTable(*table, true);
    form->StatusBar1->showMessage(TranslateText(QStringLiteral("Record Locked from modification")));
    form->SetTablesWritable({form->TableMeds, form->TableImm, form->TableVaccDue,
                             form->TableNotesHistory, form->TableLabs, form->TableArchive});
}

void TEMRForm::ResetButtons()
{
    for (int tag : {5, 6, 7, 8, 13})
        SetNavButtonFont(tag, palette().color(QPalette::WindowText), false);
    LabelDrugInteraction->hide();
}

void TEMRForm::HighlightButtons() {}

void TEMRForm::SetImmunDue() {}

// ---------------------------------------------------------------------------
// Navigation bar

void TEMRForm::BuildNavButtons()
{
    NavExamMap.clear();
    QList<TEMRButtonInfo> list = LoadEMRButtons(CurrentEmployee);
    if (list.isEmpty())
        list = DefaultEMRButtons();
    int left = 681;
    int width = 100;
    int height = 24;
    int gap = 0;
    if (NavButtons[0] && NavButtons[1]) {
        left = NavButtons[0]->x();
        width = NavButtons[0]->width();
        height = NavButtons[0]->height();
        gap = NavButtons[1]->y() - NavButtons[0]->y() - NavButtons[0]->height();
    }
    int highest = -1;
    for (const TEMRButtonInfo &info : std::as_const(list)) {
        if (info.Position < 0 || info.Position >= NavButtonSlots)
            continue;
        QToolButton *&button = NavButtons[size_t(info.Position)];
        if (!button) {
            button = new QToolButton(Panel1);
            button->setObjectName(QStringLiteral("NavButton%1").arg(info.Position));
            button->setCheckable(true);
            button->setAutoRaise(false);
            button->setGeometry(left, (height + gap) * info.Position + 6, width, height);
            m_navGroup->addButton(button);
            QToolButton *created = button;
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
        if (info.Tag == 2)
            NavExamMap.insert(info.Position, info.ExamCode);
        highest = std::max(highest, info.Position);
    }
    for (int slot = highest + 1; slot < NavButtonSlots; ++slot) {
        if (NavButtons[size_t(slot)]) {
            m_navGroup->removeButton(NavButtons[size_t(slot)]);
            delete NavButtons[size_t(slot)];
            NavButtons[size_t(slot)] = nullptr;
        }
    }
}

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
    return NavExamMap.value(NavButtonIndex(button));
}

void TEMRForm::RefusePanel(const QString &feature)
{
    ShowUnavailable(TranslateText(feature));
}

bool TEMRForm::PanelActionAllowed(int right)
{
    return right < 0 || CheckClearance(right);
}

void TEMRForm::NavButtonClick(QAbstractButton *sender)
{
    if (!sender)
        return;
    // A click only moves the bar's down button when its action shows its screen.
    if (m_downBeforeClick && m_downBeforeClick != sender)
        m_downBeforeClick->setChecked(true);
    else if (!m_downBeforeClick)
        sender->setChecked(false);
    m_downBeforeClick = nullptr;

    const int tag = ComponentTag(sender);
    switch (tag) {
    case 0:
        SpeedButtonCheckInClick();
        return;
    case 2:
        ExamButtonCode = NavButtonExamCode(sender);
        RefusePanel(QStringLiteral("The exam"));
        return;
    case 3:
        SpeedButtonCurrentClick();
        return;
    case 4:
        if (IsPatientSelected())
            SpeedButtonHistoryClick();
        return;
    case 8:
        if (IsPatientSelected())
            SpeedButtonMedsClick();
        return;
    case 13:
        if (IsPatientSelected())
            SpeedButtonDxClick();
        return;
    case 5:
    case 6:
    case 7:
    case 9:
    case 10:
    case 11:
    case 12:
    case 24:
    case 25: {
        static const QHash<int, const char *> names{
            {5, "The allergy list"}, {6, "Immunizations"},  {7, "The problem list"},
            {9, "Past visits"},      {10, "Reminders"},     {11, "Notes"},
            {12, "Growth charts"},   {24, "Images"},        {25, "Documents"}};
        if (!IsPatientSelected() || !PanelActionAllowed(NavScreenRight(tag)))
            return;
        RefusePanel(QLatin1String(names.value(tag)));
        return;
    }
    case 15:
        RefusePanel(QStringLiteral("Assessment, plan and billing"));
        return;
    case 16:
        RefusePanel(QStringLiteral("Anticipatory guidance"));
        return;
    case 26:
        if (PanelActionAllowed(NavScreenRight(26)))
            RefusePanel(QStringLiteral("The vision prescriptions"));
        return;
    default:
        return;
    }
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
    if (!IsPatientSelected())
        return;
    if (!CheckClearance(58))
        return;
    RefusePanel(QStringLiteral("The vitals"));
}

void TEMRForm::SpeedButtonHistoryClick()
{
    if (!PanelActionAllowed(NavScreenRight(4)))
        return;
    RefusePanel(QStringLiteral("Medical history"));
}

void TEMRForm::SpeedButtonDxClick()
{
    if (!PanelActionAllowed(NavScreenRight(13)))
        return;
    RefusePanel(QStringLiteral("Diagnostic studies"));
}

void TEMRForm::SpeedButtonMedsClick()
{
    if (!PanelActionAllowed(NavScreenRight(8)))
        return;
    RefusePanel(QStringLiteral("The medication list"));
}

// ---------------------------------------------------------------------------
// Check-in list

QString TEMRForm::PatientName(const QString &code)
{
    if (!m_patientLookup || code.trimmed().isEmpty()
        || !m_patientLookup->FindKey({code.trimmed()}))
        return {};
    return Text(*m_patientLookup, "FULLNAME");
}

QString TEMRForm::EmployeeName(const QString &code, bool lastFirst)
{
    if (!m_employeeLookup || code.trimmed().isEmpty()
        || !m_employeeLookup->FindKey({code.trimmed()}))
        return {};
    const QString first = Text(*m_employeeLookup, "FIRSTNAME").trimmed();
    const QString last = Text(*m_employeeLookup, "LASTNAME").trimmed();
    return lastFirst ? last + QStringLiteral(", ") + first : first + u' ' + last;
}

void TEMRForm::TableVisitNewRecord(TTable &table)
{
    InitVisitRecord(table, *TablePatient);
    AssignSyncKey(table, *PracticeData().Visit);
    if (PatientMode) {
        Field(table, "VISIT").SetAsInteger(0);
        Field(table, "CHECK_IN").SetAsString(QString());
    }
}

void TEMRForm::TableVisitCalcFields(TTable &table)
{
    Field(table, "DATE_TIME")
        .SetAsString(CheckInDateTimeText(Field(table, "DATE_IN").AsDate(),
                                         int(Field(table, "TIME_IN").AsInteger())));
    Field(table, "NAME").SetAsString(PatientName(Text(table, "PATIENT")));
    const auto provider = [this](const QString &code) {
        const QString name = EmployeeName(code, false);
        return name.isEmpty() ? TranslateText(QStringLiteral("(Not Specified)")) : name;
    };
    Field(table, "PROV_STR").SetAsString(provider(Text(table, "EMPLOYEE")));
    Field(table, "VITALS_STR").SetAsString(provider(Text(table, "VITALS")));
}

bool TEMRForm::TableVisitFilterRecord(TTable &table)
{
    return AcceptsCheckInLocation(Text(table, "LOCATION"), CurrentLocation);
}

void TEMRForm::TableVisitBeforePost(TTable &table)
{
    const TField sync = Field(table, "SYNC_STAT");
    if (sync.AsInteger() != 1)
        sync.SetAsInteger(2);
    if (Text(table, "APPR_STAT").trimmed() == u"Y")
        return;
    const QString provider = Text(table, "EMPLOYEE").trimmed();
    if (!m_employeeLookup || provider.isEmpty() || !m_employeeLookup->FindKey({provider}))
        return;
    const QString supervisor = Text(*m_employeeLookup, "SUPER_DR").trimmed();
    if (supervisor.isEmpty())
        return;
    Field(table, "APPR_PROV").SetAsString(supervisor);
    Field(table, "APPR_STAT").SetAsString(QStringLiteral("N"));
}

void TEMRForm::TableEMRNewRecord(TTable &table)
{
    AssignSyncKey(table, *PracticeData().MedicalRecord);
    Field(table, "SYNC_STAT").SetAsInteger(1);
}

void TEMRForm::TableEMRBeforePost(TTable &table)
{
    const TField sync = Field(table, "SYNC_STAT");
    if (sync.AsInteger() != 1)
        sync.SetAsInteger(2);
}

void TEMRForm::ApplyProviderFilter(const QString &code)
{
    const QString provider = code.trimmed().toUpper();
    if (provider.isEmpty()) {
        TableVisit->SetIndexName(QStringLiteral("CHECK_IN"));
        TableVisit->SetRange({QStringLiteral("Y")}, {QStringLiteral("Y")});
    } else {
        TableVisit->SetIndexName(QStringLiteral("CHECK_IN_PROV"));
        TableVisit->SetRange({provider, QStringLiteral("Y")}, {provider, QStringLiteral("Y")});
    }
    TableVisit->Refresh();
    if (CurrentPanel == PanelCheckInList)
        LoadCheckInGrid();
}

void TEMRForm::LoadCheckInGrid()
{
    m_loadingGrid = true;
    DBGridCIList->clearContents();
    m_gridRecnos.clear();
    if (!TableVisit->Active()) {
        DBGridCIList->setRowCount(0);
        m_loadingGrid = false;
        return;
    }
    const qint64 current = TableVisit->RecNo();
    QList<QStringList> rows;
    for (TableVisit->First(); !TableVisit->Eof(); TableVisit->Next()) {
        m_gridRecnos << TableVisit->RecNo();
        const QString provider = Text(*TableVisit, "EMPLOYEE");
        const QString providerName = EmployeeName(provider, true);
        rows << QStringList{Text(*TableVisit, "DATE_TIME"),
                            Text(*TableVisit, "NAME"),
                            providerName.isEmpty() ? provider : providerName,
                            Text(*TableVisit, "VISIT_TYPE"),
                            Text(*TableVisit, "ROOM"),
                            Text(*TableVisit, "STATUS")};
    }
    if (current > 0)
        GotoRecordNumber(*TableVisit, current);
    else
        TableVisit->First();
    DBGridCIList->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row)
        for (int column = 0; column < ColumnCount; ++column)
            DBGridCIList->setItem(row, column, new QTableWidgetItem(rows[row][column]));
    const int selected = int(m_gridRecnos.indexOf(TableVisit->RecNo()));
    if (selected >= 0)
        DBGridCIList->selectRow(selected);
    m_loadingGrid = false;
}

void TEMRForm::DBGridCIListSelect(int row)
{
    if (row < 0 || row >= m_gridRecnos.size() || VisitEditing())
        return;
    GotoRecordNumber(*TableVisit, m_gridRecnos[row]);
}

void TEMRForm::Timer1Timer()
{
    if (!isActiveWindow() || !TableVisit->Active() || !PanelCheckInList->isVisible())
        return;
    RefreshCheckInList();
}

void TEMRForm::RefreshCheckInList()
{
    const qint64 recno = TableVisit->RecNo();
    DBGridCIList->setEnabled(false);
    if (VisitEditing())
        TableVisit->Post();
    const bool filtered = TableVisit->Filtered();
    TableVisit->SetFiltered(false);
    TableVisit->CancelRange();
    ApplyProviderFilter(EditProviderFilter->text());
    TableVisit->SetFiltered(filtered);
    GotoRecordNumber(*TableVisit, recno);
    const bool stillThere = TableVisit->RecNo() == recno && recno > 0;
    LoadCheckInGrid();
    DBGridCIList->setEnabled(true);
    DBGridCIList->setFocus();
    if (!stillThere)
        ShowSelectCaption();
    if (HasNewTasks(CurrentEmployee)) {
        QPalette palette = ButtonTasks->palette();
        palette.setColor(QPalette::ButtonText, QColor(255, 0, 0));
        ButtonTasks->setPalette(palette);
        QFont font = ButtonTasks->font();
        font.setBold(true);
        ButtonTasks->setFont(font);
    }
}

bool TEMRForm::HasNewTasks(const QString &employee)
{
    TTable tasks;
    CloneTableSettings(tasks, *PracticeData().Task);
    tasks.SetIndexName(QStringLiteral("DONE-EMP"));
    tasks.Open();
    const QDate today = EMRNow().date();
    tasks.SetRange({QStringLiteral("N"), employee, today}, {QStringLiteral("N"), employee, today});
    tasks.Last();
    if (!tasks.HasRecord())
        return false;
    const QTime now = EMRNow().time();
    const qint64 sinceMidnight = qint64(now.msecsSinceStartOfDay());
    return sinceMidnight - Field(tasks, "CREATED").AsInteger() < TimerInterval;
}

void TEMRForm::ButtonTasksClick()
{
    if (!CheckClearance(10))
        return;
    EnsureRegisteredForm(17);
    QWidget *window = RegisteredForm(17);
    if (auto *tasks = qobject_cast<TTaskForm *>(window))
        tasks->FormSetup();
    else if (auto *standIn = qobject_cast<TStandInForm *>(window))
        standIn->FormSetup();
    ButtonTasks->setPalette(QPalette());
    QFont font = ButtonTasks->font();
    font.setBold(false);
    ButtonTasks->setFont(font);
}

void TEMRForm::ButtonCILOKClick()
{
    SpeedButtonHistoryClick();
}

void TEMRForm::EditProviderFilterExit()
{
    EditProviderFilter->setText(EditProviderFilter->text().toUpper());
    ApplyProviderFilter(EditProviderFilter->text());
}

void TEMRForm::SpeedButtonRefDrClick()
{
    EditProviderFilter->setFocus();
    TEmployeeList *list = nullptr;
    CreateLocalisedForm(list);
    list->HideEditButtons();
    const int result = list->ShowModal();
    DiscardWindow(list);
    if (result != TEmployeeList::ResultPicked)
        return;
    EditProviderFilter->setText(Text(*PracticeData().Employee, "EMPLOYEE"));
    EditProviderFilterExit();
}

void TEMRForm::ButtonCheckInClick()
{
    if (!CheckClearance(55))
        return;
    if (!IsPatientSelected() || TableVisit->IsEmpty())
        return;
    if (!TableVisit->ReadOnly()) {
        try {
            TableVisit->Edit();
            HoldVisitRow();
        } catch (const ERecordLocked &) {
            TranslatedMessageDlg(InUseMessage(), mtError, mbOK);
            SetNavButtonDown(0, true);
            return;
        }
    }
    SelectedPatient.clear();
    if (!SetPanel(PanelCheckIn))
        return;
    PanelCheckInSetup();
}

void TEMRForm::ButtonCheckInNewClick()
{
    if (!CheckClearance(55))
        return;
    ResetButtons();
    ShowSelectCaption();
    SelectedPatient.clear();
    TablePatient->First();
    const bool posted = PostNewVisit(*TableVisit, [](TTable &visit) {
        for (const char *name : {"PATIENT", "CLIENT", "CLIENTTYPE"})
            Field(visit, name).SetAsString(QString());
    });
    if (!posted)
        return;
    if (PracticeData().Lookup->State() != TDataSetState::Browse)
        PracticeData().Lookup->Cancel();
    if (!SetPanel(PanelCheckIn))
        return;
    try {
        TableVisit->Edit();
        HoldVisitRow();
    } catch (const ERecordLocked &) {
        TranslatedMessageDlg(InUseMessage(), mtError, mbOK);
        return;
    }
    PanelCheckInSetup();
}

void TEMRForm::ShowCheckInTime(int timeIn)
{
    const TCheckInTime shown = CheckInTimeOf(timeIn);
    MaskEditTime->setText(shown.Text);
    ComboBoxAMPM->setCurrentText(shown.AmPm);
}

void TEMRForm::PanelCheckInSetup()
{
    ButtonSelectClick(this);
    DSVisit->LoadAll();
    const bool hasPatient = !Text(*TableVisit, "PATIENT").trimmed().isEmpty();
    DBEditPatient->setReadOnly(hasPatient);
    SpeedButtonClient->setVisible(!hasPatient);
    MaskEditCIDate->setText(DateToShortText(Field(*TableVisit, "DATE_IN").AsDate()));
    ShowCheckInTime(int(Field(*TableVisit, "TIME_IN").AsInteger()));
    DBEditPatient->setFocus();
    TablePatient->FindKey({Text(*TableVisit, "PATIENT").trimmed()});

    MemoDiag->clear();
    const int lastPhysical = GetLastPhysical(SelectedPatient);
    LabelLastPE->setText(lastPhysical < 1 ? QString() : DateToShortText(YMDToDate(lastPhysical)));
    LabelCILastDate->clear();
    LabelCILastProv->clear();
    if (!SelectedPatient.isEmpty() && m_patientLookup
        && m_patientLookup->FindKey({SelectedPatient})) {
        const TField lastDate = Field(*m_patientLookup, "LAST_DATE");
        if (!lastDate.IsNull())
            LabelCILastDate->setText(DateToShortText(lastDate.AsDate()));
        TTable bills;
        CloneTableSettings(bills, *PracticeData().Invoice);
        bills.SetIndexName(QStringLiteral("PATIENT1"));
        bills.Open();
        bills.SetRange({SelectedPatient, 999999999}, {SelectedPatient});
        bills.First();
        if (bills.HasRecord() && !bills.Eof()) {
            LabelCILastDate->setText(DateToShortText(Field(bills, "DATE").AsDate()));
            LabelCILastProv->setText(Text(bills, "EMPLOYEE"));
            TTable diagnoses;
            CloneTableSettings(diagnoses, *PracticeData().Diagnosis);
            diagnoses.SetIndexName(QStringLiteral("CODE"));
            diagnoses.Open();
            QStringList lines;
            for (const char *name : {"DIAG1", "DIAG2", "DIAG3", "DIAG4"}) {
                const QString code = Text(bills, name).trimmed();
                if (!code.isEmpty() && diagnoses.FindKey({code}))
                    lines << Text(diagnoses, "CODE") + QStringLiteral(" - ")
                                 + Text(diagnoses, "DESC");
            }
            MemoDiag->setPlainText(lines.join(QStringLiteral("\r\n")));
        }
    }
    DBEditCIVisitTypeChange();
    DBEditPatientChange();
}

bool TEMRForm::ValidateCheckIn()
{
    DSVisit->WriteAll();
    const QString patient = Text(*TableVisit, "PATIENT").trimmed().toUpper();
    if (patient.isEmpty() || !m_patientLookup->FindKey({patient})) {
        TranslatedMessageDlg(QStringLiteral("Invalid patient selected."), mtError, mbOK);
        DBEditPatient->setFocus();
        return false;
    }
    const QString provider = Text(*TableVisit, "EMPLOYEE").trimmed();
    if (provider.isEmpty() || !m_employeeLookup->FindKey({provider})) {
        TranslatedMessageDlg(QStringLiteral("Invalid provider."), mtError, mbOK);
        DBEditCIProvider->setFocus();
        return false;
    }
    return true;
}

void TEMRForm::ButtonCIOKClick()
{
    if (!ValidateCheckIn())
        return;
    if (!VisitEditing())
        TableVisit->Edit();
    Field(*TableVisit, "PATIENT").SetAsString(Text(*TableVisit, "PATIENT").trimmed().toUpper());
    const int time = StoredCheckInTime(MaskEditTime->text(), ComboBoxAMPM->currentText());
    Field(*TableVisit, "DATE_IN").SetAsDate(ShortTextToDate(MaskEditCIDate->text()));
    Field(*TableVisit, "TIME_IN").SetAsInteger(time);
    TableVisit->Post();
    SpeedButtonCheckInClick();
}

void TEMRForm::Button2Click()
{
    SelectedPatient.clear();
    if (VisitEditing())
        TableVisit->Cancel();
    if (TableVisit->HasRecord() && Text(*TableVisit, "PATIENT").trimmed().isEmpty())
        TableVisit->Delete();
    TableVisit->UnlockRecord();
    TableVisit->First();
    SpeedButtonCheckInClick();
}

void TEMRForm::DBEditPatientChange()
{
    LabelCIPatientName->clear();
    if (!m_patientLookup)
        return;
    const QString code = DBEditPatient->text().trimmed().toUpper();
    if (code.isEmpty() || !m_patientLookup->FindKey({code})) {
        LabelPrimaryInsurance->clear();
        return;
    }
    LabelCIPatientName->setText(Text(*m_patientLookup, "FULLNAME"));
    QString insurance;
    const QString company = Text(*m_patientLookup, "INS1_CODE").trimmed();
    if (!company.isEmpty()) {
        TTable contacts;
        CloneTableSettings(contacts, *PracticeData().Contact);
        contacts.SetIndexName(QStringLiteral("CODE"));
        contacts.Open();
        if (contacts.FindKey({company}))
            insurance = Text(contacts, "CODE").trimmed() + QStringLiteral(" - ")
                        + Text(contacts, "COMPANY").trimmed();
    }
    LabelPrimaryInsurance->setText(insurance);
    const TPatientAge age = AgeAt(Field(*m_patientLookup, "BIRTHDATE").AsDate(),
                                  Field(*TableVisit, "DATE_IN").AsDate());
    const bool minor = age.Years < 18;
    LabelAccompanied->setVisible(minor);
    DBEditAccompanied->setVisible(minor);
    SpeedButtonRelations->setVisible(minor);
}

void TEMRForm::DBEditCIVisitTypeChange()
{
    const QString code = DBEditCIVisitType->text().trimmed();
    QString description;
    if (!code.isEmpty()) {
        TTable codes;
        CloneTableSettings(codes, *PracticeData().Code);
        codes.SetIndexName(QStringLiteral("CODE"));
        codes.Open();
        if (codes.FindKey({code}))
            description = Text(codes, "DESC");
    }
    LabelCIVisitType->setText(description);
}

void TEMRForm::SpeedButtonClientClick()
{
    if (DBEditPatient->isReadOnly())
        return;
    if (ShowPatientList(DBEditPatient->text(), 0) != 13)
        return;
    if (!VisitEditing() && VisitWritable() && !TableVisit->IsEmpty())
        TableVisit->Edit();
    const QString code = Text(*PracticeData().Patient, "CODE");
    Field(*TableVisit, "PATIENT").SetAsString(code);
    DBEditPatient->setText(code);
}

void TEMRForm::SpeedButtonCIProviderClick()
{
    TEmployeeList *list = nullptr;
    CreateLocalisedForm(list);
    list->HideEditButtons();
    const int result = list->ShowModal();
    DiscardWindow(list);
    if (result != TEmployeeList::ResultPicked)
        return;
    if (!VisitEditing())
        TableVisit->Edit();
    Field(*TableVisit, "EMPLOYEE").SetAsString(Text(*PracticeData().Employee, "EMPLOYEE"));
}

void TEMRForm::SpeedButtonCIVisitTypeClick()
{
    TLookupList *list = nullptr;
    CreateLocalisedForm(list);
    list->LookupType = QStringLiteral("11");
    const int result = list->ShowModal();
    TTable *chosen = list->ListTable();
    const QString code = chosen ? Text(*chosen, "CODE") : QString();
    DiscardWindow(list);
    if (result != 13)
        return;
    if (!VisitEditing())
        TableVisit->Edit();
    Field(*TableVisit, "VISIT_TYPE").SetAsString(code);
}

void TEMRForm::SpeedButtonCILocationClick()
{
    TLookupList *list = nullptr;
    CreateLocalisedForm(list);
    list->LookupType = QStringLiteral("6");
    const int result = list->ShowModal();
    TTable *chosen = list->ListTable();
    const QString code = chosen ? Text(*chosen, "CODE") : QString();
    DiscardWindow(list);
    if (result != 13 || !VisitWritable())
        return;
    if (!VisitEditing())
        TableVisit->Edit();
    Field(*TableVisit, "ROOM").SetAsString(code);
}

void TEMRForm::SpeedButtonRelationsClick()
{
    TRelationForm *relations = nullptr;
    CreateLocalisedForm(relations);
    relations->PatientCode = SelectedPatient;
    relations->ClientCode = Text(*TablePatient, "CLIENT");
    relations->ClientType = Text(*TablePatient, "CLIENTTYPE");
    relations->exec();
    const bool chosen = relations->ResultCode == TRelationForm::ResultOk;
    const QString selection = relations->Selection;
    DiscardWindow(relations);
    if (!chosen)
        return;
    if (!VisitEditing())
        TableVisit->Edit();
    Field(*TableVisit, "ACCOMP").SetAsString(selection.left(30));
}

void TEMRForm::SpeedButtonCIZoomNoteClick()
{
    RefusePanel(QStringLiteral("The chief complaint pick list"));
}

void TEMRForm::SpinButtonTimeUpClick()
{
    const TCheckInTime shown =
        SpinCheckInTime(MaskEditTime->text(), ComboBoxAMPM->currentText(), true);
    MaskEditTime->setText(shown.Text);
    ComboBoxAMPM->setCurrentText(shown.AmPm);
}

void TEMRForm::SpinButtonTimeDownClick()
{
    const TCheckInTime shown =
        SpinCheckInTime(MaskEditTime->text(), ComboBoxAMPM->currentText(), false);
    MaskEditTime->setText(shown.Text);
    ComboBoxAMPM->setCurrentText(shown.AmPm);
}

void TEMRForm::ButtonCheckOutClick()
{
    if (!CheckClearance(56))
        return;
    if (!TableVisit->IsEmpty() && Text(*TableVisit, "PATIENT").trimmed().isEmpty()) {
        TableVisit->Delete();
        LoadCheckInGrid();
        return;
    }
    if (!IsPatientSelected())
        return;
    const qint64 visit = Field(*TableVisit, "VISIT").AsInteger();
    TableArchive->Refresh();
    const bool signedVisit =
        TableArchive->FindKey({visit}) && !Text(*TableArchive, "STATUS").trimmed().isEmpty();
    if (!signedVisit) {
        const int answer = TranslatedMessageDlg(
            QStringLiteral(
                "The patient record has not been signed.  Do you wish to sign it now?"),
            mtConfirmation, mbYes | mbNo | mbCancel);
        if (answer != mrYes)
            return;
        // Signing comes with its own window; until then the patient stays checked in.
        RefusePanel(QStringLiteral("Signing the visit"));
        return;
    }
    try {
        if (!VisitEditing())
            TableVisit->Edit();
        CheckOutVisit(*TableVisit, EMRNow());
        TableVisit->UnlockRecord();
        TableVisit->First();
    } catch (const ERecordLocked &) {
        TranslatedMessageDlg(QStringLiteral("Patient is currently in use on another station."),
                             mtError, mbOK);
        return;
    }
    ResetButtons();
    SelectedPatient.clear();
    ShowSelectCaption();
    LoadCheckInGrid();
}

void TEMRForm::ButtonGotoPatientClick()
{
    if (!IsPatientSelected())
        return;
    EnsureRegisteredForm(69);
    if (auto *patients = qobject_cast<TPatientForm *>(RegisteredForm(69))) {
        patients->SavedRecordNumber = TablePatient->RecNo();
        patients->FormSetup();
    }
}

// ---------------------------------------------------------------------------
// Hand-over

void TEMRForm::SetVisitField(const QString &name, const QString &text)
{
    const bool wasEditing = VisitEditing();
    if (!wasEditing)
        TableVisit->Edit();
    TableVisit->FieldByName(name).SetAsString(text);
    TableVisit->Post();
    if (wasEditing)
        TableVisit->Edit();
}

void TEMRForm::HandVisitTo(const QString &code)
{
    if (code.trimmed().isEmpty())
        return;
    if (!VisitEditing())
        TableVisit->Edit();
    Field(*TableVisit, "LAST_EMP").SetAsString(Text(*TableVisit, "EMPLOYEE"));
    SetVisitField(QStringLiteral("EMPLOYEE"), code);
}

void TEMRForm::RestoreVisitProvider()
{
    const TField last = Field(*TableVisit, "LAST_EMP");
    if (last.IsNull() || last.AsString().trimmed().isEmpty())
        return;
    SetVisitField(QStringLiteral("EMPLOYEE"), last.AsString());
    if (!VisitEditing())
        return;
    Field(*TableVisit, "LAST_EMP").SetAsString(QString());
}

// ---------------------------------------------------------------------------
// Closing

void TEMRForm::ButtonHelpClick()
{
    RefusePanel(QStringLiteral("Help"));
}

void TEMRForm::ButtonCloseClick()
{
    if (LeaveHook) {
        const std::function<bool()> hook = std::move(LeaveHook);
        LeaveHook = nullptr;
        hook();
        return;
    }
    if (CurrentPanel == PanelCheckInList || !IsNavButtonEnabled(0)) {
        close();
        return;
    }
    if (CurrentPanel == PanelCheckIn && !ValidateCheckIn())
        return;
    SpeedButtonCheckInClick();
}

void TEMRForm::LeaveForClose()
{
    if (CurrentPanel)
        SavePanel(CurrentPanel);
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
    m_patientLookup.reset();
    m_employeeLookup.reset();
    if (FileForm && !m_systemWasOpen)
        PracticeData().System->Close();
}

void TEMRForm::closeEvent(QCloseEvent *event)
{
    if (CurrentPanel == PanelMedInput) {
        TranslatedMessageDlg(QStringLiteral("You must either finish this prescription or cancel "
                                            "before closing \r\nthe EMR window."),
                             mtWarning, mbOK);
        event->ignore();
        return;
    }
    Timer1->stop();
    if (AuditVisit > 0)
        WriteAuditEntry(2);
    AuditPatient.clear();
    AuditVisit = 0;
    try {
        LeaveForClose();
    } catch (const EDatabaseError &error) {
        // What could not be saved is said; the window still lets its visit go.
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        if (TableVisit->Active() && VisitEditing())
            TableVisit->Cancel();
    }
    CloseTables();
    HideMDIChild(this, event);
    if (ReleaseOnClose)
        deleteLater();
}
