/*
 * Runs the window that prints patient statements or patient ledgers, with two sets of tabs and one
 * shared path to the printer. FormSetup loads the saved settings into the set that is shown. Print
 * and Preview check the dates, copy a ledger's controls onto the statement ones, gather the
 * choices into Run.Options, open report and template, and print behind a progress box. Report and
 * Run.Report are set together before the template starts and cleared together when the run ends.
 * The aging run shares the report, template, progress and ending steps.
 */
#include "statements/printcustomstatementform.h"
#include "reports/profilelist.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/autofill.h"
#include "framework/contactlist.h"
#include "framework/converterror.h"
#include "framework/datebuttons.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/lookuplist.h"
#include "framework/namedwidgets.h"
#include "framework/registeredwindow.h"
#include "framework/runnotice.h"
#include "framework/tableviews.h"
#include "framework/textroutines.h"
#include "framework/windowplacement.h"
#include "patients/patientlist.h"
#include "reports/customreportform.h"
#include "reports/documenttree.h"
#include "reports/reportlistform.h"
#include "reports/reportprocessform.h"
#include "reports/textfilewriter.h"
#include "shell/employeelist.h"
#include "statements/filterrowcontrols.h"
#include "statements/rangepickers.h"
#include "statements/statement.h"
#include "statements/statementfilters.h"
#include "statements/statementprintrun.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <utility>

TPrintCustomStatementForm *PrintCustomStatementForm = nullptr;

namespace {

constexpr int RegistryNumber = 58;

// The texts are translated when shown, so choices are read by index. The order here must match the
// TSort values that GatherOptions casts the index to.
const QStringList kSorts = {QStringLiteral("Patient/Guarantor Code"), QStringLiteral("Zip Code"),
                            QStringLiteral("Last Name, First Name")};
const QStringList kPaidBills = {QStringLiteral("Unpaid Bills Only"),
                                QStringLiteral("Upaid Bills Plus Current Bills"),
                                QStringLiteral("All Bills")};
// The index is cast straight to TPayments, so a new entry needs its place in that enum as well.
const QStringList kPayments = {
    QStringLiteral("Include All Payments"), QStringLiteral("Include Insurance Payments"),
    QStringLiteral("Include Patient Payments"), QStringLiteral("Exclude All Payments")};
// Both tab sets use this list, which lets CopyLedgerControls pass the index on unchanged. Index 1
// (by patient) and 2 (by bill) are tested by number in GatherOptions, and 1 in the interlocks too.
const QStringList kSubtotals = {QStringLiteral("No Subtotals"),
                                QStringLiteral("Subtotal by Patient"),
                                QStringLiteral("Subtotal by Bill No.")};
// StatementAgingOfLedger returns positions in this list, and GatherOptions casts them to
// TAgingFrom; a change of order has to be made in all three places.
const QStringList kAgingFrom = {
    QStringLiteral("Bill Date (Balance Forward)"), QStringLiteral("Bill Date (Open Item)"),
    QStringLiteral("Service Date"), QStringLiteral("Item Aging Date")};
// GatherOptions reads index 1 as ledger only and 2 as aging only; at 0 both flags stay false and
// both parts print.
const QStringList kLedgerAging = {QStringLiteral("Show Ledger and Aging"),
                                  QStringLiteral("Show Ledger Only"),
                                  QStringLiteral("Show Aging Only")};
const QStringList kLedgerAgingFrom = {QStringLiteral("Bill Date"), QStringLiteral("Service Date"),
                                      QStringLiteral("Item Aging Date")};
QComboBox *Combo(QWidget *parent, const char *name, const QStringList &items)
{
    auto *box = Named<QComboBox>(parent, name);
    for (const QString &item : items)
        box->addItem(TranslateText(item));
    return box;
}

QCheckBox *Check(QWidget *parent, const char *name, const char *caption)
{
    auto *box = Named<QCheckBox>(parent, name);
    box->setText(TranslateText(QLatin1String(caption)));
    return box;
}

// An options tab: the edits and lists on the left, the check boxes on the right.
QWidget *OptionsPage(QWidget *page, QFormLayout *form, std::initializer_list<QCheckBox *> boxes)
{
    auto *checks = new QVBoxLayout;
    for (QCheckBox *box : boxes)
        checks->addWidget(box);
    // The stretch takes the spare height, so the boxes stay together at the top.
    checks->addStretch();
    auto *row = new QHBoxLayout(page);
    row->addLayout(form);
    row->addLayout(checks);
    return page;
}

// The ledger's aging choice by its meaning on the statement's list: "Bill Date" ages by
// the bill date with the balance carried forward, the others by the same date.
int StatementAgingOfLedger(int ledgerIndex)
{
    // The two lists differ in length, so the index cannot be copied: the ledger's 1 becomes 2 and
    // its 2 becomes 3. No ledger choice leads to 1, the open item aging. A list with nothing
    // chosen (-1) falls to 0.
    switch (ledgerIndex) {
    case 1:
        return 2; // "Service Date"
    case 2:
        return 3; // "Item Aging Date"
    default:
        return 0; // "Bill Date (Balance Forward)"
    }
}

QString Trimmed(const QLineEdit *edit)
{
    return edit->text().trimmed();
}

} // namespace

