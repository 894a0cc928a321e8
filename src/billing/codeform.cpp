/*
 * Lets the practice look up, add, change and delete billing codes on nine tabs, with one row of
 * Table1 behind them and TableFee and TableLabPanel holding rows that belong to it. FormSetup
 * opens the tables and shows the window; after that, moves of Table1 arrive in CodeChanged, which
 * refreshes what the binders do not carry. Edits start through eventFilter or EditCodeRecord and
 * are written by PostFee and PostCode, whose refusal stops the action that asked. m_loading marks
 * changes made by the code itself, so that handlers do not take them for the user's.
 */
#include "billing/codeform.h"

#include "billing/coderules.h"
#include "billing/tablefields.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "data/views/tablemodel.h"
#include "framework/codelist.h"
#include "framework/customfielddelegate.h"
#include "framework/dbgrid.h"
#include "framework/formkeys.h"
#include "framework/formregistry.h"
#include "framework/freshwindow.h"
#include "framework/helpfile.h"
#include "framework/insuranceidrows.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/recordedit.h"
#include "framework/recordnavigator.h"
#include "framework/stringgrid.h"
#include "framework/tableviews.h"
#include "framework/translation.h"
#include "framework/windowplacement.h"
#include "reports/colorwords.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

using billing::Editing;
using billing::Field;
using billing::Text;

// The one shared window, created by the factory registered under 32. Windows made for a caller
// that waits for the code are held in a local pointer instead and never stored here.
TCodeForm *CodeForm = nullptr;

namespace {

// Keeps every row but those whose PILOT_STAT is 2. The first half names rows without a value
// explicitly, so they pass just as rows with 0 or 1 do.
const QString HiddenRowsFilter = QStringLiteral("(PILOT_STAT = NULL) OR (PILOT_STAT <> 2)");
const QString RangeEnd = QStringLiteral("zzz");
constexpr int CodeLength = 10;

void ShowError(const EDatabaseError &error)
{
    TranslatedMessageDlg(error.Message(), mtError, mbOK);
}

QToolButton *ListButton(QWidget *parent, const char *name, const QString &hint)
{
    auto *button = Named<QToolButton>(parent, name);
    button->setText(QStringLiteral("..."));
    button->setToolTip(hint);
    return button;
}

QLineEdit *UpperEdit(QWidget *parent, const char *name)
{
    auto *edit = Named<QLineEdit>(parent, name);
    KeepUpperCase(edit);
    return edit;
}

// The layout is made without a parent. The caller has to add it to another layout, which then owns
// it; the widgets already belong to their page.
QHBoxLayout *Row(std::initializer_list<QWidget *> widgets)
{
    auto *row = new QHBoxLayout;
    for (QWidget *w : widgets)
        row->addWidget(w);
    return row;
}

using TCaptions = std::initializer_list<QPair<const char *, const char *>>;

// Turns pairs of stored value and caption into items for AddChoice; only the caption is
// translated, so the value written to the record is the same in every language. With blankFirst an
// empty item comes first: picking it makes SetCodeField clear the field, and an empty field finds
// it again in ShowChoices. Without it, an empty field leaves the box with nothing selected.
QList<QPair<QVariant, QString>> Captions(TCaptions items, bool blankFirst)
{
    QList<QPair<QVariant, QString>> list;
    if (blankFirst)
        list.append({QString(), QString()});
    for (const auto &[value, caption] : items)
        list.append({QString::fromLatin1(value), TranslateText(QLatin1String(caption))});
    return list;
}

} // namespace

// Builds the window in dependent steps: tables, then the binders and rules that refer to them,
// then the pages, and last BindFields and EditMode, which use the widgets the Build methods
// create. No table is opened here; that waits for FormSetup.
TCodeForm::TCodeForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("CodeForm"));
    setWindowTitle(QStringLiteral("Billing Codes"));
    Table1 = new TTable(nullptr, this);
    Table1->setObjectName(QStringLiteral("Table1"));
    TableFee = new TTable(nullptr, this);
    TableFee->setObjectName(QStringLiteral("TableFee"));
    TableLabPanel = new TTable(nullptr, this);
    TableLabPanel->setObjectName(QStringLiteral("TableLabPanel"));
    Binder = new TFieldBinder(Table1, this);
    BinderFee = new TFieldBinder(TableFee, this);
    Binder->OnError = [](const QString &message) {
        TranslatedMessageDlg(message, mtError, mbOK);
    };
    BinderFee->OnError = Binder->OnError;
    // The rules hold on to both tables, so these must exist first. At destruction the order is
    // also right: the tables are children of the window, and Qt deletes children only after the
    // class's own members are gone.
    m_rules = std::make_unique<TCodeRules>(*Table1, *TableFee);
    m_rules->Install();
    m_rules->Refused = [this](const QString &control) {
        // The notices are moved out and the list is left empty before they are shown, so a later
        // refusal starts with a fresh list and does not repeat them. The focus moves only after
        // the user has read them.
        ShowRunNotices(std::exchange(m_rules->Notices, {}));
        FocusRefused(control);
    };

    AutoFill = CreateAutoFillPanel(this);
    PageControl1 = Named<QTabWidget>(this, "PageControl1");
    BuildCodePage();
    BuildOptionsPage();
    BuildFeePage();
    BuildInventoryPage();
    BuildProductPage();
    BuildTextPage();
    BuildRemindersPage();
    BuildCompoundPage();
    BuildOrdersPage();

    const TRecordNavigator nav = AddRecordNavigator(this, [this](int step) { Navigate(step); });
    NavFirst = nav.First;
    NavPrior = nav.Prior;
    NavNext = nav.Next;
    NavLast = nav.Last;
    NavFirst->setToolTip(QStringLiteral("Go to first billing code [Ctrl + Page Up]"));
    NavPrior->setToolTip(QStringLiteral("Go to previous billing code [Alt + Page Up]"));
    NavNext->setToolTip(QStringLiteral("Go to next billing code [Alt + Page Down]"));
    NavLast->setToolTip(QStringLiteral("Go to last billing code [Ctrl + Page Down]"));
    BitBtnSearch = NamedButton(this, "BitBtnSearch", QStringLiteral("&Search"));
    BitBtnNew = NamedButton(this, "BitBtnNew", QStringLiteral("&New"));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("&Delete"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    StatusBar1 = Named<QLabel>(this, "StatusBar1");
    StatusBar1->setFrameShape(QFrame::StyledPanel);
    PlaceButtons();

    connect(BitBtnSearch, &QPushButton::clicked, this, &TCodeForm::BitBtnSearchClick);
    connect(BitBtnNew, &QPushButton::clicked, this, &TCodeForm::BitBtnNewClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TCodeForm::BitBtnDeleteClick);
    connect(BitBtnOK, &QPushButton::clicked, this, &TCodeForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TCodeForm::BitBtnCancelClick);
    ConnectHelpButton(BitBtnHelp);
    connect(PageControl1, &QTabWidget::currentChanged, this, &TCodeForm::PageControl1Change);
    // Both signals lead to the same handler, because starting, posting or cancelling an edit can
    // change what the hand-filled controls show without any move to another record. CodeChanged
    // itself sorts out whether the record is a new one.
    connect(Table1, &TTable::RecordChanged, this, &TCodeForm::CodeChanged);
    connect(Table1, &TTable::StateChanged, this, &TCodeForm::CodeChanged);
    connect(TableFee, &TTable::RecordChanged, this, &TCodeForm::ShowFeeRow);
    BindFields();
    EditMode();
}

// The global is cleared only when it points to this very window. A window made for a single
// request may be destroyed while the shared one lives on, and must not take its pointer away.
TCodeForm::~TCodeForm()
{
    if (CodeForm == this)
        CodeForm = nullptr;
}

// Makes a combo box for a field that the binders do not handle: the stored value travels as item
// data, ShowChoices selects the item for the current row, and a pick writes the value back. Both
// m_choices and the handler keep the field pointer itself, so it must outlive the window, as the
// string literals passed here do.
QComboBox *TCodeForm::AddChoice(QWidget *page, const char *name, const char *field,
                                const QList<QPair<QVariant, QString>> &items)
{
    auto *box = Named<QComboBox>(page, name);
    for (const auto &[value, caption] : items)
        box->addItem(caption, value);
    m_choices.append({box, field});
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so
    // ShowChoices can select items without writing to the record.
    connect(box, &QComboBox::activated, this, [this, box, field](int index) {
        if (m_loading)
            return;
        if (!EditCodeRecord()) {
            // The box already shows the new pick when the edit is refused, so it is set back to
            // what the record holds.
            ShowChoices();
            return;
        }
        SetCodeField(field, box->itemData(index));
    });
    return box;
}

// Gives an edit its [F5] list and, if a table is supplied, type-ahead while the user types and
// acceptance when the edit is left. The table comes as a function and not as a pointer, so it is
// looked up at the moment of use and may answer null while FileForm does not exist. The event
// filter installed here is what brings the F5 key to eventFilter.
void TCodeForm::AddPicker(QLineEdit *edit, const char *field, std::function<void()> pick,
                          std::function<TTable *()> table, const QString &type)
{
    const TPicker picker{edit, field, std::move(pick), std::move(table), type};
    m_pickers.append(picker);
    edit->installEventFilter(this);
    if (picker.Table) {
        connect(edit, &QLineEdit::textEdited, this, [this, picker] { TypeAhead(picker); });
        connect(edit, &QLineEdit::editingFinished, this,
                [this, picker] { AcceptTypeAhead(picker); });
    }
}

