/*
 * Shows a patient's visits in a grid, with the diagnosis, vitals and plan of the chosen visit
 * beside it and the patient's notes below, and opens further windows from its buttons. The visit
 * table belongs to the patient file and is shared with the check-in tab, so SyncGridToTable and
 * SyncTableToGrid keep grid and cursor in step, with m_syncing stopping one from setting off the
 * other. Both finish by having TableVisitAfterScroll refill the two memos. AttachPatient must run
 * before visits can appear, because it creates the model; LoadPage then sets the patient's range
 * and loads the notes.
 */
#include "emr/patientvisitspage.h"

#include "clinical/immunizationdue.h"
#include "clinical/immunizationhistoryform.h"
#include "data/accessrights.h"
#include "data/engine/decimal.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "emr/emrformprivate.h"
#include "emr/emrforms.h"
#include "emr/notetext.h"
#include "emr/patientcheckinpage.h"
#include "emr/patientnotespage.h"
#include "emr/patienttabrules.h"
#include "emr/printvisitform.h"
#include "emr/visitsummary.h"
#include "framework/dateroutines.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/stringgrid.h"
#include "patients/patientform.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

void ShowError(const QString &message)
{
    TranslatedMessageDlg(message, mtError, mbOK);
}

// View Past Visits.
constexpr int PastVisitsFeature = 58;
// Without these, notes tied to a visit are not listed, or only shown.
constexpr int ViewNotesFeature = 76;
constexpr int EditNotesFeature = 78;

bool VisitNote(TTable &notes)
{
    // A note belongs to a visit when its VISIT number is above zero; zero marks a note on the
    // patient in general.
    return EMRFormDetail::Field(notes, "VISIT").AsInteger() > 0;
}

// The grid's date, time and provider are worked out from the stored check-in date, time and
// provider code of each row: the table's calculated fields exist only for its current row.
class TVisitListModel : public TTableModel
{
public:
    // The column order matters: data() reads the date, time and provider as columns 0, 1 and 2.
    explicit TVisitListModel(TTable *visits, QObject *parent)
        : TTableModel(visits,
                      {QStringLiteral("DATE_IN"), QStringLiteral("TIME_IN"),
                       QStringLiteral("EMPLOYEE"), QStringLiteral("VISIT_TYPE")},
                      parent)
    {
    }

    // Replaces only the display text of the first three columns. VISIT_TYPE and the other roles go
    // to the base model, and the edit role is how this method itself gets at the stored values.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() || index.column() > 2)
            return TTableModel::data(index, role);
        if (index.column() == 2) {
            const QString code = TTableModel::data(index, Qt::EditRole).toString().trimmed();
            // A blank code gives an empty cell without opening the employee table.
            return code.isEmpty() ? QString() : NoteProviderName(Employees(), code);
        }
        // VisitListTime takes date and time together, so both are fetched whichever of the two
        // columns is being drawn.
        const TVisitListTime shown = VisitListTime(
            TTableModel::data(index.siblingAtColumn(0), Qt::EditRole).toDate(),
            TimeOf(TTableModel::data(index.siblingAtColumn(1), Qt::EditRole)));
        return index.column() == 0 ? shown.Date : shown.Time;
    }

private:
    // The stored time is a number field, read as hhmm.
    static int TimeOf(const QVariant &value)
    {
        // A TDecimal is unwrapped by hand, and other values go through toInt, which gives 0 when
        // it cannot convert. A stored 1430 comes back as the integer 1430, meaning 14:30.
        if (value.metaType() == QMetaType::fromType<TDecimal>())
            return int(value.value<TDecimal>().ToInteger());
        return value.toInt();
    }

    // Opens a cursor of the model's own on the first lookup, so painting the grid does not move
    // the shared Employee table. The member is mutable because data() is const.
    TTable &Employees() const
    {
        if (!m_employees.Active()) {
            CloneTableSettings(m_employees, *PracticeData().Employee);
            m_employees.SetIndexName(QStringLiteral("EMPLOYEE"));
            m_employees.Open();
        }
        return m_employees;
    }

    mutable TTable m_employees;
};

} // namespace

