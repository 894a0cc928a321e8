/*
 * Shows the diagnosis list for picking, searching and editing codes, and hands the choice back by
 * leaving the shared Diagnosis table on it. FormShow clones that table into Table1, the form's own
 * cursor; ApplySort picks its index, Search then sets a range or position, and SyncGridToTable
 * brings the grid along. The grid reads DSDiagnosis directly, or through WordFilter while a word
 * is searched, and typing into cells needs the direct route. TableBeforePost checks what is
 * posted. FormClose settles a pending row, moves the shared table and saves the employee's
 * options.
 */
#include "billing/diagnosisform.h"

#include "data/engine/decimal.h"
#include "data/engine/errors.h"
#include "data/engine/query.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/optionset.h"
#include "data/tableservices.h"
#include "framework/codelist.h"
#include "framework/datagrid.h"
#include "framework/datagridmodel.h"
#include "framework/dialogseam.h"
#include "framework/formkeys.h"
#include "framework/gridpainter.h"
#include "framework/helpfile.h"
#include "framework/listclose.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

namespace {

constexpr int CodeColumn = 0;
constexpr int DescriptionColumn = 1;
constexpr int ShortListColumn = 2;

// Hides the rows that BitBtnDeleteClick marked with 2 instead of removing. The first half keeps
// the rows that have no PILOT_STAT.
const QString HandheldDeletedFilter = QStringLiteral("(PILOT_STAT = NULL) OR (PILOT_STAT <> 2)");

void Say(const QString &text)
{
    TranslatedMessageDlg(text, mtError, mbOK);
}

// Accepts "y", "Yes" or " yes"; an empty text counts as no.
bool StartsWithYes(const QString &text)
{
    return text.trimmed().startsWith(u'Y', Qt::CaseInsensitive);
}

// The short-list column reads "Yes" or "No" and stores "Y" or "N".
class TDiagnosisGridModel : public TDataGridModel
{
public:
    using TDataGridModel::TDataGridModel;

    // The edit role is changed as well, so an editor opens with the same "Yes" or "No" that the
    // cell shows.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (index.column() == ShortListColumn && (role == Qt::DisplayRole || role == Qt::EditRole))
            return StartsWithYes(TDataGridModel::data(index, Qt::DisplayRole).toString())
                       ? QStringLiteral("Yes")
                       : QStringLiteral("No");
        return TDataGridModel::data(index, role);
    }

protected:
    // What is typed is reduced to one letter: "yes" stores Y, and anything not starting with Y, an
    // empty cell included, stores N.
    void StoreText(int column, const QString &text) override
    {
        if (column == ShortListColumn) {
            Table()->FieldByName(QStringLiteral("SHORT_LIST"))
                .SetAsString(StartsWithYes(text) ? QStringLiteral("Y") : QStringLiteral("N"));
            return;
        }
        TDataGridModel::StoreText(column, text);
    }
};

// Whether any row of the table cites the code in one of the fields.
bool Cites(TTable &table, int fields, const QString &code)
{
    // With fields = 2 the condition reads "DIAG1 = :code or DIAG2 = :code". One parameter serves
    // every term, and the code itself stays out of the SQL text.
    QStringList terms;
    for (int n = 1; n <= fields; ++n)
        terms << QStringLiteral("DIAG%1 = :code").arg(n);
    TQuery query(table.Database());
    query.SetSQL(QStringLiteral("select count(*) as HITS from ") + SqlTableName(table)
                 + QStringLiteral(" where ") + terms.join(QStringLiteral(" or ")));
    query.SetParam(QStringLiteral("code"), code);
    query.Open();
    const bool used = !query.IsEmpty() && query.FieldByName(QStringLiteral("HITS")).AsInteger() > 0;
    query.Close();
    return used;
}

} // namespace

// Gives the form in which a code is stored: white space is removed inside the code too, so "25
// 0.0a" becomes "250.0A".
QString DiagnosisCodes::Normalized(const QString &code)
{
    QString stored;
    for (const QChar c : code)
        if (!c.isSpace())
            stored += c;
    return stored.toUpper();
}

