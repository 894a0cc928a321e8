/*
 * Shows the bills in a grid that can be filtered, sorted and searched, and opens the billing or
 * claims window for the current bill. OpenBillStatusForm creates the form and calls FormSetup,
 * which opens the bill and patient cursors and puts a model over them. From then on m_bills is the
 * shared state: the filter, sort and find handlers change or move that cursor, and m_link keeps
 * the grid's selected row and the cursor on the same bill. Larger changes go through ChangeList,
 * which holds the grid's reading meanwhile. On closing, the grid lets go of the model before the
 * cursors are closed.
 */
#include "claims/billstatusform.h"

#include "billing/billingform.h"
#include "claims/claimexchange.h"
#include "claims/claimsforms.h"
#include "claims/formclaimbatchlist.h"
#include "claims/printinsuranceform.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/views/tablemodel.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/translation.h"
#include "framework/windowplacement.h"
#include "shell/employeepicker.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// The claim status codes in the order of the status list.
const char *const StatusCodes[] = {"P", "H", "S", "R", "D", "Q"};

// Columns of the list; the paid flags are read for the status columns and not shown.
enum {
    // The order is fixed by three users: the field list in FormSetup gives one field for each
    // value, the titles there run up to ColBatch, and everything from ColIns1Paid on is hidden.
    // Date and status columns alternate while the paid flags stand side by side, which
    // TBillStatusModel::data relies on to find the flag of a status.
    ColChart, ColName, ColDate, ColBill, ColProvider, ColIns1Date, ColIns1Stat, ColIns2Date,
    ColIns2Stat, ColIns3Date, ColIns3Stat, ColBalance, ColBatch, ColIns1Paid, ColIns2Paid,
    ColIns3Paid, ColumnCount
};

// The patient's name beside the chart number and the status of each level with its paid
// mark; the other columns show their fields.
class TBillStatusModel : public TTableModel
{
public:
    TBillStatusModel(TTable *bills, TTable *patients, const QStringList &fields,
                     QObject *parent)
        : TTableModel(bills, fields, parent), m_patients(patients)
    {}

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only the displayed text is replaced; other roles, such as alignment or the raw value,
        // come from the table model unchanged.
        if (role != Qt::DisplayRole || !index.isValid())
            return TTableModel::data(index, role);
        const int column = index.column();
        // The name column is bound to PATIENT as well, so its own field holds only the code; the
        // name is looked up from the chart number in the same row.
        if (column == ColName)
            return PatientName(TTableModel::data(index.siblingAtColumn(ColChart), role)
                                   .toString().trimmed());
        if (column == ColIns1Stat || column == ColIns2Stat || column == ColIns3Stat) {
            // Status columns lie two apart and flags one apart, hence the division. For
            // ColIns2Stat, 8, this gives 13 + (8 - 6) / 2 = 14, which is ColIns2Paid.
            const int paid = ColIns1Paid + (column - ColIns1Stat) / 2;
            // An empty flag turns into false through toBool, so such a level is shown without the
            // paid mark.
            const QVariant flag = TTableModel::data(index.siblingAtColumn(paid), Qt::EditRole);
            return LevelStatusText(TTableModel::data(index, role).toString(),
                                   flag.toBool());
        }
        return TTableModel::data(index, role);
    }

private:
    // Looks a name up once for each chart number and then answers from m_names, since the grid
    // asks for the same cells again on each repaint. The lookup moves the patient cursor, so no
    // other code may count on that cursor's position while the grid is shown.
    QString PatientName(const QString &code) const
    {
        if (code.isEmpty())
            return QString();
        auto cached = m_names.constFind(code);
        if (cached != m_names.constEnd())
            return *cached;
        QString name;
        try {
            // FindKey searches by the index the cursor is opened on, which FormSetup sets to CODE.
            if (m_patients->FindKey({code}))
                name = m_patients->FieldByName(QStringLiteral("FULLNAME")).AsString().trimmed();
        } catch (const EDatabaseError &) {
            // shown empty, as a patient not on file is
        }
        // An empty name is kept too, so a patient not on file or a failed read is not searched for
        // again at each repaint.
        m_names.insert(code, name);
        return name;
    }

    TTable *m_patients; // not owned
    // Mutable because data() is const and fills it while answering. An entry is not read again as
    // long as the model lives.
    mutable QHash<QString, QString> m_names;
};

