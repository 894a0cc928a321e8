/*
 * Shows a patient's ledger in two grids, one of lines and one of bills, with dates and switches
 * that narrow them. The settings go from the edits and check boxes into the Ledger object, which
 * works on TableTran and TableInvoice; Reload then copies both tables into the grid models.
 * BindTables has to run before the ledger is opened or refreshed, and Reload after it. While
 * m_loading is set, the change handlers return at once. Bills and printing are opened through
 * callbacks, which are tested before use because they may be unset.
 */
#include "patients/ledgerview.h"

#include "data/accessrights.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/clearance.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/dbgrid.h"
#include "framework/formglobals.h"
#include "framework/gridpainter.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "patients/ledgermodel.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStyle>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Access features of the bill buttons.
constexpr int NewBillFeature = 13;
constexpr int EditItemFeature = 14;
constexpr int NewPlanFeature = 17;

QCheckBox *Check(QWidget *parent, const char *name, const QString &text)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QToolButton *Tool(QWidget *parent, const char *name, const QString &text, const QString &hint)
{
    auto *button = Named<QToolButton>(parent, name);
    button->setText(text);
    button->setToolTip(hint);
    return button;
}

// Whole rows are selected one at a time, because ShowNotes and OpenBill work on the current row
// alone.
TDBGrid *Grid(QWidget *parent, const char *name, TLedgerModel *model)
{
    auto *grid = Named<TDBGrid>(parent, name);
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

// Selecting a row also makes it the current one, which triggers ShowNotes. An empty grid is left
// without a current row.
void SelectLast(TDBGrid *grid, TLedgerModel *model)
{
    const int rows = model->rowCount();
    if (rows > 0)
        grid->selectRow(rows - 1);
}

} // namespace

// Shares a width among the line columns in units of an eleventh. For 1100 without estimates the
// unit is 100: five fields take 500, PatientName 125, the four modifiers 132 and EXTENDED 100,
// together 857, which leaves DESC 1100 - 857 - 9 = 234. With estimates the others take 890 and
// DESC gets 199.
QHash<QString, int> LedgerColumnWidths(int width, bool estimates)
{
    const double u = width / 11.0;
    QHash<QString, int> widths;
    for (const char *field : {"DATE", "PATIENT", "INVOICE", "EMPLOYEE", "CODE"})
        widths.insert(QLatin1String(field), qRound(u));
    widths.insert(QStringLiteral("PatientName"), qRound(1.25 * u));
    const double modifier = estimates ? 0.25 : 0.33;
    for (int n = 1; n <= 4; ++n)
        widths.insert(QStringLiteral("MOD%1").arg(n), qRound(modifier * u));
    widths.insert(QStringLiteral("EXTENDED"), qRound((estimates ? 0.85 : 1.0) * u));
    if (estimates) {
        widths.insert(QStringLiteral("EST_DONE"), qRound(0.4 * u));
        widths.insert(QStringLiteral("EST_BILLED"), qRound(0.4 * u));
    }
    // The sum has to be taken before DESC is inserted, since DESC gets what the others leave. That
    // rest can be negative: a width of 11 gives 11 - 7 - 9 = -5, which SizeLedgerColumns raises to
    // 0.
    int used = 0;
    for (const int each : std::as_const(widths))
        used += each;
    widths.insert(QStringLiteral("DESC"), width - used - (estimates ? 11 : 9));
    return widths;
}

