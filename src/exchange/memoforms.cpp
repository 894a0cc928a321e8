/*
 * Shows the memo list and the memo editor, two modal windows working on one table object that the
 * list owns. The list opens it, filters it into a grid and remembers each line's record number;
 * New and Edit put a row in insert or edit and hand the table to the editor. The editor copies the
 * fields into its widgets and writes them back only when it closes, through SaveMemo. The list
 * then cancels what is still pending and fills the grid again.
 */
#include "exchange/memoforms.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "exchange/mailconnection.h"
#include "exchange/memorules.h"
#include "framework/callback.h"
#include "framework/dialogseam.h"
#include "framework/formregistry.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/picklist.h"
#include "framework/spellingform.h"
#include "framework/stringgrid.h"
#include "framework/systemroutines.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

TMemoListForm *MemoListForm = nullptr;
TMemoEditForm *MemoEditForm = nullptr;

namespace {

constexpr int MemoListNumber = 81;
constexpr int MemoEditNumber = 82;

QHBoxLayout *Buttons(std::initializer_list<QPushButton *> buttons)
{
    auto *row = new QHBoxLayout;
    for (QPushButton *button : buttons)
        row->addWidget(button);
    row->addStretch();
    return row;
}

// The employee list from the edit's text; a pick puts its code into the edit.
void PickEmployeeInto(QLineEdit *edit)
{
    if (PickFromRegisteredList(5, edit) == PickAccepted)
        edit->setText(PracticeData().Employee->FieldByName(QStringLiteral("EMPLOYEE")).AsString());
}

QToolButton *EmployeeListButton(QWidget *parent)
{
    return NamedToolButton(parent, "SpeedButtonEmployee", QStringLiteral("..."),
                           QStringLiteral("List all employees [F5]"));
}

} // namespace

// OK is tied to accept, which ends in done and so in the save check, while Cancel has a handler of
// its own that goes past it. The event filter is there for F5 in the employee edit.
TMemoEditForm::TMemoEditForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MemoEditForm"));
    setWindowTitle(QStringLiteral("Edit Memo"));
    setSizeGripEnabled(true);
    DBEditEmployee = Named<QLineEdit>(this, "DBEditEmployee");
    DBEditEmployee->setMaxLength(10);
    KeepUpperCase(DBEditEmployee);
    DBEditEmployee->installEventFilter(this);
    SpeedButtonEmployee = EmployeeListButton(this);
    DBEditCategory = Named<QLineEdit>(this, "DBEditCategory");
    DBEditCategory->setMaxLength(15);
    DBMemo1 = Named<QPlainTextEdit>(this, "DBMemo1");
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtn1 = NamedButton(this, "BitBtn1", QStringLiteral("&Delete"));
    BitBtnSpell = NamedButton(this, "BitBtnSpell", QStringLiteral("&Spell"));
    BitBtnPrint = NamedButton(this, "BitBtnPrint", QStringLiteral("&Print"));
    auto *layout = new QVBoxLayout(this);
    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Employee:"),
                   CodeWithListButton(DBEditEmployee, SpeedButtonEmployee));
    fields->addRow(QStringLiteral("Category:"), DBEditCategory);
    layout->addLayout(fields);
    layout->addWidget(DBMemo1, 1);
    layout->addLayout(Buttons({BitBtnOK, BitBtnCancel, BitBtn1, BitBtnSpell, BitBtnPrint}));
    connect(BitBtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TMemoEditForm::BitBtnCancelClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TMemoEditForm::BitBtn1Click);
    connect(SpeedButtonEmployee, &QToolButton::clicked, this,
            &TMemoEditForm::SpeedButtonEmployeeClick);
    connect(BitBtnSpell, &QPushButton::clicked, this, &TMemoEditForm::BitBtnSpellClick);
    connect(BitBtnPrint, &QPushButton::clicked, this, &TMemoEditForm::BitBtnPrintClick);
}

bool TMemoEditForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBEditEmployee && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
        SpeedButtonEmployeeClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TMemoEditForm::SpeedButtonEmployeeClick()
{
    PickEmployeeInto(DBEditEmployee);
}

void TMemoEditForm::BitBtnSpellClick()
{
    EnsureRegisteredForm(40);
    if (SpellingForm) {
        QWidget *memo = DBMemo1;
        SpellingForm->CheckControlVar(memo);
    }
}

void TMemoEditForm::BitBtnPrintClick()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (ExecModalDialog(dialog) != QDialog::Accepted)
        return;
    PrintStrings(DBMemo1->toPlainText().split(u'\n'), &printer);
}

