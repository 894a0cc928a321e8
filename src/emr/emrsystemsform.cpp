/*
 * Maintains exam templates: an exam, its systems and four word lists for each system. FormShow
 * opens separate cursors and selects the exam; SelectSystem moves LookupTable to a system, and
 * SystemRowChanged then narrows the four word tables to it. Words are posted as they are edited,
 * while the order and required marks of the systems stay in the list box until SaveSystemOrder,
 * and the exam row stays in edit until PostExam. FormClose posts what is pending and cancels what
 * could not be posted. Pending words must be posted before a range or cursor moves.
 */
#include "emr/emrsystemsform.h"

#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "data/views/tablemodel.h"
#include "emr/wordlistfile.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/filedialog.h"
#include "framework/lookuplist.h"
#include "framework/messagedlg.h"
#include "framework/systemroutines.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// The width to which codes are padded in the system list, and at which SelectSystem and
// DeleteSystemClick cut them off again; SystemItemText and its readers must agree on it.
constexpr int CodeWidth = 10;
// The longest word stored: both typing in the grid and AppendWord cut the text at 40 characters.
constexpr int WordWidth = 40;

// The exam kinds of the "Category" box: stored value and shown text.
const std::array<std::pair<const char *, const char *>, 11> ExamKinds{{
    {"", ""},
    {"HPI", "HPI"},
    {"ROS", "ROS"},
    {"PH", "Past Hist"},
    {"FH", "Family Hist"},
    {"SH", "Social Hist"},
    {"PHYS", "Physical"},
    {"PL", "Plan"},
    {"ADV", "Advice"},
    {"CMP", "Complaint"},
    {"AS", "Assessment"},
}};

// Posts a pending insert or edit. A closed or browsing table is left alone, so it can be called
// before any cursor move.
void PostIfEditing(TTable &table)
{
    if (table.Active() && table.State() != TDataSetState::Browse)
        table.Post();
}

// A word grid's model: the word (DESC) is typed in the grid itself and posted at once.
class TWordModel : public TTableModel
{
public:
    TWordModel(TTable *table, const bool &readOnly, QObject *parent)
        : TTableModel(table, {QStringLiteral("DESC")}, parent), m_readOnly(readOnly)
    {}

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // The flag is read again on each call through the reference, so SystemRowChanged can lock
        // or free the words without telling the model.
        Qt::ItemFlags result = TTableModel::flags(index);
        if (index.isValid() && !m_readOnly)
            result |= Qt::ItemIsEditable;
        return result;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // The cell editor asks for the edit role; giving it the display text makes it open with
        // the word shown.
        return TTableModel::data(index, role == Qt::EditRole ? int(Qt::DisplayRole) : role);
    }

    // Stores a typed word straight into its row. It returns false, leaving the cell as it was,
    // when the row cannot be reached or the table reports an error.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole || !index.isValid())
            return false;
        TTable &table = *Table();
        try {
            // A pending edit, such as a note still open in the memo, is posted first, because the
            // cursor is about to move to the edited row.
            PostIfEditing(table);
            if (!MoveCursorTo(index.row()))
                return false;
            table.Edit();
            table.FieldByName(QStringLiteral("DESC"))
                .SetAsString(value.toString().trimmed().left(WordWidth));
            table.Post();
        } catch (const EDatabaseError &error) {
            // Puts the table back to browsing, so the failed word does not stay pending and block
            // the next edit.
            if (table.State() != TDataSetState::Browse)
                table.Cancel();
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
            return false;
        }
        return true;
    }

private:
    const bool &m_readOnly; // the window's: words are read-only while the system has no code
};

} // namespace

// Lets the user pick an exam and opens the maintenance window on it. Result 13 passes on the
// picked code; 113 passes an empty code, which FormShow treats as a new exam. With another result
// only the refresh at the end is done.
void OpenExamWordLists()
{
    int result = 0;
    QString code;
    {
        // The list lives only in this block, so its code is read out before it is destroyed and
        // the next window opens.
        TLookupList list;
        list.LookupType = QStringLiteral("9");
        result = list.ShowModal();
        if (result == 13 && list.ListTable() && list.ListTable()->HasRecord())
            code = list.ListTable()->FieldByName(QStringLiteral("CODE")).AsString().trimmed();
    }
    if (result == 13 || result == 113) {
        TEMRSystemsForm form;
        form.ExamCode = result == 13 ? code : QString();
        form.ShowModal();
    }
    // The exams may have been changed through the window's own cursors, so the shared table is
    // read again if it is open.
    TTable &lookup = *PracticeData().Lookup;
    if (lookup.Active())
        lookup.Refresh();
}

TEMRSystemsForm::TSystemCodeEditor TEMRSystemsForm::EditSystemCode;
TEMRSystemsForm::TFileChooser TEMRSystemsForm::ChooseFile;

