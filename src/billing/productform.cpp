/*
 * Edits one product category at a time, together with the custom field rows kept under its code.
 * The form works through two cloned tables: posting the product clone checks a new code and adds
 * its field rows, and the grid is ranged to the current code. The navigator, New, Search and OK
 * post the category and the open grid row first and stop if that fails; Cancel and closing drop
 * what is pending. FormSetup opens the clones, so it must run before the other actions.
 * m_insertMode marks a category not yet stored, whose code can still be typed and whose grid is
 * empty.
 */
#include "billing/productform.h"

#include "billing/inventory.h"
#include "billing/productlist.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "framework/datagrid.h"
#include "framework/datagridmodel.h"
#include "framework/formkeys.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/recordedit.h"
#include "framework/recordnavigator.h"
#include "framework/windowplacement.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

} // namespace

TProductForm::TProductForm(QWidget *parent)
    : TMdiChildForm(parent), m_product(std::make_unique<TTable>()),
      m_fields(std::make_unique<TTable>())
{
    setObjectName(QStringLiteral("ProductForm"));
    setWindowTitle(QStringLiteral("Product Profile"));

    LabelCode = Named<QLabel>(this, "LabelCode");
    LabelCode->setText(QStringLiteral("Code"));
    EditCode = Named<QLineEdit>(this, "EditCode");
    EditCode->setMaxLength(10);
    EditCode->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z0-9]{0,10}")), EditCode));
    KeepUpperCase(EditCode);
    DBEditDesc = Named<QLineEdit>(this, "DBEditDesc");
    DBGrid1 = Named<TDataGrid>(this, "DBGrid1");
    DBGrid1->AllowAppend = false;
    BitBtnNew = NamedButton(this, "BitBtnNew", QStringLiteral("&New"));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("&Delete"));
    BitBtnSearch = NamedButton(this, "BitBtnSearch", QStringLiteral("&Search"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));
    const TRecordNavigator navigator = AddRecordNavigator(this, [this](int step) { Navigate(step); });
    NavFirst = navigator.First;
    NavPrior = navigator.Prior;
    NavNext = navigator.Next;
    NavLast = navigator.Last;

    auto *header = new QGridLayout;
    header->addWidget(LabelCode, 0, 0);
    header->addWidget(EditCode, 0, 1);
    header->addWidget(new QLabel(QStringLiteral("Description"), this), 1, 0);
    header->addWidget(DBEditDesc, 1, 1, 1, 2);
    header->setColumnStretch(2, 1);
    auto *nav = new QHBoxLayout;
    for (QToolButton *button : {NavFirst, NavPrior, NavNext, NavLast})
        nav->addWidget(button);
    nav->addStretch();
    auto *buttons = new QVBoxLayout;
    for (QPushButton *button : {BitBtnOK, BitBtnCancel, BitBtnNew, BitBtnDelete, BitBtnSearch,
                                BitBtnHelp})
        buttons->addWidget(button);
    buttons->addStretch();
    auto *left = new QVBoxLayout;
    left->addLayout(header);
    left->addLayout(nav);
    left->addWidget(DBGrid1, 1);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    resize(560, 520);

    // Called from within Post; a changed existing record passes straight through. For a new one
    // the upper-cased code, "AB12" for "ab12", must be filled in and absent from the shared
    // product table before its field rows are added. Abort leaves Post by an exception that
    // PostCategory turns into false without a second message.
    m_product->BeforePost = [this](TTable &table) {
        if (table.State() != TDataSetState::Insert)
            return;
        const QString code = EditCode->text().trimmed().toUpper();
        Field(table, "CODE").SetAsString(code);
        if (code.isEmpty()) {
            ShowError(QStringLiteral("Missing Product code."), EditCode);
            Abort();
        }
        TTable &shared = *PracticeData().Product;
        if (!shared.Active())
            shared.Open();
        shared.SetIndexName(QStringLiteral("CODE"));
        if (shared.FindKey({code})) {
            ShowError(QStringLiteral("Product code already on file."), EditCode);
            Abort();
        }
        AddCategoryFields(*m_fields, code);
    };
    m_product->AfterPost = [this](TTable &) { RangeGrid(); };
    m_fields->BeforePost = [](TTable &table) { NormaliseCustomFieldRow(table); };
    // The grid follows the product record, except while PostCategory is posting or a new category
    // is being entered; SetEditMode and SetInsertMode range it themselves then.
    connect(m_product.get(), &TTable::RecordChanged, this, [this] {
        if (!m_loading && !m_insertMode)
            RangeGrid();
    });

    m_binder = new TFieldBinder(m_product.get(), this);
    m_binder->Bind(DBEditDesc, QStringLiteral("DESC"));
    m_binder->OnError = [this](const QString &message) { ShowError(message, DBEditDesc); };

    m_model = new TDataGridModel(m_fields.get(),
                                 {QStringLiteral("DESC"), QStringLiteral("TYPE"),
                                  QStringLiteral("DECIMALS")},
                                 this);
    m_model->SetColumnTitle(0, QStringLiteral("Custom Field Description"));
    m_model->SetColumnTitle(1, QStringLiteral("Data Type"));
    m_model->SetColumnTitle(2, QStringLiteral("Decimals"));
    DBGrid1->OnError = [this](const QString &message) { ShowError(message, DBGrid1); };
    // Stays off until FormSetup has opened the tables.
    m_model->SetEnabled(false);
    DBGrid1->setModel(m_model);
    DBGrid1->horizontalHeader()->setStretchLastSection(false);
    DBGrid1->setColumnWidth(0, 220);
    DBGrid1->OnPostRow = [this] { return PostFieldRow(); };

    connect(BitBtnNew, &QPushButton::clicked, this, &TProductForm::BitBtnNewClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TProductForm::BitBtnDeleteClick);
    connect(BitBtnSearch, &QPushButton::clicked, this, &TProductForm::BitBtnSearchClick);
    connect(BitBtnOK, &QPushButton::clicked, this, &TProductForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TProductForm::BitBtnCancelClick);
    ConnectHelpButton(BitBtnHelp);
    DBEditDesc->installEventFilter(this);
    DBGrid1->installEventFilter(this);
}

