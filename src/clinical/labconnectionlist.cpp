/*
 * Shows the lab connections in a modal list and hands the chosen one to the connection editor or
 * the HL7 import. The list browses on a table cursor of its own, kept in step with the grid in
 * both directions. On closing, the shared LabConnection table is moved to the same record, and the
 * callers read the chosen code from there. The result passed to done tells them whether a row was
 * accepted, a new one is wanted or the list was cancelled.
 */
#include "clinical/labconnectionlist.h"

#include "clinical/editlabsource.h"
#include "clinical/importhl71.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/callback.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "framework/listclose.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

TLabConnectionList::TLabConnectionList(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LabConnectionList"));
    setWindowTitle(QStringLiteral("Import HL7 Labs"));
    TableConnection = new TTable(nullptr, this);
    TableConnection->setObjectName(QStringLiteral("TableConnection"));

    DBGrid1 = Named<TDBGrid>(this, "DBGrid1");
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnImport = NamedButton(this, "BitBtnImport", QStringLiteral("&Import"));
    BitBtnNew = NamedButton(this, "BitBtnNew", QStringLiteral("&New"));
    BitBtnEdit = NamedButton(this, "BitBtnEdit", QStringLiteral("&Edit"));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("&Delete"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnImport->hide();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *button :
         {BitBtnOK, BitBtnImport, BitBtnNew, BitBtnEdit, BitBtnDelete, BitBtnCancel})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(buttons);
    resize(460, 320);

    connect(BitBtnOK, &QPushButton::clicked, this, &TLabConnectionList::BitBtnOKClick);
    connect(BitBtnImport, &QPushButton::clicked, this, &TLabConnectionList::BitBtnOKClick);
    connect(BitBtnNew, &QPushButton::clicked, this, &TLabConnectionList::BitBtnNewClick);
    connect(BitBtnEdit, &QPushButton::clicked, this, &TLabConnectionList::BitBtnEditClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TLabConnectionList::BitBtnDeleteClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TLabConnectionList::BitBtnCancelClick);
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, &TLabConnectionList::BitBtnOKClick);

    // A separate cursor takes the shared table's settings, so browsing here does not move the
    // shared one before the list closes.
    CloneTableSettings(*TableConnection, *FileForm->LabConnection);
    TableConnection->Open();
    // A table without index definitions gets a temporary CODE index first, because the next step
    // selects an index by that name.
    if (TableConnection->IndexDefs().isEmpty())
        TableConnection->CreateTemporaryIndex({QStringLiteral("CODE"), QStringLiteral("CODE")});
    TableConnection->SetIndexName(QStringLiteral("CODE"));
    TableConnection->First();
    m_model = new TTableModel(TableConnection, {QStringLiteral("CODE"), QStringLiteral("DESC")},
                              this);
    m_model->SetColumnTitle(0, QStringLiteral("ID"));
    m_model->SetColumnTitle(1, QStringLiteral("Description"));
    DBGrid1->setModel(m_model);
    // The grid gets its selection model from setModel, so this connection has to come after it. It
    // carries a grid move to the table; the one below carries a table move back to the grid.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { m_link.MoveCursorToGrid(DBGrid1, m_model); });
    connect(TableConnection, &TTable::RecordChanged, this,
            [this] { m_link.SelectCurrentRow(DBGrid1, m_model); });
}

TLabConnectionList::~TLabConnectionList()
{
    // The table closes after the grid link is gone: its closing must not move the grid.
    TableConnection->disconnect(this);
}

// The window is destroyed on return, so the choice outlives it only as the result code and the
// shared table's position. The unnamed text argument has no effect.
int TLabConnectionList::Execute(const QString &, int flags)
{
    TLabConnectionList *list = nullptr;
    CreateLocalisedForm(list);
    std::unique_ptr<TLabConnectionList> owner(list);
    list->SetFlags(flags);
    return ExecModalDialog(*list);
}

namespace {

// Meaningful right after Execute, when closing the list has put the shared table on the chosen
// row.
QString ChosenCode()
{
    return FileForm->LabConnection->FieldByName(QStringLiteral("CODE")).AsString();
}

} // namespace

