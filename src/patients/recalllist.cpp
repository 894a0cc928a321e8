/*
 * Shows the shared Recall cursor in a grid, lets the user search and sort it, and leaves that
 * cursor on the row last reached. Grid and cursor follow each other through one link object: a
 * selection in the grid moves the cursor, and a cursor move or model reset reselects the grid row.
 * Typing in the search edit only moves the cursor, and the grid follows. FormShow runs from
 * showEvent and FormClose from done, so a caller needs only ShowModal and its result. Cancelling
 * does not put the cursor back, so the result code alone tells whether a reminder was picked.
 */
#include "patients/recalllist.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/formkeys.h"
#include "framework/helpfile.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Holds the index of the sort box, 0 or 1, read in FormShow and written back in FormClose.
const QString SortSetting = QStringLiteral("LIST8");

TTable &SharedRecall()
{
    return *PracticeData().Recall;
}

} // namespace

TRecallList::TRecallList(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RecallList"));
    setWindowTitle(QStringLiteral("Reminder List"));
    TTable &recall = SharedRecall();

    EditFind = new QLineEdit(this);
    EditFind->setObjectName(QStringLiteral("EditFind"));
    ButtonFind = NamedButton(this, "ButtonFind", QStringLiteral("&Find:"));
    ComboBoxSort = new QComboBox(this);
    ComboBoxSort->setObjectName(QStringLiteral("ComboBoxSort"));
    ComboBoxSort->addItems({QStringLiteral("Guarantor"), QStringLiteral("Patient")});
    ButtonSort = NamedButton(this, "ButtonSort", QStringLiteral("&Sort by:"));

    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DSRecall = new TTableModel(&recall,
                               {QStringLiteral("CLIENT"), QStringLiteral("PATIENT"),
                                QStringLiteral("DATE"), QStringLiteral("PROCEDURE")},
                               this);
    DSRecall->setObjectName(QStringLiteral("DSRecall"));
    DSRecall->SetColumnTitle(0, QStringLiteral("Guarantor"));
    DSRecall->SetColumnTitle(1, QStringLiteral("Patient"));
    DSRecall->SetColumnTitle(2, QStringLiteral("Date"));
    DSRecall->SetColumnTitle(3, QStringLiteral("Procedure"));
    // The model stays disabled until FormShow enables it, and FormClose disables it again, so the
    // grid is live only while the dialog is open.
    DSRecall->SetEnabled(false);
    DBGrid1->setModel(DSRecall);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);

    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));
    ConnectHelpButton(BitBtnHelp);

    auto *top = new QHBoxLayout;
    top->addWidget(ButtonFind);
    top->addWidget(EditFind, 1);
    top->addWidget(ButtonSort);
    top->addWidget(ComboBoxSort);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(BitBtnOK);
    bottom->addWidget(BitBtnCancel);
    bottom->addWidget(BitBtnHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(bottom);
    resize(460, 420);

    connect(BitBtnOK, &QPushButton::clicked, this, &TRecallList::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] {
        ResultCode = 0;
        done(QDialog::Rejected);
    });
    connect(ButtonFind, &QPushButton::clicked, EditFind, [this] { EditFind->setFocus(); });
    connect(ButtonSort, &QPushButton::clicked, ComboBoxSort, [this] { ComboBoxSort->setFocus(); });
    connect(EditFind, &QLineEdit::textChanged, this, &TRecallList::EditFindChange);
    connect(ComboBoxSort, &QComboBox::activated, this, &TRecallList::ComboBoxSortChange);
    connect(DBGrid1, &QTableView::doubleClicked, this, &TRecallList::BitBtnOKClick);
    // This has to come after setModel, because a view gets a new selection model with each model
    // it is given, and a connection to the earlier one would hear nothing.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TRecallList::SyncTableToGrid);
    connect(&recall, &TTable::RecordChanged, this, &TRecallList::SyncGridToTable);
    connect(DSRecall, &QAbstractItemModel::modelReset, this, &TRecallList::SyncGridToTable);
    EditFind->installEventFilter(this);
    DBGrid1->installEventFilter(this);
}

// Gives ResultPicked (13) after OK, Enter or a double click and 0 otherwise; this is separate from
// the Accepted or Rejected code of QDialog.
int TRecallList::ShowModal()
{
    ExecModalDialog(*this);
    return ResultCode;
}

