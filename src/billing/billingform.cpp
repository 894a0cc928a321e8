/*
 * Runs the bill entry window, which is either in its header state, where patient, bill number,
 * date and provider are typed, or in its line state with m_billOpen set. FormSetup comes first,
 * because it binds and opens the tables that EstimateMode calls for. DBGrid1Enter then leads
 * through SetData and OpenBill to m_posting, which opens the bill, and BitBtnNewClick finishes it
 * and returns to the header. Window, grid model and posting rules share the same tables, and the
 * rules run from the tables' hooks. A step that cannot go on throws EAbort, which ends the user's
 * action quietly.
 */
#include "billing/billingform.h"

#include "billing/coderules.h"
#include "billing/copayposting.h"
#include "billing/invoicelist.h"
#include "billing/linegrid.h"
#include "billing/tablefields.h"
#include "billing/trandetailform.h"
#include "data/accessrights.h"
#include "data/engine/errors.h"
#include "data/engine/query.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/optionset.h"
#include "data/tableservices.h"
#include "data/engine/database.h"
#include "data/views/fieldbinder.h"
#include "data/views/tablemodel.h"
#include "framework/autofill.h"
#include "framework/dateroutines.h"
#include "framework/datagrid.h"
#include "framework/dbgrid.h"
#include "framework/formglobals.h"
#include "framework/converterror.h"
#include "framework/formregistry.h"
#include "framework/freshwindow.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/moneytext.h"
#include "framework/tableviews.h"
#include "framework/textroutines.h"
#include "framework/windowplacement.h"
#include "patients/alertform.h"
#include "patients/patientlist.h"
#include "shell/employeelist.h"
#include "shell/standingforms.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QToolButton>
#include <QVBoxLayout>

// The destructor resets this only when it points to the form being destroyed, so another instance
// can go without unsetting it.
TBillingForm *BillingForm = nullptr;

using billing::Editing;
using billing::Field;
using billing::Text;

