/*
 * Collects the ranges, filters and print choices for the day sheet, the journal, the analyses and
 * the billing graphs in one window, and runs the kind that Tag selects. OpenJournalWindow sets Tag
 * and then calls FormSetup, which resets the controls and shows the pages of that kind. Print and
 * preview both go through BitBtnPrintClick: it checks the input, has GatherOptions turn the
 * controls into plain values and passes them to RunReport, which hides the window, runs the report
 * or graph and closes the window. ProfileRecNo above 0 marks a run started for a profile.
 */
#include "statements/tranjournalform.h"
#include "reports/profilelist.h"
#include "reports/reportgroups.h"

#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/autofill.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/mainwindowservices.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/registeredwindow.h"
#include "framework/windowplacement.h"
#include "reports/graphform.h"
#include "reports/reportform.h"
#include "reports/reportprocessform.h"
#include "shell/maincommands.h"
#include "statements/journalgraph.h"
#include "statements/journalreports.h"
#include "statements/rangepickers.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

// Set by the form factory and cleared by the destructor; the group report callbacks test it before
// they use the window.
TTranJournalForm *TranJournalForm = nullptr;

namespace {

// Pattern, literal flag and blank character, divided by semicolons. The > turns input to upper
// case and each c admits one optional character, so the number of c's limits the length of a code.
const QString kCodeMask = QStringLiteral(">ccccccccccccccc;0; ");
// Each a admits an optional letter or digit. Letters therefore get past the mask, which is why
// BitBtnPrintClick tests the bill edits again.
const QString kBillMask = QStringLiteral(">aaaaaaaaaa;0; ");

// GatherOptions passes on the position in this list, not the text, so the order of the entries is
// part of the contract with the report code. The same goes for the two lists below.
const QStringList kInclude = {QStringLiteral("All Transactions"), QStringLiteral("Charges Only"),
                              QStringLiteral("Payments & Credits Only")};
// The position is also stored by SaveReportOptions and read back by LoadOptions: reordering the
// entries would change the meaning of choices already saved.
const QStringList kSort = {QStringLiteral("Date/Patient Name"), QStringLiteral("Date/Patient Code"),
                           QStringLiteral("Date/Guarantor Code"),
                           QStringLiteral("Date/Billing Number")};
const QStringList kInsurance = {
    QStringLiteral("All Insurance"), QStringLiteral("Primary Insurance Only"),
    QStringLiteral("Secondary Insurance Only"), QStringLiteral("Tertiary Insurance Only")};

// What the user sees of one kind of run: Caption becomes the window title, Progress the title of
// the progress window. The rows of kKinds are indexed with Tag directly, so a new kind needs its
// row at the matching position.
struct TKind
{
    const char *Caption;
    const char *Progress;
};
// By Tag.
const TKind kKinds[] = {
    {"Print Day Sheet", "Day Sheet"},
    {"Print Transaction Journal", "Transaction Journal"},
    {"Print Practice Analysis", "Practice Analysis"},
    {"Print Inventory Cost of Goods Sold", "Cost of Goods Sold"},
    {"Graph Billing by Employee", "Calculate Graph Data"},
    {"Graph Receipts by Employee", "Calculate Graph Data"},
    {"Graph Practice Analysis", "Calculate Graph Data"},
    {"Print Insurance Payment Analysis", "Reimbursement Analysis"},
    {"Print Comparative Analysis", "Practice Analysis"},
};

// Translates the entries as they are added. The program goes by the index alone, so the language
// in use does not affect the selection.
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

QString Trimmed(const QLineEdit *edit)
{
    return edit->text().trimmed();
}

QDate DateOf(const QLineEdit *edit)
{
    return EditTextToDate(DateEditText(edit));
}

// A grid page of From/To rows.
class TRangeGrid
{
public:
    // The layout is installed on the page and belongs to it, so a TRangeGrid can be a local
    // variable of the building method while the rows it made stay.
    explicit TRangeGrid(QWidget *page) : m_page(page), m_grid(new QGridLayout(page)) {}
    // Appends one row. With a null second widget the row has a single field and no "To:" label.
    // The label is returned so that a caller can keep it and change its text later, as FormSetup
    // does with LabelGuarantors.
    QLabel *Add(const char *caption, QWidget *from, QWidget *to)
    {
        auto *label = new QLabel(TranslateText(QLatin1String(caption)), m_page);
        m_grid->addWidget(label, m_row, 0);
        m_grid->addWidget(from, m_row, 1);
        if (to) {
            m_grid->addWidget(new QLabel(TranslateText(QStringLiteral("To:")), m_page), m_row, 2);
            m_grid->addWidget(to, m_row, 3);
        }
        ++m_row;
        return label;
    }
    // Spans the four columns that Add uses: caption, from, "To:" and to. The row counter moves on
    // as well, so the next row lands below.
    void AddWide(QWidget *widget) { m_grid->addWidget(widget, m_row++, 0, 1, 4); }

private:
    QWidget *m_page;
    QGridLayout *m_grid;
    int m_row = 0;
};

} // namespace

