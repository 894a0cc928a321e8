/*
 * Lists a table's records by code or description with a search field, and builds on that the list
 * of report profiles, whose DETAIL field holds a report window's saved settings. The table is
 * shared with other windows: FormShow filters, opens and orders it, FormClose closes it and takes
 * the filter off, and m_open keeps the two paired. TProfileList supplies the filter and the button
 * states, and moves settings between DETAIL and the calling window. RunProfileButton opens the
 * list for the user or, for a group, applies one profile and clicks print or preview.
 */
#include "reports/profilelist.h"

#include "data/engine/errors.h"
#include "data/engine/filterexpression.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "reports/listfindkeys.h"
#include "reports/reportprofiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

// Empty until the program assigns it, and EditProfile does nothing until then. Code and
// description go in as they stand and come back as edited; an answer of 13 means accepted.
std::function<int(QWidget *parent, bool isNew, QString &code, QString &desc)> EditProfileCode;

// ---------------------------------------------------------------------------------------
// The find-and-sort list

TStoredListDialog::TStoredListDialog(TTable *table, const QString &sortSetting,
                                     QWidget *parent)
    : QDialog(parent), m_table(table), m_sortSetting(sortSetting)
{
    auto *buttonFind = NamedButton(this, "ButtonFind", QStringLiteral("&Find:"));
    EditFind = Named<QLineEdit>(this, "EditFind");
    auto *buttonSort = NamedButton(this, "ButtonSortBy", QStringLiteral("&Sort by:"));
    ComboBoxSort = Named<QComboBox>(this, "ComboBoxSort");
    ComboBoxSort->addItems({QStringLiteral("Code"), QStringLiteral("Description")});
    DBGrid1 = Named<TDBGrid>(this, "DBGrid1");
    m_model = new TTableModel(m_table, {QStringLiteral("CODE"), QStringLiteral("DESC")}, this);
    m_model->SetColumnTitle(0, QStringLiteral("Code"));
    m_model->SetColumnTitle(1, QStringLiteral("Description"));
    // Off until FormShow has opened the table and set its order.
    m_model->SetEnabled(false);
    DBGrid1->setModel(m_model);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    // Has to follow setModel, which gives the grid a new selection model. This connection carries
    // the grid's row to the table, the next one the table's record to the grid.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { m_link.MoveCursorToGrid(DBGrid1, m_model); });
    connect(m_table, &TTable::RecordChanged, this,
            [this] { m_link.SelectCurrentRow(DBGrid1, m_model); });

    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));
    BitBtnNew = NamedButton(this, "BitBtnNew", QStringLiteral("&New..."));
    BitBtnEdit = NamedButton(this, "BitBtnEdit", QStringLiteral("&Edit..."));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("&Delete"));

    auto *top = new QHBoxLayout;
    top->addWidget(buttonFind);
    top->addWidget(EditFind, 1);
    top->addWidget(buttonSort);
    top->addWidget(ComboBoxSort);
    // Left empty here for the buttons of a derived dialog.
    ActionRow = new QHBoxLayout;
    auto *editing = new QHBoxLayout;
    for (QPushButton *button : {BitBtnNew, BitBtnEdit, BitBtnDelete})
        editing->addWidget(button);
    editing->addStretch();
    editing->addWidget(BitBtnCancel);
    editing->addWidget(BitBtnHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(ActionRow);
    layout->addLayout(editing);
    resize(520, 420);

    // The Find and Sort buttons serve as labels with a shortcut key: a click only moves the focus
    // to the field beside them.
    connect(buttonFind, &QPushButton::clicked, EditFind, [this] { EditFind->setFocus(); });
    connect(buttonSort, &QPushButton::clicked, ComboBoxSort, [this] { ComboBoxSort->setFocus(); });
    connect(EditFind, &QLineEdit::textChanged, this, [this] { Seek(); });
    connect(ComboBoxSort, &QComboBox::currentIndexChanged, this, [this] { Seek(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { done(0); });
    ConnectHelpButton(BitBtnHelp);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TStoredListDialog::BitBtnDeleteClick);
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { DefaultAction(); });
    EditFind->installEventFilter(this);
    DBGrid1->installEventFilter(this);
}