// Loads the row into the widgets; the table keeps its old values until SaveMemo runs. The window
// is reused, so the result of its last showing is reset. The table has to stay alive while the
// window is open and be in edit or insert, or FormCloseQuery finds nothing to save.
void TMemoEditForm::Edit(TTable &memos)
{
    m_memos = &memos;
    setResult(0);
    DBEditEmployee->setText(memos.FieldByName(QStringLiteral("EMPLOYEE")).AsString());
    DBEditCategory->setText(memos.FieldByName(QStringLiteral("CATEGORY")).AsString());
    DBMemo1->setPlainText(memos.FieldByName(QStringLiteral("NOTES")).AsString());
    DBMemo1->setFocus();
}

// Saving happens here, as part of closing. A table in Browse or Inactive has nothing pending, as
// after the Delete button has done its work, and the window may close. A refused employee code or
// a database error is shown and keeps the window open with the typed text.
bool TMemoEditForm::FormCloseQuery()
{
    if (!m_memos || m_memos->State() == TDataSetState::Browse ||
        m_memos->State() == TDataSetState::Inactive)
        return true;
    try {
        if (SaveMemo(*m_memos, DBEditEmployee->text(), DBEditCategory->text(),
                     DBMemo1->toPlainText()) == TMemoSave::InvalidEmployee) {
            TranslatedMessageDlg(QStringLiteral("Invalid employee code."), mtError, {mbOK});
            DBEditEmployee->setFocus();
            return false;
        }
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, {mbOK});
        return false;
    }
    return true;
}

// OK, Esc and the window's close button all end up here, so each of them saves. Returning without
// calling the base class leaves the window open.
void TMemoEditForm::done(int result)
{
    if (!FormCloseQuery())
        return;
    QDialog::done(result);
}

void TMemoEditForm::BitBtnCancelClick()
{
    if (m_memos && m_memos->Active() && m_memos->State() != TDataSetState::Browse)
        m_memos->Cancel();
    // Called on the base class, so that no save check can hold the window open once the changes
    // are dropped.
    QDialog::done(Rejected);
}

void TMemoEditForm::BitBtn1Click()
{
    if (!m_memos ||
        TranslatedMessageDlg(QStringLiteral("Delete memo?"), mtConfirmation,
                             {mbYes, mbNo, mbCancel}) != mrYes)
        return;
    try {
        DeleteMemo(*m_memos);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, {mbOK});
    }
}