namespace {

// Position of "Show Bill Detail" in the employee's option string.
constexpr int ShowBillDetailOption = 14;

// Indexed by grid column, so the order must follow the model's columns, and there must be a title
// for each column up to linegrid::Billed, because the constructor's loop reads that far.
const char *const LineTitles[] = {
    "Start Date", "End Date", "Done", "Item", "Provider", "Billing Code", "Tooth", "Surface",
    "M1", "M2", "M3", "M4", "POS", "Diagnosis", "Amount", "Units", "Extended", "Item Balance",
    "Billed"};

QPushButton *Button(const char *name, const char *caption, QWidget *parent)
{
    auto *button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

TMaskEdit *Edit(const char *name, QWidget *parent)
{
    auto *edit = new TMaskEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QLabel *Label(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// The table has no database yet. BindTables gives it its settings and opens it; until then code
// that may run early has to test Active().
TTable *OwnTable(const char *name, QObject *parent)
{
    auto *table = new TTable(nullptr, parent);
    table->setObjectName(QLatin1String(name));
    return table;
}

} // namespace

TBillingForm::TBillingForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("BillingForm"));
    setWindowTitle(TranslateText(QStringLiteral("Transaction Entry")));

    TableInvoice = OwnTable("TableInvoice", this);
    TableTran = OwnTable("TableTran", this);
    TableTran1 = OwnTable("TableTran1", this);
    TablePatient = OwnTable("TablePatient", this);
    TableClient = OwnTable("TableClient", this);
    TableRecall = OwnTable("TableRecall", this);
    TableCode = OwnTable("TableCode", this);
    TableLocks = OwnTable("TableLocks", this);
    TableInvoiceLookup = OwnTable("TableInvoiceLookup", this);
    TableTran2 = OwnTable("TableTran2", this);

    auto *layout = new QVBoxLayout(this);
    auto *header = new QGridLayout;
    layout->addLayout(header);

    header->addWidget(new QLabel(TranslateText(QStringLiteral("Patient")), this), 0, 0);
    MaskEditPatient = Edit("MaskEditPatient", this);
    MaskEditPatient->setMaxLength(10);
    header->addWidget(MaskEditPatient, 0, 1);
    LabelPatientName = Label("LabelPatientName", this);
    // The label takes the same cell as the edit. ShowState shows one and hides the other, and the
    // bill number, date and provider are built the same way.
    header->addWidget(LabelPatientName, 0, 1);
    SpeedButtonPatient = Button("SpeedButtonPatient", "...", this);
    SpeedButtonPatient->setToolTip(TranslateText(QStringLiteral("List all patients [F5]")));
    header->addWidget(SpeedButtonPatient, 0, 2);

    LabelBillNo = new QLabel(TranslateText(QStringLiteral("Bill No.")), this);
    LabelBillNo->setObjectName(QStringLiteral("LabelBillNo"));
    header->addWidget(LabelBillNo, 0, 3);
    MaskEditBill = Edit("MaskEditBill", this);
    header->addWidget(MaskEditBill, 0, 4);
    LabelBillNumber = Label("LabelBillNumber", this);
    header->addWidget(LabelBillNumber, 0, 4);
    SpeedButtonBill = Button("SpeedButtonBill", "...", this);
    header->addWidget(SpeedButtonBill, 0, 5);

    LabelDate = new QLabel(TranslateText(QStringLiteral("Date")), this);
    LabelDate->setObjectName(QStringLiteral("LabelDate"));
    header->addWidget(LabelDate, 1, 0);
    MaskEditDate = Edit("MaskEditDate", this);
    MaskEditDate->SetEditMask(DateEditMask);
    AttachDateEditKeys(MaskEditDate);
    header->addWidget(MaskEditDate, 1, 1);
    LabelBillDate = Label("LabelBillDate", this);
    header->addWidget(LabelBillDate, 1, 1);
    SpeedButtonDate = new QToolButton(this);
    SpeedButtonDate->setObjectName(QStringLiteral("SpeedButtonDate"));
    SpeedButtonDate->setToolTip(TranslateText(QStringLiteral("Select date [F5]")));
    header->addWidget(SpeedButtonDate, 1, 2);
    const QString spinHint =
        TranslateText(QStringLiteral("Select next/previous date [Shift-Up/Shift-Down]"));
    SpinButtonDateUp = new QToolButton(this);
    SpinButtonDateUp->setObjectName(QStringLiteral("SpinButtonDateUp"));
    SpinButtonDateUp->setArrowType(Qt::UpArrow);
    SpinButtonDateUp->setToolTip(spinHint);
    SpinButtonDateDown = new QToolButton(this);
    SpinButtonDateDown->setObjectName(QStringLiteral("SpinButtonDateDown"));
    SpinButtonDateDown->setArrowType(Qt::DownArrow);
    SpinButtonDateDown->setToolTip(spinHint);
    auto *spin = new QVBoxLayout;
    spin->setSpacing(0);
    spin->addWidget(SpinButtonDateUp);
    spin->addWidget(SpinButtonDateDown);
    header->addLayout(spin, 1, 3);

    header->addWidget(new QLabel(TranslateText(QStringLiteral("Provider")), this), 1, 4);
    MaskEditProvider = Edit("MaskEditProvider", this);
    MaskEditProvider->setMaxLength(10);
    header->addWidget(MaskEditProvider, 1, 5);
    LabelProviderName = Label("LabelProviderName", this);
    header->addWidget(LabelProviderName, 1, 5);
    SpeedButtonProvider = Button("SpeedButtonProvider", "...", this);
    SpeedButtonProvider->setToolTip(TranslateText(QStringLiteral("List all providers [F5]")));
    header->addWidget(SpeedButtonProvider, 1, 6);

    auto *boxes = new QHBoxLayout;
    layout->addLayout(boxes);
    GroupBoxBillTo = new QGroupBox(TranslateText(QStringLiteral("Bill To")), this);
    GroupBoxBillTo->setObjectName(QStringLiteral("GroupBoxBillTo"));
    auto *billTo = new QVBoxLayout(GroupBoxBillTo);
    LabelBillPatient = Label("LabelBillPatient", GroupBoxBillTo);
    billTo->addWidget(LabelBillPatient);
    for (int level = 0; level < 3; ++level) {
        // Names the labels LabelIns1 to LabelIns3 for levels 0 to 2. The temporary byte array
        // behind constData() lives until the end of the statement, by which time Label has used
        // it.
        LabelIns[level] = Label(QStringLiteral("LabelIns%1").arg(level + 1).toLatin1().constData(),
                                GroupBoxBillTo);
        billTo->addWidget(LabelIns[level]);
    }
    boxes->addWidget(GroupBoxBillTo);
    GroupBoxDiagnosis = new QGroupBox(TranslateText(QStringLiteral("Diagnosis")), this);
    GroupBoxDiagnosis->setObjectName(QStringLiteral("GroupBoxDiagnosis"));
    auto *diagnoses = new QVBoxLayout(GroupBoxDiagnosis);
    for (int n = 0; n < 4; ++n) {
        LabelDiag[n] = Label(QStringLiteral("LabelDiag%1").arg(n + 1).toLatin1().constData(),
                             GroupBoxDiagnosis);
        LabelDiag[n]->setText(QStringLiteral("%1.").arg(n + 1));
        diagnoses->addWidget(LabelDiag[n]);
    }
    boxes->addWidget(GroupBoxDiagnosis);

    DBGrid1 = new TDataGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // A line is one line: a value too wide for its column is cut, never broken in two.
    DBGrid1->setWordWrap(false);
    // The grid model, the DSLine binder further down and the posting rules all work on TableTran,
    // so moving its cursor changes the current line for all of them.
    DSTran = new TLineGridModel(TableTran, this);
    for (int column = 0; column <= linegrid::Billed; ++column)
        DSTran->SetColumnTitle(column, TranslateText(QLatin1String(LineTitles[column])));
    DBGrid1->setModel(DSTran);
    auto *delegate = new TLineGridDelegate(DBGrid1);
    delegate->OnTyping = [this](QLineEdit *editor, int column, const QString &text) {
        Guarded([&] { GridTyping(editor, column, text); });
    };
    DBGrid1->setItemDelegate(delegate);
    DSTran->BeforeEdit = [this] {
        // A line with nothing posted yet is a new line.
        if (!TableTran->HasRecord() || Field(*TableTran, "EXTENDED").IsNull())
            TableTran->Append();
        else
            TableTran->Edit();
    };
    // These are Amount, Extended and Item Balance, counted from 0 in LineTitles. A column put in
    // before them moves these numbers.
    for (int column : {14, 16, 17})
        DBGrid1->SetColumnCurrency(column, true);
    // The notes are shown by MemoNotes instead, which DSLine binds to the NOTES field of the
    // current line.
    DBGrid1->setColumnHidden(linegrid::Notes, true);
    layout->addWidget(DBGrid1, 1);
    // The grid posts a line as it is left, appends on Down past the last and cancels on Esc;
    // the rules of a line and the window's own steps come in through its hooks.
    DBGrid1->OnColExit = [this](int column) { Guarded([&] { DBGrid1ColExit(column); }); };
    DBGrid1->AfterScroll = [this] { Guarded([this] { DBGrid1AfterScroll(); }); };
    DBGrid1->OnPostRow = [this] {
        // Guarded swallows the exceptions it knows, so posted has to start as false: a PostLine
        // that throws is then reported to the grid as a line not posted.
        bool posted = false;
        Guarded([&] { posted = PostLine(); });
        return posted;
    };
    // A new line without a code is one nobody typed into, as the line check has it.
    DBGrid1->IsNewRowBlank = [this] { return Text(*TableTran, "CODE").isEmpty(); };

    auto *notes = new QHBoxLayout;
    layout->addLayout(notes);
    MemoNotes = new QPlainTextEdit(this);
    MemoNotes->setObjectName(QStringLiteral("MemoNotes"));
    MemoNotes->setMaximumHeight(60);
    MemoNotes->setContextMenuPolicy(Qt::ActionsContextMenu);
    MenuSpell = new QAction(TranslateText(QStringLiteral("&Spell")), MemoNotes);
    MenuSpell->setObjectName(QStringLiteral("MenuSpell"));
    MemoNotes->addAction(MenuSpell);
    notes->addWidget(MemoNotes, 1);
    SpeedButtonDictation = new QToolButton(this);
    SpeedButtonDictation->setObjectName(QStringLiteral("SpeedButtonDictation"));
    SpeedButtonDictation->setToolTip(TranslateText(QStringLiteral("Voice Dictation")));
    notes->addWidget(SpeedButtonDictation);
    DSLine = new TFieldBinder(TableTran, this);
    DSLine->Bind(MemoNotes, QStringLiteral("NOTES"));

    auto *totals = new QGridLayout;
    layout->addLayout(totals);
    // Caption and value take two grid columns together, so logical column 1 fills the layout's
    // columns 2 and 3.
    const auto total = [&](const char *name, const char *caption, int row, int column) {
        totals->addWidget(new QLabel(TranslateText(QLatin1String(caption)), this), row,
                          column * 2);
        QLabel *value = Label(name, this);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        totals->addWidget(value, row, column * 2 + 1);
        return value;
    };
    LabelTax = total("LabelTax", "Tax:", 0, 0);
    LabelPatientResp = total("LabelPatientResp", "Patient Resp.", 0, 1);
    LabelInsuranceResp = total("LabelInsuranceResp", "Insurance Resp.", 0, 2);
    LabelBillBalance = total("LabelBillBalance", "Bill Balance", 1, 0);
    LabelPatientBalance = total("LabelPatientBalance", "Patient Balance", 1, 1);
    LabelFamilyBalance = total("LabelFamilyBalance", "Family Balance", 1, 2);

    BuildBillOptionsPanel(this);
    layout->addWidget(PanelBillOptions);
    // Entering the bill options panel opens the bill as entering the grid does.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!m_billOpen && now && PanelBillOptions->isAncestorOf(now))
            DBGrid1Enter();
    });

    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    BitBtnNew = Button("BitBtnNew", "&New", this);
    BitBtnBilling = Button("BitBtnBilling", "&Billing...", this);
    BitBtnNotes = Button("BitBtnNotes", "Not&es", this);
    BitBtnDelete = Button("BitBtnDelete", "&Delete...", this);
    BitBtnPrint = Button("BitBtnPrint", "&Print...", this);
    BitBtnRecall = Button("BitBtnRecall", "Pay &Item", this);
    BitBtnVisit = Button("BitBtnVisit", "&Visit...", this);
    BitBtnDetail = Button("BitBtnDetail", "&Line Detail...", this);
    BitBtnClose = Button("BitBtnClose", "&Close", this);
    BitBtnHelp = Button("BitBtnHelp", "&Help", this);
    ConnectHelpButton(BitBtnHelp);
    for (QPushButton *button : {BitBtnNew, BitBtnBilling, BitBtnNotes, BitBtnDelete, BitBtnPrint,
                                BitBtnRecall, BitBtnVisit, BitBtnDetail, BitBtnClose, BitBtnHelp})
        buttons->addWidget(button);
    CheckBoxShowItems = new QCheckBox(TranslateText(QStringLiteral("&Show Item Balances")), this);
    CheckBoxShowItems->setObjectName(QStringLiteral("CheckBoxShowItems"));
    CheckBoxShowDetail = new QCheckBox(TranslateText(QStringLiteral("Show Bill Detail")), this);
    CheckBoxShowDetail->setObjectName(QStringLiteral("CheckBoxShowDetail"));
    buttons->addWidget(CheckBoxShowItems);
    buttons->addWidget(CheckBoxShowDetail);
    StatusBar = Label("StatusBar", this);
    layout->addWidget(StatusBar);

    connect(BitBtnNew, &QPushButton::clicked, this,
            [this] { Guarded([this] { BitBtnNewClick(); }); });
    connect(BitBtnClose, &QPushButton::clicked, this,
            [this] { Guarded([this] { BitBtnCloseClick(); }); });
    connect(SpeedButtonBill, &QPushButton::clicked, this,
            [this] { Guarded([this] { SpeedButtonBillClick(); }); });
    connect(SpeedButtonPatient, &QPushButton::clicked, this,
            [this] { Guarded([this] { SpeedButtonPatientClick(); }); });
    connect(SpeedButtonProvider, &QPushButton::clicked, this,
            [this] { Guarded([this] { SpeedButtonProviderClick(); }); });
    connect(SpeedButtonDate, &QToolButton::clicked, this, [this] {
        Guarded([this] {
            QString text = DateEditText(MaskEditDate);
            PickDate(text);
            MaskEditDate->setText(text);
        });
    });
    connect(SpinButtonDateUp, &QToolButton::clicked, this,
            [this] { Guarded([this] { DateEditNextDay(MaskEditDate); }); });
    connect(SpinButtonDateDown, &QToolButton::clicked, this,
            [this] { Guarded([this] { DateEditPrevDay(MaskEditDate); }); });
    AutoFill = CreateAutoFillPanel(this);
    connect(MaskEditPatient, &QLineEdit::textEdited, this, [this](const QString &text) {
        Guarded([&] {
            AutoFillLookup(MaskEditPatient, PracticeData().Patient, text, afRight, AutoFill);
        });
    });
    connect(MaskEditProvider, &QLineEdit::textEdited, this, [this](const QString &text) {
        Guarded([&] {
            AutoFillLookup(MaskEditProvider, PracticeData().Employee, text, afRight, AutoFill);
        });
    });
    // Turns a member function into a slot that runs inside Guarded. Both this and handler are
    // captured by value, because the slot is called long after the constructor has returned.
    const auto command = [this](void (TBillingForm::*handler)()) {
        return [this, handler] { Guarded([this, handler] { (this->*handler)(); }); };
    };
    connect(BitBtnBilling, &QPushButton::clicked, this, command(&TBillingForm::BitBtnBillingClick));
    connect(BitBtnNotes, &QPushButton::clicked, this, command(&TBillingForm::BitBtnNotesClick));
    connect(BitBtnDelete, &QPushButton::clicked, this, command(&TBillingForm::BitBtnDeleteClick));
    connect(BitBtnPrint, &QPushButton::clicked, this, command(&TBillingForm::BitBtnPrintClick));
    connect(BitBtnRecall, &QPushButton::clicked, this, command(&TBillingForm::BitBtnRecallClick));
    connect(BitBtnVisit, &QPushButton::clicked, this, command(&TBillingForm::BitBtnVisitClick));
    connect(BitBtnDetail, &QPushButton::clicked, this, command(&TBillingForm::BitBtnDetailClick));
    connect(CheckBoxShowItems, &QCheckBox::clicked, this,
            command(&TBillingForm::CheckBoxShowItemsClick));
    connect(CheckBoxShowDetail, &QCheckBox::clicked, this,
            command(&TBillingForm::ShowBillOptions));
    connect(SpeedButtonDictation, &QToolButton::clicked, this,
            command(&TBillingForm::SpeedButtonDictationClick));
    connect(MenuSpell, &QAction::triggered, this, command(&TBillingForm::SpellClick));

    PopupMenuDelete = new QMenu(this);
    PopupMenuDelete->setObjectName(QStringLiteral("PopupMenuDelete"));
    MenuDeleteLine = PopupMenuDelete->addAction(TranslateText(QStringLiteral("Delete &Line")));
    MenuDeleteLine->setObjectName(QStringLiteral("MenuDeleteLine"));
    MenuDeleteBill =
        PopupMenuDelete->addAction(TranslateText(QStringLiteral("Delete Entire &Bill")));
    MenuDeleteBill->setObjectName(QStringLiteral("MenuDeleteBill"));
    connect(MenuDeleteLine, &QAction::triggered, this, command(&TBillingForm::DeleteLineClick));
    connect(MenuDeleteBill, &QAction::triggered, this, command(&TBillingForm::DeleteBillClick));

    PopupMenuPrint = new QMenu(this);
    PopupMenuPrint->setObjectName(QStringLiteral("PopupMenuPrint"));
    MenuPrintInsurance = PopupMenuPrint->addAction(TranslateText(QStringLiteral("Print &Insurance")));
    MenuPrintInsurance->setObjectName(QStringLiteral("MenuPrintInsurance"));
    MenuPrintLedger = PopupMenuPrint->addAction(TranslateText(QStringLiteral("Print &Ledger")));
    MenuPrintLedger->setObjectName(QStringLiteral("MenuPrintLedger"));
    MenuPrintStatement = PopupMenuPrint->addAction(TranslateText(QStringLiteral("Print &Statement")));
    MenuPrintStatement->setObjectName(QStringLiteral("MenuPrintStatement"));
    connect(MenuPrintInsurance, &QAction::triggered, this,
            [this] { Guarded([this] { PrintClick(TBillPrintRequest::Insurance); }); });
    connect(MenuPrintLedger, &QAction::triggered, this,
            [this] { Guarded([this] { PrintClick(TBillPrintRequest::Ledger); }); });
    connect(MenuPrintStatement, &QAction::triggered, this,
            [this] { Guarded([this] { PrintClick(TBillPrintRequest::Statement); }); });

    // The enter and leave steps of these widgets, and the clicks on the two boxes, are handled in
    // eventFilter. A widget that needs such a step has to be watched here as well.
    for (QWidget *watched : {static_cast<QWidget *>(MaskEditPatient),
                             static_cast<QWidget *>(MaskEditBill),
                             static_cast<QWidget *>(MaskEditDate),
                             static_cast<QWidget *>(MaskEditProvider),
                             static_cast<QWidget *>(DBGrid1),
                             static_cast<QWidget *>(MemoNotes),
                             static_cast<QWidget *>(GroupBoxBillTo),
                             static_cast<QWidget *>(GroupBoxDiagnosis)})
        watched->installEventFilter(this);
    for (QLabel *label : GroupBoxBillTo->findChildren<QLabel *>())
        label->installEventFilter(this);
    // The labels are watched one by one so that eventFilter can tell which diagnosis was clicked
    // and start the line detail at that field.
    for (QLabel *label : LabelDiag)
        label->installEventFilter(this);

    TBillTables tables;
    tables.Invoice = TableInvoice;
    tables.Tran = TableTran;
    tables.Patient = TablePatient;
    tables.Recall = TableRecall;
    tables.Code = TableCode;
    tables.InvoiceLookup = TableInvoiceLookup;
    tables.Tran1 = TableTran1;
    tables.Client = TableClient;
    // m_posting works on the form's own tables, so these have to exist first. m_rules and m_ledger
    // are borrowed from it and are not to be used once it is gone.
    m_posting = std::make_unique<TBillPosting>(*this, tables, *TableTran2, *TableLocks);
    m_rules = &m_posting->Rules();
    m_ledger = &m_posting->Ledger();
    // The rule passes the date first while AddCompoundLines takes it last, so the arguments are
    // put in order here.
    m_rules->AddCompoundLines = [this](const QDate &date, const QString &provider,
                                       const QString &patient, const QString &code) {
        AddCompoundLines(provider, patient, code, date);
    };
    m_rules->MoveToColumn = [this](int column) { SetGridColumn(column); };
    m_rules->Tell = [](const QString &message, TMsgDlgType type) {
        TranslatedMessageDlg(message, type, mbOK);
    };
    TableInvoice->OnNewRecord = [this](TTable &t) { m_rules->TableInvoiceNewRecord(t); };
    TableInvoice->BeforePost = [this](TTable &t) { m_rules->TableInvoiceBeforePost(t); };
    // Both line tables follow the same rules, whichever of them a line is written through. Only
    // posts and deletes of TableTran also work out the bill's totals again.
    for (TTable *lines : {TableTran, TableTran2}) {
        lines->OnNewRecord = [this](TTable &t) { m_rules->TableTranNewRecord(t); };
        lines->BeforeEdit = [this](TTable &t) { m_rules->TableTranBeforeEdit(t); };
        lines->BeforePost = [this](TTable &t) { m_rules->TableTranBeforePost(t); };
        lines->BeforeDelete = [this](TTable &t) { m_rules->TableTranBeforeDelete(t); };
    }
    // The rule runs before CalcBillTotals, so the totals are worked out after whatever it has
    // changed.
    TableTran->AfterPost = [this](TTable &t) {
        m_rules->TableTranAfterPost(t);
        CalcBillTotals();
    };
    TableTran2->AfterPost = [this](TTable &t) { m_rules->TableTranAfterPost(t); };
    TableTran->AfterDelete = [this](TTable &) { CalcBillTotals(); };
    TablePatient->BeforePost = [this](TTable &t) { m_rules->TablePatientBeforePost(t); };
    TableRecall->OnNewRecord = [this](TTable &t) { m_rules->TableRecallNewRecord(t); };
    TableRecall->BeforePost = [this](TTable &t) { m_rules->TableRecallBeforePost(t); };

    ShowHeaderState();
}

