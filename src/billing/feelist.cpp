/*
 * Lets the user search, sort and pick a fee schedule directly on the shared FeeSchedule table, so
 * moving in the grid moves the data module's own cursor. FormShow enables the grid and restores
 * the employee's sort order; each way of ending passes through done, where FormClose tidies the
 * table but returns to the chosen record. PickFeeSchedule relies on that: it reads FEE_CODE from
 * the table after the dialog has closed. New and Delete open their own dialogs and reload the grid
 * when these report a change.
 */
#include "billing/feelist.h"

#include "billing/deletefeescheduleform.h"
#include "billing/feeform.h"
#include "billing/feeschedulejobs.h"
#include "billing/tablefields.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/formkeys.h"
#include "framework/listclose.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Employee setting that holds the index of the sort box: read in FormShow, written in FormClose.
const QString SortSetting = QStringLiteral("LIST2");

} // namespace

TFeeList::TFeeList(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FeeList"));
    setWindowTitle(TranslateText(QStringLiteral("Fee Schedule List")));
    TTable &schedules = *PracticeData().FeeSchedule;

    ButtonFind = NamedButton(this, "ButtonFind", QStringLiteral("&Find:"));
    EditFind = new QLineEdit(this);
    EditFind->setObjectName(QStringLiteral("EditFind"));
    ButtonSort = NamedButton(this, "ButtonSort", QStringLiteral("&Sort by:"));
    ComboBoxSort = new QComboBox(this);
    ComboBoxSort->setObjectName(QStringLiteral("ComboBoxSort"));
    ComboBoxSort->addItems({TranslateText(QStringLiteral("Fee Code")),
                            TranslateText(QStringLiteral("Description"))});
    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DSFee = new TTableModel(&schedules, {QStringLiteral("FEE_CODE"), QStringLiteral("DESC")}, this);
    DSFee->setObjectName(QStringLiteral("DSFee"));
    DSFee->SetColumnTitle(0, TranslateText(QStringLiteral("Code")));
    DSFee->SetColumnTitle(1, TranslateText(QStringLiteral("Description")));
    // The model stays disabled until FormShow, and FormClose disables it again, so the grid is
    // tied to the shared table only while the list is in use.
    DSFee->SetEnabled(false);
    DBGrid1->setModel(DSFee);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    BitBtnNew = NamedButton(this, "BitBtnNew", QStringLiteral("&New"));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("&Delete"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));

    auto *top = new QHBoxLayout;
    top->addWidget(ButtonFind);
    top->addWidget(EditFind, 1);
    top->addWidget(ButtonSort);
    top->addWidget(ComboBoxSort);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(BitBtnNew);
    bottom->addWidget(BitBtnDelete);
    bottom->addStretch();
    bottom->addWidget(BitBtnOK);
    bottom->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(bottom);
    resize(420, 380);

    connect(BitBtnOK, &QPushButton::clicked, this, &TFeeList::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TFeeList::BitBtnCancelClick);
    connect(BitBtnNew, &QPushButton::clicked, this, &TFeeList::BitBtnNewClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TFeeList::BitBtnDeleteClick);
    connect(ButtonFind, &QPushButton::clicked, EditFind, [this] { EditFind->setFocus(); });
    connect(ButtonSort, &QPushButton::clicked, ComboBoxSort, [this] { ComboBoxSort->setFocus(); });
    connect(EditFind, &QLineEdit::textChanged, this, &TFeeList::EditFindChange);
    // The activated signal comes only from a choice by the user, so SelectSortOrder can set the
    // box from code without starting ComboBoxSortChange.
    connect(ComboBoxSort, &QComboBox::activated, this, &TFeeList::ComboBoxSortChange);
    connect(DBGrid1, &QTableView::doubleClicked, this, &TFeeList::BitBtnOKClick);
    // Grid and table follow each other: a new current row moves the table's cursor, and a cursor
    // moved by a search or a lookup selects its row. Both directions go through the one
    // m_gridLink.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { m_gridLink.MoveCursorToGrid(DBGrid1, DSFee); });
    connect(&schedules, &TTable::RecordChanged, this,
            [this] { m_gridLink.SelectCurrentRow(DBGrid1, DSFee); });
    // A model reset clears the view's current row, so the row of the table's record has to be
    // selected again.
    connect(DSFee, &QAbstractItemModel::modelReset, this,
            [this] { m_gridLink.SelectCurrentRow(DBGrid1, DSFee); });
    EditFind->installEventFilter(this);
    DBGrid1->installEventFilter(this);
}

// FormClose isn't called here because done runs it before the modal loop ends; on return the table
// is already tidied and ResultCode is final.
int TFeeList::ShowModal()
{
    FormShow();
    ExecModalDialog(*this);
    return ResultCode;
}

void TFeeList::HideEditButtons()
{
    BitBtnNew->hide();
    BitBtnDelete->hide();
}

void TFeeList::FormShow()
{
    // EnterAsTab is shared beyond this window. It is off while the list is open, and the old value
    // is kept as the fallback for FormClose.
    m_savedEnterAsTab = EnterAsTab;
    EnterAsTab = false;
    DSFee->SetEnabled(true);
    ResultCode = 0;
    // Any stored value other than SortByDescription falls back to code order, so a setting of 7
    // selects index 0 in the box.
    SelectSortOrder(GetEmployeeListSetting(SortSetting) == SortByDescription ? SortByDescription
                                                                              : SortByCode);
    {
        // With signals on, clearing leftover text would run EditFindChange and move the shared
        // cursor by a search for an empty key.
        const QSignalBlocker blocker(EditFind);
        EditFind->clear();
    }
    EditFind->setFocus();
}