// An open table is required before IsEmpty is asked.
bool TStoredListDialog::HasRows() const
{
    return m_table->Active() && !m_table->IsEmpty();
}

// Runs on each change of the text or the sort order, so it sets the index again and then looks for
// the text under it.
void TStoredListDialog::Seek()
{
    if (!m_table->Active())
        return;
    const bool byDesc = ComboBoxSort->currentIndex() == 1;
    m_table->SetIndexName(byDesc ? QStringLiteral("DESC") : QStringLiteral("CODE"));
    // The typed text is only ever a key value.
    const QString key = EditFind->text().trimmed().toUpper();
    // A description is sought by its first ten characters only: "Monthly overview" becomes
    // "MONTHLY OV". A code is sought in full length.
    m_table->FindNearest({byDesc ? key.left(10) : key});
}

void TStoredListDialog::FormShow()
{
    // A window can be shown more than once while open; a second pass would clear the search and
    // lose the user's place.
    if (m_open)
        return;
    m_open = true;
    // Off while the list is open; FormClose sets it again from the firm's TRAP_CR field.
    EnterAsTab = false;
    PrepareTable();
    if (!m_table->Active())
        m_table->Open();
    {
        // Both changes would otherwise call Seek through their signals; the one call below does
        // for both.
        const QSignalBlocker sortBlocker(ComboBoxSort);
        const QSignalBlocker findBlocker(EditFind);
        // A stored setting outside the two entries is brought into range: 7 becomes 1, -1 becomes
        // 0.
        ComboBoxSort->setCurrentIndex(qBound(0, GetEmployeeListSetting(m_sortSetting), 1));
        EditFind->clear();
    }
    Seek();
    m_model->SetEnabled(true);
    m_link.SelectCurrentRow(DBGrid1, m_model);
    EditFind->setFocus();
    EnableButtons();
}

// Reached from done and from closeEvent, often both for one closing. Clearing m_open first makes
// the second call return at once, before it touches a table that may be in use elsewhere.
void TStoredListDialog::FormClose()
{
    if (!m_open)
        return;
    m_open = false;
    if (m_table->Active()) {
        // Read before the index changes, so that the same record can be found again in code order.
        const qint64 recno = m_table->IsEmpty() ? 0 : m_table->RecNo();
        m_table->SetIndexName(QStringLiteral("CODE"));
        m_model->SetEnabled(false);
        GotoRecordNumber(*m_table, recno);
    }
    m_model->SetEnabled(false);
    // A firm table without this field counts as the setting being off.
    const TField trapCr = FileForm->Firm->FindField(QStringLiteral("TRAP_CR"));
    EnterAsTab = trapCr.IsValid() && trapCr.AsBoolean();
    SetEmployeeListSetting(m_sortSetting, ComboBoxSort->currentIndex());
    m_table->Close();
    m_table->SetFiltered(false);
    m_table->SetFilter(QString());
}

// The table is released before the dialog hides, so code that runs after the dialog finds it
// closed and unfiltered. Results that need the record have to be read before done is called.
void TStoredListDialog::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TStoredListDialog::closeEvent(QCloseEvent *event)
{
    // The base class may close by way of reject and done, which has then called FormClose already;
    // the call below covers the other case.
    QDialog::closeEvent(event);
    FormClose();
}

void TStoredListDialog::changeEvent(QEvent *event)
{
    // Behind another window the grid lets go of the shared table, which that window may
    // move.
    if (event->type() == QEvent::ActivationChange && m_open) {
        if (isActiveWindow()) {
            m_model->SetEnabled(true);
            m_link.SelectCurrentRow(DBGrid1, m_model);
        } else if (QApplication::activeWindow()) {
            // activeWindow answers null when the focus went to another program; the grid then
            // keeps the table.
            m_model->SetEnabled(false);
        }
    }
    QDialog::changeEvent(event);
}