// Tells whether a code may be deleted. Bills (4 diagnosis fields) and visits (8) are asked before
// estimates (4), so a code cited in both kinds is reported as BillOrVisit. A blank code counts as
// unused.
TDiagnosisUse DiagnosisCodes::Use(const QString &code)
{
    const QString wanted = code.trimmed();
    if (wanted.isEmpty())
        return TDiagnosisUse::None;
    TFileForm &files = PracticeData();
    if (Cites(*files.Invoice, 4, wanted) || Cites(*files.Visit, 8, wanted))
        return TDiagnosisUse::BillOrVisit;
    if (Cites(*files.Estimate, 4, wanted))
        return TDiagnosisUse::Estimate;
    return TDiagnosisUse::None;
}

// Looks for another live row with this code. The comparison is exact, so the code has to be passed
// in its normalized form, as TableBeforePost does.
bool DiagnosisCodes::OnFileElsewhere(TTable &diagnoses, const QString &code)
{
    QList<qint64> recnos;
    const QList<QVariantList> rows =
        diagnoses.LookupKeys(QStringLiteral("CODE"), {{code}}, &recnos);
    const int codeAt = diagnoses.FieldIndex(QStringLiteral("CODE"));
    const int statAt = diagnoses.FieldIndex(QStringLiteral("PILOT_STAT"));
    for (int i = 0; i < rows.size(); ++i) {
        const QVariantList &row = rows.at(i);
        // recnos runs parallel to rows. The table's current record is the row being posted and
        // must not count as its own duplicate; a row whose trimmed code differs is no match
        // either.
        if (recnos.value(i) == diagnoses.RecNo() || row.value(codeAt).toString().trimmed() != code)
            continue;
        // A numeric field comes back as the engine's decimal.
        const QVariant stat = row.value(statAt);
        if ((stat.canConvert<TDecimal>() ? stat.value<TDecimal>().ToInteger() : stat.toLongLong())
            != 2)
            return true;
    }
    return false;
}

