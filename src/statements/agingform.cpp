/*
 * Gathers the choices of the patient or insurance aging report and passes the print request to the
 * statement window, which runs it. One class serves both reports: PatientAging decides the titles,
 * visible controls, practice fields and pick lists. The constructor builds the pages and
 * FormCreate resets the mode to patient; only then may the opener clear the controls, set the mode
 * and call FormSetup for the defaults. Print and preview share one handler, which first keeps the
 * form code and assignment flag in the practice record. Closing discards the window from the
 * registry.
 */
#include "statements/agingform.h"
#include "reports/profilelist.h"
#include "reports/reportgroups.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/optionset.h"
#include "framework/autofill.h"
#include "framework/datebuttons.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/mainwindowservices.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/registeredwindow.h"
#include "framework/windowplacement.h"
#include "shell/maincommands.h"
#include "statements/printcustomstatementform.h"
#include "statements/rangepickers.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

// The window the group report handlers act on; set by the factory in RegisterAgingForms and reset
// by the destructor, so it is null while no aging window exists.
TAgingForm *AgingForm = nullptr;

namespace {

// OPTIONS position of "Aging Tied to Accept Assignment".
constexpr int AssignmentPosition = 57;
// Registry number of the window that runs the report; both the opener and the print handler look
// it up.
constexpr int StatementWindowNumber = 58;

// The order is the insurance level: GatherOptions passes the combo box index on as a number, so
// "Secondary Only" must stay at index 2.
const QStringList kInsurance = {
    QStringLiteral("Current Insurance Pending"), QStringLiteral("Primary Only"),
    QStringLiteral("Secondary Only"), QStringLiteral("Tertiary Only")};
// Indexes 0 and 1 here, and the item aging date at 2, are what GatherOptions switches on. The
// third text stands apart because the insurance report does not offer it.
const QStringList kAgingFrom = {QStringLiteral("Bill Date"), QStringLiteral("Service Date")};
const QString kItemAgingDate = QStringLiteral("Item Aging Date");

// The shipped aging forms, which a practice that never printed the report starts from.
const QString PatientAgingForm = QStringLiteral("PATAGING");
const QString InsuranceAgingForm = QStringLiteral("INSAGING");

// The callers pass a trimmed field, so a form code of blanks also falls back to the shipped form.
QString KeptOrShipped(const QString &kept, const QString &shipped)
{
    return kept.isEmpty() ? shipped : kept;
}

QString Trimmed(const QLineEdit *edit)
{
    return edit->text().trimmed();
}

// The items are added translated, so code has to go by their index and not by their text.
QComboBox *Combo(QWidget *parent, const char *name, const QStringList &items)
{
    auto *box = Named<QComboBox>(parent, name);
    for (const QString &item : items)
        box->addItem(TranslateText(item));
    return box;
}

// A spin pair that steps a date edit a day forward or back.
void AddSpinButtons(QGridLayout *grid, int row, int &column, QLineEdit *edit)
{
    // The column is advanced by two through the reference, so the caller can go on placing widgets
    // to the right of the pair.
    const auto [up, down] = DateSpinButtons(edit);
    grid->addWidget(up, row, column++);
    grid->addWidget(down, row, column++);
}

} // namespace