// OK, Cancel and the dialog's own reject all arrive here, so the clean-up needs no call in the
// button handlers. It runs before QDialog::done ends the modal loop, and m_closing carries the
// state for CloseListOnce.
void TFeeList::done(int result)
{
    CloseListOnce(m_closing, [this] { FormClose(); });
    QDialog::done(result);
}

void TFeeList::FormClose()
{
    TFileForm &data = PracticeData();
    TTable &schedules = *data.FeeSchedule;
    // The record number is taken before the range and the index change, because the picked record
    // must be current again for the caller. Zero stands for an empty table and skips the return to
    // it.
    const qint64 recno = schedules.HasRecord() ? schedules.RecNo() : 0;
    if (schedules.HasRange())
        schedules.CancelRange();
    // isHidden tells whether HideEditButtons was called, whatever the visibility of the dialog
    // itself. A list opened only for picking leaves the table in the order last chosen.
    if (!BitBtnNew->isHidden())
        schedules.SetIndexName(QStringLiteral("CODE"));
    if (recno > 0)
        GotoRecordNumber(schedules, recno);
    DSFee->SetEnabled(false);
    // The firm's TRAP_CR decides how Enter behaves from here on; the value saved in FormShow
    // counts only when the table has no such field.
    const TField trapCr = data.Firm->FindField(QStringLiteral("TRAP_CR"));
    EnterAsTab = trapCr.IsValid() ? trapCr.AsBoolean() : m_savedEnterAsTab;
    SetEmployeeListSetting(SortSetting, ComboBoxSort->currentIndex());
}

// With no current record there is nothing to pick, and the list stays open.
void TFeeList::BitBtnOKClick()
{
    if (!PracticeData().FeeSchedule->HasRecord())
        return;
    ResultCode = ResultPicked;
    done(QDialog::Accepted);
}

void TFeeList::BitBtnCancelClick()
{
    ResultCode = 0;
    done(QDialog::Rejected);
}

void TFeeList::BitBtnNewClick()
{
    QString code;
    if (OpenCreateFeeSchedule(this, code)) {
        Reload();
        TTable &schedules = *PracticeData().FeeSchedule;
        // The new code can only be looked up under the CODE index, while the list may be sorted by
        // description. The record number carries the find across the switch back to the user's
        // order, and the cursor is then put on the new schedule.
        const QString index = schedules.IndexName();
        schedules.SetIndexName(QStringLiteral("CODE"));
        const bool found = schedules.FindKey({code});
        const qint64 recno = found ? schedules.RecNo() : 0;
        schedules.SetIndexName(index);
        if (found)
            GotoRecordNumber(schedules, recno);
    }
}

void TFeeList::BitBtnDeleteClick()
{
    TTable &schedules = *PracticeData().FeeSchedule;
    if (!schedules.HasRecord())
        return;
    if (OpenDeleteFeeSchedule(this, billing::Text(schedules, "FEE_CODE")))
        Reload();
}

// The table is refreshed before the model, so the grid rereads rows that already include the
// change.
void TFeeList::Reload()
{
    billing::RefreshShared(*PracticeData().FeeSchedule);
    DSFee->Reload();
}

// Sets the box and the table's index together, so the order shown and the key searched by
// EditFindChange stay the same.
void TFeeList::SelectSortOrder(int order)
{
    ComboBoxSort->setCurrentIndex(order);
    PracticeData().FeeSchedule->SetIndexName(order == SortByDescription ? QStringLiteral("DESC")
                                                                        : QStringLiteral("CODE"));
}

// The text in the find box is searched again under the new index: "SM" first looked up among codes
// is now looked up among descriptions.
void TFeeList::ComboBoxSortChange()
{
    SelectSortOrder(ComboBoxSort->currentIndex());
    EditFindChange();
}

// Typed text is compared in upper case, so "ab" searches for "AB".
void TFeeList::EditFindChange()
{
    PracticeData().FeeSchedule->FindNearest({EditFind->text().toUpper()});
}

bool TFeeList::eventFilter(QObject *watched, QEvent *event)
{
    if (ListSearchKey(watched, event, EditFind, DBGrid1, [this] { BitBtnOKClick(); }))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TFeeList::keyPressEvent(QKeyEvent *event)
{
    if (!ListDialogKey(event, [this] { BitBtnOKClick(); }, [this] { BitBtnCancelClick(); }))
        QDialog::keyPressEvent(event);
}

void TFeeList::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The code column takes the width the description leaves.
    const int description = DBGrid1->fontMetrics().horizontalAdvance(QString(40, u'n'));
    // The description gets the width of 40 letters n. With a viewport of 400 and a description of
    // 280 the code column is 120 wide; with a description of 380 the remaining 20 is raised to the
    // minimum of 40.
    DBGrid1->setColumnWidth(1, description);
    DBGrid1->setColumnWidth(0, qMax(40, DBGrid1->viewport()->width() - description));
}

bool PickFeeSchedule(QWidget *parent, QString &code, bool withEditButtons)
{
    TFeeList *list = nullptr;
    CreateLocalisedForm(list, parent);
    std::unique_ptr<TFeeList> owner(list);
    // This has to come before ShowModal, since FormClose checks the hidden button when it decides
    // about the index.
    if (!withEditButtons)
        list->HideEditButtons();
    if (list->ShowModal() != TFeeList::ResultPicked)
        return false;
    code = billing::Text(*PracticeData().FeeSchedule, "FEE_CODE");
    return true;
}