TDiagnosisForm::TDiagnosisForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DiagnosisForm"));
    setWindowTitle(QStringLiteral("Diagnosis List"));

    Table1 = new TTable(nullptr, this);
    Table1->setObjectName(QStringLiteral("Table1"));
    // Runs before a row of Table1 is written, whichever button or grid move posts it; an EAbort
    // thrown there stops the post.
    Table1->BeforePost = [this](TTable &table) { TableBeforePost(table); };
    Table1->OnFilterRecord = [this](TTable &table) { return FilterRecord(table); };
    DSDiagnosis = new TDiagnosisGridModel(
        Table1, {QStringLiteral("CODE"), QStringLiteral("DESC"), QStringLiteral("SHORT_LIST")},
        this);
    DSDiagnosis->setObjectName(QStringLiteral("DSDiagnosis"));
    DSDiagnosis->SetColumnTitle(CodeColumn, QStringLiteral("Code"));
    DSDiagnosis->SetColumnTitle(DescriptionColumn, QStringLiteral("Description"));
    DSDiagnosis->SetColumnTitle(ShortListColumn, QStringLiteral("Short List"));
    // Kept off until FormShow has opened Table1; the two Sync methods do nothing while it is off.
    DSDiagnosis->SetEnabled(false);
    // Leaves rows out of the grid by their description, ignoring case. ShowWordFilter puts it
    // between grid and DSDiagnosis while there is a word to look for.
    WordFilter = new QSortFilterProxyModel(this);
    WordFilter->setObjectName(QStringLiteral("WordFilter"));
    WordFilter->setSourceModel(DSDiagnosis);
    WordFilter->setFilterKeyColumn(DescriptionColumn);
    WordFilter->setFilterCaseSensitivity(Qt::CaseInsensitive);

    ButtonFind = NamedButton(this, "ButtonFind", QStringLiteral("&Find"));
    EditFind = new QLineEdit(this);
    EditFind->setObjectName(QStringLiteral("EditFind"));
    ButtonSort = NamedButton(this, "ButtonSort", QStringLiteral("&Sort by"));
    ComboBoxSort = new QComboBox(this);
    ComboBoxSort->setObjectName(QStringLiteral("ComboBoxSort"));
    ComboBoxSort->addItems({QStringLiteral("Code"), QStringLiteral("Description")});

    DBGrid1 = new TDataGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(DSDiagnosis);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->AllowAppend = false;
    // A posted row ends the typing, and the grid goes back to a list for picking. If Post throws,
    // StopEditing is not reached and the cells stay open for typing.
    DBGrid1->OnPostRow = [this] {
        Table1->Post();
        StopEditing();
        return true;
    };
    DBGrid1->AfterScroll = [this] { StopEditing(); };

    auto box = [this](const char *name, const QString &text) {
        auto *check = new QCheckBox(text, this);
        check->setObjectName(QLatin1String(name));
        return check;
    };
    CheckBoxShortList = box("CheckBoxShortList", QStringLiteral("Short Lis&t"));
    CheckBoxWordSearch = box("CheckBoxWordSearch", QStringLiteral("&Word Search"));
    CheckBoxInactive = box("CheckBoxInactive", QStringLiteral("Show &Inactive Codes"));

    BitBtnNew = NamedButton(this, "BitBtnNew", QStringLiteral("&New"));
    BitBtnEdit = NamedButton(this, "BitBtnEdit", QStringLiteral("&Edit"));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("&Delete"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));

    auto *top = new QHBoxLayout;
    top->addWidget(ButtonFind);
    top->addWidget(EditFind, 1);
    top->addWidget(ButtonSort);
    top->addWidget(ComboBoxSort);
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(CheckBoxShortList);
    boxes->addWidget(CheckBoxWordSearch);
    boxes->addWidget(CheckBoxInactive);
    boxes->addStretch();
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {BitBtnNew, BitBtnEdit, BitBtnDelete})
        buttons->addWidget(button);
    buttons->addStretch();
    for (QPushButton *button : {BitBtnOK, BitBtnCancel, BitBtnHelp})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(boxes);
    layout->addLayout(buttons);
    resize(600, 440);

    connect(BitBtnOK, &QPushButton::clicked, this, &TDiagnosisForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TDiagnosisForm::BitBtnCancelClick);
    connect(BitBtnNew, &QPushButton::clicked, this, &TDiagnosisForm::BitBtnNewClick);
    connect(BitBtnEdit, &QPushButton::clicked, this, &TDiagnosisForm::BitBtnEditClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TDiagnosisForm::BitBtnDeleteClick);
    ConnectHelpButton(BitBtnHelp);
    connect(ButtonFind, &QPushButton::clicked, EditFind, [this] { EditFind->setFocus(); });
    connect(ButtonSort, &QPushButton::clicked, ComboBoxSort, [this] {
        if (EditFind->isVisible())
            ComboBoxSort->setFocus();
    });
    // textChanged also fires when code sets the text, which is why FormShow and StartEditing block
    // the signals of EditFind around their own changes.
    connect(EditFind, &QLineEdit::textChanged, this, &TDiagnosisForm::EditFindChange);
    connect(ComboBoxSort, &QComboBox::activated, this, &TDiagnosisForm::ComboBoxSortChange);
    connect(CheckBoxShortList, &QCheckBox::clicked, this,
            &TDiagnosisForm::CheckBoxShortListClick);
    connect(CheckBoxWordSearch, &QCheckBox::clicked, this,
            &TDiagnosisForm::CheckBoxWordSearchClick);
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] {
        if (!Editing())
            BitBtnOKClick();
    });
    // Belongs to the grid's present selection model; ShowWordFilter connects again after it
    // changes the model.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TDiagnosisForm::SyncTableToGrid);
    // The cursor can move without the grid, and the proxy can rebuild its rows; in both cases the
    // selected row has to be found again.
    connect(Table1, &TTable::RecordChanged, this, &TDiagnosisForm::SyncGridToTable);
    connect(WordFilter, &QAbstractItemModel::modelReset, this, &TDiagnosisForm::SyncGridToTable);
    connect(WordFilter, &QAbstractItemModel::layoutChanged, this,
            &TDiagnosisForm::SyncGridToTable);
    EditFind->installEventFilter(this);
    DBGrid1->installEventFilter(this);
}

// Covers a window destroyed without going through done(). The exception is caught because one
// leaving a destructor would end the program.
TDiagnosisForm::~TDiagnosisForm()
{
    if (m_shown && !m_closing) {
        m_closing = true;
        try {
            FormClose();
        } catch (const EDatabaseError &) {
            // The window goes anyway; the shared table keeps what it had.
        }
    }
}