// Runs a change of the bill cursor with the grid's reading held, so that the grid reads the
// list once after it; a failure of either is shown.
void ChangeList(TTableModel *model, const std::function<void()> &change)
{
    // Holds the first failure only. When the change itself fails, an error from the reading after
    // it is most likely a consequence and would hide the cause.
    QString failure;
    model->SetEnabled(false);
    try {
        change();
    } catch (const EDatabaseError &error) {
        failure = error.Message();
    }
    try {
        // Stands outside the first try so that it also runs after a failed change; otherwise the
        // grid would stay held. Enabling reads the list and can therefore fail by itself.
        model->SetEnabled(true);
    } catch (const EDatabaseError &error) {
        if (failure.isEmpty())
            failure = error.Message();
    }
    // The message waits until the model is enabled again, so the grid is not left held behind an
    // open dialog.
    if (!failure.isEmpty())
        TranslatedMessageDlg(failure, mtError, mbOK);
}

// Text that does not convert gives an invalid date, which the filter treats like a date not filled
// in, so a mistyped date raises no message here.
QDate EditDate(const TMaskEdit *edit)
{
    try {
        return EditTextToDate(DateEditText(edit));
    } catch (const EConvertError &) {
        return QDate();
    }
}

} // namespace

// Builds the widgets, the layout and the connections without touching a table. The cursors and the
// grid's model come later in FormSetup, which is why several handlers check m_bills before using
// it.
TBillStatusForm::TBillStatusForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("BillStatusForm"));
    setWindowTitle(TranslateText(QStringLiteral("Bill Management")));
    const auto label = [this](const char *name, const char *text) {
        auto *widget = Named<QLabel>(this, name);
        widget->setText(TranslateText(QLatin1String(text)));
        return widget;
    };
    const auto dateEdit = [this](const char *name) {
        auto *edit = Named<TMaskEdit>(this, name);
        edit->SetEditMask(DateEditMask);
        AttachDateEditKeys(edit);
        return edit;
    };
    LabelFrom = label("LabelFrom", "From:");
    LabelTo = label("LabelTo", "To:");
    MaskEditFrom = dateEdit("MaskEditFrom");
    MaskEditTo = dateEdit("MaskEditTo");
    SpeedButtonFrom = NamedToolButton(this, "SpeedButtonFrom", QStringLiteral("..."),
                                      TranslateText(QStringLiteral("Select date [F5]")));
    SpeedButtonTo = NamedToolButton(this, "SpeedButtonTo", QStringLiteral("..."),
                                    TranslateText(QStringLiteral("Select date [F5]")));
    SpinButtonFromUp = NamedToolButton(this, "SpinButtonFromUp", QStringLiteral("+"),
                                       TranslateText(QStringLiteral("Select next date")));
    SpinButtonFromDown = NamedToolButton(this, "SpinButtonFromDown", QStringLiteral("-"),
                                         TranslateText(QStringLiteral("Select previous date")));
    SpinButtonToUp = NamedToolButton(this, "SpinButtonToUp", QStringLiteral("+"),
                                     TranslateText(QStringLiteral("Select next date")));
    SpinButtonToDown = NamedToolButton(this, "SpinButtonToDown", QStringLiteral("-"),
                                       TranslateText(QStringLiteral("Select previous date")));
    LabelProvider = label("LabelProvider", "Provider:");
    EditProvider = Named<QLineEdit>(this, "EditProvider");
    EditProvider->setMaxLength(10);
    KeepUpperCase(EditProvider);
    EditProvider->installEventFilter(this);
    SpeedButtonProvider = NamedToolButton(this, "SpeedButtonProvider", QStringLiteral("..."),
                                          TranslateText(QStringLiteral("List all providers [F5]")));
    LabelBatch = label("LabelBatch", "Claim Batch:");
    EditBatch = Named<QLineEdit>(this, "EditBatch");
    SpeedButtonBatch = NamedToolButton(this, "SpeedButtonBatch", QStringLiteral("..."),
                                       TranslateText(QStringLiteral("Claim Batch List")));
    LabelUnpaid = label("LabelUnpaid", "View Unpaid:");
    ComboBoxUnpaid = Named<QComboBox>(this, "ComboBoxUnpaid");
    // The positions are the values of TUnpaid, as Entries passes the index on unchanged; a new
    // text needs its enum value at the same place.
    for (const char *text : {"Any Unpaid Balance", "Unpaid by Insurance", "Unpaid by Patient"})
        ComboBoxUnpaid->addItem(TranslateText(QLatin1String(text)));
    LabelInsType = label("LabelInsType", "Ins Type:");
    ComboBoxInsType = Named<QComboBox>(this, "ComboBoxInsType");
    // The positions follow TInsType from InsAll at 0 to InsNoInsurance at 4, and Primary to
    // Tertiary must stay at 1 to 3 because the filter uses these numbers as the level.
    for (const char *text :
         {"All Ins. Claims", "Primary", "Secondary", "Tertiary", "No Insurance"})
        ComboBoxInsType->addItem(TranslateText(QLatin1String(text)));
    LabelStatus = label("LabelStatus", "Status:");
    ComboBoxStatus = Named<QComboBox>(this, "ComboBoxStatus");
    // The texts stand in the order of StatusCodes; Entries turns position 2, "Sent", into "S".
    for (const char *text : {"Pending", "Hold", "Sent", "Rejected", "Dispute", "Queued"})
        ComboBoxStatus->addItem(TranslateText(QLatin1String(text)));
    LabelSort = label("LabelSort", "Sort By:");
    ComboBoxSort = Named<QComboBox>(this, "ComboBoxSort");
    // The positions follow TSort and also pick the index and the find mask in ComboBoxSortChange.
    for (const char *text : {"Date", "Chart Number", "Bill Number", "Balance", "Claim Batch"})
        ComboBoxSort->addItem(TranslateText(QLatin1String(text)));
    LabelFind = label("LabelFind", "Find:");
    MaskEditFind = Named<TMaskEdit>(this, "MaskEditFind");
    LabelLegend = label("LabelLegend", "*  Insurance paid");
    DBGrid1 = Named<TDBGrid>(this, "DBGrid1");
    // Whole rows and one selection at a time, because the selection stands for the single record
    // of the bill cursor.
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    BitBtnApply = NamedButton(this, "BitBtnApply", TranslateText(QStringLiteral("&Apply Filter")));
    BitBtnClear = NamedButton(this, "BitBtnClear", TranslateText(QStringLiteral("Clear &Filter")));
    BitBtnEdit = NamedButton(this, "BitBtnEdit", TranslateText(QStringLiteral("&Edit Bill...")));
    BitBtnClaims =
        NamedButton(this, "BitBtnClaims", TranslateText(QStringLiteral("Create C&laims...")));
    BitBtnClose = NamedButton(this, "BitBtnClose", TranslateText(QStringLiteral("&Close")));

    auto *filters = new QGridLayout;
    const auto dateRow = [](TMaskEdit *edit, QToolButton *pick, QToolButton *up,
                            QToolButton *down) {
        auto *row = new QHBoxLayout;
        row->setSpacing(1);
        row->addWidget(edit, 1);
        row->addWidget(pick);
        row->addWidget(up);
        row->addWidget(down);
        return row;
    };
    const auto withButton = [](QWidget *edit, QToolButton *button) {
        auto *row = new QHBoxLayout;
        row->setSpacing(1);
        row->addWidget(edit, 1);
        row->addWidget(button);
        return row;
    };
    filters->addWidget(LabelFrom, 0, 0);
    filters->addLayout(dateRow(MaskEditFrom, SpeedButtonFrom, SpinButtonFromUp,
                               SpinButtonFromDown), 0, 1);
    filters->addWidget(LabelTo, 1, 0);
    filters->addLayout(dateRow(MaskEditTo, SpeedButtonTo, SpinButtonToUp, SpinButtonToDown),
                       1, 1);
    filters->addWidget(LabelProvider, 0, 2);
    filters->addLayout(withButton(EditProvider, SpeedButtonProvider), 0, 3);
    filters->addWidget(LabelBatch, 1, 2);
    filters->addLayout(withButton(EditBatch, SpeedButtonBatch), 1, 3);
    filters->addWidget(LabelUnpaid, 0, 4);
    filters->addWidget(ComboBoxUnpaid, 0, 5);
    filters->addWidget(LabelInsType, 1, 4);
    filters->addWidget(ComboBoxInsType, 1, 5);
    filters->addWidget(LabelStatus, 2, 4);
    filters->addWidget(ComboBoxStatus, 2, 5);
    filters->addWidget(BitBtnApply, 0, 6);
    filters->addWidget(BitBtnClear, 1, 6);
    auto *find = new QHBoxLayout;
    find->addWidget(LabelSort);
    find->addWidget(ComboBoxSort);
    find->addWidget(LabelFind);
    find->addWidget(MaskEditFind, 1);
    find->addWidget(LabelLegend);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnEdit);
    buttons->addWidget(BitBtnClaims);
    buttons->addStretch();
    buttons->addWidget(BitBtnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addLayout(find);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(buttons);
    resize(900, 560);

    connect(SpeedButtonFrom, &QToolButton::clicked, this, [this] { PickDateInto(MaskEditFrom); });
    connect(SpeedButtonTo, &QToolButton::clicked, this, [this] { PickDateInto(MaskEditTo); });
    connect(SpinButtonFromUp, &QToolButton::clicked, this,
            [this] { DateEditNextDay(MaskEditFrom); });
    connect(SpinButtonFromDown, &QToolButton::clicked, this,
            [this] { DateEditPrevDay(MaskEditFrom); });
    connect(SpinButtonToUp, &QToolButton::clicked, this, [this] { DateEditNextDay(MaskEditTo); });
    connect(SpinButtonToDown, &QToolButton::clicked, this,
            [this] { DateEditPrevDay(MaskEditTo); });
    connect(SpeedButtonProvider, &QToolButton::clicked, this,
            &TBillStatusForm::SpeedButtonProviderClick);
    connect(SpeedButtonBatch, &QToolButton::clicked, this,
            &TBillStatusForm::SpeedButtonBatchClick);
    // The activated signal comes only from the user's choice, not from setCurrentIndex. Code that
    // changes these boxes must therefore bring dependent widgets up to date itself, as
    // BitBtnClearClick does with the status box.
    connect(ComboBoxInsType, &QComboBox::activated, this,
            &TBillStatusForm::ComboBoxInsTypeChange);
    connect(ComboBoxSort, &QComboBox::activated, this, &TBillStatusForm::ComboBoxSortChange);
    // Unlike activated, textChanged also comes when code changes the text, which is why
    // ComboBoxSortChange blocks it.
    connect(MaskEditFind, &QLineEdit::textChanged, this, &TBillStatusForm::MaskEditFindChange);
    connect(BitBtnApply, &QPushButton::clicked, this, &TBillStatusForm::BitBtnApplyClick);
    connect(BitBtnClear, &QPushButton::clicked, this, &TBillStatusForm::BitBtnClearClick);
    connect(BitBtnEdit, &QPushButton::clicked, this, [this] { BitBtnEditClick(); });
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { BitBtnEditClick(); });
    connect(BitBtnClaims, &QPushButton::clicked, this, [this] { BitBtnClaimsClick(); });
    connect(BitBtnClose, &QPushButton::clicked, this, &QWidget::close);
}