TBillingForm::~TBillingForm()
{
    if (BillingForm == this)
        BillingForm = nullptr;
    // An exception that left a destructor would end the program, so everything is caught here. The
    // held rows are let go while the tables are still open.
    try {
        ReleaseHeldRows();
        CloseTables();
    } catch (...) {
        // Closing tables of a connection that is gone.
    }
}

// Puts the settings of one opening back to their defaults. A caller that wants a certain bill or
// line sets OpenExisting, OpenBillNo and LocateRecNo after this call and before FormSetup, which
// uses them once and clears them.
void TBillingForm::FormCreate()
{
    ReleaseOnClose = true;
    Unattended = false;
    CoPayBill = false;
    OpenExisting = false;
    OpenBillNo = 0;
    LocateRecNo = 0;
    TEmployeeOptionSet options;
    if (!CurrentEmployee.isEmpty() && options.Load(CurrentEmployee))
        CheckBoxShowDetail->setChecked(options.GetFlag(ShowBillDetailOption));
}

QString TBillingForm::Caption() const
{
    return TranslateText(EstimateMode ? QStringLiteral("Estimate")
                                      : QStringLiteral("Transaction Entry"));
}

// Points the form's tables at either the bill files or the estimate files and opens them.
// TableTran1 and TableTran2 copy their settings from TableTran, so they have to come after it to
// follow the mode. TableInvoiceLookup is bound to the bills in both modes. TableTran1 gets its
// settings here but is not opened.
void TBillingForm::BindTables()
{
    TFileForm &files = PracticeData();
    CloneTableSettings(*TableInvoice, EstimateMode ? *files.Estimate : *files.Invoice);
    CloneTableSettings(*TableTran, EstimateMode ? *files.EstimateDetail : *files.Tran);
    CloneTableSettings(*TableTran1, *TableTran);
    CloneTableSettings(*TableTran2, *TableTran);
    CloneTableSettings(*TablePatient, *files.Patient);
    CloneTableSettings(*TableClient, *files.Patient);
    CloneTableSettings(*TableRecall, *files.Recall);
    CloneTableSettings(*TableCode, *files.Code);
    CloneTableSettings(*TableLocks, *files.MultiUserLocks);
    CloneTableSettings(*TableInvoiceLookup, *files.Invoice);
    // FindKey and SetRange work on the current index. The lookups by bill number, patient code and
    // billing code in this window rely on the indexes chosen here.
    TableInvoice->SetIndexName(QStringLiteral("INVOICE"));
    TableTran->SetIndexName(QStringLiteral("INVOICE"));
    TablePatient->SetIndexName(QStringLiteral("CODE"));
    TableClient->SetIndexName(QStringLiteral("CODE"));
    TableCode->SetIndexName(QStringLiteral("CODE"));
    TableTran2->SetIndexName(QStringLiteral("INVOICE"));
    for (TTable *table : {TableInvoice, TableTran, TablePatient, TableClient, TableRecall,
                          TableCode, TableLocks, TableInvoiceLookup, TableTran2})
        table->Open();
}

