/*
 * Shows the practice's vaccine codes in a modal list and reports how it was left through a close
 * code. The list browses its own clone of ImmLookup, so searching and sorting move only that
 * cursor. When a button closes it on a row, PositionDataModule brings the shared ImmLookup to the
 * same record, and the caller reads the choice from there. RunImmunizationsCommand depends on that
 * order: it runs the list, releases it, and only then opens the schedule editor.
 */
#include "clinical/immlistform.h"

#include "clinical/immschedform.h"
#include "clinical/immschedulerules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/formkeys.h"
#include "framework/freshwindow.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/windowplacement.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Index of "Code" among the items the constructor adds to ComboBoxSort; the other item, 1, means
// description. Reordering those items breaks the choice of index and key.
constexpr int SortByCode = 0;

} // namespace

TImmListForm::TImmListForm(QWidget *parent) : QDialog(parent), m_table(std::make_unique<TTable>())
{
    setObjectName(QStringLiteral("ImmListForm"));
    setWindowTitle(QStringLiteral("Immunization List"));

    LabelFind = Named<QLabel>(this, "LabelFind");
    LabelFind->setText(QStringLiteral("&Find:"));
    EditFind = Named<QLineEdit>(this, "EditFind");
    LabelFind->setBuddy(EditFind);
    LabelSort = Named<QLabel>(this, "LabelSort");
    LabelSort->setText(QStringLiteral("&Sort by:"));
    ComboBoxSort = Named<QComboBox>(this, "ComboBoxSort");
    ComboBoxSort->addItems({QStringLiteral("Code"), QStringLiteral("Description")});
    LabelSort->setBuddy(ComboBoxSort);
    DBGrid1 = Named<TDBGrid>(this, "DBGrid1");
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));
    ConnectHelpButton(BitBtnHelp);
    BitBtnNew = NamedButton(this, "BitBtnNew", QStringLiteral("&New"));
    BitBtnEdit = NamedButton(this, "BitBtnEdit", QStringLiteral("&Edit"));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("&Delete"));

    auto *top = new QHBoxLayout;
    top->addWidget(LabelFind);
    top->addWidget(EditFind, 1);
    top->addWidget(LabelSort);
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
    resize(520, 420);

    // The clone opens on the CODE index to agree with the sort box, whose first item is "Code".
    CloneTableSettings(*m_table, *PracticeData().ImmLookup);
    m_table->SetIndexName(QStringLiteral("CODE"));
    m_table->Open();
    m_model = new TTableModel(m_table.get(), {QStringLiteral("CODE"), QStringLiteral("DESC")},
                              this);
    m_model->SetColumnTitle(0, QStringLiteral("Code"));
    m_model->SetColumnTitle(1, QStringLiteral("Description"));
    DBGrid1->setModel(m_model);
    DBGrid1->setColumnWidth(0, DBGrid1->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWWWWWW")));
    // The selection model belongs to the model just set, so this connection has to come after
    // setModel. It carries a row picked in the grid to the table cursor.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { m_link.MoveCursorToGrid(DBGrid1, m_model); });
    // The opposite direction: a search moves the table cursor and the grid selection follows.
    connect(m_table.get(), &TTable::RecordChanged, this,
            [this] { m_link.SelectCurrentRow(DBGrid1, m_model); });
    // A model reset clears the view's selection, so it is set again from the table cursor.
    connect(m_model, &QAbstractItemModel::modelReset, this,
            [this] { m_link.SelectCurrentRow(DBGrid1, m_model); });

    connect(EditFind, &QLineEdit::textChanged, this, &TImmListForm::EditFindChange);
    connect(ComboBoxSort, &QComboBox::activated, this, &TImmListForm::ComboBoxSortChange);
    connect(BitBtnOK, &QPushButton::clicked, this, &TImmListForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { CloseWith(0); });
    connect(BitBtnEdit, &QPushButton::clicked, this, &TImmListForm::BitBtnEditClick);
    connect(BitBtnNew, &QPushButton::clicked, this, &TImmListForm::BitBtnNewClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TImmListForm::BitBtnDeleteClick);
    connect(DBGrid1, &QTableView::doubleClicked, this, &TImmListForm::BitBtnOKClick);
    EditFind->installEventFilter(this);
    DBGrid1->installEventFilter(this);
    // The table was opened before the signals were connected, so the first row is selected by
    // hand.
    m_link.SelectCurrentRow(DBGrid1, m_model);
}

// The table is a member and goes before the child widgets and the model do; the grid lets go of
// the model first so that it cannot read a closed table.
TImmListForm::~TImmListForm()
{
    DBGrid1->setModel(nullptr);
}

// Returns CloseCode. It is reset to 0 first, so leaving by Escape or the window frame, which
// bypasses CloseWith, counts as cancelled.
int TImmListForm::Execute(int flags)
{
    EditOnOK = (flags & 1) != 0;
    CloseCode = 0;
    TTable &lookup = *PracticeData().ImmLookup;
    if (!lookup.Active())
        lookup.Open();
    lookup.SetIndexName(QStringLiteral("CODE"));
    EditFind->setFocus();
    ExecModalDialog(*this);
    return CloseCode;
}