TEMRSystemsForm::TEMRSystemsForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EMRSystemsForm"));
    setWindowTitle(TranslateText(QStringLiteral("Systems Maintenance")));
    TableExam.setObjectName(QStringLiteral("TableExam"));
    LookupTable.setObjectName(QStringLiteral("LookupTable"));

    auto *layout = new QVBoxLayout(this);
    auto *examRow = new QGridLayout;
    DBTextCode = new QLineEdit(this);
    DBTextCode->setObjectName(QStringLiteral("DBTextCode"));
    DBTextCode->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Z0-9]{0,10}")), DBTextCode));
    connect(DBTextCode, &QLineEdit::textEdited, this, [this](const QString &text) {
        const int caret = DBTextCode->cursorPosition();
        DBTextCode->setText(text.toUpper());
        DBTextCode->setCursorPosition(caret);
    });
    // While the exam is still being inserted, the typed code becomes ExamCode as soon as the edit
    // is left. NewSystemClick and ImportWordList need it before the exam row has been posted.
    connect(DBTextCode, &QLineEdit::editingFinished, this, [this] {
        if (TableExam.State() == TDataSetState::Insert)
            ExamCode = DBTextCode->text().trimmed();
    });
    DBEditDesc = new QLineEdit(this);
    DBEditDesc->setObjectName(QStringLiteral("DBEditDesc"));
    DBEdit3 = new QLineEdit(this);
    DBEdit3->setObjectName(QStringLiteral("DBEdit3"));
    DBComboBoxCategory = new QComboBox(this);
    DBComboBoxCategory->setObjectName(QStringLiteral("DBComboBoxCategory"));
    DBComboBoxCategory->setMaxVisibleItems(int(ExamKinds.size()));
    // The stored value travels as the item's data, so the shown text can be translated without
    // changing what goes into EXAM_TYPE.
    for (const auto &[value, text] : ExamKinds)
        DBComboBoxCategory->addItem(TranslateText(QLatin1String(text)), QLatin1String(value));
    // The activated signal comes only from the user's choice, so ShowExamKind can set the box
    // without writing to the exam row.
    connect(DBComboBoxCategory, &QComboBox::activated, this, &TEMRSystemsForm::ExamKindChosen);
    DBCheckBox1 = new QCheckBox(TranslateText(QStringLiteral("Show not Recorded")), this);
    DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));
    examRow->addWidget(new QLabel(TranslateText(QStringLiteral("Code")), this), 0, 0);
    examRow->addWidget(DBTextCode, 0, 1);
    examRow->addWidget(new QLabel(TranslateText(QStringLiteral("Description")), this), 0, 2);
    examRow->addWidget(DBEditDesc, 0, 3);
    examRow->addWidget(new QLabel(TranslateText(QStringLiteral("Print Order")), this), 1, 0);
    examRow->addWidget(DBEdit3, 1, 1);
    examRow->addWidget(new QLabel(TranslateText(QStringLiteral("Category")), this), 1, 2);
    examRow->addWidget(DBComboBoxCategory, 1, 3);
    examRow->addWidget(DBCheckBox1, 1, 4);
    layout->addLayout(examRow);

    const auto button = [this](const char *name, const char *caption) {
        auto *b = new QPushButton(TranslateText(QLatin1String(caption)), this);
        b->setObjectName(QLatin1String(name));
        // Like speed buttons, they leave the focus on the word grid they act on.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };

    auto *systemsRow = new QHBoxLayout;
    auto *systemsColumn = new QVBoxLayout;
    ListBoxSystems = new QListWidget(this);
    ListBoxSystems->setObjectName(QStringLiteral("ListBoxSystems"));
    ListBoxSystems->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Handles moves by mouse and keyboard. Code that changes the row itself blocks the list's
    // signals and calls SelectSystem or sets CurrentSystem directly.
    connect(ListBoxSystems, &QListWidget::currentRowChanged, this,
            [this](int row) { SelectSystem(row); });
    systemsColumn->addWidget(ListBoxSystems);
    systemsColumn->addWidget(
        new QLabel(TranslateText(QStringLiteral("Checkmark indicates a required system")), this));
    auto *systemButtons = new QHBoxLayout;
    BitBtnNewSystem = button("BitBtnNewSystem", "&New System...");
    BitBtnDeleteSystem = button("BitBtnDeleteSystem", "Delete &System...");
    ButtonSystemUp = button("ButtonSystemUp", "System Up");
    ButtonSystemDown = button("ButtonSystemDown", "System Down");
    for (QPushButton *b : {BitBtnNewSystem, BitBtnDeleteSystem, ButtonSystemUp, ButtonSystemDown})
        systemButtons->addWidget(b);
    systemsColumn->addLayout(systemButtons);
    systemsRow->addLayout(systemsColumn, 2);

    auto *wordsGrid = new QGridLayout;
    // Columns are counted from 0 in the arrays but from 1 in titles, object names and the stored
    // CATEGORY: index 0 is "Category 1".
    for (int c = 0; c < 4; ++c) {
        TableListCat[c].setObjectName(QStringLiteral("TableListCat%1").arg(c + 1));
        // The model keeps a reference to m_wordsReadOnly, so the member has to stay the window's
        // single switch for all four lists.
        m_models[c] = new TWordModel(&TableListCat[c], m_wordsReadOnly, this);
        m_models[c]->SetColumnTitle(0, TranslateText(QStringLiteral("Category %1").arg(c + 1)));
        DBGrid[c] = new TDBGrid(this);
        DBGrid[c]->setObjectName(QStringLiteral("DBGrid%1").arg(c + 1));
        // The model is set before the selection handler is connected, because setModel gives the
        // grid a new selection model.
        DBGrid[c]->setModel(m_models[c]);
        DBGrid[c]->horizontalHeader()->setStretchLastSection(true);
        DBGrid[c]->setSelectionBehavior(QAbstractItemView::SelectRows);
        DBGrid[c]->setSelectionMode(QAbstractItemView::SingleSelection);
        DBGrid[c]->installEventFilter(this);
        // Keeps the table cursor on the grid's row, which the buttons and the memo act on. Pending
        // edits are posted first, since they belong to the row being left.
        connect(DBGrid[c]->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this, c](const QModelIndex &current) {
                    if (!current.isValid())
                        return;
                    try {
                        PostIfEditing(TableListCat[c]);
                        m_models[c]->MoveCursorTo(current.row());
                    } catch (const EDatabaseError &error) {
                        TranslatedMessageDlg(error.Message(), mtError, mbOK);
                    }
                });
        DBMemo[c] = new QPlainTextEdit(this);
        DBMemo[c]->setObjectName(QStringLiteral("DBMemo%1").arg(c + 1));
        // The filter starts an edit when the memo gets the focus and posts the note when it loses
        // it.
        DBMemo[c]->installEventFilter(this);
        m_memoBinders[c] = new TFieldBinder(&TableListCat[c], this);
        wordsGrid->addWidget(DBGrid[c], 0, c);
        wordsGrid->addWidget(new QLabel(TranslateText(QStringLiteral("Expanded Notes")), this),
                             1, c);
        wordsGrid->addWidget(DBMemo[c], 2, c);
    }
    wordsGrid->setRowStretch(0, 3);
    wordsGrid->setRowStretch(2, 1);
    systemsRow->addLayout(wordsGrid, 5);
    layout->addLayout(systemsRow, 1);

    auto *buttons = new QHBoxLayout;
    BitBtnInsert = button("BitBtnInsert", "&Insert Word");
    BitBtnDelete = button("BitBtnDelete", "&Delete Word");
    ButtonMoveUp = button("ButtonMoveUp", "Move Up");
    ButtonMoveDown = button("ButtonMoveDown", "Move Down");
    BitBtnExport = button("BitBtnExport", "E&xport...");
    BitBtnImport = button("BitBtnImport", "I&mport...");
    BitBtnOK = button("BitBtnOK", "&OK");
    for (QPushButton *b : {BitBtnInsert, BitBtnDelete, ButtonMoveUp, ButtonMoveDown,
                           BitBtnExport, BitBtnImport})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    layout->addLayout(buttons);

    connect(BitBtnInsert, &QPushButton::clicked, this, &TEMRSystemsForm::InsertWordClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TEMRSystemsForm::DeleteWordClick);
    connect(ButtonMoveUp, &QPushButton::clicked, this, &TEMRSystemsForm::MoveWordUp);
    connect(ButtonMoveDown, &QPushButton::clicked, this, &TEMRSystemsForm::MoveWordDown);
    connect(BitBtnNewSystem, &QPushButton::clicked, this, &TEMRSystemsForm::NewSystemClick);
    connect(BitBtnDeleteSystem, &QPushButton::clicked, this,
            &TEMRSystemsForm::DeleteSystemClick);
    connect(ButtonSystemUp, &QPushButton::clicked, this, &TEMRSystemsForm::SystemUpClick);
    connect(ButtonSystemDown, &QPushButton::clicked, this, &TEMRSystemsForm::SystemDownClick);
    connect(BitBtnExport, &QPushButton::clicked, this, &TEMRSystemsForm::ExportWordList);
    connect(BitBtnImport, &QPushButton::clicked, this, &TEMRSystemsForm::ImportWordList);
    connect(BitBtnOK, &QPushButton::clicked, this, &TEMRSystemsForm::OKClick);

    m_examBinder = new TFieldBinder(&TableExam, this);
    resize(900, 560);
}