// Opens the editor at most once per call; the list does not come back afterwards.
void TLabConnectionList::KeepConnections()
{
    const int result = Execute(QString(), EditMode);
    if (result == PickAccepted)
        TEditLabSource::EditConnection(ChosenCode());
    else if (result == PickNewRecord)
        TEditLabSource::NewConnection();
}

void TLabConnectionList::ImportLabs()
{
    if (Execute(QString(), EditMode | ImportMode) == PickAccepted)
        TImportHL71::ImportConnection(ChosenCode());
}

void TLabConnectionList::SetFlags(int flags)
{
    m_flags = flags;
    const bool import = flags & ImportMode;
    // Kept from the menu or chosen for an order, it is the list of connections; only the
    // import run's list is about importing.
    setWindowTitle(TranslateText(import ? QStringLiteral("Import HL7 Labs")
                                        : QStringLiteral("Lab Connections")));
    // Import and OK run the same handler and take each other's place, so one of the two is shown.
    // The import list offers no changes to the connections.
    BitBtnImport->setVisible(import);
    BitBtnOK->setVisible(!import);
    for (QPushButton *button : {BitBtnNew, BitBtnEdit, BitBtnDelete})
        button->setVisible(!import);
}

void TLabConnectionList::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TLabConnectionList::FormShow()
{
    m_link.SelectCurrentRow(DBGrid1, m_model);
    SizeColumns();
}

// Before the window is visible the grid has no final width; FormShow does the first sizing.
void TLabConnectionList::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (isVisible())
        SizeColumns();
}

// The ID column gets a fifth of the width less the scroll bar and 3, the description the rest.
// With a width of 500 and a scroll bar of 17 that is 80 and 420. The lower limit of 0 keeps a very
// narrow grid from giving a negative width.
void TLabConnectionList::SizeColumns()
{
    const int scrollBar = DBGrid1->verticalScrollBar()->sizeHint().width();
    const int client = DBGrid1->viewport()->width();
    const int id = qRound(client / 5.0 - scrollBar - 3);
    DBGrid1->setColumnWidth(0, qMax(0, id));
    DBGrid1->setColumnWidth(1, qMax(0, client - id));
}

// On an empty list this does nothing and the window stays open, so an accepted result means there
// was a row to choose.
void TLabConnectionList::BitBtnOKClick()
{
    if (TableConnection->HasRecord())
        done(PickAccepted);
}

void TLabConnectionList::BitBtnNewClick()
{
    done(PickNewRecord);
}

void TLabConnectionList::BitBtnEditClick()
{
    if (m_flags & EditMode) {
        if (TableConnection->HasRecord())
            done(PickAccepted);
    } else {
        done(PickNewRecord);
    }
}

void TLabConnectionList::BitBtnDeleteClick()
{
    if (!TableConnection->HasRecord())
        return;
    // Only Yes deletes; No and Cancel both leave the row as it is.
    if (TranslatedMessageDlg(QStringLiteral("Delete connection?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        == mrYes)
        TableConnection->Delete();
}

void TLabConnectionList::BitBtnCancelClick()
{
    done(PickCancelled);
}

// The buttons end here, and so does Escape, because QDialog's reject calls done. FormClose comes
// before QDialog::done, so the shared table is in place when the modal call returns.
void TLabConnectionList::done(int result)
{
    CloseListOnce(m_closing, [this] { FormClose(); });
    QDialog::done(result);
}

// Sets EnterAsTab from the practice's TRAP_CR field and moves the shared table to the row this
// list stands on, opening it first if needed. This happens on Cancel too, so callers must go by
// the result before using the row.
void TLabConnectionList::FormClose()
{
    EnterAsTab = FileForm->Firm->FieldByName(QStringLiteral("TRAP_CR")).AsBoolean();
    TTable &shared = *FileForm->LabConnection;
    if (!shared.Active())
        shared.Open();
    shared.SetIndexName(QStringLiteral("CODE"));
    GotoRecordNumber(shared, TableConnection->RecNo());
}
