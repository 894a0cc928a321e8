/*
 * Runs a modal list of bills or estimates over the dialog's own read-only table and hands back a
 * result code and a bill number. ShowModal calls FormShow, which opens the table and ranges it on
 * a patient if one is set, then runs the dialog; done calls FormClose, which reads the number and
 * closes the table. Rows reach the grid from Table1 through DataSource1 and a proxy that can
 * replace column 1. In return, the grid's current row moves Table1's cursor, and InvoiceNumber is
 * read from there.
 */
#include "billing/invoicelist.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/dialogseam.h"
#include "framework/dbgrid.h"
#include "framework/listclose.h"
#include "framework/messagedlg.h"

#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

TInvoiceList *InvoiceList = nullptr;

namespace {

// Column 1 holds the bill's notes; listing every patient's bills it shows the patient's
// name in their place.
class TInvoiceListModel : public QIdentityProxyModel
{
public:
    TInvoiceListModel(TInvoiceList *list, QObject *parent)
        : QIdentityProxyModel(parent), m_list(list)
    {}

    // FormShow calls this on each showing, so names changed since the last one are looked up
    // again.
    void Forget() { m_names.clear(); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // PatientCode is read at each call, so one proxy serves both kinds of list; roles other
        // than the display text pass through unchanged.
        if (index.column() != 1 || role != Qt::DisplayRole || !m_list->PatientCode.trimmed().isEmpty())
            return QIdentityProxyModel::data(index, role);
        // Column 0 of the same row holds the patient code. The parameter hides the method index(),
        // hence this->.
        const QString code = QIdentityProxyModel::data(this->index(index.row(), 0), role)
                                 .toString()
                                 .trimmed();
        // Views ask for data at every repaint, so a name is looked up once per code. A code
        // without a patient is remembered too, with an empty name.
        auto found = m_names.constFind(code);
        if (found != m_names.constEnd())
            return *found;
        QString name;
        if (FileForm && !code.isEmpty()) {
            // A table object of its own does the search, which leaves the record and index of
            // FileForm->Patient where they are.
            TTable patients(FileForm->Patient->Database());
            patients.SetTableName(FileForm->Patient->TableName());
            patients.SetIndexName(QStringLiteral("CODE"));
            patients.Open();
            // LASTNAME "Smith", FIRSTNAME "Ann" and MIDDLE "B" give "Smith, Ann B".
            if (patients.FindKey({code}))
                name = patients.FieldByName(QStringLiteral("LASTNAME")).AsString().trimmed()
                       + QStringLiteral(", ")
                       + patients.FieldByName(QStringLiteral("FIRSTNAME")).AsString().trimmed()
                       + u' ' + patients.FieldByName(QStringLiteral("MIDDLE")).AsString().trimmed();
        }
        m_names.insert(code, name);
        return name;
    }

private:
    TInvoiceList *m_list; // not owned
    // Mutable because data() is const and fills it.
    mutable QHash<QString, QString> m_names;
};

} // namespace

TInvoiceList::TInvoiceList(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("InvoiceList"));
    setWindowTitle(TranslateText(QStringLiteral("Invoice List")));
    Table1 = new TTable(nullptr, this);
    Table1->setObjectName(QStringLiteral("Table1"));
    Table1->SetReadOnly(true);
    // The field order fixes the column numbers used elsewhere: 0 is the code the proxy looks up, 1
    // the name or notes, 4 the balance shown as currency.
    DataSource1 = new TTableModel(
        Table1, {"PATIENT", "NOTES", "INVOICE", "DATE", "BALANCE"}, this);
    const char *const titles[] = {"Patient", "Name", "Invoice", "Date", "Balance"};
    for (int column = 0; column < 5; ++column)
        DataSource1->SetColumnTitle(column, TranslateText(QLatin1String(titles[column])));
    auto *proxy = new TInvoiceListModel(this, this);
    proxy->setSourceModel(DataSource1);

    auto *layout = new QVBoxLayout(this);
    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(proxy);
    DBGrid1->SetColumnCurrency(4, true);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->installEventFilter(this);
    layout->addWidget(DBGrid1, 1);
    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    BitBtnOK = new QPushButton(TranslateText(QStringLiteral("&OK")), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnCancel = new QPushButton(TranslateText(QStringLiteral("&Cancel")), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { BitBtnCancelClick(); });
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { BitBtnOKClick(); });
    // setModel creates the selection model, so this connection has to come after it. The proxy
    // keeps the row order, so its row number is valid for DataSource1.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { DataSource1->MoveCursorTo(current.row()); });
}