// Opens the list on a code. The caller reads the choice from the shared Diagnosis table, so that
// table is put on the CODE index, but not while a row of it is being edited.
int TDiagnosisForm::SelectCode(const QString &startCode)
{
    StartCode = startCode;
    TTable &diagnosis = *PracticeData().Diagnosis;
    if (diagnosis.Active() && diagnosis.State() == TDataSetState::Browse)
        diagnosis.SetIndexName(QStringLiteral("CODE"));
    return ShowModal();
}

int TDiagnosisForm::ShowModal()
{
    ExecModalDialog(*this);
    return ResultCode;
}

void TDiagnosisForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window can be shown again after being hidden; the list is loaded once and keeps its place.
    if (m_shown)
        return;
    try {
        FormShow();
    } catch (const EDatabaseError &error) {
        Say(error.Message());
    }
}

void TDiagnosisForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    SizeGridColumns(*DBGrid1, DescriptionColumn + 1, 3);
}

void TDiagnosisForm::FormShow()
{
    TFileForm &data = PracticeData();
    if (!data.Diagnosis->Active())
        data.Diagnosis->Open();
    // Holds back EditFindChange and both Sync methods while the table, the boxes and the sort are
    // only partly set.
    m_loading = true;
    EnterAsTab = false;
    EditFind->setFocus();
    ResultCode = 0;
    if (Table1->Active())
        Table1->Close();
    // Table1 gets the shared table's settings but is its own cursor, so searching and filtering
    // here do not move the shared one. The filter and index are set before Open, so the first rows
    // read already obey them.
    CloneTableSettings(*Table1, *data.Diagnosis);
    Table1->SetFilter(HandheldDeletedFilter);
    Table1->SetFiltered(true);
    Table1->SetIndexName(QStringLiteral("CODE"));
    Table1->Open();
    // From here on done() has something to close, so a failure further down still gets its
    // FormClose.
    m_shown = true;
    DSDiagnosis->SetEnabled(true);

    TEmployeeOptionSet options;
    const bool haveOptions = options.Load(CurrentEmployee);
    {
        const QSignalBlocker shortBlocker(CheckBoxShortList);
        const QSignalBlocker wordBlocker(CheckBoxWordSearch);
        // Without stored options for the employee the boxes start cleared and the list is sorted
        // by description.
        CheckBoxShortList->setChecked(haveOptions && options.GetFlag(ShortListOption));
        CheckBoxWordSearch->setChecked(haveOptions && options.GetFlag(WordSearchOption));
        CheckBoxInactive->setChecked(haveOptions && options.GetFlag(InactiveOption));
    }
    const int sort = haveOptions ? options.GetDigit(SortOption, SortDescription) : SortDescription;
    ComboBoxSort->setCurrentIndex(sort == SortCode ? SortCode : SortDescription);

    const QString start = StartCode.trimmed().toUpper();
    const auto setFind = [this](const QString &text) {
        const QSignalBlocker blocker(EditFind);
        EditFind->setText(text);
    };
    if (start.isEmpty()) {
        ApplySort();
        Search();
    } else {
        // A start code is found in code order, but the list is then shown by description. With
        // "250" the nearest code may be "250.00", which starts with it: its record number is kept,
        // the find text cleared, and the row found again after the sort has changed. If no code
        // starts with the text, it stays in the find box and is searched as a description.
        ComboBoxSort->setCurrentIndex(SortCode);
        ApplySort();
        setFind(StartCode.trimmed());
        Search();
        const bool onCode = Table1->HasRecord()
                            && Table1->FieldByName(QStringLiteral("CODE"))
                                   .AsString()
                                   .trimmed()
                                   .toUpper()
                                   .startsWith(start);
        const qint64 recno = onCode ? Table1->RecNo() : 0;
        ComboBoxSort->setCurrentIndex(SortDescription);
        ApplySort();
        if (onCode) {
            setFind(QString());
            Search();
            GotoRecordNumber(*Table1, recno);
        } else {
            Search();
        }
    }
    // Has to be off before the next two calls, since SyncGridToTable returns at once while
    // loading.
    m_loading = false;
    ShowWordFilter();
    SyncGridToTable();
}