// Builds both tab sets at once, with the statement tabs showing. FormSetup fills them in later.
TPrintCustomStatementForm::TPrintCustomStatementForm(QWidget *parent)
    : TMdiChildForm(parent), ReportText(Interpreter.ReportText), BucketBalance(Run.BucketBalance)
{
    setObjectName(QStringLiteral("PrintCustomStatementForm"));
    setWindowTitle(TranslateText(QStringLiteral("Print Statements")));

    PageControl1 = Named<QTabWidget>(this, "PageControl1");
    PageControl1->addTab(BuildStatementOptions(), TranslateText(QStringLiteral("&Options")));
    PageControl1->addTab(BuildRanges(false), TranslateText(QStringLiteral("&Ranges to Print")));
    PageControl1->addTab(BuildFilters(false), TranslateText(QStringLiteral("&Filters")));
    JvgCheckTreeHandouts = Named<QTreeWidget>(this, "JvgCheckTreeHandouts");
    JvgCheckTreeHandouts->setHeaderHidden(true);
    PageControl1->addTab(JvgCheckTreeHandouts, TranslateText(QStringLiteral("Han&douts")));
    JvgCheckTreeHipaa = Named<QTreeWidget>(this, "JvgCheckTreeHipaa");
    JvgCheckTreeHipaa->setHeaderHidden(true);
    PageControl1->addTab(JvgCheckTreeHipaa, TranslateText(QStringLiteral("HIP&AA Forms")));
    PageControl1->addTab(BuildEStatements(),
                         TranslateText(QStringLiteral("&Electronic Statements")));

    PageControl2 = Named<QTabWidget>(this, "PageControl2");
    PageControl2->addTab(BuildLedgerOptions(), TranslateText(QStringLiteral("&Options")));
    PageControl2->addTab(BuildRanges(true), TranslateText(QStringLiteral("&Ranges to Print")));
    PageControl2->addTab(BuildFilters(true), TranslateText(QStringLiteral("&Filters")));
    // An explicit hide, because LedgerShown reads this very flag to tell ledger from statement.
    PageControl2->hide();

    BitBtnPrint = NamedButton(this, "BitBtnPrint", TranslateText(QStringLiteral("&Print")));
    BitBtnPreview = NamedButton(this, "BitBtnPreview", TranslateText(QStringLiteral("Previe&w")));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", TranslateText(QStringLiteral("&Cancel")));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", TranslateText(QStringLiteral("&Help")));
    BitBtnProfile =
        NamedButton(this, "BitBtnProfile", TranslateText(QStringLiteral("Prof&ile...")));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button :
         {BitBtnPrint, BitBtnPreview, BitBtnProfile, BitBtnCancel, BitBtnHelp})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addWidget(PageControl2);
    layout->addLayout(buttons);

    const TAutoFillPanel panel = CreateAutoFillPanel(this);
    PanelAutoFill = panel.PanelAutoFill;
    // The panel is captured by value, since the local one is gone when the user types. The edits
    // built above call this through AutoFill.
    m_autoFillLookup = [this, panel](QLineEdit *edit) {
        RangeAutoFillLookup(edit, panel, QStringLiteral("G"), AutoFillPosition(edit));
    };

    // The clicked signal carries no sender, so the button is passed by hand; Prepare compares it
    // with BitBtnPreview to choose the preview.
    connect(BitBtnPrint, &QPushButton::clicked, this, [this] { BitBtnPrintClick(BitBtnPrint); });
    using F = TPrintCustomStatementForm;
    connect(BitBtnPreview, &QPushButton::clicked, this, &F::BitBtnPreviewClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &F::BitBtnCancelClick);
    connect(BitBtnHelp, &QPushButton::clicked, this, &F::BitBtnHelpClick);
    connect(BitBtnProfile, &QPushButton::clicked, this, &F::BitBtnProfileClick);
    // This button and the boxes below are created by the page builders, so the pages have to be
    // built before these connections.
    connect(Button1, &QPushButton::clicked, this, &TPrintCustomStatementForm::Button1Click);
    connect(ButtonConnection, &QPushButton::clicked, this,
            &TPrintCustomStatementForm::ButtonConnectionClick);
    connect(PageControl1, &QTabWidget::currentChanged, this,
            &TPrintCustomStatementForm::PageControl1Change);
    // The clicked signal follows the user's click and not setChecked. Loading settings or copying
    // ledger controls therefore does not set off the interlocks.
    connect(CheckBoxItem, &QCheckBox::clicked, this, &TPrintCustomStatementForm::CheckBoxItemClick);
    connect(CheckBoxPatientPayments, &QCheckBox::clicked, this,
            &TPrintCustomStatementForm::CheckBoxPatientPaymentsClick);
    connect(CheckBoxGroupItems, &QCheckBox::clicked, this,
            &TPrintCustomStatementForm::CheckBoxGroupItemsClick);
    // Likewise activated, unlike currentIndexChanged, is not sent when code sets the index.
    connect(ComboBoxSubTotal, &QComboBox::activated, this,
            &TPrintCustomStatementForm::ComboBoxSubTotalChange);
    connect(CheckBoxLGroupItems, &QCheckBox::clicked, this,
            &TPrintCustomStatementForm::CheckBoxLGroupItemsClick);
    connect(ComboBoxLSubTotal, &QComboBox::activated, this,
            &TPrintCustomStatementForm::ComboBoxLSubTotalChange);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &TPrintCustomStatementForm::BitBtnCancelClick);
}

TPrintCustomStatementForm::~TPrintCustomStatementForm()
{
    // Another window may have taken the global pointer by now; it is cleared only if it still
    // names this one.
    if (PrintCustomStatementForm == this)
        PrintCustomStatementForm = nullptr;
}

// Makes an edit with type-ahead and a pick list. The event filter brings its keys and loss of
// focus to eventFilter. The edit starts as a child of the form and moves to its page when it is
// laid out there.
QLineEdit *TPrintCustomStatementForm::CodeEdit(const char *name, int length)
{
    auto *edit = Named<QLineEdit>(this, name);
    edit->setMaxLength(length);
    edit->installEventFilter(this);
    // textEdited is sent for typing but not for setText, so a value set by PickInto or by the
    // settings starts no lookup.
    connect(edit, &QLineEdit::textEdited, this, [this, edit] { AutoFill(edit); });
    return edit;
}

QLineEdit *TPrintCustomStatementForm::DateEdit(QWidget *parent, const char *name)
{
    auto *edit = Named<QLineEdit>(parent, name);
    edit->setMaxLength(10);
    AttachDateEditKeys(edit);
    return edit;
}

// A row of a range: caption, "from" edit, "To:", "to" edit; a date edit has its spin
// buttons right beside it, which step its own date a day forward or back.
static void AddRange(QGridLayout *grid, int row, const QString &caption, QLineEdit *from,
                     QLineEdit *to, bool dates)
{
    // Grid columns 0 to 5. Rows without dates leave the two spin columns empty, so the "to" edits
    // of all rows still line up.
    enum { Caption, From, FromSpin, ToCaption, To, ToSpin };
    grid->addWidget(new QLabel(TranslateText(caption)), row, Caption);
    grid->addWidget(from, row, From);
    grid->addWidget(new QLabel(TranslateText(QStringLiteral("To:"))), row, ToCaption);
    grid->addWidget(to, row, To);
    if (!dates)
        return;
    for (const auto &[edit, column] :
         {std::pair{from, int(FromSpin)}, std::pair{to, int(ToSpin)}}) {
        const auto [up, down] = DateSpinButtons(edit);
        auto *spin = new QHBoxLayout;
        spin->setSpacing(0);
        spin->addWidget(up);
        spin->addWidget(down);
        grid->addLayout(spin, row, column);
    }
}

QWidget *TPrintCustomStatementForm::BuildStatementOptions()
{
    auto *page = new QWidget;
    // This layout has no parent yet. OptionsPage nests it in the page's own layout, which also
    // moves edits made by CodeEdit from the form onto the page.
    auto *form = new QFormLayout;
    MaskEditEffectiveDate = DateEdit(page, "MaskEditEffectiveDate");
    MaskEditBalanceForwardDate = DateEdit(page, "MaskEditBalanceForwardDate");
    MaskEditForm = CodeEdit("MaskEditForm", 10);
    // Upper case is kept while typing; GatherOptions folds the code again, which covers text set
    // by code.
    KeepUpperCase(MaskEditForm);
    MaskEditBalance = Named<QLineEdit>(page, "MaskEditBalance");
    MaskEditPatientBalance = Named<QLineEdit>(page, "MaskEditPatientBalance");
    ComboBoxSort = Combo(page, "ComboBoxSort", kSorts);
    ComboBoxPaidBills = Combo(page, "ComboBoxPaidBills", kPaidBills);
    ComboBoxPayments = Combo(page, "ComboBoxPayments", kPayments);
    ComboBoxSubTotal = Combo(page, "ComboBoxSubTotal", kSubtotals);
    ComboBoxAgingFrom = Combo(page, "ComboBoxAgingFrom", kAgingFrom);
    form->addRow(TranslateText(QStringLiteral("Effective Date")), MaskEditEffectiveDate);
    form->addRow(TranslateText(QStringLiteral("Balance Forward Date")), MaskEditBalanceForwardDate);
    form->addRow(TranslateText(QStringLiteral("Statement Form")), MaskEditForm);
    form->addRow(TranslateText(QStringLiteral("Minimum Account Balance")), MaskEditBalance);
    form->addRow(TranslateText(QStringLiteral("Minimum Patient Owed")), MaskEditPatientBalance);
    form->addRow(TranslateText(QStringLiteral("Sort Statements By")), ComboBoxSort);
    form->addRow(TranslateText(QStringLiteral("Print Paid Bills")), ComboBoxPaidBills);
    form->addRow(TranslateText(QStringLiteral("Print Payments")), ComboBoxPayments);
    form->addRow(TranslateText(QStringLiteral("Subtotals")), ComboBoxSubTotal);
    form->addRow(TranslateText(QStringLiteral("Aging From")), ComboBoxAgingFrom);
    CheckBoxBalanceForward = Check(page, "CheckBoxBalanceForward", "Balance Forward Format");
    CheckBoxDunning = Check(page, "CheckBoxDunning", "Show Dunning Messages");
    CheckBoxAppointments = Check(page, "CheckBoxAppointments", "Show Future Appointments");
    CheckBoxItem = Check(page, "CheckBoxItem", "Combine Split Patient Payments");
    CheckBoxFamily = Check(page, "CheckBoxFamily", "Combine Family Members");
    CheckBoxPatientPayments = Check(page, "CheckBoxPatientPayments", "Summarize Patient Payments");
    CheckBoxResp = Check(page, "CheckBoxResp", "Show Patient/Insurance Respsonsibility");
    CheckBoxInsPayments = Check(page, "CheckBoxInsPayments", "Summarize Insurance Payments");
    CheckBoxPrintNotes = Check(page, "CheckBoxPrintNotes", "Show Notes");
    CheckBoxLog = Check(page, "CheckBoxLog", "Create Billing Log");
    CheckBoxGroupItems = Check(page, "CheckBoxGroupItems", "Order by Item Number");
    return OptionsPage(page, form,
                       {CheckBoxBalanceForward, CheckBoxDunning, CheckBoxAppointments, CheckBoxItem,
                        CheckBoxFamily, CheckBoxPatientPayments, CheckBoxResp, CheckBoxInsPayments,
                        CheckBoxPrintNotes, CheckBoxLog, CheckBoxGroupItems});
}

