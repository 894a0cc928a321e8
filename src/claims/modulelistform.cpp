/*
 * Runs two modal dialogs over the practice's registered modules. The list form shows them from its
 * own table object, keeps grid row and table record in step, and offers different buttons for
 * managing, sending or picking. Each showing first registers new catalogue modules, then applies
 * the sort order and the search. The current row then goes to the setup form or becomes the shared
 * table's record, while the selected rows are transmitted one by one. The setup form copies one
 * row into its edits and writes it back once its window has closed. EnterAsTab, a global, is off
 * while the list is open and is set again from the firm's record in done.
 */
#include "claims/modulelistform.h"

#include "claims/formcommunications.h"
#include "claims/modulecatalogue.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/formkeys.h"
#include "framework/gridcursorlink.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <set>

namespace {

// Both directions, grid row to table record and record to grid row, go through this one object. It
// is built on first use and shared by every list form.
TGridCursorLink &GridLink()
{
    static TGridCursorLink link;
    return link;
}

} // namespace

// Builds and wires the widgets only. No table is opened before showEvent, so the handlers
// connected here must cope with m_modules still being null.
TModuleListForm::TModuleListForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ModuleListForm"));
    setWindowTitle(TranslateText(QStringLiteral("Direct Claim Modules")));
    auto *labelFind = new QLabel(TranslateText(QStringLiteral("&Find:")), this);
    EditFind = new QLineEdit(this);
    EditFind->setObjectName(QStringLiteral("EditFind"));
    labelFind->setBuddy(EditFind);
    auto *labelSort = new QLabel(TranslateText(QStringLiteral("&Sort by:")), this);
    ComboSort = new QComboBox(this);
    ComboSort->setObjectName(QStringLiteral("ComboSort"));
    ComboSort->addItems({TranslateText(QStringLiteral("Code")),
                         TranslateText(QStringLiteral("Description"))});
    labelSort->setBuddy(ComboSort);
    GridModules = new TDBGrid(this);
    GridModules->setObjectName(QStringLiteral("GridModules"));
    GridModules->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridModules->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridModules->horizontalHeader()->setStretchLastSection(true);

    ButtonEdit = NamedButton(this, "ButtonEdit", TranslateText(QStringLiteral("&Edit")));
    ButtonConnect = NamedButton(this, "ButtonConnect", TranslateText(QStringLiteral("&Connect")));
    ButtonOK = NamedButton(this, "ButtonOK", TranslateText(QStringLiteral("&OK")));
    ButtonCancel = NamedButton(this, "ButtonCancel", TranslateText(QStringLiteral("&Cancel")));
    ButtonHelp = NamedButton(this, "ButtonHelp", TranslateText(QStringLiteral("&Help")));

    auto *top = new QHBoxLayout;
    top->addWidget(labelFind);
    top->addWidget(EditFind, 1);
    top->addWidget(labelSort);
    top->addWidget(ComboSort);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonEdit);
    buttons->addStretch();
    buttons->addWidget(ButtonConnect);
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    buttons->addWidget(ButtonHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(GridModules, 1);
    layout->addLayout(buttons);
    resize(420, 320);

    // These shortcuts come on top of the Alt keys that the labels' buddies give.
    connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+F")), this), &QShortcut::activated,
            EditFind, [this] { EditFind->setFocus(); });
    connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this), &QShortcut::activated,
            ComboSort, [this] { ComboSort->setFocus(); });
    connect(EditFind, &QLineEdit::textChanged, this, &TModuleListForm::EditFindChange);
    // The activated signal comes only from a choice of the user. An index set by code does not
    // sort the list, which is why showEvent calls ComboSortChange itself.
    connect(ComboSort, &QComboBox::activated, this, &TModuleListForm::ComboSortChange);
    connect(ButtonEdit, &QPushButton::clicked, this, &TModuleListForm::ButtonEditClick);
    connect(ButtonOK, &QPushButton::clicked, this, &TModuleListForm::ButtonOKClick);
    connect(ButtonConnect, &QPushButton::clicked, this, &TModuleListForm::ButtonConnectClick);
    // Closing goes through done, so the clean-up there runs for Cancel as well.
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    ConnectHelpButton(ButtonHelp);
    connect(GridModules, &QTableView::doubleClicked, this, [this] {
        if (Mode == SelectMode)
            ButtonOKClick();
    });
    // Keys typed in the find edit and in the grid pass through eventFilter before the widgets see
    // them.
    EditFind->installEventFilter(this);
    GridModules->installEventFilter(this);
}

TModuleListForm::~TModuleListForm()
{
    // m_modules is destroyed right after this body, but the grid and the model are child objects
    // that Qt deletes later. Taking the model off first keeps the grid from reading rows through a
    // table that is gone.
    GridModules->setModel(nullptr);
}