TLedgerView::TLedgerView(TMode mode, QWidget *parent) : QWidget(parent), m_mode(mode)
{
    setObjectName(QStringLiteral("LedgerView"));
    TableTran = new TTable(nullptr, this);
    TableTran->setObjectName(QStringLiteral("TableTran"));
    TableInvoice = new TTable(nullptr, this);
    TableInvoice->setObjectName(QStringLiteral("TableInvoice"));
    Ledger = new TPatientLedger(TableTran, TableInvoice);

    // The two EST_ columns are part of the model in both states of the estimates switch;
    // ShowEstimateColumns only hides or shows them, so column numbers do not move with the switch.
    QList<TLedgerModel::TColumn> lineColumns = {
        {QStringLiteral("DATE"), QStringLiteral("Date")},
        {QStringLiteral("EST_DONE"), QStringLiteral("Done")},
        {QStringLiteral("PATIENT"), QStringLiteral("Patient Code")},
        {QStringLiteral("PatientName"), QStringLiteral("Name")},
        {QStringLiteral("INVOICE"), QStringLiteral("Billing No.")},
        {QStringLiteral("EMPLOYEE"), QStringLiteral("Provider")},
        {QStringLiteral("CODE"), QStringLiteral("Billing Code")}};
    // Only the window has modifier columns, and it is also the only mode for which
    // SizeLedgerColumns computes widths.
    if (mode == TMode::Window) {
        for (int n = 1; n <= 4; ++n)
            lineColumns.append({QStringLiteral("MOD%1").arg(n), QStringLiteral("M%1").arg(n)});
    }
    lineColumns.append({{QStringLiteral("DESC"), QStringLiteral("Description")},
                        {QStringLiteral("EXTENDED"), QStringLiteral("Amount")},
                        {QStringLiteral("EST_BILLED"), QStringLiteral("Billed")}});
    DSLedger = new TLedgerModel(lineColumns, true, this);
    DSInvoice = new TLedgerModel({{QStringLiteral("DATE"), QStringLiteral("Billing Date")},
                                  {QStringLiteral("PATIENT"), QStringLiteral("Patient Code")},
                                  {QStringLiteral("PatientName"), QStringLiteral("Name")},
                                  {QStringLiteral("INVOICE"), QStringLiteral("Billing No.")},
                                  {QStringLiteral("EMPLOYEE"), QStringLiteral("Provider")},
                                  {QStringLiteral("CHARGES"), QStringLiteral("Charges")},
                                  {QStringLiteral("PAYMENTS"), QStringLiteral("Payments")},
                                  {QStringLiteral("BALANCE"), QStringLiteral("Balance")}},
                                 false, this);
    DBGridLedger = Grid(this, "DBGridLedger", DSLedger);
    // Looked up by field because the modifiers shift it: EXTENDED is column 8 in a tab and column
    // 12 in the window.
    DBGridLedger->SetColumnCurrency(DSLedger->ColumnOf(QStringLiteral("EXTENDED")), true);
    DBGridInvoice = Grid(this, "DBGridInvoice", DSInvoice);
    for (const char *field : {"CHARGES", "PAYMENTS", "BALANCE"})
        DBGridInvoice->SetColumnCurrency(DSInvoice->ColumnOf(QLatin1String(field)), true);
    // Matches the unchecked summary box; CheckBoxSummaryClick swaps the two grids from then on.
    DBGridInvoice->hide();

    PanelLedgerDates = Named<QFrame>(this, "PanelLedgerDates");
    MaskEditLedgerDate1 = Named<TMaskEdit>(PanelLedgerDates, "MaskEditLedgerDate1");
    MaskEditLedgerDate2 = Named<TMaskEdit>(PanelLedgerDates, "MaskEditLedgerDate2");
    for (TMaskEdit *edit : {MaskEditLedgerDate1, MaskEditLedgerDate2}) {
        edit->SetEditMask(DateEditMask);
        AttachDateEditKeys(edit);
    }
    const QString calendar = QStringLiteral("Select date from calendar [F5]");
    SpeedButtonLedgerDate1 = Tool(PanelLedgerDates, "SpeedButtonLedgerDate1", "...", calendar);
    SpeedButtonLedgerDate2 = Tool(PanelLedgerDates, "SpeedButtonLedgerDate2", "...", calendar);
    SpinButtonLedgerDate1Up = Tool(PanelLedgerDates, "SpinButtonLedgerDate1Up", "+",
                                   QStringLiteral("Select next date"));
    SpinButtonLedgerDate1Down = Tool(PanelLedgerDates, "SpinButtonLedgerDate1Down", "-",
                                     QStringLiteral("Select previous date"));
    SpinButtonLedgerDate2Up = Tool(PanelLedgerDates, "SpinButtonLedgerDate2Up", "+",
                                   QStringLiteral("Select next date"));
    SpinButtonLedgerDate2Down = Tool(PanelLedgerDates, "SpinButtonLedgerDate2Down", "-",
                                     QStringLiteral("Select previous date"));
    auto *dates = new QHBoxLayout(PanelLedgerDates);
    dates->addWidget(new QLabel(QStringLiteral("View Transactions:"), PanelLedgerDates));
    dates->addWidget(new QLabel(QStringLiteral("From:"), PanelLedgerDates));
    for (QWidget *widget : std::initializer_list<QWidget *>{
             MaskEditLedgerDate1, SpeedButtonLedgerDate1, SpinButtonLedgerDate1Down,
             SpinButtonLedgerDate1Up})
        dates->addWidget(widget);
    dates->addWidget(new QLabel(QStringLiteral("To:"), PanelLedgerDates));
    for (QWidget *widget : std::initializer_list<QWidget *>{
             MaskEditLedgerDate2, SpeedButtonLedgerDate2, SpinButtonLedgerDate2Down,
             SpinButtonLedgerDate2Up})
        dates->addWidget(widget);
    dates->addStretch();

    CheckBoxFamily = Check(this, "CheckBoxFamily", QStringLiteral("All Famil&y Members"));
    CheckBoxEstimates = Check(this, "CheckBoxEstimates", QStringLiteral("Es&timates"));
    CheckBoxPayments = Check(this, "CheckBoxPayments", QStringLiteral("Pay&ments Only"));
    CheckBoxSummary = Check(this, "CheckBoxSummary", QStringLiteral("Billing &Summary"));
    CheckBoxUnpaid = Check(this, "CheckBoxUnpaid", QStringLiteral("Unpai&d Bills"));
    DBMemoLedgerNotes = Named<QPlainTextEdit>(this, "DBMemoLedgerNotes");
    DBMemoLedgerNotes->setReadOnly(true);
    BitBtnNewBill = NamedButton(this, "BitBtnNewBill", QStringLiteral("&New Bill..."));
    BitBtnNewPlan = NamedButton(this, "BitBtnNewPlan", QStringLiteral("Ne&w Plan..."));
    BitBtnEditItem = NamedButton(this, "BitBtnEditItem", QStringLiteral("Edit &Item..."));
    BitBtnPrintLedger = NamedButton(this, "BitBtnPrintLedger", QStringLiteral("&Print"));
    // The window asks for its one right when a button is clicked and says so.
    BitBtnNewBill->setEnabled(m_mode == TMode::Window || HasClearance(NewBillFeature));
    BitBtnNewPlan->setEnabled(m_mode == TMode::Window || HasClearance(NewPlanFeature));
    // Off until UpdateEditItem has found lines in an opened ledger.
    BitBtnEditItem->setEnabled(false);

    auto *switches = new QGridLayout;
    switches->addWidget(CheckBoxFamily, 0, 0);
    switches->addWidget(CheckBoxEstimates, 0, 1);
    switches->addWidget(CheckBoxPayments, 0, 2);
    switches->addWidget(CheckBoxSummary, 1, 0);
    switches->addWidget(CheckBoxUnpaid, 1, 1);
    auto *buttons = new QHBoxLayout;
    for (QWidget *widget : std::initializer_list<QWidget *>{BitBtnNewBill, BitBtnNewPlan,
                                                            BitBtnEditItem, BitBtnPrintLedger})
        buttons->addWidget(widget);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PanelLedgerDates);
    layout->addWidget(DBGridLedger, 3);
    layout->addWidget(DBGridInvoice, 3);
    layout->addLayout(switches);
    layout->addWidget(new QLabel(QStringLiteral("* Notes:"), this));
    layout->addWidget(DBMemoLedgerNotes, 1);
    layout->addLayout(buttons);
    for (TDBGrid *grid : {DBGridLedger, DBGridInvoice})
        grid->viewport()->installEventFilter(this);

    // Both edits share one handler, which reads both dates. Text set by the calendar or the day
    // buttons arrives here as well, because textChanged also fires for changes made in code.
    connect(MaskEditLedgerDate1, &QLineEdit::textChanged, this,
            &TLedgerView::MaskEditLedgerDate1Change);
    connect(MaskEditLedgerDate2, &QLineEdit::textChanged, this,
            &TLedgerView::MaskEditLedgerDate1Change);
    // Starts the calendar from the date in the edit. Text that is no date raises EConvertError,
    // and the calendar is then started from a blank date instead of failing.
    const auto pick = [](TMaskEdit *edit) {
        QString text = DateEditText(edit);
        try {
            PickDate(text);
        } catch (const EConvertError &) {
            text = BlankDate;
            PickDate(text);
        }
        edit->setText(text);
    };
    connect(SpeedButtonLedgerDate1, &QToolButton::clicked, this,
            [this, pick] { pick(MaskEditLedgerDate1); });
    connect(SpeedButtonLedgerDate2, &QToolButton::clicked, this,
            [this, pick] { pick(MaskEditLedgerDate2); });
    const auto step = [](TMaskEdit *edit, bool forward) {
        forward ? DateEditNextDay(edit) : DateEditPrevDay(edit);
    };
    connect(SpinButtonLedgerDate1Up, &QToolButton::clicked, this,
            [this, step] { step(MaskEditLedgerDate1, true); });
    connect(SpinButtonLedgerDate1Down, &QToolButton::clicked, this,
            [this, step] { step(MaskEditLedgerDate1, false); });
    connect(SpinButtonLedgerDate2Up, &QToolButton::clicked, this,
            [this, step] { step(MaskEditLedgerDate2, true); });
    connect(SpinButtonLedgerDate2Down, &QToolButton::clicked, this,
            [this, step] { step(MaskEditLedgerDate2, false); });
    // These are connected to clicked, which setChecked does not emit. Code that sets a box, such
    // as SetOptions or ApplyEstimatesSwitch, must therefore bring about the effects itself.
    connect(CheckBoxPayments, &QCheckBox::clicked, this, &TLedgerView::CheckBoxPaymentsClick);
    connect(CheckBoxUnpaid, &QCheckBox::clicked, this, &TLedgerView::CheckBoxUnpaidClick);
    connect(CheckBoxFamily, &QCheckBox::clicked, this, &TLedgerView::CheckBoxFamilyClick);
    connect(CheckBoxSummary, &QCheckBox::clicked, this, &TLedgerView::CheckBoxSummaryClick);
    connect(CheckBoxEstimates, &QCheckBox::clicked, this, &TLedgerView::CheckBoxEstimatesClick);
    connect(BitBtnNewBill, &QPushButton::clicked, this, &TLedgerView::BitBtnNewBillClick);
    connect(BitBtnNewPlan, &QPushButton::clicked, this, &TLedgerView::BitBtnNewPlanClick);
    connect(BitBtnEditItem, &QPushButton::clicked, this, &TLedgerView::BitBtnEditItemClick);
    connect(BitBtnPrintLedger, &QPushButton::clicked, this,
            &TLedgerView::BitBtnPrintLedgerClick);
    // The selection models exist because Grid has set the models already. Giving a grid another
    // model would replace its selection model and lose this connection.
    connect(DBGridLedger->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TLedgerView::ShowNotes);
    connect(DBGridInvoice->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TLedgerView::ShowNotes);
    ShowEstimateColumns(false);
}