// Builds the range page of either tab set from one table. Each row names the form's members to
// fill, so a new range needs a row here, its members, and its use in CopyLedgerControls and
// GatherOptions.
QWidget *TPrintCustomStatementForm::BuildRanges(bool ledger)
{
    using F = TPrintCustomStatementForm;
    enum TKind { Code, Number, Date, Text };
    struct TRow
    {
        // Middle part of the widget names: "Client" gives MaskEditClient1 and MaskEditClient2 on
        // the statement page, MaskEditLClient1 and MaskEditLClient2 on the ledger page.
        const char *Part;
        const char *Caption;
        TKind Kind;
        // Pointers to the form's edit members. Null ledger members mean that the ledger has no
        // such range, as with last names and zip codes.
        QLineEdit *F::*From, *F::*To, *F::*LedgerFrom, *F::*LedgerTo;
    };
    static const TRow rows[] = {
        {"Client", "Guarantors From:", Code, &F::MaskEditClient1, &F::MaskEditClient2,
         &F::MaskEditLClient1, &F::MaskEditLClient2},
        {"Patient", "Patients From:", Code, &F::MaskEditPatient1, &F::MaskEditPatient2,
         &F::MaskEditLPatient1, &F::MaskEditLPatient2},
        {"Invoice", "Bills From:", Number, &F::MaskEditInvoice1, &F::MaskEditInvoice2,
         &F::MaskEditLInvoice1, &F::MaskEditLInvoice2},
        {"Date", "Service Dates From:", Date, &F::MaskEditDate1, &F::MaskEditDate2,
         &F::MaskEditLDate1, &F::MaskEditLDate2},
        {"Employee", "Providers From:", Code, &F::MaskEditEmployee1, &F::MaskEditEmployee2,
         &F::MaskEditLEmployee1, &F::MaskEditLEmployee2},
        {"Type", "Patient Type 1 From:", Code, &F::MaskEditType1, &F::MaskEditType2,
         &F::MaskEditLType1, &F::MaskEditLType2},
        {"Category", "Patient Type 2 From:", Code, &F::MaskEditCategory1, &F::MaskEditCategory2,
         &F::MaskEditLCategory1, &F::MaskEditLCategory2},
        {"Name", "Patient Last Names From:", Text, &F::MaskEditName1, &F::MaskEditName2, nullptr,
         nullptr},
        {"Zip", "Patient Zip Codes From:", Text, &F::MaskEditZip1, &F::MaskEditZip2, nullptr,
         nullptr},
    };
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    int line = 0;
    for (const TRow &row : rows) {
        if (ledger && !row.LedgerFrom)
            continue;
        QLineEdit *pair[2] = {};
        for (int n = 0; n < 2; ++n) {
            const QByteArray name = QByteArray("MaskEdit") + (ledger ? "L" : "") + row.Part
                                    + QByteArray::number(n + 1);
            QLineEdit *edit = nullptr;
            // The kind decides the help an edit gets: codes have type-ahead, the pick list and
            // upper case, dates have the date keys, numbers only a length limit, and text none of
            // these.
            switch (row.Kind) {
            case Code:
                edit = CodeEdit(name.constData(), ledger ? 10 : 15);
                KeepUpperCase(edit);
                break;
            case Number:
                edit = Named<QLineEdit>(page, name.constData());
                edit->setMaxLength(10);
                break;
            case Date:
                edit = DateEdit(page, name.constData());
                break;
            case Text:
                edit = Named<QLineEdit>(page, name.constData());
                break;
            }
            pair[n] = edit;
        }
        // Stores the edits in the members the row names; until this has run for both tab sets,
        // those members must not be used.
        this->*(ledger ? row.LedgerFrom : row.From) = pair[0];
        this->*(ledger ? row.LedgerTo : row.To) = pair[1];
        // The line counts only the rows laid out, so ranges the ledger skips leave no gap.
        AddRange(grid, line++, QLatin1String(row.Caption), pair[0], pair[1], row.Kind == Date);
    }
    return page;
}

// Both tab sets have the same filter rows; the "L" sets the names of the ledger's widgets apart.
QWidget *TPrintCustomStatementForm::BuildFilters(bool ledger)
{
    if (ledger)
        return BuildFilterRows("L", {ComboBoxLFile, ComboBoxLField, ComboBoxLOp, EditLData});
    return BuildFilterRows("", {ComboBoxFile, ComboBoxField, ComboBoxOp, EditData});
}

// The subject and body are plain edits, not bound to a table: FormSetup reads them from the
// practice record and BitBtnPrintClick writes them back when they were changed.
QWidget *TPrintCustomStatementForm::BuildEStatements()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    DBEdit1 = Named<QLineEdit>(page, "DBEdit1");
    DBEdit1->setMaxLength(50);
    DBMemo1 = Named<QTextEdit>(page, "DBMemo1");
    ButtonConnection = NamedButton(page, "ButtonConnection",
                                   TranslateText(QStringLiteral("Co&nnection Settings...")));
    Button1 = NamedButton(page, "Button1", TranslateText(QStringLiteral("Process &Statements...")));
    CheckBoxEMailPreview = Check(page, "CheckBoxEMailPreview", "Preview Statements Before Sending");
    form->addRow(TranslateText(QStringLiteral("Subject:")), DBEdit1);
    form->addRow(TranslateText(QStringLiteral("Body:")), DBMemo1);
    form->addRow(CheckBoxEMailPreview);
    form->addRow(ButtonConnection, Button1);
    return page;
}

