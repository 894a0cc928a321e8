/*
 * Runs the modal window in which a billing code is searched for and chosen, or opened for editing,
 * added or deleted. Table1 is its own cursor, set up from the practice's Code table; its rows
 * reach the grid through the model DSCode and then the proxy WordFilter. An opening sets its
 * options, ShowModal runs the dialog, showEvent calls FormShow to position and filter, and a
 * button sets ResultCode and ends in done, which leads to FormClose. The sort, the payments box
 * and the short list box together select the index, and Search must build keys that fit it. While
 * m_loading or m_syncing is set, the handlers that tie grid, table and edits together stay quiet.
 */
#include "framework/codelist.h"

#include "data/accessrights.h"
#include "data/engine/errors.h"
#include "data/engine/filterexpression.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/optionset.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/clearance.h"
#include "framework/dateroutines.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/formkeys.h"
#include "framework/formregistry.h"
#include "framework/gridpainter.h"
#include "framework/helpfile.h"
#include "framework/listclose.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

TCodeList *CodeList = nullptr;
// The three hooks let other modules plug in work this window does not do itself. Calling an empty
// std::function throws, so each use below tests its hook first and does nothing when it is unset.
std::function<void(const TCodeFormRequest &)> OpenCodeFormHook;
std::function<bool(TTable &, TRunNotices &)> DeleteBillingCodeHook;
std::function<QString(QWidget *)> PickEMCodeHook;

namespace {

// Key of the employee's remembered sort. Only the billing code and description sorts are stored
// under it or taken from it.
const QString SortSetting = QStringLiteral("LIST4");
constexpr int ShortListOption = 5;
constexpr int WordSearchOption = 6;
constexpr int PaymentsOption = 7;
// Position of DESC in the field list given to DSCode. The word filter's key column and the grid's
// column sizing depend on it, so it must move with that list.
constexpr int DescriptionColumn = 1;

QCheckBox *CheckBox(QWidget *parent, const char *name, const QString &text)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

void Say(const QString &text)
{
    TranslatedMessageDlg(text, mtError, mbOK);
}

} // namespace

// Builds the expression for Table1 by joining the conditions that apply with AND. Fields that may
// be empty are also compared with NULL, so that a code without a value there stays in the list.
// With no option set and no valid day, only the PILOT_STAT and INACTIVE conditions remain.
QString CodeListFilterText(const TCodeListFilter &filter)
{
    QStringList parts;
    if (filter.ImmunizationOnly)
        parts << QStringLiteral("(IMM_CODE <> NULL)");
    parts << QStringLiteral("((PILOT_STAT = NULL) OR (PILOT_STAT <> 2))");
    // The comparison is strict: an item whose INV_EXP is today is already left out. With EditOnOK
    // expired items stay listed, so they can still be opened.
    if (!filter.EditOnOK && filter.Today.isValid())
        parts << QStringLiteral("((INV_EXP = NULL) OR (INV_EXP > '%1'))")
                     .arg(filter.Today.toString(QStringLiteral("yyyy-MM-dd")));
    parts << QStringLiteral("((INACTIVE = NULL) OR (INACTIVE = FALSE))");
    // Only a stocked item can run out; a code that is no inventory item is always offered.
    if (filter.StockSearch)
        parts << QStringLiteral("((INVENTORY = NULL) OR (INVENTORY = FALSE) OR (ON_HAND > 0))");
    // PatientPaymentsOnly narrows the payments list and has no effect by itself: once the payments
    // box is unticked, its condition goes too.
    if (filter.Payments) {
        parts << QStringLiteral("(CODE_TYPE <> 'CH')");
        if (filter.PatientPaymentsOnly)
            parts << QStringLiteral("(CODE_TYPE = 'PP')");
    }
    return parts.join(QStringLiteral(" AND "));
}

// Finds the text anywhere in the description, ignoring case and outer blanks: "fill" matches
// "Amalgam Filling". An empty word matches every description, which is how the test is switched
// off.
bool CodeListWordMatches(const QString &word, const QString &description)
{
    const QString wanted = word.trimmed().toUpper();
    return wanted.isEmpty() || description.trimmed().toUpper().contains(wanted);
}

