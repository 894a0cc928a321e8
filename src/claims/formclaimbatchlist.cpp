/*
 * Runs the modal list of claim batches on two table cursors that the dialog owns, one on the
 * batches and one on their bills. The cursor, not the grid, holds the chosen row: m_link carries a
 * click in the grid to the cursor and a move of the cursor back to the grid, and SelectedBatch and
 * BitBtnSentClick read the cursor. Sorting, finding and filtering work through the table's active
 * index, so ComboBoxSort and that index must agree; SortBy sets both. FileForm must be open before
 * the dialog is built.
 */
#include "claims/formclaimbatchlist.h"

#include "claims/claimexchange.h"
#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/views/tablemodel.h"
#include "framework/dateroutines.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/helpfile.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The values are item positions in ComboBoxSort, so they must follow the order in which the
// constructor adds the items.
enum { SortByBatch = 0, SortByStatus = 1 };
// Item positions in ComboBoxView. Its fourth item is blank and has no value here: index 3 matches
// neither filter, so it shows the same rows as ViewAll.
enum { ViewAll = 0, ViewQueued = 1, ViewSent = 2 };

// The level and the status show as words; other values show empty.
class TBatchModel : public TTableModel
{
public:
    using TTableModel::TTableModel;

    // Only the display text is replaced; every other role passes on the table model's own value.
    // Matching goes by field name and not by column number, so the columns can be reordered
    // without touching this method.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const QVariant value = TTableModel::data(index, role);
        if (role != Qt::DisplayRole)
            return value;
        const QString field = Columns().value(index.column());
        const QString text = value.toString().trimmed();
        if (field == u"INS_TYPE") {
            static const QStringList levels{QStringLiteral("Primary"), QStringLiteral("Secondary"),
                                            QStringLiteral("Tertiary")};
            const int level = text.toInt();
            // Text that is not a number converts to 0 and so shows empty, like any level outside 1
            // to 3. A stored "2" gives levels[1], "Secondary".
            return level >= 1 && level <= 3 ? TranslateText(levels[level - 1]) : QString();
        }
        // The stored letter is compared after trimming and in upper case only. EditFindChange
        // seeks these same letters and not the words shown here.
        if (field == u"STATUS") {
            if (text == u"R")
                return TranslateText(QStringLiteral("Ready"));
            if (text == u"S")
                return TranslateText(QStringLiteral("Sent"));
            if (text == u"V")
                return TranslateText(QStringLiteral("Received"));
            if (text == u"Q")
                return TranslateText(QStringLiteral("Queued"));
            return QString();
        }
        return value;
    }
};

} // namespace

