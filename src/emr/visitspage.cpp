/*
 * Shows a patient's visits in a grid beside two memos that sum up the selected one. AttachPatient
 * puts a model over the patient file's visit table, and LoadPage narrows that table to the patient
 * and goes to the last row. Grid selection and table cursor follow each other through
 * SyncTableToGrid and SyncGridToTable, which share the m_syncing flag and finish by refilling the
 * memos. The buttons act on the record the table stands on, so that cursor is the page's real
 * selection.
 */
#include "emr/visitspage.h"

#include "clinical/immunizationdue.h"
#include "clinical/immunizationhistoryform.h"
#include "data/accessrights.h"
#include "data/engine/decimal.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "emr/checkinpage.h"
#include "emr/emrforms.h"
#include "emr/notetext.h"
#include "emr/printvisitform.h"
#include "emr/visitsummary.h"
#include "framework/dateroutines.h"
#include "framework/dbgrid.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "patients/patientform.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

void ShowError(const QString &message)
{
    TranslatedMessageDlg(message, mtError, mbOK);
}

// View Past Visits.
constexpr int PastVisitsFeature = 58;

// The grid's date, time and provider are worked out from the stored check-in date, time and
// provider code of each row: the table's calculated fields exist only for its current row.
class TVisitListModel : public TTableModel
{
public:
    // The order of the fields matters: data() addresses them by column number, 0 for the date, 1
    // for the time and 2 for the provider code.
    explicit TVisitListModel(TTable *visits, QObject *parent)
        : TTableModel(visits,
                      {QStringLiteral("DATE_IN"), QStringLiteral("TIME_IN"),
                       QStringLiteral("EMPLOYEE"), QStringLiteral("VISIT_TYPE")},
                      parent)
    {
    }

    // Date and time are worked out together from both stored values, whichever column is asked
    // for, so a row with an unusable time shows a blank date as well. Visit type and roles other
    // than display go straight to the base class.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() || index.column() > 2)
            return TTableModel::data(index, role);
        if (index.column() == 2) {
            const QString code = TTableModel::data(index, Qt::EditRole).toString().trimmed();
            return code.isEmpty() ? QString() : NoteProviderName(Employees(), code);
        }
        const TVisitListTime shown = VisitListTime(
            TTableModel::data(index.siblingAtColumn(0), Qt::EditRole).toDate(),
            TimeOf(TTableModel::data(index.siblingAtColumn(1), Qt::EditRole)));
        return index.column() == 0 ? shown.Date : shown.Time;
    }

private:
    // The stored time is a number field, read as hhmm.
    static int TimeOf(const QVariant &value)
    {
        // A TDecimal is unwrapped by its type; other values take QVariant's own conversion, which
        // yields 0 when it fails, and VisitListTime shows 0 as blank.
        if (value.metaType() == QMetaType::fromType<TDecimal>())
            return int(value.value<TDecimal>().ToInteger());
        return value.toInt();
    }

    // Opened at the first provider name needed and kept for later rows. It is a cursor of the
    // model's own, so looking up names while painting does not move the shared Employee table; it
    // is mutable because data() is const.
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

TPatientVisitsPage::TPatientVisitsPage(TPatientForm *form) : TPatientPage(form), m_form(form)
{
    setObjectName(QStringLiteral("PatientVisitsPage"));
    // Both stay null until AttachPatient; HasVisit and SyncGridToTable test for that, so they may
    // be called earlier.
    TableVisit = nullptr;
    DSVisit = nullptr;
    TableImm = new TTable(nullptr, this);
    TableImm->setObjectName(QStringLiteral("TableImm"));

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
    layout->addLayout(buttons);
}

TPatientVisitsPage::~TPatientVisitsPage() = default;

// May be called again for another patient table: m_patient is replaced each time, while the model
// and its connections are made once. DSVisit doubles as the mark that this was done; without the
// early return each call would connect the signals again.
void TPatientVisitsPage::AttachPatient(TTable *patient)
{
    m_patient = patient;
    if (DSVisit)
        return;
    TableVisit = &PatientFileVisits(*m_form, false);
    DSVisit = new TVisitListModel(TableVisit, this);
    DSVisit->SetColumnTitle(0, QStringLiteral("Date"));
    DSVisit->SetColumnTitle(1, QStringLiteral("Time"));
    DSVisit->SetColumnTitle(2, QStringLiteral("Provider"));
    DSVisit->SetColumnTitle(3, QStringLiteral("Visit Type"));
    DBGridEMR->setModel(DSVisit);
    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would not reach it.
    connect(DBGridEMR->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TPatientVisitsPage::SyncTableToGrid);
    connect(TableVisit, &TTable::RecordChanged, this, &TPatientVisitsPage::SyncGridToTable);
    // A model reset clears the view's selection, so the row is selected again from the table's
    // position.
    connect(DSVisit, &QAbstractItemModel::modelReset, this, &TPatientVisitsPage::SyncGridToTable);
}

// The trimmed code of the current patient, or an empty string when the table is gone, closed or
// without a record. m_patient is a QPointer, so a destroyed table reads as null here.
QString TPatientVisitsPage::PatientCode() const
{
    return m_patient && m_patient->Active() && m_patient->HasRecord()
               ? m_patient->FieldByName(QStringLiteral("CODE")).AsString().trimmed()
               : QString();
}

bool TPatientVisitsPage::HasVisit() const
{
    return TableVisit && TableVisit->Active() && TableVisit->HasRecord();
}