// Builds the first tab. The combo boxes register themselves through AddChoice, the appointment
// length and the color have handlers of their own, and the plain edits are tied to their fields
// later, in BindFields.
void TCodeForm::BuildCodePage()
{
    TabSheetCode = Named<QWidget>(PageControl1, "TabSheetCode");
    PageControl1->addTab(TabSheetCode, QStringLiteral("&Billing Code"));
    QWidget *p = TabSheetCode;
    LabelCode = Named<QLabel>(p, "LabelCode");
    EditCode = UpperEdit(p, "EditCode");
    EditCode->setMaxLength(CodeLength);
    DBTextCode = Named<QLabel>(p, "DBTextCode");
    DBEditDesc = Named<QLineEdit>(p, "DBEditDesc");
    // This list has no blank item, so a code type can be changed here but not emptied. A row
    // without a type shows an unselected box.
    DBComboBoxType = AddChoice(p, "DBComboBoxType", "CODE_TYPE",
                               Captions({{"CH", "Procedure"},
                                         {"PC", "Patient Charge"},
                                         {"PP", "Patient Payment"},
                                         {"IP", "Insurance Payment"},
                                         {"CA", "Credit Adjustment"},
                                         {"WO", "Write-Off"},
                                         {"DD", "Deductible"}},
                                        false));
    DBEditGL = UpperEdit(p, "DBEditGL");
    DBEditFee = Named<QLineEdit>(p, "DBEditFee");
    DBEditCPT = UpperEdit(p, "DBEditCPT");
    DBEditTOS = UpperEdit(p, "DBEditTOS");
    SpeedButtonTOS = ListButton(p, "SpeedButtonTOS", QStringLiteral("List types of service [F5]"));
    DBEditPOS = UpperEdit(p, "DBEditPOS");
    SpeedButtonPOS = ListButton(p, "SpeedButtonPOS", QStringLiteral("List locations [F5]"));
    EditApptLen = Named<QLineEdit>(p, "EditApptLen");
    // In a Qt input mask 9 is a digit that must be there, so a time needs all four, as in 00:15.
    // editingFinished, which calls WriteAppointmentLength, is held back while the input does not
    // fit the mask.
    EditApptLen->setInputMask(QStringLiteral("99:99"));
    SpinApptUp = NamedToolButton(p, "SpinApptUp", QStringLiteral("+"),
                                 QStringLiteral("Add 5 minutes"));
    SpinApptDown = NamedToolButton(p, "SpinApptDown", QStringLiteral("-"),
                                   QStringLiteral("Take off 5 minutes"));
    PanelColor = Named<QLabel>(p, "PanelColor");
    PanelColor->setFrameShape(QFrame::Box);
    PanelColor->setAutoFillBackground(true);
    PanelColor->setMinimumSize(60, 20);
    ButtonColor = NamedButton(p, "ButtonColor", QStringLiteral("Color..."));
    // The blank item carries an invalid value, which SetCodeField turns into a cleared field. It
    // also puts graphics category n at item position n, and ReadGraphicsNames relies on that when
    // it renames the items.
    QList<QPair<QVariant, QString>> graphs{{QVariant(), QString()}};
    for (int n = 1; n <= 20; ++n)
        graphs.append({n, QString::asprintf("%d. ", n)});
    DBComboBoxGraph = AddChoice(p, "DBComboBoxGraph", "GRAPH_CAT", graphs);
    DBCheckBoxInactive = Named<QCheckBox>(p, "DBCheckBoxInactive");
    DBCheckBoxInactive->setText(QStringLiteral("Inactive"));
    LabelADA = new QLabel(QStringLiteral("CDT Code"), p);
    DBEditADA = UpperEdit(p, "DBEditADA");
    LabelCodeCat = new QLabel(QStringLiteral("Code Category"), p);
    QList<QPair<QVariant, QString>> categories{{QVariant(), QString()}};
    const char *const categoryNames[] = {
        "Diagnostic", "Preventive", "Restorative", "Endodontics", "Periodontics",
        "Prosthodontics, removable", "Maxillofacial Prosthetics", "Implant Services",
        "Prosthodontics, fixed", "Oral Surgery", "Orthodontics", "Adjunctive General Services"};
    // The stored number is the position in the list counted from 1: "Diagnostic" is kept as 1 and
    // "Implant Services" as 8. Reordering or inserting names would therefore change the meaning of
    // records already on file, and the limit of 12 has to match the array.
    for (int n = 0; n < 12; ++n)
        categories.append({n + 1, TranslateText(QLatin1String(categoryNames[n]))});
    DBComboBoxCodeCat = AddChoice(p, "DBComboBoxCodeCat", "CODE_CAT", categories);
    LabelChart = new QLabel(QStringLiteral("Charting Symbol"), p);
    // Unlike the other blank items this one stands for the number 0. Its text is "0" and not
    // empty, so picking it stores 0 and does not clear the field; the named symbols follow from 1,
    // so "Crown" is 5.
    QList<QPair<QVariant, QString>> symbols{{0, QString()}};
    const char *const symbolNames[] = {
        "Amalgam", "Composite", "Sealant", "Veneer", "Crown", "Bridge Abutment",
        "Bridge Pontic", "Impant", "Endodontic", "Periapical Abcess", "Apicoectomy",
        "Impaction", "Extraction"};
    for (int n = 0; n < 13; ++n)
        symbols.append({n + 1, TranslateText(QLatin1String(symbolNames[n]))});
    DBComboBoxChart = AddChoice(p, "DBComboBoxChart", "CHART_CODE", symbols);

    auto *form = new QGridLayout(p);
    int row = 0;
    // Each call fills one grid row and moves the counter on, so the order of the calls below is
    // the order on the tab.
    const auto add = [&](QWidget *label, QLayout *fields) {
        form->addWidget(label, row, 0);
        form->addLayout(fields, row++, 1);
    };
    const auto caption = [p](const char *text) { return new QLabel(QLatin1String(text), p); };
    add(LabelCode, Row({EditCode, DBTextCode}));
    add(caption("Description"), Row({DBEditDesc}));
    add(caption("Code Type"), Row({DBComboBoxType}));
    add(caption("General Ledger"), Row({DBEditGL}));
    add(caption("Standard Fee"), Row({DBEditFee}));
    add(caption("CPT Code"), Row({DBEditCPT}));
    add(caption("Type of Service"), Row({DBEditTOS, SpeedButtonTOS}));
    add(caption("Default Location"), Row({DBEditPOS, SpeedButtonPOS}));
    add(caption("Appointment Length"), Row({EditApptLen, SpinApptUp, SpinApptDown}));
    add(caption("Appointment Color"), Row({PanelColor, ButtonColor}));
    add(caption("Graphics Category"), Row({DBComboBoxGraph}));
    add(LabelADA, Row({DBEditADA}));
    add(LabelCodeCat, Row({DBComboBoxCodeCat}));
    add(LabelChart, Row({DBComboBoxChart}));
    form->addWidget(DBCheckBoxInactive, row++, 1);
    // The counter now stands on the empty row after the check box. Giving that row the stretch
    // lets it take the spare height, so the fields stay together at the top.
    form->setRowStretch(row, 1);

    connect(EditCode, &QLineEdit::textEdited, this, &TCodeForm::CodeTextEdited);
    connect(EditApptLen, &QLineEdit::editingFinished, this, &TCodeForm::WriteAppointmentLength);
    connect(SpinApptUp, &QToolButton::clicked, this, [this] { SpinAppointmentLength(true); });
    connect(SpinApptDown, &QToolButton::clicked, this, [this] { SpinAppointmentLength(false); });
    connect(ButtonColor, &QPushButton::clicked, this, &TCodeForm::ChooseColor);
    EditApptLen->installEventFilter(this);
    // FileForm is tested at each call, not once while the page is built, since the window can
    // exist before or after it.
    const auto lookups = [] { return FileForm ? FileForm->Lookup : nullptr; };
    // The lookup type is given twice, once for the list and once for type-ahead. Both must name
    // the same type, or the two ways of choosing would offer different entries for one field.
    AddPicker(DBEditTOS, "MED_TOS", [this] { PickLookup(DBEditTOS, "MED_TOS", "3"); }, lookups,
              QStringLiteral("3"));
    AddPicker(DBEditPOS, "MED_POS", [this] { PickLookup(DBEditPOS, "MED_POS", "4"); }, lookups,
              QStringLiteral("4"));
    connect(SpeedButtonTOS, &QToolButton::clicked, this,
            [this] { PickLookup(DBEditTOS, "MED_TOS", "3"); });
    connect(SpeedButtonPOS, &QToolButton::clicked, this,
            [this] { PickLookup(DBEditPOS, "MED_POS", "4"); });
}