// Builds the controls in dependency order: the pages come first because the lookup set up further
// down compares against their edits. Texts that depend on the report are provisional here;
// FormSetup sets them for the mode.
TAgingForm::TAgingForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("AgingForm"));
    setWindowTitle(TranslateText(QStringLiteral("Aging Report")));

    PageControl1 = Named<QTabWidget>(this, "PageControl1");
    PageControl1->addTab(BuildOptions(), TranslateText(QStringLiteral("&Options")));
    PageControl1->addTab(BuildRanges(), TranslateText(QStringLiteral("&Ranges to Print")));
    // FormSetup goes through the operator boxes of these rows without a null check, so the rows
    // have to exist before it runs.
    PageControl1->addTab(BuildFilterRows("", FilterControls()),
                         TranslateText(QStringLiteral("&Filters")));

    BitBtnPrint = NamedButton(this, "BitBtnPrint", TranslateText(QStringLiteral("&Print")));
    BitBtnPreview = NamedButton(this, "BitBtnPreview", TranslateText(QStringLiteral("Previe&w")));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", TranslateText(QStringLiteral("&Help")));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", TranslateText(QStringLiteral("&Cancel")));
    BitBtnProfile =
        NamedButton(this, "BitBtnProfile", TranslateText(QStringLiteral("Prof&ile...")));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button :
         {BitBtnPrint, BitBtnPreview, BitBtnProfile, BitBtnCancel, BitBtnHelp})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);

    const TAutoFillPanel panel = CreateAutoFillPanel(this);
    PanelAutoFill = panel.PanelAutoFill;
    // The mode is read at each lookup and not captured, because the opener sets PatientAging after
    // construction. The panel description is copied into the lambda, as the local one ends with
    // the constructor.
    m_autoFillLookup = [this, panel](QLineEdit *edit) {
        RangeAutoFillLookup(edit, panel, PatientAging ? QStringLiteral("G") : QStringLiteral("I"),
                            edit == MaskEditPatient1 ? afBelow : afBelowRightAligned);
    };

    using F = TAgingForm;
    // The handler needs to know which button was pressed, since preview arrives there too; the
    // clicked signal does not carry the button, so the lambda passes it.
    connect(BitBtnPrint, &QPushButton::clicked, this, [this] { BitBtnPrintClick(BitBtnPrint); });
    connect(BitBtnPreview, &QPushButton::clicked, this, &F::BitBtnPreviewClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &F::BitBtnCancelClick);
    connect(BitBtnHelp, &QPushButton::clicked, this, &F::BitBtnHelpClick);
    connect(BitBtnProfile, &QPushButton::clicked, this, &F::BitBtnProfileClick);
    // A shortcut of the window works whichever of its controls has the focus, without each edit
    // having to handle the key.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &F::BitBtnCancelClick);
}

TAgingForm::~TAgingForm()
{
    // The global is reset only if it still points here, so destroying an old window cannot wipe
    // the pointer to a newer one.
    if (AgingForm == this)
        AgingForm = nullptr;
}

TFilterRowControls TAgingForm::FilterControls()
{
    return {ComboBoxFile, ComboBoxField, ComboBoxOp, EditData};
}

// An edit for a code: limited in length, kept in upper case, with type-ahead and the pick list
// key. The event filter supplies the pick list and settles a type-ahead when the focus leaves.
QLineEdit *TAgingForm::CodeEdit(QWidget *parent, const char *name, int length)
{
    auto *edit = Named<QLineEdit>(parent, name);
    edit->setMaxLength(length);
    KeepUpperCase(edit);
    edit->installEventFilter(this);
    // textEdited fires for typing but not for setText, so values put in by a pick or by FormSetup
    // start no lookup.
    connect(edit, &QLineEdit::textEdited, this, [this, edit] { AutoFill(edit); });
    return edit;
}

QLineEdit *TAgingForm::DateEdit(QWidget *parent, const char *name)
{
    auto *edit = Named<QLineEdit>(parent, name);
    edit->setMaxLength(10);
    AttachDateEditKeys(edit); // [F5] opens the calendar, +/- step a day
    return edit;
}

