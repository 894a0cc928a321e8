/*
 * Lists the wait-list entries in a grid over the window's own clone of the table and lets the user
 * search, sort, edit, retire or select one. The table cursor and the grid's current row follow
 * each other through m_gridLink, and the notes box follows the table's record changes. FormCreate
 * must run before the buttons are of use, because it sets up and opens the clone. The detail
 * window reports back through the hidden EditHolder, which RefreshTable reads after reopening the
 * table.
 */
#include "schedule/waitlistform.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/dbgrid.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "schedule/waitlistdetailform.h"
#include "schedule/waitlistrules.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

std::function<void()> TWaitListForm::BeepHook;

// Builds the widgets and connections only; the table stays closed until FormCreate, so nothing
// here may read a record.
TWaitListForm::TWaitListForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WaitListForm"));
    setWindowTitle(QStringLiteral("Wait List"));
    Table1 = std::make_unique<TTable>();
    Table1->setObjectName(QStringLiteral("Table1"));

    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DataSource1 = new TTableModel(Table1.get(),
                                  {QStringLiteral("PATIENT"), QStringLiteral("NAME"),
                                   QStringLiteral("PRIORITY"), QStringLiteral("PHONE"),
                                   QStringLiteral("PROCEDURE"), QStringLiteral("TIME_STMP")},
                                  this);
    const QStringList titles{QStringLiteral("Patient"),   QStringLiteral("Name"),
                             QStringLiteral("Priority"),  QStringLiteral("Phone"),
                             QStringLiteral("Procedure"), QStringLiteral("Time Stamp")};
    for (int column = 0; column < titles.size(); ++column)
        DataSource1->SetColumnTitle(column, titles[column]);
    DBGrid1->setModel(DataSource1);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBMemo1 = Named<QPlainTextEdit>(this, "DBMemo1");
    DBMemo1->setReadOnly(true);
    EditSearch = Named<QLineEdit>(this, "EditSearch");
    BitBtnSearch = NamedButton(this, "BitBtnSearch", QStringLiteral("&Search"));
    BitBtnNext = NamedButton(this, "BitBtnNext", QStringLiteral("&Next"));
    ComboBoxSort = Named<QComboBox>(this, "ComboBoxSort");
    ComboBoxSort->addItems({QStringLiteral("Time Stamp"), QStringLiteral("Priority")});
    // The box starts blank because no order is chosen here; the index is first set when the user
    // picks an entry.
    ComboBoxSort->setCurrentIndex(-1);
    CheckBoxInactive = Named<QCheckBox>(this, "CheckBoxInactive");
    CheckBoxInactive->setText(QStringLiteral("Show Inactive"));
    BitBtnNew = NamedButton(this, "BitBtnNew", QStringLiteral("New..."));
    BitBtnDetail = NamedButton(this, "BitBtnDetail", QStringLiteral("Detail..."));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("Delete"));
    BitBtnSelect = NamedButton(this, "BitBtnSelect", QStringLiteral("Select"));
    BitBtnClose = NamedButton(this, "BitBtnClose", QStringLiteral("Close"));
    EditHolder = Named<QLineEdit>(this, "EditHolder");
    EditHolder->hide();

    auto *top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Search Name:"), this), 0, 0);
    top->addWidget(EditSearch, 0, 1);
    top->addWidget(BitBtnSearch, 0, 2);
    top->addWidget(BitBtnNext, 0, 3);
    top->addWidget(new QLabel(QStringLiteral("Sort By:"), this), 1, 0);
    top->addWidget(ComboBoxSort, 1, 1);
    top->addWidget(CheckBoxInactive, 1, 2, 1, 2);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button :
         {BitBtnNew, BitBtnDetail, BitBtnDelete, BitBtnSelect, BitBtnClose})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGrid1, 3);
    layout->addWidget(DBMemo1, 1);
    layout->addLayout(buttons);
    resize(640, 460);

    QHeaderView *header = DBGrid1->horizontalHeader();
    // The -1 leaves the Priority column at the header's default width, which still counts in the
    // sum below.
    const int widths[] = {90, 120, -1, 100, 80};
    int used = 0;
    for (int column = 0; column < 5; ++column) {
        if (widths[column] > 0)
            header->resizeSection(column, widths[column]);
        used += header->sectionSize(column);
    }
    const int scrollBar = DBGrid1->verticalScrollBar()->sizeHint().width();
    // The time stamp column takes what is left of the viewport, less room for the scroll bar, but
    // at least 140. With a viewport of 620, 490 used and a scroll bar of 16, only 110 is left, so
    // it gets 140.
    header->resizeSection(5, qMax(140, DBGrid1->viewport()->width() - used - scrollBar - 4));

    connect(BitBtnSearch, &QPushButton::clicked, this, &TWaitListForm::BitBtnSearchClick);
    connect(BitBtnNext, &QPushButton::clicked, this, &TWaitListForm::BitBtnNextClick);
    // activated, like clicked on the check box below, fires for user actions only, so setting
    // either control from code does not move the table.
    connect(ComboBoxSort, &QComboBox::activated, this, &TWaitListForm::ComboBoxSortChange);
    connect(CheckBoxInactive, &QCheckBox::clicked, this, &TWaitListForm::CheckBoxInactiveClick);
    connect(BitBtnNew, &QPushButton::clicked, this, &TWaitListForm::BitBtnNewClick);
    connect(BitBtnDetail, &QPushButton::clicked, this, &TWaitListForm::BitBtnDetailClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TWaitListForm::BitBtnDeleteClick);
    connect(BitBtnSelect, &QPushButton::clicked, this, &TWaitListForm::BitBtnSelectClick);
    connect(BitBtnClose, &QPushButton::clicked, this, &QWidget::close);
    // This has to come after setModel, which gives the view a new selection model; a connection
    // made earlier would watch the wrong one.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TWaitListForm::SyncTableToGrid);
    connect(Table1.get(), &TTable::RecordChanged, this, &TWaitListForm::SyncGridToTable);
    connect(Table1.get(), &TTable::RecordChanged, this, &TWaitListForm::ShowNotes);
    connect(DataSource1, &QAbstractItemModel::modelReset, this, &TWaitListForm::SyncGridToTable);
}