void TBillingForm::CloseTables()
{
    // The posting object's cursors are closed before the tables. A record still in edit is
    // cancelled, not posted, so a caller that wants to keep it has to post it first.
    m_posting->CloseCursors();
    for (TTable *table : {TableInvoice, TableTran, TableTran1, TableTran2, TablePatient,
                          TableClient, TableRecall, TableCode, TableLocks, TableInvoiceLookup}) {
        if (Editing(*table))
            table->Cancel();
        table->Close();
    }
}

// Prepares the window for use and may be called again while it is open. Rights and button texts
// are set on each call, but the tables are bound and the header is cleared only when the tables
// are closed. A bill asked for by the caller is opened at the end, once the header is ready.
void TBillingForm::FormSetup()
{
    BitBtnVisit->setText(TranslateText(QStringLiteral("&Visit...")));
    CanEditPosted = HasClearance(14);
    CanDeletePosted = HasClearance(15);
    CanPayItems = HasClearance(13);
    AuditTrailOn = HasClearance(124);
    CheckBoxShowItems->setVisible(!EstimateMode);
    BitBtnRecall->setText(TranslateText(EstimateMode ? QStringLiteral("&Recall")
                                                     : QStringLiteral("Pay &Item")));
    CallerDataSet = nullptr;

    // A window kept open in the other mode (the registered one, taken for estimates while it
    // shows bills) finishes its bill and binds again, so no estimate lands among the bills.
    TFileForm &files = PracticeData();
    // The mode in use is read from the table's name, because the caller has already set
    // EstimateMode to the new one.
    const bool boundToEstimates =
        TableInvoice->TableName().compare(files.Estimate->TableName(), Qt::CaseInsensitive) == 0;
    if (TableInvoice->Active() && boundToEstimates != EstimateMode) {
        // If the tables hold bills and the caller wants estimates, EstimateMode goes back to false
        // while the open bill is finished, then to true, and the closed tables are bound again
        // below. If the bill cannot be finished, the EAbort leaves EstimateMode at the value that
        // still fits the open tables.
        const bool estimates = EstimateMode;
        EstimateMode = boundToEstimates;
        if (m_billOpen)
            BitBtnNewClick();
        EstimateMode = estimates;
        CloseTables();
    }

    if (!TableInvoice->Active()) {
        DiagPointer.clear();
        LineProvider = DefaultProvider;
        VisitNo = 0;
        setWindowTitle(Caption());
        LabelBillNo->setText(TranslateText(EstimateMode ? QStringLiteral("Number")
                                                        : QStringLiteral("Bill No.")));
        SpeedButtonBill->setToolTip(TranslateText(EstimateMode
                                                      ? QStringLiteral("List all estimates [F7]")
                                                      : QStringLiteral("List all bills [F7]")));
        BindTables();
        MaskEditPatient->clear();
        MaskEditBill->clear();
        MaskEditProvider->clear();
        MaskEditDate->setText(DateToShortText(SystemDate.date()));
        // Sized once per opening: a window the user has sized keeps its size between bills.
        if (!Unattended) {
            FitFormToScreen(this);
            LayoutColumns();
        }
    }
    MaskEditPatient->setFocus();
    // Called directly because setFocus sends no FocusIn when the edit has the focus already or the
    // window is not active. Running the step twice gives the same result.
    MaskEditPatientEnter();

    if (OpenExisting && OpenBillNo > 0) {
        // MaskEditBillExit fills in patient, date and provider from the bill, and DBGrid1Enter
        // opens it. The opening can be refused without an exception reaching this point, so
        // m_billOpen is tested before the cursor goes to the wanted line.
        MaskEditBill->setText(QString::number(OpenBillNo));
        MaskEditBillExit();
        DBGrid1Enter();
        if (m_billOpen && LocateRecNo > 0)
            GotoRecordNumber(*TableTran, LocateRecNo);
    }
    // These are cleared only now because MaskEditPatientExit, which runs on the way through
    // MaskEditBillExit, leaves out the alert check while OpenBillNo is set. CoPayOffered likewise
    // holds back the co-pay question until it is cleared here.
    OpenExisting = false;
    OpenBillNo = 0;
    LocateRecNo = 0;
    CoPayOffered = false;
    TTable &firm = *PracticeData().Firm;
    if (!firm.Active())
        firm.Open();
    CheckBoxShowItems->setChecked(Field(firm, "SHOW_ITEMS").AsBoolean());
}

// ---------------------------------------------------------------------------
// Header

void TBillingForm::MaskEditPatientEnter()
{
    setWindowTitle(Caption());
    // No bill number lies between 1 and 0, so this range is empty and the grid shows no lines
    // while the header is being filled in.
    if (TableTran->Active() && !Editing(*TableTran))
        TableTran->SetRange({1}, {0});
    StatusBar->clear();
    LabelDate->setText(TranslateText(QStringLiteral("Date")));
}

// Runs when the patient edit is left, and is also called by OpenBill, MaskEditBillExit and the
// patient list. A code that is not on file is left standing without a message here; SetData
// reports it when the bill is to be opened.
void TBillingForm::MaskEditPatientExit()
{
    AutoFillAccept(MaskEditPatient, AutoFill.PanelAutoFill);
    StatusBar->clear();
    const QString code = MaskEditPatient->text().trimmed();
    if (code.isEmpty() || !TablePatient->Active())
        return;
    if (TablePatient->HasRecord() && !Editing(*TablePatient))
        TablePatient->Refresh();
    if (!TablePatient->FindKey({code}))
        return;
    SetPatientName();
    if (OpenBillNo == 0)
        TAlertForm::CheckRecall(code, QStringLiteral("B"));
    if (Unattended || CoPayOffered)
        return;

    const qint64 copayBill = UnappliedCoPayBill(code);
    if (copayBill == 0)
        return;
    // The co-pay bill is already the one typed in, so there is nothing to ask and only its mark is
    // cleared.
    if (copayBill == MaskEditBill->text().trimmed().toLongLong()) {
        ClearCoPay(copayBill);
        return;
    }
    if (TranslatedMessageDlg(QStringLiteral("This patient has an unappled co-pay. Do you wish "
                                            "to use it at this time?"),
                             mtConfirmation, mbYes | mbNo)
        != mrYes)
        return;
    // MaskEditBillExit takes the date and provider from the co-pay bill, then the grid step opens
    // it. When OpenBill is the caller, m_inSetData is set and the opening already under way goes
    // on with the number placed here; a second one must not start inside it.
    MaskEditBill->setText(QString::number(copayBill));
    ClearCoPay(copayBill);
    MaskEditBillExit();
    if (!m_inSetData)
        DBGrid1Enter();
}

// Takes the co-pay mark off the bill so that it is not offered again. The practice name is part of
// the table's name and cannot be a parameter, so it is joined into the text, while the values are
// bound in the order of the question marks.
void TBillingForm::ClearCoPay(qint64 bill)
{
    TQuery &query = *PracticeData().SQL;
    query.Close();
    query.SetSQL(QStringLiteral("update ") + PracticeName
                 + QStringLiteral("11 set COPAY = ? where INVOICE = ?"));
    query.SetParams({false, bill});
    query.ExecSQL();
}

// Loads date, provider and visit of a bill on file into the header, and the patient too if none
// was typed. An empty edit or a bill table in edit changes nothing. For text such as "12a", or a
// number not on file, the date and provider get the defaults of a new bill instead.
void TBillingForm::MaskEditBillExit()
{
    const QString text = MaskEditBill->text().trimmed();
    MaskEditBill->setText(text);
    if (text.isEmpty() || !TableInvoice->Active() || Editing(*TableInvoice))
        return;
    bool number = false;
    const qint64 bill = text.toLongLong(&number);
    TableInvoice->SetIndexName(QStringLiteral("INVOICE"));
    if (!number || !TableInvoice->FindKey({bill})) {
        MaskEditDateEnter();
        return;
    }
    if (MaskEditPatient->text().trimmed().isEmpty()) {
        // MaskEditPatientExit comes before the date and provider are set because it can switch to
        // the patient's co-pay bill and open it. It can also move TableInvoice, so the typed
        // number is looked up once more before its fields are read.
        MaskEditPatient->setText(Text(*TableInvoice, "PATIENT"));
        MaskEditPatientExit();
        // The patient's co-pay bill may have been taken instead.
        if (m_billOpen || Editing(*TableInvoice) || !TableInvoice->FindKey({bill}))
            return;
    }
    MaskEditDate->setText(DateToShortText(Field(*TableInvoice, "DATE").AsDate()));
    MaskEditProvider->setText(Text(*TableInvoice, "EMPLOYEE"));
    VisitNo = Field(*TableInvoice, "VISIT").AsInteger();
}