QWidget *TAgingForm::BuildOptions()
{
    // The page starts without a parent; the tab widget takes ownership when the constructor adds
    // it.
    auto *page = new QWidget;
    auto *form = new QFormLayout;
    MaskEditEffectiveDate = DateEdit(page, "MaskEditEffectiveDate");
    MaskEditForm = CodeEdit(page, "MaskEditForm", 10);
    MaskEditForm->setToolTip(TranslateText(QStringLiteral("List all statement forms [F5]")));
    MaskEditBalance = Named<QLineEdit>(page, "MaskEditBalance");
    LabelInsurance = new QLabel(TranslateText(QStringLiteral("Insurance to Print")), page);
    LabelInsurance->setObjectName(QStringLiteral("LabelInsurance"));
    ComboBoxInsurance = Combo(page, "ComboBoxInsurance", kInsurance);
    ComboBoxAging = Combo(page, "ComboBoxAging", kAgingFrom);
    // Matches the initial patient mode. FormSetup removes or restores this third item when the
    // mode calls for it.
    ComboBoxAging->addItem(TranslateText(kItemAgingDate));
    CheckBoxAssign = Named<QCheckBox>(page, "CheckBoxAssign");
    CheckBoxAssign->setText(TranslateText(QStringLiteral("Aging Tied to Accept Assignment")));
    form->addRow(TranslateText(QStringLiteral("Effective Date")), MaskEditEffectiveDate);
    SpeedButtonForm = NamedToolButton(page, "SpeedButtonForm", QStringLiteral("..."),
                                      MaskEditForm->toolTip());
    // The focus goes to the edit first, so the user is in the form field when the list closes, as
    // after using the key there.
    connect(SpeedButtonForm, &QToolButton::clicked, this, [this] {
        MaskEditForm->setFocus();
        PickInto(MaskEditForm);
    });
    auto *formRow = new QHBoxLayout;
    formRow->addWidget(MaskEditForm, 1);
    formRow->addWidget(SpeedButtonForm);
    form->addRow(TranslateText(QStringLiteral("Report Form")), formRow);
    form->addRow(TranslateText(QStringLiteral("Minimum Balance")), MaskEditBalance);
    form->addRow(LabelInsurance, ComboBoxInsurance);
    form->addRow(TranslateText(QStringLiteral("Aging From")), ComboBoxAging);
    form->addRow(CheckBoxAssign);

    RadioGroupInclude = Named<QGroupBox>(page, "RadioGroupInclude");
    m_include = new QButtonGroup(RadioGroupInclude);
    m_include->setExclusive(true);
    auto *items = new QVBoxLayout(RadioGroupInclude);
    const QStringList captions = {QStringLiteral("Show Each Bill"),
                                  QStringLiteral("Show Patient Totals"),
                                  QStringLiteral("Show Report Totals Only")};
    // The button ids 0 to 2 are the include choices that IncludeIndex returns and GatherOptions
    // translates. The second caption is replaced by FormSetup for each mode.
    for (int n = 0; n < 3; ++n) {
        auto *item = new QRadioButton(TranslateText(captions.at(n)), RadioGroupInclude);
        item->setObjectName(QStringLiteral("RadioGroupInclude%1").arg(n));
        m_include->addButton(item, n);
        items->addWidget(item);
        RadioGroupIncludeItems[n] = item;
    }
    auto *row = new QHBoxLayout(page);
    row->addLayout(form);
    row->addWidget(RadioGroupInclude);
    return page;
}