TCodeList::TCodeList(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CodeList"));
    setWindowTitle(QStringLiteral("Billing Code List"));

    Table1 = new TTable(nullptr, this);
    Table1->setObjectName(QStringLiteral("Table1"));
    DSCode = new TTableModel(Table1,
                             {QStringLiteral("CODE"), QStringLiteral("DESC"),
                              QStringLiteral("INV_LOC"), QStringLiteral("INV_LOT")},
                             this);
    DSCode->setObjectName(QStringLiteral("DSCode"));
    DSCode->SetColumnTitle(0, QStringLiteral("Code"));
    DSCode->SetColumnTitle(1, QStringLiteral("Description"));
    DSCode->SetColumnTitle(2, QStringLiteral("Location"));
    DSCode->SetColumnTitle(3, QStringLiteral("Lot Number"));
    // Stays disabled until FormShow has opened the table; both sync methods return early while it
    // is.
    DSCode->SetEnabled(false);
    // The proxy hides rows, so a grid row number is not a DSCode row number; go through
    // mapToSource and mapFromSource whenever crossing between them.
    WordFilter = new QSortFilterProxyModel(this);
    WordFilter->setObjectName(QStringLiteral("WordFilter"));
    WordFilter->setSourceModel(DSCode);
    WordFilter->setFilterKeyColumn(DescriptionColumn);
    WordFilter->setFilterCaseSensitivity(Qt::CaseInsensitive);

    ButtonFind = NamedButton(this, "ButtonFind", QStringLiteral("&Find"));
    EditSearch = new QLineEdit(this);
    EditSearch->setObjectName(QStringLiteral("EditSearch"));
    ComboBoxImm = new QComboBox(this);
    ComboBoxImm->setObjectName(QStringLiteral("ComboBoxImm"));
    ComboBoxImm->hide();
    ButtonSort = NamedButton(this, "ButtonSort", QStringLiteral("&Sort by"));
    ComboBoxSort = new QComboBox(this);
    ComboBoxSort->setObjectName(QStringLiteral("ComboBoxSort"));
    ComboBoxSort->addItems({QStringLiteral("Billing Code"), QStringLiteral("Description"),
                            QStringLiteral("Medication Code"),
                            QStringLiteral("Immunization Code")});
    LabelLocation = new QLabel(QStringLiteral("&Location:"), this);
    LabelLocation->setObjectName(QStringLiteral("LabelLocation"));
    EditLocation = new QLineEdit(this);
    EditLocation->setObjectName(QStringLiteral("EditLocation"));
    LabelLocation->setBuddy(EditLocation);

    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(WordFilter);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);

    CheckBoxShortList = CheckBox(this, "CheckBoxShortList", QStringLiteral("Short Lis&t"));
    CheckBoxWordSearch = CheckBox(this, "CheckBoxWordSearch", QStringLiteral("&Word Search"));
    CheckBoxWordSearch->setToolTip(QStringLiteral(
        "HINT: Type the complete word to search for before checking Word Search."));
    CheckBoxPayments =
        CheckBox(this, "CheckBoxPayments", QStringLiteral("&Payments and Adjustments"));

    BitBtnNew = NamedButton(this, "BitBtnNew", QStringLiteral("&New"));
    BitBtnEdit = NamedButton(this, "BitBtnEdit", QStringLiteral("&Edit"));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("&Delete"));
    BitBtnEM = NamedButton(this, "BitBtnEM", QStringLiteral("E/&M"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));

    auto *top = new QHBoxLayout;
    top->addWidget(ButtonFind);
    top->addWidget(EditSearch, 1);
    top->addWidget(ComboBoxImm, 1);
    top->addWidget(ButtonSort);
    top->addWidget(ComboBoxSort);
    top->addWidget(LabelLocation);
    top->addWidget(EditLocation);
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(CheckBoxShortList);
    boxes->addWidget(CheckBoxWordSearch);
    boxes->addWidget(CheckBoxPayments);
    boxes->addStretch();
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {BitBtnNew, BitBtnEdit, BitBtnDelete, BitBtnEM})
        buttons->addWidget(button);
    buttons->addStretch();
    for (QPushButton *button : {BitBtnOK, BitBtnCancel, BitBtnHelp})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(boxes);
    layout->addLayout(buttons);
    resize(560, 440);

    connect(BitBtnOK, &QPushButton::clicked, this, &TCodeList::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TCodeList::BitBtnCancelClick);
    connect(BitBtnNew, &QPushButton::clicked, this, &TCodeList::BitBtnNewClick);
    connect(BitBtnEdit, &QPushButton::clicked, this, &TCodeList::BitBtnEditClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TCodeList::BitBtnDeleteClick);
    connect(BitBtnEM, &QPushButton::clicked, this, &TCodeList::BitBtnEMClick);
    ConnectHelpButton(BitBtnHelp);
    connect(ButtonFind, &QPushButton::clicked, this, [this] {
        if (ComboBoxImm->isVisible())
            ComboBoxImm->setFocus();
        else
            EditSearch->setFocus();
    });
    connect(ButtonSort, &QPushButton::clicked, ComboBoxSort, [this] { ComboBoxSort->setFocus(); });
    // QComboBox::activated and QCheckBox::clicked fire for the user's action, not for
    // setCurrentIndex or setChecked. Code that changes the sort or a box itself must therefore
    // call ApplySort, ApplyFilter or Search as needed.
    connect(ComboBoxSort, &QComboBox::activated, this, &TCodeList::ComboBoxSortChange);
    connect(EditSearch, &QLineEdit::textChanged, this, &TCodeList::EditSearchChange);
    connect(EditLocation, &QLineEdit::textChanged, this, &TCodeList::EditSearchChange);
    connect(ComboBoxImm, &QComboBox::activated, this, &TCodeList::ComboBoxImmChange);
    connect(CheckBoxShortList, &QCheckBox::clicked, this, &TCodeList::CheckBoxShortListClick);
    connect(CheckBoxWordSearch, &QCheckBox::clicked, this, &TCodeList::CheckBoxWordSearchClick);
    connect(CheckBoxPayments, &QCheckBox::clicked, this, &TCodeList::CheckBoxPaymentsClick);
    connect(DBGrid1, &QTableView::doubleClicked, this, &TCodeList::BitBtnOKClick);
    // Must come after setModel, which gives the grid a new selection model; a connection made
    // earlier would hang on the old one.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TCodeList::SyncTableToGrid);
    connect(Table1, &TTable::RecordChanged, this, &TCodeList::SyncGridToTable);
    // A reset or a new layout can put the table's record on another grid row or hide it, so the
    // selection is worked out again.
    connect(WordFilter, &QAbstractItemModel::modelReset, this, &TCodeList::SyncGridToTable);
    connect(WordFilter, &QAbstractItemModel::layoutChanged, this, &TCodeList::SyncGridToTable);
    EditSearch->installEventFilter(this);
    DBGrid1->installEventFilter(this);
}