TTranJournalForm::TTranJournalForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("TranJournalForm"));
    setWindowTitle(TranslateText(QStringLiteral("Print Transaction Journal")));

    PageControl1 = Named<QTabWidget>(this, "PageControl1");
    // The pages are built before anything is connected, since the buttons and the type-ahead work
    // on the controls made here.
    TabSheetOptions = BuildDatesPage();
    TabSheetRanges = BuildRangesPage();
    TabSheet1 = BuildFilterRows("", FilterControls());
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheetPrint = BuildPrintPage();
    TabSheetCompare = BuildComparePage();
    PageControl1->addTab(TabSheetOptions, TranslateText(QStringLiteral("&Dates and Ranges")));
    PageControl1->addTab(TabSheetRanges, TranslateText(QStringLiteral("Additional &Ranges")));
    PageControl1->addTab(TabSheet1, TranslateText(QStringLiteral("&Filters")));
    PageControl1->addTab(TabSheetPrint, TranslateText(QStringLiteral("Report &Options")));
    // Two tabs carry the same title, but FormSetup shows at most one of them: the print page for
    // the day sheet and the journal, this one for the comparative analysis.
    PageControl1->addTab(TabSheetCompare, TranslateText(QStringLiteral("Report &Options")));

    BitBtnPrint = NamedButton(this, "BitBtnPrint", TranslateText(QStringLiteral("&Print")));
    BitBtnPreview = NamedButton(this, "BitBtnPreview", TranslateText(QStringLiteral("Previe&w")));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", TranslateText(QStringLiteral("&Cancel")));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", TranslateText(QStringLiteral("&Help")));
    BitBtnProfile =
        NamedButton(this, "BitBtnProfile", TranslateText(QStringLiteral("Prof&ile...")));
    // Wraps the notes of the journal's lines; no part of the selection.
    Memo1 = Named<QPlainTextEdit>(this, "Memo1");
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->hide();
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button :
         {BitBtnPrint, BitBtnPreview, BitBtnProfile, BitBtnCancel, BitBtnHelp})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);

    const TAutoFillPanel panel = CreateAutoFillPanel(this);
    PanelAutoFill = panel.PanelAutoFill;
    // The panel is captured by value, so the lookup keeps its own copy after the constructor ends.
    // Tag is read at each call and not now, because the same window can be switched to another
    // kind after it was made.
    m_autoFillLookup = [this, panel](QLineEdit *edit) {
        const bool fromBelow = edit == MaskEditPatient1 || edit == MaskEditFacility1;
        RangeAutoFillLookup(edit, panel,
                            Tag == jkInsurancePayments ? QStringLiteral("I") : QStringLiteral("G"),
                            fromBelow ? afBelow : afBelowRightAligned);
    };

    using F = TTranJournalForm;
    // The button passed as sender is the only thing that tells a print from a preview; the preview
    // button calls the same method with itself as the argument.
    connect(BitBtnPrint, &QPushButton::clicked, this, [this] { BitBtnPrintClick(BitBtnPrint); });
    connect(BitBtnPreview, &QPushButton::clicked, this, &F::BitBtnPreviewClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &F::BitBtnCancelClick);
    connect(BitBtnHelp, &QPushButton::clicked, this, &F::BitBtnHelpClick);
    connect(BitBtnProfile, &QPushButton::clicked, this, &F::BitBtnProfileClick);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &F::BitBtnCancelClick);
}

TTranJournalForm::~TTranJournalForm()
{
    // Only the window that the global points to may clear it. If another one has taken its place
    // by now, that entry must survive this destructor.
    if (TranJournalForm == this)
        TranJournalForm = nullptr;
}

// Bundles the controls of the filter page for its two users: the constructor, which has the rows
// built, and GatherOptions, which has them read.
TFilterRowControls TTranJournalForm::FilterControls()
{
    return {ComboBoxFile, ComboBoxField, ComboBoxOp, EditData};
}

TMaskEdit *TTranJournalForm::CodeEdit(QWidget *parent, const char *name, const QString &mask)
{
    auto *edit = Named<TMaskEdit>(parent, name);
    edit->SetEditMask(mask);
    // Through the event filter the edit gets its [F5] pick list and the acceptance of a type-ahead
    // proposal when it loses the focus.
    edit->installEventFilter(this);
    // textEdited reports typing only. Text set by the program, as in FormSetup,
    // SetComparativePeriods or after a pick, starts no lookup.
    connect(edit, &QLineEdit::textEdited, this, [this, edit] { AutoFill(edit); });
    return edit;
}

TMaskEdit *TTranJournalForm::DateEdit(QWidget *parent, const char *name)
{
    // Unlike CodeEdit, this connects no type-ahead and does not install the form's event filter;
    // the keys of a date edit come from AttachDateEditKeys.
    auto *edit = Named<TMaskEdit>(parent, name);
    edit->SetEditMask(DateEditMask);
    AttachDateEditKeys(edit); // [F5] opens the calendar, +/- step a day
    return edit;
}