TProductForm::~TProductForm() = default;

void TProductForm::FormSetup()
{
    TFileForm &data = PracticeData();
    CloneTableSettings(*m_product, *data.Product);
    CloneTableSettings(*m_fields, *data.CustomFields);
    m_product->SetIndexName(QStringLiteral("CODE"));
    m_fields->SetIndexName(QStringLiteral("ITEM"));
    // The field rows open first: RangeGrid returns at once while they are closed, so a record
    // change signalled as the product table opens could not range them otherwise.
    m_fields->Open();
    m_product->Open();
    m_model->SetEnabled(true);
    m_product->First();
    FitFormToScreen(this);
    ShowMDIChild(this);
    if (m_product->HasRecord())
        SetEditMode();
    else
        StartNewCategory();
}

QString TProductForm::CategoryCode()
{
    // In insert mode the record has no stored code yet, so the answer is empty and RangeGrid shows
    // no rows.
    if (m_insertMode || !m_product->HasRecord())
        return {};
    return Field(*m_product, "CODE").AsString().trimmed();
}

void TProductForm::RangeGrid()
{
    if (!m_fields->Active())
        return;
    const QString code = CategoryCode();
    // A new category shows no rows: the range asks for a code no category has.
    RangeCategoryFields(*m_fields, code.isEmpty() ? QStringLiteral("\x01") : code);
    m_fields->First();
}

void TProductForm::SetEditMode()
{
    m_insertMode = false;
    // The code links the field rows to the category, so it is fixed once the category is stored.
    EditCode->setReadOnly(true);
    {
        const QSignalBlocker blocker(EditCode);
        EditCode->setText(CategoryCode());
    }
    RangeGrid();
}

void TProductForm::SetInsertMode()
{
    m_insertMode = true;
    EditCode->setReadOnly(false);
    EditCode->clear();
    RangeGrid();
    EditCode->setFocus();
}

void TProductForm::StartNewCategory()
{
    m_product->Append();
    SetInsertMode();
}

void TProductForm::GotoCategory(qint64 recno)
{
    // Pending changes are dropped here, not posted; a caller that wants them kept posts first, as
    // BitBtnSearchClick does.
    if (m_product->State() != TDataSetState::Browse)
        m_product->Cancel();
    GotoRecordNumber(*m_product, recno);
    SetEditMode();
}

bool TProductForm::PostCategory()
{
    // The bound edit is written to the record before the state is tested. In Browse state nothing
    // is pending and the answer is true, so callers need not check first.
    if (!m_binder->WriteAll())
        return false;
    if (m_product->State() == TDataSetState::Browse)
        return true;
    try {
        m_loading = true;
        // The guard resets m_loading on each way out of the block, including the exceptions caught
        // below; left set, it would stop the grid from following the record.
        const auto done = qScopeGuard([this] { m_loading = false; });
        m_product->Post();
    } catch (const EAbort &) {
        return false;
    } catch (const EDatabaseError &error) {
        ShowError(error.Message(), EditCode);
        return false;
    }
    // m_insertMode was still set when AfterPost ranged the grid, so a new category showed no rows
    // then. This clears the flag and ranges again by the stored code.
    SetEditMode();
    // The post went through the clone; lists on the shared table see it after this refresh.
    RefreshShared(*PracticeData().Product);
    return true;
}

bool TProductForm::PostFieldRow()
{
    if (m_fields->State() == TDataSetState::Browse)
        return true;
    try {
        m_fields->Post();
    } catch (const EAbort &) {
        return false;
    } catch (const EDatabaseError &error) {
        ShowError(error.Message(), DBGrid1);
        return false;
    }
    return true;
}