// Builds the table, the model and their links on the first showing, and only reloads them on later
// ones. Database errors pass to showEvent, which reports them.
void TModuleListForm::OpenRegisteredModules()
{
    // Has to come before the table is opened or refreshed, or modules new in the catalogue would
    // be absent from this showing.
    RegisterCatalogueModules();
    if (!m_modules) {
        m_modules = std::make_unique<TTable>();
        // With a table object of its own the list can sort and scroll without moving the
        // practice's RegisteredModules.
        CloneTableSettings(*m_modules, *FileForm->RegisteredModules);
        m_modules->SetIndexName(QStringLiteral("CODE"));
        m_modules->Open();
        m_model = new TTableModel(m_modules.get(), {QStringLiteral("CODE"), QStringLiteral("DESC")},
                                  this);
        m_model->SetColumnTitle(0, TranslateText(QStringLiteral("Code")));
        m_model->SetColumnTitle(1, TranslateText(QStringLiteral("Description")));
        GridModules->setModel(m_model);
        // setModel gives the grid a new selection model, so this connection can only be made after
        // it.
        connect(GridModules->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this] { GridLink().MoveCursorToGrid(GridModules, m_model); });
        connect(m_modules.get(), &TTable::RecordChanged, this,
                [this] { GridLink().SelectCurrentRow(GridModules, m_model); });
    } else {
        // The new rows were posted through another table object, so the table is read again first
        // and the model after it.
        m_modules->Refresh();
        m_model->Reload();
    }
}

// Sets the form up for one mode, blocks until it closes and returns ResultCode. Manage shows Edit,
// OK and Help, connect shows Connect, and select shows OK and Help. Cancel stays in every mode.
int TModuleListForm::Run(TMode mode)
{
    // Stored before the dialog runs, because the OK, double-click and key handlers read it.
    Mode = mode;
    ButtonEdit->setVisible(mode == ManageMode);
    ButtonConnect->setVisible(mode == ConnectMode);
    ButtonOK->setVisible(mode != ConnectMode);
    ButtonHelp->setVisible(mode != ConnectMode);
    // Several rows can be marked only for sending. Edit and OK work on the one current record.
    GridModules->setSelectionMode(mode == ConnectMode ? QAbstractItemView::ExtendedSelection
                                                      : QAbstractItemView::SingleSelection);
    ExecModalDialog(*this);
    return ResultCode;
}

void TModuleListForm::ShowManageMode()
{
    Run(ManageMode);
}

void TModuleListForm::ShowConnectMode()
{
    Run(ConnectMode);
}

int TModuleListForm::ShowSelectMode()
{
    return Run(SelectMode);
}

// Prepares each showing afresh, so one form object can be run more than once. A database error is
// reported and the window stays open with whatever list it has.
void TModuleListForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Without this, a cancelled second run would still return the 13 of an earlier choice.
    ResultCode = 0;
    try {
        OpenRegisteredModules();
        // Puts the table on the index the combo box shows and, through EditFindChange, searches
        // for the text still in the edit.
        ComboSortChange();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    {
        // With signals on, clearing the edit would start a search for an empty key and could move
        // the list off its row.
        const QSignalBlocker blocker(EditFind);
        EditFind->clear();
    }
    EditFind->setFocus();
    EnterAsTab = false;
}

// The buttons, Escape and the window's close box all end here, so the state changed for the list
// is put right on each of these ways out.
void TModuleListForm::done(int result)
{
    // EnterAsTab follows the firm's TRAP_CR setting again. When the field or the firm's record is
    // absent, it stays false as showEvent left it.
    const TField trapCr = FileForm->Firm->FindField(QStringLiteral("TRAP_CR"));
    if (trapCr.IsValid() && FileForm->Firm->HasRecord())
        EnterAsTab = trapCr.AsBoolean();
    try {
        FileForm->RegisteredModules->SetIndexName(QStringLiteral("CODE"));
    } catch (const EDatabaseError &) {
        // The table keeps the order it had.
    }
    QDialog::done(result);
}

// Moves to the nearest key in whichever index is active, so the same text finds a code or a
// description depending on the sort order. Typing " ab " looks for "AB".
void TModuleListForm::Search()
{
    if (!m_modules || !m_modules->Active())
        return;
    // The text is a key value, never part of a filter text.
    m_modules->FindNearest({EditFind->text().trimmed().toUpper()});
    // Marks the found record in the grid, since the search itself moved only the table.
    GridLink().SelectCurrentRow(GridModules, m_model);
}

