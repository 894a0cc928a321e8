/*
 * Copies an employee row's slot length, day limits, notes and conflict settings into controls, and
 * writes them back once they pass the checks. Row picks the table, FormShow loads it whenever the
 * dialog is shown, and BitBtnOKClick is where edited values reach the row and are posted.
 * CloseResult stays 0 until OK or Cancel settles the dialog, and reject uses it to tell a plain
 * close from a settled one. Times are kept as hhmm numbers, which ResourceTimeText and
 * ResourceTimeValue turn into clock text and back.
 */
#include "schedule/resourceform.h"

#include "data/engine/table.h"
#include "framework/dialogseam.h"
#include "framework/messagedlg.h"
#include "reports/colorwords.h"
#include "schedule/scheduleform.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TResourceForm *ResourceForm = nullptr;

namespace {

// Minutes by position in ComboBoxLength: entry 3 stands for 20. FormShow searches this array for
// the stored length and BitBtnOKClick indexes it with the chosen entry, so the order and the count
// of six must match the list's entries and both bounds.
const int Lengths[] = {5, 10, 15, 20, 30, 60};

QLineEdit *TimeEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // A 0 in a Qt mask admits a digit but does not demand one, so a half-filled time can still
    // reach ResourceTimeValue.
    edit->setInputMask(QStringLiteral("00:00"));
    return edit;
}

// Index 0 is AM and 1 is PM, which FormShow and ReadTime rely on. The list starts with no choice,
// and BitBtnOKClick refuses to save while that is so.
QComboBox *AmPmList(QWidget *parent, const char *name)
{
    auto *list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->addItems({QStringLiteral("AM"), QStringLiteral("PM")});
    list->setCurrentIndex(-1);
    return list;
}

} // namespace

// 1715 is PM and loses 1200, giving 515 and "05:15"; 1230 is PM too but stays "12:30", because the
// subtraction starts at 1300. The padding keeps both halves two digits wide to fit the edit mask.
TClockTime ResourceTimeText(int hhmm)
{
    TClockTime shown;
    shown.Pm = hhmm >= 1200;
    const int t = hhmm >= 1300 ? hhmm - 1200 : hhmm;
    shown.Text = QStringLiteral("%1:%2").arg(t / 100, 2, 10, QLatin1Char('0'))
                     .arg(t % 100, 2, 10, QLatin1Char('0'));
    return shown;
}

// Drops the colon and reads the rest as one number: "05:15" with PM is 515, then 1715. "12:30"
// with PM is already at or above 1200 and stays 1230, so noon is not pushed into the next day.
int ResourceTimeValue(const QString &text, bool pm)
{
    QString digits = text;
    digits.remove(u':');
    bool ok = false;
    int a = digits.trimmed().toInt(&ok);
    if (!ok)
        a = 0;
    if (a < 1200 && pm)
        a += 1200;
    // Minutes above 59 would give the books rows at times that do not exist.
    if (a < 100 || a >= 2360 || a % 100 > 59)
        return -1;
    return a;
}