// OK, Cancel and Escape all end in done(), so closing the table is tied to it and not to the
// buttons. FormClose clears m_shown, and a later call goes straight to QDialog.
void TDiagnosisForm::done(int result)
{
    if (m_shown)
        CloseListOnce(m_closing, [this] { FormClose(); });
    QDialog::done(result);
}

void TDiagnosisForm::FormClose()
{
    m_shown = false;
    StartCode.clear();
    TFileForm &data = PracticeData();
    QString code;
    if (Table1->Active()) {
        if (Table1->State() != TDataSetState::Browse) {
            // A row still being typed is saved on the way out. If it is refused it is given up, so
            // the window can close. An EAbort gets no second message, as TableBeforePost has
            // already shown one.
            try {
                Table1->Post();
            } catch (const EAbort &) {
                Table1->Cancel();
            } catch (const EDatabaseError &error) {
                Table1->Cancel();
                Say(error.Message());
            }
        }
        if (Table1->HasRecord())
            code = Table1->FieldByName(QStringLiteral("CODE")).AsString().trimmed();
    }
    // Hands the choice back: the shared table is read anew, to see the changes made through
    // Table1, and put on the same code. This happens after Cancel as well, so it is ResultCode and
    // not the position that tells a caller whether something was chosen.
    TTable &diagnosis = *data.Diagnosis;
    if (diagnosis.Active() && diagnosis.State() == TDataSetState::Browse) {
        diagnosis.SetIndexName(QStringLiteral("CODE"));
        diagnosis.Refresh();
        if (!code.isEmpty())
            diagnosis.FindKey({code});
    }
    // Switched off before the table closes, so the grid does not follow a cursor that is gone.
    DSDiagnosis->SetEnabled(false);
    Table1->Close();
    TEmployeeOptionSet options;
    if (options.Load(CurrentEmployee)) {
        options.SetFlag(ShortListOption, CheckBoxShortList->isChecked());
        options.SetFlag(WordSearchOption, CheckBoxWordSearch->isChecked());
        options.SetFlag(InactiveOption, CheckBoxInactive->isChecked());
        options.SetDigit(SortOption, ComboBoxSort->currentIndex());
        try {
            options.Save();
        } catch (const EDatabaseError &) {
            // The employee row is held elsewhere; the choices are only a convenience.
        }
    }
    // FormShow turned EnterAsTab off; the firm's setting takes effect again.
    const TField trapCr = data.Firm->FindField(QStringLiteral("TRAP_CR"));
    if (trapCr.IsValid())
        EnterAsTab = trapCr.AsBoolean();
}

// Puts a row in its stored form and refuses it if the code is blank or already on file. Each
// refusal shows its message here and throws EAbort, so callers can drop that exception silently.
void TDiagnosisForm::TableBeforePost(TTable &table)
{
    const QString code = DiagnosisCodes::Normalized(
        table.FieldByName(QStringLiteral("CODE")).AsString());
    if (code.isEmpty()) {
        Say(QStringLiteral("Invalid diagnosis code."));
        throw EAbort();
    }
    // Written back before the duplicate check, so the row and the comparison use the same
    // spelling.
    table.FieldByName(QStringLiteral("CODE")).SetAsString(code);
    // Bills, visits and lists find a diagnosis by its code: a second row of the same code
    // would answer for the first at random. A row deleted for the handheld does not count.
    if (DiagnosisCodes::OnFileElsewhere(table, code)) {
        Say(QStringLiteral("Diagnosis code already on file."));
        throw EAbort();
    }
    // Anything but Y is stored as N, and SHORT_FLAG repeats the answer as a boolean, so the two
    // fields agree after each post.
    TField shortList = table.FieldByName(QStringLiteral("SHORT_LIST"));
    const bool onList = shortList.AsString() == u"Y";
    if (!onList)
        shortList.SetAsString(QStringLiteral("N"));
    table.FieldByName(QStringLiteral("SHORT_FLAG")).SetAsBoolean(onList);
    TField pilotStat = table.FieldByName(QStringLiteral("PILOT_STAT"));
    // A changed row gets status 1. Status 2 must survive, because BitBtnDeleteClick posts its mark
    // through this same method.
    if (pilotStat.AsInteger() != 2)
        pilotStat.SetAsInteger(1);
}