bool TStoredListDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (HandleListFindKey(watched, event, EditFind, DBGrid1, ComboBoxSort,
                          [this] { DefaultAction(); }))
        return true;
    return QDialog::eventFilter(watched, event);
}

// Shows the list again after an edit, with the given record current. Clearing the field sends no
// signal when it was empty already, so Seek is called directly. The record is sought last, as Seek
// moves the cursor.
void TStoredListDialog::ReturnTo(qint64 recno)
{
    EditFind->clear();
    Seek();
    GotoRecordNumber(*m_table, recno);
    m_link.SelectCurrentRow(DBGrid1, m_model);
    DBGrid1->setFocus();
    EnableButtons();
}

void TStoredListDialog::BitBtnDeleteClick()
{
    if (!HasRows() || m_table->Eof())
        return;
    // No, Cancel and a closed message all keep the record; only Yes goes on.
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    try {
        m_table->Delete();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    // The last row may be gone now, and with it the use of the buttons that need one.
    EnableButtons();
}

// ---------------------------------------------------------------------------------------
// The profile list

TProfileList::TProfileList(QWidget *parent)
    : TStoredListDialog(FileForm->ReportProfile, QStringLiteral("LIST10"), parent)
{
    setObjectName(QStringLiteral("ProfileList"));
    setWindowTitle(QStringLiteral("List Report Profiles"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&Select"));
    BitBtnUpdate = NamedButton(this, "BitBtnUpdate", QStringLiteral("&Update"));
    ActionRow->addStretch();
    ActionRow->addWidget(BitBtnUpdate);
    ActionRow->addWidget(BitBtnOK);
    connect(BitBtnOK, &QPushButton::clicked, this, &TProfileList::BitBtnOKClick);
    connect(BitBtnUpdate, &QPushButton::clicked, this, &TProfileList::BitBtnUpdateClick);
    connect(BitBtnNew, &QPushButton::clicked, this, &TProfileList::BitBtnNewClick);
    connect(BitBtnEdit, &QPushButton::clicked, this, &TProfileList::BitBtnEditClick);
}

// Called by FormShow ahead of opening the table. The result is reset so that an earlier pick isn't
// taken for this one, and an empty ProfileType lists the profiles of every type.
void TProfileList::PrepareTable()
{
    ResultCode = 0;
    TTable &table = Table();
    if (ProfileType.isEmpty()) {
        table.SetFiltered(false);
        table.SetFilter(QString());
        return;
    }
    // The types are the windows' own codes, but a quote must still not end the literal.
    table.SetFilter(QStringLiteral("TYPE = ") + FilterLiteral(ProfileType));
    table.SetFiltered(true);
}

// FormShow goes first, so the table is open and in order when the base class handles the event.
void TProfileList::showEvent(QShowEvent *event)
{
    FormShow();
    TStoredListDialog::showEvent(event);
}

void TProfileList::EnableButtons()
{
    const bool rows = HasRows();
    BitBtnOK->setEnabled(rows);
    // Updating reads the settings off the calling window, so it needs one as well as a row.
    BitBtnUpdate->setEnabled(rows && CallerForm);
}

// Without a CallerForm the list is a picker: it keeps the code and description and closes with
// PickedResult. With one, it loads the profile into that window and closes with 0. A refused group
// profile or an empty DETAIL leaves the window as it is and the list open.
void TProfileList::BitBtnOKClick()
{
    if (!HasRows())
        return;
    TTable &table = Table();
    if (!CallerForm) {
        // Copied out before done, which closes the table.
        SelectedCode = table.FieldByName(QStringLiteral("CODE")).AsString();
        SelectedDesc = table.FieldByName(QStringLiteral("DESC")).AsString();
        ResultCode = PickedResult;
        done(PickedResult);
        return;
    }
    // A group's profile or none: never the list's first one in its place. Going to a record
    // number passes the type filter by, so a profile of another window's type is refused
    // here.
    if (GroupRecNo > 0
        && (!GotoRecordNumber(table, GroupRecNo)
            || (!ProfileType.isEmpty()
                && table.FieldByName(QStringLiteral("TYPE")).AsString().trimmed()
                       != ProfileType.trimmed())))
        return;
    const QString detail = table.FieldByName(QStringLiteral("DETAIL")).AsString();
    if (detail.isEmpty())
        return;
    // The second pass reaches controls that the first one's change handlers enabled or
    // refilled.
    LoadFormSettings(*CallerForm, detail);
    LoadFormSettings(*CallerForm, detail);
    done(0);
}

void TProfileList::BitBtnUpdateClick()
{
    if (!HasRows() || !CallerForm)
        return;
    TTable &table = Table();
    try {
        table.Edit();
        table.FieldByName(QStringLiteral("DETAIL")).SetAsString(SaveFormSettings(*CallerForm));
        table.Post();
    } catch (const EDatabaseError &error) {
        // A failed Edit leaves the table browsing with nothing to undo; a failed Post leaves the
        // edit open, and Cancel drops it.
        if (table.State() != TDataSetState::Browse)
            table.Cancel();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TProfileList::BitBtnNewClick()
{
    EditProfile(true);
}

void TProfileList::BitBtnEditClick()
{
    if (HasRows())
        EditProfile(false);
}

void TProfileList::EditProfile(bool isNew)
{
    if (!EditProfileCode)
        return;
    TTable &table = Table();
    QString code = isNew ? QString() : table.FieldByName(QStringLiteral("CODE")).AsString().trimmed();
    QString desc = isNew ? QString() : table.FieldByName(QStringLiteral("DESC")).AsString().trimmed();
    if (EditProfileCode(this, isNew, code, desc) != 13)
        return;
    // Where the list returns to if saving fails: the record current before the edit, or 0 for an
    // empty table.
    qint64 recno = table.IsEmpty() ? 0 : table.RecNo();
    try {
        if (isNew)
            table.Append();
        else
            table.Edit();
        // Without its type a new profile would be hidden by the list's own filter.
        table.FieldByName(QStringLiteral("TYPE")).SetAsString(ProfileType);
        table.FieldByName(QStringLiteral("CODE")).SetAsString(code.trimmed());
        table.FieldByName(QStringLiteral("DESC")).SetAsString(desc.trimmed());
        table.Post();
        // Read after Post, when the record has its place in the table, so that the list returns to
        // the profile just saved.
        recno = table.RecNo();
    } catch (const EDatabaseError &error) {
        if (table.State() != TDataSetState::Browse)
            table.Cancel();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    ReturnTo(recno);
}

// ---------------------------------------------------------------------------------------
// The profile button of the report windows

void RunProfileButton(QWidget *window, const QString &type, qint64 groupRecNo,
                      bool groupPreview, QAbstractButton *printButton,
                      QAbstractButton *previewButton)
{
    TProfileList *list = nullptr;
    CreateLocalisedForm(list, window);
    // Deletes the list when the function ends, ahead of its parent window; a QObject deleted early
    // takes itself off its parent's list.
    std::unique_ptr<TProfileList> owner(list);
    list->CallerForm = window;
    list->ProfileType = type;
    list->GroupRecNo = groupRecNo;
    // With no group the user works in the list, and the report buttons aren't clicked. The three
    // fields above are set by now because showing the list reads ProfileType for the filter.
    if (groupRecNo == 0) {
        ExecModalDialog(*list);
        return;
    }
    // Showing is what opens the table, through showEvent and FormShow; without it BitBtnOKClick
    // would find no rows and return.
    list->show();
    list->BitBtnOKClick();
    // Closes the list where BitBtnOKClick returned early. After a profile was loaded the list is
    // closed already, and FormClose returns at once.
    list->done(0);
    QAbstractButton *button = groupPreview ? previewButton : printButton;
    // Clicked whether or not a profile was loaded, so a group without a usable one runs with the
    // window's settings as they stand. By now the list has let go of the table.
    if (button)
        button->click();
}