// Builds the widgets and the page's own table objects. The visit table and its model stay null
// until AttachPatient, and code that can run earlier tests for that.
TPatientVisitsPage::TPatientVisitsPage(TPatientForm *form) : TPatientPage(form), m_form(form)
{
    setObjectName(QStringLiteral("PatientVisitsPage"));
    TableVisit = nullptr;
    DSVisit = nullptr;
    TableImm = new TTable(nullptr, this);
    TableImm->setObjectName(QStringLiteral("TableImm"));
    TableNotesHistory = new TTable(nullptr, this);
    TableNotesHistory->setObjectName(QStringLiteral("TableNotesHistory"));
    // The filter is on only for an employee without the right to see visit notes.
    TableNotesHistory->OnFilterRecord = [](TTable &notes) { return !VisitNote(notes); };

    DBGridEMR = new TDBGrid(this);
    DBGridEMR->setObjectName(QStringLiteral("DBGridEMR"));
    DBGridEMR->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEMR->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEMR->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEMR->horizontalHeader()->setStretchLastSection(true);
    const auto memo = [this](const char *name) {
        auto *m = new QPlainTextEdit(this);
        m->setObjectName(QLatin1String(name));
        m->setReadOnly(true);
        return m;
    };
    MemoVisitDiagnosis = memo("MemoVisitDiagnosis");
    MemoVisitPlan = memo("MemoVisitPlan");
    DBGridPVNotes = new TStringGrid(0, 4, this);
    DBGridPVNotes->setObjectName(QStringLiteral("DBGridPVNotes"));
    DBGridPVNotes->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Time"),
                                              QStringLiteral("Provider"), QStringLiteral("Note")});
    DBGridPVNotes->setToolTip(
        TranslateText(QStringLiteral("Double click on note to view full text.")));
    DBGridPVNotes->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridPVNotes->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridPVNotes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridPVNotes->horizontalHeader()->setStretchLastSection(true);
    connect(DBGridPVNotes, &QTableWidget::cellDoubleClicked, this,
            &TPatientVisitsPage::DBGridPVNotesDblClick);
    // Moves the notes cursor to the chosen row through m_noteRecnos, so that a double click edits
    // the note that was clicked. The bounds test covers row -1, which Qt sends when no cell is
    // current.
    connect(DBGridPVNotes, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row >= 0 && row < m_noteRecnos.size() && TableNotesHistory->Active())
            TableNotesHistory->GotoRecord(m_noteRecnos.at(row));
    });
    const auto button = [this](const char *name, const char *caption) {
        auto *b = new QPushButton(TranslateText(QLatin1String(caption)), this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    BitBtnViewEMR = button("BitBtnViewEMR", "Visit &Detail...");
    BitBtnImm = button("BitBtnImm", "&Immunizations...");
    BitBtnProblems = button("BitBtnProblems", "&Medical History...");
    BitBtnLabs = button("BitBtnLabs", "Lab&s...");
    BitBtnVisitPrint = button("BitBtnVisitPrint", "&Print...");
    connect(BitBtnViewEMR, &QPushButton::clicked, this, &TPatientVisitsPage::BitBtnViewEMRClick);
    connect(BitBtnImm, &QPushButton::clicked, this, &TPatientVisitsPage::BitBtnImmClick);
    connect(BitBtnProblems, &QPushButton::clicked, this,
            &TPatientVisitsPage::BitBtnProblemsClick);
    connect(BitBtnLabs, &QPushButton::clicked, this, &TPatientVisitsPage::BitBtnLabsClick);
    connect(BitBtnVisitPrint, &QPushButton::clicked, this,
            &TPatientVisitsPage::BitBtnVisitPrintClick);
    // Double-clicking a visit does the same as the detail button, including its checks.
    connect(DBGridEMR, &QTableView::doubleClicked, this, &TPatientVisitsPage::BitBtnViewEMRClick);

    auto *memos = new QVBoxLayout;
    memos->addWidget(new QLabel(TranslateText(QStringLiteral("Chief Complaint/Diagnosis")), this));
    memos->addWidget(MemoVisitDiagnosis, 1);
    memos->addWidget(
        new QLabel(TranslateText(QStringLiteral("Problem Resolution / Plan")), this));
    memos->addWidget(MemoVisitPlan, 1);
    auto *body = new QHBoxLayout;
    body->addWidget(DBGridEMR, 1);
    body->addLayout(memos, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {BitBtnViewEMR, BitBtnImm, BitBtnProblems, BitBtnLabs, BitBtnVisitPrint})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(new QLabel(TranslateText(QStringLiteral("Note List")), this));
    layout->addWidget(DBGridPVNotes, 1);
    layout->addLayout(buttons);
}

TPatientVisitsPage::~TPatientVisitsPage() = default;

void TPatientVisitsPage::AttachPatient(TTable *patient)
{
    // A later call only swaps the patient table. The model and its connections are made once,
    // since connecting again would run the sync methods twice for each change.
    m_patient = patient;
    if (DSVisit)
        return;
    TableVisit = &PatientFileVisits(*m_form, false);
    DSVisit = new TVisitListModel(TableVisit, this);
    DSVisit->SetColumnTitle(0, QStringLiteral("Date"));
    DSVisit->SetColumnTitle(1, QStringLiteral("Time"));
    DSVisit->SetColumnTitle(2, QStringLiteral("Provider"));
    DSVisit->SetColumnTitle(3, QStringLiteral("Visit Type"));
    // The model goes in before the selection connection below, because setModel gives the view a
    // new selection model.
    DBGridEMR->setModel(DSVisit);
    connect(DBGridEMR->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TPatientVisitsPage::SyncTableToGrid);
    connect(TableVisit, &TTable::RecordChanged, this, &TPatientVisitsPage::SyncGridToTable);
    // A model reset wipes the view's selection, so the row under the table's cursor has to be
    // selected again.
    connect(DSVisit, &QAbstractItemModel::modelReset, this, &TPatientVisitsPage::SyncGridToTable);
}

// Returns an empty string when there is no patient record to read, so callers need no null test.
QString TPatientVisitsPage::PatientCode() const
{
    return m_patient && m_patient->Active() && m_patient->HasRecord()
               ? m_patient->FieldByName(QStringLiteral("CODE")).AsString().trimmed()
               : QString();
}

bool TPatientVisitsPage::HasVisit() const
{
    // TableVisit is null before AttachPatient and may be closed or empty after it; code that reads
    // the current visit asks here first.
    return TableVisit && TableVisit->Active() && TableVisit->HasRecord();
}

void TPatientVisitsPage::LoadPage()
{
    try {
        TTable &visit = PatientFileVisits(*m_form);
        // The table is shared, so it may arrive with another range or index. The old range is
        // lifted before the index changes, as range keys only make sense for the index they were
        // set on.
        visit.CancelRange();
        visit.Refresh();
        visit.SetIndexName(QStringLiteral("PATIENT"));
        const QString code = PatientCode();
        // Both bounds carry the same code, so only this patient's visits dated from 1001-01-01 to
        // 9999-12-31 remain.
        visit.SetRange({code, QDate(1001, 1, 1)}, {code, QDate(9999, 12, 31)});
        // Starts on the last visit in index order, which SyncGridToTable then selects.
        visit.Last();
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    // Called outright, and after an error too, so that selection and memos agree with wherever the
    // cursor ended up.
    SyncGridToTable();
    LoadNotes();
}

// Closes only the cursors this page owns; the shared visit table is left to the patient file. An
// unfinished note edit is cancelled, not saved.
void TPatientVisitsPage::PatientFormClosing()
{
    if (TableImm->Active())
        TableImm->Close();
    if (TableNotesHistory->Active()) {
        if (EMRFormDetail::Editing(*TableNotesHistory))
            TableNotesHistory->Cancel();
        TableNotesHistory->Close();
    }
    // m_employee is created by LoadNotes, so it is still null if the page was never loaded.
    if (m_employee && m_employee->Active())
        m_employee->Close();
}

// Opens the page's own cursors on notes and employees when needed, narrows the notes to the
// patient and fills the list. The cursors stay open between calls until PatientFormClosing.
void TPatientVisitsPage::LoadNotes()
{
    try {
        TTable &notes = *TableNotesHistory;
        if (!notes.Active()) {
            CloneTableSettings(notes, *PracticeData().NotesHistory);
            notes.Open();
        }
        // Created and set up once; after PatientFormClosing has closed it, a later load merely
        // opens it again.
        if (!m_employee) {
            m_employee = std::make_unique<TTable>();
            CloneTableSettings(*m_employee, *PracticeData().Employee);
            m_employee->SetIndexName(QStringLiteral("EMPLOYEE"));
        }
        if (!m_employee->Active())
            m_employee->Open();
        // KEY1 runs newest first within the patient.
        notes.SetIndexName(QStringLiteral("KEY1"));
        const QString code = PatientCode();
        // The index runs from new to old, so the latest date is the starting bound and the bare
        // code the end. A note from 2024 is therefore listed above one from 2023.
        notes.SetRange({code, QDate(9999, 12, 31)}, {code});
        // Without the viewing right the filter is switched on, and OnFilterRecord then lets
        // through only notes not tied to a visit.
        notes.SetFiltered(!HasClearance(ViewNotesFeature));
        notes.Refresh();
        notes.First();
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    LoadNotesGrid();
}

void TPatientVisitsPage::LoadNotesGrid()
{
    // Fills the grid and m_noteRecnos together, so row n of one matches entry n of the other. The
    // provider's name needs the employee cursor; if that is not open, the bare code is shown.
    EMRFormDetail::LoadTableRows(
        DBGridPVNotes, *TableNotesHistory, m_noteRecnos, [this](TTable &notes) {
            const QDate date = EMRFormDetail::Field(notes, "DATE").AsDate();
            const QString provider = EMRFormDetail::Text(notes, "PROVIDER").trimmed();
            return QStringList{
                date.isValid() ? DateToShortText(date) : QString(),
                NoteTimeText(int(EMRFormDetail::Field(notes, "TIME").AsInteger())),
                m_employee && m_employee->Active() ? NoteProviderName(*m_employee, provider)
                                                   : provider,
                PatientNoteListText(EMRFormDetail::Text(notes, "NOTES"))};
        });
}

void TPatientVisitsPage::DBGridPVNotesDblClick()
{
    // Works on the table's current record, which the grid's currentCellChanged handler has already
    // set.
    TTable &notes = *TableNotesHistory;
    if (!notes.Active() || !notes.HasRecord())
        return;
    // A visit note is changed only with the right the notes tab asks for; without it the
    // note is still shown.
    const bool readOnly = VisitNote(notes) && !HasClearance(EditNotesFeature);
    const TNoteEditResult result = EditNoteInDialog(this, notes, PatientCode(), readOnly);
    if (!result.Error.isEmpty())
        ShowError(result.Error);
    // The list is also rebuilt after an error, so it shows what the table now holds and not what
    // the user tried to save.
    if (result.Changed || !result.Error.isEmpty())
        LoadNotesGrid();
}

// Refills the memos for the visit under the cursor. The sync methods call it after moving, so it
// must not move the visit table itself.
void TPatientVisitsPage::TableVisitAfterScroll()
{
    // With no visit the memos are emptied, or the text of the previous visit would stay on screen.
    if (!HasVisit()) {
        MemoVisitDiagnosis->clear();
        MemoVisitPlan->clear();
        return;
    }
    TTable &visit = *TableVisit;
    // The cursors are local and go when the method returns. Their index choices therefore leave
    // TableNotesHistory on KEY1 and its place in the note list.
    TTable diagnoses;
    CloneTableSettings(diagnoses, *PracticeData().Diagnosis);
    diagnoses.SetIndexName(QStringLiteral("CODE"));
    diagnoses.Open();
    // One memo holds two texts: the diagnosis, a line break, then the vitals.
    MemoVisitDiagnosis->setPlainText(VisitDiagnosisText(visit, diagnoses) + QStringLiteral("\r\n")
                                     + VisitVitalsText(visit));
    TTable notes;
    CloneTableSettings(notes, *PracticeData().NotesHistory);
    notes.SetIndexName(QStringLiteral("VISIT"));
    notes.Open();
    MemoVisitPlan->setPlainText(VisitPlanText(visit, notes));
}

// Carries the table's position over to the grid, after a cursor move or a model reset.
void TPatientVisitsPage::SyncGridToTable()
{
    if (m_syncing || !DSVisit)
        return;
    // The check-in tab works on the same table; only the visits tab in front follows it.
    if (m_form->CurrentPage != m_form->TabSheetEMR)
        return;
    // selectRow fires currentRowChanged, which would call SyncTableToGrid and move the cursor that
    // is just being followed.
    m_syncing = true;
    const int row = DSVisit->CurrentRow();
    // A negative row means the model has no current record to show, so the selection is cleared.
    if (row >= 0)
        DBGridEMR->selectRow(row);
    else
        DBGridEMR->clearSelection();
    m_syncing = false;
    // Needed here because SyncTableToGrid returned early while the flag was set and did not
    // refresh the memos.
    TableVisitAfterScroll();
}

// The opposite direction: the user picks a row and the table follows. It does nothing when the
// grid has no current row, as after a reset.
void TPatientVisitsPage::SyncTableToGrid()
{
    if (m_syncing)
        return;
    const QModelIndex current = DBGridEMR->currentIndex();
    if (!current.isValid())
        return;
    // MoveCursorTo makes the table report a changed record; the flag makes SyncGridToTable ignore
    // that echo.
    m_syncing = true;
    try {
        DSVisit->MoveCursorTo(current.row());
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    // Placed after the catch, so a failed move does not leave the two sides cut off from each
    // other.
    m_syncing = false;
    TableVisitAfterScroll();
}

// Gate shared by the detail, labs and print buttons. It shows the reason itself, so a caller just
// returns on false. The missing visit is tested first, with the caller's own wording, and the
// clearance second.
bool TPatientVisitsPage::MayOpenVisit(const QString &emptyMessage)
{
    if (!HasVisit()) {
        ShowError(emptyMessage);
        return false;
    }
    if (!HasClearance(PastVisitsFeature)) {
        ShowError(QStringLiteral("No password clearance."));
        return false;
    }
    return true;
}

void TPatientVisitsPage::BitBtnViewEMRClick()
{
    if (!MayOpenVisit(QStringLiteral("No records on file to view.")))
        return;
    // Override cursors form a stack in Qt, so this call must be matched by one restore on each way
    // out.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        OpenEMRForVisitRecord(TableVisit->RecNo());
    } catch (const EDatabaseError &error) {
        // Restored before the message, or the error box would appear under a wait cursor.
        QApplication::restoreOverrideCursor();
        ShowError(error.Message());
        return;
    }
    QApplication::restoreOverrideCursor();
}

void TPatientVisitsPage::BitBtnLabsClick()
{
    if (!MayOpenVisit(QStringLiteral("No records on file to view.")))
        return;
    // Passes the patient code as well as the visit's record number, unlike the detail button,
    // which needs only the record.
    OpenEMRForLabs(PatientCode(), TableVisit->RecNo());
}

void TPatientVisitsPage::BitBtnProblemsClick()
{
    // A patient without visits can be opened too; record number 0 then stands for no visit.
    OpenEMRForPatient(PatientCode(), HasVisit() ? TableVisit->RecNo() : 0);
}

void TPatientVisitsPage::BitBtnVisitPrintClick()
{
    if (!MayOpenVisit(QStringLiteral("No records on file to print.")))
        return;
    TTable &visit = *TableVisit;
    // The print form gets the visit's VISIT number, not the table record number the other buttons
    // hand over.
    OpenPrintVisitForm(visit.FieldByName(QStringLiteral("VISIT")).AsInteger(),
                       visit.FieldByName(QStringLiteral("PATIENT")).AsString(),
                       DateToShortText(visit.FieldByName(QStringLiteral("DATE_IN")).AsDate()));
}

// Brings the due immunizations up to date for the patient, then shows the history in a modal
// window on TableImm.
void TPatientVisitsPage::BitBtnImmClick()
{
    if (!m_patient || !m_patient->HasRecord())
        return;
    const QString code = PatientCode();
    try {
        if (!TableImm->Active()) {
            CloneTableSettings(*TableImm, *PracticeData().Immunization);
            TableImm->Open();
        }
        // Runs on the freshly opened table, before the range below limits what the cursor can
        // reach.
        ComputeImmunizationsDue(*m_patient, *TableImm);
        TableImm->SetIndexName(QStringLiteral("PATIENT2"));
        // The second key part is fixed at "1", and the third runs from its lowest value up to
        // "zzz".
        TableImm->SetRange({code, QStringLiteral("1")},
                           {code, QStringLiteral("1"), QStringLiteral("zzz")});
        TableImm->First();
        TImmunizationHistoryForm *history = nullptr;
        CreateLocalisedForm(history);
        history->ImmunizationTable = TableImm;
        history->PatientCode = code;
        // The form only borrows TableImm. Because the dialog is modal, the table stays open and in
        // range until the user has finished.
        ExecModalDialog(*history);
        DiscardWindow(history);
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    // Reached after success and after an error, so the next click opens the table anew without the
    // old range.
    TableImm->Close();
}