TCodeList::~TCodeList()
{
    // Another instance may have taken the global pointer; only the window it points to may clear
    // it.
    if (CodeList == this)
        CodeList = nullptr;
    // The table goes first of the children QWidget deletes after this destructor, and the
    // models over it then report a reset: by then no part of this window may answer it.
    Table1->disconnect(this);
    WordFilter->disconnect(this);
}

// Prepares a single choice and undoes what PickCodes or PickFromList may have left behind. The
// immunization combo has to be hidden before the window is shown, because FormShow gives the focus
// to whichever search field is not hidden.
int TCodeList::PickCode(const QString &searchCode, int flags)
{
    EditOnOK = flags & FlagEditOnOK;
    // Either flag ticks the payments box: patient payments are a part of that list, and
    // ApplyFilter's narrower condition works only with the box ticked.
    ShowPayments = flags & (FlagPayments | FlagPatientPayments);
    PatientPaymentsOnly = flags & FlagPatientPayments;
    SearchCode = searchCode;
    SelectedCodes = nullptr;
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->SetRowIndicator(false);
    ComboBoxImm->hide();
    EditSearch->show();
    return ShowModal();
}

// Lets several rows be marked. BitBtnOKClick appends their codes to the caller's list, keeping
// what it already holds; the pointer to that list is dropped as soon as the modal run ends, so
// that a later PickCode does not write to it.
int TCodeList::PickCodes(QStringList &codes, int flags)
{
    EditOnOK = flags & FlagEditOnOK;
    ShowPayments = flags & (FlagPayments | FlagPatientPayments);
    PatientPaymentsOnly = flags & FlagPatientPayments;
    SelectedCodes = &codes;
    DBGrid1->setSelectionMode(QAbstractItemView::MultiSelection);
    DBGrid1->SetRowIndicator(true);
    const int result = ShowModal();
    SelectedCodes = nullptr;
    return result;
}

int TCodeList::PickFromList(const QStringList &immunizations, const QString &immunizationCode)
{
    OfferImmunizations(immunizations, immunizationCode);
    return ShowModal();
}

// Swaps the search edit for a combo of immunizations. ImmunizationCode is what carries the code
// into FormShow, which empties the edit and then searches for this code, provided no start record,
// search code or medication code takes precedence. A code absent from the list gives index -1, so
// no entry is selected.
void TCodeList::OfferImmunizations(const QStringList &immunizations,
                                   const QString &immunizationCode)
{
    ComboBoxImm->clear();
    ComboBoxImm->addItems(immunizations);
    ComboBoxImm->setEditText(immunizationCode);
    ComboBoxImm->setCurrentIndex(int(immunizations.indexOf(immunizationCode)));
    ComboBoxImm->show();
    EditSearch->hide();
    ImmunizationCode = immunizationCode;
    {
        const QSignalBlocker blocker(EditSearch);
        EditSearch->setText(immunizationCode);
    }
}

// Returns ResultCode instead of the dialog's own result. FormShow sets it to 0, so closing the
// window without a button that assigns it returns 0.
int TCodeList::ShowModal()
{
    ExecModalDialog(*this);
    return ResultCode;
}