QWidget *TPrintCustomStatementForm::BuildLedgerOptions()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout;
    MaskEditLForm = CodeEdit("MaskEditLForm", 10);
    KeepUpperCase(MaskEditLForm);
    ComboBoxLAging = Combo(page, "ComboBoxLAging", kLedgerAging);
    ComboBoxLSubTotal = Combo(page, "ComboBoxLSubTotal", kSubtotals);
    MaskEditLBalance = Named<QLineEdit>(page, "MaskEditLBalance");
    MaskEditLPatientBalance = Named<QLineEdit>(page, "MaskEditLPatientBalance");
    ComboBoxLSort = Combo(page, "ComboBoxLSort", kSorts);
    ComboBoxLAgingFrom = Combo(page, "ComboBoxLAgingFrom", kLedgerAgingFrom);
    form->addRow(TranslateText(QStringLiteral("Report Form")), MaskEditLForm);
    form->addRow(TranslateText(QStringLiteral("Patient Aging")), ComboBoxLAging);
    form->addRow(TranslateText(QStringLiteral("Print Subtotals")), ComboBoxLSubTotal);
    form->addRow(TranslateText(QStringLiteral("Minimum Account Balance")), MaskEditLBalance);
    form->addRow(TranslateText(QStringLiteral("Minimum Patient Owed")), MaskEditLPatientBalance);
    form->addRow(TranslateText(QStringLiteral("Sort Patients By")), ComboBoxLSort);
    form->addRow(TranslateText(QStringLiteral("Aging From")), ComboBoxLAgingFrom);
    CheckBoxLFamily = Check(page, "CheckBoxLFamily", "Combine Family Members");
    CheckBoxLPageBreak = Check(page, "CheckBoxLPageBreak", "Page Break Between Patients");
    CheckBoxLResp = Check(page, "CheckBoxLResp", "Show Patient/Insurance Respsonsibility");
    CheckBoxLPaid = Check(page, "CheckBoxLPaid", "Include Paid Bills");
    CheckBoxLPrintNotes = Check(page, "CheckBoxLPrintNotes", "Include Notes");
    CheckBoxArchive = Check(page, "CheckBoxArchive", "List Archived Transactions Only");
    CheckBoxLGroupItems = Check(page, "CheckBoxLGroupItems", "Order by Item Number");
    return OptionsPage(page, form,
                       {CheckBoxLFamily, CheckBoxLPageBreak, CheckBoxLResp, CheckBoxLPaid,
                        CheckBoxLPrintNotes, CheckBoxArchive, CheckBoxLGroupItems});
}

// ---------------------------------------------------------------------------------------
// Opening

void TPrintCustomStatementForm::FormCreate()
{
    if (!IsMDIChild(this))
        HideMDIChild(this);
    // The guarantor and bill ranges start empty, which leaves them open.
    for (QLineEdit *edit : {MaskEditClient1, MaskEditClient2, MaskEditInvoice1, MaskEditInvoice2})
        edit->clear();
    LoadDocumentTree(JvgCheckTreeHandouts, DataRoot + QStringLiteral("Handouts/"));
    LoadDocumentTree(JvgCheckTreeHipaa, DataRoot + QStringLiteral("HIPAA/"));
}

// Has to come before FormSetup and ClearControls, which ask LedgerShown which half they are to
// fill.
void TPrintCustomStatementForm::ShowLedgerTabs(bool ledger)
{
    PageControl1->setVisible(!ledger);
    PageControl2->setVisible(ledger);
}

bool TPrintCustomStatementForm::LedgerShown() const
{
    // isHidden reads the tab set's own flag. isVisible would also be false while the window itself
    // is not on screen, and a ledger would then be taken for a statement.
    return !PageControl2->isHidden();
}

void TPrintCustomStatementForm::ClearControls()
{
    ClearReportControls(this);
    // After clearing, statements start again from a minimum balance of one cent; the ledger's
    // minimum gets no such default.
    if (!LedgerShown())
        MaskEditBalance->setText(QStringLiteral("0.01"));
}

// Puts the window in its starting state for the tab set now shown, with dates from today and
// choices from the saved settings. The other set keeps most of its contents.
void TPrintCustomStatementForm::FormSetup()
{
    ProfileRecNo = 0;
    ProfilePreview = false;
    // Button1Click turns this on for an electronic run; each setup starts without it.
    EStatementRun = false;
    PageControl1->setCurrentIndex(0);
    PageControl2->setCurrentIndex(0);
    // Set for the ledger too: it has no effective date edit of its own, and BitBtnPrintClick reads
    // this one in both modes.
    MaskEditEffectiveDate->setText(DateToShortText(Today()));
    MaskEditBalanceForwardDate->setText(DateToShortText(Today().addDays(-30)));
    const TStatementSettings s = LoadStatementSettings();
    // A saved index outside the list falls back to the first entry: with three entries, 3 or -1
    // gives 0. Without this the box could end up with nothing chosen.
    const auto setIndex = [](QComboBox *box, int index) {
        box->setCurrentIndex(index >= 0 && index < box->count() ? index : 0);
    };
    if (LedgerShown()) {
        setWindowTitle(TranslateText(QStringLiteral("Print Patient Ledger")));
        MaskEditLForm->setText(s.LedgerForm);
        setIndex(ComboBoxLAging, s.LedgerAging);
        setIndex(ComboBoxLSubTotal, s.LedgerSubtotal);
    } else {
        setWindowTitle(TranslateText(QStringLiteral("Print Statements")));
        MaskEditForm->setText(EstimateMode ? s.EstimateForm : s.StatementForm);
        // Estimates start with blank minimums, which Prepare reads as a default TMoney.
        MaskEditBalance->setText(EstimateMode ? QString() : s.MinimumBalance.ToString());
        MaskEditPatientBalance->setText(EstimateMode ? QString() : s.MinimumPatientOwed.ToString());
        setIndex(ComboBoxSubTotal, s.Subtotal);
        // Estimates make no billing log, so the box is cleared as well as hidden; GatherOptions
        // applies the same rule.
        CheckBoxLog->setChecked(!EstimateMode && s.Log);
        CheckBoxLog->setVisible(!EstimateMode);
        if (FileForm) {
            // Setting the text from code leaves subject and body marked as unmodified, which is
            // how BitBtnPrintClick can tell whether the user has changed them.
            DBEdit1->setText(FileForm->Firm->FieldByName(QStringLiteral("ESTMT_SUB")).AsString());
            DBMemo1->setPlainText(
                FileForm->Firm->FieldByName(QStringLiteral("ESTMT_BODY")).AsString());
        }
    }
    // Each pair holds a box and the settings member behind it. The log box is set apart above
    // because it also depends on the estimate mode.
    for (const auto &[box, choice] : SettingBoxes(LedgerShown()))
        box->setChecked(s.*choice);
    PageControl1->setCurrentIndex(0);
    // An index of -1 leaves each of the five filter rows without an operator, on both tab sets.
    for (int n = 0; n < 5; ++n) {
        ComboBoxOp[n]->setCurrentIndex(-1);
        ComboBoxLOp[n]->setCurrentIndex(-1);
    }
    CenterForm(this);
    (LedgerShown() ? MaskEditLForm : MaskEditForm)->setFocus();
}

// ---------------------------------------------------------------------------------------
// Option interlocks

void TPrintCustomStatementForm::CheckBoxItemClick()
{
    // Combining split payments requires the payments to be summarized, so ticking this box ticks
    // the other one.
    if (CheckBoxItem->isChecked())
        CheckBoxPatientPayments->setChecked(true);
}

void TPrintCustomStatementForm::CheckBoxPatientPaymentsClick()
{
    // The other half of the same rule: without the summary, the combining goes too.
    if (!CheckBoxPatientPayments->isChecked())
        CheckBoxItem->setChecked(false);
}