TLedgerView::~TLedgerView()
{
    // Runs before the base class deletes the child tables, so the ledger goes while the tables it
    // was given still exist.
    delete Ledger;
}

void TLedgerView::ShowError(const QString &message)
{
    TranslatedMessageDlg(message, mtError, mbOK);
}

// Only the pointer is kept, and the table is not deleted here. Field reads the row it stands on at
// each call, so a move to another patient counts from the next refresh.
void TLedgerView::SetPatient(TTable *patient)
{
    m_patient = patient;
}

// Gives an empty text for no table, a closed table or no record, so callers need no test of their
// own.
QString TLedgerView::Field(const char *name) const
{
    if (!m_patient || !m_patient->Active() || !m_patient->HasRecord())
        return {};
    return m_patient->FieldByName(QLatin1String(name)).AsString().trimmed();
}

TLedgerOptions TLedgerView::Options() const
{
    TLedgerOptions options;
    options.Summary = CheckBoxSummary->isChecked();
    options.PaymentsOnly = CheckBoxPayments->isChecked();
    options.UnpaidBills = CheckBoxUnpaid->isChecked();
    options.Family = CheckBoxFamily->isChecked();
    options.Estimates = CheckBoxEstimates->isChecked();
    return options;
}

// A disabled box keeps its state and its option is passed over. When both Estimates and
// PaymentsOnly come in as true, ApplyEstimatesSwitch takes the payments check away again.
void TLedgerView::SetOptions(const TLedgerOptions &options)
{
    m_loading = true;
    if (CheckBoxSummary->isEnabled())
        CheckBoxSummary->setChecked(options.Summary);
    if (CheckBoxPayments->isEnabled())
        CheckBoxPayments->setChecked(options.PaymentsOnly);
    if (CheckBoxUnpaid->isEnabled())
        CheckBoxUnpaid->setChecked(options.UnpaidBills);
    if (CheckBoxFamily->isEnabled())
        CheckBoxFamily->setChecked(options.Family);
    if (CheckBoxEstimates->isEnabled())
        CheckBoxEstimates->setChecked(options.Estimates);
    m_loading = false;
    // setChecked ran no click handler, so the layout is brought into line here. m_loading must be
    // false by now, or CheckBoxSummaryClick would return without doing anything.
    CheckBoxSummaryClick();
    ApplyEstimatesSwitch();
    // A hidden ledger is read when it is shown (OpenTab), not now and again then.
    if (isVisible() && FileForm) {
        MaskEditLedgerDate1Change();
        FocusVisibleGrid();
    }
}