// Hiding is more than appearance: EditOrNew and BitBtnDeleteClick refuse to act for a hidden
// button, and FormClose leaves the Code table in another index when BitBtnNew is hidden.
void TCodeList::HideEditButtons()
{
    for (QPushButton *button : {BitBtnNew, BitBtnEdit, BitBtnDelete})
        button->hide();
}

// Runs FormShow at each showing. Database errors are reported here because an exception must not
// travel out through Qt's event handling.
void TCodeList::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    try {
        FormShow();
    } catch (const EDatabaseError &error) {
        Say(error.Message());
    }
}

void TCodeList::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (DBGrid1->model() && DBGrid1->model()->columnCount() > DescriptionColumn)
        SizeGridColumns(*DBGrid1, DescriptionColumn + 1, 3);
}

// Opens Table1 afresh, restores the employee's choices, finds the starting record and only then
// filters. The starting point is the first of these that is given: StartRecNo, SearchCode,
// MedicationCode, ImmunizationCode; without one, the remembered sort is applied with no search.
void TCodeList::FormShow()
{
    TFileForm &data = PracticeData();
    if (!data.Code->Active())
        data.Code->Open();
    // Mutes EditSearchChange and both sync methods while the cursor is moved about below; the
    // closing SyncGridToTable brings the grid up to date in one step.
    m_loading = true;
    if (Table1->Active())
        Table1->Close();
    CloneTableSettings(*Table1, *data.Code);
    Table1->SetFiltered(false);
    // Reads the word at the time of the test, so typing needs no new function, but rows already
    // read are not tested again until the table is refiltered.
    Table1->OnFilterRecord = [this](TTable &table) {
        return CodeListWordMatches(WordText(),
                                   table.FieldByName(QStringLiteral("DESC")).AsString());
    };
    Table1->SetIndexName(QStringLiteral("CODE"));
    Table1->Open();
    DSCode->SetEnabled(true);

    const QSignalBlocker paymentsBlocker(CheckBoxPayments);
    CheckBoxPayments->setChecked(ShowPayments);
    const bool mayEdit = HasClearance(CodeFeature);
    BitBtnNew->setEnabled(mayEdit);
    BitBtnEdit->setEnabled(mayEdit);
    // EnterAsTab is shared by the whole program. It is off while this list is open, so that Enter
    // can choose a row, and FormClose sets it again.
    m_savedEnterAsTab = EnterAsTab;
    EnterAsTab = false;
    ResultCode = 0;

    const int remembered =
        GetEmployeeListSetting(SortSetting) == SortDescription ? SortDescription : SortBillingCode;
    TEmployeeOptionSet options;
    const bool haveOptions = options.Load(CurrentEmployee);
    {
        const QSignalBlocker shortBlocker(CheckBoxShortList);
        const QSignalBlocker wordBlocker(CheckBoxWordSearch);
        // Payments wins over the short list, and the short list over word search. An employee with
        // options 5 and 6 both set gets the short list ticked and word search clear, or neither if
        // the caller asked for payments.
        CheckBoxShortList->setChecked(haveOptions && options.GetFlag(ShortListOption)
                                      && !CheckBoxPayments->isChecked());
        CheckBoxWordSearch->setChecked(haveOptions && options.GetFlag(WordSearchOption)
                                       && !CheckBoxPayments->isChecked()
                                       && !CheckBoxShortList->isChecked());
    }
    {
        const QSignalBlocker blocker(EditSearch);
        EditSearch->clear();
    }
    if (!ComboBoxImm->isHidden())
        ComboBoxImm->setFocus();
    else
        EditSearch->setFocus();

    qint64 noted = 0;
    const auto searchFor = [this](int sort, const QString &text) {
        ComboBoxSort->setCurrentIndex(sort);
        ApplySort(sort);
        const QSignalBlocker blocker(EditSearch);
        EditSearch->setText(text);
        Search();
    };
    if (StartRecNo <= 0) {
        const QString code = SearchCode.trimmed().toUpper();
        if (!code.isEmpty()) {
            // The text is tried as a billing code first. The record landed on counts only if its
            // code begins with the whole text: "d11" accepts D1110, but if the nearest code is
            // D2140 the same text is searched as a description.
            searchFor(SortBillingCode, SearchCode);
            if (!Table1->HasRecord()
                || !Table1->FieldByName(QStringLiteral("CODE")).AsString().startsWith(code)) {
                searchFor(SortDescription, SearchCode);
            } else {
                // The record number is noted before the remembered sort changes the index, so
                // MoveToPassingRow can return to the record found.
                noted = Table1->RecNo();
                ComboBoxSort->setCurrentIndex(remembered);
                ApplySort(remembered);
                const QSignalBlocker blocker(EditSearch);
                EditSearch->clear();
            }
        } else if (!MedicationCode.trimmed().isEmpty()) {
            searchFor(SortMedication, MedicationCode);
        } else if (!ImmunizationCode.trimmed().isEmpty()) {
            searchFor(SortImmunization, ImmunizationCode);
        } else {
            ComboBoxSort->setCurrentIndex(remembered);
            ApplySort(remembered);
        }
    } else {
        noted = StartRecNo;
    }
    UpdateShortListVisibility();

    // The filter goes on last so that the searches above position first.
    const qint64 found = noted > 0 ? noted : (Table1->HasRecord() ? Table1->RecNo() : 0);
    ApplyFilter();
    Table1->SetFiltered(true);
    // The record found may fail the filter just switched on; a found of 0 goes to the first row.
    MoveToPassingRow(found);
    m_loading = false;
    // Has to follow the clearing of m_loading, since it returns at once while that is set.
    SyncGridToTable();
}