QWidget *TAgingForm::BuildRanges()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    int line = 0;
    // Lays out one From/To pair in columns 0 to 3 and returns the row it used, before the
    // increment. Most callers ignore the result; the bill dates need it to append their buttons to
    // the same row.
    const auto add = [&](QWidget *caption, QLineEdit *from, QLineEdit *to) {
        grid->addWidget(caption, line, 0);
        grid->addWidget(from, line, 1);
        grid->addWidget(new QLabel(TranslateText(QStringLiteral("To:")), page), line, 2);
        grid->addWidget(to, line, 3);
        return line++;
    };
    const auto caption = [page](const char *text) {
        return new QLabel(TranslateText(QLatin1String(text)), page);
    };
    LabelClient = caption("Range of Guarantors:");
    LabelClient->setObjectName(QStringLiteral("LabelClient"));
    MaskEditClient1 = CodeEdit(page, "MaskEditClient1", 15);
    MaskEditClient2 = CodeEdit(page, "MaskEditClient2", 15);
    add(LabelClient, MaskEditClient1, MaskEditClient2);
    MaskEditPatient1 = CodeEdit(page, "MaskEditPatient1", 15);
    MaskEditPatient2 = CodeEdit(page, "MaskEditPatient2", 15);
    add(caption("Patients From:"), MaskEditPatient1, MaskEditPatient2);
    // Bill numbers are plain edits: no upper-casing, type-ahead or pick list is attached to them
    // here.
    MaskEditInvoice1 = Named<QLineEdit>(page, "MaskEditInvoice1");
    MaskEditInvoice2 = Named<QLineEdit>(page, "MaskEditInvoice2");
    MaskEditInvoice1->setMaxLength(10);
    MaskEditInvoice2->setMaxLength(10);
    add(caption("Bills From:"), MaskEditInvoice1, MaskEditInvoice2);
    MaskEditDate1 = DateEdit(page, "MaskEditDate1");
    MaskEditDate2 = DateEdit(page, "MaskEditDate2");
    add(caption("Service Dates From:"), MaskEditDate1, MaskEditDate2);
    MaskEditEmployee1 = CodeEdit(page, "MaskEditEmployee1", 15);
    MaskEditEmployee2 = CodeEdit(page, "MaskEditEmployee2", 15);
    add(caption("Providers From:"), MaskEditEmployee1, MaskEditEmployee2);
    MaskEditType1 = CodeEdit(page, "MaskEditType1", 15);
    MaskEditType2 = CodeEdit(page, "MaskEditType2", 15);
    add(caption("Patient Type 1 From:"), MaskEditType1, MaskEditType2);
    MaskEditCategory1 = CodeEdit(page, "MaskEditCategory1", 15);
    MaskEditCategory2 = CodeEdit(page, "MaskEditCategory2", 15);
    add(caption("Patient Type 2 From:"), MaskEditCategory1, MaskEditCategory2);
    // The bill dates have calendar buttons and spin buttons of their own.
    MaskEditBillDate1 = DateEdit(page, "MaskEditBillDate1");
    MaskEditBillDate2 = DateEdit(page, "MaskEditBillDate2");
    // Seven pairs precede this one, so the row is 7. The first date's calendar and spin buttons
    // take columns 4 to 6 and the second date's take 7 to 9.
    const int row = add(caption("Bill Dates From:"), MaskEditBillDate1, MaskEditBillDate2);
    int column = 4;
    for (QLineEdit *edit : {MaskEditBillDate1, MaskEditBillDate2}) {
        // The button name comes from the edit's: dropping the 8 characters of "MaskEdit" from
        // "MaskEditBillDate1" gives "SpeedButtonBillDate1". The temporary byte array lives until
        // the call ends, so the pointer into it stays valid for the call.
        auto *calendar = NamedToolButton(
            page, ("SpeedButton" + edit->objectName().mid(8)).toLatin1().constData(),
            QStringLiteral("..."), TranslateText(QStringLiteral("Calendar [F5]")));
        connect(calendar, &QToolButton::clicked, this, [this, edit] { PickInto(edit); });
        grid->addWidget(calendar, row, column++);
        AddSpinButtons(grid, row, column, edit);
    }
    return page;
}

// ---------------------------------------------------------------------------------------
// Opening

void TAgingForm::FormCreate()
{
    setWindowIcon(MainWindowIcon());
    adjustSize();
    // Taken after adjustSize, so that FormSetup can bring the window back to its natural size at
    // each opening.
    m_createdSize = size();
    if (!IsMDIChild(this))
        HideMDIChild(this);
    // This overrides any mode set earlier, so a caller chooses the mode after the window has been
    // created.
    PatientAging = true;
}

void TAgingForm::ClearControls()
{
    ClearReportControls(this);
}