// Builds the tab with the claim codes, the adjustment group and reason, and the billing flags. The
// check boxes are bound in BindFields; only the two that exclude each other have a handler here.
void TCodeForm::BuildOptionsPage()
{
    TabSheetOptions = Named<QWidget>(PageControl1, "TabSheetOptions");
    PageControl1->addTab(TabSheetOptions, QStringLiteral("Billing Op&tions"));
    QWidget *p = TabSheetOptions;
    DBEditHCPCS = UpperEdit(p, "DBEditHCPCS");
    DBEditRev = UpperEdit(p, "DBEditRev");
    DBEditAnest = Named<QLineEdit>(p, "DBEditAnest");
    DBComboBoxAdjGroup = AddChoice(p, "DBComboBoxAdjGroup", "ADJ_GROUP",
                                   Captions({{"CO", "Contractual Obligations"},
                                             {"PR", "Patient Responsibility"},
                                             {"CR", "Correction and Reversals"},
                                             {"OA", "Other Adjustments"},
                                             {"PI", "Payor Initiated Reductions"}},
                                            true));
    DBEditAdjRsn = UpperEdit(p, "DBEditAdjRsn");
    SpeedButtonAdjRsn = ListButton(p, "SpeedButtonAdjRsn",
                                   QStringLiteral("List adjustment reasons [F5]"));
    LabelAdjRsnDesc = Named<QLabel>(p, "LabelAdjRsnDesc");
    DBEditNDC = Named<QLineEdit>(p, "DBEditNDC");
    const auto box = [p](const char *name, const char *text) {
        auto *check = Named<QCheckBox>(p, name);
        check->setText(QLatin1String(text));
        return check;
    };
    DBCheckBoxTaxable = box("DBCheckBoxTaxable", "Taxable");
    DBCheckBoxBillPat = box("DBCheckBoxBillPat", "Bill Patient Only");
    DBCheckBoxBillIns = box("DBCheckBoxBillIns", "Bill Insurance Only ");
    DBCheckBoxBillNever = box("DBCheckBoxBillNever", "Never Bill");
    DBCheckBoxIns1 = box("DBCheckBoxIns1", "Primary Insurance Payment");
    DBCheckBoxIns2 = box("DBCheckBoxIns2", "Secondary Insurance Payment");
    DBCheckBoxIns3 = box("DBCheckBoxIns3", "Tertiary Insurance Payment");
    DBCheckBoxPatStmt = box("DBCheckBoxPatStmt", "Bill Patient After Insurance Has Paid");
    DBCheckBoxShort = box("DBCheckBoxShort", "Place on Short List");
    DBCheckBoxDeposit = box("DBCheckBoxDeposit", "Show on Deposit Sheet (Payment Codes Only)");

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("HCPCS Code"), DBEditHCPCS);
    form->addRow(QStringLiteral("UB92 Revenue Code"), DBEditRev);
    form->addRow(QStringLiteral("Anesthesia Base Units"), DBEditAnest);
    form->addRow(QStringLiteral("Adjustment Group"), DBComboBoxAdjGroup);
    form->addRow(QStringLiteral("Adjustment Reason Code"),
                 Row({DBEditAdjRsn, SpeedButtonAdjRsn, LabelAdjRsnDesc}));
    form->addRow(QStringLiteral("NDC Code"), DBEditNDC);
    auto *page = new QVBoxLayout(p);
    page->addLayout(form);
    for (QCheckBox *check : {DBCheckBoxTaxable, DBCheckBoxBillPat, DBCheckBoxBillIns,
                             DBCheckBoxBillNever, DBCheckBoxIns1, DBCheckBoxIns2, DBCheckBoxIns3,
                             DBCheckBoxPatStmt, DBCheckBoxShort, DBCheckBoxDeposit})
        page->addWidget(check);
    page->addStretch();

    // Billing only the patient and only the insurance exclude each other.
    connect(DBCheckBoxBillPat, &QCheckBox::clicked, this, [this](bool on) {
        // Only ticking clears the other flag, so both may be off. clicked comes from the user and
        // not from setChecked, so showing a record does not set this off; the Editing test keeps
        // the field from being written while the row is only browsed.
        if (on && !m_loading && Editing(*Table1))
            Field(*Table1, "BILL_INS").SetAsBoolean(false);
    });
    connect(DBCheckBoxBillIns, &QCheckBox::clicked, this, [this](bool on) {
        if (on && !m_loading && Editing(*Table1))
            Field(*Table1, "BILL_PAT").SetAsBoolean(false);
    });
    AddPicker(DBEditAdjRsn, "ADJ_RSN", [this] { PickAdjustmentReason(); },
              [] { return FileForm ? FileForm->AdjustmentLookup : nullptr; }, QStringLiteral("27"));
    connect(SpeedButtonAdjRsn, &QToolButton::clicked, this, &TCodeForm::PickAdjustmentReason);
}