QWidget *TTranJournalForm::BuildDatesPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetOptions"));
    TRangeGrid grid(page);
    MaskEditEmployee1 = CodeEdit(page, "MaskEditEmployee1", kCodeMask);
    MaskEditEmployee2 = CodeEdit(page, "MaskEditEmployee2", kCodeMask);
    // The rows appear in the order of these calls, as the grid counts its own rows. Inserting a
    // row needs no renumbering.
    LabelEmployees = grid.Add("Employees From:", MaskEditEmployee1, MaskEditEmployee2);
    MaskEditDate1 = DateEdit(page, "MaskEditDate1");
    MaskEditDate2 = DateEdit(page, "MaskEditDate2");
    grid.Add("Service Dates From:", MaskEditDate1, MaskEditDate2);
    MaskEditBillDate1 = DateEdit(page, "MaskEditBillDate1");
    MaskEditBillDate2 = DateEdit(page, "MaskEditBillDate2");
    grid.Add("Bill Dates From:", MaskEditBillDate1, MaskEditBillDate2);
    MaskEditEntryDate1 = DateEdit(page, "MaskEditEntryDate1");
    MaskEditEntryDate2 = DateEdit(page, "MaskEditEntryDate2");
    grid.Add("Entry Dates From:", MaskEditEntryDate1, MaskEditEntryDate2);
    MaskEditProvider1 = CodeEdit(page, "MaskEditProvider1", kCodeMask);
    MaskEditProvider2 = CodeEdit(page, "MaskEditProvider2", kCodeMask);
    grid.Add("Providers From:", MaskEditProvider1, MaskEditProvider2);
    MaskEditNotes = CodeEdit(page, "MaskEditNotes", kCodeMask);
    grid.Add("Notes Containing:", MaskEditNotes, nullptr);
    ComboBoxFilter = Combo(page, "ComboBoxFilter", kInclude);
    grid.Add("Include:", ComboBoxFilter, nullptr);
    ComboBoxSort = Combo(page, "ComboBoxSort", kSort);
    grid.Add("Sort By:", ComboBoxSort, nullptr);
    CheckBoxArchive = Check(page, "CheckBoxArchive", "List Archived Transactions Only");
    grid.AddWide(CheckBoxArchive);
    return page;
}

QWidget *TTranJournalForm::BuildRangesPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetRanges"));
    TRangeGrid grid(page);
    // Makes both edits of a range and adds their row. The members are passed as references to
    // pointers, because they are assigned here and must be set before the grid receives them.
    const auto pair = [&](const char *caption, TMaskEdit *&from, TMaskEdit *&to,
                          const char *fromName, const char *toName, const QString &mask) {
        from = CodeEdit(page, fromName, mask);
        to = CodeEdit(page, toName, mask);
        return grid.Add(caption, from, to);
    };
    // The caption is provisional: FormSetup sets it for each kind, to insurance companies for the
    // insurance payment analysis and to guarantors for the others.
    LabelGuarantors = pair("Guarantors from:", MaskEditClient1, MaskEditClient2,
                           "MaskEditClient1", "MaskEditClient2", kCodeMask);
    LabelGuarantors->setObjectName(QStringLiteral("LabelGuarantors"));
    pair("Patients From:", MaskEditPatient1, MaskEditPatient2, "MaskEditPatient1",
         "MaskEditPatient2", kCodeMask);
    pair("Bills From:", MaskEditInvoice1, MaskEditInvoice2, "MaskEditInvoice1",
         "MaskEditInvoice2", kBillMask);
    pair("Patient Type 1 From:", MaskEditType1, MaskEditType2, "MaskEditType1", "MaskEditType2",
         kCodeMask);
    pair("Patient Type 2 From:", MaskEditCategory1, MaskEditCategory2, "MaskEditCategory1",
         "MaskEditCategory2", kCodeMask);
    pair("Diagnosis Codes From:", MaskEditDiag1, MaskEditDiag2, "MaskEditDiag1",
         "MaskEditDiag2", kCodeMask);
    pair("Fee Schedules From:", MaskEditFee1, MaskEditFee2, "MaskEditFee1", "MaskEditFee2",
         kCodeMask);
    // Account numbers share the mask of the bill numbers, so they take letters and digits only,
    // but BitBtnPrintClick does not hold them to the bill number test.
    pair("General Ledger Accounts:", MaskEditGL1, MaskEditGL2, "MaskEditGL1", "MaskEditGL2",
         kBillMask);
    pair("Billing Codes From:", MaskEditCode1, MaskEditCode2, "MaskEditCode1", "MaskEditCode2",
         kCodeMask);
    pair("Facilities From:", MaskEditFacility1, MaskEditFacility2, "MaskEditFacility1",
         "MaskEditFacility2", kCodeMask);
    return page;
}

QWidget *TTranJournalForm::BuildPrintPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetPrint"));
    auto *layout = new QVBoxLayout(page);
    GroupBoxIns = Named<QGroupBox>(page, "GroupBoxIns");
    GroupBoxIns->setTitle(TranslateText(QStringLiteral("Select Insurance Companies")));
    // The grid goes on the group box and not on the page: a widget holds one layout, and the page
    // already has its vertical one.
    TRangeGrid grid(GroupBoxIns);
    MaskEditIns1 = CodeEdit(GroupBoxIns, "MaskEditIns1", kCodeMask);
    MaskEditIns2 = CodeEdit(GroupBoxIns, "MaskEditIns2", kCodeMask);
    grid.Add("Insurance From:", MaskEditIns1, MaskEditIns2);
    ComboBoxIns = Combo(GroupBoxIns, "ComboBoxIns", kInsurance);
    grid.AddWide(ComboBoxIns);
    layout->addWidget(GroupBoxIns);
    CheckBoxProviderTotals = Check(page, "CheckBoxProviderTotals", "Subtotal by Provider");
    CheckBoxAR = Check(page, "CheckBoxAR", "Calculate Total Accounts Receivable");
    CheckBoxTotalsOnly = Check(page, "CheckBoxTotalsOnly", "Totals Only");
    CheckBoxNotes = Check(page, "CheckBoxNotes", "Print Notes");
    CheckBoxDx = Check(page, "CheckBoxDx", "Print Diagnosis");
    for (QCheckBox *box :
         {CheckBoxProviderTotals, CheckBoxAR, CheckBoxTotalsOnly, CheckBoxNotes, CheckBoxDx})
        layout->addWidget(box);
    return page;
}

