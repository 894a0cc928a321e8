/*
 * Runs the window that spreads one check over an account's bills or their lines. The header edits
 * are copied into the batch object's Header, and the first focus on a grid makes DBGridEnter start
 * the work, which locks the header and shows the working controls. Amounts typed in the grids are
 * posted to the batch's cursors, whose totals come back through OnTotals, and PostDeposit or
 * closing then finishes the deposit. Notes and billing options belong to the record the shown grid
 * stands on, so pending text is saved before the cursor moves. The batch holds the rules and the
 * data; the form shows its state and asks its questions.
 */
#include "billing/applypaymentsform.h"
#include "billing/billoptionsform.h"

#include "billing/billingform.h"
#include "billing/paymentpickers.h"
#include "billing/tablefields.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/optionset.h"
#include "data/views/tablemodel.h"
#include "framework/autofill.h"
#include "framework/converterror.h"
#include "framework/datebuttons.h"
#include "framework/dateroutines.h"
#include "framework/datagrid.h"
#include "framework/datagridmodel.h"
#include "framework/dbgrid.h"
#include "framework/gridpainter.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/moneytext.h"
#include "framework/notespage.h"
#include "framework/standinform.h"
#include "framework/windowplacement.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGridLayout>
#include <QHash>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace billing;

TApplyPaymentsForm *ApplyPaymentsForm = nullptr;

namespace {

// Flag in the employee's option set that remembers the Show Bill Detail box: FormSetup reads it
// and closeEvent writes it back.
constexpr int ShowBillDetailOption = 15;
// What an MDI child's frame takes on either side of it.
constexpr int WindowFrameWidth = 8;
// These are positions in the field lists given to the two grid models in the constructor. A field
// inserted there shifts them, and the titles, currency columns and starting columns shift with
// them.
constexpr int BillChargesColumn = 3;
constexpr int BillBalanceColumn = 8;
constexpr int BillPatientColumn = 9;
constexpr int LinePaidColumn = 5;
constexpr int LineBalanceColumn = 10;
// ShowBillOptions shows the billing options only while the form is taller than this, so that the
// panel does not squeeze the grids out.
constexpr int BillOptionsMinimumHeight = 600;
// Codes and texts run in parallel: the combo box index picks the code to store, and a stored code
// is searched for its index. An entry added to one needs its partner in the other and a higher
// limit in the search in ShowBillOptions.
const char *const StatusCodes[] = {"", "P", "H", "S", "R", "D"};
const char *const StatusTexts[] = {"", "Pending", "Hold", "Sent", "Rejected", "Dispute"};

// A grid over one of the batch cursors whose three amount columns (payment, write-off,
// deductible) are typed into; the data grid posts the row through the batch rules as it
// is left. An amount is taken to the cent, as the lines written from it are. The columns the
// cursor calculates (charges, previous payments, balances) are worked out here for every row
// from the row's stored values, which come along as hidden columns: a cursor calculates its
// current record only.
class TWorkGridModel : public TDataGridModel
{
public:
    // A column's value from the row's stored ones, each read by its field's name.
    using TCalculation = std::function<QVariant(const std::function<QVariant(const char *)> &)>;

    TWorkGridModel(TTable *table, const QStringList &fields, int firstAmount, QObject *parent)
        : TDataGridModel(table, fields, parent), m_firstAmount(firstAmount)
    {
        // Three columns from firstAmount on are open to typing and the rest are read-only. With
        // firstAmount 5, as for the bills, these are columns 5, 6 and 7.
        for (int column = 0; column < fields.size(); ++column) {
            const bool amount = column >= firstAmount && column < firstAmount + 3;
            SetColumnReadOnly(column, !amount);
            SetColumnMoney(column, amount);
        }
        // A typed amount moves the row's balance with it.
        connect(this, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &from, const QModelIndex &to) {
                    // Emitting dataChanged for the whole row calls this same handler again;
                    // m_relaying stops that second round, which would otherwise recurse without
                    // end.
                    if (m_relaying || m_calculations.isEmpty())
                        return;
                    m_relaying = true;
                    emit dataChanged(index(from.row(), 0), index(to.row(), columnCount() - 1));
                    m_relaying = false;
                });
    }

    // The column must already be in the field list. The field named there only holds the place, as
    // data() answers for the column from the calculation instead.
    void SetCalculation(int column, TCalculation calculation)
    {
        m_calculations.insert(column, std::move(calculation));
    }

    // A money amount of the row's stored field; zero when empty.
    static TMoney AmountOf(const QVariant &value)
    {
        // An empty field's value does not hold a decimal, so the test on the type turns it into
        // zero and sums need no special case for it.
        return value.typeId() == qMetaTypeId<TDecimal>()
                   ? TMoney::FromDecimal(value.value<TDecimal>())
                   : TMoney();
    }

    // Columns without a calculation go to the base class. For a calculated one the value is worked
    // out on each request, so it follows the stored fields without a cache to keep current.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto calculation = m_calculations.constFind(index.column());
        if (!index.isValid() || calculation == m_calculations.constEnd())
            return TDataGridModel::data(index, role);
        // Reads through TTableModel directly, past this override, so a calculation gets the stored
        // value even of a column that is itself calculated. A name missing from the field list
        // gives an empty value, which AmountOf counts as zero, so a misspelt name shows up only as
        // a wrong sum.
        const auto stored = [&](const char *name) {
            const int column = int(Columns().indexOf(QLatin1String(name)));
            return column < 0 ? QVariant()
                              : TTableModel::data(this->index(index.row(), column),
                                                  Qt::EditRole);
        };
        const QVariant value = (*calculation)(stored);
        switch (role) {
        case Qt::DisplayRole:
            return value.typeId() == qMetaTypeId<TDecimal>()
                       ? QVariant(value.value<TDecimal>().ToString())
                       : value;
        case Qt::EditRole:
            return value;
        case Qt::TextAlignmentRole:
            return value.typeId() == qMetaTypeId<TDecimal>()
                       ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                       : QVariant();
        default:
            return {};
        }
    }

protected:
    // The base class stores the text first and the stored value is then rounded, so 12.346 is kept
    // as 12.35. A field that was emptied stays null instead of becoming 0.00.
    void StoreText(int column, const QString &text) override
    {
        TDataGridModel::StoreText(column, text);
        const TField field = Table()->Fields(FieldIndexOfColumn(column));
        if (column >= m_firstAmount && !field.IsNull())
            field.SetAsMoney(field.AsMoney().RoundedToCents());
    }

private:
    int m_firstAmount;
    QHash<int, TCalculation> m_calculations;
    bool m_relaying = false;
};

QVariant MoneyValue(const TMoney &amount)
{
    return QVariant::fromValue(amount.ToDecimal(2));
}

QPushButton *Button(const char *name, const char *caption, QWidget *parent)
{
    return NamedButton(parent, name, TranslateText(QLatin1String(caption)));
}

} // namespace