// Builds the tab for the fee rows of the current code: a read-only grid to choose a row on the
// left, and the edits of that row on the right. The grid and the edits share TableFee, so the row
// picked in the grid is the one the edits show.
void TCodeForm::BuildFeePage()
{
    TabSheetFee = Named<QWidget>(PageControl1, "TabSheetFee");
    PageControl1->addTab(TabSheetFee, QStringLiteral("&Fee Schedule"));
    QWidget *p = TabSheetFee;
    DBGridFee = Named<TDBGrid>(p, "DBGridFee");
    // The model shows just the schedule's code and amount. Column 0 is FEE_CODE and column 1 is
    // AMOUNT, and the titles below are set by these positions.
    DSFee = new TTableModel(TableFee, {QStringLiteral("FEE_CODE"), QStringLiteral("AMOUNT")}, this);
    DSFee->setObjectName(QStringLiteral("DSFee"));
    DSFee->SetColumnTitle(0, QStringLiteral("Fee Schedule"));
    DSFee->SetColumnTitle(1, QStringLiteral("Fee"));
    DBGridFee->setModel(DSFee);
    DBGridFee->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridFee->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridFee->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridFee->horizontalHeader()->setStretchLastSection(true);
    LabelSchedule = Named<QLabel>(p, "LabelSchedule");
    DBEditAmount = Named<QLineEdit>(p, "DBEditAmount");
    DBEditAllowed = Named<QLineEdit>(p, "DBEditAllowed");
    DBEditFeeCPT = UpperEdit(p, "DBEditFeeCPT");
    LabelFeeADA = new QLabel(QStringLiteral("CDT Code"), p);
    DBEditFeeADA = UpperEdit(p, "DBEditFeeADA");
    DBEditMod1 = UpperEdit(p, "DBEditMod1");
    DBEditMod2 = UpperEdit(p, "DBEditMod2");
    DBEditMod3 = UpperEdit(p, "DBEditMod3");
    DBEditMod4 = UpperEdit(p, "DBEditMod4");
    DBEditFeeTOS = UpperEdit(p, "DBEditFeeTOS");
    DBEditCoPay = Named<QLineEdit>(p, "DBEditCoPay");
    DBEditPercent = Named<QLineEdit>(p, "DBEditPercent");
    DBCheckBoxCopayBase = Named<QCheckBox>(p, "DBCheckBoxCopayBase");
    DBCheckBoxCopayBase->setText(QStringLiteral("Base Co-Pay Percent on Allowed"));
    DBCheckBoxDeduct = Named<QCheckBox>(p, "DBCheckBoxDeduct");
    DBCheckBoxDeduct->setText(QStringLiteral("Consider Deductible Before Co-Pays"));
    EditWOCode = UpperEdit(p, "EditWOCode");
    DBEditWOAmount = Named<QLineEdit>(p, "DBEditWOAmount");
    DBEditWOPercent = Named<QLineEdit>(p, "DBEditWOPercent");
    BitBtnNewFee = NamedButton(p, "BitBtnNewFee", QStringLiteral("&New Fee Schedule"));
    BitBtnDeleteFee = NamedButton(p, "BitBtnDeleteFee", QStringLiteral("&Delete Fee Schedule"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Fee Schedule"), LabelSchedule);
    form->addRow(QStringLiteral("Fee"), DBEditAmount);
    form->addRow(QStringLiteral("Amount Allowed"), DBEditAllowed);
    form->addRow(QStringLiteral("CPT Code"), DBEditFeeCPT);
    form->addRow(LabelFeeADA, DBEditFeeADA);
    form->addRow(QStringLiteral("Modifiers 1-4"),
                 Row({DBEditMod1, DBEditMod2, DBEditMod3, DBEditMod4}));
    form->addRow(QStringLiteral("Type of Service"), DBEditFeeTOS);
    form->addRow(QStringLiteral("Co-Pay Amount"), DBEditCoPay);
    form->addRow(QStringLiteral("Co-Pay Percent"), DBEditPercent);
    form->addRow(QString(), DBCheckBoxCopayBase);
    form->addRow(QString(), DBCheckBoxDeduct);
    form->addRow(QStringLiteral("Write-Off Code"), EditWOCode);
    form->addRow(QStringLiteral("Write-Off Amount"), DBEditWOAmount);
    form->addRow(QStringLiteral("Write-Off Percent"), DBEditWOPercent);
    auto *buttons = Row({BitBtnNewFee, BitBtnDeleteFee});
    buttons->addStretch();
    auto *page = new QHBoxLayout(p);
    page->addWidget(DBGridFee, 1);
    auto *right = new QVBoxLayout;
    right->addLayout(form);
    right->addLayout(buttons);
    right->addStretch();
    page->addLayout(right, 2);

    // The condition handed over posts the edited fee row before the grid goes to another one. It
    // answers false while the window is loading or when the post is refused.
    FollowGridPicks(this, DBGridFee, DSFee, [this] { return !m_loading && PostFee(); });
    // Co-pay amount and percent are treated as a pair, and so are write-off amount and percent:
    // each edit names the field of its partner. Leaving Amount Allowed runs the same step as
    // leaving the co-pay amount, which is why it passes DBEditCoPay and not itself.
    connect(DBEditCoPay, &QLineEdit::editingFinished, this,
            [this] { ExcludeOther(DBEditCoPay, "PERCENT"); });
    connect(DBEditAllowed, &QLineEdit::editingFinished, this,
            [this] { ExcludeOther(DBEditCoPay, "PERCENT"); });
    connect(DBEditPercent, &QLineEdit::editingFinished, this,
            [this] { ExcludeOther(DBEditPercent, "CO_PAY"); });
    connect(DBEditWOAmount, &QLineEdit::editingFinished, this,
            [this] { ExcludeOther(DBEditWOAmount, "WO_PERCENT"); });
    connect(DBEditWOPercent, &QLineEdit::editingFinished, this,
            [this] { ExcludeOther(DBEditWOPercent, "WO_AMOUNT"); });
    connect(BitBtnNewFee, &QPushButton::clicked, this, &TCodeForm::NewFeeSchedule);
    connect(BitBtnDeleteFee, &QPushButton::clicked, this, &TCodeForm::DeleteFeeSchedule);
}

// Builds the stock tab: ledger accounts, costs and quantities, the medication and batch details,
// and the list of immunization codes. That list is not bound to a field; LoadImmunizationChecks
// and JoinImmunizationChecks handle it.
void TCodeForm::BuildInventoryPage()
{
    TabSheetInventory = Named<QWidget>(PageControl1, "TabSheetInventory");
    PageControl1->addTab(TabSheetInventory, QStringLiteral("&Inventory"));
    QWidget *p = TabSheetInventory;
    DBCheckBoxInventory = Named<QCheckBox>(p, "DBCheckBoxInventory");
    DBCheckBoxInventory->setText(QStringLiteral("Inventory Item"));
    DBEditGLInv = UpperEdit(p, "DBEditGLInv");
    DBEditGLCogs = UpperEdit(p, "DBEditGLCogs");
    DBEditStdCost = Named<QLineEdit>(p, "DBEditStdCost");
    DBEditAvgCost = Named<QLineEdit>(p, "DBEditAvgCost");
    DBEditOnHand = Named<QLineEdit>(p, "DBEditOnHand");
    DBEditReorder = Named<QLineEdit>(p, "DBEditReorder");
    DBEditMedCode = UpperEdit(p, "DBEditMedCode");
    SpeedButtonMedCode =
        ListButton(p, "SpeedButtonMedCode", QStringLiteral("List medications [F5]"));
    CheckListImm = Named<QListWidget>(p, "CheckListImm");
    DBEditInvLoc = UpperEdit(p, "DBEditInvLoc");
    SpeedButtonInvLoc = ListButton(p, "SpeedButtonInvLoc", QStringLiteral("List locations [F5]"));
    DBEditInvLot = Named<QLineEdit>(p, "DBEditInvLot");
    DBEditInvExp = Named<QDateEdit>(p, "DBEditInvExp");
    DBEditInvExp->setCalendarPopup(true);
    DBEditInvExp->setDisplayFormat(ShortDateFormat);
    DBEditInvMfg = UpperEdit(p, "DBEditInvMfg");
    SpeedButtonInvMfg = ListButton(p, "SpeedButtonInvMfg",
                                   QStringLiteral("List manufacturers [F5]"));
    DBComboBoxImmCost = AddChoice(p, "DBComboBoxImmCost", "IMM_COST",
                                  Captions({{"D", "Dose Based"}, {"V", "Volume Based"}}, true));
    BitBtnNewFromCode =
        NamedButton(p, "BitBtnNewFromCode", QStringLiteral("New Code from This Code"));

    auto *form = new QFormLayout;
    form->addRow(QString(), DBCheckBoxInventory);
    form->addRow(QStringLiteral("Inventory Asset"), DBEditGLInv);
    form->addRow(QStringLiteral("Cost of Goods Sold"), DBEditGLCogs);
    form->addRow(QStringLiteral("Standard Cost"), DBEditStdCost);
    form->addRow(QStringLiteral("Average Cost"), DBEditAvgCost);
    form->addRow(QStringLiteral("Quantity On Hand"), DBEditOnHand);
    form->addRow(QStringLiteral("Reorder Point"), DBEditReorder);
    form->addRow(QStringLiteral("Medication Code"), Row({DBEditMedCode, SpeedButtonMedCode}));
    form->addRow(QStringLiteral("Inventory Location"), Row({DBEditInvLoc, SpeedButtonInvLoc}));
    form->addRow(QStringLiteral("Batch Number"), DBEditInvLot);
    form->addRow(QStringLiteral("Expiration"), DBEditInvExp);
    form->addRow(QStringLiteral("Manufacturer"), Row({DBEditInvMfg, SpeedButtonInvMfg}));
    form->addRow(QStringLiteral("Imm. Costing Method"), DBComboBoxImmCost);
    form->addRow(QString(), BitBtnNewFromCode);
    auto *page = new QHBoxLayout(p);
    page->addLayout(form, 2);
    auto *imm = new QVBoxLayout;
    imm->addWidget(new QLabel(QStringLiteral("Immunization Code"), p));
    imm->addWidget(CheckListImm, 1);
    page->addLayout(imm, 1);

    // itemChanged is also emitted when the code adds or ticks items, so m_loading is all that
    // tells a load from a user's tick. Code that fills this list has to hold the flag, or the
    // half-filled list would be joined and written.
    connect(CheckListImm, &QListWidget::itemChanged, this, [this] {
        if (!m_loading)
            JoinImmunizationChecks();
    });
    connect(BitBtnNewFromCode, &QPushButton::clicked, this, &TCodeForm::NewCodeFromThisCode);
    const auto contacts = [] { return FileForm ? FileForm->Contact : nullptr; };
    AddPicker(DBEditMedCode, "MED_CODE", [this] { PickLookup(DBEditMedCode, "MED_CODE", "14"); },
              [] { return FileForm ? FileForm->Lookup : nullptr; }, QStringLiteral("14"));
    // The list and the type-ahead are narrowed by separate arguments, a number for PickContact and
    // a letter for the picker. Nothing ties the two together, so a change to one has to be matched
    // by hand in the other.
    AddPicker(DBEditInvLoc, "INV_LOC", [this] { PickContact(DBEditInvLoc, "INV_LOC", 9); },
              contacts, QStringLiteral("L"));
    AddPicker(DBEditInvMfg, "INV_MFG", [this] { PickContact(DBEditInvMfg, "INV_MFG", 3); },
              contacts, QStringLiteral("B"));
    connect(SpeedButtonMedCode, &QToolButton::clicked, this,
            [this] { PickLookup(DBEditMedCode, "MED_CODE", "14"); });
    connect(SpeedButtonInvLoc, &QToolButton::clicked, this,
            [this] { PickContact(DBEditInvLoc, "INV_LOC", 9); });
    connect(SpeedButtonInvMfg, &QToolButton::clicked, this,
            [this] { PickContact(DBEditInvMfg, "INV_MFG", 3); });
}

// Builds the tab whose grid depends on the product category: the rows come from m_productFields,
// which can differ from one code to the next.
void TCodeForm::BuildProductPage()
{
    TabSheetProduct = Named<QWidget>(PageControl1, "TabSheetProduct");
    PageControl1->addTab(TabSheetProduct, QStringLiteral("&Product Details"));
    QWidget *p = TabSheetProduct;
    DBEditProduct = UpperEdit(p, "DBEditProduct");
    SpeedButtonProduct = ListButton(p, "SpeedButtonProduct",
                                    QStringLiteral("List product categories [F5]"));
    GridCustom = Named<TStringGrid>(p, "GridCustom");
    GridCustom->setColumnCount(2);
    GridCustom->horizontalHeader()->hide();
    GridCustom->verticalHeader()->hide();
    GridCustom->horizontalHeader()->setStretchLastSection(true);
    // The type is looked up by row whenever the delegate asks, so the delegate stays right after
    // the category has changed the fields. A row beyond the list gives an empty type instead of
    // reading past its end, and upper case makes the comparison independent of how the type was
    // entered.
    const auto typeOfRow = [this](int row) {
        return row < m_productFields.size() ? QString(m_productFields[row].Type.toUpper())
                                            : QString();
    };
    GridCustom->setItemDelegateForColumn(1, new TCustomFieldDelegate(typeOfRow, GridCustom));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Product Category"), Row({DBEditProduct, SpeedButtonProduct}));
    auto *page = new QVBoxLayout(p);
    page->addLayout(form);
    page->addWidget(GridCustom, 1);

    connect(GridCustom, &QTableWidget::cellChanged, this, &TCodeForm::CustomCellChanged);
    connect(SpeedButtonProduct, &QToolButton::clicked, this, &TCodeForm::PickProduct);
    AddPicker(DBEditProduct, "PRODUCT", [this] { PickProduct(); },
              [] { return FileForm ? FileForm->Product : nullptr; });
    // This connection is made after AddPicker's on purpose of order: Qt calls slots in the order
    // they were connected, so AcceptTypeAhead has finished with the category before
    // SetProductFields reads it. Moving it above AddPicker would build the rows from the
    // unfinished text.
    connect(DBEditProduct, &QLineEdit::editingFinished, this, [this] {
        if (!m_loading)
            SetProductFields();
    });
}

void TCodeForm::BuildTextPage()
{
    TabSheetText = Named<QWidget>(PageControl1, "TabSheetText");
    PageControl1->addTab(TabSheetText, QStringLiteral("Billing &Text"));
    QWidget *p = TabSheetText;
    DBMemoNotes = Named<QPlainTextEdit>(p, "DBMemoNotes");
    LabelTextHelp = Named<QLabel>(p, "LabelTextHelp");
    LabelTextHelp->setWordWrap(true);
    LabelTextHelp->setText(QStringLiteral(
        "The text entered here is placed on the bill line each time this code is entered. "
        "It can be changed on the bill."));
    auto *page = new QVBoxLayout(p);
    page->addWidget(DBMemoNotes, 1);
    page->addWidget(LabelTextHelp);
}

// Builds the tab for follow-up reminders. The interval is kept in two fields, a number in
// RCL_VALUE and a unit in RCL_FREQ, so six months is stored as 6 and M.
void TCodeForm::BuildRemindersPage()
{
    TabSheetReminders = Named<QWidget>(PageControl1, "TabSheetReminders");
    PageControl1->addTab(TabSheetReminders, QStringLiteral("&Reminders"));
    QWidget *p = TabSheetReminders;
    DBCheckBoxRecall = Named<QCheckBox>(p, "DBCheckBoxRecall");
    DBCheckBoxRecall->setText(QStringLiteral("Generate Reminder"));
    DBEditRclValue = Named<QLineEdit>(p, "DBEditRclValue");
    DBComboBoxRclFreq = AddChoice(p, "DBComboBoxRclFreq", "RCL_FREQ",
                                  Captions({{"D", "Days"}, {"W", "Weeks"}, {"M", "Months"},
                                            {"Y", "Years"}},
                                           true));
    DBEditRclCode = UpperEdit(p, "DBEditRclCode");
    SpeedButtonRclCode =
        ListButton(p, "SpeedButtonRclCode", QStringLiteral("List billing codes [F5]"));
    DBComboBoxRclType = AddChoice(p, "DBComboBoxRclType", "RCL_TYPE",
                                  Captions({{"R", "Reminder Only"},
                                            {"A", "Alert on New Appointment Only"},
                                            {"B", "Alert on New Billing Only"},
                                            {"T", "Alert on New Appointment or Billing"},
                                            {"L", "Alert on Patient Lookup"}},
                                           true));
    auto *form = new QFormLayout(p);
    form->addRow(QString(), DBCheckBoxRecall);
    form->addRow(QStringLiteral("Recall After"), Row({DBEditRclValue, DBComboBoxRclFreq}));
    form->addRow(QStringLiteral("Followup Procedure"), Row({DBEditRclCode, SpeedButtonRclCode}));
    form->addRow(QStringLiteral("Reminder Type"), DBComboBoxRclType);
    AddPicker(DBEditRclCode, "RCL_CODE", [this] { PickBillingCode(DBEditRclCode, "RCL_CODE"); },
              [] { return FileForm ? FileForm->Code : nullptr; });
    connect(SpeedButtonRclCode, &QToolButton::clicked, this,
            [this] { PickBillingCode(DBEditRclCode, "RCL_CODE"); });
}

// Builds the tab that lists up to five codes with their units. The lists filled here are indexed
// from 0 while the fields are numbered from 1, so DBEditCodes[0] and DBEditUnits[0] belong to
// CODE1 and UNITS1.
void TCodeForm::BuildCompoundPage()
{
    TabSheetCompound = Named<QWidget>(PageControl1, "TabSheetCompound");
    PageControl1->addTab(TabSheetCompound, QStringLiteral("Co&mpound Codes"));
    QWidget *p = TabSheetCompound;
    DBCheckBoxCompound = Named<QCheckBox>(p, "DBCheckBoxCompound");
    DBCheckBoxCompound->setText(QStringLiteral("Compound Code"));
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Billing Code"), p), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Units"), p), 0, 2);
    static const char *const codeNames[] = {"DBEditCode1", "DBEditCode2", "DBEditCode3",
                                            "DBEditCode4", "DBEditCode5"};
    static const char *const buttonNames[] = {"SpeedButtonCode1", "SpeedButtonCode2",
                                              "SpeedButtonCode3", "SpeedButtonCode4",
                                              "SpeedButtonCode5"};
    static const char *const unitNames[] = {"DBEditUnits1", "DBEditUnits2", "DBEditUnits3",
                                            "DBEditUnits4", "DBEditUnits5"};
    static const char *const fields[] = {"CODE1", "CODE2", "CODE3", "CODE4", "CODE5"};
    for (int n = 0; n < 5; ++n) {
        QLineEdit *edit = UpperEdit(p, codeNames[n]);
        QToolButton *button =
            ListButton(p, buttonNames[n], QStringLiteral("List billing codes [F5]"));
        DBEditCodes << edit;
        SpeedButtonCodes << button;
        DBEditUnits << Named<QLineEdit>(p, unitNames[n]);
        grid->addWidget(edit, n + 1, 0);
        grid->addWidget(button, n + 1, 1);
        grid->addWidget(DBEditUnits[n], n + 1, 2);
        // The handlers keep this pointer long after the loop. That works because it points to a
        // string literal, which lives as long as the program.
        const char *field = fields[n];
        AddPicker(edit, field, [this, edit, field] { PickBillingCode(edit, field); },
                  [] { return FileForm ? FileForm->Code : nullptr; });
        connect(button, &QToolButton::clicked, this,
                [this, edit, field] { PickBillingCode(edit, field); });
    }
    LabelCompoundHelp = Named<QLabel>(p, "LabelCompoundHelp");
    LabelCompoundHelp->setWordWrap(true);
    LabelCompoundHelp->setText(QStringLiteral(
        "A compound code is replaced on a bill by the billing codes listed here, each with "
        "its units. A listed code may itself be a compound code."));
    auto *page = new QVBoxLayout(p);
    page->addWidget(DBCheckBoxCompound);
    page->addLayout(grid);
    page->addWidget(LabelCompoundHelp);
    page->addStretch();
}