// Covers a window destroyed without passing through done. After a normal close m_closed is set and
// FormClose returns at once; an exception must not leave a destructor.
TEMRSystemsForm::~TEMRSystemsForm()
{
    try {
        FormClose();
    } catch (const EDatabaseError &) {
        // The window is going; what could not be posted stays unposted.
    }
}

int TEMRSystemsForm::ShowModal()
{
    return ExecModalDialog(*this);
}

// Loads the data on the first show only, so hiding and showing the window again does not reset the
// edits. The mark is set before FormShow, so FormClose still tidies up if loading fails halfway.
void TEMRSystemsForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    try {
        FormShow();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// Opens the tables and brings the window to one of three states: an exam on file in edit, an
// unknown code in insert with the code filled in, or no code in insert with the code left to type.
void TEMRSystemsForm::FormShow()
{
    TFileForm &data = PracticeData();
    ExamCode = ExamCode.trimmed();
    // Each cursor is the window's own, so its ranges and edits do not disturb the shared tables.
    // The four word tables are cursors on the same table, one for each category.
    CloneTableSettings(TableExam, *data.ExamLookup);
    TableExam.SetIndexName(QStringLiteral("CODE"));
    CloneTableSettings(LookupTable, *data.SystemLookup);
    LookupTable.SetIndexName(QStringLiteral("EXAM"));
    for (TTable &words : TableListCat) {
        CloneTableSettings(words, *data.System);
        words.SetIndexName(QStringLiteral("CODE"));
    }
    TableExam.Open();
    LookupTable.Open();
    for (TTable &words : TableListCat)
        words.Open();

    m_examBinder->Bind(DBTextCode, QStringLiteral("CODE"));
    m_examBinder->Bind(DBEditDesc, QStringLiteral("DESC"));
    m_examBinder->Bind(DBEdit3, QStringLiteral("PRINT_ORD"));
    m_examBinder->Bind(DBCheckBox1, QStringLiteral("SHOWNR"));
    for (int c = 0; c < 4; ++c)
        m_memoBinders[c]->Bind(DBMemo[c], QStringLiteral("NOTES"));

    if (!ExamCode.isEmpty()) {
        const QString key = TWordListFile::ExactKey(ExamCode);
        // Equal lower and upper bounds limit the table to this one exam; an empty result therefore
        // means that the code is not on file.
        TableExam.SetRange({key}, {key});
        if (TableExam.IsEmpty()) {
            TableExam.Insert();
            TableExam.FieldByName(QStringLiteral("CODE")).SetAsString(ExamCode);
        } else {
            TableExam.First();
            try {
                TableExam.Edit();
            } catch (const EDatabaseError &error) {
                // Another workstation edits the exam row: its fields stay as shown.
                TranslatedMessageDlg(error.Message(), mtError, mbOK);
            }
        }
    } else {
        TableExam.Insert();
    }
    // The code can be typed only for a new exam opened without one. For an existing exam, or a
    // code handed in, it is fixed, since the systems and words refer to it.
    DBTextCode->setReadOnly(TableExam.State() != TDataSetState::Insert || !ExamCode.isEmpty());
    ShowExamKind();
    SetSystemList();
    // An index of -1 makes SelectSystem treat row 0 as a change; it returns at once when the index
    // equals CurrentSystem.
    CurrentSystem = -1;
    SelectSystem(0);
}

// Must run after the exam row's state is settled, because the box is enabled only while the row is
// being inserted or edited. A stored kind that is not in the list shows as the blank first entry.
void TEMRSystemsForm::ShowExamKind()
{
    const QString kind = TableExam.HasRecord()
                             ? TableExam.FieldByName(QStringLiteral("EXAM_TYPE")).AsString().trimmed()
                             : QString();
    const int index = DBComboBoxCategory->findData(kind);
    DBComboBoxCategory->setCurrentIndex(index < 0 ? 0 : index);
    DBComboBoxCategory->setEnabled(TableExam.State() != TDataSetState::Browse);
}

void TEMRSystemsForm::ExamKindChosen(int index)
{
    // In browse state there is no open edit to take the value, so the choice is ignored.
    if (TableExam.State() == TDataSetState::Browse || index < 0)
        return;
    TableExam.FieldByName(QStringLiteral("EXAM_TYPE"))
        .SetAsString(DBComboBoxCategory->itemData(index).toString());
}

// Pads the code on the left to ten places: HEART becomes five spaces and HEART, followed by " - "
// and the description. The fixed-width font of the list then lines up the dashes.
QString TEMRSystemsForm::SystemItemText(const QString &code, const QString &description)
{
    return code.trimmed().left(CodeWidth).rightJustified(CodeWidth) + QStringLiteral(" - ")
           + description;
}

// The reverse of SystemItemText: what stands before the first dash, without spaces. A padded HEART
// followed by " - Heart sounds" gives HEART; a text without a dash is taken whole.
QString TEMRSystemsForm::ItemCode(const QString &itemText)
{
    const QString text = itemText.trimmed();
    const qsizetype dash = text.indexOf(u'-');
    return (dash < 0 ? text : text.left(dash)).trimmed();
}

// Rebuilds the list from the rows of this exam, with a check mark for REQUIRED. It does not load
// words: callers reset CurrentSystem to -1 and call SelectSystem afterwards.
void TEMRSystemsForm::SetSystemList()
{
    // Clearing and filling would otherwise fire currentRowChanged and run SelectSystem on a
    // half-built list.
    const QSignalBlocker blocker(ListBoxSystems);
    ListBoxSystems->clear();
    const QString examKey = TWordListFile::ExactKey(ExamCode);
    LookupTable.SetRange({examKey}, {examKey});
    for (LookupTable.First(); !LookupTable.Eof(); LookupTable.Next()) {
        auto *item = new QListWidgetItem(
            SystemItemText(LookupTable.FieldByName(QStringLiteral("CODE")).AsString(),
                           LookupTable.FieldByName(QStringLiteral("DESC")).AsString()),
            ListBoxSystems);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(LookupTable.FieldByName(QStringLiteral("REQUIRED")).AsBoolean()
                                ? Qt::Checked
                                : Qt::Unchecked);
    }
    if (ListBoxSystems->count() > 0)
        ListBoxSystems->setCurrentRow(0);
}

// Makes the list's row and LookupTable's record the same system, then loads its words. The four
// grids and memos are enabled only when the system's row was found.
void TEMRSystemsForm::SelectSystem(int index)
{
    // Selecting the current system again would reload the words for nothing; callers that need a
    // reload set CurrentSystem to -1 first.
    if (index == CurrentSystem)
        return;
    // With no system at all the word lists are off, so they never show stray rows.
    CurrentSystem = ListBoxSystems->count() == 0 ? -1 : index;
    bool found = false;
    if (index >= 0 && index < ListBoxSystems->count()) {
        const QString code = ItemCode(ListBoxSystems->item(index)->text().left(CodeWidth));
        found = LookupTable.Locate(QStringLiteral("CODE"), {code});
        // The row is set with signals blocked, so the list does not call back into this method.
        const QSignalBlocker blocker(ListBoxSystems);
        ListBoxSystems->setCurrentRow(index);
    }
    for (int c = 0; c < 4; ++c) {
        DBGrid[c]->setEnabled(found);
        DBMemo[c]->setEnabled(found);
    }
    if (found)
        SystemRowChanged();
}

QString TEMRSystemsForm::CurrentSystemCode()
{
    return LookupTable.HasRecord() ? LookupTable.FieldByName(QStringLiteral("CODE")).AsString().trimmed()
                                   : QString();
}

// Shows the words of the system on which LookupTable stands. Each table's range fixes visit 0, the
// exam, the system and one category, with keys "1" to "4"; visit 0 marks template words, as
// AppendWord stores them.
void TEMRSystemsForm::SystemRowChanged()
{
    // Edits still open belong to the system being left, so they are posted before the ranges move
    // away from their rows.
    PostWords();
    const QString code = CurrentSystemCode();
    m_wordsReadOnly = code.isEmpty();
    for (int c = 0; c < 4; ++c) {
        TTable &words = TableListCat[c];
        const QVariantList key{0, TWordListFile::ExactKey(ExamCode), TWordListFile::ExactKey(code),
                               QString::number(c + 1)};
        words.SetRange(key, key);
        DBMemo[c]->setReadOnly(code.isEmpty());
        // Gaps or repeats in LINE are closed on loading, because AppendWord and MoveWord count on
        // numbers running from 1 without gaps.
        RenumberWords(words);
        words.First();
        m_models[c]->Reload();
        SelectCurrentWord(c);
    }
}

void TEMRSystemsForm::RenumberWords(TTable &words)
{
    const qint64 current = words.RecNo();
    // The record numbers are gathered before anything is changed, so posting a new LINE cannot
    // disturb the walk through the table.
    QList<qint64> recnos;
    for (words.First(); !words.Eof(); words.Next())
        recnos.append(words.RecNo());
    for (int i = 0; i < recnos.size(); ++i) {
        // A row that can no longer be reached is passed over; the rows after it keep the numbers
        // of their places.
        if (!words.GotoRecord(recnos.at(i)))
            continue;
        // Rows already numbered correctly are not written, so merely opening a tidy list posts
        // nothing.
        if (words.FieldByName(QStringLiteral("LINE")).AsInteger() == i + 1)
            continue;
        words.Edit();
        words.FieldByName(QStringLiteral("LINE")).SetAsInteger(i + 1);
        words.Post();
    }
    if (current > 0)
        words.GotoRecord(current);
}

// Tells whether a patient's record holds this system. Template words are appended without a
// patient, so the filter leaves them out; a separate cursor keeps the filter and search away from
// the window's tables.
bool TEMRSystemsForm::SystemInUse(const QString &examCode, const QString &systemCode)
{
    TTable system;
    CloneTableSettings(system, *PracticeData().System);
    system.SetFilter(QStringLiteral("PATIENT <> ''"));
    system.SetFiltered(true);
    system.Open();
    return system.Locate(QStringLiteral("EXAM_TYPE;CODE"),
                         {examCode.trimmed(), systemCode.trimmed()});
}

// Finds the word list the buttons act on, or -1. A cell editor inside a grid counts as that grid;
// a memo does not.
int TEMRSystemsForm::FocusedCategory() const
{
    const QWidget *focus = focusWidget();
    for (int c = 0; c < 4; ++c)
        if (focus && (focus == DBGrid[c] || DBGrid[c]->isAncestorOf(focus)))
            return c;
    return -1;
}

// On true, category is 0 to 3. On false it is -1 and the user has already been told to choose a
// column.
bool TEMRSystemsForm::RequireWordGrid(int &category) const
{
    category = FocusedCategory();
    if (category >= 0)
        return true;
    TranslatedMessageDlg(QStringLiteral("Please select word list column 1-4."), mtError, mbOK);
    return false;
}

// Moves the grid to the table's current record after a reload. Signals are blocked because the
// cursor already stands there; the row handler would only post and move again.
void TEMRSystemsForm::SelectCurrentWord(int category)
{
    TTable &words = TableListCat[category];
    const int row = words.HasRecord() ? m_models[category]->RowOfRecno(words.RecNo()) : -1;
    const QSignalBlocker blocker(DBGrid[category]->selectionModel());
    if (row >= 0)
        DBGrid[category]->setCurrentIndex(m_models[category]->index(row, 0));
}

// Adds a word at the end of a list and leaves it the current row. Returns false without adding
// when no system is selected, the words are read-only or the list already has MaxWords entries.
bool TEMRSystemsForm::AppendWord(int category, const QString &word)
{
    TTable &words = TableListCat[category];
    const QString code = CurrentSystemCode();
    if (code.isEmpty() || m_wordsReadOnly)
        return false;
    PostIfEditing(words);
    const int count = words.RecordCount();
    if (count >= MaxWords)
        return false;
    // These key fields must match the range set by SystemRowChanged, or the new word would fall
    // outside the list shown.
    words.Append();
    words.FieldByName(QStringLiteral("VISIT")).SetAsInteger(0);
    words.FieldByName(QStringLiteral("CODE")).SetAsString(code);
    words.FieldByName(QStringLiteral("CATEGORY")).SetAsString(QString::number(category + 1));
    words.FieldByName(QStringLiteral("EXAM_TYPE")).SetAsString(ExamCode);
    words.FieldByName(QStringLiteral("LINE")).SetAsInteger(count + 1);
    words.FieldByName(QStringLiteral("DESC")).SetAsString(word.left(WordWidth));
    words.Post();
    m_models[category]->Reload();
    SelectCurrentWord(category);
    return true;
}

void TEMRSystemsForm::InsertWordClick()
{
    int category = -1;
    if (!RequireWordGrid(category))
        return;
    TTable &words = TableListCat[category];
    try {
        PostIfEditing(words);
        const bool wasEmpty = words.IsEmpty();
        // The line is noted before AppendWord, which moves the cursor to the new row.
        const qint64 line =
            wasEmpty ? 0 : words.FieldByName(QStringLiteral("LINE")).AsInteger();
        if (!AppendWord(category, QStringLiteral(".")))
            return;
        if (wasEmpty) {
            // The first word of a list is typed straight into the grid.
            DBGrid[category]->edit(DBGrid[category]->currentIndex());
            return;
        }
        while (words.FieldByName(QStringLiteral("LINE")).AsInteger() > line) {
            const qint64 before = words.FieldByName(QStringLiteral("LINE")).AsInteger();
            MoveWord(category, true);
            // MoveWord gives no result, so a line number that did not fall shows that the word
            // could not move; without this check the loop would not end.
            if (words.FieldByName(QStringLiteral("LINE")).AsInteger() >= before)
                break;
        }
    } catch (const EDatabaseError &error) {
        if (words.State() != TDataSetState::Browse)
            words.Cancel();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TEMRSystemsForm::DeleteWordClick()
{
    int category = -1;
    if (!RequireWordGrid(category))
        return;
    TTable &words = TableListCat[category];
    if (!words.HasRecord() || m_wordsReadOnly)
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete this word?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    try {
        // A row never posted is simply dropped; only a stored one has to be deleted.
        if (words.State() == TDataSetState::Insert) {
            words.Cancel();
        } else {
            PostIfEditing(words);
            words.Delete();
        }
        // Closes the gap the deleted word left, so the next AppendWord does not repeat a line
        // number already in use.
        RenumberWords(words);
        m_models[category]->Reload();
        SelectCurrentWord(category);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TEMRSystemsForm::MoveWord(int category, bool up)
{
    TTable &words = TableListCat[category];
    if (!words.HasRecord() || m_wordsReadOnly)
        return;
    PostIfEditing(words);
    const qint64 recno = words.RecNo();
    const qint64 line = words.FieldByName(QStringLiteral("LINE")).AsInteger();
    if (up)
        words.Prior();
    else
        words.Next();
    // At the first or last word there is no neighbour. The step may have left the cursor past the
    // end, so it is brought back and nothing is written.
    if (words.RecNo() == recno || words.Eof() || words.Bof() || !words.HasRecord()) {
        words.GotoRecord(recno);
        return;
    }
    const qint64 otherLine = words.FieldByName(QStringLiteral("LINE")).AsInteger();
    // The cursor stands on the neighbour here, so that row is written first; GotoRecord then
    // returns to the moved word by record number, which does not depend on the order of lines.
    words.Edit();
    words.FieldByName(QStringLiteral("LINE")).SetAsInteger(line);
    words.Post();
    words.GotoRecord(recno);
    words.Edit();
    words.FieldByName(QStringLiteral("LINE")).SetAsInteger(otherLine);
    words.Post();
    m_models[category]->Reload();
    SelectCurrentWord(category);
}

void TEMRSystemsForm::MoveWordUp()
{
    int category = -1;
    if (!RequireWordGrid(category))
        return;
    try {
        MoveWord(category, true);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// Without a focused word grid this returns without a message; at the last word MoveWord leaves the
// list as it is.
void TEMRSystemsForm::MoveWordDown()
{
    const int category = FocusedCategory();
    if (category < 0)
        return;
    try {
        MoveWord(category, false);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// Asks for a code and description through the EditSystemCode hook, stores the system and selects
// it. Nothing happens when the hook is not set, it does not return 13 or the code is blank.
void TEMRSystemsForm::NewSystemClick()
{
    if (ExamCode.isEmpty()) {
        // A system belongs to an exam: the new exam needs its code first.
        DBTextCode->setFocus();
        return;
    }
    if (!EditSystemCode)
        return;
    QString code;
    QString description;
    if (EditSystemCode(this, code, description) != 13)
        return;
    code = code.trimmed();
    if (code.isEmpty())
        return;
    try {
        // LookupTable is limited to one exam, so a separate cursor without that range checks the
        // code against the systems of other exams too.
        TTable anyExam;
        CloneTableSettings(anyExam, *PracticeData().SystemLookup);
        anyExam.SetIndexName(QStringLiteral("CODE"));
        anyExam.Open();
        if (anyExam.Locate(QStringLiteral("CODE"), {code})) {
            TranslatedMessageDlg(QStringLiteral("Code '") + code
                                     + QStringLiteral("' already in use for '") + ExamCode
                                     + QStringLiteral("'."),
                                 mtError, mbOK);
            return;
        }
        // The new system takes the place after those listed: with three systems it gets order 4.
        const int order = ListBoxSystems->count() + 1;
        LookupTable.Append();
        LookupTable.FieldByName(QStringLiteral("CODE")).SetAsString(code);
        LookupTable.FieldByName(QStringLiteral("DESC")).SetAsString(description.trimmed());
        LookupTable.FieldByName(QStringLiteral("EXAM")).SetAsString(ExamCode);
        LookupTable.FieldByName(QStringLiteral("SYS_ORDER")).SetAsInteger(order);
        LookupTable.FieldByName(QStringLiteral("SHOWNR")).SetAsBoolean(true);
        LookupTable.FieldByName(QStringLiteral("REQUIRED")).SetAsBoolean(false);
        LookupTable.Post();
    } catch (const EDatabaseError &error) {
        if (LookupTable.State() != TDataSetState::Browse)
            LookupTable.Cancel();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    // The items keep the order and marks given so far; the new system comes last.
    auto *item = new QListWidgetItem(SystemItemText(code, description.trimmed()));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    {
        // With signals blocked, the SelectSystem call below is the only one that reacts to the new
        // item.
        const QSignalBlocker blocker(ListBoxSystems);
        ListBoxSystems->addItem(item);
    }
    SelectSystem(ListBoxSystems->count() - 1);
}

// Deletes the selected system and its template words, after a confirmation and only when no
// patient's record uses it.
void TEMRSystemsForm::DeleteSystemClick()
{
    if (CurrentSystem < 0 || CurrentSystem >= ListBoxSystems->count())
        return;
    if (TranslatedMessageDlg(QStringLiteral("Do you wish to delete this system?"),
                             mtConfirmation, mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    const QString code = ItemCode(ListBoxSystems->item(CurrentSystem)->text().left(CodeWidth));
    try {
        if (SystemInUse(ExamCode, code)) {
            TranslatedMessageDlg(TranslateText(QStringLiteral("System code ")) + code
                                     + TranslateText(QStringLiteral(" has already been used in an"))
                                     + TranslateText(QStringLiteral(" exam and cannot be deleted.")),
                                 mtError, mbOK);
            return;
        }
        // The tables are still limited to the selected system, one category each, so emptying them
        // removes just its words. They go before the system's own row: if a deletion fails, the
        // system is still listed and can be tried again.
        for (TTable &words : TableListCat) {
            if (words.State() != TDataSetState::Browse)
                words.Cancel();
            while (!words.IsEmpty()) {
                words.First();
                words.Delete();
            }
        }
        if (LookupTable.Locate(QStringLiteral("CODE"), {code}))
            LookupTable.Delete();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    SetSystemList();
    // Without this reset, deleting the system at row 0 would leave SelectSystem(0) thinking
    // nothing had changed, and the next system's words would not load.
    CurrentSystem = -1;
    SelectSystem(ListBoxSystems->count() > 0 ? 0 : -1);
}

// Only the list changes here; SYS_ORDER is written when SaveSystemOrder runs, from OK or an
// export. The first system stays where it is.
void TEMRSystemsForm::SystemUpClick()
{
    const int row = CurrentSystem;
    if (row <= 0 || row >= ListBoxSystems->count())
        return;
    // The same system stays selected at its new row, so its words need no reload; CurrentSystem is
    // set by hand instead.
    const QSignalBlocker blocker(ListBoxSystems);
    QListWidgetItem *item = ListBoxSystems->takeItem(row);
    ListBoxSystems->insertItem(row - 1, item);
    ListBoxSystems->setCurrentRow(row - 1);
    CurrentSystem = row - 1;
}

// The counterpart of SystemUpClick, with the last system staying where it is; here too only the
// list changes until the order is saved.
void TEMRSystemsForm::SystemDownClick()
{
    const int row = CurrentSystem;
    if (row < 0 || row >= ListBoxSystems->count() - 1)
        return;
    const QSignalBlocker blocker(ListBoxSystems);
    QListWidgetItem *item = ListBoxSystems->takeItem(row);
    ListBoxSystems->insertItem(row + 1, item);
    ListBoxSystems->setCurrentRow(row + 1);
    CurrentSystem = row + 1;
}

// Writes the list's order and check marks to the system rows: the item at row 0 gets SYS_ORDER 1.
// Each row is found by its code rather than by walking the table, and one that is not found is
// skipped.
void TEMRSystemsForm::SaveSystemOrder()
{
    PostWords();
    for (int i = 0; i < ListBoxSystems->count(); ++i) {
        const QListWidgetItem *item = ListBoxSystems->item(i);
        if (!LookupTable.Locate(QStringLiteral("CODE"), {ItemCode(item->text())}))
            continue;
        const bool required = item->checkState() == Qt::Checked;
        // A row is left unwritten only when both values already match and REQUIRED holds a value;
        // an empty REQUIRED is filled in even for an unchecked system.
        if (LookupTable.FieldByName(QStringLiteral("SYS_ORDER")).AsInteger() == i + 1
            && LookupTable.FieldByName(QStringLiteral("REQUIRED")).AsBoolean() == required
            && !LookupTable.FieldByName(QStringLiteral("REQUIRED")).IsNull())
            continue;
        LookupTable.Edit();
        LookupTable.FieldByName(QStringLiteral("SYS_ORDER")).SetAsInteger(i + 1);
        LookupTable.FieldByName(QStringLiteral("REQUIRED")).SetAsBoolean(required);
        LookupTable.Post();
    }
}

void TEMRSystemsForm::FinishCellEdits()
{
    // A word still being typed when the window closes (its buttons leave the focus in the
    // grid) is kept, and its editor goes while the word tables it writes to still exist.
    for (TDBGrid *grid : DBGrid) {
        auto *editor = grid->viewport()->findChild<QLineEdit *>();
        // A hidden editor is one the grid has already closed; committing it would write its word a
        // second time.
        if (!editor || !editor->isVisible())
            continue;
        // The grid answers commitData by passing the text to TWordModel's setData, which posts it;
        // only then is the editor closed.
        emit grid->itemDelegate()->commitData(editor);
        emit grid->itemDelegate()->closeEditor(editor);
    }
}

// Ends the open word edits of all four lists. The memo's text is written into the row first; if
// the binder refuses it, the whole edit of that row is cancelled.
void TEMRSystemsForm::PostWords()
{
    for (int c = 0; c < 4; ++c) {
        TTable &words = TableListCat[c];
        if (!words.Active() || words.State() == TDataSetState::Browse)
            continue;
        if (m_memoBinders[c]->WriteAll())
            words.Post();
        else
            words.Cancel();
    }
}

// Stores the exam row and leaves it browsing, so a caller that keeps the window open has to start
// the edit again. Refused field values cancel the edit.
void TEMRSystemsForm::PostExam()
{
    if (!TableExam.Active() || TableExam.State() == TDataSetState::Browse)
        return;
    if (!m_examBinder->WriteAll()) {
        TableExam.Cancel();
        return;
    }
    if (TableExam.State() == TDataSetState::Insert) {
        // A new exam is stored under the code typed for it; without one there is nothing.
        const QString code = DBTextCode->text().trimmed();
        if (code.isEmpty()) {
            TableExam.Cancel();
            return;
        }
        TableExam.FieldByName(QStringLiteral("CODE")).SetAsString(code);
        // The rest of the window looks up systems and words by ExamCode, so it has to follow the
        // code actually stored.
        ExamCode = code;
    }
    TableExam.Post();
}

// Saves the system order and closes. The words, the system row and the exam are posted by
// FormClose, which accept reaches through done; a failed save is reported and the window still
// closes.
void TEMRSystemsForm::OKClick()
{
    try {
        SaveSystemOrder();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    accept();
}

// OK, Escape and the window's close button all come through here, so the edits are stored before
// the dialog ends, whatever the result.
void TEMRSystemsForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TEMRSystemsForm::FormClose()
{
    // Runs once, and only if the window was shown: before that the tables have not been opened.
    if (m_closed || !m_shown)
        return;
    m_closed = true;
    try {
        // The cell editor comes first, because its word reaches the table only when it is
        // committed; PostWords then ends the edits still open.
        FinishCellEdits();
        PostWords();
        PostIfEditing(LookupTable);
        PostExam();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    // After a failed post an edit may still be pending; it is cancelled so that the tables can be
    // closed without another attempt to store it.
    for (TTable &words : TableListCat)
        if (words.State() != TDataSetState::Browse)
            words.Cancel();
    if (LookupTable.Active()) {
        if (LookupTable.State() != TDataSetState::Browse)
            LookupTable.Cancel();
        LookupTable.CancelRange();
        LookupTable.Close();
    }
    for (TTable &words : TableListCat)
        words.Close();
    if (TableExam.Active() && TableExam.State() != TDataSetState::Browse)
        TableExam.Cancel();
}

// Asks for the word list file, through the ChooseFile hook when it is set and otherwise by dialog.
// An empty name means the user cancelled.
QString TEMRSystemsForm::ChooseWordListFile(bool save)
{
    if (ChooseFile)
        return ChooseFile(this, save);
    TFileDialog dialog(this);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A new file may be named for an export, but an import must choose one that exists.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("wl"));
    dialog.setNameFilters({TranslateText(QStringLiteral("Word Lists (*.wl)")),
                           TranslateText(QStringLiteral("All Files (*)"))});
    if (ExecModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void TEMRSystemsForm::ExportWordList()
{
    if (ListBoxSystems->count() == 0)
        return;
    const QString fileName = ChooseWordListFile(true);
    if (fileName.isEmpty())
        return;
    try {
        // Export is given only the exam code and the file name, so what is on the screen has to be
        // stored before it runs.
        SaveSystemOrder(); // posts the words too
        PostExam();
        const bool written = TWordListFile::Export(ExamCode, fileName);
        // PostExam ended the exam's edit; it is started again so that the fields can still be
        // changed after the export.
        if (TableExam.HasRecord() && TableExam.State() == TDataSetState::Browse)
            TableExam.Edit();
        if (!written)
            TranslatedMessageDlg(TranslateText(QStringLiteral("Cannot create file ")) + fileName,
                                 mtError, mbOK);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// Reads a word list file into the current exam, then reloads the window. Without an exam code the
// focus goes to the code edit instead.
void TEMRSystemsForm::ImportWordList()
{
    if (ExamCode.isEmpty()) {
        DBTextCode->setFocus();
        return;
    }
    const QString fileName = ChooseWordListFile(false);
    if (fileName.isEmpty())
        return;
    try {
        // Open edits are stored before the import changes the tables, so that they are not posted
        // over the imported rows afterwards.
        PostWords();
        PostExam();
        TWordListFile::Import(ExamCode, fileName);
    } catch (const EWordListError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    } catch (const EFileReadError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    // The reload runs even after a failed import, so the window shows what the tables now hold.
    try {
        TableExam.Refresh();
        TableExam.First();
        if (TableExam.HasRecord())
            TableExam.Edit();
        m_examBinder->LoadAll();
        // Called after Edit, because the category box is enabled only while the exam row is being
        // edited.
        ShowExamKind();
        LookupTable.Refresh();
        SetSystemList();
        CurrentSystem = -1;
        SelectSystem(ListBoxSystems->count() > 0 ? 0 : -1);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// Adds the word keys to the grids and ties each memo to its table's edit state. Keys handled here
// return true, so the grid does not act on them as well; memo events go on to the normal handling.
bool TEMRSystemsForm::eventFilter(QObject *watched, QEvent *event)
{
    for (int c = 0; c < 4; ++c) {
        if (watched == DBGrid[c] && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // [F5] moves the word up and [F6] moves it down, the same paths as the buttons.
            if (key == Qt::Key_F5 || key == Qt::Key_F6) {
                key == Qt::Key_F5 ? MoveWordUp() : MoveWordDown();
                return true;
            }
            // Only on the last row of a list that has words; elsewhere Down moves through the grid
            // as usual. At the limit AppendWord refuses and the key is still used up.
            if (key == Qt::Key_Down && TableListCat[c].HasRecord()
                && DBGrid[c]->currentIndex().row() == m_models[c]->rowCount() - 1) {
                // Going past the last word starts a new one, up to the list's limit.
                try {
                    if (AppendWord(c, QStringLiteral(".")))
                        DBGrid[c]->edit(DBGrid[c]->currentIndex());
                } catch (const EDatabaseError &error) {
                    TranslatedMessageDlg(error.Message(), mtError, mbOK);
                }
                return true;
            }
        }
        if (watched == DBMemo[c]) {
            TTable &words = TableListCat[c];
            try {
                // An edit is opened only on an existing word that may be changed and has none
                // pending, so the note typed has a row to go into.
                if (event->type() == QEvent::FocusIn && words.Active() && !m_wordsReadOnly
                    && words.HasRecord() && words.State() == TDataSetState::Browse) {
                    words.Edit();
                } else if (event->type() == QEvent::FocusOut
                           && words.State() != TDataSetState::Browse) {
                    // A note the binder refuses is not posted here; the edit stays open, and
                    // PostWords tries it again before the system changes or the window closes.
                    if (m_memoBinders[c]->WriteAll())
                        words.Post();
                }
            } catch (const EDatabaseError &error) {
                if (words.State() != TDataSetState::Browse)
                    words.Cancel();
                TranslatedMessageDlg(error.Message(), mtError, mbOK);
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
