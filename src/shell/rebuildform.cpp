/*
 * Lets the user tick the tables for a maintenance run and keeps the ticks for the caller to read
 * afterwards. A table is known by its tag, which is its row in the list plus one, and the buttons
 * and SelectedTags go through the same two tag methods. ShowModal clears the result, runs the
 * dialog and returns what the OK handler stored. Closing does not clear the ticks or option boxes,
 * so TReindexForm reads them from this form later.
 */
#include "shell/rebuildform.h"

#include "framework/dialogseam.h"
#include "framework/namedwidgets.h"
#include "framework/messagedlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// Starts null, and nothing in the class sets it; TReindexForm tests it before reading the picker.
TRebuildForm *RebuildForm = nullptr;

namespace {

// The order is the numbering: "Practice Information" is tag 1, "Employees" tag 2, "Patients" tag
// 4. A caption inserted in the middle would shift the tag of every caption after it, and the run
// would then work on other tables than those ticked.
const char *const PickerCaptions[] = {
    "Practice Information", "Employees", "Provider ID", "Patients", "Fee Schedule",
    "Fee Schedule Detail", "Scheduler Appointments", "Scheduler Locks", "Tasks", "Billing Codes",
    "Billings", "Billing Item Detail", "Report Options", "Report Data", "Custom Fields",
    "Contacts", "Recall", "Memos", "Estimates", "Estimate Detail", "Diagnosis Codes",
    "Product Categories", "Patient Images", "Billling History", "Audit Files", "Exams", "Mail",
    "Authorization Numbers", "Narrative History", "Lookup Fields", "UB92", "Medical Histories",
    "Problem Lists", "Patient Visits", "Anticipatory Guidance", "Exam Data", "Immunizations",
    "Medications", "User Locks", "Relationships", "Labs", "Visit Archive", "Lab Connection",
    "Billing Archive", "Transaction Archive", "Deposits", "Documents", "Claim Batches",
    "Direct Claim Modules", "Report Profile", "Report Group", "Lab Panel", "EMR Button Defs",
    "Wait List", "Imm Lookup", "Imm Schedule", "System Lookup", "Exam Lookup",
    "Adjustment Lookup", "Credit Card Transaction",
};

} // namespace

TRebuildForm::TRebuildForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RebuildForm"));
    setWindowTitle(QStringLiteral("Rebuild Data Files"));
    CheckListBox1 = Named<QListWidget>(this, "CheckListBox1");
    for (const char *caption : PickerCaptions) {
        // Passing the list to the constructor appends the item and gives the list ownership, so
        // rows follow the order of the captions.
        auto *item = new QListWidgetItem(TranslateText(QLatin1String(caption)), CheckListBox1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // Qt draws a check box only for an item that has a check state, so the flag above is not
        // enough without this line.
        item->setCheckState(Qt::Unchecked);
    }
    BitBtnAll = NamedButton(this, "BitBtnAll", QStringLiteral("Select &All"));
    BitBtnNone = NamedButton(this, "BitBtnNone", QStringLiteral("Select &None"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    LabelWarning = Named<QLabel>(this, "LabelWarning");
    LabelWarning->setText(
        QStringLiteral("** MAKE SURE YOU HAVE A CURRENT BACKUP BEFORE PROCEEDING **"));
    LabelWarning->setAlignment(Qt::AlignCenter);
    CheckBoxPalm = Named<QCheckBox>(this, "CheckBoxPalm");
    CheckBoxPalm->setText(QStringLiteral("Reset Palm Records"));
    CheckBoxEncrypt = Named<QCheckBox>(this, "CheckBoxEncrypt");
    CheckBoxEncrypt->setText(
        QStringLiteral("Encrypt data files (make data files accessible only through Quillomar)"));
    // Hidden explicitly, because TReindexForm::Caption asks isHidden() of this box to tell an
    // encryption run from plain packing.
    CheckBoxEncrypt->hide();
    CheckBoxResetBalances = Named<QCheckBox>(this, "CheckBoxResetBalances");
    CheckBoxResetBalances->setText(QStringLiteral("Do not reset balances"));
    CheckBox1 = Named<QCheckBox>(this, "CheckBox1");
    CheckBox1->setText(QStringLiteral("Close Quillomar When Done"));

    auto *side = new QVBoxLayout;
    side->addWidget(BitBtnAll);
    side->addWidget(BitBtnNone);
    side->addStretch();
    side->addWidget(BitBtnOK);
    side->addWidget(BitBtnCancel);
    auto *top = new QHBoxLayout;
    top->addWidget(CheckListBox1, 1);
    top->addLayout(side);
    auto *boxes = new QGridLayout;
    boxes->addWidget(CheckBoxPalm, 0, 0);
    // Same cell as CheckBoxPalm: a caller that shows this box must hide the other, or they are
    // drawn over each other.
    boxes->addWidget(CheckBoxEncrypt, 0, 0);
    boxes->addWidget(CheckBoxResetBalances, 1, 0);
    boxes->addWidget(CheckBox1, 2, 0);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(LabelWarning);
    layout->addLayout(boxes);

    connect(BitBtnAll, &QPushButton::clicked, this, &TRebuildForm::BitBtnAllClick);
    connect(BitBtnNone, &QPushButton::clicked, this, &TRebuildForm::BitBtnNoneClick);
    connect(BitBtnOK, &QPushButton::clicked, this, &TRebuildForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The result is cleared first, so an OK from an earlier showing cannot be returned after a Cancel.
// Cancel only calls reject() and leaves the 0.
int TRebuildForm::ShowModal()
{
    m_result = 0;
    ExecModalDialog(*this);
    return m_result;
}

// Tags start at 1 and rows at 0. QListWidget answers null for a row outside the list, so tag 0 or
// a tag past the end counts as not selected.
bool TRebuildForm::IsTagSelected(int tag) const
{
    const QListWidgetItem *item = CheckListBox1->item(tag - 1);
    return item && item->checkState() == Qt::Checked;
}

// A tag outside the list is ignored, by the same null test as in IsTagSelected.
void TRebuildForm::SetTagSelected(int tag, bool on)
{
    if (QListWidgetItem *item = CheckListBox1->item(tag - 1))
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// The tags come in ascending order whatever order they were ticked in: ticking "Patients" and then
// "Employees" gives 2, 4.
QList<int> TRebuildForm::SelectedTags() const
{
    QList<int> tags;
    for (int tag = 1; tag <= CheckListBox1->count(); ++tag)
        if (IsTagSelected(tag))
            tags << tag;
    return tags;
}

// The loop includes count() itself, since the last tag equals the number of rows.
void TRebuildForm::BitBtnAllClick()
{
    for (int tag = 1; tag <= CheckListBox1->count(); ++tag)
        SetTagSelected(tag, true);
}

void TRebuildForm::BitBtnNoneClick()
{
    for (int tag = 1; tag <= CheckListBox1->count(); ++tag)
        SetTagSelected(tag, false);
}

// OK with nothing ticked still closes the window, but answers 0 just as Cancel does, so the caller
// has one test for "nothing to do".
void TRebuildForm::BitBtnOKClick()
{
    m_result = SelectedTags().isEmpty() ? 0 : ResultOk;
    accept();
}

bool TRebuildForm::GetCloseVal() const
{
    return CheckBox1->isChecked();
}