// Builds the tab for lab orders: the lab and its connection, four alternate codes, and the grid of
// panel items. The grid is filled by hand from TableLabPanel, with m_panelRows remembering which
// record each grid row stands for.
void TCodeForm::BuildOrdersPage()
{
    TabSheetOrders = Named<QWidget>(PageControl1, "TabSheetOrders");
    PageControl1->addTab(TabSheetOrders, QStringLiteral("Orders"));
    QWidget *p = TabSheetOrders;
    DBComboBoxOrdCat = AddChoice(p, "DBComboBoxOrdCat", "ORD_CAT",
                                 Captions({{"C", "Chemistry"},
                                           {"H", "Hematology"},
                                           {"M", "Microbiology"},
                                           {"P", "Pathology"},
                                           {"R", "Radiology"},
                                           {"O", "Other Labs"},
                                           {"L", "Consultant Reports"}},
                                          true));
    DBEditOrdFac = UpperEdit(p, "DBEditOrdFac");
    SpeedButtonOrdFac = ListButton(p, "SpeedButtonOrdFac", QStringLiteral("List labs [F5]"));
    DBEditOrdProc = Named<QLineEdit>(p, "DBEditOrdProc");
    DBEditOrdStat = Named<QLineEdit>(p, "DBEditOrdStat");
    DBEditOrdCon = UpperEdit(p, "DBEditOrdCon");
    SpeedButtonOrdCon = ListButton(p, "SpeedButtonOrdCon",
                                   QStringLiteral("List lab connections [F5]"));
    static const char *const altNames[] = {"DBEditOrdAlt1", "DBEditOrdAlt2", "DBEditOrdAlt3",
                                           "DBEditOrdAlt4"};
    static const char *const altButtons[] = {"SpeedButtonOrdAlt1", "SpeedButtonOrdAlt2",
                                             "SpeedButtonOrdAlt3", "SpeedButtonOrdAlt4"};
    static const char *const altFields[] = {"ORD_ALT1", "ORD_ALT2", "ORD_ALT3", "ORD_ALT4"};
    auto *alternates = new QHBoxLayout;
    for (int n = 0; n < 4; ++n) {
        QLineEdit *edit = UpperEdit(p, altNames[n]);
        QToolButton *button =
            ListButton(p, altButtons[n], QStringLiteral("List billing codes [F5]"));
        DBEditOrdAlts << edit;
        SpeedButtonOrdAlts << button;
        alternates->addWidget(edit);
        alternates->addWidget(button);
        const char *field = altFields[n];
        AddPicker(edit, field, [this, edit, field] { PickBillingCode(edit, field); },
                  [] { return FileForm ? FileForm->Code : nullptr; });
        connect(button, &QToolButton::clicked, this,
                [this, edit, field] { PickBillingCode(edit, field); });
    }
    DBCheckBoxPanel = Named<QCheckBox>(p, "DBCheckBoxPanel");
    DBCheckBoxPanel->setText(QStringLiteral("Panel Items"));
    GridPanel = Named<TStringGrid>(p, "GridPanel");
    GridPanel->setColumnCount(2);
    GridPanel->setHorizontalHeaderLabels({QStringLiteral("Code"), QStringLiteral("Description")});
    GridPanel->verticalHeader()->hide();
    GridPanel->horizontalHeader()->setStretchLastSection(true);
    GridPanel->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridPanel->setSelectionMode(QAbstractItemView::SingleSelection);
    GridPanel->setEditTriggers(QAbstractItemView::NoEditTriggers);
    BitBtnAddCodes = NamedButton(p, "BitBtnAddCodes", QStringLiteral("Add Codes"));
    BitBtnDeletePanel = NamedButton(p, "BitBtnDeletePanel", QStringLiteral("Delete"));
    BitBtnMoveUp = NamedButton(p, "BitBtnMoveUp", QStringLiteral("Move Up"));
    BitBtnMoveDown = NamedButton(p, "BitBtnMoveDown", QStringLiteral("Move Down"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Lab Category"), DBComboBoxOrdCat);
    form->addRow(QStringLiteral("Lab Code"), Row({DBEditOrdFac, SpeedButtonOrdFac}));
    form->addRow(QStringLiteral("Lab Procedure Code"), DBEditOrdProc);
    form->addRow(QStringLiteral("Visit Status"), DBEditOrdStat);
    form->addRow(QStringLiteral("Lab Connection"), Row({DBEditOrdCon, SpeedButtonOrdCon}));
    form->addRow(QStringLiteral(" Alternate Codes "), alternates);
    auto *panelButtons = Row({BitBtnAddCodes, BitBtnDeletePanel, BitBtnMoveUp, BitBtnMoveDown});
    panelButtons->addStretch();
    auto *page = new QVBoxLayout(p);
    page->addLayout(form);
    page->addWidget(DBCheckBoxPanel);
    page->addWidget(GridPanel, 1);
    page->addLayout(panelButtons);

    AddPicker(DBEditOrdFac, "ORD_FAC", [this] { PickContact(DBEditOrdFac, "ORD_FAC", 11); },
              [] { return FileForm ? FileForm->Contact : nullptr; }, QStringLiteral("L"));
    // The connection edit offers the lab connections, by [F5] and by type-ahead alike, and
    // writes only the connection: the lab itself is the lab code's.
    AddPicker(DBEditOrdCon, "ORD_CON", [this] { PickConnection(); },
              [] { return FileForm ? FileForm->LabConnection : nullptr; });
    connect(SpeedButtonOrdFac, &QToolButton::clicked, this,
            [this] { PickContact(DBEditOrdFac, "ORD_FAC", 11); });
    connect(SpeedButtonOrdCon, &QToolButton::clicked, this, &TCodeForm::PickConnection);
    // toggled is used here, not clicked, because it also comes when the tick changes by program.
    // The panel is then shown anew when another record brings a different tick, and not only when
    // the user clicks.
    connect(DBCheckBoxPanel, &QCheckBox::toggled, this, [this] { ShowPanel(); });
    // Keeps TableLabPanel on the record of the selected grid row. Qt reports row -1 when there is
    // no current cell, and while the grid is being filled it may have more rows than m_panelRows;
    // both cases are ignored.
    connect(GridPanel, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!m_loading && row >= 0 && row < m_panelRows.size())
            GotoRecord(*TableLabPanel, m_panelRows[row]);
    });
    connect(BitBtnAddCodes, &QPushButton::clicked, this, &TCodeForm::AddPanelCodes);
    connect(BitBtnDeletePanel, &QPushButton::clicked, this, &TCodeForm::DeletePanelItem);
    connect(BitBtnMoveUp, &QPushButton::clicked, this, &TCodeForm::MovePanelItemUp);
    connect(BitBtnMoveDown, &QPushButton::clicked, this, &TCodeForm::MovePanelItemDown);
}