// Adds the word search to the fixed filter on PILOT_STAT. Its answer depends on the box and the
// find text, not on the table alone, so rows read earlier may no longer fit after either changes.
bool TDiagnosisForm::FilterRecord(TTable &table) const
{
    if (!CheckBoxWordSearch->isChecked())
        return true;
    return CodeListWordMatches(EditFind->text(),
                               table.FieldByName(QStringLiteral("DESC")).AsString());
}

// Picks one of four indexes: CODE or DESC, with SHORT_ in front when the short list is on, as in
// SHORT_DESC. Callers follow it with Search, because changing the index drops the range. A row
// being edited leaves the order as it is.
void TDiagnosisForm::ApplySort()
{
    if (Table1->State() != TDataSetState::Browse)
        return;
    QString index = ComboBoxSort->currentIndex() == SortCode ? QStringLiteral("CODE")
                                                            : QStringLiteral("DESC");
    if (CheckBoxShortList->isChecked())
        index = QStringLiteral("SHORT_") + index;
    // The range holds key values of the old index, so it goes before the index changes.
    if (Table1->HasRange())
        Table1->CancelRange();
    Table1->SetIndexName(index);
}

// Works in one of three ways. Word search drops the range and goes to the first row, leaving the
// choice to FilterRecord. The short list narrows the rows: "25" gives the range Y, 25 to Y, 25zzz,
// and no text gives all the Y rows. Otherwise the whole list stays and the cursor moves to the
// nearest key. It relies on the index that ApplySort set.
void TDiagnosisForm::Search()
{
    if (!Table1->Active() || Table1->State() != TDataSetState::Browse)
        return;
    // The find text is only ever a key value or the word the record filter looks for.
    const QString text = EditFind->text().toUpper();
    if (CheckBoxWordSearch->isChecked()) {
        if (Table1->HasRange())
            Table1->CancelRange();
        Table1->First();
    } else if (CheckBoxShortList->isChecked()) {
        const QString from = text.trimmed();
        if (from.isEmpty())
            Table1->SetRange({QStringLiteral("Y")}, {QStringLiteral("Y")});
        else
            Table1->SetRange({QStringLiteral("Y"), from},
                             {QStringLiteral("Y"), from + QStringLiteral("zzz")});
    } else {
        if (Table1->HasRange())
            Table1->CancelRange();
        Table1->FindNearest({text.trimmed()});
    }
}

// Chooses the model the grid reads: DSDiagnosis itself when word search is off or the find text is
// blank, WordFilter otherwise.
void TDiagnosisForm::ShowWordFilter()
{
    const QString word = CheckBoxWordSearch->isChecked() ? EditFind->text().trimmed() : QString();
    WordFilter->setFilterFixedString(word);
    // The cells are typed into only without the word filter between grid and table.
    QAbstractItemModel *wanted = word.isEmpty() ? static_cast<QAbstractItemModel *>(DSDiagnosis)
                                                : WordFilter;
    if (DBGrid1->model() != wanted) {
        DBGrid1->setModel(wanted);
        // setModel gives the grid a new selection model, and the connection made to the earlier
        // one does not carry over.
        connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                &TDiagnosisForm::SyncTableToGrid);
        resizeEvent(nullptr);
    }
    // The cursor may stand on a row that the word has just hidden; it moves to the first row so
    // that OK does not take something the user cannot see.
    if (!word.isEmpty() && Table1->Active() && Table1->HasRecord()
        && !CodeListWordMatches(word, Table1->FieldByName(QStringLiteral("DESC")).AsString()))
        Table1->First();
}

void TDiagnosisForm::EditFindChange()
{
    if (m_loading)
        return;
    try {
        // The order counts: Search places the cursor, ShowWordFilter settles which model the grid
        // reads, and only then can the cursor's row be selected in it.
        Search();
        ShowWordFilter();
        SyncGridToTable();
    } catch (const EDatabaseError &error) {
        Say(error.Message());
    }
}

