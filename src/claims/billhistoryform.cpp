/*
 * Shows and edits the billing history rows of one bill, with a grid for the rows and a memo for
 * the notes of the current one. Grid model and notes binder share the cursor m_history, so they
 * work on the same record and the same pending edit. The constructor builds widgets only;
 * FormCreate must open the cursor before ShowModal or FormShow uses it, and Invoice must be set
 * before FormShow ranges the rows. OK posts the pending row, and any close ends in done(), which
 * cancels what is still unsaved and closes the cursor.
 */
#include "claims/billhistoryform.h"

#include "claims/claimexchange.h"
#include "claims/griddatekeys.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/views/fieldbinder.h"
#include "framework/datagrid.h"
#include "framework/datagridmodel.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/gridpainter.h"
#include "framework/helpfile.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

enum { ColDate, ColMethod, ColReport, ColRecipient };

// Post and Cancel apply to an edited and an inserted row alike, so most callers need no finer
// test; BitBtnDeleteClick tells the two apart.
bool InEdit(const TTable &table)
{
    return table.State() == TDataSetState::Edit || table.State() == TDataSetState::Insert;
}

} // namespace

TBillHistoryForm::TBillHistoryForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BillHistoryForm"));
    setWindowTitle(TranslateText(QStringLiteral("Billing History")));
    DBGrid1 = Named<TDataGrid>(this, "DBGrid1");
    LabelNotes = Named<QLabel>(this, "LabelNotes");
    LabelNotes->setText(TranslateText(QStringLiteral("Notes:")));
    DBMemoNotes = Named<QPlainTextEdit>(this, "DBMemoNotes");
    LabelNotes->setBuddy(DBMemoNotes);
    // The notes label moves with the splitter, above the memo.
    auto *notes = new QWidget(this);
    auto *notesLayout = new QVBoxLayout(notes);
    notesLayout->setContentsMargins(0, 0, 0, 0);
    notesLayout->addWidget(LabelNotes);
    notesLayout->addWidget(DBMemoNotes, 1);
    Splitter1 = Named<QSplitter>(this, "Splitter1");
    Splitter1->setOrientation(Qt::Vertical);
    Splitter1->addWidget(DBGrid1);
    Splitter1->addWidget(notes);
    Splitter1->setStretchFactor(0, 3);
    Splitter1->setStretchFactor(1, 1);
    BitBtnNew = NamedButton(this, "BitBtnNew", TranslateText(QStringLiteral("&New")));
    // Enter presses New when no other button has the focus.
    BitBtnNew->setDefault(true);
    BitBtnDelete = NamedButton(this, "BitBtnDelete", TranslateText(QStringLiteral("&Delete")));
    BitBtnOK = NamedButton(this, "BitBtnOK", TranslateText(QStringLiteral("&OK")));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", TranslateText(QStringLiteral("&Cancel")));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", TranslateText(QStringLiteral("&Help")));
    ConnectHelpButton(BitBtnHelp);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnNew);
    buttons->addWidget(BitBtnDelete);
    buttons->addStretch();
    for (QPushButton *button : {BitBtnOK, BitBtnCancel, BitBtnHelp})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Splitter1, 1);
    layout->addLayout(buttons);
    resize(600, 400);

    DBGrid1->installEventFilter(this);
    connect(BitBtnNew, &QPushButton::clicked, this, &TBillHistoryForm::BitBtnNewClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TBillHistoryForm::BitBtnDeleteClick);
    connect(BitBtnOK, &QPushButton::clicked, this, &TBillHistoryForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TBillHistoryForm::BitBtnCancelClick);
}

TBillHistoryForm::~TBillHistoryForm()
{
    // m_history is a member and goes before the base class deletes the child widgets, so the grid
    // must let go of the model that reads it first.
    DBGrid1->setModel(nullptr);
}

void TBillHistoryForm::FormCreate()
{
    m_history = OpenClaimCursor(*FileForm->BillHistory, QStringLiteral("INVOICE"));
    // A row started in the grid belongs to the bill, as one from "&New" does.
    m_history->OnNewRecord = [this](TTable &table) {
        table.FieldByName(QStringLiteral("INVOICE")).SetAsInteger(Invoice);
    };
    DSHistory = new TDataGridModel(m_history.get(),
                                   {QStringLiteral("DATE"), QStringLiteral("METHOD"),
                                    QStringLiteral("RPT_CODE"), QStringLiteral("DESC")},
                                   this);
    // The titles follow the order of the field list above, and ColDate and ColRecipient count on
    // that same order.
    const char *titles[] = {"Billing Date", "Billing Method", "Report", "Billing Recipient"};
    for (int column = 0; column < 4; ++column)
        DSHistory->SetColumnTitle(column, TranslateText(QLatin1String(titles[column])));
    DBGrid1->OnError = [this](const QString &message) { ShowError(message); };
    DBGrid1->setModel(DSHistory);
    DSNotes = new TFieldBinder(m_history.get(), this);
    DSNotes->Bind(DBMemoNotes, QStringLiteral("NOTES"));
    DSNotes->OnError = [this](const QString &message) { ShowError(message); };
}