// Builds the controls and wires them; the values come later, when showEvent calls FormShow.
TResourceForm::TResourceForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ResourceForm"));
    setWindowTitle(QStringLiteral("Schedule Options"));
    EditEmployee = new QLineEdit(this);
    EditEmployee->setObjectName(QStringLiteral("EditEmployee"));
    EditEmployee->setReadOnly(true);
    EditTitle = new QLineEdit(this);
    EditTitle->setObjectName(QStringLiteral("EditTitle"));
    EditTitle->setReadOnly(true);
    ComboBoxLength = new QComboBox(this);
    ComboBoxLength->setObjectName(QStringLiteral("ComboBoxLength"));
    ComboBoxLength->addItems({QStringLiteral("5 Minutes"), QStringLiteral("10 Minutes"),
                              QStringLiteral("15 Minutes"), QStringLiteral("20 Minutes"),
                              QStringLiteral("30 Mintues"), QStringLiteral("60 Minutes")});
    MaskEditFirst = TimeEdit(this, "MaskEditFirst");
    ComboBoxFirstAMPM = AmPmList(this, "ComboBoxFirstAMPM");
    MaskEditLast = TimeEdit(this, "MaskEditLast");
    ComboBoxLastAMPM = AmPmList(this, "ComboBoxLastAMPM");
    CheckBoxNotes = new QCheckBox(QStringLiteral("Show Appointment Notes on Daily View"), this);
    CheckBoxNotes->setObjectName(QStringLiteral("CheckBoxNotes"));
    CheckBoxConflict = new QCheckBox(QStringLiteral("Highlight Schedule Conflicts"), this);
    CheckBoxConflict->setObjectName(QStringLiteral("CheckBoxConflict"));
    PanelColor = new QFrame(this);
    PanelColor->setObjectName(QStringLiteral("PanelColor"));
    PanelColor->setFrameShape(QFrame::Box);
    PanelColor->setMinimumSize(40, 20);
    PanelColor->setAutoFillBackground(true);
    SpeedButtonColor = new QToolButton(this);
    SpeedButtonColor->setObjectName(QStringLiteral("SpeedButtonColor"));
    SpeedButtonColor->setText(QStringLiteral("..."));
    SpeedButtonColor->setToolTip(QStringLiteral("List colors [F5]"));
    BitBtnOK = new QPushButton(QStringLiteral("&OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Employee"), this), 0, 0);
    grid->addWidget(EditEmployee, 0, 1);
    grid->addWidget(EditTitle, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Appointment Length"), this), 1, 0);
    grid->addWidget(ComboBoxLength, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("First Appointment"), this), 2, 0);
    grid->addWidget(MaskEditFirst, 2, 1);
    grid->addWidget(ComboBoxFirstAMPM, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("Last Appointment"), this), 3, 0);
    grid->addWidget(MaskEditLast, 3, 1);
    grid->addWidget(ComboBoxLastAMPM, 3, 2);
    auto *colors = new QHBoxLayout;
    colors->addWidget(CheckBoxConflict);
    colors->addWidget(PanelColor);
    colors->addWidget(SpeedButtonColor);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(CheckBoxNotes);
    layout->addLayout(colors);
    layout->addLayout(buttons);

    // The dialog closes only if the save went through; after a refused check it stays open with
    // the focus on the faulty control.
    connect(BitBtnOK, &QPushButton::clicked, this, [this] {
        if (BitBtnOKClick())
            accept();
    });
    // Goes straight to the base class's reject, since the override here is meant for closes that
    // have not been settled by a button.
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] {
        BitBtnCancelClick();
        QDialog::reject();
    });
    // clicked is sent for the user's clicks but not for setChecked, which is why FormShow calls
    // CheckBoxConflictClick itself.
    connect(CheckBoxConflict, &QCheckBox::clicked, this, &TResourceForm::CheckBoxConflictClick);
    connect(SpeedButtonColor, &QToolButton::clicked, this,
            &TResourceForm::SpeedButtonColorClick);
}

// Clears the global pointer only if it names this dialog, so destroying another instance leaves it
// alone.
TResourceForm::~TResourceForm()
{
    if (ResourceForm == this)
        ResourceForm = nullptr;
}

// May return null, when no Resource was set and there is no schedule window; callers test for that
// before touching the row.
TTable *TResourceForm::Row() const
{
    if (Resource)
        return Resource;
    return ScheduleForm ? &ScheduleForm->Book.Resource : nullptr;
}

void TResourceForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Sets the Window role because that is the one an auto-filled frame paints its background with.
void TResourceForm::ShowPanelColor()
{
    QPalette palette = PanelColor->palette();
    palette.setColor(QPalette::Window, ToQColor(TColor(PanelColorValue)));
    PanelColor->setPalette(palette);
}

void TResourceForm::FormShow()
{
    // Reset before the early return, so a dialog shown again without a record does not keep the
    // result of its last run.
    CloseResult = 0;
    TTable *row = Row();
    if (!row || !row->HasRecord())
        return;
    EditEmployee->setText(row->FieldByName(QStringLiteral("EMPLOYEE")).AsString());
    EditTitle->setText(row->FieldByName(QStringLiteral("TITLE")).AsString());
    CheckBoxNotes->setChecked(row->FieldByName(QStringLiteral("APPT_NOTES")).AsBoolean());
    // A length that is none of the six leaves the list without a choice, so OK keeps it.
    const int length = int(row->FieldByName(QStringLiteral("APPT_LEN")).AsInteger());
    ComboBoxLength->setCurrentIndex(-1);
    for (int i = 0; i < 6; ++i)
        if (Lengths[i] == length)
            ComboBoxLength->setCurrentIndex(i);
    const std::pair<const char *, std::pair<QLineEdit *, QComboBox *>> times[] = {
        {"FIRST_APPT", {MaskEditFirst, ComboBoxFirstAMPM}},
        {"LAST_APPT", {MaskEditLast, ComboBoxLastAMPM}}};
    for (const auto &[field, controls] : times) {
        const TClockTime shown =
            ResourceTimeText(int(row->FieldByName(QString::fromLatin1(field)).AsInteger()));
        controls.first->setText(shown.Text);
        controls.second->setCurrentIndex(shown.Pm ? 1 : 0);
    }
    CheckBoxConflict->setChecked(row->FieldByName(QStringLiteral("FLAGCNFL")).AsBoolean());
    const int color = int(row->FieldByName(QStringLiteral("CNFLCOLOR")).AsInteger());
    // A stored colour of 0 or less leaves PanelColorValue as it was.
    if (color > 0)
        PanelColorValue = color;
    ShowPanelColor();
    CheckBoxConflictClick();
}