TApplyPaymentsForm::TApplyPaymentsForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("ApplyPaymentsForm"));
    setWindowTitle(TranslateText(QStringLiteral("Apply Batch Payments")));
    // The batch comes first because the grid models below are built on its tables. OnTotals lets
    // it have the totals redrawn, and Prompts sends its questions and warnings to this form's Ask
    // and Warn.
    m_batch = std::make_unique<TBatchPayments>(PracticeData());
    m_batch->OnTotals = [this] { ShowTotals(); };
    m_batch->Prompts = this;

    auto *layout = new QVBoxLayout(this);
    auto *header = new QGridLayout;
    layout->addLayout(header);
    int row = 0;
    auto add = [&](const char *caption, QWidget *edit) {
        auto *label = new QLabel(TranslateText(QLatin1String(caption)), this);
        label->setBuddy(edit);
        header->addWidget(label, row / 2, (row % 2) * 2);
        header->addWidget(edit, row / 2, (row % 2) * 2 + 1);
        ++row;
    };
    MaskEditPatient = paymentpickers::CodeEdit("MaskEditPatient", this);
    MaskEditBill = paymentpickers::CodeEdit("MaskEditBill", this);
    ComboBoxPayor = new QComboBox(this);
    ComboBoxPayor->setObjectName(QStringLiteral("ComboBoxPayor"));
    ComboBoxPayor->setEditable(true);
    EditCheckNo = new QLineEdit(this);
    EditCheckNo->setObjectName(QStringLiteral("EditCheckNo"));
    EditCheckNo->setMaxLength(40);
    MaskEditPayCode = paymentpickers::CodeEdit("MaskEditPayCode", this);
    MaskEditWOCode = paymentpickers::CodeEdit("MaskEditWOCode", this);
    MaskEditDDCode = paymentpickers::CodeEdit("MaskEditDDCode", this);
    MaskEditDate = new TMaskEdit(this);
    MaskEditDate->setObjectName(QStringLiteral("MaskEditDate"));
    AttachDateEditKeys(MaskEditDate);
    MaskEditProvider = paymentpickers::CodeEdit("MaskEditProvider", this);
    EditAmount = new QLineEdit(this);
    EditAmount->setObjectName(QStringLiteral("EditAmount"));
    add("&Patient:", MaskEditPatient);
    add("Bill No.:", MaskEditBill);
    add("Payor:", ComboBoxPayor);
    add("Check No.:", EditCheckNo);
    add("Payment Code:", MaskEditPayCode);
    add("Write-Off Code:", MaskEditWOCode);
    add("Deductible Code:", MaskEditDDCode);
    QWidget *dateRow = DateEditWithButtons(MaskEditDate);
    // The label's buddy is the row that holds the edit and its buttons, so focus sent to the row
    // has to be handed on to the edit.
    dateRow->setFocusProxy(MaskEditDate);
    add("Date:", dateRow);
    add("Provider:", MaskEditProvider);
    add("Amount:", EditAmount);
    LabelPatient = new QLabel(this);
    LabelPatient->setObjectName(QStringLiteral("LabelPatient"));
    LabelBillNo = new QLabel(this);
    LabelBillNo->setObjectName(QStringLiteral("LabelBillNo"));
    LabelAmount = new QLabel(this);
    LabelAmount->setObjectName(QStringLiteral("LabelAmount"));
    header->addWidget(LabelPatient, row / 2 + 1, 0, 1, 2);
    header->addWidget(LabelBillNo, row / 2 + 1, 2);
    header->addWidget(LabelAmount, row / 2 + 1, 3);

    auto *totals = new QHBoxLayout;
    layout->addLayout(totals);
    auto total = [&](const char *name, const char *caption) {
        totals->addWidget(new QLabel(TranslateText(QLatin1String(caption)), this));
        auto *label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        totals->addWidget(label);
        return label;
    };
    LabelWriteOff = total("LabelWriteOff", "Write Off:");
    LabelApplied = total("LabelApplied", "Applied:");
    LabelUnapplied = total("LabelUnapplied", "Unapplied:");
    CheckBoxDetail = new QCheckBox(TranslateText(QStringLiteral("View &Detail")), this);
    CheckBoxDetail->setObjectName(QStringLiteral("CheckBoxDetail"));
    CheckBoxShowPaid = new QCheckBox(TranslateText(QStringLiteral("&Show Paid")), this);
    CheckBoxShowPaid->setObjectName(QStringLiteral("CheckBoxShowPaid"));
    CheckBoxBillDetail = new QCheckBox(TranslateText(QStringLiteral("Show Bill Detail")), this);
    CheckBoxBillDetail->setObjectName(QStringLiteral("CheckBoxBillDetail"));
    totals->addStretch();
    totals->addWidget(CheckBoxDetail);
    totals->addWidget(CheckBoxShowPaid);
    totals->addWidget(CheckBoxBillDetail);

    TBatchPayments &batch = *m_batch;
    // Bills of the whole account are listed, the family's among them: each says whose it is.
    auto *bills = new TWorkGridModel(batch.TableInvoice,
                                     {"INVOICE", "DATE", "EMPLOYEE", "TotalCharges", "PAYMENTS",
                                      "VALUE1", "VALUE2", "TEMPDD", "APPLY_BAL", "PATIENT",
                                      "CHARGES", "TAX"},
                                     5, this);
    using TStored = std::function<QVariant(const char *)>;
    const auto amount = [](const TStored &stored, const char *field) {
        return TWorkGridModel::AmountOf(stored(field));
    };
    bills->SetCalculation(BillChargesColumn, [amount](const TStored &stored) {
        return MoneyValue(amount(stored, "CHARGES") + amount(stored, "TAX"));
    });
    // PAYMENTS is added because stored payments are negative, while the amounts typed now are
    // positive and taken off. Charges 100.00, tax 8.00, payments -30.00, new payment 50.00 and
    // write-off 10.00 leave 18.00. The deductible column does not enter the balance.
    bills->SetCalculation(BillBalanceColumn, [amount](const TStored &stored) {
        return MoneyValue(amount(stored, "CHARGES") + amount(stored, "TAX")
                          + amount(stored, "PAYMENTS") - amount(stored, "VALUE1")
                          - amount(stored, "VALUE2"));
    });
    // Names are looked up through m_patientNames for each row drawn; DBGridEnter makes it forget
    // them when work on an account begins.
    bills->SetCalculation(BillPatientColumn, [this](const TStored &stored) {
        return QVariant(m_patientNames.Name(stored("PATIENT").toString()));
    });
    DSBills = bills;
    const char *billTitles[] = {"Bill No.", "Date", "Provider", "Charges", "Previous Payments",
                                "New Payment", "Write-Off", "Deductible", "Balance", "Patient"};
    // Only the first ten of the twelve fields get a title. The last two, CHARGES and TAX, are
    // there for the calculations and are hidden further down.
    for (int column = 0; column < 10; ++column)
        DSBills->SetColumnTitle(column, TranslateText(QLatin1String(billTitles[column])));
    auto *lines = new TWorkGridModel(batch.TableTran,
                                     {"INVOICE", "DATE", "EMPLOYEE", "CODE", "EXTENDED",
                                      "APPLY_PMT", "PRI_ALLOW", "VALUE1", "VALUE2", "TEMPDD",
                                      "APPLY_BAL", "ITEM_BAL"},
                                     7, this);
    // What was paid earlier is the charge less what is still open: 120.00 extended with an item
    // balance of 45.00 shows 75.00.
    lines->SetCalculation(LinePaidColumn, [amount](const TStored &stored) {
        return MoneyValue(amount(stored, "EXTENDED") - amount(stored, "ITEM_BAL"));
    });
    // Starts from the open item balance, so earlier payments are already out of it: 45.00 less a
    // payment of 20.00 and a write-off of 5.00 leaves 20.00.
    lines->SetCalculation(LineBalanceColumn, [amount](const TStored &stored) {
        return MoneyValue(amount(stored, "ITEM_BAL") - amount(stored, "VALUE1")
                          - amount(stored, "VALUE2"));
    });
    DSLines = lines;
    const char *lineTitles[] = {"Bill No.", "Date",    "Provider",  "Procedure",
                                "Charge",   "Previous Payments", "Allowed", "Payment",
                                "Write-Off", "Deductible", "Balance"};
    for (int column = 0; column < 11; ++column)
        DSLines->SetColumnTitle(column, TranslateText(QLatin1String(lineTitles[column])));
    DBGridBills = new TDataGrid(this);
    DBGridBills->setObjectName(QStringLiteral("DBGridBills"));
    DBGridBills->setModel(DSBills);
    DBGridLines = new TDataGrid(this);
    DBGridLines->setObjectName(QStringLiteral("DBGridLines"));
    DBGridLines->setModel(DSLines);
    // The work rows are the account's bills and lines: none is added here.
    for (TDataGrid *grid : {DBGridBills, DBGridLines})
        grid->AllowAppend = false;
    // A payment typed from a check is not thrown away by a stray Esc without a word.
    DBGridBills->ConfirmEscape = [] {
        return TranslatedMessageDlg(QStringLiteral("Discard the amounts typed for this bill?"),
                                    mtConfirmation, mbYes | mbNo)
               == mrYes;
    };
    DBGridLines->ConfirmEscape = [] {
        return TranslatedMessageDlg(QStringLiteral("Discard the amounts typed for this line?"),
                                    mtConfirmation, mbYes | mbNo)
               == mrYes;
    };
    // The stored values the calculated columns are worked out from, also after the grids
    // are filled anew (a reset shows every column again).
    const auto hideStored = [this] {
        for (int column : {BillPatientColumn + 1, BillPatientColumn + 2})
            DBGridBills->setColumnHidden(column, true);
        DBGridLines->setColumnHidden(LineBalanceColumn + 1, true);
    };
    hideStored();
    // The grid is the context object of the connection, so the handler goes away together with the
    // grid it touches.
    for (TDataGrid *grid : {DBGridBills, DBGridLines})
        connect(grid->model(), &QAbstractItemModel::modelReset, grid, hideStored);
    for (int column : {3, 4, 5, 6, 7, 8})
        DBGridBills->SetColumnCurrency(column, true);
    for (int column : {4, 5, 6, 7, 8, 9, 10})
        DBGridLines->SetColumnCurrency(column, true);
    // Every title whole, also after the grids are filled anew: a reset gives each column
    // the default width again.
    for (TDataGrid *grid : {DBGridBills, DBGridLines}) {
        WidenColumnsToTitles(*grid);
        connect(grid->model(), &QAbstractItemModel::modelReset, grid,
                [grid] { WidenColumnsToTitles(*grid); });
    }
    // The grids give way first when the window is made small.
    DBGridBills->setMinimumHeight(80);
    DBGridLines->setMinimumHeight(80);
    layout->addWidget(DBGridBills, 1);
    layout->addWidget(DBGridLines, 1);
    DBGridLines->hide();
    layout->addWidget(BuildBillOptionsPanel());
    MemoNotes = new QPlainTextEdit(this);
    MemoNotes->setObjectName(QStringLiteral("MemoNotes"));
    MemoNotes->setMaximumHeight(60);
    MemoNotes->setContextMenuPolicy(Qt::ActionsContextMenu);
    MenuSpell = new QAction(TranslateText(QStringLiteral("&Spell")), MemoNotes);
    MenuSpell->setObjectName(QStringLiteral("MenuSpell"));
    MemoNotes->addAction(MenuSpell);
    // The checker changes the memo's text only, so the result is saved to the record straight away
    // and does not wait for the next change of row.
    connect(MenuSpell, &QAction::triggered, this, [this] {
        CheckNotesSpelling(MemoNotes);
        SaveNotes();
    });
    layout->addWidget(MemoNotes);

    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    BitBtnNewDeposit = Button("BitBtnNewDeposit", "&New Deposit", this);
    BitBtnNextPatient = Button("BitBtnNextPatient", "Ne&xt Patient", this);
    BitBtnOpenBill = Button("BitBtnOpenBill", "&Open Bill...", this);
    BitBtnBillOptions = Button("BitBtnBillOptions", "&Bill Options...", this);
    BitBtnCancel = Button("BitBtnCancel", "&Cancel", this);
    BitBtnClose = Button("BitBtnClose", "C&lose", this);
    for (QPushButton *button : {BitBtnNewDeposit, BitBtnNextPatient, BitBtnOpenBill,
                                BitBtnBillOptions, BitBtnCancel, BitBtnClose})
        buttons->addWidget(button);

    connect(BitBtnNewDeposit, &QPushButton::clicked, this,
            [this] { PostDeposit(TPostKind::NewDeposit); });
    connect(BitBtnNextPatient, &QPushButton::clicked, this,
            [this] { PostDeposit(TPostKind::NextPatient); });
    connect(BitBtnOpenBill, &QPushButton::clicked, this, [this] { BitBtnOpenBillClick(); });
    connect(BitBtnBillOptions, &QPushButton::clicked, this, [this] { BitBtnBillOptionsClick(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { BitBtnCancelClick(); });
    connect(BitBtnClose, &QPushButton::clicked, this, [this] { BitBtnCloseClick(); });
    connect(CheckBoxDetail, &QCheckBox::clicked, this, [this] { CheckBoxDetailClick(); });
    connect(CheckBoxShowPaid, &QCheckBox::clicked, this, [this] { CheckBoxShowPaidClick(); });
    connect(CheckBoxBillDetail, &QCheckBox::clicked, this, [this] { CheckBoxBillDetailClick(); });
    AutoFill = CreateAutoFillPanel(this);
    TFileForm &files = PracticeData();
    paymentpickers::AttachAutoFill(MaskEditPatient, files.Patient, AutoFill);
    for (QLineEdit *code : {static_cast<QLineEdit *>(MaskEditPayCode),
                            static_cast<QLineEdit *>(MaskEditWOCode),
                            static_cast<QLineEdit *>(MaskEditDDCode)})
        paymentpickers::AttachAutoFill(code, files.Code, AutoFill);
    paymentpickers::AttachAutoFill(MaskEditProvider, files.Employee, AutoFill);
    connect(MaskEditPatient, &QLineEdit::editingFinished, this, [this] { MaskEditPatientExit(); });
    connect(MaskEditBill, &QLineEdit::editingFinished, this, [this] { MaskEditBillExit(); });
    // The payor list depends on the payment code as well as on the patient, so leaving this edit
    // runs the patient's handler, which does nothing while the patient is blank.
    connect(MaskEditPayCode, &QLineEdit::editingFinished, this, [this] { MaskEditPatientExit(); });
    // The order matters: SaveNotes writes to the record the cursor still stands on, FollowGrid
    // then moves the cursor, and LoadNotes reads the new record. Moving first would put one bill's
    // notes on another. When the move is refused, the memo, labels and options stay with the old
    // row.
    connect(DBGridBills->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                SaveNotes();
                if (!FollowGrid(DSBills, current.row()))
                    return;
                LoadNotes();
                TTable &bills = *m_batch->TableInvoice;
                if (m_batch->Started() && bills.HasRecord())
                    ShowRowPatient(Text(bills, "PATIENT"), Text(bills, "INVOICE"));
                ShowBillOptions();
            });
    // Same order as for the bills: the notes are saved before the move and loaded after it. The
    // patient label and options stay, since they follow the bill.
    connect(DBGridLines->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                SaveNotes();
                if (FollowGrid(DSLines, current.row()))
                    LoadNotes();
            });
    DBGridBills->installEventFilter(this);
    DBGridLines->installEventFilter(this);
    for (QLineEdit *edit : {static_cast<QLineEdit *>(MaskEditPatient),
                            static_cast<QLineEdit *>(MaskEditBill),
                            static_cast<QLineEdit *>(MaskEditPayCode),
                            static_cast<QLineEdit *>(MaskEditWOCode),
                            static_cast<QLineEdit *>(MaskEditDDCode),
                            static_cast<QLineEdit *>(MaskEditProvider)})
        edit->installEventFilter(this);
}