QWidget *TTranJournalForm::BuildComparePage()
{
    // The comparative analysis has its own copies of the employee, provider, notes and include
    // controls. SetComparativePeriods carries them over to the dates page before a run, so
    // GatherOptions needs to read one set only.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetCompare"));
    TRangeGrid grid(page);
    MaskEditcOMPAREDate = DateEdit(page, "MaskEditcOMPAREDate");
    grid.Add("Effective Date:", MaskEditcOMPAREDate, nullptr);
    MaskEditCEmployee1 = CodeEdit(page, "MaskEditCEmployee1", kCodeMask);
    MaskEditCEmployee2 = CodeEdit(page, "MaskEditCEmployee2", kCodeMask);
    grid.Add("Employees From:", MaskEditCEmployee1, MaskEditCEmployee2);
    MaskEditCProvider1 = CodeEdit(page, "MaskEditCProvider1", kCodeMask);
    MaskEditCProvider2 = CodeEdit(page, "MaskEditCProvider2", kCodeMask);
    grid.Add("Providers From:", MaskEditCProvider1, MaskEditCProvider2);
    MaskEditCNotes = CodeEdit(page, "MaskEditCNotes", kCodeMask);
    grid.Add("Notes Containing:", MaskEditCNotes, nullptr);
    ComboBoxCFilter = Combo(page, "ComboBoxCFilter", kInclude);
    grid.Add("Include:", ComboBoxCFilter, nullptr);
    CheckBoxCArchive = Check(page, "CheckBoxCArchive", "List Archived Transactions Only");
    grid.AddWide(CheckBoxCArchive);
    return page;
}

// ---------------------------------------------------------------------------------------
// Opening

void TTranJournalForm::FormCreate()
{
    setWindowIcon(MainWindowIcon());
    adjustSize();
    // Taken after adjustSize, so it is the size that fits the controls. FormSetup returns to it,
    // which undoes any resizing by the user when the window is opened again.
    m_designSize = size();
    if (!IsMDIChild(this))
        HideMDIChild(this);
}

void TTranJournalForm::ShowPage(QWidget *page, bool visible)
{
    // The tab is hidden, not removed. The page keeps its index and its controls keep their values,
    // so GatherOptions can read the edits of a hidden page.
    PageControl1->setTabVisible(PageControl1->indexOf(page), visible);
}

void TTranJournalForm::LoadOptions()
{
    // Needs an open FileForm, which FormSetup checks before the call.
    const TJournalPrintOptions o = LoadReportOptions();
    CheckBoxProviderTotals->setChecked(o.ProviderTotals);
    CheckBoxAR->setChecked(o.AccountsReceivable);
    CheckBoxNotes->setChecked(o.PrintNotes);
    CheckBoxDx->setChecked(o.PrintDiagnosis);
    CheckBoxTotalsOnly->setChecked(o.TotalsOnly);
    // A stored index outside the list is pulled to its nearest end. With the four sort orders, a
    // saved 7 selects entry 3 and a saved -1 selects entry 0.
    ComboBoxSort->setCurrentIndex(qBound(0, o.Sort, ComboBoxSort->count() - 1));
    ComboBoxIns->setCurrentIndex(qBound(0, o.InsLevel, ComboBoxIns->count() - 1));
}

void TTranJournalForm::FormSetup()
{
    // A profile run leaves its record number behind. Without this reset, the next opening from the
    // menu would still count as a profile run in RunReport and RunGraph.
    ProfileRecNo = 0;
    ProfilePreview = false;
    // Tag indexes kKinds further down, so a value outside its rows has to be replaced first.
    if (Tag < 0 || Tag > jkComparative)
        Tag = jkJournal;
    LabelGuarantors->setText(TranslateText(Tag == jkInsurancePayments
                                               ? QStringLiteral("Insurance Companies from:")
                                               : QStringLiteral("Guarantors from:")));

    ShowPage(TabSheetPrint, false);
    // These are the starting values for every kind. The day sheet and the journal then overwrite
    // them with the saved choices in LoadOptions, so this block must stay ahead of that call.
    CheckBoxAR->setChecked(false);
    CheckBoxTotalsOnly->setChecked(false);
    CheckBoxProviderTotals->setChecked(true);
    CheckBoxNotes->setChecked(false);
    CheckBoxDx->setChecked(false);
    // Shown and selected before the comparison page is hidden, because that page may still be the
    // current one from an earlier opening.
    ShowPage(TabSheetOptions, true);
    PageControl1->setCurrentWidget(TabSheetOptions);
    ShowPage(TabSheetCompare, false);
    setWindowTitle(TranslateText(QLatin1String(kKinds[Tag].Caption)));
    if (Tag == jkDaySheet || Tag == jkJournal) {
        ShowPage(TabSheetPrint, true);
        if (FileForm)
            LoadOptions();
    }
    const bool compare = Tag == jkComparative;
    if (compare) {
        ShowPage(TabSheetCompare, true);
        // The comparison page becomes current before the dates page is hidden; in the other order
        // Qt would pick a tab by itself in between.
        PageControl1->setCurrentWidget(TabSheetCompare);
        ShowPage(TabSheetOptions, false);
        MaskEditcOMPAREDate->setText(DateToShortText(Today()));
    }

    for (QLineEdit *edit :
         {MaskEditClient1, MaskEditClient2, MaskEditPatient1, MaskEditPatient2, MaskEditInvoice1,
          MaskEditInvoice2, MaskEditProvider1, MaskEditProvider2, MaskEditEmployee1,
          MaskEditEmployee2, MaskEditType1, MaskEditType2, MaskEditCategory1, MaskEditCategory2,
          MaskEditNotes, MaskEditDiag1, MaskEditDiag2, MaskEditFee1, MaskEditFee2, MaskEditCode1,
          MaskEditCode2, MaskEditGL1, MaskEditGL2})
        edit->clear();
    // Date edits are set to BlankDate, the text that SetComparativePeriods also recognises as an
    // empty date, and not merely cleared.
    for (QLineEdit *edit : {MaskEditBillDate1, MaskEditBillDate2, MaskEditEntryDate1,
                            MaskEditEntryDate2, MaskEditDate1, MaskEditDate2})
        edit->setText(BlankDate);
    // A day sheet covers a single day by default, so both ends of the service range get the same
    // date. The other kinds start with an open range.
    if (Tag == jkDaySheet) {
        const QString today = DateToShortText(SystemDate.date());
        MaskEditDate1->setText(today);
        MaskEditDate2->setText(today);
    }
    ComboBoxFilter->setCurrentIndex(0);
    ComboBoxCFilter->setCurrentIndex(0);
    if (m_designSize.isValid())
        resize(m_designSize);
    CenterForm(this);
    // The focus has to land on a page that is showing: for the comparative analysis the dates
    // page, and the employee edit with it, is hidden.
    if (compare)
        MaskEditcOMPAREDate->setFocus();
    else
        MaskEditEmployee1->setFocus();
}