// Buttons, Escape and the hand-over to the code form all close through QDialog's done, so the
// clean-up hangs on this override and not on a single button.
void TCodeList::done(int result)
{
    CloseListOnce(m_closing, [this] { FormClose(); });
    QDialog::done(result);
}

// Ends one showing: EditOnOK, PatientPaymentsOnly, CloseForNewEdit, StartRecNo and ReturnDataSet
// hold for a single opening and must be set before each one. The search, medication and
// immunization codes are left as they are.
void TCodeList::FormClose()
{
    EditOnOK = false;
    PatientPaymentsOnly = false;
    CloseForNewEdit = false;
    StartRecNo = 0;
    ReturnDataSet = nullptr;
    if (!FileForm)
        return;
    TFileForm &data = PracticeData();
    // The practice's table changes index only while browsing, so a record being edited there is
    // not disturbed. It takes over the list's order when BitBtnNew is hidden and goes back to CODE
    // otherwise.
    if (data.Code->Active() && data.Code->State() == TDataSetState::Browse) {
        if (BitBtnNew->isHidden() && !Table1->IndexName().isEmpty())
            data.Code->SetIndexName(Table1->IndexName());
        else
            data.Code->SetIndexName(QStringLiteral("CODE"));
    }
    // Disabled before Table1 closes, so that grid and table no longer answer each other's changes.
    DSCode->SetEnabled(false);
    const TField trapCr = data.Firm->FindField(QStringLiteral("TRAP_CR"));
    EnterAsTab = trapCr.IsValid() ? trapCr.AsBoolean() : m_savedEnterAsTab;
    // The sort is remembered only when no search code was given, because FormShow may itself have
    // switched to descriptions to find that code; storing it then would replace the employee's own
    // choice.
    if (SearchCode.trimmed().isEmpty() && ComboBoxSort->currentIndex() <= SortDescription)
        SetEmployeeListSetting(SortSetting, ComboBoxSort->currentIndex());
    Table1->Close();
    TEmployeeOptionSet options;
    if (options.Load(CurrentEmployee)) {
        options.SetFlag(ShortListOption, CheckBoxShortList->isChecked());
        options.SetFlag(WordSearchOption, CheckBoxWordSearch->isChecked());
        options.SetFlag(PaymentsOption, CheckBoxPayments->isChecked());
        try {
            options.Save();
        } catch (const EDatabaseError &) {
            // The employee row is held elsewhere; the choices are only a convenience.
        }
    }
}

// Gives an empty word when word search is off. Both CodeListWordMatches and WordFilter take that
// as matching everything, so the cursor's test and the view's test go on and off together.
QString TCodeList::WordText() const
{
    return CheckBoxWordSearch->isChecked() ? EditSearch->text() : QString();
}

// Sets the table's expression and the view's word from the current options. It does not switch
// filtering on or refresh the cursor's word test; callers do that by turning Filtered off and on.
void TCodeList::ApplyFilter()
{
    TCodeListFilter filter;
    filter.ImmunizationOnly = ImmunizationOnly;
    filter.EditOnOK = EditOnOK;
    // Depends on the codes the caller supplied, not on the sort: choosing the medication sort by
    // hand does not hide items that are out of stock.
    filter.StockSearch =
        !MedicationCode.trimmed().isEmpty() || !ImmunizationCode.trimmed().isEmpty();
    filter.Payments = CheckBoxPayments->isChecked();
    filter.PatientPaymentsOnly = PatientPaymentsOnly;
    filter.Today = Today();
    const QString text = CodeListFilterText(filter);
    if (Table1->Filter() != text)
        Table1->SetFilter(text);
    WordFilter->setFilterFixedString(WordText().trimmed());
}

// Tells whether the current record belongs in the filtered list by applying both tests by hand,
// the expression first and then the word. An unfiltered table passes any record, and no record at
// all fails.
bool TCodeList::CurrentPasses()
{
    if (!Table1->HasRecord())
        return false;
    if (!Table1->Filtered())
        return true;
    // The expression is built over FieldDefs, so the row needs a value for each field in that same
    // order.
    QVariantList row;
    for (int i = 0; i < Table1->FieldCount(); ++i)
        row << Table1->FieldValue(i);
    if (!Table1->Filter().isEmpty()
        && !TFilterExpression(Table1->Filter(), Table1->FieldDefs()).Matches(row))
        return false;
    return !Table1->OnFilterRecord || Table1->OnFilterRecord(*Table1);
}