void TPrintCustomStatementForm::CheckBoxGroupItemsClick()
{
    // Item order and a subtotal by patient (index 1) exclude each other, and the user's latest
    // choice wins. Here the subtotal gives way and goes back to none; the subtotal by bill may
    // stay.
    if (CheckBoxGroupItems->isChecked() && ComboBoxSubTotal->currentIndex() == 1)
        ComboBoxSubTotal->setCurrentIndex(0);
}

void TPrintCustomStatementForm::ComboBoxSubTotalChange()
{
    // The same rule from the other side: choosing the subtotal by patient drops the item order.
    if (ComboBoxSubTotal->currentIndex() == 1)
        CheckBoxGroupItems->setChecked(false);
}

void TPrintCustomStatementForm::CheckBoxLGroupItemsClick()
{
    // The ledger's copy of the rule between item order and subtotal, kept on its own controls.
    if (CheckBoxLGroupItems->isChecked() && ComboBoxLSubTotal->currentIndex() == 1)
        ComboBoxLSubTotal->setCurrentIndex(0);
}

void TPrintCustomStatementForm::ComboBoxLSubTotalChange()
{
    if (ComboBoxLSubTotal->currentIndex() == 1)
        CheckBoxLGroupItems->setChecked(false);
}

// ---------------------------------------------------------------------------------------
// Pick lists and type-ahead

int TPrintCustomStatementForm::AutoFillPosition(QLineEdit *edit) const
{
    if (edit == MaskEditPatient1 || edit == MaskEditLPatient1 || edit == MaskEditLPatient2)
        return afBelow;
    return afBelowRightAligned;
}

void TPrintCustomStatementForm::AutoFill(QLineEdit *edit)
{
    // Calling an empty std::function throws, and the edits are connected before the constructor
    // fills this one.
    if (m_autoFillLookup)
        m_autoFillLookup(edit);
}

// Lets the user pick a value for the edit, then moves on to the next edit. Returns false, with
// text and focus left alone, when nothing was picked.
bool TPrintCustomStatementForm::PickInto(QLineEdit *edit)
{
    const TRangePick pick = PickRangeValue(edit, 1);
    if (!pick.Picked)
        return false;
    edit->setText(pick.Text);
    // Dates stand outside the groups below: a picked first service date leads to the second, other
    // dates leave the focus where it is.
    if (pick.Date) {
        if (edit == MaskEditDate1)
            MaskEditDate2->setFocus();
        return true;
    }
    // Each group names the two edits of a range and the first edit of the range that follows it.
    FollowRangePick(edit, {{MaskEditClient1, MaskEditClient2, MaskEditPatient1},
                           {MaskEditPatient1, MaskEditPatient2, MaskEditInvoice1},
                           {MaskEditEmployee1, MaskEditEmployee2, MaskEditType1},
                           {MaskEditLClient1, MaskEditLClient2, MaskEditLPatient1},
                           {MaskEditLPatient1, MaskEditLPatient2, MaskEditLInvoice1},
                           {MaskEditLEmployee1, MaskEditLEmployee2, MaskEditLType1}});
    return true;
}

// Watches the edits made by CodeEdit. Losing the focus settles an open type-ahead, and the event
// still goes on so the edit can finish its own handling.
bool TPrintCustomStatementForm::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (edit && event->type() == QEvent::FocusOut)
        AutoFillAccept(edit, PanelAutoFill);
    if (edit && event->type() == QEvent::KeyPress
        && IsRangePickKey(edit, static_cast<QKeyEvent *>(event), edit == MaskEditForm)) {
        PickInto(edit);
        // The key is used up even when the user picks nothing, so it does not reach the edit as
        // typing.
        return true;
    }
    return TMdiChildForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// Commands

void TPrintCustomStatementForm::PageControl1Change()
{
    // A tree nobody has ticked anything in shows the folder as it is now.
    if (!AnyDocumentChecked(JvgCheckTreeHandouts))
        LoadDocumentTree(JvgCheckTreeHandouts, DataRoot + QStringLiteral("Handouts/"));
    if (!AnyDocumentChecked(JvgCheckTreeHipaa))
        LoadDocumentTree(JvgCheckTreeHipaa, DataRoot + QStringLiteral("HIPAA/"));
}

void TPrintCustomStatementForm::BitBtnPreviewClick()
{
    // Same path as Print; the button passed is what makes Prepare ask for a preview.
    BitBtnPrintClick(BitBtnPreview);
}

void TPrintCustomStatementForm::Button1Click()
{
    // Set before the run starts, because GatherOptions and Prepare read it. The run takes the
    // preview path, and Prepare decides from the preview box whether the statements are mailed at
    // once.
    EStatementRun = true;
    BitBtnPrintClick(BitBtnPreview);
}

// A hook for the mail settings window, so this form need not know that window. While it is empty,
// the connection button does nothing.
std::function<void()> ShowMailSettings;

void TPrintCustomStatementForm::ButtonConnectionClick()
{
    if (ShowMailSettings)
        ShowMailSettings();
}

void TPrintCustomStatementForm::BitBtnHelpClick()
{
    ShowNoHelpFile();
}

void TPrintCustomStatementForm::BitBtnProfileClick()
{
    RunProfileButton(this, LedgerShown() ? QStringLiteral("LEDGER") : QStringLiteral("STATEMENT"),
                     ProfileRecNo, ProfilePreview, BitBtnPrint, BitBtnPreview);
}

void TPrintCustomStatementForm::BitBtnCancelClick()
{
    close();
}

// Copies the entries as well as the choice, since an index means nothing in a list with other
// entries.
void TPrintCustomStatementForm::CopyComboBox(QComboBox *target, const QComboBox *source)
{
    // Holds back the target's signals, so its handlers do not run on a half-filled list.
    const QSignalBlocker blocker(target);
    target->clear();
    for (int i = 0; i < source->count(); ++i)
        target->addItem(source->itemText(i));
    target->setCurrentIndex(source->currentIndex());
    // Text typed by hand may match no entry. It is set last because choosing an index replaces the
    // edit text.
    if (target->isEditable())
        target->setEditText(source->currentText());
}

// Copies the ledger's choices onto the statement controls, so that GatherOptions, Prepare and the
// filters read one set in both modes. It works one way and overwrites what the statement tabs
// held.
void TPrintCustomStatementForm::CopyLedgerControls()
{
    const std::pair<QLineEdit *, QLineEdit *> edits[] = {
        {MaskEditClient1, MaskEditLClient1},     {MaskEditClient2, MaskEditLClient2},
        {MaskEditPatient1, MaskEditLPatient1},   {MaskEditPatient2, MaskEditLPatient2},
        {MaskEditInvoice1, MaskEditLInvoice1},   {MaskEditInvoice2, MaskEditLInvoice2},
        {MaskEditDate1, MaskEditLDate1},         {MaskEditDate2, MaskEditLDate2},
        {MaskEditEmployee1, MaskEditLEmployee1}, {MaskEditEmployee2, MaskEditLEmployee2},
        {MaskEditType1, MaskEditLType1},         {MaskEditType2, MaskEditLType2},
        {MaskEditCategory1, MaskEditLCategory1}, {MaskEditCategory2, MaskEditLCategory2},
        {MaskEditForm, MaskEditLForm},           {MaskEditBalance, MaskEditLBalance},
        {MaskEditPatientBalance, MaskEditLPatientBalance},
    };
    for (const auto &[target, source] : edits)
        target->setText(source->text());
    ComboBoxSubTotal->setCurrentIndex(ComboBoxLSubTotal->currentIndex());
    ComboBoxSort->setCurrentIndex(ComboBoxLSort->currentIndex());
    // The one list that differs between the tab sets, so its index is translated and not copied.
    ComboBoxAgingFrom->setCurrentIndex(StatementAgingOfLedger(ComboBoxLAgingFrom->currentIndex()));
    CheckBoxResp->setChecked(CheckBoxLResp->isChecked());
    CheckBoxGroupItems->setChecked(CheckBoxLGroupItems->isChecked());
    CheckBoxFamily->setChecked(CheckBoxLFamily->isChecked());
    CheckBoxPrintNotes->setChecked(CheckBoxLPrintNotes->isChecked());
    for (int n = 0; n < 5; ++n) {
        CopyComboBox(ComboBoxFile[n], ComboBoxLFile[n]);
        CopyComboBox(ComboBoxField[n], ComboBoxLField[n]);
        CopyComboBox(ComboBoxOp[n], ComboBoxLOp[n]);
        EditData[n]->setText(EditLData[n]->text());
    }
}