void TDiagnosisForm::ComboBoxSortChange()
{
    try {
        ApplySort();
        Search();
        SyncGridToTable();
    } catch (const EDatabaseError &error) {
        Say(error.Message());
    }
}

void TDiagnosisForm::CheckBoxShortListClick()
{
    // The short-list box changes both the index and the range, the same two steps as a new sort.
    ComboBoxSortChange();
}

void TDiagnosisForm::CheckBoxWordSearchClick()
{
    try {
        // The cursor's own test of the word has changed: read the rows again.
        Table1->SetFiltered(false);
        Table1->SetFiltered(true);
        ApplySort();
        Search();
        ShowWordFilter();
        SyncGridToTable();
    } catch (const EDatabaseError &error) {
        Say(error.Message());
    }
}

// A row being typed has to be accepted first; otherwise the window stays open. 13 reports a choice
// and needs a real record, so OK on an empty list ends like Cancel.
void TDiagnosisForm::BitBtnOKClick()
{
    if (Editing() && !DBGrid1->PostRow())
        return;
    if (Table1->Active() && Table1->HasRecord() && Table1->RecNo() > 0)
        ResultCode = 13;
    done(ResultCode == 13 ? QDialog::Accepted : QDialog::Rejected);
}

void TDiagnosisForm::BitBtnCancelClick()
{
    // The typed row is dropped before done(), because FormClose would otherwise post it.
    if (Table1->Active() && Table1->State() != TDataSetState::Browse)
        Table1->Cancel();
    ResultCode = 0;
    done(QDialog::Rejected);
}

// The grid's edit triggers are themselves the record of the mode, so there is no separate flag to
// keep in step with StartEditing and StopEditing.
bool TDiagnosisForm::Editing() const
{
    return DBGrid1->editTriggers() != QAbstractItemView::NoEditTriggers;
}

void TDiagnosisForm::StartEditing()
{
    if (DBGrid1->model() != DSDiagnosis) {
        // A row being typed must be one the grid can write: the whole list again.
        const QSignalBlocker blocker(EditFind);
        EditFind->clear();
        // Called by hand because the blocked signal does not start EditFindChange; with no word
        // left it puts the grid back on DSDiagnosis.
        ShowWordFilter();
    }
    // Single cells must be selectable for typing; StopEditing goes back to whole rows.
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    DBGrid1->setEditTriggers(ArrivalEditTriggers);
    DBGrid1->AllowAppend = true;
    DBGrid1->setFocus();
}

// Does nothing when no typing is going on, so AfterScroll and the post handler can call it freely.
void TDiagnosisForm::StopEditing()
{
    if (!Editing())
        return;
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->AllowAppend = false;
}

void TDiagnosisForm::BitBtnNewClick()
{
    if (!Table1->Active())
        return;
    StartEditing();
    if (!DBGrid1->AppendRow())
        return;
    // Appending posted the row typed before, which ended the typing: the new row is typed.
    if (!Editing())
        StartEditing();
    // CurrentRow can be below 0 when there is no current row; row 0 is used then.
    DBGrid1->setCurrentIndex(DSDiagnosis->index(std::max(DSDiagnosis->CurrentRow(), 0),
                                                CodeColumn));
    DBGrid1->edit(DBGrid1->currentIndex());
}

void TDiagnosisForm::BitBtnEditClick()
{
    if (!Table1->Active() || !Table1->HasRecord())
        return;
    // Leaves the word filter if it is on, so the row below is numbered in DSDiagnosis and not in
    // the filtered list.
    StartEditing();
    DBGrid1->setCurrentIndex(DSDiagnosis->index(std::max(DSDiagnosis->CurrentRow(), 0),
                                                CodeColumn));
    DBGrid1->edit(DBGrid1->currentIndex());
}

