/*
 * Lists the practice's card transactions and lets the user take a new charge, open the bill a
 * charge was posted to, or void one made today. Rows run from TableCCTran through DataSource1 and
 * TActionModel to the grid; in return, a change of the grid's row moves the table's cursor, and
 * the edit and void buttons act on the record under it. Reload() brings grid and cursor together
 * again after a change.
 */
#include "billing/credittranform.h"

#include "billing/billingform.h"
#include "billing/cardcharge.h"
#include "billing/cardconnection.h"
#include "billing/copayform1.h"
#include "billing/tablefields.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/clearance.h"
#include "framework/dateroutines.h"
#include "framework/dbgrid.h"
#include "framework/gridpainter.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/windowplacement.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace billing;

namespace {

// Counts from 0 in the field list given to DataSource1: DATE 0, MEMBER 1, COMMAND 2. It has to
// move with COMMAND if that list is reordered.
constexpr int ActionColumn = 2;

// "Action": the stored command number by its name.
class TActionModel : public QIdentityProxyModel
{
public:
    TActionModel(QAbstractItemModel *source, QObject *parent) : QIdentityProxyModel(parent)
    {
        setSourceModel(source);
    }

    // Replaces just the displayed text of the Action column; other roles and columns keep the
    // stored value. A stored " 3 " is trimmed and gives the name of command 3, while text that is
    // not a number becomes 0 in toInt().
    QVariant data(const QModelIndex &index, int role) const override
    {
        const QVariant value = QIdentityProxyModel::data(index, role);
        if (index.column() != ActionColumn || role != Qt::DisplayRole)
            return value;
        return CardCommandName(value.toString().trimmed().toInt());
    }
};

} // namespace

TCreditTranForm::TCreditTranForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("CreditTranForm"));
    setWindowTitle(TranslateText(QStringLiteral("Credit Card Transactions")));
    TableCCTran = new TTable(nullptr, this);
    TableCCTran->setObjectName(QStringLiteral("TableCCTran"));
    // The titles below are matched to these fields by position, and column 3, shown as currency,
    // is AMOUNT; a new order has to be carried into both.
    DataSource1 = new TTableModel(
        TableCCTran, {"DATE", "MEMBER", "COMMAND", "AMOUNT", "RESULT", "TROUTD"}, this);
    const char *const titles[] = {"Date", "Member", "Action", "Amount", "Result", "Route ID"};
    for (int column = 0; column < 6; ++column)
        DataSource1->SetColumnTitle(column, TranslateText(QLatin1String(titles[column])));

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    layout->addLayout(top);
    top->addWidget(new QLabel(TranslateText(QStringLiteral("Order By")), this));
    RadioButtonDate = Named<QRadioButton>(this, "RadioButtonDate");
    RadioButtonDate->setText(TranslateText(QStringLiteral("Date")));
    RadioButtonDate->setChecked(true);
    RadioButtonMember = Named<QRadioButton>(this, "RadioButtonMember");
    RadioButtonMember->setText(TranslateText(QStringLiteral("Member")));
    RadioButtonRoute = Named<QRadioButton>(this, "RadioButtonRoute");
    RadioButtonRoute->setText(TranslateText(QStringLiteral("Route ID")));
    for (QRadioButton *button : {RadioButtonDate, RadioButtonMember, RadioButtonRoute})
        top->addWidget(button);
    auto *findLabel = new QLabel(TranslateText(QStringLiteral("Find")), this);
    EditFind = Named<QLineEdit>(this, "EditFind");
    findLabel->setBuddy(EditFind);
    top->addWidget(findLabel);
    top->addWidget(EditFind, 1);

    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // The identity proxy leaves rows and columns as they are, so a grid row can be handed to
    // DataSource1 unchanged.
    DBGrid1->setModel(new TActionModel(DataSource1, this));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->SetColumnCurrency(3, true);
    layout->addWidget(DBGrid1, 1);

    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    BitBtnCreate = NamedButton(this, "BitBtnCreate", TranslateText(QStringLiteral("C&reate Charge")));
    BitBtnEdit = NamedButton(this, "BitBtnEdit", TranslateText(QStringLiteral("Edit Item...")));
    BitBtnVoid = NamedButton(this, "BitBtnVoid",
                             TranslateText(QStringLiteral("&Void / Cancel Transaction")));
    BitBtnClose = NamedButton(this, "BitBtnClose", TranslateText(QStringLiteral("&Close")));
    for (QPushButton *button : {BitBtnCreate, BitBtnEdit, BitBtnVoid})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(BitBtnClose);

    // With toggled, the button being switched off would signal too, and one choice would order the
    // table twice.
    connect(RadioButtonDate, &QRadioButton::clicked, this, [this] { OrderBy(0); });
    connect(RadioButtonMember, &QRadioButton::clicked, this, [this] { OrderBy(1); });
    connect(RadioButtonRoute, &QRadioButton::clicked, this, [this] { OrderBy(2); });
    connect(BitBtnCreate, &QPushButton::clicked, this, [this] { BitBtnCreateClick(); });
    connect(BitBtnEdit, &QPushButton::clicked, this, [this] { BitBtnEditClick(); });
    connect(BitBtnVoid, &QPushButton::clicked, this, [this] { BitBtnVoidClick(); });
    connect(BitBtnClose, &QPushButton::clicked, this, [this] { close(); });
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { DataSource1->MoveCursorTo(current.row()); });
}

