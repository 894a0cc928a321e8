/*
 * Shows the recalls of the patient in the attached table, with the note of the current one below
 * the grid, and opens the recall form for new or existing entries. LoadPage narrows the page's own
 * recall table to that patient; from then on the table cursor and the grid selection follow each
 * other through two sync methods that share the m_syncing flag. Both end in ShowCurrent, which
 * brings the note and the Edit button in line with the cursor.
 */
#include "patients/patientrecallpage.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/dateroutines.h"
#include "framework/dbgrid.h"
#include "framework/formregistry.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "patients/recallform.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPatientRecallPage::TPatientRecallPage(QWidget *parent) : TPatientPage(parent)
{
    setObjectName(QStringLiteral("PatientRecallPage"));
    TableRecall = new TTable(nullptr, this);
    TableRecall->setObjectName(QStringLiteral("TableRecall"));
    DSRecall = new TTableModel(TableRecall,
                               {QStringLiteral("DATE"), QStringLiteral("EMPLOYEE"),
                                QStringLiteral("PROCEDURE"), QStringLiteral("DESC")},
                               this);
    DSRecall->SetColumnTitle(0, QStringLiteral("Date"));
    DSRecall->SetColumnTitle(1, QStringLiteral("Employee"));
    DSRecall->SetColumnTitle(2, QStringLiteral("Procedure"));
    DSRecall->SetColumnTitle(3, QStringLiteral("Description"));
    DBGridRecall = new TDBGrid(this);
    DBGridRecall->setObjectName(QStringLiteral("DBGridRecall"));
    DBGridRecall->setModel(DSRecall);
    DBGridRecall->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridRecall->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridRecall->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridRecall->horizontalHeader()->setStretchLastSection(true);
    CheckBoxPastDates = new QCheckBox(QStringLiteral("&Include Past Dates"), this);
    CheckBoxPastDates->setObjectName(QStringLiteral("CheckBoxPastDates"));
    DBMemoRecallNote = new QPlainTextEdit(this);
    DBMemoRecallNote->setObjectName(QStringLiteral("DBMemoRecallNote"));
    DBMemoRecallNote->setReadOnly(true);
    BitBtnNewRecall = new QPushButton(QStringLiteral("&New"), this);
    BitBtnNewRecall->setObjectName(QStringLiteral("BitBtnNewRecall"));
    BitBtnEditRecall = new QPushButton(QStringLiteral("E&dit"), this);
    BitBtnEditRecall->setObjectName(QStringLiteral("BitBtnEditRecall"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CheckBoxPastDates);
    buttons->addStretch();
    buttons->addWidget(BitBtnNewRecall);
    buttons->addWidget(BitBtnEditRecall);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DBGridRecall, 3);
    layout->addWidget(new QLabel(QStringLiteral("Item Note:"), this));
    layout->addWidget(DBMemoRecallNote, 1);
    layout->addLayout(buttons);

    connect(CheckBoxPastDates, &QCheckBox::clicked, this, &TPatientRecallPage::LoadPage);
    connect(BitBtnNewRecall, &QPushButton::clicked, this,
            &TPatientRecallPage::BitBtnNewRecallClick);
    connect(BitBtnEditRecall, &QPushButton::clicked, this,
            &TPatientRecallPage::BitBtnEditRecallClick);
    connect(DBGridRecall, &QTableView::doubleClicked, this,
            &TPatientRecallPage::BitBtnEditRecallClick);
    // This must come after setModel, which gives the view a new selection model; a connection made
    // earlier would stay on the old one.
    connect(DBGridRecall->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TPatientRecallPage::SyncTableToGrid);
    connect(TableRecall, &TTable::RecordChanged, this, &TPatientRecallPage::SyncGridToTable);
    // A model reset drops the view's selection, so the row of the table's cursor is selected
    // again.
    connect(DSRecall, &QAbstractItemModel::modelReset, this, &TPatientRecallPage::SyncGridToTable);
}

TPatientRecallPage::~TPatientRecallPage() = default;

// Only keeps the pointer. The code is read from the table again at each LoadPage, so the list
// changes only when that is called.
void TPatientRecallPage::AttachPatient(TTable *patient)
{
    m_patient = patient;
}

// Gives an empty string when no table is attached, it is closed or it has no record.
QString TPatientRecallPage::PatientCode() const
{
    if (!m_patient || !m_patient->Active() || !m_patient->HasRecord())
        return {};
    return m_patient->FieldByName(QStringLiteral("CODE")).AsString().trimmed();
}

void TPatientRecallPage::LoadPage()
{
    if (!FileForm)
        return;
    try {
        // The table is opened on the first load and then reused, with the PATIENT index that the
        // range below relies on.
        if (!TableRecall->Active()) {
            CloneTableSettings(*TableRecall, *FileForm->Recall);
            TableRecall->SetIndexName(QStringLiteral("PATIENT"));
            TableRecall->Open();
        }
        TableRecall->CancelRange();
        TableRecall->Refresh();
        const QString code = PatientCode();
        // The range runs over patient code, then date. Unchecked, it goes from {code, today} to
        // {code, 9999-12-31}, so a recall dated yesterday is left out and one dated today stays
        // in. Checked, the start key is the code alone, which lets in the earlier dates too.
        QVariantList start{code};
        if (!CheckBoxPastDates->isChecked())
            start << Today();
        TableRecall->SetRange(start, {code, QDate(9999, 12, 31)});
        TableRecall->First();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    // Runs after a failed load as well, so the note and the Edit button match the state the table
    // was left in.
    ShowCurrent();
}

void TPatientRecallPage::ShowCurrent()
{
    const bool hasRow = TableRecall->Active() && TableRecall->HasRecord();
    BitBtnEditRecall->setEnabled(hasRow);
    // Without a row the note is emptied, so the text of the previous recall does not linger.
    DBMemoRecallNote->setPlainText(
        hasRow ? TableRecall->FieldByName(QStringLiteral("NOTES")).AsString() : QString());
}

void TPatientRecallPage::SyncGridToTable()
{
    if (m_syncing)
        return;
    // selectRow changes the grid's current row, which calls SyncTableToGrid; the flag makes that
    // call return at once instead of moving the cursor again.
    m_syncing = true;
    const int row = DSRecall->CurrentRow();
    if (row >= 0)
        DBGridRecall->selectRow(row);
    else
        DBGridRecall->clearSelection();
    m_syncing = false;
    ShowCurrent();
}

void TPatientRecallPage::SyncTableToGrid()
{
    if (m_syncing)
        return;
    const QModelIndex current = DBGridRecall->currentIndex();
    if (!current.isValid())
        return;
    m_syncing = true;
    // Catching the database error here lets the flag below be cleared; left set, it would block
    // both sync directions.
    try {
        DSRecall->MoveCursorTo(current.row());
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    m_syncing = false;
    // Needed here because SyncGridToTable returns early while the flag is set and so skips its own
    // ShowCurrent.
    ShowCurrent();
}

void TPatientRecallPage::BitBtnNewRecallClick()
{
    if (!m_patient || !m_patient->HasRecord())
        return;
    OpenNewRecall(*m_patient, DefaultProvider);
}

void TPatientRecallPage::BitBtnEditRecallClick()
{
    // A double click on the grid also lands here, whatever the state of the Edit button, so the
    // row is checked again.
    if (!TableRecall->Active() || !TableRecall->HasRecord())
        return;
    OpenRecallRecord(TableRecall->RecNo());
}