// Opens the picker that belongs to the edit, and gives false for a widget without one or when
// nothing was picked. The edit's exit handler is run here at once, so that payors, patient and
// provider already fit the new code when focus moves on.
bool TApplyPaymentsForm::PickInto(QObject *edit)
{
    using namespace paymentpickers;
    bool picked = false;
    if (edit == MaskEditPatient) {
        picked = PickPatient(MaskEditPatient);
        if (picked)
            MaskEditPatientExit();
    } else if (edit == MaskEditBill) {
        picked = PickBill(MaskEditBill, MaskEditPatient);
        if (picked)
            MaskEditBillExit();
    } else if (edit == MaskEditProvider) {
        picked = PickProvider(MaskEditProvider);
    } else if (edit == MaskEditPayCode || edit == MaskEditWOCode || edit == MaskEditDDCode) {
        picked = PickPaymentCode(static_cast<QLineEdit *>(edit));
        if (picked && edit == MaskEditPayCode)
            MaskEditPatientExit();
    }
    // The next header field takes over after a pick.
    if (picked)
        focusNextChild();
    return picked;
}

TApplyPaymentsForm::~TApplyPaymentsForm()
{
    // The global is cleared only when it points at this window, so the end of one instance does
    // not drop the pointer to another.
    if (ApplyPaymentsForm == this)
        ApplyPaymentsForm = nullptr;
}