// Binds again only when TableTran is closed or the estimates switch differs from the state it was
// bound for, so an ordinary refresh keeps the open tables.
void TLedgerView::BindTables()
{
    const bool estimates = CheckBoxEstimates->isChecked();
    if (TableTran->Active() && m_boundEstimates == estimates)
        return;
    // The grids are emptied first, so rows of the former tables do not stay on view when binding
    // fails. The new state is noted only after binding has succeeded.
    DSLedger->Clear();
    DSInvoice->Clear();
    Ledger->BindTables(estimates);
    m_boundEstimates = estimates;
}

void TLedgerView::ShowEstimateColumns(bool on)
{
    DBGridLedger->setColumnHidden(DSLedger->ColumnOf(QStringLiteral("EST_DONE")), !on);
    DBGridLedger->setColumnHidden(DSLedger->ColumnOf(QStringLiteral("EST_BILLED")), !on);
}

// Asks the ledger object and not the grid models for lines, so it has to follow each open or
// refresh of the ledger.
void TLedgerView::UpdateEditItem()
{
    // Editing an item needs its own right as well as a line to edit.
    BitBtnEditItem->setEnabled(Ledger->HasLines()
                               && (m_mode == TMode::Window || HasClearance(EditItemFeature)));
}

// Fills both models, whichever grid is on view; that is why the summary switch can swap the grids
// without reading anything.
void TLedgerView::Reload()
{
    DSLedger->Load(*TableTran);
    DSInvoice->Load(*TableInvoice);
    SelectLast(DBGridLedger, DSLedger);
    SelectLast(DBGridInvoice, DSInvoice);
    // Needed for empty grids: nothing is selected there, no row change is signalled, and the memo
    // would keep the notes of the rows shown before.
    ShowNotes();
}