void TCodeForm::PlaceButtons()
{
    auto *buttons = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{BitBtnSearch, BitBtnNew, BitBtnDelete,
                                                       BitBtnHelp, BitBtnOK, BitBtnCancel})
        buttons->addWidget(w);
    buttons->addSpacing(12);
    for (QWidget *w : std::initializer_list<QWidget *>{NavFirst, NavPrior, NavNext, NavLast})
        buttons->addWidget(w);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);
}

// Ties the plain widgets to their fields, one binder for each table. The combo boxes are missing
// here because AddChoice and ShowChoices look after them, and so is the appointment length, which
// needs a conversion of its own.
void TCodeForm::BindFields()
{
    const QList<QPair<QWidget *, const char *>> fields = {
        {EditCode, "CODE"},           {DBEditDesc, "DESC"},
        {DBEditGL, "GL"},             {DBEditFee, "FEE"},
        {DBEditCPT, "CPT_CODE"},      {DBEditTOS, "MED_TOS"},
        {DBEditPOS, "MED_POS"},       {DBCheckBoxInactive, "INACTIVE"},
        {DBEditADA, "ADA_CODE"},      {DBEditHCPCS, "UB_HCPCS"},
        {DBEditRev, "UB_REV"},        {DBEditAnest, "ANEST_UNIT"},
        {DBEditAdjRsn, "ADJ_RSN"},    {DBEditNDC, "NDC_CODE"},
        {DBCheckBoxTaxable, "TAXABLE"}, {DBCheckBoxBillPat, "BILL_PAT"},
        {DBCheckBoxBillIns, "BILL_INS"}, {DBCheckBoxBillNever, "BILL_NEVER"},
        {DBCheckBoxIns1, "INS1_PMT"}, {DBCheckBoxIns2, "INS2_PMT"},
        {DBCheckBoxIns3, "INS3_PMT"}, {DBCheckBoxPatStmt, "PAT_STMT"},
        {DBCheckBoxShort, "SHORT_FLAG"}, {DBCheckBoxDeposit, "DEPOSIT"},
        {DBCheckBoxInventory, "INVENTORY"}, {DBEditGLInv, "GL_INV"},
        {DBEditGLCogs, "GL_COGS"},    {DBEditStdCost, "STD_COST"},
        {DBEditAvgCost, "AVG_COST"},  {DBEditOnHand, "ON_HAND"},
        {DBEditReorder, "REORDER"},   {DBEditMedCode, "MED_CODE"},
        {DBEditInvLoc, "INV_LOC"},    {DBEditInvLot, "INV_LOT"},
        {DBEditInvExp, "INV_EXP"},    {DBEditInvMfg, "INV_MFG"},
        {DBEditProduct, "PRODUCT"},   {DBMemoNotes, "NOTES"},
        {DBCheckBoxRecall, "RECALL"}, {DBEditRclValue, "RCL_VALUE"},
        {DBEditRclCode, "RCL_CODE"},  {DBCheckBoxCompound, "COMPOUND"},
        {DBEditOrdFac, "ORD_FAC"},    {DBEditOrdProc, "ORD_PROC"},
        {DBEditOrdStat, "ORD_STAT"},  {DBEditOrdCon, "ORD_CON"},
        {DBCheckBoxPanel, "ORD_PANEL"},
    };
    // Tick boxes of a browsed row keep their look: a click on one edits its row (below).
    const auto answerOwnClicks = [](QWidget *widget) {
        if (qobject_cast<QCheckBox *>(widget))
            widget->setProperty(AnswersOwnClicksProperty, true);
    };
    for (const auto &[widget, field] : fields) {
        answerOwnClicks(widget);
        Binder->Bind(widget, QLatin1String(field));
        // With the filter in place, typing into a browsed row can start its edit. Edits that got
        // the filter from AddPicker already are not called twice: Qt moves a filter that is
        // installed again instead of adding a second one.
        widget->installEventFilter(this);
    }
    // The code edits received the event filter in AddPicker, so only the units need it here. The
    // same holds for the alternate codes below.
    for (int n = 0; n < 5; ++n) {
        Binder->Bind(DBEditCodes[n], QStringLiteral("CODE%1").arg(n + 1));
        Binder->Bind(DBEditUnits[n], QStringLiteral("UNITS%1").arg(n + 1));
        DBEditUnits[n]->installEventFilter(this);
    }
    for (int n = 0; n < 4; ++n)
        Binder->Bind(DBEditOrdAlts[n], QStringLiteral("ORD_ALT%1").arg(n + 1));
    // Several field names occur in both tables: CPT_CODE belongs to DBEditCPT in the code row and
    // to DBEditFeeCPT in the fee row. A widget listed under the wrong binder would bind without
    // complaint and edit the other table.
    const QList<QPair<QWidget *, const char *>> feeFields = {
        {DBEditAmount, "AMOUNT"},     {DBEditAllowed, "ALLOWED"},
        {DBEditFeeCPT, "CPT_CODE"},   {DBEditFeeADA, "ADA_CODE"},
        {DBEditMod1, "MOD1"},         {DBEditMod2, "MOD2"},
        {DBEditMod3, "MOD3"},         {DBEditMod4, "MOD4"},
        {DBEditFeeTOS, "MED_TOS"},    {DBEditCoPay, "CO_PAY"},
        {DBEditPercent, "PERCENT"},   {DBCheckBoxCopayBase, "COPAY_BASE"},
        {DBCheckBoxDeduct, "DEDUCT"}, {EditWOCode, "WO_CODE"},
        {DBEditWOAmount, "WO_AMOUNT"}, {DBEditWOPercent, "WO_PERCENT"},
    };
    for (const auto &[widget, field] : feeFields) {
        answerOwnClicks(widget);
        BinderFee->Bind(widget, QLatin1String(field));
        widget->installEventFilter(this);
        // eventFilter uses this list to decide which table a widget edits. A widget that is not in
        // it counts as part of the code row, so a new fee field has to be added to the table
        // above.
        m_feeEditors << widget;
    }
}

// Puts the window in the state of having no caller. It has to run before a request sets
// ReleaseOnClose or the callback, because it would wipe both.
void TCodeForm::FormCreate()
{
    CallBack.Clear();
    ReleaseOnClose = false;
    StartCode.clear();
}