// Settles on the given record, else on the one after it in index order, else on the first row. If
// record 120 is filtered out and the next row passes, the cursor stays there; at the end of the
// table it goes back to the top.
void TCodeList::MoveToPassingRow(qint64 recno)
{
    if (recno <= 0 || !Table1->GotoRecord(recno)) {
        Table1->First();
        return;
    }
    if (CurrentPasses())
        return;
    Table1->Next();
    if (Table1->Eof() || !CurrentPasses())
        Table1->First();
}

// The short list exists for the code and description sorts only, and the location for the
// medication and immunization sorts, whose keys begin with it. The comparisons need the sort
// constants to follow the order of the combo's entries.
void TCodeList::UpdateShortListVisibility()
{
    const bool shown = ComboBoxSort->currentIndex() <= SortDescription;
    CheckBoxShortList->setVisible(shown);
    if (!shown)
        CheckBoxShortList->setChecked(false);
    const bool stock = ComboBoxSort->currentIndex() >= SortMedication;
    EditLocation->setEnabled(stock);
    LabelLocation->setEnabled(stock);
}

// Selects the index for a sort and drops the old range, leaving the table unsearched; callers that
// want the typed text applied call Search next. The description sort uses DESC, PMT_DESC with
// payments, or SHORT_DESC with the short list.
void TCodeList::ApplySort(int sort)
{
    {
        // Cleared silently, since textChanged would otherwise start a search while the old index
        // is still set.
        const QSignalBlocker blocker(EditLocation);
        EditLocation->clear();
    }
    if (sort != SortImmunization) {
        ComboBoxImm->hide();
        EditSearch->show();
    }
    const bool payments = CheckBoxPayments->isChecked();
    QString index;
    switch (sort) {
    case SortDescription:
        index = payments ? QStringLiteral("PMT_DESC") : QStringLiteral("DESC");
        break;
    case SortMedication:
        index = QStringLiteral("MED_CODE");
        break;
    case SortImmunization:
        index = QStringLiteral("IMM_CODE");
        if (ComboBoxImm->count() > 0) {
            ComboBoxImm->show();
            EditSearch->hide();
        }
        {
            const QSignalBlocker blocker(EditLocation);
            EditLocation->setText(CurrentLocation);
        }
        break;
    default:
        index = payments ? QStringLiteral("PMT_CODE") : QStringLiteral("CODE");
        break;
    }
    if (CheckBoxShortList->isChecked() && sort <= SortDescription && !payments)
        index = QStringLiteral("SHORT_") + index;
    // A range holds key values of the index it was set on, so it goes before the index changes.
    if (Table1->HasRange())
        Table1->CancelRange();
    Table1->SetIndexName(index);
    UpdateShortListVisibility();
}

// Applies the typed text to the index ApplySort chose. Plain code and description lists only move
// to the nearest key; the others set a range whose first and last keys are equal. With payments
// and the code sort, "d11" gives the key (Y, D11), and an empty edit gives (Y) alone.
void TCodeList::Search()
{
    if (!Table1->Active())
        return;
    const QString text = EditSearch->text();
    const QString trimmedUpper = text.trimmed().toUpper();
    const auto range = [this](const QVariantList &key) { Table1->SetRange(key, key); };
    const auto ranged = [&](const QString &first, const QString &second) {
        if (second.isEmpty())
            range({first});
        else
            range({first, second});
    };
    // The word already works through the filters, so there is no key to look for and the list
    // starts at its first row.
    if (CheckBoxWordSearch->isChecked()) {
        Table1->First();
        return;
    }
    const bool shortList = CheckBoxShortList->isChecked();
    const bool payments = CheckBoxPayments->isChecked();
    const QString location = EditLocation->text().trimmed().toUpper();
    switch (ComboBoxSort->currentIndex()) {
    case SortBillingCode:
        if (shortList || payments) {
            ranged(QStringLiteral("Y"), trimmedUpper);
        } else {
            if (Table1->HasRange())
                Table1->CancelRange();
            Table1->FindNearest({trimmedUpper});
        }
        break;
    case SortDescription:
        if (shortList) {
            // Blanks around a description are kept, unlike in the other searches: "root " is
            // looked up as "ROOT " with its blank. Text made only of blanks counts as empty and
            // gives the one-part key.
            ranged(QStringLiteral("Y"), text.toUpper().trimmed().isEmpty() ? QString()
                                                                           : text.toUpper());
        } else if (payments) {
            ranged(QStringLiteral("Y"), trimmedUpper);
        } else {
            if (Table1->HasRange())
                Table1->CancelRange();
            Table1->FindNearest({text.toUpper()});
        }
        break;
    case SortMedication:
    case SortImmunization:
        // The location leads the key even when it is empty, so these sorts show the codes of one
        // location at a time.
        if (trimmedUpper.isEmpty())
            range({location});
        else
            range({location, trimmedUpper});
        break;
    default:
        break;
    }
}