TCreditTranForm::~TCreditTranForm() = default;

// The index DATE agrees with the RadioButtonDate check set in the constructor. The cursor is
// separate from the shared CCTran, so ordering and moving here leave that table alone.
void TCreditTranForm::FormCreate()
{
    CloneTableSettings(*TableCCTran, *PracticeData().CCTran);
    TableCCTran->SetIndexName(QStringLiteral("DATE"));
    TableCCTran->Open();
    Reload();
    CenterForm(this);
}

void TCreditTranForm::Reload()
{
    DataSource1->Reload();
    const int row = DataSource1->CurrentRow();
    // The index must come from the grid's own model, the proxy, as a view does not accept one made
    // by DataSource1. A negative row falls back to 0; with no rows the index is invalid and no row
    // becomes current.
    DBGrid1->setCurrentIndex(DBGrid1->model()->index(row < 0 ? 0 : row, 0));
}

void TCreditTranForm::OrderBy(int order)
{
    const char *const tags[] = {"DATE", "MEMBER", "KEY"};
    // The order is held to 0 to 2, so 1 gives MEMBER and 7 would give KEY, the tag behind the
    // Route ID button.
    TableCCTran->SetIndexName(QLatin1String(tags[std::clamp(order, 0, 2)]));
    Reload();
}

void TCreditTranForm::resizeEvent(QResizeEvent *event)
{
    TMdiChildForm::resizeEvent(event);
    SizeGridColumns(*DBGrid1, 2, 3);
}

void TCreditTranForm::closeEvent(QCloseEvent *event)
{
    HideMDIChild(this, event);
    // The window is still handling its own event here, so it may be deleted only once control is
    // back in the event loop.
    deleteLater();
}

// Reuses the co-pay window with its patient field shown, since no patient is known here: the code
// starts blank and the amount empty. The window is freed before Reload(), which runs whatever the
// dialog returned.
void TCreditTranForm::BitBtnCreateClick()
{
    TCoPayForm1 *window = nullptr;
    CreateLocalisedForm(window);
    std::unique_ptr<TCoPayForm1> owner(window);
    window->FormSetup();
    window->setWindowTitle(TranslateText(QStringLiteral("Create Transaction")));
    window->LabelAmount->setText(TranslateText(QStringLiteral("Amount")));
    window->ShowPatientFields();
    window->SetCoPay(QString(), QString(), TMoney());
    window->ShowModal();
    owner.reset();
    Reload();
}

// Gets from the card transaction to its bill through the payment line with the same routing, which
// PostCoPay() stores in the line's CC_TROUTD. A blank routing, or one with no line, opens nothing.
void TCreditTranForm::BitBtnEditClick()
{
    if (!CheckClearance(13))
        return;
    if (!TableCCTran->HasRecord())
        return;
    const QString routing = Text(*TableCCTran, "TROUTD");
    qint64 bill = 0;
    qint64 line = 0;
    QString patient;
    try {
        auto lines = OwnCursor(*PracticeData().Tran, QStringLiteral("TROUTD"));
        if (routing.isEmpty() || !lines->FindKey({routing}))
            return;
        bill = Field(*lines, "INVOICE").AsInteger();
        line = lines->RecNo();
        patient = Text(*lines, "PATIENT");
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    TBillingForm *window = nullptr;
    CreateLocalisedForm(window);
    window->EstimateMode = false;
    window->OpenExisting = true;
    window->OpenBillNo = bill;
    window->LocateRecNo = line;
    window->FormSetup();
    window->CallerDataSet = TableCCTran;
    window->MaskEditPatient->setText(patient);
    window->PatientCode = patient;
    ShowMDIChild(window);
}

// A transaction can be voided only on its own day. The server comes from the first Firm record, so
// that table is opened if need be and put on First().
void TCreditTranForm::BitBtnVoidClick()
{
    if (!TableCCTran->HasRecord())
        return;
    if (Field(*TableCCTran, "DATE").AsDate() != Today()) {
        TranslatedMessageDlg(QStringLiteral("Only transactions of today can be voided."),
                             mtError, mbOK);
        return;
    }
    const QString routing = Text(*TableCCTran, "TROUTD");
    TTable &firm = *PracticeData().Firm;
    try {
        if (!firm.Active())
            firm.Open();
        firm.First();
        const TCardReply reply =
            VoidCardTransaction(Text(firm, "CC_SERVER"), CardServerPort(), routing);
        // A reply that reports an error is recorded too, before the user sees it. An
        // ECardServerError from the call above skips this step.
        RecordVoidReply(reply, routing, Today(), *TableCCTran);
        if (reply.Error())
            TranslatedMessageDlg(reply.AuthCode, mtCustom, mbOK);
    } catch (const ECardServerError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    } catch (const EDatabaseError &error) {
        // A failure during the write can leave the record in edit; it is cancelled before Reload()
        // reads the table again.
        if (Editing(*TableCCTran))
            TableCCTran->Cancel();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    Reload();
}

// No owner is kept here, as closeEvent() has the window delete itself.
void OpenCardTransactions()
{
    TCreditTranForm *window = nullptr;
    CreateLocalisedForm(window);
    ShowMDIChild(window);
}
