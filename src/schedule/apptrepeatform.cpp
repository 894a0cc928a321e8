/*
 * Edits the repeat rule of an appointment: its kind, dates, interval, weekdays and exceptions,
 * plus a visit type and block mark in template mode. The caller sets DetailRule and the other
 * inputs before showing the form; FormShow copies them into the controls, and SelectKind shows
 * only the controls that suit the chosen kind. BitBtnOKClick checks the dates and writes
 * everything back, so the rule stays unchanged on Cancel. Exceptions takes another path: it is
 * replaced as soon as the exceptions dialog is closed with OK.
 */
#include "schedule/apptrepeatform.h"

#include "framework/dialogseam.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "schedule/apptexceptform.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/lookuplist.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

TApptRepeatForm *ApptRepeatForm = nullptr;

namespace {

// The index is the repeat kind stored in the rule. KindCaptions, KindNames, UnitCaptions and
// RadioKind must therefore keep the same order, with 0 for no repeat.
const char *const KindCaptions[] = {"&None", "&Daily", "&Weekly", "&Monthly", "&Yearly"};
const char *const KindNames[] = {"RadioButtonNone", "RadioButtonDaily", "RadioButtonWeekly",
                                 "RadioButtonMonthly", "RadioButtonYearly"};
// The index is also that of WeekdayFlags, so Sunday is 0. The captions form the object names as
// well, such as CheckBoxMonday.
const char *const WeekdayCaptions[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                       "Thursday", "Friday", "Saturday"};
const char *const UnitCaptions[] = {"", "Day(s)", "Week(s)", "Month(s)", "Year(s)"};

// The day of a date edit as yyyymmdd; 0 when it is empty. Throws EConvertError for a
// text that is not a date.
int EditDayOrThrow(const QLineEdit *edit)
{
    const QDate date = EditTextToDate(DateEditText(edit));
    return date.isValid() ? DateToYMD(date) : 0;
}

// The same for the spin buttons, which treat a text that is not a date as no date.
int EditDay(const QLineEdit *edit)
{
    try {
        return EditDayOrThrow(edit);
    } catch (const EConvertError &) {
        return 0;
    }
}

QString DayText(int ymd)
{
    // A number that YMDToDate refuses gives an empty text instead of an exception, so a bad stored
    // date shows as an empty box.
    try {
        return DateToShortText(YMDToDate(ymd));
    } catch (const EConvertError &) {
        return QString();
    }
}

QToolButton *SmallButton(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    return button;
}

} // namespace