// Covers a window destroyed without a close event; after a normal close the table is already
// inactive. The exception must be swallowed, since one that leaves a destructor ends the program.
TWaitListForm::~TWaitListForm()
{
    try {
        if (Table1->Active())
            Table1->Close();
    } catch (const EDatabaseError &) {
        // The practice may be gone already.
    }
}

void TWaitListForm::FormCreate()
{
    // The clone takes its settings from the shared table first, so the filter set next is not
    // overwritten and is in force when the table opens.
    CloneTableSettings(*Table1, *PracticeData().WaitList);
    Table1->SetFilter(TWaitListRules::ActiveFilter());
    Table1->SetFiltered(true);
    Table1->Open();
    Table1->First();
}

// Runs after an editor has saved. The editor writes through its own clone, so this table is closed
// and reopened to pick the change up before the cursor looks for the saved entry.
void TWaitListForm::RefreshTable()
{
    try {
        Table1->Close();
        Table1->Open();
        // Blank or non-numeric text converts to 0, which falls through to the first row, as does
        // an entry that cannot be found.
        const qint64 recno = EditHolder->text().trimmed().toLongLong();
        if (recno > 0 && GotoRecordNumber(*Table1, recno)) {
            DBGrid1->setFocus();
        } else {
            Table1->First();
        }
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    // Runs after a failure too, so that the grid and notes show the state the table was left in.
    DataSource1->Reload();
    SyncGridToTable();
    ShowNotes();
}

// Shared by Search and Next. A miss shows no message: SearchName leaves the cursor on the last
// entry and the grid goes there.
void TWaitListForm::Search(bool fromNext)
{
    // The model is switched off while the cursor steps through the rows, so the grid need not
    // follow each step. The catch below makes sure a database error still reaches the line that
    // switches it on again.
    DataSource1->SetEnabled(false);
    try {
        TWaitListRules::SearchName(*Table1, EditSearch->text(), fromNext);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    DataSource1->SetEnabled(true);
    SyncGridToTable();
    DBGrid1->setFocus();
}

void TWaitListForm::BitBtnSearchClick()
{
    Search(false);
}

void TWaitListForm::BitBtnNextClick()
{
    Search(true);
}

void TWaitListForm::ComboBoxSortChange()
{
    // The record number is noted before the index changes, so the same entry stays current in the
    // new order. Without a current record, 0 sends the cursor to the first row.
    const qint64 recno = Table1->HasRecord() ? Table1->RecNo() : 0;
    Table1->SetIndexName(ComboBoxSort->currentIndex() == 1 ? QStringLiteral("PRIORITY")
                                                           : QStringLiteral("TIME_INDX"));
    if (recno > 0)
        GotoRecordNumber(*Table1, recno);
    else
        Table1->First();
    SyncGridToTable();
}

void TWaitListForm::CheckBoxInactiveClick()
{
    // Ticking the box turns the active filter off and clearing it turns it on again; the filter
    // text itself stays set.
    Table1->SetFiltered(!CheckBoxInactive->isChecked());
    Table1->First();
    SyncGridToTable();
}

// Opens a modeless editor for the given entry, or for a new one when the number is 0. The method
// returns at once, and the result arrives later through OnDone.
void TWaitListForm::OpenEditor(qint64 recordNumber)
{
    TWaitListDetailForm *editor = nullptr;
    try {
        CreateLocalisedForm(editor);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->EntryRecNo = recordNumber;
    // A target without a table: the record number goes into the edit.
    editor->CallBack.SetTarget([]() -> TTable * { return nullptr; }, QString(),
                               ControlRef(EditHolder));
    // The editor may outlive this window, so the callback holds a QPointer, which turns null when
    // the list is destroyed, instead of a plain this.
    QPointer<TWaitListForm> list(this);
    editor->CallBack.OnDone = [list] {
        if (list)
            list->RefreshTable();
    };
    // Editor tracks just the newest window; editors opened earlier stay open and still refresh the
    // list when they save.
    Editor = editor;
    editor->show();
}

void TWaitListForm::BitBtnNewClick()
{
    OpenEditor(0);
}

void TWaitListForm::BitBtnDetailClick()
{
    if (Table1->IsEmpty()) {
        Beep();
        return;
    }
    OpenEditor(Table1->RecNo());
}

// Keeps the row and only sets its PRIORITY to the inactive value. With the filter on the entry
// drops out of view; with Show Inactive ticked it stays listed.
void TWaitListForm::BitBtnDeleteClick()
{
    if (Table1->IsEmpty()) {
        Beep();
        return;
    }
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                             mbYes | mbNo | mbCancel) != mrYes)
        return;
    try {
        Table1->Edit();
        Table1->FieldByName(QStringLiteral("PRIORITY"))
            .SetAsString(TWaitListRules::InactivePriority());
        Table1->Post();
    } catch (const EDatabaseError &error) {
        // If Edit itself failed, the table is still browsing and there is nothing to undo. If a
        // later step failed, the pending edit must be cancelled or the table would stay in edit
        // state.
        if (Table1->State() != TDataSetState::Browse)
            Table1->Cancel();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    SyncGridToTable();
}

// On an empty list this just closes, without calling CallBack. The record number is read before
// close() because closeEvent closes the table.
void TWaitListForm::BitBtnSelectClick()
{
    if (!Table1->IsEmpty() && Table1->HasRecord())
        CallBack.Apply(QString::number(Table1->RecNo()));
    close();
}

void TWaitListForm::Beep()
{
    if (BeepHook)
        BeepHook();
    else
        QApplication::beep();
}

// Clears the box when the table is closed or has no current record. The Active test comes first
// because RefreshTable also calls this after a failed reopen.
void TWaitListForm::ShowNotes()
{
    const bool hasRow = Table1->Active() && Table1->HasRecord();
    DBMemo1->setPlainText(
        hasRow ? Table1->FieldByName(QStringLiteral("NOTES")).AsString() : QString());
}

// Closes the table as soon as the window closes, without waiting for the form to be deleted.
void TWaitListForm::closeEvent(QCloseEvent *event)
{
    if (Table1->Active())
        Table1->Close();
    QDialog::closeEvent(event);
}

// Table to grid: selects the row of the table's current record. SyncTableToGrid is the reverse,
// moving the cursor to the row the user picked.
void TWaitListForm::SyncGridToTable()
{
    m_gridLink.SelectCurrentRow(DBGrid1, DataSource1);
}

void TWaitListForm::SyncTableToGrid()
{
    m_gridLink.MoveCursorToGrid(DBGrid1, DataSource1);
}

// There is no catch here as there is in OpenEditor, so an exception from creating the form reaches
// the caller. The returned pointer dangles once the window has closed; a caller that keeps it
// needs a QPointer.
TWaitListForm *ShowWaitList()
{
    TWaitListForm *list = nullptr;
    CreateLocalisedForm(list);
    list->setAttribute(Qt::WA_DeleteOnClose);
    list->show();
    return list;
}