void TTranJournalForm::ButtonRangesClick()
{
    PageControl1->setCurrentWidget(TabSheetRanges);
}

void TTranJournalForm::ButtonOptionsClick()
{
    // TabSheetOptions is the page titled "Dates and Ranges"; the print choices are on
    // TabSheetPrint.
    PageControl1->setCurrentWidget(TabSheetOptions);
}

// ---------------------------------------------------------------------------------------
// The run

TJournalOptions TTranJournalForm::GatherOptions() const
{
    TJournalOptions o;
    // Copies the controls into plain values, so that the run does not depend on the window. The
    // values are read whether or not their page is shown.
    o.Tag = Tag;
    o.EmployeeFrom = Trimmed(MaskEditEmployee1);
    o.EmployeeTo = Trimmed(MaskEditEmployee2);
    o.ServiceFrom = DateOf(MaskEditDate1);
    o.ServiceTo = DateOf(MaskEditDate2);
    o.BillDateFrom = DateOf(MaskEditBillDate1);
    o.BillDateTo = DateOf(MaskEditBillDate2);
    o.EntryFrom = DateOf(MaskEditEntryDate1);
    o.EntryTo = DateOf(MaskEditEntryDate2);
    o.ProviderFrom = Trimmed(MaskEditProvider1);
    o.ProviderTo = Trimmed(MaskEditProvider2);
    o.Notes = Trimmed(MaskEditNotes);
    // A combo box without a selection reports -1, which becomes 0, the first entry: "All
    // Transactions". Sort and InsLevel are treated alike.
    o.Include = qMax(0, ComboBoxFilter->currentIndex());
    o.Sort = qMax(0, ComboBoxSort->currentIndex());
    o.ArchivedOnly = CheckBoxArchive->isChecked();
    o.ClientFrom = Trimmed(MaskEditClient1);
    o.ClientTo = Trimmed(MaskEditClient2);
    o.PatientFrom = Trimmed(MaskEditPatient1);
    o.PatientTo = Trimmed(MaskEditPatient2);
    // toLongLong gives 0 for a blank edit and also for text that is no number, so a typing error
    // would look like a blank here. BitBtnPrintClick therefore checks the text before it calls
    // this method.
    o.BillFrom = Trimmed(MaskEditInvoice1).toLongLong();
    o.BillTo = Trimmed(MaskEditInvoice2).toLongLong();
    o.Type1From = Trimmed(MaskEditType1);
    o.Type1To = Trimmed(MaskEditType2);
    o.Type2From = Trimmed(MaskEditCategory1);
    o.Type2To = Trimmed(MaskEditCategory2);
    o.DiagFrom = Trimmed(MaskEditDiag1).toUpper();
    o.DiagTo = Trimmed(MaskEditDiag2).toUpper();
    o.FeeFrom = Trimmed(MaskEditFee1);
    o.FeeTo = Trimmed(MaskEditFee2);
    o.GLFrom = Trimmed(MaskEditGL1);
    o.GLTo = Trimmed(MaskEditGL2);
    o.CodeFrom = Trimmed(MaskEditCode1);
    o.CodeTo = Trimmed(MaskEditCode2);
    o.FacilityFrom = Trimmed(MaskEditFacility1);
    o.FacilityTo = Trimmed(MaskEditFacility2);
    o.InsFrom = Trimmed(MaskEditIns1);
    o.InsTo = Trimmed(MaskEditIns2);
    o.InsLevel = qMax(0, ComboBoxIns->currentIndex());
    o.ProviderTotals = CheckBoxProviderTotals->isChecked();
    o.AccountsReceivable = CheckBoxAR->isChecked();
    o.TotalsOnly = CheckBoxTotalsOnly->isChecked();
    o.PrintNotes = CheckBoxNotes->isChecked();
    o.PrintDiagnosis = CheckBoxDx->isChecked();
    // For the other kinds the effective date keeps its default, even if the hidden comparison page
    // still holds one.
    if (Tag == jkComparative)
        o.EffectiveDate = DateOf(MaskEditcOMPAREDate);
    // As the run reads them, the operators first back on "equal to".
    for (QComboBox *op : ComboBoxOp)
        if (op->currentIndex() < 0)
            op->setCurrentIndex(0);
    // This method is const but FilterControls is not, and LoadFilterRows takes the control set
    // that it returns.
    auto *self = const_cast<TTranJournalForm *>(this);
    LoadFilterRows(self->FilterControls(), o.Filters);
    return o;
}