void TProductForm::RefreshShared(TTable &shared)
{
    if (shared.Active())
        shared.Refresh();
}

void TProductForm::ShowError(const QString &message, QWidget *focus)
{
    raise();
    activateWindow();
    TranslatedMessageDlg(message, mtError, mbOK);
    if (focus)
        focus->setFocus();
}

void TProductForm::Navigate(int step)
{
    // Moving would leave the pending record behind, so it is stored first; if that fails, the
    // window stays where it is.
    if (m_insertMode || m_product->State() != TDataSetState::Browse) {
        if (!PostCategory())
            return;
    }
    if (!PostFieldRow())
        return;
    MoveByStep(*m_product, step);
    SetEditMode();
}

void TProductForm::BitBtnNewClick()
{
    // A pending new category is kept, not dropped, when the next one starts.
    if (m_product->State() != TDataSetState::Browse && !PostCategory())
        return;
    if (!PostFieldRow())
        return;
    StartNewCategory();
}

void TProductForm::BitBtnDeleteClick()
{
    if (TranslatedMessageDlg(QStringLiteral("Delete Product?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    try {
        // An open grid row is dropped first, since its category is about to go. A category in
        // insert mode is not stored yet, so cancelling it is the whole delete.
        if (m_fields->State() != TDataSetState::Browse)
            m_fields->Cancel();
        if (m_insertMode) {
            m_product->Cancel();
        } else {
            DeleteProductCategory(*m_product, *m_fields);
            RefreshShared(*PracticeData().Product);
        }
    } catch (const EDatabaseError &error) {
        ShowError(error.Message(), nullptr);
        return;
    }
    // The window then shows the record the cursor has come to, or a new category when none is
    // left.
    if (m_product->IsEmpty())
        StartNewCategory();
    else
        SetEditMode();
}

void TProductForm::BitBtnSearchClick()
{
    if (!PostCategory() || !PostFieldRow())
        return;
    if (m_insertMode && m_product->State() == TDataSetState::Insert)
        m_product->Cancel();
    SetEditMode();
    TProductList *list = nullptr;
    CreateLocalisedForm(list);
    std::unique_ptr<TProductList> owner(list);
    list->HideEditButtons();
    const int result = list->ShowModal();
    TTable &shared = *PracticeData().Product;
    // The list leaves the shared table on the picked record, and its record number carries the
    // choice over to the clone.
    if (result == 13 && shared.HasRecord()) {
        m_product->SetIndexName(shared.IndexName());
        GotoCategory(shared.RecNo());
    }
    shared.SetIndexName(QStringLiteral("CODE"));
}

void TProductForm::DBGrid1Enter()
{
    if (!m_insertMode)
        return;
    // The grid's rows exist once the category is stored.
    m_model->SetEnabled(false);
    // The model is off while the category is posted, so the grid does not follow the field rows as
    // they are added and ranged.
    const bool posted = PostCategory();
    m_model->SetEnabled(true);
    if (!posted)
        EditCode->setFocus();
}

void TProductForm::BitBtnOKClick()
{
    if (!PostCategory())
        return;
    if (!PostFieldRow())
        return;
    // The grid rows were posted through the clone, so the shared custom field table is refreshed
    // before the window goes.
    RefreshShared(*PracticeData().CustomFields);
    close();
}

void TProductForm::BitBtnCancelClick()
{
    if (m_fields->State() != TDataSetState::Browse)
        m_fields->Cancel();
    if (m_product->State() != TDataSetState::Browse)
        m_product->Cancel();
    close();
}

bool TProductForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBGrid1 && event->type() == QEvent::FocusIn)
        DBGrid1Enter();
    // In Edit or Insert state the key needs no preparation. Returning true swallows the key when
    // the edit cannot start, so the text stays as it is in the record.
    if (watched == DBEditDesc && event->type() == QEvent::KeyPress
        && m_product->State() == TDataSetState::Browse) {
        // Typing starts the edit of the category, as data-aware controls do.
        if (IsEditingKey(static_cast<QKeyEvent *>(event)) && m_product->HasRecord()
            && !EditRecord(*m_product))
            return true;
    }
    return TMdiChildForm::eventFilter(watched, event);
}

void TProductForm::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (m_closing)
        return;
    m_closing = true;
    // Each table has its own try, so a failure on the field rows still lets the product clone
    // close. With the field rows closed first, RangeGrid does nothing if the product table signals
    // a change.
    for (TTable *table : {m_fields.get(), m_product.get()}) {
        try {
            if (table->State() != TDataSetState::Browse)
                table->Cancel();
            table->Close();
        } catch (const EDatabaseError &) {
            // The window goes anyway.
        }
    }
    HideMDIChild(this);
    // Deletion is deferred because this handler is still running. Deleting the MDI frame takes the
    // form inside it along.
    if (QMdiSubWindow *frame = MdiSubWindowOf(this))
        frame->deleteLater();
    else
        deleteLater();
}
