/*
 * Runs a dialog that lists and edits the relationship rows of one account and hands one of them
 * back as text. FormShow opens the dialog's own cursor, has AddFamilyRelations supply the family
 * and narrows the cursor to the account; LoadGrid then copies the rows into the grid. Grid and
 * cursor follow each other: selecting a grid row moves the cursor, and a cursor move reselects the
 * grid row. Edits go from the bound widgets through DSRelation into the current record and are
 * posted on a row change, on New or on OK. The caller's codes must be set before showing, because
 * showEvent triggers FormShow.
 */
#include "patients/relationform.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "framework/formglobals.h"
#include "framework/gridpainter.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/stringgrid.h"
#include "framework/textroutines.h"
#include "patients/familyrules.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Builds widgets and connections only. TableRelation gets its settings and is opened in FormShow,
// so the caller can still set the codes after construction.
TRelationForm::TRelationForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RelationForm"));
    setWindowTitle(QStringLiteral("Patient Relationships"));
    TableRelation = new TTable(nullptr, this);
    TableRelation->setObjectName(QStringLiteral("TableRelation"));
    DSRelation = new TFieldBinder(TableRelation, this);
    DSRelation->OnError = [](const QString &message) {
        TranslatedMessageDlg(message, mtError, mbOK);
    };

    DBGrid1 = new TStringGrid(0, 2, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Relationship")});
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->setColumnWidth(0, 260);
    // The lambda takes just the first argument of the signal, the new row. It is -1 when no cell
    // is current, which GridRowChanged ignores.
    connect(DBGrid1, &QTableWidget::currentCellChanged, this,
            [this](int row) { GridRowChanged(row); });

    const auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    DBEditFirstName = edit("DBEditFirstName");
    DBEditMiddle = edit("DBEditMiddle");
    DBEditLastName = edit("DBEditLastName");
    DBComboBoxRelation = new QComboBox(this);
    DBComboBoxRelation->setObjectName(QStringLiteral("DBComboBoxRelation"));
    // Editable, so a relationship outside the list can be typed in.
    DBComboBoxRelation->setEditable(true);
    DBComboBoxRelation->addItems({"Father", "Mother", "Sister", "Brother", "Grandfather",
                                  "Grandmother", "Guardian", "Neighbor", "Aunt", "Uncle"});
    DBEditAddress1 = edit("DBEditAddress1");
    DBEditAddress2 = edit("DBEditAddress2");
    DBEditCity = edit("DBEditCity");
    DBEditState = edit("DBEditState");
    KeepStateCode(DBEditState);
    DBEditZip = edit("DBEditZip");
    DBEditPhone = new TMaskEdit(this);
    DBEditPhone->setObjectName(QStringLiteral("DBEditPhone"));
    DBEditPhone->SetEditMask(PhoneEditMask);

    const QList<QPair<QWidget *, const char *>> fields = {
        {DBEditFirstName, "FIRSTNAME"}, {DBEditMiddle, "MIDDLE"},
        {DBEditLastName, "LASTNAME"},   {DBComboBoxRelation, "RELATION"},
        {DBEditAddress1, "ADDRESS1"},   {DBEditAddress2, "ADDRESS2"},
        {DBEditCity, "CITY"},           {DBEditState, "STATE"},
        {DBEditZip, "ZIP"},             {DBEditPhone, "PHONE"},
    };
    // Besides the binding, each widget gets this dialog as event filter, so that a key can put the
    // record into edit state before the widget handles it.
    for (const auto &[widget, field] : fields) {
        DSRelation->Bind(widget, QLatin1String(field));
        widget->installEventFilter(this);
    }
    // The editable combo's line receives the keys.
    if (DBComboBoxRelation->lineEdit())
        DBComboBoxRelation->lineEdit()->installEventFilter(this);

    // Fields whose capitals are tidied when the user leaves them. Middle initial, relationship,
    // state, zip and phone are not among them.
    const QList<QPair<QLineEdit *, const char *>> proper = {
        {DBEditFirstName, "FIRSTNAME"}, {DBEditLastName, "LASTNAME"},
        {DBEditAddress1, "ADDRESS1"},   {DBEditAddress2, "ADDRESS2"},
        {DBEditCity, "CITY"},
    };
    for (const auto &[line, field] : proper) {
        const QString name = QLatin1String(field);
        // The name is copied into the lambda because it outlives the loop; line = line is needed
        // since C++17 does not let a lambda capture a structured binding by its plain name.
        connect(line, &QLineEdit::editingFinished, this, [this, line = line, name] {
            // A field that was only visited has no open edit, so its text is left alone, as it is
            // while FormShow is positioning the cursor.
            if (m_loading || TableRelation->State() == TDataSetState::Browse)
                return;
            ProperCaseEdit(line, *TableRelation, name);
        });
    }

    const auto button = [this](const char *name, const char *caption) {
        auto *b = new QPushButton(QLatin1String(caption), this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    BitBtnNew = button("BitBtnNew", "&New");
    BitBtnDelete = button("BitBtnDelete", "&Delete");
    BitBtnOK = button("BitBtnOK", "&OK");
    BitBtnCancel = button("BitBtnCancel", "&Cancel");
    connect(BitBtnNew, &QPushButton::clicked, this, &TRelationForm::BitBtnNewClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TRelationForm::BitBtnDeleteClick);
    connect(BitBtnOK, &QPushButton::clicked, this, &TRelationForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TRelationForm::BitBtnCancelClick);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("First Name"), DBEditFirstName);
    form->addRow(QStringLiteral("Middle Initial"), DBEditMiddle);
    form->addRow(QStringLiteral("Last Name"), DBEditLastName);
    form->addRow(QStringLiteral("Relationship"), DBComboBoxRelation);
    form->addRow(QStringLiteral("Address"), DBEditAddress1);
    form->addRow(QString(), DBEditAddress2);
    form->addRow(QStringLiteral("City"), DBEditCity);
    form->addRow(QStringLiteral("State"), DBEditState);
    form->addRow(QStringLiteral("Zip"), DBEditZip);
    form->addRow(QStringLiteral("Phone"), DBEditPhone);
    auto *top = new QHBoxLayout;
    top->addWidget(DBGrid1, 1);
    top->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnNew);
    buttons->addWidget(BitBtnDelete);
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    connect(TableRelation, &TTable::DataChanged, this, [this] { LoadGrid(); });
    // Keeps the grid selection on the cursor's record when the cursor moves by other means than a
    // click in the grid.
    connect(TableRelation, &TTable::RecordChanged, this, [this] {
        if (m_loading)
            return;
        // indexOf gives -1 for a record the grid does not list; the selection then stays where it
        // is.
        const int row = int(m_rows.indexOf(TableRelation->RecNo()));
        if (row >= 0 && row != DBGrid1->currentRow()) {
            // Without the blocker setCurrentCell would call GridRowChanged, which would post a
            // pending edit and move the cursor again.
            const QSignalBlocker blocker(DBGrid1);
            DBGrid1->setCurrentCell(row, 0);
        }
    });
}