TBillStatusForm::~TBillStatusForm()
{
    // The model is a child object of the form and goes after the form's members, yet it reads
    // through cursors it does not own. Taking it off the grid first keeps the grid from asking it
    // for rows while they are torn down.
    DBGrid1->setModel(nullptr);
}

// Puts the filter boxes into their unset state. Index -1 equals UnpaidNone and InsNone, so a form
// just opened yields no test for them, and the status box stays disabled until an insurance level
// is chosen.
void TBillStatusForm::FormCreate()
{
    ComboBoxSort->setCurrentIndex(TBillStatusFilter::SortDate);
    ComboBoxUnpaid->setCurrentIndex(-1);
    ComboBoxInsType->setCurrentIndex(-1);
    ComboBoxStatus->setCurrentIndex(-1);
    ComboBoxStatus->setEnabled(false);
    // The mask belongs to the sort Date chosen above and equals the first entry of the masks in
    // ComboBoxSortChange.
    MaskEditFind->SetEditMask(QStringLiteral("!99/99/9999;1; "));
}

// Opens the data and shows the window, in an order that matters: cursors, model, grid,
// connections, first selection, and only then the window. A failure to open a table leaves as
// EDatabaseError before anything is shown, and OpenBillStatusForm handles it.
void TBillStatusForm::FormSetup()
{
    m_patients = OpenClaimCursor(*FileForm->Patient, QStringLiteral("CODE"));
    // The starting order must match the sort preset in FormCreate, since MaskEditFindChange builds
    // its search key from the sort box.
    m_bills = OpenClaimCursor(*FileForm->Invoice, QStringLiteral("DATE_DESC"));
    m_bills->First();
    // One field for each column of the enum, in its order. PATIENT comes twice, once for the chart
    // number and once as the place of the name column.
    m_model = new TBillStatusModel(
        m_bills.get(), m_patients.get(),
        {QStringLiteral("PATIENT"), QStringLiteral("PATIENT"), QStringLiteral("DATE"),
         QStringLiteral("INVOICE"), QStringLiteral("EMPLOYEE"), QStringLiteral("INS1_DATE"),
         QStringLiteral("INS1_STAT"), QStringLiteral("INS2_DATE"), QStringLiteral("INS2_STAT"),
         QStringLiteral("INS3_DATE"), QStringLiteral("INS3_STAT"), QStringLiteral("BALANCE"),
         QStringLiteral("BATCH_NUM"), QStringLiteral("INS1_PAID"), QStringLiteral("INS2_PAID"),
         QStringLiteral("INS3_PAID")},
        this);
    const char *titles[] = {"Chart No.", "Patient Name", "Billing Date", "Bill Number",
                            "Provider",  "Primary",      "S",            "Secondary",
                            "S",         "Tertiary",     "S",            "Balance",
                            "Batch"};
    // Stops before the paid flags, which have no title: 13 titles for columns 0 to 12.
    for (int column = 0; column < ColIns1Paid; ++column)
        m_model->SetColumnTitle(column, TranslateText(QLatin1String(titles[column])));
    DBGrid1->setModel(m_model);
    for (int column = ColIns1Paid; column < ColumnCount; ++column)
        DBGrid1->setColumnHidden(column, true);
    // Must follow setModel, which gives the grid a new selection model; a connection made earlier
    // would hang on the old one. This direction carries a row chosen in the grid to the cursor.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { m_link.MoveCursorToGrid(DBGrid1, m_model); });
    // The opposite direction: a cursor moved by code, for example by a search, brings the grid's
    // selection along.
    connect(m_bills.get(), &TTable::RecordChanged, this,
            [this] { m_link.SelectCurrentRow(DBGrid1, m_model); });
    // A reset clears the view's selection, so the row of the current bill is selected again each
    // time.
    connect(m_model, &QAbstractItemModel::modelReset, this,
            [this] { m_link.SelectCurrentRow(DBGrid1, m_model); });
    // The cursor was placed on the first bill before these connections existed, so the first
    // selection is made by hand.
    m_link.SelectCurrentRow(DBGrid1, m_model);
    ShowButtonState();
    FitFormToScreen(this);
    ShowMDIChild(this);
    MaskEditFrom->setFocus();
}