// Puts the defaults of the current mode into the controls. It expects PatientAging to be set and
// the controls cleared, and it can run again on the same window, since whatever one mode changes
// the other sets back.
void TAgingForm::FormSetup()
{
    // A group report has to store its profile number and preview flag after this call, or they are
    // lost here.
    ProfileRecNo = 0;
    ProfilePreview = false;
    // ClearControls leaves combo boxes on their first item, which for an operator would be a
    // choice; -1 leaves the filter rows without one.
    for (QComboBox *op : ComboBoxOp)
        op->setCurrentIndex(-1);
    // Without the practice files nothing is loaded, and the check box shows the option set's
    // initial flag.
    TPracticeOptionSet options;
    if (FileForm)
        options.Load();
    CheckBoxAssign->setChecked(options.GetFlag(AssignmentPosition));
    PageControl1->setCurrentIndex(0);
    MaskEditEffectiveDate->setText(DateToShortText(Today()));
    MaskEditBalance->setText(QStringLiteral("0.01"));
    // Returns an empty text when the practice files are not open, which makes KeptOrShipped choose
    // the shipped form.
    const auto firmText = [](const char *field) {
        return FileForm ? FileForm->Firm->FieldByName(QLatin1String(field)).AsString().trimmed()
                        : QString();
    };
    if (PatientAging) {
        // The count is tested because the constructor may already have added the item; a second
        // copy would appear otherwise.
        if (ComboBoxAging->count() < 3)
            ComboBoxAging->addItem(TranslateText(kItemAgingDate));
        setWindowTitle(TranslateText(QStringLiteral("Patient Aging Report")));
        LabelInsurance->hide();
        ComboBoxInsurance->hide();
        MaskEditForm->setText(KeptOrShipped(firmText("AGE_FORM1"), PatientAgingForm));
        RadioGroupIncludeItems[1]->setText(TranslateText(QStringLiteral("Show Patient Totals")));
        LabelClient->setText(TranslateText(QStringLiteral("Range of Guarantors:")));
    } else {
        // Cuts the list back to bill date and service date. The item aging date is a choice of the
        // patient report only.
        while (ComboBoxAging->count() > 2)
            ComboBoxAging->removeItem(2);
        setWindowTitle(TranslateText(QStringLiteral("Insurance Aging Report")));
        LabelInsurance->show();
        ComboBoxInsurance->show();
        MaskEditForm->setText(KeptOrShipped(firmText("AGE_FORM2"), InsuranceAgingForm));
        RadioGroupIncludeItems[1]->setText(
            TranslateText(QStringLiteral("Show Insurance Totals")));
        LabelClient->setText(TranslateText(QStringLiteral("Range of Insurances:")));
    }
    // Set after the list has its final length, so the selection cannot rest on an item that was
    // just removed.
    ComboBoxAging->setCurrentIndex(0);
    // The size is invalid until FormCreate has stored one; the window then keeps the size it has.
    if (m_createdSize.isValid())
        resize(m_createdSize);
    CenterForm(this);
    (PatientAging ? static_cast<QWidget *>(MaskEditForm) : ComboBoxInsurance)->setFocus();
}

// Qt returns -1 when no button of the group is checked, which GatherOptions treats as showing each
// bill.
int TAgingForm::IncludeIndex() const
{
    return m_include->checkedId();
}

void TAgingForm::SetIncludeIndex(int index)
{
    // Checking one button is enough here, because the exclusive group unchecks the others. Any
    // index outside 0 to 2 clears the choice.
    if (index >= 0 && index < 3) {
        RadioGroupIncludeItems[index]->setChecked(true);
        return;
    }
    // No choice: the exclusive group lets go of its checked item only while not exclusive.
    m_include->setExclusive(false);
    for (QRadioButton *item : RadioGroupIncludeItems)
        item->setChecked(false);
    // Exclusivity has to come back, or the user could check several include choices at once.
    m_include->setExclusive(true);
}