TRelationForm::~TRelationForm()
{
    // Covers a dialog destroyed without passing through its buttons. TableRelation is a child
    // object and still exists here, as Qt deletes children after this body has run.
    CloseTables();
}

void TRelationForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Running FormShow for those would clear the result and reopen the tables in the
    // middle of an edit.
    if (!event->spontaneous())
        FormShow();
}

void TRelationForm::FormShow()
{
    // Clears what an earlier showing left, so that a cancelled dialog cannot report an old choice.
    ResultCode = 0;
    Selection.clear();
    TTable &shared = *FileForm->Relation;
    shared.SetIndexName(QStringLiteral("CODE"));
    if (!shared.Active())
        shared.Open();
    // Closed before the settings are copied again, so a second showing starts from the shared
    // table's present settings.
    if (TableRelation->Active())
        TableRelation->Close();
    CloneTableSettings(*TableRelation, shared);
    TableRelation->SetIndexName(QStringLiteral("CODE"));
    TableRelation->Open();
    // A failure here is reported but does not stop the dialog: it goes on to show the rows the
    // account already has.
    try {
        AddFamilyRelations(PatientCode, ClientCode, ClientType);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    // Changing the tag, setting the range and going to the first row may each move the cursor. The
    // flag keeps the RecordChanged handler and GridRowChanged quiet until the position is final;
    // the LoadGrid call below then shows the result.
    m_loading = true;
    TableRelation->SetIndexName(QStringLiteral("CLIENT"));
    const QString account = ClientCode.trimmed();
    // The same key at both ends limits the cursor to this one account.
    TableRelation->SetRange({account}, {account});
    TableRelation->First();
    m_loading = false;
    DBGrid1->setEnabled(true);
    LoadGrid();
}

// Rebuilds the grid from nothing: record numbers in the cursor's order, then their values in one
// read, then one grid row for each record that belongs to the account.
void TRelationForm::LoadGrid()
{
    if (!TableRelation->Active())
        return;
    // Emptying and refilling the grid changes its current cell; unblocked, those signals would
    // reach GridRowChanged and move the cursor during the rebuild.
    const QSignalBlocker blocker(DBGrid1);
    const QString account = ClientCode.trimmed();
    QList<qint64> recnos = TableRelation->OrderedRecordNumbers();
    const QHash<qint64, QVariantList> rows = TableRelation->ReadRecords(recnos);
    const int first = TableRelation->FieldIndex(QStringLiteral("FIRSTNAME"));
    const int middle = TableRelation->FieldIndex(QStringLiteral("MIDDLE"));
    const int last = TableRelation->FieldIndex(QStringLiteral("LASTNAME"));
    const int relation = TableRelation->FieldIndex(QStringLiteral("RELATION"));
    const int client = TableRelation->FieldIndex(QStringLiteral("CLIENT"));
    m_rows.clear();
    DBGrid1->setRowCount(0);
    for (qint64 recno : recnos) {
        const QVariantList values = rows.value(recno);
        // rows.value returns an empty list for a record that was not read, and testing that first
        // keeps values.at within bounds. The second test drops rows whose CLIENT is not the
        // account.
        if (values.isEmpty() || values.at(client).toString().trimmed() != account)
            continue;
        const int row = DBGrid1->rowCount();
        DBGrid1->insertRow(row);
        DBGrid1->setItem(row, 0,
                         new QTableWidgetItem(RelationFullName(values.at(first).toString(),
                                                               values.at(middle).toString(),
                                                               values.at(last).toString())));
        DBGrid1->setItem(row, 1, new QTableWidgetItem(values.at(relation).toString().trimmed()));
        // Added together with the grid row, so both share one index. If records 7, 12 and 15 are
        // read and 12 is skipped, m_rows holds 7 and 15 for grid rows 0 and 1.
        m_rows << recno;
    }
    // Puts the selection back on the cursor's record, which the rebuild has cleared.
    const int current = int(m_rows.indexOf(TableRelation->RecNo()));
    if (current >= 0)
        DBGrid1->setCurrentCell(current, 0);
}

// Stores a pending edit of the row being left, then moves the cursor to the record behind the new
// grid row.
void TRelationForm::GridRowChanged(int row)
{
    if (m_loading || row < 0 || row >= m_rows.size())
        return;
    // Database errors are shown to the user; EAbort ends the move without a message.
    try {
        if (TableRelation->State() != TDataSetState::Browse) {
            // When WriteAll refuses a field's content, the cursor stays on the edited record and
            // nothing is posted.
            if (!DSRelation->WriteAll())
                return;
            TableRelation->Post();
        }
        TableRelation->GotoRecord(m_rows.at(row));
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    } catch (const EAbort &) {
    }
}

// Makes the current record ready for input. Returns true at once when an edit or insert is already
// open, and false when there is no record or the edit cannot be started, which is reported here.
bool TRelationForm::TryEdit()
{
    if (!TableRelation->Active() || !TableRelation->HasRecord())
        return false;
    if (TableRelation->State() != TDataSetState::Browse)
        return true;
    try {
        TableRelation->Edit();
        return true;
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
}

bool TRelationForm::eventFilter(QObject *watched, QEvent *event)
{
    // Typing into a field starts the edit of its row, as data-aware controls do.
    if (event->type() == QEvent::KeyPress && !m_loading) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Tab, Enter and Escape carry control characters and the arrow keys no text at all, so
        // moving through the fields does not start an edit.
        const bool typing = !key->text().isEmpty() && key->text().at(0).isPrint();
        // These two change the field but yield no printable text, so they are recognised by key
        // code.
        const bool erasing = key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace;
        // Returning true swallows the key, so the widget never shows a change that has no open
        // record to go to. When TryEdit succeeds the same key goes on to the widget and becomes
        // the first change.
        if ((typing || erasing) && TableRelation->State() == TDataSetState::Browse && !TryEdit())
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TRelationForm::BitBtnNewClick()
{
    try {
        // The pending row must be stored before Append leaves it. If it is refused, no new row is
        // started and the input stays on screen.
        if (TableRelation->State() != TDataSetState::Browse) {
            if (!DSRelation->WriteAll())
                return;
            TableRelation->Post();
        }
        TableRelation->Append();
        NewRelationDefaults(*TableRelation, PatientCode, ClientCode);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    } catch (const EAbort &) {
        return;
    }
    // Reached only when the new row exists; each failure above returns first.
    DBEditFirstName->setFocus();
}

void TRelationForm::BitBtnDeleteClick()
{
    if (!TableRelation->Active() || !TableRelation->HasRecord())
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation, mbYes | mbNo)
        != mrYes)
        return;
    try {
        // A row still being inserted was never stored, so cancelling it is the whole deletion.
        // Going on to Delete would hit whichever stored row the cursor falls back to.
        if (TableRelation->State() == TDataSetState::Insert) {
            TableRelation->Cancel();
            return;
        }
        // Drops the unsaved changes first, so Delete works on the stored row in browse state.
        if (TableRelation->State() == TDataSetState::Edit)
            TableRelation->Cancel();
        TableRelation->Delete();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TRelationForm::BitBtnOKClick()
{
    // A pending edit is stored before the dialog may close; a refused field, a database error or
    // EAbort each leaves it open.
    try {
        if (TableRelation->Active() && TableRelation->State() != TDataSetState::Browse) {
            if (!DSRelation->WriteAll())
                return;
            TableRelation->Post();
        }
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    } catch (const EAbort &) {
        return;
    }
    // Built after the post, so it reflects the stored row, and before CloseTables, since the
    // fields need an open table. Without a current record it stays empty although ResultCode still
    // reports OK.
    Selection.clear();
    if (TableRelation->Active() && TableRelation->HasRecord()) {
        const auto text = [this](const char *field) {
            return TableRelation->FieldByName(QLatin1String(field)).AsString();
        };
        Selection = RelationSelection(
            RelationFullName(text("FIRSTNAME"), text("MIDDLE"), text("LASTNAME")),
            text("RELATION"));
    }
    // The caller can test this field or the value of exec, as done passes on the same 13.
    ResultCode = ResultOk;
    CloseTables();
    done(ResultOk);
}

void TRelationForm::BitBtnCancelClick()
{
    // Only the edit still open is discarded; rows posted earlier in this showing stay stored.
    // ResultCode keeps the 0 set by FormShow.
    if (TableRelation->Active() && TableRelation->State() != TDataSetState::Browse)
        TableRelation->Cancel();
    CloseTables();
    done(0);
}

void TRelationForm::closeEvent(QCloseEvent *event)
{
    // Closing the window counts as Cancel: the open edit is dropped, not posted.
    if (TableRelation->Active() && TableRelation->State() != TDataSetState::Browse)
        TableRelation->Cancel();
    CloseTables();
    QDialog::closeEvent(event);
}

// May be called repeatedly, since each table is tested for being open; after a button has closed
// them, the destructor's call finds nothing to do.
void TRelationForm::CloseTables()
{
    if (TableRelation->Active()) {
        if (TableRelation->State() != TDataSetState::Browse)
            TableRelation->Cancel();
        TableRelation->Close();
    }
    // The shared table is closed as well, whether or not FormShow was the one to open it. The null
    // tests matter because a dialog that was never shown also gets here through its destructor.
    if (FileForm && FileForm->Relation && FileForm->Relation->Active())
        FileForm->Relation->Close();
}