// Returns true when the Tab key is used up, which covers both an opened bill and one refused with
// a message. An empty, non-numeric or unknown number gives false, and Tab moves on through the
// header as usual.
bool TBillingForm::OpenTypedBill()
{
    // A bill on file needs nothing more from the header: its patient, date and provider
    // come with it, so the clerk who typed its number sees its lines at once.
    MaskEditBillExit();
    if (!m_billOpen) {
        bool number = false;
        const qint64 bill = MaskEditBill->text().trimmed().toLongLong(&number);
        if (!number || !TableInvoice->Active() || Editing(*TableInvoice)
            || !TableInvoice->FindKey({bill}))
            return false;
        // A refusal has said why and put the focus on the edit at fault.
        DBGrid1Enter();
    }
    if (m_billOpen)
        DBGrid1->setFocus(Qt::TabFocusReason);
    return true;
}

void TBillingForm::SpeedButtonPatientClick()
{
    // The patient of an open bill is not chosen anew here, so the button opens the patient's form
    // instead of the list.
    if (m_billOpen) {
        OpenPatientForm();
        return;
    }
    EnsureRegisteredForm(70);
    if (!PatientList)
        return;
    // A patient added from the list comes back into the edit.
    PatientList->CallBack.SetTarget({}, QString(), ControlRef(MaskEditPatient));
    if (ShowPatientList(PatientList, MaskEditPatient->text().trimmed(), 0) != 13)
        return;
    // The list leaves its choice as the current record of the shared Patient table, so the code is
    // read from there. The exit step is called by hand because setting the text does not run it.
    MaskEditPatient->setText(Text(*PracticeData().Patient, "CODE"));
    MaskEditPatientExit();
    MaskEditBill->setFocus();
}

void TBillingForm::SpeedButtonProviderClick()
{
    auto list = FreshLocalisedWindow<TEmployeeList>();
    list->FindText = MaskEditProvider->text().trimmed();
    const int result = list->ShowModal();
    // The choice is copied before Reset lets go of the list window that holds it.
    const QString picked = list->PickedCode.trimmed();
    list.Reset();
    if (result == TEmployeeList::ResultPicked)
        MaskEditProvider->setText(picked);
}