// Collects the widgets' contents without checking them; Refusal judges the combination afterwards.
// Combo box indexes are used directly as the filter's enum values, with -1 for nothing chosen.
TBillStatusFilter TBillStatusForm::Entries() const
{
    TBillStatusFilter entries;
    entries.From = EditDate(MaskEditFrom);
    entries.To = EditDate(MaskEditTo);
    entries.Provider = EditProvider->text();
    entries.Batch = EditBatch->text();
    entries.Unpaid = ComboBoxUnpaid->currentIndex();
    entries.InsType = ComboBoxInsType->currentIndex();
    const int status = ComboBoxStatus->currentIndex();
    // Index -1 leaves Status empty, which the filter reads as no status chosen.
    if (status >= 0 && status < int(std::size(StatusCodes)))
        entries.Status = QLatin1String(StatusCodes[status]);
    entries.Sort = ComboBoxSort->currentIndex();
    return entries;
}

// Enables the two buttons that need a bill. A list that cannot be read counts as empty here and
// brings no message of its own.
void TBillStatusForm::ShowButtonState()
{
    bool any = false;
    try {
        any = m_bills && !m_bills->IsEmpty();
    } catch (const EDatabaseError &) {
    }
    BitBtnEdit->setEnabled(any);
    BitBtnClaims->setEnabled(any);
}