// Runs on every change of the find text and at the end of each sort. Errors are caught here,
// because an exception must not leave a handler called by Qt's event loop.
void TModuleListForm::EditFindChange()
{
    try {
        Search();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// Entry 1 of the combo box sorts by DESC, and any other index, including -1 for no entry, by CODE.
// The order of the addItems call in the constructor must therefore stay as it is.
void TModuleListForm::ComboSortChange()
{
    if (!m_modules)
        return;
    m_modules->SetIndexName(ComboSort->currentIndex() == 1 ? QStringLiteral("DESC")
                                                           : QStringLiteral("CODE"));
    // A new index gives the rows new positions, so the model has to reload before the search marks
    // one.
    m_model->Reload();
    EditFindChange();
}

// An empty string means there is no current record, and the callers test for that before they use
// the code.
QString TModuleListForm::CurrentCode() const
{
    if (!m_modules || !m_modules->HasRecord())
        return QString();
    return m_modules->FieldByName(QStringLiteral("CODE")).AsString().trimmed();
}

QStringList TModuleListForm::SelectedCodes() const
{
    QStringList codes;
    if (!m_model)
        return codes;
    // The set orders the rows from top to bottom and drops repeats. Rows marked in the order 5, 2
    // give the code of row 2 first.
    std::set<int> rows;
    for (const QModelIndex &index : GridModules->selectionModel()->selectedRows())
        rows.insert(index.row());
    for (int row : rows) {
        // Column 0 is CODE in the field list handed to the model. Reading through the model leaves
        // the table's cursor alone.
        const QString code = m_model->data(m_model->index(row, 0)).toString().trimmed();
        if (!code.isEmpty())
            codes << code;
    }
    if (codes.isEmpty() && !CurrentCode().isEmpty())
        codes << CurrentCode();
    return codes;
}

void TModuleListForm::ButtonEditClick()
{
    const QString code = CurrentCode();
    if (code.isEmpty())
        return;
    TModuleInfoForm *setup = nullptr;
    CreateLocalisedForm(setup, this);
    // The form also has this list as its parent. Deleting a child takes it off its parent, so it
    // is freed once, at the end of this method.
    const std::unique_ptr<TModuleInfoForm> owned(setup);
    setup->EditModule(code);
    // The setup form saved through its own table object, so the list reads its rows again.
    m_modules->Refresh();
}

// In select mode the window closes only once the shared table stands on the chosen module. With no
// current row, or a row no longer registered, it stays open. In manage mode OK just closes it and
// ResultCode stays 0.
void TModuleListForm::ButtonOKClick()
{
    const QString code = CurrentCode();
    if (Mode == SelectMode) {
        // As every pick list, the choice is the current row of the practice's table.
        if (code.isEmpty() || !LocateRegisteredModule(code))
            return;
        ResultCode = 13;
    }
    done(QDialog::Accepted);
}

// The codes are collected once, before the first transmission, so a selection that changes
// meanwhile does not alter the run. The window stays open afterwards.
void TModuleListForm::ButtonConnectClick()
{
    // One module after the other; a cancelled one does not stop the next.
    for (const QString &code : SelectedCodes())
        TransmitModuleClaims(code, this);
}

// Returning true tells Qt the event is used up and keeps it from the widget. The callback lets a
// key make the choice in select mode, as a double click does.
bool TModuleListForm::eventFilter(QObject *watched, QEvent *event)
{
    if (ListSearchKey(watched, event, EditFind, GridModules, [this] {
            if (Mode == SelectMode)
                ButtonOKClick();
        }))
        return true;
    return QDialog::eventFilter(watched, event);
}

TModuleInfoForm::TModuleInfoForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ModuleInfoForm"));
    setWindowTitle(TranslateText(QStringLiteral("Direct Module Setup")));
    LabelModule = new QLabel(this);
    LabelModule->setObjectName(QStringLiteral("LabelModule"));
    // Qt applies the maximum length to text set by code as well. A width below that of a stored
    // value would cut it in LoadModule, and StoreModule would write the short form back.
    auto edit = [this](const char *name, int width, bool secret) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(width);
        if (secret)
            e->setEchoMode(QLineEdit::Password);
        return e;
    };
    EditISA02 = edit("EditISA02", 10, true);
    EditISA04 = edit("EditISA04", 10, true);
    EditISA06 = edit("EditISA06", 10, false);
    EditISA08 = edit("EditISA08", 10, false);
    EditGS02 = edit("EditGS02", 15, false);
    EditGS03 = edit("EditGS03", 15, false);
    EditLoginID = edit("EditLoginID", 15, false);
    EditLoginPwd = edit("EditLoginPwd", 15, true);
    EditLoginPhn = edit("EditLoginPhn", 15, false);
    ButtonOK = NamedButton(this, "ButtonOK", TranslateText(QStringLiteral("&OK")));
    ButtonCancel = NamedButton(this, "ButtonCancel", TranslateText(QStringLiteral("&Cancel")));

    auto *form = new QFormLayout;
    form->addRow(TranslateText(QStringLiteral("Module")), LabelModule);
    form->addRow(TranslateText(QStringLiteral("Author Information - ISA02 ")), EditISA02);
    form->addRow(TranslateText(QStringLiteral("Security Information - ISA04 ")), EditISA04);
    form->addRow(TranslateText(QStringLiteral("Interchange Sender ID - ISA06")), EditISA06);
    form->addRow(TranslateText(QStringLiteral("Interchange Receiver ID - ISA08")), EditISA08);
    form->addRow(TranslateText(QStringLiteral("App Sender ID - GS02 ")), EditGS02);
    form->addRow(TranslateText(QStringLiteral("App Receiver ID - GS03 ")), EditGS03);
    auto *dialUp = new QGroupBox(TranslateText(QStringLiteral(" Dial-Up Information  ")), this);
    dialUp->setObjectName(QStringLiteral("GroupDialUp"));
    auto *dialForm = new QFormLayout(dialUp);
    dialForm->addRow(TranslateText(QStringLiteral("User Name")), EditLoginID);
    dialForm->addRow(TranslateText(QStringLiteral("Password")), EditLoginPwd);
    dialForm->addRow(TranslateText(QStringLiteral("Phone Number")), EditLoginPhn);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(dialUp);
    layout->addLayout(buttons);

    // Neither button saves anything itself: EditModule stores the edits after the window has
    // closed.
    connect(ButtonOK, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

// Defined here because the header only declares TTable, and the unique_ptr needs the full type to
// delete it.
TModuleInfoForm::~TModuleInfoForm() = default;

// Opens a fresh table object and leaves it on the module's row, which StoreModule later writes to.
// Nothing may move that cursor in between.
bool TModuleInfoForm::LoadModule(const QString &code)
{
    m_module = std::make_unique<TTable>();
    CloneTableSettings(*m_module, *FileForm->RegisteredModules);
    m_module->Open();
    if (!m_module->Locate(QStringLiteral("CODE"), {code.trimmed().toUpper()})) {
        // With no table left, a later StoreModule does nothing instead of writing to some other
        // row.
        m_module.reset();
        return false;
    }
    auto text = [this](const char *field) {
        return m_module->FieldByName(QLatin1String(field)).AsString().trimmed();
    };
    LabelModule->setText(text("DESC"));
    EditISA02->setText(text("ISA02"));
    EditISA04->setText(text("ISA04"));
    EditISA06->setText(text("ISA06"));
    EditISA08->setText(text("ISA08"));
    EditGS02->setText(text("GS02"));
    EditGS03->setText(text("GS03"));
    EditLoginID->setText(text("LOGIN_ID"));
    EditLoginPwd->setText(text("LOGIN_PWD"));
    EditLoginPhn->setText(text("LOGIN_PHN"));
    return true;
}

// Writes all the edits back, trimmed, whether or not they were changed. An edit left empty
// therefore empties its field.
void TModuleInfoForm::StoreModule()
{
    if (!m_module)
        return;
    TTable &row = *m_module;
    // These pairs must match the ones in LoadModule. A field missing here would be shown but its
    // change lost.
    const std::pair<const char *, QLineEdit *> fields[] = {
        {"ISA02", EditISA02},       {"ISA04", EditISA04},      {"ISA06", EditISA06},
        {"ISA08", EditISA08},       {"GS02", EditGS02},        {"GS03", EditGS03},
        {"LOGIN_ID", EditLoginID}, {"LOGIN_PWD", EditLoginPwd}, {"LOGIN_PHN", EditLoginPhn}};
    row.Edit();
    for (const auto &[field, edit] : fields)
        row.FieldByName(QLatin1String(field)).SetAsString(edit->text().trimmed());
    row.Post();
}

// Loads, shows and stores one module. An unregistered code returns at once without opening the
// window.
void TModuleInfoForm::EditModule(const QString &code)
{
    try {
        if (!LoadModule(code))
            return;
        ExecModalDialog(*this);
        // Both buttons close the window; what was typed is kept either way.
        StoreModule();
    } catch (const EDatabaseError &error) {
        // An error between Edit and Post leaves the row in edit state, and Cancel drops the
        // half-written values before the message is shown.
        if (m_module && m_module->State() != TDataSetState::Browse)
            m_module->Cancel();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void OpenModuleManager()
{
    TModuleListForm *list = nullptr;
    CreateLocalisedForm(list);
    // The form has no parent, so this pointer is what deletes it once the modal run is over.
    const std::unique_ptr<TModuleListForm> owned(list);
    list->ShowManageMode();
}

// As OpenModuleManager, but the list allows several rows and offers Connect in place of Edit and
// OK.
void OpenModuleConnect()
{
    TModuleListForm *list = nullptr;
    CreateLocalisedForm(list);
    const std::unique_ptr<TModuleListForm> owned(list);
    list->ShowConnectMode();
}
