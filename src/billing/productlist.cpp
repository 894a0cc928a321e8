/*
 * Shows the product categories in a modal list that works directly on the shared product table.
 * The grid selection and the table cursor follow each other through m_gridLink, and the find box
 * moves the cursor along the index chosen in the sort box. FormShow sets the list up when it
 * appears, and FormClose undoes this on the way out through done or the destructor. A pick is
 * reported as ResultCode 13, with the shared cursor left on the picked record for the caller to
 * read. New and Edit close the list and open the profile window instead.
 */
#include "billing/productlist.h"

#include "billing/inventory.h"
#include "billing/productform.h"
#include "data/accessrights.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "framework/formkeys.h"
#include "framework/helpfile.h"
#include "framework/listclose.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int ProductFeature = 3;

TTable &Products()
{
    TTable &table = *PracticeData().Product;
    if (!table.Active())
        table.Open();
    return table;
}

} // namespace

TProductList::TProductList(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ProductList"));
    setWindowTitle(QStringLiteral("Product Categories"));
    auto *findLabel = new QLabel(QStringLiteral("&Find:"), this);
    EditFind = Named<QLineEdit>(this, "EditFind");
    findLabel->setBuddy(EditFind);
    auto *sortLabel = new QLabel(QStringLiteral("&Sort:"), this);
    ComboBoxSort = Named<QComboBox>(this, "ComboBoxSort");
    ComboBoxSort->addItems({QStringLiteral("Code"), QStringLiteral("Description")});
    sortLabel->setBuddy(ComboBoxSort);
    DBGrid1 = Named<TDBGrid>(this, "DBGrid1");
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DSProduct = new TTableModel(PracticeData().Product, {QStringLiteral("CODE"), QStringLiteral("DESC")},
                                this);
    DSProduct->setObjectName(QStringLiteral("DSProduct"));
    DSProduct->SetColumnTitle(0, QStringLiteral("Code"));
    DSProduct->SetColumnTitle(1, QStringLiteral("Name"));
    DSProduct->SetEnabled(false);
    DBGrid1->setModel(DSProduct);
    DBGrid1->setColumnWidth(0, DBGrid1->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWWWWWW")));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnNew = NamedButton(this, "BitBtnNew", QStringLiteral("&New"));
    BitBtnEdit = NamedButton(this, "BitBtnEdit", QStringLiteral("&Edit"));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("&Delete"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));

    auto *top = new QHBoxLayout;
    top->addWidget(findLabel);
    top->addWidget(EditFind, 1);
    top->addWidget(sortLabel);
    top->addWidget(ComboBoxSort);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {BitBtnNew, BitBtnEdit, BitBtnDelete})
        buttons->addWidget(button);
    buttons->addStretch();
    for (QPushButton *button : {BitBtnOK, BitBtnCancel, BitBtnHelp})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(buttons);
    resize(460, 380);

    connect(BitBtnOK, &QPushButton::clicked, this, &TProductList::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TProductList::BitBtnCancelClick);
    connect(BitBtnNew, &QPushButton::clicked, this, &TProductList::BitBtnNewClick);
    connect(BitBtnEdit, &QPushButton::clicked, this, &TProductList::BitBtnEditClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TProductList::BitBtnDeleteClick);
    ConnectHelpButton(BitBtnHelp);
    connect(EditFind, &QLineEdit::textChanged, this, &TProductList::EditFindChange);
    connect(ComboBoxSort, &QComboBox::activated, this, &TProductList::ComboBoxSortChange);
    connect(DBGrid1, &QTableView::doubleClicked, this, &TProductList::BitBtnOKClick);
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { m_gridLink.MoveCursorToGrid(DBGrid1, DSProduct); });
    // The table is not owned by the dialog; with DSProduct as context the connection ends when the
    // model is destroyed.
    connect(PracticeData().Product, &TTable::RecordChanged, DSProduct,
            [this] { m_gridLink.SelectCurrentRow(DBGrid1, DSProduct); });
    connect(DSProduct, &QAbstractItemModel::modelReset, this,
            [this] { m_gridLink.SelectCurrentRow(DBGrid1, DSProduct); });
    EditFind->installEventFilter(this);
    DBGrid1->installEventFilter(this);
}

// Covers a list destroyed while still shown, so the shared table is put back even without a call
// of done. Nothing may be thrown out of a destructor, hence the catch.
TProductList::~TProductList()
{
    if (m_shown && !m_closing) {
        m_closing = true;
        try {
            FormClose();
        } catch (const EDatabaseError &) {
            // The list goes anyway.
        }
    }
}

int TProductList::ShowModal()
{
    ExecModalDialog(*this);
    return ResultCode;
}

void TProductList::HideEditButtons()
{
    m_editButtonsHidden = true;
    for (QPushButton *button : {BitBtnNew, BitBtnEdit, BitBtnDelete})
        button->hide();
}