void TResourceForm::CheckBoxConflictClick()
{
    PanelColor->setEnabled(CheckBoxConflict->isChecked());
    SpeedButtonColor->setEnabled(CheckBoxConflict->isChecked());
}

// The picked colour is held in PanelColorValue and shown in the panel; the row gets it when OK is
// pressed with the conflict box checked.
void TResourceForm::SpeedButtonColorClick()
{
    QColorDialog dialog(ToQColor(TColor(PanelColorValue)), this);
    if (ExecModalDialog(dialog) != QDialog::Accepted || !dialog.selectedColor().isValid())
        return;
    PanelColorValue = int(FromQColor(dialog.selectedColor()));
    ShowPanelColor();
}

// On a refusal, value is left at -1, the user is told and the focus goes to the faulty time. Index
// 1 of the list means PM.
bool TResourceForm::ReadTime(QLineEdit *edit, QComboBox *amPm, int &value)
{
    value = ResourceTimeValue(edit->text(), amPm->currentIndex() == 1);
    if (value < 0) {
        TranslatedMessageDlg(QStringLiteral("Invalid time entered."), mtError, mbOK);
        edit->setFocus();
        return false;
    }
    return true;
}

// Runs every check before it touches the row, so a refusal leaves the row's edit state and values
// unchanged. With no row or no record there is nothing to write, and the result still counts as
// saved.
bool TResourceForm::BitBtnOKClick()
{
    for (QComboBox *list : {ComboBoxFirstAMPM, ComboBoxLastAMPM}) {
        if (list->currentIndex() < 0) {
            TranslatedMessageDlg(QStringLiteral("Select AM or PM"), mtError, mbOK);
            list->setFocus();
            return false;
        }
    }
    int first = 0;
    int last = 0;
    // The second time is not read once the first has failed, so the user gets one message at a
    // time.
    if (!ReadTime(MaskEditFirst, ComboBoxFirstAMPM, first)
        || !ReadTime(MaskEditLast, ComboBoxLastAMPM, last))
        return false;
    TTable *row = Row();
    if (row && row->HasRecord()) {
        // A row already in edit or insert keeps its pending changes; one that is merely being
        // browsed must be put into edit before its fields can be set.
        if (row->State() == TDataSetState::Browse)
            row->Edit();
        row->FieldByName(QStringLiteral("FIRST_APPT")).SetAsInteger(first);
        row->FieldByName(QStringLiteral("LAST_APPT")).SetAsInteger(last);
        row->FieldByName(QStringLiteral("APPT_NOTES")).SetAsBoolean(CheckBoxNotes->isChecked());
        const int item = ComboBoxLength->currentIndex();
        if (item >= 0 && item < 6)
            row->FieldByName(QStringLiteral("APPT_LEN")).SetAsInteger(Lengths[item]);
        row->FieldByName(QStringLiteral("FLAGCNFL")).SetAsBoolean(CheckBoxConflict->isChecked());
        // With highlighting off, the stored colour is left as it is and comes back when the option
        // is checked again.
        if (CheckBoxConflict->isChecked())
            row->FieldByName(QStringLiteral("CNFLCOLOR")).SetAsInteger(PanelColorValue);
        row->Post();
    }
    CloseResult = ResultSaved;
    return true;
}

// Drops the pending edit or insert. A browsed or inactive table has none, so it is left alone.
void TResourceForm::BitBtnCancelClick()
{
    TTable *row = Row();
    if (row && row->State() != TDataSetState::Browse && row->State() != TDataSetState::Inactive)
        row->Cancel();
    CloseResult = ResultCancelled;
}

void TResourceForm::reject()
{
    // Esc and the close box (the dialog's close event) come here: they save like OK while
    // the row is in edit; a window left shown ignores the close.
    if (CloseResult == 0) {
        // A row that is not in edit has nothing to save, and the dialog then closes with
        // CloseResult still 0. After a successful save it still ends as rejected for Qt, so
        // CloseResult is what tells the outcome.
        TTable *row = Row();
        const bool editing = row && (row->State() == TDataSetState::Edit
                                     || row->State() == TDataSetState::Insert);
        if (editing && !BitBtnOKClick())
            return;
    }
    QDialog::reject();
}