// Prepares and shows the window, each time it is opened. The tests for Active make it repeatable:
// tables that are still open keep their settings, and those that closeEvent has closed are opened
// again. Display is switched off and the wait cursor is on during the work, so both ways out have
// to undo the two.
void TCodeForm::FormSetup()
{
    SetDataSourcesEnabled(this, false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        TFileForm &data = PracticeData();
        // The element type is written out because the list mixes edits and buttons, and a braced
        // list of different pointer types gives the compiler nothing to deduce.
        for (QWidget *w : std::initializer_list<QWidget *>{EditWOCode, DBEditWOAmount,
                                                           DBEditWOPercent, BitBtnNewFee,
                                                           BitBtnDeleteFee})
            w->setVisible(true);
        for (QWidget *w : std::initializer_list<QWidget *>{LabelADA, DBEditADA, LabelCodeCat,
                                                           DBComboBoxCodeCat, LabelChart,
                                                           DBComboBoxChart, LabelFeeADA,
                                                           DBEditFeeADA})
            w->setVisible(DentalMode);
        ReadGraphicsNames();
        // Table1 is the window's own table with the settings of the shared one, so moving about
        // here leaves the position of data.Code alone. The filter is set before opening, so hidden
        // rows do not appear even for a moment.
        if (!Table1->Active()) {
            CloneTableSettings(*Table1, *data.Code);
            Table1->SetFilter(HiddenRowsFilter);
            Table1->SetFiltered(true);
        }
        // Opening and searching move the record several times. With the flag set CodeChanged
        // returns at once, and the display is brought up to date a single time at the end of this
        // method.
        m_loading = true;
        // FindKey searches by the current index, so the table has to stand on CODE before the
        // start code is looked up.
        Table1->SetIndexName(QStringLiteral("CODE"));
        if (!Table1->Active())
            Table1->Open();
        const QString start = StartCode.trimmed();
        if (!start.isEmpty()) {
            // A start code that is not on file leads to the first row, so the window still opens
            // on a record.
            if (!Table1->FindKey({start}))
                Table1->First();
            // The record number carries the position across the change of index: the code is found
            // in CODE order, then the window takes over the order of the shared table and returns
            // to the same record. Without a start code the order stays by CODE.
            const qint64 recno = Table1->RecNo();
            Table1->SetIndexName(data.Code->IndexName());
            GotoRecordNumber(*Table1, recno);
        } else {
            Table1->First();
        }
        if (!TableFee->Active()) {
            CloneTableSettings(*TableFee, *data.FeeDetail);
            TableFee->SetIndexName(QStringLiteral("BILL_CODE"));
            TableFee->Open();
        }
        m_loading = false;
    } catch (const EDatabaseError &error) {
        // The flag has to be dropped on this path too, or the window would ignore every later
        // change. The window is not shown after a failure, since the return comes before
        // ShowMDIChild.
        m_loading = false;
        QApplication::restoreOverrideCursor();
        SetDataSourcesEnabled(this, true);
        ShowError(error);
        return;
    }
    FitFormToScreen(this);
    ShowMDIChild(this);
    // Changing the tab emits currentChanged, and PageControl1Change would then post and refresh
    // tables. The flag keeps this a mere change of view.
    m_loading = true;
    PageControl1->setCurrentIndex(0);
    m_loading = false;
    StatusBar1->clear();
    SetDataSourcesEnabled(this, true);
    // The panel table has a try block of its own, because only the Orders tab needs it. If it
    // cannot be opened the user sees the message and can still work with the rest of the window.
    try {
        if (!TableLabPanel->Active()) {
            CloneTableSettings(*TableLabPanel, *PracticeData().LabPanel);
            TableLabPanel->SetIndexName(QStringLiteral("CODE"));
            TableLabPanel->Open();
        }
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
    // No record has the number -1, so CodeChanged treats the current one as new and runs
    // AfterScroll. Otherwise, reopening on the record shown last would skip the parts that are
    // loaded by hand.
    m_shownRecno = -1;
    CodeChanged();
    DBEditDesc->setFocus();
    QApplication::restoreOverrideCursor();
}

// The practice's names of the graphics categories go into their list.
void TCodeForm::ReadGraphicsNames()
{
    TTable &firm = *PracticeData().Firm;
    if (!firm.Active())
        firm.Open();
    firm.First();
    for (int n = 1; n <= 20; ++n) {
        // A missing GRAPH field is not an error: the item then shows its number alone. With
        // "X-Ray" in GRAPH3, item 3 reads "3. X-Ray". Only the text changes; the item data keeps
        // the number that is stored in GRAPH_CAT.
        const TField name = firm.FindField(QStringLiteral("GRAPH%1").arg(n));
        const QString caption = name.IsValid() ? name.AsString().trimmed() : QString();
        DBComboBoxGraph->setItemText(n, QString::asprintf("%d. ", n) + caption);
    }
}

// Answers an empty string when the table is closed or has no row, so callers need no test of their
// own. closeEvent must therefore call it before it closes Table1.
QString TCodeForm::CurrentCode() const
{
    if (!Table1->Active() || !Table1->HasRecord())
        return {};
    return Table1->FieldByName(QStringLiteral("CODE")).AsString().trimmed();
}

bool TCodeForm::EditCodeRecord(const QString &refusal)
{
    return EditRecord(*Table1, refusal);
}

// Writes one value into the current row, which must already be in edit or insert state. An invalid
// or empty value clears the field, so that "nothing chosen" is stored as no value; a 0 is text "0"
// and is stored. A database error is shown here and does not reach the caller.
void TCodeForm::SetCodeField(const char *field, const QVariant &value)
{
    try {
        if (!value.isValid() || value.toString().isEmpty())
            Field(*Table1, field).Clear();
        else
            Field(*Table1, field).SetValue(value);
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
}

// The actions that leave the row ask this first and stay where they are when it answers false. It
// is also called when nothing is being edited, so callers do not test for that.
bool TCodeForm::PostCode()
{
    return PostBoundRecord(*Table1, *Binder);
}

bool TCodeForm::PostFee()
{
    return PostBoundRecord(*TableFee, *BinderFee);
}

// Selects in each combo box the item whose value matches the current row. It ends with m_loading
// off whatever it was before, so it must not be called from inside a longer loading section.
void TCodeForm::ShowChoices()
{
    m_loading = true;
    const bool hasRecord = Table1->Active() && Table1->HasRecord();
    for (const TChoice &choice : m_choices) {
        int index = -1;
        if (hasRecord) {
            const TField field = Field(*Table1, choice.Field);
            const QString text = field.AsString().trimmed();
            for (int i = 0; i < choice.Box->count(); ++i) {
                const QVariant data = choice.Box->itemData(i);
                // Values are compared as text, so the number 3 of an item matches a field that
                // reads "3", and the invalid value of a blank item matches an empty field. A
                // stored value that is not in the list selects nothing, and the record keeps it
                // until the user picks another.
                if ((data.isValid() ? data.toString() : QString()) == text) {
                    index = i;
                    break;
                }
            }
        }
        choice.Box->setCurrentIndex(index);
        choice.Box->setEnabled(hasRecord);
    }
    m_loading = false;
}

// Runs on each change of record or state. The cheap parts are refreshed every time, while
// AfterScroll, which reads other tables, runs only when the record number differs from the last
// one shown. A row being inserted is left out of that comparison.
void TCodeForm::CodeChanged()
{
    if (m_loading || !Table1->Active())
        return;
    DBTextCode->setText(CurrentCode());
    ShowChoices();
    ShowAppointmentLength();
    ShowColor();
    if (Table1->State() != TDataSetState::Insert) {
        const qint64 recno = Table1->RecNo();
        if (recno != m_shownRecno) {
            m_shownRecno = recno;
            AfterScroll();
        }
    }
}

// Loads what depends on the record. Of the three tabs with rows of their own only the visible one
// is loaded; PageControl1Change does the same for a tab when the user turns to it.
void TCodeForm::AfterScroll()
{
    if (ScrollLocked)
        return;
    const int index = PageControl1->currentIndex();
    if (index > 0) {
        RefreshStatus();
        if (index == PageControl1->indexOf(TabSheetFee))
            RangeFees();
        else if (index == PageControl1->indexOf(TabSheetProduct))
            SetProductFields();
        else if (index == PageControl1->indexOf(TabSheetOrders))
            RangePanel();
    }
    // These two are loaded whichever tab is showing, because PageControl1Change does not load
    // them. Making them depend on the tab would leave the previous code's reason text and ticks in
    // view.
    ShowAdjustmentReason();
    LoadImmunizationChecks();
}

// Names the current code for the tabs where the code itself cannot be seen, in the form "AB12,
// Office visit".
void TCodeForm::RefreshStatus()
{
    if (!Table1->HasRecord()) {
        StatusBar1->clear();
        return;
    }
    StatusBar1->setText(Text(*Table1, "CODE") + QStringLiteral(", ") + Text(*Table1, "DESC"));
}

// Returns to the first tab without running PageControl1Change. That matters after BitBtnNewClick:
// the handler would try to post the row that has just been started and is still blank.
void TCodeForm::ShowFirstTabAndFocus(QWidget *control)
{
    m_loading = true;
    PageControl1->setCurrentIndex(0);
    m_loading = false;
    StatusBar1->clear();
    if (control)
        control->setFocus();
}

// Takes the user to the field a rule has refused. The write-off code is the one case on the fee
// tab; every other name leads to the first tab, to the code edit for a new row and otherwise to
// the description, because EditCode is hidden then. The flag keeps the change of tab from posting
// the refused row again.
void TCodeForm::FocusRefused(const QString &control)
{
    if (control == u"EditWOCode") {
        m_loading = true;
        PageControl1->setCurrentWidget(TabSheetFee);
        m_loading = false;
        EditWOCode->setFocus();
        return;
    }
    ShowFirstTabAndFocus(m_insertMode ? static_cast<QWidget *>(EditCode) : DBEditDesc);
}

// Shows the edit for the code in place of the plain text. This is the only state in which a code
// can be typed; for a row already on file EditMode shows it as a label.
void TCodeForm::InsertMode()
{
    m_insertMode = true;
    EditCode->show();
    DBTextCode->hide();
    LabelCode->setText(TranslateText(QStringLiteral("Billing Code")));
    EditCode->setFocus();
}

void TCodeForm::EditMode()
{
    m_insertMode = false;
    EditCode->hide();
    DBTextCode->show();
    LabelCode->setText(TranslateText(QStringLiteral("Billing Code")) + u':');
    // The description is on the first tab, so the focus is moved only while that tab is in front.
    // On another tab the user stays where he is.
    if (PageControl1->currentIndex() == 0)
        DBEditDesc->setFocus();
}

// Takes spaces out of a code as it is typed or pasted, and keeps the caret at the same character.
// Pasting "99 2 13" puts the caret at 7 with two spaces before it; the text becomes "99213" and
// the caret 5. setText does not emit textEdited, so the handler does not call itself.
void TCodeForm::CodeTextEdited()
{
    const QString text = EditCode->text();
    if (!text.contains(u' '))
        return;
    const int caret = EditCode->cursorPosition();
    const int before = int(text.left(caret).count(u' '));
    EditCode->setText(QString(text).remove(u' '));
    EditCode->setCursorPosition(caret - before);
}

void TCodeForm::BitBtnNewClick()
{
    if (!Table1->Active() || !PostFee() || !PostCode())
        return;
    // The mode is switched before Insert, because the insert sends signals and may be refused by
    // the rules, and FocusRefused chooses its field by m_insertMode.
    if (!m_insertMode)
        InsertMode();
    try {
        Table1->Insert();
    } catch (const EDatabaseError &error) {
        ShowError(error);
        return;
    }
    ShowFirstTabAndFocus(EditCode);
}

// Goes to a record another window has asked for, once the current row is posted. If the post is
// refused the window stays on the row to be corrected and the request is dropped.
void TCodeForm::GotoCodeRecord(qint64 recno)
{
    if (!PostCode())
        return;
    GotoRecordNumber(*Table1, recno);
    if (m_insertMode)
        EditMode();
}

// Posts both rows, hands the code to whoever opened the window and closes it. A control of the
// caller has precedence over a field of his table, and without either the window simply closes.
void TCodeForm::BitBtnOKClick()
{
    // An open cell editor still holds text that has not reached the grid. It has to be closed
    // before the posts, or that text would be missing from the saved row.
    CloseGridEditor();
    if (!PostFee() || !PostCode())
        return;
    const QString code = Table1->HasRecord() ? Field(*Table1, "CODE").AsString() : QString();
    QWidget *control = ReturnControl ? ReturnControl() : nullptr;
    if (control) {
        SetControlText(control, code);
    } else if (!ReturnFieldName.trimmed().isEmpty() && ReturnDataSet) {
        TTable *target = ReturnDataSet();
        // The caller's table is the caller's: whatever it refuses is not this window's to show.
        try {
            if (target && target->Active()) {
                if (!Editing(*target))
                    target->Edit();
                target->FieldByName(ReturnFieldName).SetAsString(code);
            }
        } catch (const EDatabaseError &) {
        } catch (const EAbort &) {
        }
    }
    ReturnDataSet = nullptr;
    ReturnControl = nullptr;
    close();
}

// Drops the edits of both tables and reloads the widgets, so that they show the rows as stored.
// This must come before close, because closeEvent calls PostCode and PostFee for Cancel as it does
// for OK, and they must find nothing left to write.
void TCodeForm::BitBtnCancelClick()
{
    CloseGridEditor();
    for (TTable *table : {TableFee, Table1}) {
        if (table->Active() && Editing(*table))
            table->Cancel();
    }
    Binder->LoadAll();
    BinderFee->LoadAll();
    close();
}

// Asks first, and goes on only after Yes. The actual deletion is left to DeleteBillingCode, which
// can decline and give its reasons in the notices.
void TCodeForm::BitBtnDeleteClick()
{
    if (!Table1->Active() || !Table1->HasRecord())
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    CloseGridEditor();
    if (Editing(*TableFee))
        TableFee->Cancel();
    // A new row is not on file yet, so cancelling it is all that is needed.
    if (Table1->State() == TDataSetState::Insert) {
        Table1->Cancel();
        EditMode();
        return;
    }
    // Unsaved changes to a row about to be deleted are given up, so that the deletion does not
    // have to post them and meet the rules.
    if (Table1->State() == TDataSetState::Edit)
        Table1->Cancel();
    bool deleted = false;
    TRunNotices refusals;
    try {
        // deleted stays false if either exception ends the call. EAbort is a silent stop and shows
        // nothing itself, and the notices gathered up to then are shown in every case.
        deleted = DeleteBillingCode(*Table1, refusals);
    } catch (const EAbort &) {
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
    ShowRunNotices(refusals);
    if (!deleted)
        return;
    EditMode();
    // The row was deleted through this window's own table, so the shared one is refreshed
    // separately.
    billing::RefreshShared(*PracticeData().Code);
    // Forces a full reload for the row that has moved up, even if it answers with the record
    // number remembered from the deleted one.
    m_shownRecno = -1;
    CodeChanged();
}

// The search list works on the shared code table, so the chosen code is that table's current
// record. Both rows are posted first, since accepting a code moves Table1 away from the present
// one.
void TCodeForm::BitBtnSearchClick()
{
    if (!PostFee() || !PostCode())
        return;
    TFileForm &data = PracticeData();
    TFreshWindow<TCodeList> list;
    try {
        list = FreshLocalisedWindow<TCodeList>(this);
        list->HideEditButtons();
        if (list->PickCode(QString(), 0) == PickAccepted) {
            // The window takes over the order the list was using and then goes to the record by
            // its number. This has to come before the shared table is set back to CODE below, or
            // the order chosen in the list would be lost.
            Table1->SetIndexName(data.Code->IndexName());
            GotoRecordNumber(*Table1, data.Code->RecNo());
        }
        data.Code->SetIndexName(QStringLiteral("CODE"));
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
    list.Reset();
    if (m_insertMode)
        EditMode();
}

void TCodeForm::Navigate(int step)
{
    if (!Table1->Active())
        return;
    CloseGridEditor();
    if (!PostFee() || !PostCode())
        return;
    try {
        MoveByStep(*Table1, step);
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
    // A row that was being added has been posted above and is now an ordinary one, so its code
    // goes back to plain text.
    if (m_insertMode)
        EditMode();
}

// Runs when the user changes the tab. An edited code row is posted, and a browsed one is read
// again, so that the tab opens on the row as it stands on file. The tab has already changed when
// the signal comes; after a refusal by the rules it is FocusRefused that leads back to the field.
void TCodeForm::PageControl1Change(int index)
{
    if (m_loading)
        return;
    CloseGridEditor();
    if (Table1->Active()) {
        if (Editing(*Table1)) {
            // The state is noted before the post, because afterwards the row no longer counts as
            // inserted.
            const bool inserting = Table1->State() == TDataSetState::Insert;
            if (!PostCode())
                return;
            if (inserting)
                EditMode();
        } else if (Table1->HasRecord()) {
            try {
                Table1->Refresh();
            } catch (const EDatabaseError &error) {
                ShowError(error);
            }
        }
    }
    if (TableFee->Active() && !PostFee())
        return;
    if (index == 0)
        StatusBar1->clear();
    else
        RefreshStatus();
    // AfterScroll loads only the tab that was in front when the record changed, so the newly
    // opened one may still show rows of an earlier code and is loaded now.
    if (index == PageControl1->indexOf(TabSheetFee))
        RangeFees();
    else if (index == PageControl1->indexOf(TabSheetProduct))
        SetProductFields();
    else if (index == PageControl1->indexOf(TabSheetOrders))
        RangePanel();
}

// Ends the editing of a cell by giving the focus to the grid: Qt's item delegate commits the text
// when its editor loses the focus. isAncestorOf is false for the grid itself, so nothing happens
// unless the focus is in a widget inside it.
void TCodeForm::CloseGridEditor()
{
    QWidget *focus = QApplication::focusWidget();
    for (QTableWidget *grid : {GridCustom, GridPanel}) {
        if (focus && grid->isAncestorOf(focus))
            grid->setFocus();
    }
}

// Ends the use of the window in a fixed order: post, read the code, close the tables, hide, then
// tell the caller. The caller's handler thus runs when the row is stored and this window no longer
// stands in front.
void TCodeForm::closeEvent(QCloseEvent *event)
{
    CloseGridEditor();
    // A refused post keeps the window open on the record to mend.
    if (Table1->Active() && (!PostCode() || !PostFee())) {
        event->ignore();
        return;
    }
    StartCode.clear();
    // The caller's references are for one use: OK has used them, Cancel drops them.
    ReturnDataSet = nullptr;
    ReturnControl = nullptr;
    // Read while Table1 is still open, for the callback further down; after Close it would be
    // empty.
    m_lastCode = CurrentCode();
    EditMode();
    Table1->Close();
    TableFee->Close();
    HideMDIChild(this, event);
    if (!IsMDIChild(this))
        QWidget::closeEvent(event);
    try {
        CallBack.Apply(m_lastCode);
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
    // A callback counts for one opening. Left in place, it would report the next code to a caller
    // that has long finished.
    CallBack.Clear();
    // deleteLater waits for the event loop. Deleting directly would destroy the window while its
    // own close event is still being handled.
    if (ReleaseOnClose)
        deleteLater();
}

// Watches the bound widgets and the picker edits for three things: a click on a tick box, F5, and
// typing into a row that is only browsed. Returning true swallows the event; whatever is not dealt
// with here goes on to the base class.
bool TCodeForm::eventFilter(QObject *watched, QEvent *event)
{
    // A tick box of a browsed row cannot change it; a click on it starts the edit of its
    // row first, as typing into an edit does, and then ticks it. A double click is a press
    // to a check box.
    if ((event->type() == QEvent::MouseButtonPress
         || event->type() == QEvent::MouseButtonDblClick)
        && !m_loading) {
        auto *box = qobject_cast<QCheckBox *>(watched);
        if (box && (!box->isEnabled() || box->property(BoundReadOnlyProperty).toBool())) {
            TTable &table = m_feeEditors.contains(watched) ? *TableFee : *Table1;
            if (table.Active() && table.State() == TDataSetState::Browse && EditRecord(table)) {
                // click does nothing on a disabled box, so the box is enabled first. It also emits
                // clicked, so the handlers that keep patient-only and insurance-only billing apart
                // run as they do for an ordinary click.
                box->setEnabled(true);
                box->click();
            }
            // The press is swallowed even after the box was ticked, or the release of the button
            // would complete a second click and take the tick away again. When the edit was
            // refused, the box simply stays as it is.
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && !m_loading) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only F5 without a modifier key opens a list. The type-ahead panel is hidden first, so
        // that it does not stay open beside the list, and an edit without a picker falls through
        // to the tests below.
        if (key->key() == Qt::Key_F5 && key->modifiers() == Qt::NoModifier) {
            for (const TPicker &picker : m_pickers) {
                if (picker.Edit == watched) {
                    AutoFill.PanelAutoFill->hide();
                    picker.Pick();
                    return true;
                }
            }
        }
        // Typing into a field starts the edit of its row, as data-aware controls do.
        if (IsEditingKey(key)) {
            // A row already in edit or insert state needs no start, and a closed table is left
            // alone. If the edit is refused the key is swallowed, so the widget does not show text
            // that the row will not take.
            TTable &table = m_feeEditors.contains(watched) ? *TableFee : *Table1;
            if (table.Active() && table.State() == TDataSetState::Browse
                && !EditRecord(table))
                return true;
            // A tick box that is still not to be changed (no row) keeps its tick.
            if (qobject_cast<QCheckBox *>(watched)
                && watched->property(BoundReadOnlyProperty).toBool())
                return true;
        }
    }
    return TMdiChildForm::eventFilter(watched, event);
}

// Makes the window available to the rest of the program, through the form registry and through the
// hook that carries requests. It has to run before the first request, since the hook is set here.
void RegisterCodeForm()
{
    RegisterFormFactory(32, [] { return CreateLocalisedForm(CodeForm); });
    OpenCodeFormHook = [](const TCodeFormRequest &request) {
        TCodeForm *window = nullptr;
        // A caller waiting for the code (the day book) gets a window of its own that goes
        // when it closes; the list's requests share the registered one.
        if (request.OnDone) {
            CreateLocalisedForm(window);
            // Set after creation because FormCreate resets it. closeEvent then destroys the
            // window, and since its pointer is a local one, CodeForm and the shared window are not
            // affected.
            window->ReleaseOnClose = true;
        } else {
            EnsureRegisteredForm(32);
            window = CodeForm;
        }
        if (!window)
            return;
        // The setup opens Table1, which the choice between a new row and a given record needs
        // below. The caller's references are set only after it.
        window->FormSetup();
        if (request.OnDone) {
            window->CallBack.SetTarget(request.DataSet, request.FieldName, request.Control);
            window->CallBack.OnDone = request.OnDone;
        } else {
            // All three are written on each request, null ones too, so the shared window does not
            // return a code to the caller before.
            window->ReturnDataSet = request.DataSet;
            window->ReturnControl = request.Control;
            window->ReturnFieldName = request.FieldName;
        }
        // An empty table has no record to go to, so the window starts a new code even if the
        // request did not ask for one.
        if (request.NewCode || window->Table1->IsEmpty())
            window->BitBtnNewClick();
        else
            window->GotoCodeRecord(request.RecNo);
    };
}