// Turns control positions into the run's option values. An unset choice falls to a default: each
// bill for the include choice, bill date for the aging date.
TAgingOptions TAgingForm::GatherOptions() const
{
    using TInclude = TAgingOptions::TInclude;
    using TAgingFrom = TAgingOptions::TAgingFrom;
    TAgingOptions o;
    o.PatientAging = PatientAging;
    o.AssignmentTied = CheckBoxAssign->isChecked();
    // A combo box without a selection gives -1, which becomes level 0; index 3 stays 3 for
    // tertiary. The patient report uses 0 whatever the hidden box holds.
    o.InsuranceLevel = PatientAging ? 0 : qBound(0, ComboBoxInsurance->currentIndex(), 3);
    switch (IncludeIndex()) {
    case 1:
        o.Include = TInclude::GroupTotals;
        break;
    case 2:
        o.Include = TInclude::ReportTotalsOnly;
        break;
    default:
        o.Include = TInclude::EachBill;
        break;
    }
    switch (ComboBoxAging->currentIndex()) {
    case 1:
        o.AgingFrom = TAgingFrom::ServiceDate;
        break;
    case 2:
        // The insurance list has no third item, so an index of 2 in that mode falls back to the
        // bill date.
        o.AgingFrom = PatientAging ? TAgingFrom::ItemAgingDate : TAgingFrom::BillDate;
        break;
    default:
        o.AgingFrom = TAgingFrom::BillDate;
        break;
    }
    // These two hold guarantor codes for the patient report and insurance codes for the insurance
    // report. Blanks around a value are dropped, so a range end of blanks arrives empty.
    o.ClientFrom = Trimmed(MaskEditClient1);
    o.ClientTo = Trimmed(MaskEditClient2);
    o.PatientFrom = Trimmed(MaskEditPatient1);
    o.PatientTo = Trimmed(MaskEditPatient2);
    o.ProviderFrom = Trimmed(MaskEditEmployee1);
    o.ProviderTo = Trimmed(MaskEditEmployee2);
    o.BillFrom = Trimmed(MaskEditInvoice1);
    o.BillTo = Trimmed(MaskEditInvoice2);
    o.Type1From = Trimmed(MaskEditType1);
    o.Type1To = Trimmed(MaskEditType2);
    o.Type2From = Trimmed(MaskEditCategory1);
    o.Type2To = Trimmed(MaskEditCategory2);
    return o;
}

// ---------------------------------------------------------------------------------------
// Pick lists and type-ahead

void TAgingForm::AutoFill(QLineEdit *edit)
{
    // The edits are connected while the pages are being built, before the lookup is assigned, so
    // an empty function has to be tolerated.
    if (m_autoFillLookup)
        m_autoFillLookup(edit);
}

bool TAgingForm::PickInto(QLineEdit *edit)
{
    // The guarantor view of the address list for patients, the insurance-company view for
    // insurances.
    const TRangePick pick = PickRangeValue(edit, PatientAging ? 1 : 4);
    // Nothing was taken, so the edit keeps its text and the focus is not moved on.
    if (!pick.Picked)
        return false;
    edit->setText(pick.Text);
    if (pick.Date) {
        // A "From" calendar pick goes on to its "To".
        if (edit == MaskEditDate1)
            MaskEditDate2->setFocus();
        else if (edit == MaskEditBillDate1)
            MaskEditBillDate2->setFocus();
        // Date picks end here; the code ranges below have their own order of fields. A pick into a
        // "To" date moves no focus.
        return true;
    }
    // The second provider's pick keeps the focus.
    FollowRangePick(edit, {{MaskEditClient1, MaskEditClient2, MaskEditPatient1},
                           {MaskEditPatient1, MaskEditPatient2, MaskEditInvoice1},
                           {MaskEditEmployee1, MaskEditEmployee2, nullptr}});
    return true;
}

// Serves the edits that CodeEdit installs it on. Losing the focus settles a pending type-ahead,
// and the pick list key opens the list.
bool TAgingForm::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    // The event is not consumed: the line edit still needs it for its own focus handling. The
    // panel is null until the constructor has finished the pages.
    if (edit && event->type() == QEvent::FocusOut && PanelAutoFill)
        AutoFillAccept(edit, PanelAutoFill);
    if (edit && event->type() == QEvent::KeyPress
        && IsRangePickKey(edit, static_cast<QKeyEvent *>(event), edit == MaskEditForm)) {
        PickInto(edit);
        // Returning true keeps the key from the line edit, which would otherwise handle it as well
        // after the pick.
        return true;
    }
    return TMdiChildForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// Commands