TFormClaimBatchList::TFormClaimBatchList(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormClaimBatchList"));
    setWindowTitle(TranslateText(QStringLiteral("Claim Batch List")));

    LabelSort = Named<QLabel>(this, "LabelSort");
    LabelSort->setText(TranslateText(QStringLiteral("&Sort By:")));
    ComboBoxSort = Named<QComboBox>(this, "ComboBoxSort");
    ComboBoxSort->addItems({TranslateText(QStringLiteral("Batch Number")),
                            TranslateText(QStringLiteral("Status"))});
    LabelSort->setBuddy(ComboBoxSort);
    LabelFind = Named<QLabel>(this, "LabelFind");
    LabelFind->setText(TranslateText(QStringLiteral("&Find:")));
    EditFind = Named<QLineEdit>(this, "EditFind");
    LabelFind->setBuddy(EditFind);
    LabelView = Named<QLabel>(this, "LabelView");
    LabelView->setText(TranslateText(QStringLiteral("&View Only:")));
    ComboBoxView = Named<QComboBox>(this, "ComboBoxView");
    ComboBoxView->addItems({TranslateText(QStringLiteral("All")),
                            TranslateText(QStringLiteral("Queued")),
                            TranslateText(QStringLiteral("Sent")), QString()});
    LabelView->setBuddy(ComboBoxView);
    DBGrid1 = Named<TDBGrid>(this, "DBGrid1");
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    BitBtnOK = NamedButton(this, "BitBtnOK", TranslateText(QStringLiteral("&OK")));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", TranslateText(QStringLiteral("&Cancel")));
    BitBtnSent = NamedButton(this, "BitBtnSent", TranslateText(QStringLiteral("&Set To &Sent")));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", TranslateText(QStringLiteral("&Help")));
    ConnectHelpButton(BitBtnHelp);

    auto *top = new QHBoxLayout;
    top->addWidget(LabelSort);
    top->addWidget(ComboBoxSort);
    top->addWidget(LabelFind);
    top->addWidget(EditFind, 1);
    top->addWidget(LabelView);
    top->addWidget(ComboBoxView);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnSent);
    buttons->addStretch();
    for (QPushButton *button : {BitBtnOK, BitBtnCancel, BitBtnHelp})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(buttons);
    resize(620, 420);

    // BATCH_DESC agrees with the sort box, which starts on its first item, "Batch Number". A
    // different starting index would make the first search seek the wrong kind of key.
    m_batches = OpenClaimCursor(*FileForm->Batch, QStringLiteral("BATCH_DESC"));
    m_batches->First();
    m_bills = OpenClaimCursor(*FileForm->Invoice, QStringLiteral("BATCH"));
    m_model = new TBatchModel(m_batches.get(),
                              {QStringLiteral("BATCH_NUM"), QStringLiteral("INS_TYPE"),
                               QStringLiteral("EMC_RECV"), QStringLiteral("STATUS"),
                               QStringLiteral("FILENAME")},
                              this);
    const char *titles[] = {"Batch", "Ins. Type", "EMC Receiver / Form", "Status", "EMC File Name"};
    // Titles go to columns by position, so this array, the field list above and the count of 5
    // have to change together.
    for (int column = 0; column < 5; ++column)
        m_model->SetColumnTitle(column, TranslateText(QLatin1String(titles[column])));
    DBGrid1->setModel(m_model);
    // This must come after setModel, which gives the view a new selection model; a connection made
    // earlier would hang on the old one.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { m_link.MoveCursorToGrid(DBGrid1, m_model); });
    connect(m_batches.get(), &TTable::RecordChanged, this,
            [this] { m_link.SelectCurrentRow(DBGrid1, m_model); });
    // A reset clears the view's selection, so the row under the cursor is selected again.
    connect(m_model, &QAbstractItemModel::modelReset, this,
            [this] { m_link.SelectCurrentRow(DBGrid1, m_model); });

    // The activated signal comes only from a choice by the user. SortBy can therefore set the sort
    // box from code without starting ComboBoxSortChange.
    connect(ComboBoxSort, &QComboBox::activated, this, &TFormClaimBatchList::ComboBoxSortChange);
    connect(EditFind, &QLineEdit::textChanged, this, &TFormClaimBatchList::EditFindChange);
    connect(ComboBoxView, &QComboBox::activated, this, &TFormClaimBatchList::ComboBoxViewChange);
    connect(BitBtnOK, &QPushButton::clicked, this, [this] { done(OkResult); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { done(CancelResult); });
    connect(BitBtnSent, &QPushButton::clicked, this, &TFormClaimBatchList::BitBtnSentClick);
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { done(OkResult); });
    m_link.SelectCurrentRow(DBGrid1, m_model);
}

TFormClaimBatchList::~TFormClaimBatchList()
{
    // The model is a child of the dialog and outlives m_batches, which goes with the members.
    // Taking it off the grid first keeps the grid from reading rows through a table that is
    // already gone.
    DBGrid1->setModel(nullptr);
}

int TFormClaimBatchList::SelectedBatch() const
{
    return m_batches->HasRecord() && !m_batches->Eof()
               ? int(m_batches->FieldByName(QStringLiteral("BATCH_NUM")).AsInteger())
               : 0;
}