TApptRepeatForm::TApptRepeatForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ApptRepeatForm"));
    setWindowTitle(QStringLiteral("Repeat Appointment"));
    setModal(true);

    auto *kinds = new QVBoxLayout;
    for (int i = 0; i < 5; ++i) {
        RadioKind[size_t(i)] = new QRadioButton(QString::fromLatin1(KindCaptions[i]), this);
        RadioKind[size_t(i)]->setObjectName(QString::fromLatin1(KindNames[i]));
        kinds->addWidget(RadioKind[size_t(i)]);
        // toggled fires for the button going off as well as the one going on; only the latter may
        // choose the kind. No button may be checked inside this constructor before the end,
        // because SelectKind uses widgets that are created further down.
        connect(RadioKind[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                SelectKind(i);
        });
    }

    LabelStartDate = new QLabel(QStringLiteral("Start Date"), this);
    EditStartDate = new TMaskEdit(this);
    EditStartDate->setObjectName(QStringLiteral("EditStartDate"));
    EditStartDate->SetEditMask(DateEditMask);
    ButtonStartUp = SmallButton(this, "ButtonStartUp", QStringLiteral("+"));
    ButtonStartDown = SmallButton(this, "ButtonStartDown", QStringLiteral("-"));
    ButtonStartCalendar = SmallButton(this, "ButtonStartCalendar", QStringLiteral("..."));
    LabelEndDate = new QLabel(QStringLiteral("End Date"), this);
    EditEndDate = new TMaskEdit(this);
    EditEndDate->setObjectName(QStringLiteral("EditEndDate"));
    EditEndDate->SetEditMask(DateEditMask);
    ButtonEndUp = SmallButton(this, "ButtonEndUp", QStringLiteral("+"));
    ButtonEndDown = SmallButton(this, "ButtonEndDown", QStringLiteral("-"));
    ButtonEndCalendar = SmallButton(this, "ButtonEndCalendar", QStringLiteral("..."));
    LabelEvery = new QLabel(QStringLiteral("Every"), this);
    EditEvery = new QLineEdit(this);
    EditEvery->setObjectName(QStringLiteral("EditEvery"));
    ButtonEveryUp = SmallButton(this, "ButtonEveryUp", QStringLiteral("+"));
    ButtonEveryDown = SmallButton(this, "ButtonEveryDown", QStringLiteral("-"));
    LabelUnit = new QLabel(this);
    LabelUnit->setObjectName(QStringLiteral("LabelUnit"));

    GroupBoxWeekdays = new QGroupBox(QStringLiteral("Repeat on"), this);
    GroupBoxWeekdays->setObjectName(QStringLiteral("GroupBoxWeekdays"));
    auto *weekdays = new QHBoxLayout(GroupBoxWeekdays);
    for (int d = 0; d < 7; ++d) {
        CheckBoxWeekday[size_t(d)] =
            new QCheckBox(QString::fromLatin1(WeekdayCaptions[d]), GroupBoxWeekdays);
        CheckBoxWeekday[size_t(d)]->setObjectName(QStringLiteral("CheckBox")
                                                  + QString::fromLatin1(WeekdayCaptions[d]));
        weekdays->addWidget(CheckBoxWeekday[size_t(d)]);
    }
    LabelBy = new QLabel(QStringLiteral("By"), this);
    ComboBoxBy = new QComboBox(this);
    ComboBoxBy->setObjectName(QStringLiteral("ComboBoxBy"));
    // The order matters: the rule stores index + 1, so Day is 1 and Date is 2.
    ComboBoxBy->addItems({QStringLiteral("Day"), QStringLiteral("Date")});
    ButtonExceptions = new QPushButton(QStringLiteral("&Exceptions..."), this);
    ButtonExceptions->setObjectName(QStringLiteral("ButtonExceptions"));

    PanelTemplate = new QWidget(this);
    PanelTemplate->setObjectName(QStringLiteral("PanelTemplate"));
    auto *templateLayout = new QHBoxLayout(PanelTemplate);
    templateLayout->addWidget(new QLabel(QStringLiteral("Allow only select visit types:"),
                                         PanelTemplate));
    EditVisitType = new QLineEdit(PanelTemplate);
    EditVisitType->setObjectName(QStringLiteral("EditVisitType"));
    // The same limit as the left(10) in BitBtnOKClick.
    EditVisitType->setMaxLength(10);
    templateLayout->addWidget(EditVisitType);
    ButtonVisitTypeList = SmallButton(PanelTemplate, "ButtonVisitTypeList", QStringLiteral("..."));
    ButtonVisitTypeList->setToolTip(QStringLiteral("List locations [F5]"));
    templateLayout->addWidget(ButtonVisitTypeList);
    CheckBoxBlock = new QCheckBox(QStringLiteral("Block All Appointments"), PanelTemplate);
    CheckBoxBlock->setObjectName(QStringLiteral("CheckBoxBlock"));
    templateLayout->addWidget(CheckBoxBlock);

    BitBtnOK = new QPushButton(QStringLiteral("&OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
    BitBtnHelp = new QPushButton(QStringLiteral("&Help"), this);
    BitBtnHelp->setObjectName(QStringLiteral("BitBtnHelp"));

    auto *fields = new QGridLayout;
    int row = 0;
    // row carries on after the loop, which puts the interval in row 2 and the By choice in row 3.
    for (auto [label, edit, up, down, calendar] :
         {std::tuple{LabelStartDate, EditStartDate, ButtonStartUp, ButtonStartDown,
                     ButtonStartCalendar},
          std::tuple{LabelEndDate, EditEndDate, ButtonEndUp, ButtonEndDown,
                     ButtonEndCalendar}}) {
        fields->addWidget(label, row, 0);
        fields->addWidget(edit, row, 1);
        fields->addWidget(up, row, 2);
        fields->addWidget(down, row, 3);
        fields->addWidget(calendar, row, 4);
        ++row;
    }
    fields->addWidget(LabelEvery, row, 0);
    fields->addWidget(EditEvery, row, 1);
    fields->addWidget(ButtonEveryUp, row, 2);
    fields->addWidget(ButtonEveryDown, row, 3);
    fields->addWidget(LabelUnit, row, 4);
    ++row;
    fields->addWidget(LabelBy, row, 0);
    fields->addWidget(ComboBoxBy, row, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonExceptions);
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    buttons->addWidget(BitBtnHelp);
    auto *top = new QHBoxLayout;
    top->addLayout(kinds);
    top->addLayout(fields, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(GroupBoxWeekdays);
    layout->addWidget(PanelTemplate);
    layout->addLayout(buttons);

    // The dialog closes only when BitBtnOKClick succeeds; a refused date keeps it open with the
    // input intact.
    connect(BitBtnOK, &QPushButton::clicked, this, [this] {
        if (BitBtnOKClick())
            accept();
    });
    connect(BitBtnCancel, &QPushButton::clicked, this, &TApptRepeatForm::BitBtnCancelClick);
    ConnectHelpButton(BitBtnHelp);
    connect(ButtonExceptions, &QPushButton::clicked, this,
            &TApptRepeatForm::ButtonExceptionsClick);
    connect(ButtonStartUp, &QToolButton::clicked, this, [this] { SpinStart(1); });
    connect(ButtonStartDown, &QToolButton::clicked, this, [this] { SpinStart(-1); });
    connect(ButtonEndUp, &QToolButton::clicked, this, [this] { SpinEnd(1); });
    connect(ButtonEndDown, &QToolButton::clicked, this, [this] { SpinEnd(-1); });
    connect(ButtonEveryUp, &QToolButton::clicked, this, [this] { SpinEvery(1); });
    connect(ButtonEveryDown, &QToolButton::clicked, this, [this] { SpinEvery(-1); });
    for (auto [button, edit] : {std::pair{ButtonStartCalendar, EditStartDate},
                                std::pair{ButtonEndCalendar, EditEndDate}}) {
        // The capture is written edit = edit because C++17 does not let a lambda capture a
        // structured binding directly.
        connect(button, &QToolButton::clicked, this, [edit = edit] {
            QString text = DateEditText(edit);
            // PickDate throws when the box holds something that is not a date; the calendar is
            // then opened again from today.
            try {
                PickDate(text);
            } catch (const EConvertError &) {
                text = DateToShortText(Today());
                PickDate(text);
            }
            edit->setText(text);
        });
    }
    connect(ButtonVisitTypeList, &QToolButton::clicked, this,
            &TApptRepeatForm::ButtonVisitTypeListClick);
    AutoFill = CreateAutoFillPanel(this);
    // textEdited reports typing only. The setText calls in FormShow and ButtonVisitTypeListClick
    // do not emit it, so they cannot bring up the auto-fill panel.
    connect(EditVisitType, &QLineEdit::textEdited, this, &TApptRepeatForm::EditVisitTypeChange);
    EditVisitType->installEventFilter(this);
}

bool TApptRepeatForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == EditVisitType) {
        // Leaving the box hides the panel, but the event is passed on because the edit needs it
        // too. F5 is consumed after opening the list.
        if (event->type() == QEvent::FocusOut)
            EditVisitTypeExit();
        else if (event->type() == QEvent::KeyPress
                 && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
            ButtonVisitTypeListClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TApptRepeatForm::EditVisitTypeChange()
{
    // Uses the same lookup type as ButtonVisitTypeListClick, so typing and the list button draw on
    // the same kind of code.
    if (EditVisitType->hasFocus() && FileForm)
        AutoFillLookup(EditVisitType, FileForm->Lookup, QStringLiteral("11"), afRight, AutoFill);
}

void TApptRepeatForm::EditVisitTypeExit()
{
    if (AutoFill.PanelAutoFill)
        AutoFill.PanelAutoFill->hide();
}

void TApptRepeatForm::showEvent(QShowEvent *event)
{
    // The controls are filled before the base class handles the event. Each show reloads the rule,
    // dropping whatever an earlier cancelled use left in the boxes.
    FormShow();
    QDialog::showEvent(event);
}

int TApptRepeatForm::SelectedKind() const
{
    for (int i = 0; i < 5; ++i)
        if (RadioKind[size_t(i)]->isChecked())
            return i;
    // With no button checked the form counts as not repeating.
    return 0;
}

void TApptRepeatForm::SelectKind(int kind)
{
    // setChecked emits toggled, which calls SelectKind again for the same kind. By then the button
    // is checked, so this test ends the recursion.
    if (!RadioKind[size_t(kind)]->isChecked())
        RadioKind[size_t(kind)]->setChecked(true);
    const bool dates = kind != RepeatNone;
    // The casts give the list one element type, without which the loop would not compile.
    for (QWidget *widget : {static_cast<QWidget *>(LabelStartDate), static_cast<QWidget *>(EditStartDate),
                            static_cast<QWidget *>(ButtonStartUp), static_cast<QWidget *>(ButtonStartDown),
                            static_cast<QWidget *>(ButtonStartCalendar), static_cast<QWidget *>(LabelEndDate),
                            static_cast<QWidget *>(EditEndDate), static_cast<QWidget *>(ButtonEndUp),
                            static_cast<QWidget *>(ButtonEndDown), static_cast<QWidget *>(ButtonEndCalendar),
                            static_cast<QWidget *>(LabelEvery), static_cast<QWidget *>(EditEvery),
                            static_cast<QWidget *>(ButtonEveryUp), static_cast<QWidget *>(ButtonEveryDown),
                            static_cast<QWidget *>(LabelUnit)})
        widget->setVisible(dates);
    LabelUnit->setText(tr(UnitCaptions[kind]));
    // Hiding a control does not clear it: BitBtnOKClick stores the weekdays, the interval and the
    // By choice whatever the kind.
    GroupBoxWeekdays->setVisible(kind == RepeatWeekly);
    const bool by = kind == RepeatMonthly || kind == RepeatYearly;
    LabelBy->setVisible(by);
    ComboBoxBy->setVisible(by);
}

void TApptRepeatForm::FormShow()
{
    PanelTemplate->setVisible(TemplateMode);
    if (TemplateMode)
        setWindowTitle(QStringLiteral("Appointment Template"));
    // Cleared on each show, so the 13 of an earlier OK cannot be taken for this one's.
    ResultCode = 0;
    if (!DetailRule)
        return;
    const TRepeatAppt &rule = *DetailRule;
    EditEvery->setText(QString::asprintf("%d", rule.Frequency));
    // RepeatOn 1 and 2 become index 0 and 1. Clamping covers the rest: 0 would give -1 and is
    // raised to 0, while 3 or more ends at 1.
    ComboBoxBy->setCurrentIndex(std::clamp(int(rule.RepeatOn) - 1, 0, 1));
    CheckBoxBlock->setChecked(rule.Block);
    EditVisitType->setText(VisitType);
    // A stored kind above RepeatYearly has no radio button and is shown as no repeat.
    const int kind = rule.Slot.RepeatKind <= RepeatYearly ? int(rule.Slot.RepeatKind) : 0;
    // Without a repeat the stored interval and By choice are replaced by 1 and Day, so a user who
    // now picks a kind starts from usable values.
    if (kind == RepeatNone) {
        EditEvery->setText(QStringLiteral("1"));
        ComboBoxBy->setCurrentIndex(0);
    }
    SelectKind(kind);
    // A rule without a start date takes the date of the appointment being edited, or a blank if no
    // date edit was given.
    EditStartDate->setText(rule.StartDate > 0
                               ? DayText(rule.StartDate)
                               : (DetailDateEdit ? DateEditText(DetailDateEdit) : BlankDate));
    EditEndDate->setText(rule.EndDate > 0 ? DayText(rule.EndDate) : BlankDate);
    for (int d = 0; d < 7; ++d)
        CheckBoxWeekday[size_t(d)]->setChecked(rule.WeekdayFlags[size_t(d)]);
}

bool TApptRepeatForm::BitBtnOKClick()
{
    // Without a repeat the date boxes are hidden: nothing the user cannot see is refused.
    const bool repeats = SelectedKind() != RepeatNone;
    int startDate = 0;
    int endDate = 0;
    // Both dates go into locals first, so a refused end date leaves the rule untouched even when
    // the start date was fine.
    for (auto [edit, day] :
         {std::pair{EditStartDate, &startDate}, std::pair{EditEndDate, &endDate}}) {
        try {
            *day = repeats ? EditDayOrThrow(edit) : EditDay(edit);
        } catch (const EConvertError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
            // The focus goes to the box that was refused; start is checked before end, so only the
            // first error is reported.
            edit->setFocus();
            return false;
        }
    }
    // Set before the test for a rule: without DetailRule, OK still counts as OK and nothing is
    // written.
    ResultCode = 13;
    if (!DetailRule)
        return true;
    TRepeatAppt &rule = *DetailRule;
    rule.Slot.RepeatKind = quint16(SelectedKind());
    rule.StartDate = startDate;
    // The start date is also written back to the appointment's own date box, which is emptied when
    // there is no start date.
    if (DetailDateEdit)
        DetailDateEdit->setText(startDate > 0 ? DayText(startDate) : QString());
    rule.EndDate = endDate;
    bool number = false;
    // Anything but a positive whole number is stored as 0: "3" gives 3, while "abc", "0" and "-2"
    // all give 0.
    const int every = EditEvery->text().trimmed().toInt(&number);
    rule.Frequency = quint16(number && every > 0 ? every : 0);
    for (int d = 0; d < 7; ++d)
        rule.WeekdayFlags[size_t(d)] = CheckBoxWeekday[size_t(d)]->isChecked();
    rule.RepeatOn = quint8(ComboBoxBy->currentIndex() + 1);
    rule.Block = CheckBoxBlock->isChecked();
    rule.VisitType = EditVisitType->text().left(10);
    // FormShow fills the box from VisitType, not from the rule, so both have to hold the same
    // text.
    VisitType = rule.VisitType;
    return true;
}

void TApptRepeatForm::BitBtnCancelClick()
{
    reject();
}

void TApptRepeatForm::ButtonExceptionsClick()
{
    // The exceptions dialog changes the list it is given directly, so it works on this local copy.
    // Declared before the dialog, the list also outlives the pointer the dialog holds.
    QStringList list = TApptExceptForm::SplitExceptions(Exceptions);
    TApptExceptForm dialog(this);
    ApplyFormConventions(&dialog);
    dialog.ExceptionList = &list;
    dialog.FormShow();
    ExecModalDialog(dialog);
    // Without OK the edited copy is simply dropped and Exceptions keeps its old text.
    if (dialog.CloseResult == 13)
        Exceptions = TApptExceptForm::JoinExceptions(list);
}

void TApptRepeatForm::StepDate(QLineEdit *edit, int step)
{
    // Only the sign of step counts; the date moves by one day.
    if (step > 0)
        DateEditNextDay(edit);
    else
        DateEditPrevDay(edit);
}

void TApptRepeatForm::SpinStart(int step)
{
    // An empty box or a text that is not a date gives 0 and is left alone, since there is no day
    // to step from.
    if (EditDay(EditStartDate) > 0)
        StepDate(EditStartDate, step);
}

void TApptRepeatForm::SpinEnd(int step)
{
    // The first press of either button only copies the start date into an end box without a date.
    // With a start of 10 March, + gives 10 March and a second + gives 11 March.
    if (EditDay(EditEndDate) == 0)
        EditEndDate->setText(DateEditText(EditStartDate));
    else
        StepDate(EditEndDate, step);
}

void TApptRepeatForm::SpinEvery(int step)
{
    // Text that is not a number reads as 0, so + turns it into 1. Stepping down ends at 0.
    const int every = EditEvery->text().trimmed().toInt();
    if (step > 0)
        EditEvery->setText(QString::number(every + 1));
    else if (every > 0)
        EditEvery->setText(QString::number(every - 1));
}

void TApptRepeatForm::ButtonVisitTypeListClick()
{
    TLookupList list(this);
    list.LookupType = QStringLiteral("11");
    // 13 is the list's result for a choice made; on any other result, or without a table, the box
    // keeps its text.
    if (list.ShowModal() == 13 && list.ListTable())
        EditVisitType->setText(list.ListTable()->FieldByName(QStringLiteral("CODE")).AsString());
}