void TPatientVisitsPage::LoadPage()
{
    try {
        TTable &visit = PatientFileVisits(*m_form);
        visit.CancelRange();
        visit.Refresh();
        // The index is chosen before the range because the range's keys follow its fields: patient
        // code, then date.
        visit.SetIndexName(QStringLiteral("PATIENT"));
        const QString code = PatientCode();
        // The bounds take in each date from 1001-01-01 to 9999-12-31, so the range selects by
        // patient alone while the rows stay in date order.
        visit.SetRange({code, QDate(1001, 1, 1)}, {code, QDate(9999, 12, 31)});
        // The newest visit is the one selected when the page opens.
        visit.Last();
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    // Stands outside the try, so the grid and memos are brought in line with the table even after
    // a failed load.
    SyncGridToTable();
}

// BitBtnImmClick closes TableImm itself on its way out; this covers a table still open when the
// patient form goes.
void TPatientVisitsPage::PatientFormClosing()
{
    if (TableImm->Active())
        TableImm->Close();
}

void TPatientVisitsPage::TableVisitAfterScroll()
{
    if (!HasVisit()) {
        MemoVisitDiagnosis->clear();
        MemoVisitPlan->clear();
        return;
    }
    TTable &visit = *TableVisit;
    // Both lookup tables are local cursors with an index of their own, because the summary
    // functions move them or set a range; the practice's shared tables keep their place.
    TTable diagnoses;
    CloneTableSettings(diagnoses, *PracticeData().Diagnosis);
    diagnoses.SetIndexName(QStringLiteral("CODE"));
    diagnoses.Open();
    MemoVisitDiagnosis->setPlainText(VisitDiagnosisText(visit, diagnoses) + QStringLiteral("\r\n")
                                     + VisitVitalsText(visit));
    TTable notes;
    CloneTableSettings(notes, *PracticeData().NotesHistory);
    notes.SetIndexName(QStringLiteral("VISIT"));
    notes.Open();
    MemoVisitPlan->setPlainText(VisitPlanText(visit, notes));
}

void TPatientVisitsPage::SyncGridToTable()
{
    // The flag stops the echo: selectRow below changes the grid's current row, which calls
    // SyncTableToGrid, and that would move the table in turn.
    if (m_syncing || !DSVisit)
        return;
    // The check-in tab works on the same table; only the visits tab in front follows it.
    if (m_form->CurrentPage != m_form->TabSheetEMR)
        return;
    m_syncing = true;
    const int row = DSVisit->CurrentRow();
    // A negative row means the table stands on no listed visit, so the selection is cleared rather
    // than left on an old row.
    if (row >= 0)
        DBGridEMR->selectRow(row);
    else
        DBGridEMR->clearSelection();
    m_syncing = false;
    TableVisitAfterScroll();
}

// The other direction: a row picked in the grid moves the table. An invalid index, as after a
// reset, leaves the table where it is.
void TPatientVisitsPage::SyncTableToGrid()
{
    if (m_syncing)
        return;
    const QModelIndex current = DBGridEMR->currentIndex();
    if (!current.isValid())
        return;
    m_syncing = true;
    try {
        DSVisit->MoveCursorTo(current.row());
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    m_syncing = false;
    // Runs after a failed move too, so the memos describe the record the table really stands on,
    // not the row that was clicked.
    TableVisitAfterScroll();
}

// Looks for a visit before checking clearance, so an empty list is reported as such to a user
// without the right too. It shows the message itself; callers just return on false.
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
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        OpenEMRForVisitRecord(TableVisit->RecNo());
    } catch (const EDatabaseError &error) {
        // Override cursors are stacked, so each set needs one restore. Here it comes before the
        // message, which would otherwise appear under the wait cursor.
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
    OpenEMRForLabs(PatientCode(), TableVisit->RecNo());
}

// Works without a visit, so it does not go through MayOpenVisit; with none listed it passes 0 as
// the record number.
void TPatientVisitsPage::BitBtnProblemsClick()
{
    OpenEMRForPatient(PatientCode(), HasVisit() ? TableVisit->RecNo() : 0);
}

void TPatientVisitsPage::BitBtnVisitPrintClick()
{
    if (!MayOpenVisit(QStringLiteral("No records on file to print.")))
        return;
    TTable &visit = *TableVisit;
    OpenPrintVisitForm(visit.FieldByName(QStringLiteral("VISIT")).AsInteger(),
                       visit.FieldByName(QStringLiteral("PATIENT")).AsString(),
                       DateToShortText(visit.FieldByName(QStringLiteral("DATE_IN")).AsDate()));
}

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
        // Works on the same cursor as the history, so the index and range the history needs are
        // set after it.
        ComputeImmunizationsDue(*m_patient, *TableImm);
        TableImm->SetIndexName(QStringLiteral("PATIENT2"));
        // The upper bound has one key part more than the lower: the range holds this patient's
        // rows whose second key part is "1" and whose third sorts no higher than "zzz".
        TableImm->SetRange({code, QStringLiteral("1")},
                           {code, QStringLiteral("1"), QStringLiteral("zzz")});
        TableImm->First();
        TImmunizationHistoryForm *history = nullptr;
        CreateLocalisedForm(history);
        // The table and code are handed over before exec, which returns once the history is
        // closed. The form works on TableImm itself, so the table has to stay open until then.
        history->ImmunizationTable = TableImm;
        history->PatientCode = code;
        history->exec();
        DiscardWindow(history);
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    // Reached after success and after a database error alike, so the next click clones the
    // settings and opens the table afresh.
    TableImm->Close();
}