// Translates the comparison page into the ordinary ranges: the effective date gives the service
// dates, and the page's other controls are copied one to one. Returns false, after a message, when
// there is no usable date; the caller must then stop.
bool TTranJournalForm::SetComparativePeriods()
{
    QDate effective;
    const QString text = DateEditText(MaskEditcOMPAREDate);
    // Blank text is never handed to the conversion. The date stays invalid instead, and the test
    // below deals with it together with a conversion that yields no valid date.
    if (text != BlankDate && !text.trimmed().isEmpty())
        effective = EditTextToDate(text);
    if (!effective.isValid()) {
        TranslatedMessageDlg(QStringLiteral("Effective date may not be blank."), mtError, mbOK);
        MaskEditcOMPAREDate->setFocus();
        return false;
    }
    const TComparativePeriods p = ComparativePeriods(effective);
    // The service range runs from the start of the year that ComparativePeriods works out up to
    // the effective date, so one selection takes in that whole stretch.
    MaskEditDate1->setText(DateToShortText(p.YearStart));
    MaskEditDate2->setText(DateToShortText(p.EffectiveDate));
    MaskEditProvider1->setText(MaskEditCProvider1->text());
    MaskEditProvider2->setText(MaskEditCProvider2->text());
    MaskEditEmployee1->setText(MaskEditCEmployee1->text());
    MaskEditEmployee2->setText(MaskEditCEmployee2->text());
    MaskEditNotes->setText(MaskEditCNotes->text());
    ComboBoxFilter->setCurrentIndex(ComboBoxCFilter->currentIndex());
    CheckBoxArchive->setChecked(CheckBoxCArchive->isChecked());
    return true;
}