// Starts the view afresh for the current patient, with both dates blank and the switches as they
// stand.
void TLedgerView::OpenTab()
{
    ShowEstimateColumns(false);
    {
        // Without the blockers each changed text would run MaskEditLedgerDate1Change and read the
        // ledger an extra time before the real opening below.
        const QSignalBlocker block1(MaskEditLedgerDate1);
        const QSignalBlocker block2(MaskEditLedgerDate2);
        MaskEditLedgerDate1->setText(BlankDate);
        MaskEditLedgerDate2->setText(BlankDate);
    }
    try {
        // The order matters: the tables are bound first, then patient, options and dates are
        // stored, because OpenPatientOnly takes no arguments and has only the ledger's own fields
        // to go by. The models are loaded last.
        BindTables();
        Ledger->PatientCode = Field("CODE");
        Ledger->Client = Field("CLIENT");
        Ledger->Options = Options();
        Ledger->FromText = BlankDate;
        Ledger->ToText = BlankDate;
        Ledger->OpenPatientOnly();
        UpdateEditItem();
        Reload();
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    FocusVisibleGrid();
}

// The common refresh of the view: besides both date edits, the family and estimates switches and
// SetOptions use it. It hands over patient, options and dates anew each time, so a changed patient
// row is picked up as well.
void TLedgerView::MaskEditLedgerDate1Change()
{
    if (m_loading)
        return;
    try {
        BindTables();
        Ledger->PatientCode = Field("CODE");
        Ledger->Client = Field("CLIENT");
        Ledger->Options = Options();
        Ledger->FromText = DateEditText(MaskEditLedgerDate1);
        Ledger->ToText = DateEditText(MaskEditLedgerDate2);
        Ledger->Refresh();
        UpdateEditItem();
        Reload();
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
}

void TLedgerView::FocusVisibleGrid()
{
    // A hidden view does not take the focus. Of the two grids, CheckBoxSummaryClick keeps just one
    // on view, and that one gets it.
    if (!isVisible())
        return;
    if (DBGridLedger->isVisible())
        DBGridLedger->setFocus();
    else if (DBGridInvoice->isVisible())
        DBGridInvoice->setFocus();
}

// Without a current row the index gives -1, for which RowValue returns an empty value, so the memo
// is cleared. For bills, notes appear in Tab mode only; the window leaves the memo empty.
void TLedgerView::ShowNotes()
{
    if (CheckBoxSummary->isChecked()) {
        const int row = DBGridInvoice->currentIndex().row();
        DBMemoLedgerNotes->setPlainText(
            m_mode == TMode::Tab ? DSInvoice->RowValue(row, QStringLiteral("NOTES")).toString()
                                 : QString());
    } else {
        const int row = DBGridLedger->currentIndex().row();
        DBMemoLedgerNotes->setPlainText(DSLedger->RowValue(row, QStringLiteral("NOTES")).toString());
    }
}

void TLedgerView::CheckBoxPaymentsClick()
{
    if (m_loading)
        return;
    // Stored before the load, since no Refresh runs in between to pass the new option on. Only the
    // lines are read again, and the bill grid keeps its rows.
    Ledger->Options = Options();
    try {
        DSLedger->Load(*TableTran);
        SelectLast(DBGridLedger, DSLedger);
        ShowNotes();
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    FocusVisibleGrid();
}

void TLedgerView::CheckBoxUnpaidClick()
{
    if (m_loading)
        return;
    Ledger->Options = Options();
    try {
        // Unlike the payments switch, this one reads lines and bills again.
        Reload();
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    FocusVisibleGrid();
}

void TLedgerView::CheckBoxFamilyClick()
{
    if (m_loading)
        return;
    // This switch goes through the full refresh, while the payments and unpaid switches only read
    // the rows again.
    MaskEditLedgerDate1Change();
    FocusVisibleGrid();
}

// Swaps the grids and hides the date panel for the summary. No table is read, and the notes are
// shown again because they now belong to the other grid's current row.
void TLedgerView::CheckBoxSummaryClick()
{
    if (m_loading)
        return;
    const bool summary = CheckBoxSummary->isChecked();
    DBGridInvoice->setVisible(summary);
    DBGridLedger->setVisible(!summary);
    PanelLedgerDates->setVisible(!summary);
    // Payments Only is usable just for the lines and without estimates. ApplyEstimatesSwitch
    // applies the same rule, so a change to one has to be made in both.
    CheckBoxPayments->setEnabled(!summary && !CheckBoxEstimates->isChecked());
    SizeLedgerColumns();
    ShowNotes();
}

void TLedgerView::SizeLedgerColumns()
{
    // In Tab mode the columns keep the widths they have.
    if (m_mode != TMode::Window)
        return;
    // Sets aside room for a scroll bar, so that the shares still fit when one appears.
    const int width = DBGridLedger->viewport()->width()
                      - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QHash<QString, int> widths =
        LedgerColumnWidths(width, CheckBoxEstimates->isChecked());
    for (auto it = widths.cbegin(); it != widths.cend(); ++it) {
        const int column = DSLedger->ColumnOf(it.key());
        if (column >= 0)
            DBGridLedger->setColumnWidth(column, std::max(it.value(), 0));
    }
    // The bill grid's columns share its width equally.
    if (DBGridInvoice->model() && DBGridInvoice->model()->columnCount() > 0)
        SizeGridColumns(*DBGridInvoice, 1, 1.0);
    // Comes after the shares are set, which would otherwise undo the widening.
    WidenColumnsToTitles(*DBGridLedger);
    WidenColumnsToTitles(*DBGridInvoice);
}

bool TLedgerView::eventFilter(QObject *watched, QEvent *event)
{
    // The columns share the width the grids show, known only once their own viewports have
    // taken their size: on the first show that comes after this view's resize.
    if (event->type() == QEvent::Resize
        && (watched == DBGridLedger->viewport() || watched == DBGridInvoice->viewport()))
        SizeLedgerColumns();
    // The event is passed on, so the viewport still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// Makes the other controls agree with the estimates box but reads nothing. Unchecking Payments
// Only in code runs no click handler; the next refresh takes the cleared option along.
void TLedgerView::ApplyEstimatesSwitch()
{
    const bool estimates = CheckBoxEstimates->isChecked();
    if (estimates)
        CheckBoxPayments->setChecked(false);
    CheckBoxPayments->setEnabled(!estimates && !CheckBoxSummary->isChecked());
    ShowEstimateColumns(estimates);
    SizeLedgerColumns();
}

void TLedgerView::CheckBoxEstimatesClick()
{
    if (m_loading)
        return;
    ApplyEstimatesSwitch();
    // Without FileForm only the layout follows the switch, and the ledger is not read.
    if (!FileForm)
        return;
    MaskEditLedgerDate1Change();
    FocusVisibleGrid();
}

// Checks the right first, then has the patient posted, and builds the request only after that, so
// the code in it comes from the row as posted. A PostPatient that returns false stops the opening;
// an unset one is passed over.
void TLedgerView::OpenBill(bool newBill, bool estimate)
{
    if (!CheckClearance(NewBillFeature))
        return;
    if (PostPatient && !PostPatient())
        return;
    TBillRequest request;
    request.PatientCode = Field("CODE");
    request.CallerDataSet = m_patient;
    if (newBill) {
        // Only EstimateMode tells a new plan from a new bill; both are dated today.
        request.EstimateMode = estimate;
        request.DateText = DateToShortText(Today());
    } else {
        request.EstimateMode = CheckBoxEstimates->isChecked();
        request.OpenExisting = true;
        if (!CheckBoxSummary->isChecked()) {
            // A grid without a current row gives -1, and no window is opened.
            const int row = DBGridLedger->currentIndex().row();
            if (row < 0)
                return;
            request.OpenBillNo = DSLedger->RowValue(row, QStringLiteral("INVOICE"))
                                     .value<TDecimal>().ToInteger();
            // The record number takes the billing window to the chosen line. A line with TAXFLAG
            // "Y" passes none, so the request names only its bill.
            if (DSLedger->RowValue(row, QStringLiteral("TAXFLAG")).toString() != u"Y")
                request.LocateRecNo = DSLedger->RecnoOfRow(row);
        } else {
            // A row here is a whole bill, so its number is enough and no line is named.
            const int row = DBGridInvoice->currentIndex().row();
            if (row < 0)
                return;
            request.OpenBillNo = DSInvoice->RowValue(row, QStringLiteral("INVOICE"))
                                     .value<TDecimal>().ToInteger();
        }
    }
    // With no callback set, the request is dropped without a message.
    if (OpenBillingWindow)
        OpenBillingWindow(request);
}

void TLedgerView::BitBtnNewBillClick()
{
    OpenBill(true, false);
}

// A plan is opened as a new bill in estimate mode.
void TLedgerView::BitBtnNewPlanClick()
{
    OpenBill(true, true);
}

void TLedgerView::BitBtnEditItemClick()
{
    OpenBill(false, CheckBoxEstimates->isChecked());
}

void TLedgerView::BitBtnPrintLedgerClick()
{
    // The braces fill the argument by position: client first, then patient code.
    if (OpenLedgerPrint)
        OpenLedgerPrint({Field("CLIENT"), Field("CODE")});
}