// Looks the typed text up in the index now active, which must agree with the sort box. A code is
// trimmed and a description keeps its blanks: " mmr " seeks "MMR" by code but " MMR " by
// description.
void TImmListForm::Seek()
{
    const QString text = ComboBoxSort->currentIndex() == SortByCode
                             ? EditFind->text().trimmed().toUpper()
                             : EditFind->text().toUpper();
    // The typed text is only a key value to seek, never part of a filter or statement.
    m_table->FindNearest({text});
}

void TImmListForm::EditFindChange()
{
    try {
        Seek();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TImmListForm::ComboBoxSortChange()
{
    try {
        // The index changes before the search, because the same text is now a key of the other
        // column.
        m_table->SetIndexName(ComboBoxSort->currentIndex() == SortByCode ? QStringLiteral("CODE")
                                                                         : QStringLiteral("DESC"));
        Seek();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// Moves the shared ImmLookup to the clone's row by record number, which does not depend on how
// either table is sorted. False when the shared table is empty, the list has no row or the record
// is not found.
bool TImmListForm::PositionDataModule()
{
    TTable &lookup = *PracticeData().ImmLookup;
    if (!lookup.Active())
        lookup.Open();
    if (lookup.IsEmpty())
        return false;
    return m_table->HasRecord() && GotoRecordNumber(lookup, m_table->RecNo());
}

// The code is stored before done ends the modal loop, since Execute reads it right afterwards.
void TImmListForm::CloseWith(int code)
{
    CloseCode = code;
    done(code == 0 ? QDialog::Rejected : QDialog::Accepted);
}

// Without a row to edit, as in an empty list, Edit closes with 113 and so leads to a new vaccine.
void TImmListForm::BitBtnEditClick()
{
    try {
        CloseWith(PositionDataModule() ? ClosedEdit : ClosedNew);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TImmListForm::BitBtnNewClick()
{
    try {
        // The result is ignored on purpose of the close code: New answers 113 with or without a
        // current row.
        PositionDataModule();
        CloseWith(ClosedNew);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TImmListForm::BitBtnOKClick()
{
    if (EditOnOK) {
        BitBtnEditClick();
        return;
    }
    try {
        // The condition covers both tests: 13 needs a row in the list and the shared table
        // standing on it, otherwise the list closes with 0.
        CloseWith(m_table->HasRecord() && PositionDataModule() ? ClosedChosen : 0);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TImmListForm::BitBtnDeleteClick()
{
    if (!m_table->HasRecord())
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    DeleteImmunizationCode();
}

// Deletes without asking, as the question belongs to BitBtnDeleteClick. A text from
// ImmunizationCodeUse means the code must stay, and that text is shown instead.
void TImmListForm::DeleteImmunizationCode()
{
    if (!m_table->HasRecord())
        return;
    const QString code = m_table->FieldByName(QStringLiteral("CODE")).AsString().trimmed();
    try {
        const QString refusal = ImmunizationCodeUse(code);
        if (!refusal.isEmpty()) {
            TranslatedMessageDlg(refusal, mtInformation, mbOK);
            return;
        }
        DeleteImmunizationCodeRows(code);
        // The table is read again first, then the model from the table, and last the selection
        // from the new cursor position.
        m_table->Refresh();
        m_model->Reload();
        m_link.SelectCurrentRow(DBGrid1, m_model);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

bool TImmListForm::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the find box takes the current row. The key is swallowed, or the dialog would also
    // pass it to its default button.
    if (watched == EditFind && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            BitBtnOKClick();
            return true;
        }
    }
    if (ListSearchKey(watched, event, EditFind, DBGrid1, [this] { BitBtnOKClick(); }))
        return true;
    return QDialog::eventFilter(watched, event);
}

void RunImmunizationsCommand()
{
    TFreshWindow<TImmListForm> list;
    // Stays 0 when creating or running the list throws, so no editor opens after the error
    // message.
    int result = 0;
    try {
        list = FreshLocalisedWindow<TImmListForm>();
        CenterForm(list.get());
        result = list->Execute(1);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    list.Reset();
    if (result != TImmListForm::ClosedEdit && result != TImmListForm::ClosedNew)
        return;
    TImmSchedForm *editor = nullptr;
    try {
        CreateLocalisedForm(editor);
        if (result == TImmListForm::ClosedEdit) {
            TTable &lookup = *PracticeData().ImmLookup;
            if (!lookup.Active())
                lookup.Open();
            editor->EditSchedule(lookup.FieldByName(QStringLiteral("CODE")).AsString().trimmed());
        } else {
            editor->NewSchedule();
        }
    } catch (const EDatabaseError &error) {
        // EditSchedule throws for an unknown code before the editor gets to its own deleteLater,
        // so the window is released here.
        if (editor)
            editor->deleteLater();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}