// Runs the checks in order and returns at the first that fails, with the window still open. The
// choices are saved and the run begins only after all of them have passed.
void TTranJournalForm::BitBtnPrintClick(QObject *sender)
{
    if (!FileForm)
        return;
    // What would stop the run on its first line stops it here, with the window open.
    for (QLineEdit *edit : {MaskEditInvoice1, MaskEditInvoice2})
        if (!IsBillNumberText(edit->text())) {
            TranslatedMessageDlg(QStringLiteral("Invalid billing number."), mtError, mbOK);
            // The page is brought to the front first, since the edit may be on a tab that is not
            // showing.
            PageControl1->setCurrentWidget(TabSheetRanges);
            edit->setFocus();
            return;
        }
    // Must come before GatherOptions, which reads the dates page that this call fills.
    if (Tag == jkComparative && !SetComparativePeriods())
        return;
    TJournalOptions options;
    try {
        options = GatherOptions();
        // A temporary selection serves for the check alone; RunReport makes its own from the same
        // options. A conversion or database error from either step is shown here and ends the
        // click.
        TJournalSelection(options).CheckFilterRows();
    } catch (const EConvertError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    if (const int reversed = TJournalSelection::ReversedDateRange(options); reversed > 0) {
        TranslatedMessageDlg(QStringLiteral("The ending date is before the starting date."),
                             mtError, mbOK);
        // The result says which range is reversed: 1 puts the focus on the ending service date, 2
        // on the ending bill date, and a higher value on the ending entry date.
        QWidget *to = reversed == 1 ? MaskEditDate2
                      : reversed == 2 ? MaskEditBillDate2
                                      : MaskEditEntryDate2;
        // Climbs from the edit through its parents until one of them is a tab page, then selects
        // it. This works however deeply the edit is nested, and indexOf gives -1 for the widgets
        // in between.
        for (QWidget *page = to; page; page = page->parentWidget())
            if (PageControl1->indexOf(page) >= 0) {
                PageControl1->setCurrentWidget(page);
                break;
            }
        to->setFocus();
        return;
    }
    // Filled by position, so the order must match the members of TJournalPrintOptions. Two
    // neighbouring flags exchanged by mistake would still compile.
    SaveReportOptions({options.ProviderTotals, options.AccountsReceivable, options.PrintNotes,
                       options.PrintDiagnosis, options.TotalsOnly, options.Sort,
                       options.InsLevel});
    // For RunGraph, which is not given the sender; the report path compares the sender itself.
    PreviewRequested = sender == BitBtnPreview;
    RunReport(sender, options);
}

void TTranJournalForm::RunReport(QObject *sender, const TJournalOptions &options)
{
    TJournalSelection selection(options);
    selection.Open();
    // Hidden and not closed: Tag, ProfileRecNo and this window as parent of the progress window
    // are needed until the run ends. Each way out of this method therefore closes it.
    HideMDIChild(this);
    // The range test relies on the graph kinds having consecutive tags, from jkGraphBilling to
    // jkGraphAnalysis.
    if (Tag >= jkGraphBilling && Tag <= jkGraphAnalysis) {
        RunGraph(selection);
        close();
        return;
    }
    TReportForm *report = nullptr;
    CreateLocalisedForm(report);
    // The run processes events, so the report window can be closed and destroyed while printing
    // goes on. The QPointer then turns null, which the plain pointer would not show.
    QPointer<TReportForm> guard = report;
    TJournalReports reports(selection, *report);
    // If the report does not start, no progress window has been made yet, and closing the two
    // windows is all the cleanup needed.
    if (!reports.Start(sender == BitBtnPreview, ProfileRecNo > 0)) {
        report->close();
        close();
        return;
    }
    TReportProcessForm progress(this);
    progress.setWindowTitle(TranslateText(QLatin1String(kKinds[Tag].Progress)));
    progress.show();
    // Lets the progress window paint before the work begins, as the run does not return to the
    // event loop in between.
    QApplication::processEvents();
    // The report code calls this while it works. Processing events here is what lets a click on
    // the progress window's cancel button arrive at all; the flag is read afterwards, so the click
    // counts at once.
    reports.Cancelled = [&progress] {
        QApplication::processEvents();
        return progress.Cancelled;
    };
    bool cancelled = false;
    switch (Tag) {
    case jkDaySheet:
        cancelled = reports.PrintJournal();
        // A day sheet has two parts, the journal and the summary by code. Cancelling the first
        // skips the second, and the result covers both.
        if (!cancelled)
            cancelled = reports.PrintCodeSummary();
        break;
    case jkJournal:
        cancelled = reports.PrintJournal();
        break;
    case jkInsurancePayments:
        cancelled = reports.PrintInsurancePaymentAnalysis();
        break;
    case jkCostOfGoods:
        cancelled = reports.PrintCostOfGoodsSold();
        break;
    // Left for the practice analysis and the comparative analysis, which share the code summary.
    // The graph kinds have returned above.
    default:
        cancelled = reports.PrintCodeSummary();
        break;
    }
    progress.hide();
    // Finish works on the report window, so it is skipped when that window no longer exists.
    if (guard)
        reports.Finish(cancelled);
    close();
}

void TTranJournalForm::RunGraph(TJournalSelection &selection)
{
    // The graph window is made before the data is gathered, but its pointer is fetched only
    // afterwards: events are processed in between, and a pointer taken now could be out of date by
    // then.
    EnsureRegisteredForm(TGraphForm::RegistryNumber);
    TJournalGraph graph(selection);
    bool cancelled = false;
    {
        // The inner block ends the life of the progress window before the graph is shown or
        // printed. The Cancelled callback refers to it, so it must not be called after this block.
        TReportProcessForm progress(this);
        progress.setWindowTitle(TranslateText(QLatin1String(kKinds[Tag].Progress)));
        progress.show();
        QApplication::processEvents();
        graph.Cancelled = [&progress] {
            QApplication::processEvents();
            return progress.Cancelled;
        };
        cancelled = graph.Gather();
    }
    auto *form = qobject_cast<TGraphForm *>(RegisteredForm(TGraphForm::RegistryNumber));
    // A cancelled run, a selection without data or a lost graph window ends quietly, and RunReport
    // then closes the journal window.
    if (cancelled || graph.Slices.isEmpty() || !form)
        return;
    graph.Label();
    graph.Fill(*form);
    // A run for a profile prints without asking, so that it needs nobody at the screen.
    form->NoPrintDialog = ProfileRecNo > 0;
    if (PreviewRequested) {
        ShowMDIChild(form);
        FitFormToScreen(form);
    } else {
        // Printing does not bring the graph window up: it prints what Fill put into it and closes
        // again.
        form->PrintClick();
        form->close();
    }
}

void TTranJournalForm::BitBtnPreviewClick()
{
    BitBtnPrintClick(BitBtnPreview);
}

void TTranJournalForm::BitBtnCancelClick()
{
    close();
}

void TTranJournalForm::BitBtnHelpClick()
{
    if (Tag != jkInsurancePayments)
        ShowNoHelpFile();
}

void TTranJournalForm::BitBtnProfileClick()
{
    // Profile types by Tag, in the same order as kKinds: Tag 3, for example, is the cost of goods
    // sold and gives "COGS". A new kind needs an entry in both tables.
    static const char *const types[] = {"DS",         "TJ",        "PA",
                                        "COGS",       "GRAPH_BILL", "GRAPH_REC",
                                        "GRAPH_CODE", "RA",        "CA"};
    // A Tag outside the table gives an empty type instead of reading past its end.
    const QString type = Tag >= 0 && Tag < int(std::size(types)) ? QLatin1String(types[Tag])
                                                                  : QString();
    RunProfileButton(this, type, ProfileRecNo, ProfilePreview, BitBtnPrint, BitBtnPreview);
}

// ---------------------------------------------------------------------------------------
// Pick lists and type-ahead

void TTranJournalForm::AutoFill(QLineEdit *edit)
{
    // The edits are connected while the pages are built, before the constructor assigns the
    // lookup, so it may still be empty.
    if (m_autoFillLookup)
        m_autoFillLookup(edit);
}

bool TTranJournalForm::PickInto(QLineEdit *edit)
{
    // The notes edits hold free text to search for, so they have no pick list.
    if (edit == MaskEditNotes || edit == MaskEditCNotes)
        return false;
    // The ledger-account edits look for a billing code.
    if (edit == MaskEditGL1 || edit == MaskEditGL2)
        return PickInto(MaskEditCode1);
    // The facility test comes first, so facilities keep their own view in the insurance payment
    // analysis too. There every other edit gets view 4, which otherwise serves the insurance edits
    // alone.
    const int view = edit == MaskEditFacility1 || edit == MaskEditFacility2 ? 8
                     : edit == MaskEditIns1 || edit == MaskEditIns2 || Tag == jkInsurancePayments
                         ? 4
                         : 1;
    const TRangePick pick = PickRangeValue(edit, view);
    const bool providerTo = edit == MaskEditProvider2 || edit == MaskEditCProvider2;
    if (!pick.Picked) {
        // The second provider moves on whether or not something was picked.
        if (providerTo)
            (edit == MaskEditProvider2 ? MaskEditDate1 : MaskEditCNotes)->setFocus();
        return false;
    }
    edit->setText(pick.Text);
    if (pick.Date) {
        const std::pair<QLineEdit *, QLineEdit *> dates[] = {
            {MaskEditDate1, MaskEditDate2},
            {MaskEditBillDate1, MaskEditBillDate2},
            {MaskEditEntryDate1, MaskEditEntryDate2}};
        for (const auto &[from, to] : dates)
            if (edit == from)
                to->setFocus();
        return true;
    }
    // Each row holds a from edit, its to edit and the edit that follows the pair, or nullptr where
    // none does. The order of entry is kept here, so moving a range on the page may call for a
    // change in this list.
    FollowRangePick(edit, {{MaskEditClient1, MaskEditClient2, MaskEditPatient1},
                           {MaskEditPatient1, MaskEditPatient2, MaskEditCode1},
                           {MaskEditCode1, MaskEditCode2, MaskEditDiag1},
                           {MaskEditDiag1, MaskEditDiag2, MaskEditFee1},
                           {MaskEditFee1, MaskEditFee2, MaskEditInvoice1},
                           {MaskEditEmployee1, MaskEditEmployee2, MaskEditProvider1},
                           {MaskEditProvider1, MaskEditProvider2, MaskEditDate1},
                           {MaskEditType1, MaskEditType2, nullptr},
                           {MaskEditCategory1, MaskEditCategory2, nullptr},
                           {MaskEditIns1, MaskEditIns2, nullptr},
                           {MaskEditFacility1, MaskEditFacility2, MaskEditInvoice1},
                           {MaskEditCEmployee1, MaskEditCEmployee2, MaskEditCProvider1},
                           {MaskEditCProvider1, MaskEditCProvider2, MaskEditCNotes}});
    // The field after the second insurance edit is a combo box, which does not fit the list of
    // line edits above, so its step is made here.
    if (edit == MaskEditIns2)
        ComboBoxIns->setFocus();
    return true;
}

bool TTranJournalForm::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    // Leaving an edit accepts what the type-ahead proposes. The event is not consumed, so the edit
    // still handles its own loss of focus.
    if (edit && event->type() == QEvent::FocusOut && PanelAutoFill)
        AutoFillAccept(edit, PanelAutoFill);
    if (edit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The type and category edits are recognised by their object names, so renaming those
        // widgets would change how their keys work.
        const bool typeList = edit->objectName().contains(QLatin1String("Type"))
                              || edit->objectName().contains(QLatin1String("Category"));
        const bool modifiers =
            key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        // With Shift, Ctrl or Alt held, [F5] on a type or category edit is passed on: Shift+F5
        // opens no list in MaskEditType1, but it does in MaskEditClient1.
        if (key->key() == Qt::Key_F5 && !(typeList && modifiers)) {
            PickInto(edit);
            // The key counts as handled even when nothing was picked, so it does not travel on to
            // the edit or its parents.
            return true;
        }
    }
    return TMdiChildForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// Closing

void TTranJournalForm::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Discarding the window can lead to another close event. The flag lets that one be accepted
    // without discarding a second time.
    if (m_closing)
        return;
    m_closing = true;
    DiscardRegisteredWindow(this, RegistryNumber);
}