void TProductList::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    try {
        FormShow();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TProductList::FormShow()
{
    if (m_shown)
        return;
    // Opening comes before m_shown is set: if it fails, FormClose is not run for a list that was
    // never set up.
    Products();
    m_shown = true;
    ResultCode = 0;
    const bool mayEdit = HasClearance(ProductFeature);
    BitBtnNew->setEnabled(mayEdit);
    BitBtnEdit->setEnabled(mayEdit);
    EnterAsTab = false;
    DSProduct->SetEnabled(true);
    const int sort = GetEmployeeListSetting(QStringLiteral("LIST3"));
    SelectSort(sort == SortByDescription ? SortByDescription : SortByCode);
    {
        // Clearing is silent, so it starts no search; StartText below is set with signals on, and
        // its textChanged runs EditFindChange, which places the cursor.
        const QSignalBlocker blocker(EditFind);
        EditFind->clear();
    }
    Products().First();
    if (!StartText.isEmpty())
        EditFind->setText(StartText);
    m_gridLink.SelectCurrentRow(DBGrid1, DSProduct);
    EditFind->setFocus();
}

void TProductList::SelectSort(int sort)
{
    // setCurrentIndex does not emit activated, so this does not come back through
    // ComboBoxSortChange.
    ComboBoxSort->setCurrentIndex(sort);
    Products().SetIndexName(sort == SortByDescription ? QStringLiteral("DESC")
                                                      : QStringLiteral("CODE"));
}

void TProductList::ComboBoxSortChange()
{
    try {
        SelectSort(ComboBoxSort->currentIndex());
        // The same text is searched again under the new index: "AB" is matched against codes in
        // one order and against descriptions in the other.
        EditFindChange();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// Upper-cases the text before the search, so "ab" looks for "AB", and moves the shared cursor
// without hiding any rows.
void TProductList::EditFindChange()
{
    try {
        // The typed text is a key of the index, never part of a filter.
        Products().FindNearest({EditFind->text().toUpper()});
        m_gridLink.SelectCurrentRow(DBGrid1, DSProduct);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TProductList::BitBtnOKClick()
{
    const bool picked = Products().HasRecord();
    ResultCode = picked ? 13 : 0;
    done(picked ? QDialog::Accepted : QDialog::Rejected);
}

void TProductList::BitBtnCancelClick()
{
    ResultCode = 0;
    done(QDialog::Rejected);
}

void TProductList::BitBtnNewClick()
{
    if (BitBtnNew->isEnabled())
        OpenProfile(true);
}

void TProductList::BitBtnEditClick()
{
    if (BitBtnEdit->isEnabled())
        OpenProfile(false);
}

void TProductList::OpenProfile(bool isNew)
{
    TTable &table = Products();
    const bool empty = table.IsEmpty();
    // Taken before done, where FormClose switches the index; the record number still names the
    // same row for the profile's own clone.
    const qint64 recno = table.HasRecord() ? table.RecNo() : 0;
    ResultCode = 0;
    // The modal list goes first, since it would block input to the profile window. ResultCode 0
    // tells the caller that nothing was picked.
    hide();
    done(QDialog::Rejected);
    TProductForm *profile = nullptr;
    CreateLocalisedForm(profile);
    // Opens the clones, which both calls below need. The profile is not freed here: it deletes
    // itself on closing.
    profile->FormSetup();
    if (isNew || empty)
        profile->StartNewCategory();
    else
        profile->GotoCategory(recno);
}

void TProductList::BitBtnDeleteClick()
{
    TTable &table = Products();
    if (!table.HasRecord())
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    try {
        // A clone of its own keeps the delete from moving the shared custom field table.
        TTable fields;
        CloneTableSettings(fields, *PracticeData().CustomFields);
        fields.Open();
        DeleteProductCategory(table, fields);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    m_gridLink.SelectCurrentRow(DBGrid1, DSProduct);
}

void TProductList::done(int result)
{
    // OK, Cancel and Escape all end here, so the clean-up runs whichever is used; m_closing bars a
    // second run.
    if (!m_closing && m_shown)
        CloseListOnce(m_closing, [this] { FormClose(); });
    QDialog::done(result);
}

void TProductList::FormClose()
{
    // Cleared first, so a failure further down does not make the destructor run this again, and a
    // later show sets the list up anew.
    m_shown = false;
    TTable &table = Products();
    if (table.State() != TDataSetState::Browse)
        table.Cancel();
    // The position is noted before the index changes and restored after it, because callers read
    // the picked record from this table. The model is switched off in between, so the grid does
    // not follow these moves.
    const qint64 recno = table.HasRecord() ? table.RecNo() : 0;
    DSProduct->SetEnabled(false);
    table.SetIndexName(QStringLiteral("CODE"));
    GotoRecordNumber(table, recno);
    // EnterAsTab was turned off in FormShow and goes back to the firm's setting, or stays as it is
    // when the field is missing.
    const TField trapCr = PracticeData().Firm->FindField(QStringLiteral("TRAP_CR"));
    if (trapCr.IsValid())
        EnterAsTab = trapCr.AsBoolean();
    SetEmployeeListSetting(QStringLiteral("LIST3"), ComboBoxSort->currentIndex());
}

bool TProductList::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sits on the find box and the grid, so these keys work from both. The modifiers
    // must be exactly Alt; other combinations go on to ListSearchKey.
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() == Qt::AltModifier && key->key() == Qt::Key_F) {
            EditFind->setFocus();
            return true;
        }
        if (key->modifiers() == Qt::AltModifier && key->key() == Qt::Key_S) {
            ComboBoxSort->setFocus();
            return true;
        }
    }
    if (ListSearchKey(watched, event, EditFind, DBGrid1, [this] { BitBtnOKClick(); }))
        return true;
    return QDialog::eventFilter(watched, event);
}

// Opens the profile without the list; the window deletes itself when closed.
void OpenProductProfile()
{
    TProductForm *profile = nullptr;
    CreateLocalisedForm(profile);
    profile->FormSetup();
}