void TBillHistoryForm::FormShow()
{
    // The second key part is the date. The lower bound leaves it out and the upper one uses the
    // last day of the year 9999, so the range takes in the bill's rows whatever their date.
    m_history->SetRange({Invoice}, {Invoice, QDate(9999, 12, 31)});
    m_history->First();
    DBGrid1->FollowCursor();
    SizeColumns();
}

int TBillHistoryForm::ShowModal()
{
    // The rows are ranged before the modal loop starts, so the window opens with them in place.
    FormShow();
    return ExecModalDialog(*this);
}

void TBillHistoryForm::ShowError(const QString &message)
{
    TranslatedMessageDlg(message, mtError, mbOK);
}

void TBillHistoryForm::BitBtnNewClick()
{
    try {
        // A pending row has to be stored before Append starts another; if it cannot be, no new row
        // begins.
        if (!DBGrid1->PostRow())
            return;
        m_history->Append();
        // Append has already run OnNewRecord, so the bill number is in place and only the date is
        // left to fill.
        m_history->FieldByName(QStringLiteral("DATE")).SetAsDate(Today());
        DSHistory->MarkRowChanged();
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    DBGrid1->FollowCursor();
    DBGrid1->setFocus();
}

void TBillHistoryForm::BitBtnDeleteClick()
{
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    try {
        // An inserted row was never stored, so cancelling it is the whole deletion.
        if (m_history->State() == TDataSetState::Insert) {
            m_history->Cancel();
        } else if (m_history->HasRecord() && !m_history->Eof()) {
            // Only an edit of a stored row can be pending here; its changes are dropped before the
            // record itself is deleted.
            if (InEdit(*m_history))
                m_history->Cancel();
            m_history->Delete();
        }
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
}

void TBillHistoryForm::BitBtnOKClick()
{
    try {
        // The open cell and the memo must reach the record before it is posted. If either cannot
        // be written, the window stays open.
        if (!DBGrid1->FinishCellEdit() || !DSNotes->WriteAll())
            return;
        if (InEdit(*m_history))
            m_history->Post();
    } catch (const EAbort &) {
        return;
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
        return;
    }
    // The post comes first because accept() leads to done(), which cancels a row still in edit.
    accept();
}

// Only the pending row is lost: rows posted earlier, such as by New or by leaving a row, stay
// stored.
void TBillHistoryForm::BitBtnCancelClick()
{
    reject();
}

// m_history is tested because the window can be closed before FormCreate has run.
void TBillHistoryForm::done(int result)
{
    // Whatever closes the window drops a change not saved, and the clone with it.
    if (m_history && InEdit(*m_history))
        m_history->Cancel();
    QDialog::done(result);
    if (m_history) {
        // The grid gives up its model before the cursor closes, so it does not read rows from a
        // closed table.
        DBGrid1->setModel(nullptr);
        DSNotes->Clear();
        m_history->Close();
    }
}

bool TBillHistoryForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress && m_history
        && m_history->Active()) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int step = GridDateKeyStep(*key);
        // Without a current cell the column is -1, which passes this test too, so the date keys
        // also work when no cell is selected.
        if (step != 0 && DBGrid1->currentIndex().column() <= ColDate) {
            try {
                StepDateField(*m_history, QStringLiteral("DATE"), step);
                DSHistory->MarkRowChanged();
            } catch (const EDatabaseError &error) {
                ShowError(error.Message());
            }
            DBGrid1->FollowCursor();
            // The key is consumed even after an error, so the grid does not act on it a second
            // time.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TBillHistoryForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    SizeColumns();
}

// A resize can arrive before FormCreate has set the model or after done() has removed it; there
// are no columns to size then.
void TBillHistoryForm::SizeColumns()
{
    if (DBGrid1->model())
        SizeGridColumns(*DBGrid1, ColRecipient + 1, 2.0);
}