// ---------------------------------------------------------------------------------------
// Openers

TTranJournalForm *OpenJournalWindow(int tag)
{
    EnsureRegisteredForm(TTranJournalForm::RegistryNumber);
    auto *form =
        qobject_cast<TTranJournalForm *>(RegisteredForm(TTranJournalForm::RegistryNumber));
    if (!form)
        return nullptr;
    // Tag goes first, because FormSetup chooses the title, the pages and the defaults by it. A
    // window that is already open is reused and reset for the new kind.
    form->Tag = tag;
    form->FormSetup();
    ShowMDIChild(form);
    return form;
}

void RegisterJournalForms()
{
    RegisterFormFactory(TTranJournalForm::RegistryNumber, []() -> QWidget * {
        TTranJournalForm *form = nullptr;
        CreateLocalisedForm(form);
        // The global is set before FormCreate, so it is already valid for anything that runs
        // during creation.
        TranJournalForm = form;
        form->FormCreate();
        return form;
    });
    const struct
    {
        const char *Menu;
        int Tag;
    } commands[] = {{"MenuDaySheet", jkDaySheet},
                    {"MenuJournal", jkJournal},
                    {"MenuPracticeAnalysis", jkPracticeAnalysis},
                    {"MenuComparativeAnalysis", jkComparative},
                    {"MenuInsurancePayments", jkInsurancePayments},
                    {"MenuCostOfGoods", jkCostOfGoods},
                    {"MenuGraphAnalysis", jkGraphAnalysis},
                    {"MenuGraphBilling", jkGraphBilling},
                    {"MenuGraphReceipts", jkGraphReceipts}};
    for (const auto &command : commands) {
        // Captured by value, since the table of commands is gone by the time a menu command is
        // used.
        const int tag = command.Tag;
        RegisterCommandAction(QLatin1String(command.Menu), [tag] { OpenJournalWindow(tag); });
        // Captures nothing and works on the journal window that is open at the time, whatever its
        // kind. The window for this report therefore has to be opened first; without one, the call
        // does nothing.
        RegisterGroupReport(QLatin1String(command.Menu), [](qint64 recno, bool preview) {
            if (!TranJournalForm)
                return;
            // Set after the window was opened, because FormSetup resets both values.
            TranJournalForm->ProfileRecNo = int(recno);
            TranJournalForm->ProfilePreview = preview;
            TranJournalForm->BitBtnProfileClick();
        });
    }
}