// Runs a user action and turns its exceptions into messages, because they must not travel through
// Qt's event handling. EAbort means a quiet stop, so it shows nothing; the code that raises it
// gives the reason first where there is one to give. Exceptions of types not named here still pass
// through.
void TBillingForm::Guarded(const std::function<void()> &work)
{
    try {
        work();
    } catch (const EAbort &) {
    } catch (const EConvertError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// Fills in only what is missing: a date that cannot be read becomes the system date, and an empty
// provider becomes the patient's own. A valid date or a provider already typed is kept.
void TBillingForm::MaskEditDateEnter()
{
    if (!IsValidDateText(DateEditText(MaskEditDate)))
        MaskEditDate->setText(DateToShortText(SystemDate.date()));
    if (MaskEditProvider->text().trimmed().isEmpty() && TablePatient->Active()
        && TablePatient->FindKey({MaskEditPatient->text().trimmed()}))
        MaskEditProvider->setText(Text(*TablePatient, "PROVIDER"));
}

void TBillingForm::SpeedButtonBillClick()
{
    // Remembers where the clerk came from. From an open bill the chosen one is opened at once,
    // while from the header it is only loaded, so that its date and provider can still be looked
    // at.
    const bool wasOpen = m_billOpen;
    if (m_billOpen)
        BitBtnNewClick();
    // Finishing an estimate can open a new bill from its completed items. That bill stays on the
    // screen and the list is not shown.
    if (m_billOpen)
        return;
    EnsureRegisteredForm(71);
    if (!InvoiceList)
        return;
    InvoiceList->PatientCode = MaskEditPatient->text().trimmed();
    InvoiceList->EstimateMode = EstimateMode;
    InvoiceList->ShowModal();
    if (InvoiceList->ResultCode != 13)
        return;
    MaskEditBill->setText(QString::number(InvoiceList->InvoiceNumber));
    MaskEditBillExit();
    if (wasOpen)
        DBGrid1Enter();
    else
        MaskEditDateEnter();
}

void TBillingForm::SetPatientName()
{
    TTable &patient = *TablePatient;
    QString status;
    const TMoney copay = Field(patient, "COPAY").AsMoney();
    // Amounts from FromUnits(-10) to FromUnits(10), both included, count as no co-pay and are not
    // mentioned.
    if (copay > TMoney::FromUnits(10) || copay < TMoney::FromUnits(-10))
        status = TranslateText(QStringLiteral(" (Co-pay per visit: %1)")).arg(MoneyText(copay));
    StatusBar->setText(status);
    setWindowTitle(Caption() + QStringLiteral(" - ")
                   + NameWithCode(Text(patient, "LASTNAME"), Text(patient, "FIRSTNAME"),
                                  Text(patient, "MIDDLE"), Text(patient, "CODE")));
}

void TBillingForm::ShowBillingStatus()
{
    TTable &bill = *TableInvoice;
    const auto yesNo = [](bool on) {
        return TranslateText(on ? QStringLiteral("Yes") : QStringLiteral("No"));
    };
    // The lookups here use tables of their own, so the shared contact and patient files keep their
    // current records.
    TTable contacts(TableInvoice->Database());
    CloneTableSettings(contacts, *PracticeData().Contact);
    contacts.SetIndexName(QStringLiteral("CODE"));
    contacts.Open();
    // Each line names whom it bills, as the companies' do: the patient's share goes to the
    // bill's responsible party (a dependent's parent or guarantor), not to the patient.
    QString partyType = Text(bill, "CLIENTTYPE");
    QString partyCode = Text(bill, "CLIENT");
    // A bill that names no responsible party falls back on the one OpenBill read from the patient.
    // OpenBill therefore sets ResponsibleType and ResponsibleCode before this method is called.
    if (partyCode.isEmpty()) {
        partyType = ResponsibleType;
        partyCode = ResponsibleCode;
    }
    QString partyName;
    TTable patients(TableInvoice->Database());
    CloneTableSettings(patients, *PracticeData().Patient);
    patients.SetIndexName(QStringLiteral("CODE"));
    patients.Open();
    // Type "G" is looked up among the contacts and any other type among the patients. A contact
    // without a personal name is shown by its company, and a party that is not found leaves just
    // the Yes or No.
    TTable &party = partyType == u"G" ? contacts : patients;
    if (!partyCode.isEmpty() && party.FindKey({partyCode})) {
        partyName = (Text(party, "FIRSTNAME") + u' ' + Text(party, "LASTNAME")).trimmed();
        if (partyName.isEmpty() && &party == &contacts)
            partyName = Text(party, "COMPANY");
    }
    const QString billPatient = yesNo(Field(bill, "BILL_PAT").AsBoolean());
    LabelBillPatient->setText(partyName.isEmpty() ? billPatient
                                                  : partyName + QStringLiteral("  ")
                                                        + billPatient);
    // Levels 1 to 3 go to LabelIns[0] to LabelIns[2]. The text starts empty for each level, so a
    // level without a company, or with one not on file, clears what the last bill showed there.
    for (int level = 1; level <= 3; ++level) {
        const QString company =
            Text(bill, QStringLiteral("INS%1_CODE").arg(level).toLatin1().constData());
        QString text;
        if (!company.isEmpty() && contacts.FindKey({company}))
            text = Text(contacts, "COMPANY") + QStringLiteral("  ")
                   + yesNo(Field(bill, QStringLiteral("INS%1_BILL").arg(level).toLatin1().constData())
                               .AsBoolean());
        LabelIns[level - 1]->setText(text);
    }
}

void TBillingForm::ShowDiagnoses()
{
    TTable diagnoses(TableInvoice->Database());
    CloneTableSettings(diagnoses, *PracticeData().Diagnosis);
    diagnoses.SetIndexName(QStringLiteral("CODE"));
    diagnoses.Open();
    for (int n = 1; n <= 4; ++n) {
        const QString code =
            Text(*TableInvoice, QStringLiteral("DIAG%1").arg(n).toLatin1().constData());
        // Without a known code the label keeps its bare number, such as "2.". Code and description
        // are filled in by one arg call, so a "%" followed by a digit in the code is not taken for
        // a placeholder.
        QString text = QStringLiteral("%1.").arg(n);
        if (!code.isEmpty() && diagnoses.FindKey({code}))
            text = QStringLiteral("%1. %2 - %3").arg(n).arg(code, Text(diagnoses, "DESC"));
        LabelDiag[n - 1]->setText(text);
    }
}

// ---------------------------------------------------------------------------
// Bill numbers

bool TBillingForm::LockBillNumber()
{
    // A successful lock stays held when this returns, and UnlockBillNumber gives it back. On
    // refusal the user has already been told, so callers need no message of their own.
    TBillNumberLock &lock = m_posting->NumberLock();
    if (lock.Lock())
        return true;
    TranslatedMessageDlg(lock.Refusal(), mtError, mbOK);
    return false;
}

void TBillingForm::UnlockBillNumber()
{
    m_posting->NumberLock().Unlock();
}

// Takes the number lock and then asks m_posting for the next number. Empty text means failure,
// with any reason already shown. OpenBill recognises it because empty text does not parse as a
// number. The lines are ranged to nothing first, so those of an earlier bill do not stay in the
// grid.
QString TBillingForm::NewBillNumber()
{
    if (!LockBillNumber())
        return {};
    if (!TableTran->IsEmpty() && !Editing(*TableTran))
        TableTran->SetRange({1}, {0});
    QString refusal;
    const std::optional<qint64> next = m_posting->TakeBillNumber(refusal);
    if (!next) {
        if (!refusal.isEmpty())
            TranslatedMessageDlg(refusal, mtError, mbOK);
        return {};
    }
    return QString::number(*next);
}

// ---------------------------------------------------------------------------
// Opening and finishing a bill

void TBillingForm::ReleaseHeldRows()
{
    m_posting->ReleaseHeldRows();
}

// Ends an attempt to open a bill and does not return, since Abort throws. The lock and the held
// rows are released before the message, which waits for the user and would otherwise keep them
// held for that time. billText puts back what stood in the edit, so a number taken during the
// attempt does not remain there.
void TBillingForm::RefuseOpening(const QString &message, QWidget *focus, const QString &billText)
{
    UnlockBillNumber();
    ReleaseHeldRows();
    TranslatedMessageDlg(message, mtError, mbOK);
    if (focus)
        focus->setFocus();
    MaskEditBill->setText(billText);
    Abort();
}

// Opens the bill described by the header, or throws. The typed bill number is kept from the start
// because OpenBill may overwrite the edit. RefuseOpening has let go of the lock and the rows
// before it aborts, so its EAbort is passed on as it is, and other exceptions are cleaned up after
// here.
void TBillingForm::SetData()
{
    if (m_billOpen)
        return;
    const QString oldBill = MaskEditBill->text();
    TTable &patient = *TablePatient;
    const QString patientCode = MaskEditPatient->text().trimmed();
    if (patientCode.isEmpty() || !patient.FindKey({patientCode})) {
        UnlockBillNumber();
        TranslatedMessageDlg(QStringLiteral("Invalid patient entered."), mtError, mbOK);
        MaskEditPatient->setFocus();
        Abort();
    }
    try {
        OpenBill(patientCode, oldBill);
    } catch (const EAbort &) {
        throw;
    } catch (...) {
        // An engine error half-way: nothing of the bill stays held.
        UnlockBillNumber();
        ReleaseHeldRows();
        throw;
    }
}

void TBillingForm::OpenBill(const QString &patientCode, const QString &oldBill)
{
    TTable &patient = *TablePatient;
    ResponsibleType = Text(patient, "CLIENTTYPE");
    ResponsibleCode = Text(patient, "CLIENT");
    {
        // With m_inSetData set, a co-pay bill accepted in MaskEditPatientExit only changes the
        // number in MaskEditBill, which is read below. The rollback restores the flag even when
        // that step throws.
        const QScopedValueRollback inSetData(m_inSetData, true);
        MaskEditPatientExit();
    }
    // The exit step may have moved or refreshed the patient table, so the patient is looked up
    // again by the code the opening began with.
    if (!patient.FindKey({patientCode}))
        RefuseOpening(QStringLiteral("Invalid patient entered."), MaskEditPatient, oldBill);
    SetPatientName();

    bool isNumber = false;
    qint64 number = MaskEditBill->text().trimmed().toLongLong(&isNumber);
    // No number, zero or text that is not a number means a new bill. The number is parsed again
    // afterwards, because NewBillNumber returns empty text when it fails; the edit then gets its
    // old text back.
    if (!isNumber || number == 0) {
        MaskEditBill->setText(NewBillNumber());
        number = MaskEditBill->text().trimmed().toLongLong(&isNumber);
        if (!isNumber || number == 0) {
            MaskEditBill->setText(oldBill);
            MaskEditBill->setFocus();
            Abort();
        }
    }

    const QString dateText = DateEditText(MaskEditDate);
    // A date that cannot be read goes on as a null QDate, and m_posting decides about it. Its
    // refusal names the entry at fault, which is turned into the edit to focus below.
    const QDate date = IsValidDateText(dateText) ? ShortTextToDate(dateText) : QDate();
    m_posting->ShowItemBalances = CheckBoxShowItems->isChecked();
    try {
        m_posting->OpenBill(patientCode, number, date, MaskEditProvider->text().trimmed());
    } catch (const EBillRefused &refusal) {
        QWidget *focus = nullptr;
        switch (refusal.Entry) {
        case EBillRefused::Patient: focus = MaskEditPatient; break;
        case EBillRefused::Bill: focus = MaskEditBill; break;
        case EBillRefused::Date: focus = MaskEditDate; break;
        case EBillRefused::Provider: focus = MaskEditProvider; break;
        case EBillRefused::NoEntry: break;
        }
        // This case is recognised by the wording of the message, so the text here must stay equal
        // to the one m_posting raises. The patient edit then gets back the code the opening began
        // with.
        if (refusal.Entry == EBillRefused::Bill
            && refusal.Message
                   == QStringLiteral("Bill entered does not belong to the patient selected."))
            MaskEditPatient->setText(patientCode);
        RefuseOpening(refusal.Message, focus, oldBill);
    }
    if (ExistingBill)
        MaskEditPatient->setText(Text(*TableInvoice, "PATIENT"));
    ShowBillingStatus();
    ShowDiagnoses();
    PatientCode = Text(*TableInvoice, "PATIENT");
    // Has to be set before RefreshLines, which appends the first blank line only to a bill that is
    // open.
    m_billOpen = true;
    RefreshLines();
    ShowTotals();
    // The sign is turned for display, so a CreditAmount of -25.00 is shown as 25.00.
    if (CreditBillNo > 0)
        StatusBar->setText(StatusBar->text()
                           + TranslateText(QStringLiteral("  (Credit available: %1)"))
                                 .arg(MoneyText(-CreditAmount)));
    // The warnings wait until the bill is fully shown, so the user reads them with its lines in
    // view. They do not stop the opening.
    for (const QString &warning : m_posting->TakeWarnings())
        TranslatedMessageDlg(warning, mtWarning, mbOK);
}

void TBillingForm::AbandonBill()
{
    m_posting->AbandonBill();
    m_billOpen = false;
    ShowHeaderState();
}

// Reads the open bill's lines again and returns to the first. A line still in edit is cancelled,
// so callers post it beforehand if it is to be kept. The model is switched off in between so that
// the grid does not follow the table through its half-way positions. An open bill without lines
// gets a new one, ready for typing.
void TBillingForm::RefreshLines()
{
    if (Editing(*TableTran))
        TableTran->Cancel();
    DSTran->SetEnabled(false);
    TableTran->Refresh();
    m_posting->ShowItemBalances = CheckBoxShowItems->isChecked();
    m_posting->RangeLines();
    TableTran->First();
    DSTran->SetEnabled(true);
    LayoutColumns();
    if (m_billOpen && TableTran->IsEmpty() && !Editing(*TableTran))
        TableTran->Append();
}

// The common way into a bill: focus on the grid or the options panel, Tab on a bill number, the
// bill list and an accepted co-pay all come through here. A refusal has already been shown and
// does not reach the caller as an EAbort, so whoever needs the bill tests m_billOpen afterwards.
void TBillingForm::DBGrid1Enter()
{
    BitBtnNotes->setText(TranslateText(QStringLiteral("Not&es")));
    if (m_billOpen)
        return;
    try {
        SetData();
    } catch (const EAbort &) {
        return;
    }
    ShowLineState();
}

// Switches between the two states. Edits and labels that share a cell are in opposite lists, so a
// new pair has to be entered in both. The patient and bill buttons are in neither list because
// they work in both states.
void TBillingForm::ShowState(bool lines)
{
    const QList<QWidget *> header{MaskEditPatient,  MaskEditBill,      MaskEditDate,
                                  MaskEditProvider, SpeedButtonDate,   SpinButtonDateUp,
                                  SpinButtonDateDown, SpeedButtonProvider};
    const QList<QWidget *> bill{BitBtnNew,        BitBtnBilling,   BitBtnNotes,
                                BitBtnDelete,     BitBtnPrint,     BitBtnRecall,
                                BitBtnVisit,      BitBtnDetail,    LabelPatientName,
                                LabelBillNumber,  LabelBillDate,   LabelProviderName,
                                GroupBoxBillTo,   GroupBoxDiagnosis, MemoNotes,
                                SpeedButtonDictation};
    for (QWidget *widget : header)
        widget->setVisible(!lines);
    for (QWidget *widget : bill)
        widget->setVisible(lines);
    SpeedButtonPatient->setToolTip(TranslateText(lines ? QStringLiteral("Open patient form [F6]")
                                                       : QStringLiteral("List all patients [F5]")));
}

void TBillingForm::ShowHeaderState()
{
    ShowState(false);
}

void TBillingForm::ShowLineState()
{
    TTable &patient = *TablePatient;
    // The patient table still stands on the bill's patient after SetData, which is why this method
    // is called right after it.
    LabelPatientName->setText(Text(patient, "FIRSTNAME") + u' ' + Text(patient, "LASTNAME"));
    LabelBillNumber->setText(QString::number(BillNumber));
    LabelBillDate->setText(DateToShortText(BillDate));
    LabelProviderName->setText(BillProvider);
    ShowState(true);
}

// Collects the record numbers of the estimate's lines that are done but not yet billed, leaving
// out tax lines. It reads through a table of its own, so the grid's current line does not move.
QList<qint64> TBillingForm::DoneEstimateLines(qint64 estimate)
{
    QList<qint64> lines;
    TTable rows(TableTran->Database());
    rows.SetTableName(TableTran->TableName());
    rows.SetIndexName(QStringLiteral("INVOICE"));
    rows.Open();
    // The start names only the estimate and the end adds the latest date, so lines of any date
    // fall within the range.
    rows.SetRange({estimate}, {estimate, QDate(9999, 12, 31)});
    for (rows.First(); !rows.Eof(); rows.Next()) {
        if (Text(rows, "TAXFLAG").toUpper() == u"Y")
            continue;
        if (Field(rows, "EST_DONE").AsBoolean() && !Field(rows, "EST_BILLED").AsBoolean())
            lines << rows.RecNo();
    }
    return lines;
}

// Finishes the open bill and returns the window to an empty header. Whatever cannot be completed,
// a cell, a line or the ledger, throws EAbort before m_billOpen is cleared, so the bill stays open
// with its entries. Code that comes after a call can therefore count on the bill having been
// finished.
void TBillingForm::BitBtnNewClick()
{
    if (!m_billOpen)
        return;
    // The text of a cell still being typed belongs to the line.
    if (!DBGrid1->FinishCellEdit())
        Abort();
    NextLineDate = QDate();
    // A line being entered is finished first; a new line nobody typed into is dropped.
    if (TableTran->State() == TDataSetState::Insert
        && Field(*TableTran, "CODE").AsString().trimmed().isEmpty())
        TableTran->Cancel();
    else if (Editing(*TableTran) && !PostLine())
        Abort();

    QList<qint64> estimateLines;
    // The estimate's number and done lines are taken while the tables still stand on it. The
    // question about them comes only after the estimate is finished and the header has been reset.
    const qint64 estimate = BillNumber;
    if (EstimateMode)
        estimateLines = DoneEstimateLines(estimate);

    if (!FinishLedger())
        Abort();
    m_billOpen = false;
    setWindowTitle(Caption());
    for (int n = 0; n < 4; ++n)
        LabelDiag[n]->setText(QStringLiteral("%1.").arg(n + 1));
    m_ledger->ClearTotals();
    ShowTotals();

    ShowHeaderState();
    MaskEditBill->clear();
    MaskEditProvider->clear();
    MaskEditDate->setText(DateToShortText(SystemDate.date()));
    MaskEditPatient->setFocus();
    MaskEditPatientEnter();

    if (!estimateLines.isEmpty()
        && TranslatedMessageDlg(QStringLiteral("Bill completed items from estimate?"),
                                mtConfirmation, mbYes | mbNo | mbCancel)
               == mrYes)
        BillCompletedItems(estimateLines);

    // The calling window's data is read again so that it shows the finished bill. A refresh can
    // move the cursor, so the record it stood on is sought afterwards; a number of 0 or less is
    // not sought.
    if (CallerDataSet && CallerDataSet->Active()) {
        const qint64 recno = CallerDataSet->RecNo();
        CallerDataSet->Refresh();
        if (recno > 0)
            CallerDataSet->GotoRecord(recno);
    }
    DiagPointer.clear();
    VisitNo = 0;
}

// Has m_posting finish the bill and returns false, with the bill still open, if that fails. The
// lines and totals are then read again so that the screen shows what is stored. After success the
// shared bill, contact and patient tables are refreshed, because the posting went through other
// tables than theirs.
bool TBillingForm::FinishLedger()
{
    if (!m_posting->FinishLedger([this](TTable &patient) { UpdateChartData(patient); })) {
        try {
            RefreshLines();
        } catch (const EDatabaseError &) {
            // The message below says what went wrong first.
        }
        CalcBillTotals();
        const QString failure = m_posting->Refusal();
        if (!failure.isEmpty())
            TranslatedMessageDlg(failure, mtError, mbOK);
        return false;
    }
    TFileForm &files = PracticeData();
    for (TTable *shared : {files.Invoice, files.Contact, files.Patient})
        billing::RefreshShared(*shared);
    for (const QString &warning : m_posting->TakeWarnings())
        TranslatedMessageDlg(warning, mtWarning, mbOK);
    return true;
}

// BitBtnNewClick empties the bill number and provider and sets the date to today, so the three
// texts are kept and put back. If the bill cannot be finished, the EAbort leaves before the edits
// were touched.
void TBillingForm::FinishKeepingHeader()
{
    const QString bill = MaskEditBill->text();
    const QString date = MaskEditDate->text();
    const QString provider = MaskEditProvider->text();
    BitBtnNewClick();
    MaskEditBill->setText(bill);
    MaskEditDate->setText(date);
    MaskEditProvider->setText(provider);
}

// Turns the done lines of an estimate into a new bill. The window itself changes over: its tables
// are closed, EstimateMode is turned off and FormSetup binds it to the bills. Patient and provider
// are saved first because FormSetup clears those edits.
void TBillingForm::BillCompletedItems(const QList<qint64> &estimateLines)
{
    const QString patient = MaskEditPatient->text();
    const QString provider = BillProvider;
    // Opened before the change of mode, while TableTran still names the estimate lines. Afterwards
    // this table reads the estimate and TableTran writes the bill.
    TTable estimateRows(TableTran->Database());
    estimateRows.SetTableName(TableTran->TableName());
    estimateRows.Open();

    CloseTables();
    EstimateMode = false;
    OpenExisting = false;
    OpenBillNo = 0;
    LocateRecNo = 0;
    FormSetup();
    MaskEditPatient->setText(patient);
    MaskEditProvider->setText(provider);
    MaskEditDate->setText(DateToShortText(SystemDate.date()));
    // An empty number makes OpenBill take a new one. If the opening is refused, nothing has been
    // copied and the estimate lines stay unbilled.
    MaskEditBill->clear();
    MaskEditBillExit();
    MaskEditDateEnter();
    DBGrid1Enter();
    if (!m_billOpen)
        return;

    for (qint64 recno : estimateLines) {
        if (!estimateRows.GotoRecord(recno))
            continue;
        // The blank line the new bill starts with.
        if (Editing(*TableTran))
            TableTran->Cancel();
        TableTran->Append();
        // The item number given to the new line is kept, because the copy below overwrites it. It
        // is put back when the estimate's line has none, that is, a number below 1.
        const qint64 item = Field(*TableTran, "ITEM").AsInteger();
        // Fields are matched by name, so the two files may differ in order and in fields. The
        // SYNC_ fields keep the values of the new line.
        for (int i = 0; i < TableTran->FieldCount(); ++i) {
            const QString name = TableTran->FieldDefs()[i].Name;
            if (name.startsWith(QStringLiteral("SYNC_"), Qt::CaseInsensitive))
                continue;
            const TField source = estimateRows.FindField(name);
            if (source.IsValid())
                TableTran->Fields(i).SetValue(source.Value());
        }
        if (Field(*TableTran, "ITEM").AsInteger() < 1)
            Field(*TableTran, "ITEM").SetAsInteger(item);
        // The copy brought the estimate's number and marks along, so they are set again for the
        // bill. This has to come after the copying loop.
        Field(*TableTran, "INVOICE").SetAsInteger(BillNumber);
        Field(*TableTran, "EST_DONE").SetAsBoolean(false);
        Field(*TableTran, "EST_BILLED").SetAsBoolean(false);
        try {
            TableTran->Post();
        } catch (const EAbort &) {
            // The rule said why; the estimate line stays unbilled for another try.
            if (Editing(*TableTran))
                TableTran->Cancel();
            continue;
        }
        // The estimate line is marked only after the bill line has been posted, so a line that
        // failed can be billed later and one that is marked has its copy in the bill.
        estimateRows.Edit();
        Field(estimateRows, "EST_BILLED").SetAsBoolean(true);
        estimateRows.Post();
    }
    // When the estimate was finished by closing the window, FormCloseQuery sees this flag and
    // refuses that one close, so the new bill stays on the screen.
    m_refuseCloseOnce = true;
}

// ---------------------------------------------------------------------------
// Closing

void TBillingForm::BitBtnCloseClick()
{
    close();
}

// Decides whether the window may close, finishing the open bill on the way. A new line without a
// code is dropped and any other line in edit is posted. An EAbort from either step means that
// something still needs attention, and the window stays.
bool TBillingForm::FormCloseQuery()
{
    try {
        if (TableTran->Active() && TableTran->State() == TDataSetState::Insert
            && Field(*TableTran, "CODE").AsString().trimmed().isEmpty())
            TableTran->Cancel();
        else if (TableTran->Active() && Editing(*TableTran))
            TableTran->Post();
        // isHidden asks for the button's own state. isVisible would also be false when the whole
        // window is hidden, and the bill would then not be finished.
        if (m_billOpen && !BitBtnNew->isHidden())
            BitBtnNewClick();
    } catch (const EAbort &) {
        return false;
    }
    if (m_refuseCloseOnce) {
        m_refuseCloseOnce = false;
        return false;
    }
    return true;
}

// Saves the settings and releases everything the window holds. It expects FormCloseQuery to have
// finished the bill, since CloseTables cancels whatever is still in edit.
void TBillingForm::FormClose()
{
    TFileForm &files = PracticeData();
    try {
        TTable &firm = *files.Firm;
        if (!firm.Active())
            firm.Open();
        firm.Edit();
        Field(firm, "SHOW_ITEMS").SetAsBoolean(CheckBoxShowItems->isChecked());
        firm.Post();
    } catch (const EDatabaseError &) {
        // Saving the check box must not keep the window from closing, so a failure only cancels
        // the edit of the shared Firm record.
        if (Editing(*files.Firm))
            files.Firm->Cancel();
    }
    UnlockBillNumber();
    ReleaseHeldRows();
    m_billOpen = false;
    // The names are read before the tables are closed. The other views are refreshed after that,
    // when this window no longer holds the records.
    const QString patientTable = files.Patient->TableName();
    const QString billTable = TableInvoice->TableName();
    const QString lineTable = TableTran->TableName();
    CloseTables();
    ShowHeaderState();
    OpenExisting = false;
    OpenBillNo = 0;
    LocateRecNo = 0;
    CallBack.Clear();
    RefreshTableViews(patientTable);
    if (!SkipInvoiceRefresh)
        RefreshTableViews(billTable);
    RefreshTableViews(lineTable);
    TEmployeeOptionSet options;
    if (!CurrentEmployee.isEmpty() && options.Load(CurrentEmployee)) {
        options.SetFlag(ShowBillDetailOption, CheckBoxShowDetail->isChecked());
        try {
            options.Save();
        } catch (const EDatabaseError &) {
            // The employee row is held elsewhere; the setting waits for the next close.
        }
    }
}

void TBillingForm::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    HideMDIChild(this, event);
    // deleteLater waits until control is back in the event loop. Deleting the form here would
    // destroy it while its own close event is still being handled.
    if (ReleaseOnClose)
        deleteLater();
}

// Carries out the enter and leave steps, mouse clicks and special keys of the watched widgets.
// Returning true uses the event up; the focus steps fall through to the base class, so the widget
// still handles its own focus change.
bool TBillingForm::eventFilter(QObject *watched, QEvent *event)
{
    // Focus that leaves or returns with the whole window (a message box, another window)
    // neither enters nor leaves an edit.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return TMdiChildForm::eventFilter(watched, event);
    }
    // The "Bill To" box opens the billing options, the "Diagnosis" box and its labels the
    // line detail.
    if (m_billOpen
        && (event->type() == QEvent::MouseButtonRelease
            || event->type() == QEvent::MouseButtonDblClick)) {
        if (watched == GroupBoxBillTo || GroupBoxBillTo->isAncestorOf(qobject_cast<QWidget *>(watched))) {
            Guarded([this] { BitBtnBillingClick(); });
            return true;
        }
        if (watched == GroupBoxDiagnosis
            || GroupBoxDiagnosis->isAncestorOf(qobject_cast<QWidget *>(watched))) {
            // Set before BitBtnDetailClick so that the detail window starts at the wanted field. A
            // click on the third label gives DIAG3, and a click on the box itself keeps DIAG1.
            NextDetailStartField() = QStringLiteral("DIAG1");
            for (int i = 0; i < 4; ++i)
                if (watched == LabelDiag[i])
                    NextDetailStartField() = QStringLiteral("DIAG%1").arg(i + 1);
            Guarded([this] { BitBtnDetailClick(); });
            return true;
        }
    }
    if ((watched == DBEditFacility || watched == DBEditRefCode)
        && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
        Guarded([&] { PickBillContact(static_cast<QLineEdit *>(watched)); });
        return true;
    }
    if (watched == MaskEditBill && event->type() == QEvent::KeyPress && !m_billOpen) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier)) {
            // Stays false when OpenTypedBill throws, so Tab then moves the focus as usual. The key
            // is seen here before Qt uses it to change the focus.
            bool taken = false;
            Guarded([&] { taken = OpenTypedBill(); });
            if (taken)
                return true;
        }
    }
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
        bool used = false;
        Guarded([&] { used = GridKey(static_cast<QKeyEvent *>(event)); });
        if (used)
            return true;
    }
    try {
        // Only MemoNotes puts the current line into edit on entry, so that typed notes have a
        // record in edit to go to. A line already being edited or inserted is left as it is.
        if (event->type() == QEvent::FocusIn) {
            if (watched == MaskEditPatient)
                MaskEditPatientEnter();
            else if (watched == MaskEditDate)
                MaskEditDateEnter();
            else if (watched == DBGrid1)
                DBGrid1Enter();
            else if (watched == MemoNotes && m_billOpen && TableTran->HasRecord()
                     && !Editing(*TableTran))
                TableTran->Edit();
        } else if (event->type() == QEvent::FocusOut) {
            if (watched == MaskEditPatient)
                MaskEditPatientExit();
            else if (watched == MaskEditProvider)
                AutoFillAccept(MaskEditProvider, AutoFill.PanelAutoFill);
            else if (watched == MaskEditBill)
                MaskEditBillExit();
            else if (watched == DBGrid1 && !GridHasFocus()) {
                // Moving into a cell editor takes focus from the grid without leaving it, which
                // GridHasFocus tells apart. Without a current cell the column is -1, and 0 is
                // remembered instead.
                AutoFill.PanelAutoFill->hide();
                m_rememberedColumn = std::max(DBGrid1->currentIndex().column(), 0);
            }
        }
    } catch (const EAbort &) {
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    return TMdiChildForm::eventFilter(watched, event);
}