void TBillStatusForm::BitBtnApplyClick()
{
    const TBillStatusFilter entries = Entries();
    // Checked before the cursor is touched, so a refused filter leaves the list as it was, and the
    // focus goes to the box that still needs an entry.
    const TBillStatusFilter::TRefusal refusal = entries.Refusal();
    if (refusal != TBillStatusFilter::NoRefusal) {
        TranslatedMessageDlg(TBillStatusFilter::RefusalText(refusal), mtError, mbOK);
        (refusal == TBillStatusFilter::NeedsStatus ? ComboBoxStatus : ComboBoxInsType)
            ->setFocus();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor shape on each way out of the method, including an exception.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    // The range runs along DATE_DESC, where later dates come first, so it starts at To and ends at
    // From: for 1 to 31 March it goes from 31 March to 1 March. Swapped bounds would describe a
    // range running against the index.
    ChangeList(m_model, [&] {
        // Drops the range of an earlier filter first; without this it would go on limiting the
        // list when the new entries need no range.
        m_bills->CancelRange();
        m_bills->SetFilter(entries.FilterText());
        m_bills->SetFiltered(true);
        // Each of these leaves the cursor on the first bill it lets through.
        if (entries.UsesDateRange())
            m_bills->SetRange({entries.To}, {entries.From});
    });
    m_link.SelectCurrentRow(DBGrid1, m_model);
    ShowButtonState();
}

// Takes the filter off the list and empties the entries. The chosen sort and the search text stay
// as they are.
void TBillStatusForm::BitBtnClearClick()
{
    ChangeList(m_model, [this] {
        m_bills->CancelRange();
        m_bills->SetFiltered(false);
        m_bills->SetFilter(QString());
        m_bills->First();
    });
    MaskEditFrom->clear();
    MaskEditTo->clear();
    EditBatch->clear();
    EditProvider->clear();
    ComboBoxInsType->setCurrentIndex(-1);
    ComboBoxStatus->setCurrentIndex(-1);
    // Done here because setting the insurance type from code does not call ComboBoxInsTypeChange.
    ComboBoxStatus->setEnabled(false);
    ComboBoxUnpaid->setCurrentIndex(-1);
    m_link.SelectCurrentRow(DBGrid1, m_model);
    ShowButtonState();
}

void TBillStatusForm::ComboBoxInsTypeChange()
{
    const int type = ComboBoxInsType->currentIndex();
    const bool level = type >= TBillStatusFilter::InsPrimary
        && type <= TBillStatusFilter::InsTertiary;
    // A status left in the disabled box would still be picked up by Entries and take part in the
    // filter, so it is cleared when no level is chosen.
    if (!level)
        ComboBoxStatus->setCurrentIndex(-1);
    ComboBoxStatus->setEnabled(level);
}

void TBillStatusForm::ComboBoxSortChange()
{
    // Both arrays are indexed by TSort and must keep its order and length.
    static const char *const indexes[] = {"DATE_DESC", "PATIENT", "INVOICE_DESC", "BALANCE",
                                          "BATCH_DESC"};
    static const char *const masks[] = {"!99/99/9999;1; ", ">aaaaaaaaaa;1; ", "9999999999;1; ",
                                        "", ""};
    // Keeps the array access in bounds; index -1, nothing chosen, falls back to 0, the date order.
    const int sort = qBound(0, ComboBoxSort->currentIndex(), 4);
    // A filtered list is read through its filter again in the new order.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    // The grid reads the new order once, from its first bill, where it would otherwise look
    // for the bill the cursor stood on and then for the first one.
    ChangeList(m_model, [&] {
        m_bills->SetIndexName(QLatin1String(indexes[sort]));
        m_bills->First();
    });
    {
        // Changing mask and text would otherwise run MaskEditFindChange in between and move the
        // cursor away from the first bill.
        const QSignalBlocker quiet(MaskEditFind);
        // The old mask goes first so that the edit is really emptied, and the new one comes last
        // so that text typed for the old sort is not forced into it.
        MaskEditFind->SetEditMask(QString());
        MaskEditFind->clear();
        MaskEditFind->SetEditMask(QLatin1String(masks[sort]));
    }
    MaskEditFind->setFocus();
    m_link.SelectCurrentRow(DBGrid1, m_model);
}

// Searches while the user types: entering 102 under the bill number looks for 1, then 10, then
// 102. The grid follows through the RecordChanged connection made in FormSetup.
void TBillStatusForm::MaskEditFindChange()
{
    const QString text = MaskEditFind->text().trimmed();
    // An empty search leaves the cursor where it is. The check on m_bills covers changes of the
    // text before FormSetup has opened the table.
    if (text.isEmpty() || !m_bills)
        return;
    try {
        // The key must have the type of the index's first field, so each sort converts the text in
        // its own way. This depends on ComboBoxSortChange having set the matching index.
        switch (ComboBoxSort->currentIndex()) {
        case TBillStatusFilter::SortDate: {
            QDate date;
            try {
                // A date still being typed may not convert; it then stays invalid and the list
                // goes to its first bill instead of showing an error at each key.
                date = ShortTextToDate(text);
            } catch (const EConvertError &) {
            }
            if (date.isValid())
                m_bills->FindNearest({date});
            else
                m_bills->First();
            break;
        }
        case TBillStatusFilter::SortChart:
            m_bills->FindNearest({text.toUpper()});
            break;
        case TBillStatusFilter::SortBalance: {
            // Parsed as a decimal rather than a floating point number, so the key compares exactly
            // with the stored amounts. Text that does not parse leaves the cursor in place.
            const std::optional<TDecimal> amount = TDecimal::Parse(text, 2);
            if (amount)
                m_bills->FindNearest({QVariant::fromValue(*amount)});
            break;
        }
        // Bill number and claim batch are both whole numbers and share this branch; other text is
        // ignored.
        default: {
            bool number = false;
            const qint64 value = text.toLongLong(&number);
            if (number)
                m_bills->FindNearest({value});
            break;
        }
        }
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TBillStatusForm::PickDateInto(TMaskEdit *edit)
{
    // The calendar button is the edit's own [F5], with its handling of a mistyped date.
    edit->setFocus();
    // The event can live on the stack because sendEvent delivers it before returning; postEvent
    // would need one on the heap.
    QKeyEvent pick(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &pick);
}

void TBillStatusForm::SpeedButtonProviderClick()
{
    QString code;
    // The entry changes only when an employee was picked, while the focus returns to it either
    // way. The list itself changes only with the next Apply.
    if (PickEmployee(this, false, code))
        EditProvider->setText(code.trimmed());
    EditProvider->setFocus();
}

void TBillStatusForm::SpeedButtonBatchClick()
{
    TFormClaimBatchList list(this);
    // A batch number of zero or less is not taken over, in line with the filter, which makes no
    // test of such a number.
    if (ExecModalDialog(list) == TFormClaimBatchList::OkResult && list.SelectedBatch() > 0)
        EditBatch->setText(QString::number(list.SelectedBatch()));
    EditBatch->setFocus();
}

// Opens the current bill in a billing window and returns that window, or null when there is no
// current bill or a table failed. Both the button and a double click in the grid lead here.
TBillingForm *TBillStatusForm::BitBtnEditClick()
{
    // Covers a form not set up yet, a list without a record and a cursor that has run past the
    // last bill.
    if (!m_bills || !m_bills->HasRecord() || m_bills->Eof())
        return nullptr;
    try {
        // A patient record still being edited on this cursor is written first, since the cursor is
        // handed to the billing window below.
        if (m_patients->State() != TDataSetState::Browse)
            m_patients->Post();
        // Both values are copied before the new window is made, so it works with this bill even if
        // the list's cursor moves later.
        const qint64 bill = m_bills->FieldByName(QStringLiteral("INVOICE")).AsInteger();
        const QString patient = m_bills->FieldByName(QStringLiteral("PATIENT")).AsString().trimmed();
        TBillingForm *window = nullptr;
        CreateLocalisedForm(window);
        // The mode and the bill number are set before FormSetup, the patient only after it; keep
        // this order when adding settings.
        window->EstimateMode = false;
        window->OpenExisting = true;
        window->OpenBillNo = bill;
        window->FormSetup();
        // Opened from this list: the list's patient cursor is re-read after the bill.
        window->CallerDataSet = m_patients.get();
        window->MaskEditPatient->setText(patient);
        window->PatientCode = patient;
        ShowMDIChild(window);
        return window;
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    return nullptr;
}

// Opens the insurance claims window for the current bill and returns what OpenClaimsForBill gives,
// or null when no bill is current.
TPrintInsuranceForm *TBillStatusForm::BitBtnClaimsClick()
{
    if (!m_bills || !m_bills->HasRecord() || m_bills->Eof())
        return nullptr;
    TBillPrintRequest request;
    request.Kind = TBillPrintRequest::Insurance;
    request.EstimateMode = false;
    // The request takes a range of bills; the same number at both ends limits it to one, so bill
    // 1024 is asked for as 1024 to 1024.
    request.InvoiceFrom = request.InvoiceTo =
        m_bills->FieldByName(QStringLiteral("INVOICE")).AsInteger();
    return OpenClaimsForBill(request);
}

bool TBillStatusForm::eventFilter(QObject *watched, QEvent *event)
{
    // The event type is tested first, because only a key event may be cast to QKeyEvent.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
        // Gives the provider entry the same [F5] as its button. Returning true ends the key's
        // handling here; the other keys and widgets go on to the base class.
        if (watched == EditProvider) {
            SpeedButtonProviderClick();
            return true;
        }
    }
    return TMdiChildForm::eventFilter(watched, event);
}

void TBillStatusForm::closeEvent(QCloseEvent *event)
{
    // Made for one opening: released with its frame once closed.
    HideMDIChild(this, event);
    // The grid must drop the model before the cursors close, or a repaint could still read rows
    // through a closed table.
    DBGrid1->setModel(nullptr);
    if (m_bills)
        m_bills->Close();
    if (m_patients)
        m_patients->Close();
    // Deletion is deferred because this runs inside the form's own event handler. The MDI frame
    // owns the form and takes it along; without a frame the form releases itself.
    if (QMdiSubWindow *frame = MdiSubWindowOf(this))
        frame->deleteLater();
    else
        deleteLater();
}

// Returns the opened window, which FormSetup has already shown, or null after telling the user why
// a table could not be opened.
TBillStatusForm *OpenBillStatusForm()
{
    TBillStatusForm *form = nullptr;
    CreateLocalisedForm(form);
    try {
        form->FormSetup();
    } catch (const EDatabaseError &error) {
        // The half set up window is discarded before the message appears, so nothing of it remains
        // while the dialog waits.
        DiscardWindow(form);
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return nullptr;
    }
    return form;
}