void TCodeList::ComboBoxSortChange()
{
    try {
        ApplySort(ComboBoxSort->currentIndex());
        Search();
    } catch (const EDatabaseError &error) {
        Say(error.Message());
    }
}

void TCodeList::EditSearchChange()
{
    if (m_loading)
        return;
    try {
        // The proxy holds a copy of the word and must be given each change, whereas the cursor's
        // test reads it live.
        if (CheckBoxWordSearch->isChecked())
            WordFilter->setFilterFixedString(WordText().trimmed());
        Search();
    } catch (const EDatabaseError &error) {
        Say(error.Message());
    }
}

void TCodeList::ComboBoxImmChange()
{
    // The edit is hidden but still holds the search text; changing it fires textChanged, which
    // runs the search.
    EditSearch->setText(ComboBoxImm->currentText());
}

// Ticking this box clears the other two, as payments does in its own handler; unticking leaves
// them alone. The index depends on the box as well, so sort and search are repeated after the
// filter.
void TCodeList::CheckBoxShortListClick()
{
    if (CheckBoxShortList->isChecked()) {
        const QSignalBlocker wordBlocker(CheckBoxWordSearch);
        const QSignalBlocker paymentsBlocker(CheckBoxPayments);
        CheckBoxWordSearch->setChecked(false);
        CheckBoxPayments->setChecked(false);
    }
    try {
        Table1->SetFiltered(false);
        ApplyFilter();
        Table1->SetFiltered(true);
        ComboBoxSortChange();
    } catch (const EDatabaseError &error) {
        Say(error.Message());
    }
}

void TCodeList::CheckBoxWordSearchClick()
{
    try {
        ApplyFilter();
        // The cursor's own test of the word has changed: read the rows again.
        Table1->SetFiltered(false);
        Table1->SetFiltered(true);
        ComboBoxSortChange();
    } catch (const EDatabaseError &error) {
        Say(error.Message());
    }
}

void TCodeList::CheckBoxPaymentsClick()
{
    if (CheckBoxPayments->isChecked()) {
        const QSignalBlocker wordBlocker(CheckBoxWordSearch);
        const QSignalBlocker shortBlocker(CheckBoxShortList);
        CheckBoxWordSearch->setChecked(false);
        CheckBoxShortList->setChecked(false);
    }
    try {
        Table1->SetFiltered(false);
        ApplyFilter();
        Table1->SetFiltered(true);
        ComboBoxSortChange();
    } catch (const EDatabaseError &error) {
        Say(error.Message());
    }
}

// Also reached by a double click and by Enter. With EditOnOK it opens the record; otherwise the
// choice is handed over by moving the practice's Code table to it, where the caller finds it. The
// window stays open if there is no passing record or Code cannot reach it.
void TCodeList::BitBtnOKClick()
{
    if (SelectedCodes) {
        const QModelIndexList rows = DBGrid1->selectionModel()->selectedRows(0);
        for (const QModelIndex &row : rows)
            SelectedCodes->append(row.data(Qt::DisplayRole).toString());
    }
    if (EditOnOK) {
        BitBtnEditClick();
        return;
    }
    if (!Table1->Active() || !Table1->HasRecord() || !CurrentPasses())
        return;
    const qint64 recno = Table1->RecNo();
    if (!GotoRecord(*PracticeData().Code, recno))
        return;
    ResultCode = PickAccepted;
    done(QDialog::Accepted);
}

void TCodeList::BitBtnCancelClick()
{
    ResultCode = PickCancelled;
    done(QDialog::Rejected);
}

void TCodeList::BitBtnNewClick()
{
    EditOrNew(true);
}

void TCodeList::BitBtnEditClick()
{
    EditOrNew(false);
}

// Has two ways out. With CloseForNewEdit the window only reports PickNewRecord or PickEditRecord
// and the caller does the rest; otherwise it closes and opens the code form itself, leaving
// ResultCode at 0. An empty Code table turns Edit into New, as there is nothing to edit.
void TCodeList::EditOrNew(bool newPressed)
{
    // A hidden button is not pressed another way either.
    if ((newPressed ? BitBtnNew : BitBtnEdit)->isHidden() || !CheckClearance(CodeFeature))
        return;
    TTable &code = *PracticeData().Code;
    const bool isNew = code.IsEmpty() || newPressed;
    const qint64 recno = Table1->HasRecord() ? Table1->RecNo() : 0;
    if (CloseForNewEdit) {
        if (recno > 0)
            GotoRecord(code, recno);
        ResultCode = isNew ? PickNewRecord : PickEditRecord;
        done(QDialog::Accepted);
        return;
    }
    // Filled in before done is called, because FormClose then resets ReturnDataSet and closes
    // Table1.
    TCodeFormRequest request;
    request.NewCode = isNew;
    request.RecNo = recno;
    request.DataSet = ReturnDataSet;
    request.Control = ReturnControl;
    request.FieldName = ReturnFieldName;
    hide();
    done(QDialog::Rejected);
    OpenCodeForm(request);
}