// The table object exists from here on but stays closed until FormShow; MaskEdit1Change, which
// both filters trigger, does nothing before that.
TMemoListForm::TMemoListForm(QWidget *parent)
    : QDialog(parent), m_memos(std::make_unique<TTable>())
{
    setObjectName(QStringLiteral("MemoListForm"));
    setWindowTitle(QStringLiteral("Memos"));
    MaskEdit1 = Named<QLineEdit>(this, "MaskEdit1");
    MaskEdit1->setMaxLength(10);
    KeepUpperCase(MaskEdit1);
    SpeedButtonEmployee = EmployeeListButton(this);
    Edit1 = Named<QLineEdit>(this, "Edit1");
    DBGrid1 = Named<TStringGrid>(this, "DBGrid1");
    DBGrid1->setColumnCount(1);
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("Description")});
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    BitBtnAdd = NamedButton(this, "BitBtnAdd", QStringLiteral("&New"));
    BitBtnEdit = NamedButton(this, "BitBtnEdit", QStringLiteral("&Edit"));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("&Delete"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    auto *layout = new QVBoxLayout(this);
    auto *filters = new QFormLayout;
    filters->addRow(QStringLiteral("Employee"),
                    CodeWithListButton(MaskEdit1, SpeedButtonEmployee));
    filters->addRow(QStringLiteral("Category"), Edit1);
    layout->addLayout(filters);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(Buttons({BitBtnAdd, BitBtnEdit, BitBtnDelete, BitBtnOK, BitBtnCancel}));
    connect(MaskEdit1, &QLineEdit::textChanged, this, &TMemoListForm::MaskEdit1Change);
    connect(Edit1, &QLineEdit::textChanged, this, &TMemoListForm::MaskEdit1Change);
    connect(SpeedButtonEmployee, &QToolButton::clicked, this,
            &TMemoListForm::SpeedButtonEmployeeClick);
    connect(BitBtnAdd, &QPushButton::clicked, this, &TMemoListForm::BitBtnAddClick);
    connect(BitBtnEdit, &QPushButton::clicked, this, &TMemoListForm::BitBtnEditClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TMemoListForm::BitBtnDeleteClick);
    connect(BitBtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because the header only declares TTable, and unique_ptr needs the whole type to
// delete it.
TMemoListForm::~TMemoListForm() = default;

void TMemoListForm::FormShow()
{
    if (!m_memos->Active()) {
        // A table object of its own lets the list set an index, a range and a position without
        // moving the practice's PilotMemos. The KEY index is the one the employee range in
        // MaskEdit1Change runs on.
        CloneTableSettings(*m_memos, *PracticeData().PilotMemos);
        m_memos->SetIndexName(QStringLiteral("KEY"));
        m_memos->Open();
    }
    // Without the block, clearing the category would already fill the grid for the previous
    // employee.
    Edit1->blockSignals(true);
    Edit1->clear();
    Edit1->blockSignals(false);
    MaskEdit1->setText(DefaultProvider);
    // Called outright because setText sends no signal when the text is the same, as when the
    // window is opened twice with one DefaultProvider.
    MaskEdit1Change();
    MaskEdit1->setFocus();
}

void TMemoListForm::SpeedButtonEmployeeClick()
{
    PickEmployeeInto(MaskEdit1);
}

void TMemoListForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5) {
        SpeedButtonEmployeeClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TMemoListForm::FormClose()
{
    m_memos->Close();
}

// OK, Cancel and Esc all pass through here, so the table is closed whichever way the window ends,
// and FormShow opens it afresh the next time.
void TMemoListForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

// Rebuilds the grid from the table. The range narrows the walk when an employee is given, and
// MemoInRange then decides on each row. m_rows and the grid grow together, so grid row i belongs
// to record m_rows[i]: of records 4, 7 and 9, with 7 marked as deleted, m_rows is {4, 9} and grid
// row 1 is record 9.
void TMemoListForm::MaskEdit1Change()
{
    if (!m_memos->Active())
        return;
    const QString employee = MaskEdit1->text().trimmed();
    const QString category = Edit1->text().trimmed();
    if (employee.isEmpty())
        m_memos->CancelRange();
    else
        m_memos->SetRange({employee}, {employee});
    m_rows.clear();
    DBGrid1->setRowCount(0);
    for (m_memos->First(); !m_memos->Eof(); m_memos->Next()) {
        if (!MemoInRange(*m_memos, employee, category))
            continue;
        m_rows << m_memos->RecNo();
        DBGrid1->insertRow(DBGrid1->rowCount());
        DBGrid1->setItem(DBGrid1->rowCount() - 1, 0,
                         new QTableWidgetItem(
                             m_memos->FieldByName(QStringLiteral("DESC")).AsString()));
    }
    // The walk has left the table past its last row, so it is brought back to the line selected.
    if (!m_rows.isEmpty()) {
        DBGrid1->selectRow(0);
        m_memos->GotoRecord(m_rows.first());
    }
}

// The items are used unchecked: MaskEdit1Change gives each row it inserts a text.
QStringList TMemoListForm::Descriptions() const
{
    QStringList texts;
    for (int row = 0; row < DBGrid1->rowCount(); ++row)
        texts << DBGrid1->item(row, 0)->text();
    return texts;
}

// Expects the table in edit or insert. The grid is rebuilt afterwards because a save can change a
// memo's description or move it out of the filter.
void TMemoListForm::ShowEditor()
{
    EnsureRegisteredForm(MemoEditNumber);
    auto *editor = qobject_cast<TMemoEditForm *>(RegisteredForm(MemoEditNumber));
    if (!editor) {
        m_memos->Cancel();
        return;
    }
    editor->Edit(*m_memos);
    ExecModalDialog(*editor);
    // A row still pending would stay in edit while the rebuild moves through the table.
    if (m_memos->State() != TDataSetState::Browse)
        m_memos->Cancel();
    MaskEdit1Change();
}

void TMemoListForm::BitBtnAddClick()
{
    m_memos->Append();
    // A new memo starts with the filters' texts, so it normally shows up in the list it was made
    // from.
    m_memos->FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(MaskEdit1->text().trimmed());
    m_memos->FieldByName(QStringLiteral("CATEGORY")).SetAsString(Edit1->text().trimmed());
    ShowEditor();
}

void TMemoListForm::BitBtnEditClick()
{
    const int row = DBGrid1->currentRow();
    // Without a usable line, or when its record can no longer be reached, Edit makes a new memo
    // instead.
    if (m_rows.isEmpty() || row < 0 || row >= m_rows.size() ||
        !m_memos->GotoRecord(m_rows[row])) {
        BitBtnAddClick();
        return;
    }
    try {
        m_memos->Edit();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, {mbOK});
        return;
    }
    ShowEditor();
}

void TMemoListForm::BitBtnDeleteClick()
{
    const int row = DBGrid1->currentRow();
    if (row < 0 || row >= m_rows.size())
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete memo?"), mtConfirmation,
                             {mbYes, mbNo, mbCancel}) != mrYes)
        return;
    try {
        if (m_memos->GotoRecord(m_rows[row]))
            m_memos->Delete();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, {mbOK});
    }
    // Done after a failure too, so the grid shows what the table holds now.
    MaskEdit1Change();
}

void OpenMemos()
{
    EnsureRegisteredForm(MemoListNumber);
    EnsureRegisteredForm(MemoEditNumber);
    auto *list = qobject_cast<TMemoListForm *>(RegisteredForm(MemoListNumber));
    if (!list)
        return;
    // Has to come before the window is shown: it opens the table that done closed the last time.
    list->FormShow();
    ExecModalDialog(*list);
}