// Sets the box as well as the index, because ComboBoxViewChange switches the sort without the user
// touching the box. Any choice other than SortByStatus means batch order. Database errors are left
// to the callers to catch.
void TFormClaimBatchList::SortBy(int choice)
{
    ComboBoxSort->setCurrentIndex(choice);
    m_batches->SetIndexName(choice == SortByStatus ? QStringLiteral("STATUS")
                                                   : QStringLiteral("BATCH_DESC"));
    m_batches->First();
}

void TFormClaimBatchList::ComboBoxSortChange()
{
    try {
        SortBy(ComboBoxSort->currentIndex());
        // Clearing the box fires EditFindChange, which returns on empty text, so the cursor stays
        // on the first row.
        EditFind->clear();
        EditFind->setFocus();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// Runs on each change of the text and seeks in the index that SortBy made active. Sorted by
// status, "q" becomes "Q"; sorted by batch, "120" becomes the number 120, and text that is not a
// number becomes 0.
void TFormClaimBatchList::EditFindChange()
{
    const QString text = EditFind->text().trimmed();
    if (text.isEmpty())
        return;
    try {
        // The typed text is only a key value to seek.
        if (ComboBoxSort->currentIndex() == SortByStatus)
            m_batches->FindNearest({text.toUpper()});
        else
            m_batches->FindNearest({text.toLongLong()});
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TFormClaimBatchList::ComboBoxViewChange()
{
    try {
        // The range bounds below are status letters, so the STATUS index has to be active before
        // they are set. The list stays sorted by status afterwards, for "All" too.
        SortBy(SortByStatus);
        // The old range goes first; for "All" and the blank item nothing replaces it, which brings
        // back every row.
        m_batches->CancelRange();
        const int view = ComboBoxView->currentIndex();
        if (view == ViewQueued)
            m_batches->SetRange({QStringLiteral("Q")}, {QStringLiteral("Q")});
        else if (view == ViewSent)
            m_batches->SetRange({QStringLiteral("S")}, {QStringLiteral("S")});
        m_batches->First();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TFormClaimBatchList::BitBtnSentClick()
{
    if (TranslatedMessageDlg(
            TranslateText(QStringLiteral("This process will update the status of the batch and all its claims."))
                + u'\n'
                + TranslateText(QStringLiteral(" Are you sure you want to proceed?")),
            mtConfirmation, mbYes | mbNo)
        != mrYes)
        return;
    // The number is read before the row is posted, since a batch set to "S" no longer belongs in a
    // range of queued ones. 0 means there is no current row and nothing to do.
    const int batch = SelectedBatch();
    if (batch == 0)
        return;
    try {
        // The batch and its claims go to sent together or not at all.
        TTransaction transaction(*m_batches->Database());
        TTable &batches = *m_batches;
        batches.Edit();
        batches.FieldByName(QStringLiteral("STATUS")).SetAsString(QStringLiteral("S"));
        batches.Post();
        // Every level queued under the number, whichever level the row names.
        MarkBatchBillsSent(*m_bills, batch, Today());
        transaction.Commit();
    } catch (const EDatabaseError &error) {
        // The transaction object has already been destroyed when this handler runs, as it was
        // local to the try block. What remains is to drop any edit still pending on either cursor,
        // then the range on the bills, and to reread the batches so that the grid shows what is
        // stored.
        for (TTable *table : {m_batches.get(), m_bills.get()})
            if (table->State() != TDataSetState::Browse)
                table->Cancel();
        m_bills->CancelRange();
        m_batches->Refresh();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void OpenClaimBatchList()
{
    // The list lives only for this call and its result code is dropped: from here the dialog
    // serves for viewing and for setting batches sent.
    TFormClaimBatchList list;
    ExecModalDialog(list);
}