void TRecallList::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TRecallList::FormShow()
{
    ResultCode = 0;
    // Enter picks a reminder in this dialog, so its use as Tab is switched off while the list is
    // open; the old value is kept for FormClose to fall back on.
    m_savedEnterAsTab = EnterAsTab;
    EnterAsTab = false;
    DSRecall->SetEnabled(true);
    // A stored value other than 1 counts as guarantor order, so a setting of 0 or a stray 7 both
    // open the list by guarantor.
    const int order = GetEmployeeListSetting(SortSetting) == SortByPatient ? SortByPatient
                                                                            : SortByGuarantor;
    try {
        SelectSortOrder(order);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    SyncGridToTable();
    EditFind->setFocus();
}

// OK, Cancel, Escape and the close box all end up here, which makes it the one place for the
// closing work. The flag keeps FormClose from running again should something in it close the
// dialog a second time. Escape sets no result code, so the 0 from FormShow stands.
void TRecallList::done(int result)
{
    if (!m_closing) {
        m_closing = true;
        FormClose();
        m_closing = false;
    }
    QDialog::done(result);
}

void TRecallList::FormClose()
{
    DSRecall->SetEnabled(false);
    // The firm's TRAP_CR field decides how Enter behaves from now on; the value saved in FormShow
    // is used only when there is no data module or no such field.
    if (FileForm) {
        const TField trapCr = FileForm->Firm->FindField(QStringLiteral("TRAP_CR"));
        EnterAsTab = trapCr.IsValid() ? trapCr.AsBoolean() : m_savedEnterAsTab;
    } else {
        EnterAsTab = m_savedEnterAsTab;
    }
    SetEmployeeListSetting(SortSetting, ComboBoxSort->currentIndex());
}

void TRecallList::BitBtnOKClick()
{
    ResultCode = ResultPicked;
    done(QDialog::Accepted);
}

// Setting the combo box here does not call ComboBoxSortChange, since activated is sent for user
// choices only. Throws EDatabaseError when the index cannot be selected; both callers show the
// message.
void TRecallList::SelectSortOrder(int order)
{
    ComboBoxSort->setCurrentIndex(order);
    TTable &recall = SharedRecall();
    // The record number does not depend on the index, so it leads back to the same reminder in the
    // new order. 0 means there was no current record and nothing to return to.
    const qint64 recno = recall.HasRecord() ? recall.RecNo() : 0;
    recall.SetIndexName(order == SortByPatient ? QStringLiteral("PATIENT")
                                               : QStringLiteral("CLIENT"));
    if (recno > 0)
        GotoRecordNumber(recall, recno);
}

void TRecallList::ComboBoxSortChange()
{
    try {
        SelectSortOrder(ComboBoxSort->currentIndex());
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    // A search text is looked up again, as it now means a patient instead of a guarantor or the
    // reverse. With an empty edit the list stays on the reminder SelectSortOrder went back to.
    if (!EditFind->text().trimmed().isEmpty())
        EditFindChange();
}

void TRecallList::EditFindChange()
{
    TTable &recall = SharedRecall();
    const QString text = EditFind->text().trimmed().toUpper();
    try {
        if (ComboBoxSort->currentIndex() == SortByPatient) {
            recall.FindNearest({text});
        } else {
            // The guarantor tag leads with the responsible-party kind: look the code up under
            // each kind and keep the first row in the list's order.
            qint64 best = 0;
            QByteArray bestKey;
            for (const QString &kind : {QStringLiteral(""), QStringLiteral("G"),
                                       QStringLiteral("P"), QStringLiteral("S")}) {
                // FindNearest may land on a later row of another kind or code, so a hit counts
                // only when both fields match. With "SMI" typed and SMITH filed under G only, the
                // blank kind fails the test, G matches and P and S are not tried. When no kind
                // matches, the cursor goes to the place nearest to the text under the blank kind.
                recall.FindNearest({kind, text});
                if (recall.HasRecord() && !recall.Eof()
                    && recall.FieldByName(QStringLiteral("CLIENTTYPE")).AsString() == kind
                    && recall.FieldByName(QStringLiteral("CLIENT")).AsString().startsWith(text)) {
                    best = recall.RecNo();
                    break;
                }
            }
            if (best > 0)
                GotoRecordNumber(recall, best);
            else
                recall.FindNearest({QString(), text});
        }
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

bool TRecallList::eventFilter(QObject *watched, QEvent *event)
{
    // The shared list keys come first, and what they leave is handled below. The filter sits on
    // the search edit and the grid only; F and S without Alt pass through as ordinary typing.
    if (ListSearchKey(watched, event, EditFind, DBGrid1, [this] { BitBtnOKClick(); }))
        return true;
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // In the search edit as well as in the grid.
            BitBtnOKClick();
            return true;
        case Qt::Key_F:
            if (key->modifiers() & Qt::AltModifier) {
                EditFind->setFocus();
                return true;
            }
            break;
        case Qt::Key_S:
            if (key->modifiers() & Qt::AltModifier) {
                ComboBoxSort->setFocus();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TRecallList::SyncGridToTable()
{
    m_gridLink.SelectCurrentRow(DBGrid1, DSRecall);
}

void TRecallList::SyncTableToGrid()
{
    m_gridLink.MoveCursorToGrid(DBGrid1, DSRecall);
}