// Builds the billing options and ties each control to one field of the current bill. Nothing is
// bound to the data directly: ShowBillOptions fills the controls, and each change by the user goes
// through WriteBillField, which posts it on its own.
QWidget *TApplyPaymentsForm::BuildBillOptionsPanel()
{
    auto *panel = new QGroupBox(TranslateText(QStringLiteral("Press F9 to Jump to Billing Options")),
                                this);
    panel->setObjectName(QStringLiteral("PanelBillOptions"));
    PanelBillOptions = panel;
    auto *layout = new QHBoxLayout(panel);
    auto *general = new QFormLayout;
    layout->addLayout(general);
    auto amountEdit = [this, panel, general](QLineEdit *&edit, const char *name,
                                            const char *caption, const char *field) {
        edit = Named<QLineEdit>(panel, name);
        general->addRow(TranslateText(QLatin1String(caption)), edit);
        const QString fieldName = QLatin1String(field);
        QLineEdit *target = edit;
        connect(edit, &QLineEdit::editingFinished, this, [this, target, fieldName] {
            // setText clears the modified flag, so values filled in by ShowBillOptions are not
            // written back when the user merely passes through. The flag is also cleared before
            // writing, because a message box takes the focus and can bring a second
            // editingFinished.
            if (!target->isModified())
                return;
            target->setModified(false);
            WriteBillField([&](TTable &bill) {
                // Thousands commas are dropped, so 1,250.50 is read as 1250.50. A blank edit is
                // tested before the parse result and clears the field; other text that does not
                // parse is thrown, so that WriteBillField reports it and brings the old value
                // back.
                const auto value = TDecimal::Parse(target->text().trimmed().remove(u','), 5);
                if (target->text().trimmed().isEmpty())
                    bill.FieldByName(fieldName).Clear();
                else if (!value)
                    throw EConvertError(
                        QStringLiteral("'%1' is not a valid number").arg(target->text()));
                else
                    bill.FieldByName(fieldName).SetAsDecimal(*value);
            });
        });
    };
    auto checkBox = [this](QWidget *parent, const char *name, const char *caption,
                           const QString &field) {
        auto *box = new QCheckBox(TranslateText(QLatin1String(caption)), parent);
        box->setObjectName(QLatin1String(name));
        // The clicked signal comes from the user and not from setChecked, so loading a bill into
        // the boxes does not write to it.
        connect(box, &QCheckBox::clicked, this, [this, field](bool on) {
            WriteBillField([&](TTable &bill) { bill.FieldByName(field).SetAsBoolean(on); });
        });
        return box;
    };
    DBCheckBoxBillPat = checkBox(panel, "DBCheckBoxBillPat", "Bill Patient",
                                 QStringLiteral("BILL_PAT"));
    general->addRow(DBCheckBoxBillPat);
    amountEdit(DBEditDeductible, "DBEditDeductible", "Co-pay/Deductible", "DEDUCTIBLE");
    amountEdit(DBEditTaxRate, "DBEditTaxRate", "Tax Rate", "TAX_RATE");
    amountEdit(DBEditOtaf, "DBEditOtaf", "OTAF", "OTAF");
    const char *const titles[] = {"Primary Insurance", "Secondary Insurance",
                                  "Tertiary Insurance"};
    for (int level = 0; level < 3; ++level) {
        // Level 0 becomes INS1, and the field names follow from it, such as INS1_BILL and
        // INS1_DATE. ShowBillOptions builds the same names when it reads.
        const QString prefix = QStringLiteral("INS%1").arg(level + 1);
        auto *group = new QGroupBox(TranslateText(QLatin1String(titles[level])), panel);
        group->setObjectName(QStringLiteral("GroupBoxIns%1").arg(level + 1));
        GroupBoxIns[level] = group;
        auto *box = new QFormLayout(group);
        LabelInsNone[level] = new QLabel(TranslateText(QStringLiteral("None")), group);
        box->addRow(LabelInsNone[level]);
        const QByteArray suffix = QByteArray::number(level + 1);
        DBCheckBoxInsBill[level] = checkBox(group, "DBCheckBoxInsBill" + suffix, "Bill Insurance",
                                            prefix + QStringLiteral("_BILL"));
        DBCheckBoxInsResub[level] = checkBox(group, "DBCheckBoxInsResub" + suffix,
                                             "Resubmit Claim", prefix + QStringLiteral("_RESUB"));
        DBCheckBoxInsPaid[level] = checkBox(group, "DBCheckBoxInsPaid" + suffix,
                                            "Insurance Paid", prefix + QStringLiteral("_PAID"));
        DBCheckBoxInsBill[level]->setObjectName(QStringLiteral("DBCheckBoxInsBill") + suffix);
        DBCheckBoxInsResub[level]->setObjectName(QStringLiteral("DBCheckBoxInsResub") + suffix);
        DBCheckBoxInsPaid[level]->setObjectName(QStringLiteral("DBCheckBoxInsPaid") + suffix);
        auto *date = new TMaskEdit(group);
        date->setObjectName(QStringLiteral("DBEditInsDate") + suffix);
        date->SetEditMask(DateEditMask);
        AttachDateEditKeys(date);
        DBEditInsDate[level] = date;
        const QString dateField = prefix + QStringLiteral("_DATE");
        connect(date, &QLineEdit::editingFinished, this, [this, date, dateField] {
            // As with the amounts, only a date the user has typed is written, and the flag is
            // cleared before a message can take the focus.
            if (!date->isModified())
                return;
            date->setModified(false);
            WriteBillField([&](TTable &bill) { SetDateField(bill, dateField, DateEditText(date)); });
        });
        auto *status = new QComboBox(group);
        status->setObjectName(QStringLiteral("DBComboBoxInsStat") + suffix);
        for (const char *text : StatusTexts)
            status->addItem(TranslateText(QLatin1String(text)));
        DBComboBoxInsStat[level] = status;
        const QString statusField = prefix + QStringLiteral("_STAT");
        // The activated signal comes only from the user's choice, not from setCurrentIndex. The
        // index goes straight into StatusCodes: choosing Sent, index 3, stores S.
        connect(status, &QComboBox::activated, this, [this, statusField](int index) {
            WriteBillField([&](TTable &bill) {
                bill.FieldByName(statusField).SetAsString(QLatin1String(StatusCodes[index]));
            });
        });
        box->addRow(DBCheckBoxInsBill[level]);
        box->addRow(TranslateText(QStringLiteral("Last Billed")), date);
        box->addRow(DBCheckBoxInsResub[level]);
        box->addRow(DBCheckBoxInsPaid[level]);
        box->addRow(TranslateText(QStringLiteral("Status")), status);
        layout->addWidget(group);
    }
    panel->hide();
    return panel;
}