void TAgingForm::BitBtnPrintClick(QObject *sender)
{
    // Without the practice files there is neither a record to save the choices in nor a report to
    // run.
    if (!FileForm)
        return;
    // The choices are kept before the form code is checked; a practice record that cannot
    // be written does not stop the report.
    TTable &firm = *FileForm->Firm;
    try {
        firm.Edit();
        TPracticeOptionSet options;
        options.Load(); // padded to its 250 positions before one is set
        options.SetFlag(AssignmentPosition, CheckBoxAssign->isChecked());
        // Each report keeps its own form code, in the same field FormSetup reads at the next
        // opening. Typing is upper-cased already; the conversion here also covers text set by
        // code.
        firm.FieldByName(PatientAging ? QStringLiteral("AGE_FORM1") : QStringLiteral("AGE_FORM2"))
            .SetAsString(Trimmed(MaskEditForm).toUpper());
        options.Save();
    } catch (const std::exception &) {
        // Leaving the record in edit mode would hold up later work on it. Cancelling can fail in
        // turn, and that failure is swallowed so that the report still runs.
        try {
            firm.Cancel();
        } catch (const std::exception &) {
        }
    }
    // The statement window may have been closed since this one was opened, so it is ensured again.
    // If the registry yields no window of the expected type, the cast gives null and nothing is
    // printed.
    EnsureRegisteredForm(StatementWindowNumber);
    if (auto *statements =
            qobject_cast<TPrintCustomStatementForm *>(RegisteredForm(StatementWindowNumber)))
        statements->PrintAging(sender);
}

void TAgingForm::BitBtnPreviewClick()
{
    // Passing the preview button as the sender is the only difference from printing.
    BitBtnPrintClick(BitBtnPreview);
}

void TAgingForm::BitBtnCancelClick()
{
    // Goes through closeEvent, so the button and the Escape key release the window just as its
    // close box does.
    close();
}

void TAgingForm::BitBtnHelpClick()
{
    ShowNoHelpFile();
}

void TAgingForm::BitBtnProfileClick()
{
    // The two reports keep their profiles under separate names. The print and preview buttons are
    // passed along with the profile number and preview flag.
    RunProfileButton(this, PatientAging ? QStringLiteral("AGING1") : QStringLiteral("AGING2"),
                     ProfileRecNo, ProfilePreview, BitBtnPrint, BitBtnPreview);
}

// ---------------------------------------------------------------------------------------
// Closing

void TAgingForm::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Discarding the window may close it again; the flag makes a nested close event stop here and
    // not discard twice.
    if (m_closing)
        return;
    m_closing = true;
    DiscardRegisteredWindow(this, RegistryNumber);
}

// ---------------------------------------------------------------------------------------
// Openers

TAgingForm *OpenAgingWindow(bool patientAging)
{
    // The returned window is null only when the registry holds no aging window. Creation,
    // clearing, mode and setup have to follow in this order, because creation resets the mode and
    // clearing would wipe the defaults of FormSetup.
    EnsureRegisteredForm(StatementWindowNumber);
    EnsureRegisteredForm(TAgingForm::RegistryNumber);
    auto *form = qobject_cast<TAgingForm *>(RegisteredForm(TAgingForm::RegistryNumber));
    if (!form)
        return nullptr;
    form->setWindowIcon(MainWindowIcon());
    form->ClearControls();
    form->PatientAging = patientAging;
    form->FormSetup();
    ShowMDIChild(form);
    return form;
}

void RegisterAgingForms()
{
    RegisterFormFactory(TAgingForm::RegistryNumber, []() -> QWidget * {
        TAgingForm *form = nullptr;
        CreateLocalisedForm(form);
        // Set before FormCreate, so code reached from there already finds the window through the
        // global.
        AgingForm = form;
        form->FormCreate();
        return form;
    });
    RegisterCommandAction(QStringLiteral("MenuPatientAging"), [] { OpenAgingWindow(true); });
    RegisterCommandAction(QStringLiteral("MenuInsuranceAging"), [] { OpenAgingWindow(false); });
    // Both menus get the same handler, which does not look at the menu name: the report that runs
    // is decided by the mode of the window already open.
    for (const QString &menu : {QStringLiteral("MenuPatientAging"), QStringLiteral("MenuInsuranceAging")})
        RegisterGroupReport(menu, [](qint64 recno, bool preview) {
            // The handler opens nothing itself; with no aging window open the call has no effect.
            if (!AgingForm)
                return;
            // Stored before the click handler runs, because that handler passes both values on to
            // the profile run.
            AgingForm->ProfileRecNo = int(recno);
            AgingForm->ProfilePreview = preview;
            AgingForm->BitBtnProfileClick();
        });
}