void TBillingForm::resizeEvent(QResizeEvent *event)
{
    TMdiChildForm::resizeEvent(event);
    LayoutColumns();
    ShowBillOptions();
}

// Handles the window's function keys. F6, F8, F9, F11 and F12 work only on an open bill, F5 opens
// a list only in the header and depends on the focused edit, and F7 works in both states. F8
// deletes the line, or the whole bill with Ctrl, and does nothing while the Delete button is
// hidden. Keys used by GridKey do not arrive here, as the event filter has taken them.
void TBillingForm::keyPressEvent(QKeyEvent *event)
{
    if (m_billOpen) {
        switch (event->key()) {
        case Qt::Key_F6:
            Guarded([this] { OpenPatientForm(); });
            return;
        case Qt::Key_F8:
            if (!BitBtnDelete->isHidden()) {
                if (event->modifiers() & Qt::ControlModifier)
                    Guarded([this] { DeleteBillClick(); });
                else
                    Guarded([this] { DeleteLineClick(); });
            }
            return;
        case Qt::Key_F9:
            DBGrid1->setFocus();
            return;
        case Qt::Key_F11:
            Guarded([this] { BitBtnBillingClick(); });
            return;
        case Qt::Key_F12:
            Guarded([this] { BitBtnDetailClick(); });
            return;
        default:
            break;
        }
    }
    if (event->key() == Qt::Key_F7) {
        Guarded([this] { SpeedButtonBillClick(); });
        return;
    }
    if (event->key() == Qt::Key_F5 && !m_billOpen) {
        QWidget *focus = focusWidget();
        if (focus == MaskEditPatient)
            Guarded([this] { SpeedButtonPatientClick(); });
        else if (focus == MaskEditBill)
            Guarded([this] { SpeedButtonBillClick(); });
        else if (focus == MaskEditProvider)
            Guarded([this] { SpeedButtonProviderClick(); });
        return;
    }
    TMdiChildForm::keyPressEvent(event);
}