void TDiagnosisForm::BitBtnDeleteClick()
{
    if (!Table1->Active() || !Table1->HasRecord())
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    try {
        // A new row that was never posted is not on file, so dropping it is the whole deletion.
        if (Table1->State() == TDataSetState::Insert) {
            Table1->Cancel();
            StopEditing();
            return;
        }
        // Goes back to the stored values, so the check below asks about the code on file and not
        // about a half-typed one.
        if (Table1->State() == TDataSetState::Edit)
            Table1->Cancel();
        const QString code = Table1->FieldByName(QStringLiteral("CODE")).AsString().trimmed();
        if (!code.isEmpty()) {
            switch (DiagnosisCodes::Use(code)) {
            case TDiagnosisUse::BillOrVisit:
                Say(QStringLiteral("This diagnosis code has already been used in a billing or "
                                   "visit and cannot be deleted."));
                return;
            case TDiagnosisUse::Estimate:
                Say(QStringLiteral("This diagnosis code has already been used in an estimate "
                                   "and cannot be deleted."));
                return;
            case TDiagnosisUse::None:
                break;
            }
        }
        // A row with a PILOT_ID is not removed but marked 2, and the filter on PILOT_STAT then
        // hides it. Other rows are deleted outright. So is a row with a blank code, since
        // TableBeforePost would refuse to post the mark on it.
        if (!code.isEmpty() && Table1->FieldByName(QStringLiteral("PILOT_ID")).AsInteger() != 0) {
            Table1->Edit();
            Table1->FieldByName(QStringLiteral("PILOT_STAT")).SetAsInteger(2);
            Table1->Post();
            Table1->Refresh();
        } else {
            Table1->Delete();
        }
    } catch (const EAbort &) {
    } catch (const EDatabaseError &error) {
        // The mark may have failed between Edit and Post; the table must not be left in edit
        // state.
        if (Table1->State() != TDataSetState::Browse)
            Table1->Cancel();
        Say(error.Message());
    }
    StopEditing();
    SyncGridToTable();
}

// Selects the row of the table's cursor in the grid. On the direct model the grid follows by
// itself. Through WordFilter the row number has to be translated, and a row the word hides has no
// counterpart, so the selection is cleared.
void TDiagnosisForm::SyncGridToTable()
{
    if (m_syncing || m_loading || !DSDiagnosis->Enabled())
        return;
    if (DBGrid1->model() == DSDiagnosis) {
        DBGrid1->FollowCursor();
        return;
    }
    // Selecting a row reports a changed current row, which would call SyncTableToGrid and move the
    // cursor in turn; the flag breaks that circle.
    m_syncing = true;
    const int sourceRow = DSDiagnosis->CurrentRow();
    const QModelIndex row =
        sourceRow >= 0 ? WordFilter->mapFromSource(DSDiagnosis->index(sourceRow, 0)) : QModelIndex();
    if (row.isValid())
        DBGrid1->selectRow(row.row());
    else
        DBGrid1->clearSelection();
    m_syncing = false;
}

// The opposite direction, needed with the word filter alone: a click on a filtered row moves the
// table's cursor to the matching source row. An invalid index, as after the rows are reset, leaves
// the cursor in place.
void TDiagnosisForm::SyncTableToGrid()
{
    if (m_syncing || m_loading || !DSDiagnosis->Enabled() || DBGrid1->model() == DSDiagnosis)
        return;
    const QModelIndex current = DBGrid1->currentIndex();
    if (!current.isValid())
        return;
    m_syncing = true;
    try {
        DSDiagnosis->MoveCursorTo(WordFilter->mapToSource(current).row());
    } catch (const EDatabaseError &error) {
        // Reset on this path too, or both directions would stay blocked.
        m_syncing = false;
        Say(error.Message());
        return;
    }
    m_syncing = false;
}

// Handles keys for the find box and the grid before they see them. Alt+F and Alt+S jump to the
// find text and the sort, with no other modifier held. ListSearchKey gets the remaining events,
// together with the OK action.
bool TDiagnosisForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() == Qt::AltModifier && key->key() == Qt::Key_F) {
            EditFind->setFocus();
            return true;
        }
        if (key->modifiers() == Qt::AltModifier && key->key() == Qt::Key_S
            && EditFind->isVisible()) {
            ComboBoxSort->setFocus();
            return true;
        }
        // While cells are typed into, Enter belongs to the grid.
        if (watched == DBGrid1 && Editing())
            return QDialog::eventFilter(watched, event);
    }
    if (ListSearchKey(watched, event, EditFind, DBGrid1, [this] { BitBtnOKClick(); }))
        return true;
    return QDialog::eventFilter(watched, event);
}