TInvoiceList::~TInvoiceList()
{
    if (InvoiceList == this)
        InvoiceList = nullptr;
}

int TInvoiceList::ShowModal()
{
    FormShow();
    ExecModalDialog(*this);
    // m_shown is still set here if the dialog ended without passing through done; FormClose must
    // run before the results are read.
    if (m_shown)
        done(QDialog::Rejected);
    return ResultCode;
}

void TInvoiceList::FormShow()
{
    // FormClose sets this again from the firm's TRAP_CR field.
    EnterAsTab = false;
    TFileForm &files = PracticeData();
    // Closed first, since the source table, index and range may all differ from the last showing.
    Table1->Close();
    CloneTableSettings(*Table1, EstimateMode ? *files.Estimate : *files.Invoice);
    Table1->SetIndexName(QStringLiteral("PATIENT1"));
    DataSource1->SetColumnTitle(1, TranslateText(QStringLiteral("Name")));
    Table1->Open();
    const QString patient = PatientCode.trimmed();
    // With a blank code no range is set and the bills of all patients are listed. With a code,
    // bills 98 and 105 appear as 105, then 98.
    if (!patient.isEmpty()) {
        // PATIENT1 runs from the highest bill number down.
        Table1->SetRange({patient, 999999999}, {patient});
        DataSource1->SetColumnTitle(1, TranslateText(QStringLiteral("Notes")));
    }
    Table1->First();
    // The names have to go before Reload, or the redrawn rows would show the old ones. The cast
    // holds because the constructor gives the grid this model.
    static_cast<TInvoiceListModel *>(DBGrid1->model())->Forget();
    DataSource1->Reload();
    ResultCode = 0;
    InvoiceNumber = 0;
    // Set only once the table is open; from here on done will run FormClose.
    m_shown = true;
    DBGrid1->setFocus();
}

QString TInvoiceList::PatientName()
{
    // Reads through the proxy to get the text the grid shows; a negative current row falls back to
    // the first.
    const QModelIndex index = DBGrid1->model()->index(std::max(DataSource1->CurrentRow(), 0), 1);
    return DBGrid1->model()->data(index, Qt::DisplayRole).toString();
}

void TInvoiceList::BitBtnOKClick()
{
    // 13 tells the caller that a row was chosen. FormClose fills InvoiceNumber after a cancel too,
    // so the caller has to test ResultCode; OK on an empty list gives 13 with number 0.
    ResultCode = 13;
    done(QDialog::Accepted);
}

void TInvoiceList::BitBtnCancelClick()
{
    // reject() leads here as well, so Escape counts as a cancel.
    ResultCode = 0;
    done(QDialog::Rejected);
}

void TInvoiceList::done(int result)
{
    // FormClose runs before QDialog::done, so the results are ready when the modal loop ends.
    if (m_shown)
        CloseListOnce(m_closing, [this] { FormClose(); });
    QDialog::done(result);
}

void TInvoiceList::FormClose()
{
    // Cleared first, so the check in ShowModal does not close the list a second time.
    m_shown = false;
    EstimateMode = false;
    // The shared bill table keeps its row but loses any range.
    if (FileForm && FileForm->Invoice->Active() && FileForm->Invoice->HasRange()
        && FileForm->Invoice->State() == TDataSetState::Browse) {
        // The record number is taken before the range goes, so the table can be put back on its
        // row afterwards.
        const qint64 recno = FileForm->Invoice->RecNo();
        FileForm->Invoice->CancelRange();
        if (recno > 0)
            FileForm->Invoice->GotoRecord(recno);
    }
    // Must be read while Table1 is still open; an empty list gives 0.
    InvoiceNumber = Table1->Active() && Table1->HasRecord()
                        ? Table1->FieldByName(QStringLiteral("INVOICE")).AsInteger()
                        : 0;
    Table1->Close();
    if (FileForm && FileForm->Firm->Active())
        EnterAsTab = FileForm->Firm->FieldByName(QStringLiteral("TRAP_CR")).AsBoolean();
}

bool TInvoiceList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter in the grid acts as OK, and returning true keeps the key from the grid itself.
            BitBtnOKClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