void OpenCodeForm(const TCodeFormRequest &request)
{
    if (OpenCodeFormHook)
        OpenCodeFormHook(request);
}

void TCodeList::BitBtnDeleteClick()
{
    if (BitBtnDelete->isHidden() || !CheckClearance(CodeFeature))
        return;
    // Billing, which owns the rules of a code's deletion, sets the hook at start-up.
    if (!DeleteBillingCodeHook || !Table1->Active() || !Table1->HasRecord())
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    // Collects refusals during the deletion; they are shown afterwards even when it ended in an
    // exception. EAbort stops it without a message of its own.
    TRunNotices refusals;
    try {
        DeleteBillingCodeHook(*Table1, refusals);
    } catch (const EAbort &) {
    } catch (const EDatabaseError &error) {
        Say(error.Message());
    }
    ShowRunNotices(refusals);
}

void TCodeList::BitBtnEMClick()
{
    if (!PickEMCodeHook)
        return; // set by the EMR, which owns the calculator
    const QString code = PickEMCodeHook(this).trimmed();
    if (code.isEmpty())
        return;
    {
        // The code picked may lie outside the short list, the payments or the searched word, so
        // all three are cleared before it is looked up.
        const QSignalBlocker shortBlocker(CheckBoxShortList);
        const QSignalBlocker wordBlocker(CheckBoxWordSearch);
        const QSignalBlocker paymentsBlocker(CheckBoxPayments);
        CheckBoxShortList->setChecked(false);
        CheckBoxWordSearch->setChecked(false);
        CheckBoxPayments->setChecked(false);
    }
    try {
        Table1->SetFiltered(false);
        ApplyFilter();
        Table1->SetFiltered(true);
        ComboBoxSort->setCurrentIndex(SortBillingCode);
        ApplySort(SortBillingCode);
    } catch (const EDatabaseError &error) {
        Say(error.Message());
        return;
    }
    // Deliberately not blocked: the change of text starts the search, which by now finds the
    // billing code sort and its index in place.
    EditSearch->setText(code);
}

// Puts the grid on the table's record; SyncTableToGrid is the opposite direction. m_syncing stops
// each from setting off the other.
void TCodeList::SyncGridToTable()
{
    if (m_syncing || m_loading || !DSCode->Enabled())
        return;
    m_syncing = true;
    const int sourceRow = DSCode->CurrentRow();
    const QModelIndex row =
        sourceRow >= 0 ? WordFilter->mapFromSource(DSCode->index(sourceRow, 0)) : QModelIndex();
    if (DBGrid1->selectionMode() == QAbstractItemView::SingleSelection) {
        if (row.isValid())
            DBGrid1->selectRow(row.row());
        else
            DBGrid1->clearSelection();
    } else if (row.isValid()) {
        // In a multiple choice only the current row moves. NoUpdate leaves the marked rows alone,
        // which selectRow would not.
        DBGrid1->selectionModel()->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
    }
    m_syncing = false;
}

void TCodeList::SyncTableToGrid()
{
    if (m_syncing || m_loading || !DSCode->Enabled())
        return;
    const QModelIndex current = DBGrid1->currentIndex();
    if (!current.isValid())
        return;
    m_syncing = true;
    try {
        // The grid's row is a proxy row: if the word hides the first two rows of DSCode, grid row
        // 0 stands for its row 2.
        DSCode->MoveCursorTo(WordFilter->mapToSource(current).row());
    } catch (const EDatabaseError &error) {
        m_syncing = false;
        Say(error.Message());
        return;
    }
    m_syncing = false;
}

bool TCodeList::eventFilter(QObject *watched, QEvent *event)
{
    if (ListSearchKey(watched, event, EditSearch, DBGrid1, [this] { BitBtnOKClick(); }))
        return true;
    // Enter in the search edit chooses the row as well.
    if (watched == EditSearch && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            BitBtnOKClick();
            // Swallows the key; passed on, Enter would reach the dialog and could press its
            // default button as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void RegisterCodeList()
{
    // The factory is handed the global CodeList, the same pointer the destructor sets back to
    // null.
    RegisterFormFactory(14, [] { return CreateLocalisedForm(CodeList); });
}