// Reads the controls into a fresh set of options. For a ledger, CopyLedgerControls must have run
// first. The dates are not read here: BitBtnPrintClick adds them after checking them.
TStatementOptions TPrintCustomStatementForm::GatherOptions() const
{
    TStatementOptions o;
    o.LedgerMode = LedgerShown();
    // The ledger takes precedence, so both modes are not set at once.
    o.EstimateMode = EstimateMode && !o.LedgerMode;
    o.EStatementRun = EStatementRun;
    o.FormCode = Trimmed(MaskEditForm).toUpper();
    o.CombineFamily = CheckBoxFamily->isChecked();
    o.ShowNotes = CheckBoxPrintNotes->isChecked();
    o.SummarizePatientPayments = CheckBoxPatientPayments->isChecked();
    o.SummarizeInsurancePayments = CheckBoxInsPayments->isChecked();
    o.SubtotalByPatient = ComboBoxSubTotal->currentIndex() == 1;
    o.SubtotalByBill = ComboBoxSubTotal->currentIndex() == 2;
    o.OrderByItemNumber = CheckBoxGroupItems->isChecked();
    // The limits turn an empty choice (-1) into 0 and keep the cast within the entries of the
    // list.
    o.Sort = TStatementOptions::TSort(qBound(0, ComboBoxSort->currentIndex(), 2));
    o.Payments = TStatementOptions::TPayments(qBound(0, ComboBoxPayments->currentIndex(), 3));
    // Mapped by name, so the order of TBills need not match the list on screen.
    static const TStatementOptions::TBills bills[] = {TStatementOptions::TBills::UnpaidOnly,
                                                      TStatementOptions::TBills::UnpaidPlusCurrent,
                                                      TStatementOptions::TBills::All};
    o.Bills = bills[qBound(0, ComboBoxPaidBills->currentIndex(), 2)];
    o.AgingFrom = TStatementOptions::TAgingFrom(qBound(0, ComboBoxAgingFrom->currentIndex(), 3));
    o.BalanceForwardFormat = CheckBoxBalanceForward->isChecked();
    o.Dunning = CheckBoxDunning->isChecked();
    o.FutureAppointments = CheckBoxAppointments->isChecked();
    o.ShowResponsibility = CheckBoxResp->isChecked();
    o.CreateBillingLog = !o.EstimateMode && CheckBoxLog->isChecked();
    // Comes after the general choices because it overrides some of them; moved up, the statement
    // controls would win again.
    if (o.LedgerMode) {
        o.IncludePaidBills = CheckBoxLPaid->isChecked();
        o.LedgerAgingOnly = ComboBoxLAging->currentIndex() == 2;
        o.LedgerOnly = ComboBoxLAging->currentIndex() == 1;
        o.PageBreakBetweenPatients = CheckBoxLPageBreak->isChecked();
        o.ArchivedOnly = CheckBoxArchive->isChecked();
        // Ledgers print every payment, bill by bill, with no statement-only extras.
        o.Payments = TStatementOptions::TPayments::IncludeAll;
        o.Bills = TStatementOptions::TBills::All;
        o.BalanceForwardFormat = o.Dunning = o.FutureAppointments = false;
        o.SummarizePatientPayments = o.SummarizeInsurancePayments = false;
        o.CreateBillingLog = false;
    }
    o.GuarantorFrom = Trimmed(MaskEditClient1);
    o.GuarantorTo = Trimmed(MaskEditClient2);
    o.PatientFrom = Trimmed(MaskEditPatient1);
    o.PatientTo = Trimmed(MaskEditPatient2);
    o.BillFrom = Trimmed(MaskEditInvoice1);
    o.BillTo = Trimmed(MaskEditInvoice2);
    o.ProviderFrom = Trimmed(MaskEditEmployee1);
    o.ProviderTo = Trimmed(MaskEditEmployee2);
    o.Type1From = Trimmed(MaskEditType1);
    o.Type1To = Trimmed(MaskEditType2);
    o.Type2From = Trimmed(MaskEditCategory1);
    o.Type2To = Trimmed(MaskEditCategory2);
    // The ledger has no name or zip ranges, so values left on the statement tabs must not narrow
    // its run unseen.
    if (!o.LedgerMode) {
        o.LastNameFrom = Trimmed(MaskEditName1);
        o.LastNameTo = Trimmed(MaskEditName2);
        o.ZipFrom = Trimmed(MaskEditZip1);
        o.ZipTo = Trimmed(MaskEditZip2);
    }
    return o;
}

// Collects the choices of both tab sets to be saved. Prepare passes the mode along to
// SaveStatementSettings.
TStatementSettings TPrintCustomStatementForm::GatherSettings() const
{
    TStatementSettings s;
    // One edit serves both modes, so both members get its code.
    s.StatementForm = s.EstimateForm = Trimmed(MaskEditForm).toUpper();
    s.MinimumBalance = TMoney::Parse(Trimmed(MaskEditBalance)).value_or(TMoney());
    s.MinimumPatientOwed = TMoney::Parse(Trimmed(MaskEditPatientBalance)).value_or(TMoney());
    // An empty choice is -1 and is saved as 0, the first entry.
    s.Subtotal = qMax(0, ComboBoxSubTotal->currentIndex());
    s.Log = CheckBoxLog->isChecked();
    s.LedgerForm = Trimmed(MaskEditLForm).toUpper();
    s.LedgerAging = qMax(0, ComboBoxLAging->currentIndex());
    s.LedgerSubtotal = qMax(0, ComboBoxLSubTotal->currentIndex());
    for (const bool ledger : {false, true})
        for (const auto &[box, choice] : SettingBoxes(ledger))
            s.*choice = box->isChecked();
    return s;
}

// The one list of boxes with a saved setting. FormSetup loads through it and GatherSettings saves
// through it, so a box added here takes part in both.
QList<std::pair<QCheckBox *, bool TStatementSettings::*>>
TPrintCustomStatementForm::SettingBoxes(bool ledger) const
{
    using S = TStatementSettings;
    if (ledger)
        return {{CheckBoxLFamily, &S::LedgerFamily},
                {CheckBoxLPageBreak, &S::LedgerPageBreak},
                {CheckBoxLResp, &S::LedgerResponsibility},
                {CheckBoxLPaid, &S::LedgerPaid},
                {CheckBoxLPrintNotes, &S::LedgerNotes},
                {CheckBoxLGroupItems, &S::LedgerGroupItems}};
    return {{CheckBoxBalanceForward, &S::BalanceForward},
            {CheckBoxDunning, &S::Dunning},
            {CheckBoxAppointments, &S::Appointments},
            {CheckBoxItem, &S::CombineSplitPayments},
            {CheckBoxFamily, &S::Family},
            {CheckBoxPatientPayments, &S::PatientPayments},
            {CheckBoxResp, &S::Responsibility},
            {CheckBoxInsPayments, &S::InsurancePayments},
            {CheckBoxPrintNotes, &S::Notes},
            {CheckBoxGroupItems, &S::GroupItems},
            {CheckBoxEMailPreview, &S::EmailPreview}};
}