// Makes one change to the current bill as a complete edit and post. The callback may throw: a
// conversion or database error is shown, an EAbort passes without a word, and in each case the row
// is cancelled and the controls are filled again from what is stored.
void TApplyPaymentsForm::WriteBillField(const std::function<void(TTable &bill)> &write)
{
    TTable &bill = *m_batch->TableInvoice;
    // Changes are ignored while ShowBillOptions is filling the controls, before work has started
    // and when there is no bill to write to.
    if (m_loadingOptions || !m_batch->Started() || !bill.HasRecord())
        return;
    try {
        // A row that is already in edit, perhaps with amounts typed in the grid, is not edited
        // anew; those amounts are posted together with this field.
        if (!Editing(bill))
            bill.Edit();
        write(bill);
        bill.Post();
    } catch (const EAbort &) {
    } catch (const EConvertError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    // The row is still in edit here only if the write or the post failed. Leaving it so would hold
    // the record and carry the refused value into the next post.
    if (Editing(bill))
        bill.Cancel();
    DSBills->Reload();
    ShowBillOptions();
}

QSize TApplyPaymentsForm::sizeHint() const
{
    // The window opens wide enough for every column of the bills, whose bill it is the last,
    // as far as the main window's client area allows.
    QSize hint = TMdiChildForm::sizeHint();
    const QMargins margins = layout()->contentsMargins();
    // The columns need room beside them for the grid's frame on both sides and for the vertical
    // scroll bar, or the last column would be cut.
    const int columns = DBGridBills->horizontalHeader()->length() + 2 * DBGridBills->frameWidth()
                        + DBGridBills->verticalScrollBar()->sizeHint().width();
    const int room = CurrentPlacementMetrics().MainClient.width() - 2 * WindowFrameWidth;
    // The columns may widen the usual hint but not past the main window. With a client width of
    // 1280 the room is 1264, so columns needing 1400 give 1264, and columns needing 900 give 900
    // unless the usual hint is wider.
    hint.setWidth(std::max(hint.width(),
                           std::min(columns + margins.left() + margins.right(), room)));
    return hint;
}

// Decides whether the options panel is visible and fills it from the current bill. It is called
// after whatever can change either: a new row, a written field, the check box, a resize and the
// start of work.
void TApplyPaymentsForm::ShowBillOptions()
{
    TTable &bill = *m_batch->TableInvoice;
    const bool shown = m_batch->Started() && CheckBoxBillDetail->isChecked()
                       && height() > BillOptionsMinimumHeight;
    PanelBillOptions->setVisible(shown);
    if (!shown)
        return;
    const bool hasBill = bill.HasRecord();
    // Without a bill the panel stays in place but disabled, and the helpers below give unchecked
    // boxes and blank texts, so no values of an earlier bill remain.
    PanelBillOptions->setEnabled(hasBill);
    // While this is set WriteBillField returns at once, so a signal raised by the filling cannot
    // write to the bill being read. It has to be reset at the end, or later changes by the user
    // would be dropped.
    m_loadingOptions = true;
    auto flag = [&](const QString &field) {
        return hasBill && bill.FieldByName(field).AsBoolean();
    };
    auto text = [&](const QString &field) {
        return hasBill ? bill.FieldByName(field).AsString().trimmed() : QString();
    };
    DBCheckBoxBillPat->setChecked(flag(QStringLiteral("BILL_PAT")));
    DBEditDeductible->setText(text(QStringLiteral("DEDUCTIBLE")));
    DBEditTaxRate->setText(text(QStringLiteral("TAX_RATE")));
    DBEditOtaf->setText(text(QStringLiteral("OTAF")));
    for (int level = 0; level < 3; ++level) {
        const QString prefix = QStringLiteral("INS%1").arg(level + 1);
        // A level without an insurance on the bill shows only "None".
        const bool insured = !text(prefix + QStringLiteral("_CODE")).isEmpty();
        LabelInsNone[level]->setVisible(!insured);
        for (QWidget *control : std::initializer_list<QWidget *>{
                 DBCheckBoxInsBill[level], DBEditInsDate[level], DBCheckBoxInsResub[level],
                 DBCheckBoxInsPaid[level], DBComboBoxInsStat[level]})
            control->setVisible(insured);
        DBCheckBoxInsBill[level]->setChecked(flag(prefix + QStringLiteral("_BILL")));
        DBCheckBoxInsResub[level]->setChecked(flag(prefix + QStringLiteral("_RESUB")));
        DBCheckBoxInsPaid[level]->setChecked(flag(prefix + QStringLiteral("_PAID")));
        const QDate date = hasBill ? bill.FieldByName(prefix + QStringLiteral("_DATE")).AsDate()
                                   : QDate();
        DBEditInsDate[level]->setText(date.isValid() ? DateToShortText(date) : QString());
        const QString status = text(prefix + QStringLiteral("_STAT"));
        // A blank or unknown code leaves index 0, the empty entry. The search starts at 1 because
        // entry 0 is that default.
        int index = 0;
        for (int i = 1; i < 6; ++i)
            if (status == QLatin1String(StatusCodes[i]))
                index = i;
        DBComboBoxInsStat[level]->setCurrentIndex(index);
    }
    m_loadingOptions = false;
}

void TApplyPaymentsForm::CheckBoxBillDetailClick()
{
    ShowBillOptions();
}

void TApplyPaymentsForm::resizeEvent(QResizeEvent *event)
{
    TMdiChildForm::resizeEvent(event);
    // The panel depends on the form's height, so each resize may have to show or hide it.
    ShowBillOptions();
}

// Maps the field the batch refused to its edit. None gives a null pointer, which FocusRefused
// checks for.
QWidget *TApplyPaymentsForm::FieldWidget(TDepositField field)
{
    switch (field) {
    case TDepositField::Patient: return MaskEditPatient;
    case TDepositField::BillNo: return MaskEditBill;
    case TDepositField::Payor: return ComboBoxPayor;
    case TDepositField::CheckNo: return EditCheckNo;
    case TDepositField::PaymentCode: return MaskEditPayCode;
    case TDepositField::WriteOffCode: return MaskEditWOCode;
    case TDepositField::DeductibleCode: return MaskEditDDCode;
    case TDepositField::Provider: return MaskEditProvider;
    case TDepositField::Date: return MaskEditDate;
    case TDepositField::Amount: return EditAmount;
    case TDepositField::None: break;
    }
    return nullptr;
}

// The batch reads its Header and not the widgets, so this must run before calls that judge or save
// the header. The texts are passed on as typed.
void TApplyPaymentsForm::ReadHeader()
{
    TDepositHeader &header = m_batch->Header;
    header.Patient = MaskEditPatient->text();
    header.BillNo = MaskEditBill->text();
    header.Payor = ComboBoxPayor->currentText();
    header.CheckNo = EditCheckNo->text();
    header.PaymentCode = MaskEditPayCode->text();
    header.WriteOffCode = MaskEditWOCode->text();
    header.DeductibleCode = MaskEditDDCode->text();
    header.Date = MaskEditDate->text();
    header.Provider = MaskEditProvider->text();
    header.Amount = EditAmount->text();
}

// The reverse of ReadHeader, used after the batch has set up or changed its Header.
void TApplyPaymentsForm::WriteHeader()
{
    const TDepositHeader &header = m_batch->Header;
    MaskEditPatient->setText(header.Patient);
    MaskEditBill->setText(header.BillNo);
    QString defaultPayor;
    ComboBoxPayor->clear();
    ComboBoxPayor->addItems(m_batch->LoadPayors(header.Patient, defaultPayor));
    // Set after the list is filled, because adding items to an empty combo box selects the first
    // one and would replace the payor's text. The default payor that LoadPayors reports is not
    // used here.
    ComboBoxPayor->setEditText(header.Payor);
    EditCheckNo->setText(header.CheckNo);
    MaskEditPayCode->setText(header.PaymentCode);
    MaskEditWOCode->setText(header.WriteOffCode);
    MaskEditDDCode->setText(header.DeductibleCode);
    MaskEditDate->setText(header.Date);
    MaskEditProvider->setText(header.Provider);
    EditAmount->setText(header.Amount);
}

// Called by the batch through Prompts when a rule needs a decision; the return value is the button
// pressed, such as mrYes.
int TApplyPaymentsForm::Ask(const QString &question)
{
    return TranslatedMessageDlg(question, mtConfirmation, mbYes | mbNo);
}

void TApplyPaymentsForm::Warn(const QString &warning)
{
    TranslatedMessageDlg(warning, mtWarning, mbOK);
}

// An outcome without a message is passed over in silence, so callers can hand over each result
// without testing it first.
void TApplyPaymentsForm::Say(const TBatchOutcome &outcome)
{
    if (!outcome.Message.isEmpty())
        TranslatedMessageDlg(outcome.Message, outcome.Type, mbOK);
}

void TApplyPaymentsForm::FocusRefused()
{
    if (QWidget *widget = FieldWidget(m_batch->FocusField))
        widget->setFocus();
}

// Brings the window to its state before work starts. DepositRecNo must be set by the caller: a
// number above zero opens that deposit, and zero starts without one. The batch is set up first
// because the header, the grid and the totals below are read from it.
void TApplyPaymentsForm::FormSetup()
{
    m_batch->DepositRecNo = DepositRecNo;
    m_batch->FormSetup();
    WriteHeader();
    CheckBoxDetail->setChecked(false);
    CheckBoxShowPaid->setChecked(false);
    TEmployeeOptionSet options;
    // Without a current employee, or when the options cannot be loaded, the box keeps the state it
    // has.
    if (!CurrentEmployee.isEmpty() && options.Load(CurrentEmployee))
        CheckBoxBillDetail->setChecked(options.GetFlag(ShowBillDetailOption));
    DBGridLines->hide();
    DBGridBills->show();
    ShowWorking(false);
    DSBills->Reload();
    ShowTotals();
    // ShowTotals has just filled all three totals, so those that should be blank before work
    // starts are cleared after it, not before.
    LabelWriteOff->clear();
    // A deposit opened from the list shows where its check went: its bills and what of it
    // is applied.
    if (DepositRecNo <= 0) {
        LabelApplied->clear();
        LabelUnapplied->clear();
    }
    ShowMDIChild(this);
    MaskEditPatient->setFocus();
}

// Switches between the two phases of the window. Before work the header can be typed in and the
// working controls are hidden; during work the header is locked, so that it cannot drift from what
// the batch started with.
void TApplyPaymentsForm::ShowWorking(bool working)
{
    for (QWidget *edit : std::initializer_list<QWidget *>{
             MaskEditPatient, MaskEditBill, ComboBoxPayor, EditCheckNo, MaskEditPayCode,
             MaskEditWOCode, MaskEditDDCode, MaskEditDate, MaskEditProvider, EditAmount})
        edit->setEnabled(!working);
    for (QWidget *item : std::initializer_list<QWidget *>{
             LabelPatient, LabelBillNo, LabelAmount, CheckBoxDetail, CheckBoxShowPaid,
             CheckBoxBillDetail,
             BitBtnNewDeposit, BitBtnNextPatient, BitBtnOpenBill, BitBtnBillOptions,
             BitBtnCancel})
        item->setVisible(working);
    if (!working) {
        PanelBillOptions->hide();
        return;
    }
    ShowRowPatient(m_batch->PatientCode(), MaskEditBill->text());
    LabelAmount->setText(MoneyText(m_batch->PaymentAmount));
    ShowBillOptions();
}

void TApplyPaymentsForm::ShowRowPatient(const QString &code, const QString &bill)
{
    // FindKey moves the batch's own patient cursor, so that cursor follows the bill in the grid.
    // BitBtnBillOptionsClick passes the same cursor on to the options window.
    TTable &patient = *m_batch->TablePatient;
    if (!code.isEmpty() && patient.FindKey({code}))
        LabelPatient->setText(Text(patient, "CODE") + QStringLiteral(" - ")
                              + Text(patient, "LASTNAME") + QStringLiteral(", ")
                              + Text(patient, "FIRSTNAME") + u' ' + Text(patient, "MIDDLE"));
    LabelBillNo->setText(bill);
}

void TApplyPaymentsForm::MaskEditPatientExit()
{
    // Once work has started the batch goes by the header it was given, so the payors are no longer
    // refilled.
    if (m_batch->Started())
        return;
    const QString code = MaskEditPatient->text().trimmed().toUpper();
    if (code.isEmpty())
        return;
    // Whose check it is follows the payment code's kind.
    m_batch->Header.PaymentCode = MaskEditPayCode->text();
    // The payor's text is taken before clear() and set again after the new list is in, since
    // refilling the combo box would lose it. RefillPayors receives it as a variable and has its
    // say on the text that is put back.
    QString payor = ComboBoxPayor->currentText();
    const QStringList payors = m_batch->RefillPayors(code, payor);
    ComboBoxPayor->clear();
    ComboBoxPayor->addItems(payors);
    ComboBoxPayor->setEditText(payor);
}

void TApplyPaymentsForm::MaskEditBillExit()
{
    if (m_batch->Started())
        return;
    ReadHeader();
    m_batch->BillNoExit();
    // Noted before the batch's patient is written into the edit, because afterwards the edit no
    // longer tells whether the user had left it blank. Only then are the payors loaded for the
    // patient found through the bill.
    const bool blankPatient = MaskEditPatient->text().trimmed().isEmpty();
    MaskEditPatient->setText(m_batch->Header.Patient);
    MaskEditProvider->setText(m_batch->Header.Provider);
    if (blankPatient)
        MaskEditPatientExit();
}

// Starts or resumes the work when a grid receives the focus. The header is read only before the
// start, the batch then checks it, and a refusal puts the focus on the offending edit and returns
// false, which makes eventFilter swallow the focus event.
bool TApplyPaymentsForm::DBGridEnter()
{
    if (!m_batch->Started())
        ReadHeader();
    const TBatchOutcome entered = m_batch->EnterGrid();
    Say(entered);
    if (!entered) {
        FocusRefused();
        return false;
    }
    ShowWorking(true);
    // Names remembered from an earlier account are dropped before the reload draws the new rows.
    m_patientNames.Forget();
    DSBills->Reload();
    DSLines->Reload();
    ShowTotals();
    LoadNotes();
    // The work starts in the payment column of the row the cursor stands on.
    const bool detail = m_batch->ShowingDetail();
    // The payment is column 7 among the lines and column 5 among the bills, as passed to the
    // models as their first amount. CurrentRow may be negative when there is no current row, so
    // row 0 is the least used.
    TTableModel *model = detail ? DSLines : DSBills;
    (detail ? DBGridLines : DBGridBills)
        ->setCurrentIndex(model->index(std::max(model->CurrentRow(), 0), detail ? 7 : 5));
    return true;
}

void TApplyPaymentsForm::ShowTotals()
{
    TBatchPayments &batch = *m_batch;
    LabelWriteOff->setText(MoneyText(batch.WriteOffTotal));
    LabelApplied->setText(MoneyText(batch.AppliedTotal));
    // A check of 500.00 with 320.00 applied shows 180.00 still to apply. Write-offs are shown
    // apart and do not use up the check.
    LabelUnapplied->setText(MoneyText(batch.PaymentAmount - batch.AppliedTotal));
}

// Reads the rows again after another window may have changed them. The cursor is refreshed only in
// browse state, so a row with typed amounts is not disturbed.
void TApplyPaymentsForm::RefreshView()
{
    TTable &bills = *m_batch->TableInvoice;
    if (bills.Active() && bills.HasRecord() && bills.State() == TDataSetState::Browse)
        bills.Refresh();
    DSBills->Reload();
    if (m_batch->ShowingDetail())
        m_batch->SetShowDetail(true);
    DSLines->Reload();
}

void TApplyPaymentsForm::CheckBoxDetailClick()
{
    // Must come before the switch: SaveNotes asks ShowingDetail which table the memo belongs to,
    // and after the switch the text would go to the other one.
    SaveNotes();
    m_batch->SetShowDetail(CheckBoxDetail->isChecked());
    const bool detail = m_batch->ShowingDetail();
    // The batch decides whether detail can be shown, so the box and both grids follow its answer
    // and not the click.
    CheckBoxDetail->setChecked(detail);
    DBGridBills->setVisible(!detail);
    DBGridLines->setVisible(detail);
    CheckBoxShowPaid->setEnabled(!detail);
    DSLines->Reload();
    DSBills->Reload();
    LoadNotes();
}

void TApplyPaymentsForm::CheckBoxShowPaidClick()
{
    // Rows in edit are posted before the list of bills changes under them; if one is refused, the
    // list stays as it is.
    if (!FinishGridEdits())
        return;
    m_batch->SetShowPaid(CheckBoxShowPaid->isChecked());
    DSBills->Reload();
}

// Posts what is typed in both grids and gives false as soon as one refuses; the lines are not
// tried when the bills fail. Callers stop on false, so that the amounts stay where the user can
// correct them.
bool TApplyPaymentsForm::FinishGridEdits()
{
    return DBGridBills->PostRow() && DBGridLines->PostRow();
}

// Moves the batch's cursor to the grid's row. Leaving a row can post it, and so fail; false tells
// the caller that the cursor did not move and that nothing should be loaded for the new row.
bool TApplyPaymentsForm::FollowGrid(TDataGridModel *model, int row)
{
    try {
        return model->MoveCursorTo(row);
    } catch (const EDatabaseError &error) {
        // Still in edit on the row the grid has not let go of.
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
}

// Writes the memo to the record it was loaded from, which holds only while the cursor has not
// moved. It is therefore called before changes of row, of view and of deposit.
void TApplyPaymentsForm::SaveNotes()
{
    if (!m_batch->Started())
        return;
    // Amounts typed into the grid's row go with it.
    if (!FinishGridEdits())
        return;
    TTable &table = m_batch->ShowingDetail() ? *m_batch->TableTran : *m_batch->TableInvoice;
    // Unchanged text is not written, so going through the rows does not edit and post each of
    // them.
    if (!table.HasRecord() || Field(table, "NOTES").AsString() == MemoNotes->toPlainText())
        return;
    try {
        table.Edit();
        Field(table, "NOTES").SetAsString(MemoNotes->toPlainText());
        table.Post();
    } catch (const EAbort &) {
    } catch (const EDatabaseError &error) {
        // The failed row is taken out of edit before the message opens, so the record is not held
        // while the user reads it.
        if (Editing(table))
            table.Cancel();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TApplyPaymentsForm::LoadNotes()
{
    TTable &table = m_batch->ShowingDetail() ? *m_batch->TableTran : *m_batch->TableInvoice;
    // Before the start or without a record the memo is emptied, so that text of an earlier record
    // is not taken for this one's.
    MemoNotes->setPlainText(m_batch->Started() && table.HasRecord()
                                ? Field(table, "NOTES").AsString()
                                : QString());
}

// Posts the deposit and goes on as kind says, with a new deposit or the next patient. The notes
// are saved first, while the batch still stands on the record they belong to.
void TApplyPaymentsForm::PostDeposit(TPostKind kind)
{
    SaveNotes();
    const TBatchOutcome posted = m_batch->PostDeposit(kind);
    Say(posted);
    // A refused or failed post keeps every amount; the grids read their rows again.
    CheckBoxDetail->setChecked(false);
    DBGridLines->hide();
    DBGridBills->show();
    if (!posted) {
        DSBills->Reload();
        ShowTotals();
        return;
    }
    // The number is copied back from the batch, because a later FormSetup hands the form's own
    // number to it again.
    DepositRecNo = m_batch->DepositRecNo;
    // The batch has prepared its Header for what comes next, so the edits are filled from it
    // before ShowWorking opens them for typing.
    WriteHeader();
    ShowWorking(false);
    DSBills->Reload();
    ShowTotals();
    MaskEditPatient->setFocus();
}

void TApplyPaymentsForm::BitBtnCancelClick()
{
    if (TranslatedMessageDlg(QStringLiteral("Cancel payments?"), mtConfirmation, mbYes | mbNo)
        != mrYes)
        return;
    // The typed rows are given up before the deposit is cancelled; a row left in edit could
    // otherwise be posted by the reloads that follow.
    DBGridBills->CancelRow();
    DBGridLines->CancelRow();
    Say(m_batch->CancelDeposit());
    // Taken over before FormSetup, which would otherwise open the batch again with the number from
    // before the cancelling.
    DepositRecNo = m_batch->DepositRecNo;
    FormSetup();
}

// Closes in steps, each of which can keep the window open: post the grid rows, save the deposit,
// confirm money left unapplied, then post the payments. A refusal leaves the amounts in place for
// correction.
void TApplyPaymentsForm::BitBtnCloseClick()
{
    // The deposit is saved with what the grids' rows applied.
    if (!FinishGridEdits())
        return;
    if (m_batch->DepositInProgress) {
        // Once work has started the header was read by DBGridEnter and has been locked since, so
        // it is read here only for a deposit that never reached the grids.
        if (!m_batch->Started())
            ReadHeader();
        const TBatchOutcome saved = m_batch->SaveDeposit();
        Say(saved);
        if (!saved) {
            FocusRefused();
            return;
        }
        if (!m_batch->ConfirmUnapplied())
            return;
        if (m_batch->Started()) {
            SaveNotes();
            const TBatchOutcome posted = m_batch->PostDeposit(TPostKind::Close);
            Say(posted);
            if (!posted) {
                DSBills->Reload();
                return;
            }
        }
    }
    // Tells closeEvent that the deposit has been dealt with, so it does not ask whether to cancel
    // the payments. It is reset in case the window stays open.
    m_closing = true;
    close();
    m_closing = false;
}

void TApplyPaymentsForm::BitBtnOpenBillClick()
{
    TTable &bills = *m_batch->TableInvoice;
    if (!m_batch->Started() || !bills.HasRecord() || !FinishGridEdits())
        return;
    // The batch gives up its hold on the client before the billing window opens a bill of the same
    // account.
    m_batch->ReleaseClient();
    TBillingForm *window = nullptr;
    CreateLocalisedForm(window);
    window->EstimateMode = false;
    // OpenExisting and the bill number are set before FormSetup, so that it finds them when it
    // prepares the window.
    window->OpenExisting = true;
    window->OpenBillNo = Field(bills, "INVOICE").AsInteger();
    window->FormSetup();
    window->MaskEditPatient->setText(m_batch->PatientCode());
    window->CallBack.SetTarget({}, QString(), {});
    // When the billing window is done, the grids here read the bill again with whatever was
    // changed there.
    window->CallBack.OnDone = [this] { RefreshView(); };
    ShowMDIChild(window);
}

void TApplyPaymentsForm::BitBtnBillOptionsClick()
{
    // The options window works on the same bill cursor, so amounts still in edit are posted before
    // it is opened.
    if (!FinishGridEdits())
        return;
    if (!m_batch->TableInvoice->Active() || !m_batch->TableInvoice->HasRecord())
        return;
    OpenBillOptions(m_batch->TableInvoice, m_batch->TableClient, m_batch->TablePatient, nullptr);
}

void TApplyPaymentsForm::keyPressEvent(QKeyEvent *event)
{
    // [F9] outside the grids goes to the grid shown.
    if (event->key() == Qt::Key_F9) {
        (m_batch->ShowingDetail() ? DBGridLines : DBGridBills)->setFocus();
        return;
    }
    TMdiChildForm::keyPressEvent(event);
}

// Refreshes when the window becomes active again during work, but not while a bill or line is in
// edit, since the reload would disturb the amounts being typed.
void TApplyPaymentsForm::changeEvent(QEvent *event)
{
    // Another window may have changed the account's bills meanwhile.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_batch->Started()
        && !Editing(*m_batch->TableInvoice) && !Editing(*m_batch->TableTran))
        RefreshView();
    TMdiChildForm::changeEvent(event);
}

bool TApplyPaymentsForm::eventFilter(QObject *watched, QEvent *event)
{
    // Within a grid F9 jumps to the billing options, but only while the panel is visible;
    // otherwise the key goes on to its normal handling.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F9
        && (watched == DBGridBills || watched == DBGridLines)
        && PanelBillOptions->isVisible()) {
        DBCheckBoxBillPat->setFocus();
        return true;
    }
    // F5 in a header edit opens its picker. The grids are watched too but left out here, so they
    // keep F5 for themselves.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5
        && watched != DBGridBills && watched != DBGridLines) {
        PickInto(watched);
        return true;
    }
    // Reaching a grid is what starts the batch. When the start is refused the focus event is
    // swallowed, because FocusRefused has already sent the focus to the edit to correct.
    if ((watched == DBGridBills || watched == DBGridLines) && event->type() == QEvent::FocusIn) {
        if (!m_batch->Started() || !m_batch->DepositInProgress)
            if (!DBGridEnter())
                return true;
    }
    return TMdiChildForm::eventFilter(watched, event);
}

void TApplyPaymentsForm::closeEvent(QCloseEvent *event)
{
    // Closing by another way than the Close button while the client is held means giving up the
    // payments, so the user is asked. Any answer but yes keeps the window and everything typed.
    if (!m_closing && m_batch->ClientHeld()) {
        if (TranslatedMessageDlg(QStringLiteral("Cancel payments?"), mtConfirmation,
                                 mbYes | mbNo)
            != mrYes) {
            event->ignore();
            return;
        }
        // Rows in edit are cancelled before the deposit, in the same order as in
        // BitBtnCancelClick.
        DBGridBills->CancelRow();
        DBGridLines->CancelRow();
        Say(m_batch->CancelDeposit());
    }
    m_batch->ReleaseClient();
    m_batch->SetShowDetail(false);
    // Cleared so that the next FormSetup does not open this deposit again unless the caller sets a
    // number.
    DepositRecNo = 0;
    TEmployeeOptionSet options;
    // The options are loaded afresh before the one flag is set, so the employee's other options
    // are saved with their present values.
    if (!CurrentEmployee.isEmpty() && options.Load(CurrentEmployee)) {
        options.SetFlag(ShowBillDetailOption, CheckBoxBillDetail->isChecked());
        try {
            options.Save();
        } catch (const EDatabaseError &) {
            // The next opening shows the panel as it was before.
        }
    }
    TMdiChildForm::closeEvent(event);
}