// ---------------------------------------------------------------------------------------
// The run

bool TPrintCustomStatementForm::ReadDateEdit(const QLineEdit *edit, QDate &date)
{
    // Cleared first, so blank or unreadable text cannot leave an old date behind.
    date = QDate();
    const QString text = edit->text().trimmed();
    // Blank text, or the empty date mask, is accepted with a null date. A caller that must have a
    // date has to test isValid as well.
    if (text.isEmpty() || text == BlankDate.trimmed())
        return true;
    try {
        date = ShortTextToDate(text);
        return true;
    } catch (const EConvertError &) {
        return false;
    }
}

// Checks the input, gathers Run.Options and starts the run. The steps depend on their order:
// ledger controls are copied before ranges are read, and options are complete before Prepare uses
// them.
void TPrintCustomStatementForm::BitBtnPrintClick(QObject *sender)
{
    if (!FileForm)
        return;
    const bool ledger = LedgerShown();
    // The dates first: nothing starts on a date that is not one.
    QDate effective;
    if (!ReadDateEdit(MaskEditEffectiveDate, effective) || !effective.isValid()) {
        TranslatedMessageDlg(QStringLiteral("Invalid effective date entered."), mtError, mbOK);
        if (ledger) {
            // The ledger shows no effective date of its own; the statement tabs hold it.
            MaskEditLForm->setFocus();
        } else {
            PageControl1->setCurrentIndex(0);
            MaskEditEffectiveDate->setFocus();
        }
        return;
    }
    // Must come before the dates below are read: MaskEditDate1 and MaskEditDate2 then hold the
    // ledger's service dates.
    if (ledger)
        CopyLedgerControls();
    QDate balanceForward, serviceFrom, serviceTo;
    for (auto [edit, date] : {std::pair{MaskEditBalanceForwardDate, &balanceForward},
                              std::pair{MaskEditDate1, &serviceFrom},
                              std::pair{MaskEditDate2, &serviceTo}}) {
        if (!ReadDateEdit(edit, *date)) {
            TranslatedMessageDlg(QStringLiteral("Invalid date entered."), mtError, mbOK);
            edit->setFocus();
            return;
        }
    }

    // A practice record left in edit by the e-statement subject and body is posted.
    TTable &firm = *FileForm->Firm;
    if (!ledger && (DBEdit1->isModified() || DBMemo1->document()->isModified())) {
        try {
            // A record already being edited is left in that state, so changes waiting in it are
            // kept and posted along with these.
            if (firm.State() == TDataSetState::Browse)
                firm.Edit();
            firm.FieldByName(QStringLiteral("ESTMT_SUB")).SetAsString(DBEdit1->text());
            firm.FieldByName(QStringLiteral("ESTMT_BODY")).SetAsString(DBMemo1->toPlainText());
        } catch (const std::exception &) {
        }
    }
    // Also catches edits begun elsewhere on the practice record. If posting fails they are
    // cancelled and the run goes on, so the table is back in browse state either way.
    if (firm.State() != TDataSetState::Browse) {
        try {
            firm.Post();
        } catch (const std::exception &) {
            firm.Cancel();
        }
    }

    Run.Options = GatherOptions();
    // GatherOptions returns a whole new set, so the checked dates have to be added after it.
    Run.Options.BalanceForwardDate = balanceForward;
    Run.Options.ServiceFrom = serviceFrom;
    Run.Options.ServiceTo = serviceTo;
    TStatementOptions &o = Run.Options;
    LoadFilterRows({ComboBoxFile, ComboBoxField, ComboBoxOp, EditData}, Run.Filters);
    // One patient with the family combined: the whole family's statement.
    if (o.CombineFamily && !o.PatientFrom.isEmpty() && o.PatientFrom == o.PatientTo) {
        // A table of its own, so the search does not move the patient table other windows stand
        // on. If patient P1 has guarantor G7, a range of P1 to P1 becomes guarantors G7 to G7 with
        // no patient limit. A patient not found leaves the ranges as they were.
        TTable patients;
        CloneTableSettings(patients, *FileForm->Patient);
        patients.SetIndexName(QStringLiteral("CODE"));
        patients.Open();
        if (patients.FindKey({o.PatientFrom})) {
            o.GuarantorFrom = o.GuarantorTo =
                patients.FieldByName(QStringLiteral("CLIENT")).AsString().trimmed();
            o.PatientFrom.clear();
            o.PatientTo.clear();
            // The edits follow the options, so the window shows the range that is really printed.
            MaskEditClient1->setText(o.GuarantorFrom);
            MaskEditClient2->setText(o.GuarantorTo);
            MaskEditPatient1->clear();
            MaskEditPatient2->clear();
        }
    }
    // The interlocks answer to the user's clicks only, so saved settings can still bring in both
    // choices. Item order wins here, and the lists on screen are put right with it.
    if (o.OrderByItemNumber && o.SubtotalByPatient) {
        o.SubtotalByPatient = false;
        ComboBoxSubTotal->setCurrentIndex(0);
        if (ledger)
            ComboBoxLSubTotal->setCurrentIndex(0);
    }
    FileForm->Code->SetIndexName(QStringLiteral("CODE"));

    if (!Prepare(sender))
        return;
    RunStatements();
}

// The report form, the template and the practice settings; false when the run ends here
// (the window then is closed, or the form code is wrong).
bool TPrintCustomStatementForm::Prepare(QObject *sender)
{
    TStatementOptions &o = Run.Options;
    TTable header;
    // Looked up before the report is created, so a wrong code leaves no report to clean up and the
    // window stays open for another try.
    if (!FindStatementForm(header, o.FormCode)) {
        TranslatedMessageDlg(QStringLiteral("Invalid statement form."), mtError, mbOK);
        (LedgerShown() ? MaskEditLForm : MaskEditForm)->setFocus();
        return false;
    }
    TStatement *report = CreateReport(sender == BitBtnPreview);
    report->EStatementRun = !o.LedgerMode;
    // Statements are mailed without a look only in a run started by Button1Click with the preview
    // box clear. Print and Preview leave this false whatever the box says.
    report->AutoEmail = !o.LedgerMode && !CheckBoxEMailPreview->isChecked() && EStatementRun;
    if (o.LedgerMode)
        Interpreter.SetLedgerFooter();
    // StartTemplate has already discarded the report. Unlike the aging run, this window closes for
    // both ways of not starting.
    if (StartTemplate(header) != TTemplateStart::Started) {
        close();
        return false;
    }
    Run.NotesPending = false;
    // For a ledger these edits hold its own minimums, copied over before. Blank or unreadable text
    // gives a default TMoney.
    Run.MinimumBalance = TMoney::Parse(Trimmed(MaskEditBalance)).value_or(TMoney());
    Run.MinimumPatientOwed = TMoney::Parse(Trimmed(MaskEditPatientBalance)).value_or(TMoney());
    Run.AccountPage = 0;
    // Saved only after the template has started, so a form code that was refused is not
    // remembered.
    SaveStatementSettings(GatherSettings(), o.LedgerMode, o.EstimateMode);
    // ShortTextToDate throws on bad text, but BitBtnPrintClick has read the same edit already. A
    // null QTime with a valid date makes it midnight.
    Run.EffectiveDate =
        QDateTime(ShortTextToDate(MaskEditEffectiveDate->text().trimmed()), QTime());
    return true;
}

// Opens the caller's table and leaves it on the form's record, from which StartTemplate then reads
// the template and title. The table must therefore live until that is done.
bool TPrintCustomStatementForm::FindStatementForm(TTable &header, const QString &code)
{
    CloneTableSettings(header, *FileForm->ReportHeader);
    header.SetIndexName(QStringLiteral("CODE"));
    header.Open();
    // An empty code is refused without a search, and a form of another type counts as not found.
    return !code.isEmpty() && header.FindKey({code})
           && header.FieldByName(QStringLiteral("TYPE")).AsString().trimmed().toUpper() == u"S";
}

// Creates the report and makes it known to this form, the shared ReportForm and the run. It must
// come before StartTemplate, which works on Report.
TStatement *TPrintCustomStatementForm::CreateReport(bool preview)
{
    TStatement *report = nullptr;
    CreateLocalisedForm(report);
    Report = report;
    ReportForm = report;
    report->Interpreter = &Interpreter;
    report->InitReport();
    report->Preview = preview;
    report->FontScale = 0.9;
    Run.Report = report;
    return report;
}

// Reads the template into the interpreter and starts the report. On any result but Started the
// report is closed and both pointers to it are null, so the caller must not use its own pointer
// again.
TPrintCustomStatementForm::TTemplateStart
TPrintCustomStatementForm::StartTemplate(TTable &header)
{
    TStatement *report = Report;
    const auto discard = [this] {
        if (Report)
            Report->close();
        Report = nullptr;
        Run.Report = nullptr;
    };
    // The template text goes in first, since the interpreter reads its options, margins and fonts
    // after being attached to it.
    Run.SetTemplate(header.FieldByName(QStringLiteral("FORMDATA")).AsString());
    Interpreter.AttachTemplate();
    Interpreter.CheckTextFileOption();
    Interpreter.ReadMargins();
    Interpreter.ReadFonts();
    if (!Interpreter.ReadFormOptions()) {
        discard();
        return TTemplateStart::OptionsEnded;
    }
    if (!report->StartReport()) {
        discard();
        return TTemplateStart::NotStarted;
    }
    report->ColumnCount = 1;
    // One column across the whole printable width: with a left origin of 50 and a right limit of
    // 800 it is 750 wide.
    report->ColumnWidth[0] = report->RightLimit - report->LeftOrigin;
    report->Title = header.FieldByName(QStringLiteral("DESC")).AsString().trimmed();
    return TTemplateStart::Started;
}

// Prints the statements or ledgers with everything Prepare has set up, then tells the user about
// accounts left out and ends the run.
void TPrintCustomStatementForm::RunStatements()
{
    TStatement *report = Report;
    TStatementPrintRun print(Run, Interpreter, Selection);
    print.OpenTables();
    if (IsMDIChild(this))
        HideMDIChild(this);
    // Set before Print, which may call it during the run. It uses the report pointer, so it must
    // not be called after EndRun.
    print.PrintDocuments = [this, report] {
        PrintCheckedDocuments(JvgCheckTreeHandouts, *report);
        PrintCheckedDocuments(JvgCheckTreeHipaa, *report);
    };
    const QString caption = Run.Options.LedgerMode ? QStringLiteral("Patient Ledger")
                                                   : QStringLiteral("Patient Statements");
    // PrintWithProgress catches standard exceptions, so CloseTables below is reached after a
    // failed run too.
    bool failed = !PrintWithProgress(caption, print.Cancelled, [&print] { print.Print(); });
    print.CloseTables();
    // Skipped after a failure, where the list may cover only part of the accounts.
    if (!failed && !print.Unbalanced().isEmpty())
        TranslatedMessageDlg(TranslateText(QStringLiteral("These statements were not printed: "
                                                          "their lines do not add up to what "
                                                          "the account owes."))
                                 + u'\n' + print.UnbalancedText(),
                             mtWarning, mbOK);
    // A run that printed no account would show an empty page and say nothing.
    if (!failed && print.AccountsPrinted() == 0 && !print.WasCancelled()) {
        TranslatedMessageDlg(Run.Options.LedgerMode
                                 ? QStringLiteral("No patient qualified for a ledger.")
                                 : QStringLiteral("No account qualified for a statement."),
                             mtInformation, mbOK);
        // Counted as failed so that EndRun closes the report and does not finish an empty one.
        failed = true;
    }
    EndRun(report, failed);
}

// Runs print behind a progress box with a cancel button and shows the notices afterwards. True
// means that print returned without throwing. A cancel that lets print return normally is true as
// well, which is why RunStatements asks WasCancelled.
bool TPrintCustomStatementForm::PrintWithProgress(const QString &caption,
                                                  std::function<bool()> &cancelled,
                                                  const std::function<void()> &print)
{
    TReportProcessForm box;
    box.setWindowTitle(TranslateText(caption));
    box.show();
    // Lets the box be drawn before the run takes over the thread.
    QCoreApplication::processEvents();
    // The run calls this between its steps. Handling events here is what lets a click on cancel
    // get through while printing.
    cancelled = [&box] {
        QCoreApplication::processEvents();
        return box.Cancelled;
    };
    bool printed = false;
    try {
        print();
        // An abort ends the run without a message; printed stays false, so the report is closed.
        printed = true;
    } catch (const EAbort &) {
    } catch (const std::exception &error) {
        // A database error has a message of its own type; for other exceptions the text of what()
        // is used.
        const auto *database = dynamic_cast<const EDatabaseError *>(&error);
        // A template line's error comes with its line number already.
        if (!Interpreter.LineErrorShown())
            Interpreter.Notices << TRunNotice{database ? database->Message()
                                                       : QString::fromUtf8(error.what())};
    }
    // The exchange leaves an empty list behind, so the next run does not show these notices again.
    // They are shown for good and failed runs alike.
    ShowRunNotices(std::exchange(Interpreter.Notices, {}));
    // The hook must not outlive the box; a cancelled box has closed itself already.
    cancelled = nullptr;
    box.close();
    return printed;
}

// Ends a statement, ledger or aging run: a failed report is closed, a good one finished. Then the
// pointers are cleared and the window closes.
void TPrintCustomStatementForm::EndRun(TStatement *report, bool failed)
{
    if (failed) {
        if (Report)
            Report->close();
    } else if (report) {
        try {
            report->EndReport();
        } catch (const ETextFileError &error) {
            // A text file that cannot be written shows up when the report is finished; the user is
            // told, and the report is closed as after a failure.
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
            report->close();
        }
    }
    // Both pointers are cleared before the window closes, so closing finds no report still in use.
    Run.Report = nullptr;
    Report = nullptr;
    close();
}

// ---------------------------------------------------------------------------------------
// Closing

void TPrintCustomStatementForm::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Releasing the window may close it again. The flag, set before Release, makes such a second
    // close end here, so the window is given up once.
    if (m_closing)
        return;
    m_closing = true;
    Release();
}

void TPrintCustomStatementForm::Release()
{
    // The number has to be the one this window is registered under.
    DiscardRegisteredWindow(this, RegistryNumber);
}
