/*
 * Collects the criteria for finding an open slot in the day book and hands them to a search object
 * when the user accepts. Accepting turns the text of the controls into clock and date numbers in
 * the form's public fields, copies them into the search and has the appointment book dialog run it
 * on the schedule form's own day book. Showing the dialog again resets the inputs except the
 * length and the last searched time range, so a resource list chosen through multi-schedule lasts
 * for one showing. Clicks on OK, multi-schedule and the lookups run inside a wrapper that turns
 * data and conversion errors into a message.
 */
#include "schedule/searchfreeapptform.h"

#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/codelist.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "patients/alertform.h"
#include "patients/patientlist.h"
#include "schedule/apptbookform.h"
#include "schedule/apptdetailrules.h"
#include "schedule/freeapptsearch.h"
#include "schedule/multischeduleform.h"
#include "schedule/scheduleform.h"
#include "schedule/schedulefields.h"
#include "schedule/waitlistrules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// Null until something assigns it and again once that form is destroyed, so users of the pointer
// must test it.
TSearchFreeApptForm *SearchFreeApptForm = nullptr;

namespace {

void ShowError(const QString &text)
{
    TranslatedMessageDlg(text, mtError, mbOK);
}

// The order of the two items matters: index 1 means PM wherever the form reads or sets these
// boxes.
QComboBox *AmPmBox(QWidget *parent, const char *name)
{
    auto *box = Named<QComboBox>(parent, name);
    box->addItems({QStringLiteral("AM"), QStringLiteral("PM")});
    return box;
}

// Counts an untouched date mask as blank as well as an empty edit. Both texts are trimmed, so
// spaces at the ends make no difference.
bool DateBlank(const QLineEdit *edit)
{
    const QString text = edit->text().trimmed();
    return text.isEmpty() || text == BlankDate.trimmed();
}

} // namespace

// ---------------------------------------------------------------------------
// Search for Free Appointment

TSearchFreeApptForm::TSearchFreeApptForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SearchFreeApptForm"));
    setWindowTitle(QStringLiteral("Search for Free Appointment"));
    EditEmployee = Named<QLineEdit>(this, "EditEmployee");
    EditEmployee->setReadOnly(true);
    EditDesc = Named<QLineEdit>(this, "EditDesc");
    EditDesc->setMaxLength(40);
    MaskEditPatient = Named<QLineEdit>(this, "MaskEditPatient");
    MaskEditProcedure = Named<QLineEdit>(this, "MaskEditProcedure");
    MaskEditLength = Named<QLineEdit>(this, "MaskEditLength");
    // Set once per form object, because FormShow leaves the length alone and a value from an
    // earlier showing stays. While the length reads as zero, ProcedureExit may fill it from the
    // procedure.
    MaskEditLength->setText(QStringLiteral("0000"));
    MaskEditTime1 = Named<QLineEdit>(this, "MaskEditTime1");
    MaskEditTime2 = Named<QLineEdit>(this, "MaskEditTime2");
    ComboBoxAMPM1 = AmPmBox(this, "ComboBoxAMPM1");
    ComboBoxAMPM2 = AmPmBox(this, "ComboBoxAMPM2");
    MaskEditDate1 = Named<QLineEdit>(this, "MaskEditDate1");
    MaskEditDate2 = Named<QLineEdit>(this, "MaskEditDate2");
    AttachDateEditKeys(MaskEditDate1);
    AttachDateEditKeys(MaskEditDate2);
    // Sunday comes first, at index 0. FormShow and CheckedWeekdays use the same positions, and the
    // names also form the object names, as in CheckBoxSun, so neither order nor spelling can
    // change alone.
    static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    auto *dayRow = new QHBoxLayout;
    for (int i = 0; i < 7; ++i) {
        CheckBoxDays[size_t(i)] = new QCheckBox(QString::fromLatin1(days[i]), this);
        CheckBoxDays[size_t(i)]->setObjectName(QStringLiteral("CheckBox") + QLatin1String(days[i]));
        dayRow->addWidget(CheckBoxDays[size_t(i)]);
    }
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtn1 = NamedButton(this, "BitBtn1", QStringLiteral("&Multi-Schedule..."));
    SpeedButtonPatient = NamedToolButton(this, "SpeedButtonPatient", QStringLiteral("..."),
                                         QStringLiteral("List all patients [F5]"));
    SpeedButtonProcedure = NamedToolButton(this, "SpeedButtonProcedure", QStringLiteral("..."),
                                           QStringLiteral("List all procedure codes  [F5]"));
    // Creates and connects a button in one expression so that it can be added to a row in place.
    // These buttons have no member of their own and can be reached only by object name.
    auto spin = [this](const char *name, const QString &text, std::function<void()> handler) {
        QToolButton *button = NamedToolButton(this, name, text, QString());
        connect(button, &QToolButton::clicked, this, handler);
        return button;
    };
    AutoFill = CreateAutoFillPanel(this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Employee"), EditEmployee);
    form->addRow(QStringLiteral("Description"), EditDesc);
    auto *patientRow = new QHBoxLayout;
    patientRow->addWidget(MaskEditPatient);
    patientRow->addWidget(SpeedButtonPatient);
    form->addRow(QStringLiteral("Patient"), patientRow);
    auto *procedureRow = new QHBoxLayout;
    procedureRow->addWidget(MaskEditProcedure);
    procedureRow->addWidget(SpeedButtonProcedure);
    form->addRow(QStringLiteral("Procedure"), procedureRow);
    auto *lengthRow = new QHBoxLayout;
    lengthRow->addWidget(MaskEditLength);
    lengthRow->addWidget(spin("SpinButtonLengthUp", QStringLiteral("+"), [this] { SpinLength(1); }));
    lengthRow->addWidget(spin("SpinButtonLengthDown", QStringLiteral("-"), [this] { SpinLength(-1); }));
    form->addRow(QStringLiteral("Length"), lengthRow);
    auto *timeRow = new QHBoxLayout;
    timeRow->addWidget(MaskEditTime1);
    timeRow->addWidget(ComboBoxAMPM1);
    timeRow->addWidget(spin("SpinButtonTime1Up", QStringLiteral("+"),
                            [this] { SpinTime(MaskEditTime1, ComboBoxAMPM1, 1); }));
    timeRow->addWidget(spin("SpinButtonTime1Down", QStringLiteral("-"),
                            [this] { SpinTime(MaskEditTime1, ComboBoxAMPM1, -1); }));
    timeRow->addWidget(MaskEditTime2);
    timeRow->addWidget(ComboBoxAMPM2);
    timeRow->addWidget(spin("SpinButtonTime2Up", QStringLiteral("+"),
                            [this] { SpinTime(MaskEditTime2, ComboBoxAMPM2, 1); }));
    timeRow->addWidget(spin("SpinButtonTime2Down", QStringLiteral("-"),
                            [this] { SpinTime(MaskEditTime2, ComboBoxAMPM2, -1); }));
    form->addRow(QStringLiteral("Time"), timeRow);
    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(MaskEditDate1);
    dateRow->addWidget(spin("SpinButtonDate1Prev", QStringLiteral("-"),
                            [this] { DateEditPrevDay(MaskEditDate1); }));
    dateRow->addWidget(spin("SpinButtonDate1Next", QStringLiteral("+"),
                            [this] { DateEditNextDay(MaskEditDate1); }));
    // The picker works on a copy of the text, which goes back into the edit only after the call
    // returns.
    dateRow->addWidget(spin("SpeedButtonDate1", QStringLiteral("..."), [this] {
        QString text = MaskEditDate1->text();
        PickDate(text);
        MaskEditDate1->setText(text);
    }));
    dateRow->addWidget(MaskEditDate2);
    dateRow->addWidget(spin("SpinButtonDate2Prev", QStringLiteral("-"),
                            [this] { DateEditPrevDay(MaskEditDate2); }));
    dateRow->addWidget(spin("SpinButtonDate2Next", QStringLiteral("+"),
                            [this] { DateEditNextDay(MaskEditDate2); }));
    dateRow->addWidget(spin("SpeedButtonDate2", QStringLiteral("..."), [this] {
        QString text = MaskEditDate2->text();
        PickDate(text);
        MaskEditDate2->setText(text);
    }));
    form->addRow(QStringLiteral("Dates"), dateRow);
    form->addRow(QStringLiteral("Days"), dayRow);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // Wraps a handler so that database and conversion errors end in a message box instead of
    // escaping from a Qt slot, which Qt does not support. The handler is captured by value because
    // the wrapper outlives this constructor. A handler that throws is cut short at that point, so
    // OK does not reach accept() and the dialog stays open.
    auto guarded = [](std::function<void()> handler) {
        return [handler] {
            try {
                handler();
            } catch (const EDatabaseError &error) {
                ShowError(error.Message());
            } catch (const EConvertError &error) {
                ShowError(error.Message());
            }
        };
    };
    connect(BitBtnOK, &QPushButton::clicked, this, guarded([this] { BitBtnOKClick(); }));
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { BitBtnCancelClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
    connect(SpeedButtonPatient, &QToolButton::clicked, this,
            guarded([this] { SpeedButtonPatientClick(); }));
    connect(SpeedButtonProcedure, &QToolButton::clicked, this,
            guarded([this] { SpeedButtonProcedureClick(); }));
    // Follows typing only: textEdited is not emitted by setText, so a code put in by the pick list
    // or by the form itself starts no lookup.
    connect(MaskEditProcedure, &QLineEdit::textEdited, this, guarded([this] {
                if (MaskEditProcedure->hasFocus())
                    AutoFillLookup(MaskEditProcedure, PracticeData().Code, QString(), afRight,
                                   AutoFill);
            }));
    // Fires on Enter as well as on leaving the edit, so ProcedureExit may run more than once for
    // the same code.
    connect(MaskEditProcedure, &QLineEdit::editingFinished, this,
            guarded([this] { ProcedureExit(); }));
    for (QLineEdit *edit : {MaskEditPatient, MaskEditProcedure, MaskEditLength})
        edit->installEventFilter(this);
}

// Clears the global pointer only if it refers to this object; destroying a second instance leaves
// the registered one reachable.
TSearchFreeApptForm::~TSearchFreeApptForm()
{
    if (SearchFreeApptForm == this)
        SearchFreeApptForm = nullptr;
}

void TSearchFreeApptForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Each showing starts afresh; coming back from a minimised state keeps what was typed.
    if (!event->spontaneous())
        FormShow();
}

// Step in minutes for the spin buttons. With no schedule form, or a slot length of zero or less in
// its book, it falls back to 15, so a spin still moves the value.
int TSearchFreeApptForm::SlotLength() const
{
    if (!ScheduleForm)
        return 15;
    const int length = ScheduleForm->Book.SlotLength;
    return length > 0 ? length : 15;
}

// Splits one clock number between the edit and the AM/PM box, so both have to be set together. The
// spun flag is passed on to the formatting and tells a stepped time from a stored one.
void TSearchFreeApptForm::ShowTime(QLineEdit *edit, QComboBox *amPm, int time, bool spun)
{
    amPm->setCurrentIndex(TApptDetailRules::ShownPm(time) ? 1 : 0);
    edit->setText(TApptDetailRules::ShownTime(time, spun));
}

// Prepares a fresh search. The length is not touched, and the times come from TimeFrom and TimeTo:
// 800 and 1700 at first, afterwards whatever the last accepted input held.
void TSearchFreeApptForm::FormShow()
{
    BookOne = false;
    // An empty list and a false BookOne undo an earlier multi-schedule choice, which would
    // otherwise carry over into the next search.
    Resources.clear();
    SearchResult = 0;
    MaskEditDate1->setText(DateToShortText(Today()));
    MaskEditDate2->setText(BlankDate);
    EditDesc->clear();
    MaskEditPatient->clear();
    MaskEditProcedure->clear();
    // With Sunday at index 0, 1 to 5 ticks Monday to Friday and clears the weekend.
    for (int i = 0; i < 7; ++i)
        CheckBoxDays[size_t(i)]->setChecked(i >= 1 && i <= 5);
    ShowTime(MaskEditTime1, ComboBoxAMPM1, TimeFrom, false);
    ShowTime(MaskEditTime2, ComboBoxAMPM2, TimeTo, false);
    EditEmployee->setText(ScheduleForm ? ScheduleForm->CurrentEmployee : QString());
    EditDesc->setFocus();
}

std::array<bool, 7> TSearchFreeApptForm::CheckedWeekdays() const
{
    std::array<bool, 7> days{};
    for (int i = 0; i < 7; ++i)
        days[size_t(i)] = CheckBoxDays[size_t(i)]->isChecked();
    return days;
}

// Reads the controls, runs the search and then brings the schedule form into line with the result.
// Each early return leaves the dialog open with the input intact; only a run that finishes reaches
// accept().
void TSearchFreeApptForm::BitBtnOKClick()
{
    if (EditDesc->text().trimmed().isEmpty()) {
        EditDesc->setFocus();
        ShowError(QString::fromLatin1(MissingDescText));
        return;
    }
    // Stored in the members rather than in locals so that the next FormShow offers the same range
    // again.
    TimeFrom = TFreeApptSearch::ClockTime(MaskEditTime1->text(), ComboBoxAMPM1->currentIndex() == 1);
    TimeTo = TFreeApptSearch::ClockTime(MaskEditTime2->text(), ComboBoxAMPM2->currentIndex() == 1);
    ApptMinutes = TApptDetailRules::LengthMinutes(MaskEditLength->text());
    SearchResult = 13;
    const QDate today = Today();
    // A blank first date means today and a blank second one means 365 days after today, counted
    // from today even when a later first date was typed. Today is read once, so both defaults rest
    // on the same day.
    DateFrom = DateToYMD(DateBlank(MaskEditDate1) ? today : ShortTextToDate(MaskEditDate1->text()));
    DateTo = DateToYMD(DateBlank(MaskEditDate2) ? today.addDays(365)
                                                : ShortTextToDate(MaskEditDate2->text()));
    // Creates the schedule form if need be. The pointer is still tested afterwards, because the
    // search cannot run without that form's book.
    EnsureRegisteredForm(4);
    if (!ScheduleForm)
        return;
    // A reference, not a copy: the search moves the very book that the schedule form displays,
    // which is why the form has to be refreshed below.
    TDayBook &book = ScheduleForm->Book;
    book.Open();

    TFreeApptSearch search(book);
    search.TimeFrom = TimeFrom;
    search.TimeTo = TimeTo;
    search.ApptMinutes = ApptMinutes;
    search.DateFrom = DateFrom;
    search.DateTo = DateTo;
    search.Resources = Resources;
    search.BookOne = BookOne;
    search.Weekdays = CheckedWeekdays();
    search.Desc = EditDesc->text().trimmed();
    search.PatientCode = MaskEditPatient->text();
    search.Procedure = MaskEditProcedure->text().trimmed();
    search.ShowRecall = [](const QString &patient) {
        TAlertForm::CheckRecall(patient, QStringLiteral("A"));
    };
    // Called once all criteria are filled in, so the hook sees the final values and whatever it
    // changes is what gets searched.
    if (PrepareSearch)
        PrepareSearch(search);
    EnsureRegisteredForm(94);
    if (!ApptBookForm)
        return;
    // Holds back repainting while the search reads through the shared book. The flag has to return
    // to true on both ways out, or the schedule form would stay without repaints after later
    // reads.
    ScheduleForm->RepaintAfterRead = false;
    try {
        ApptBookForm->RunSearch(search);
    } catch (...) {
        // On failure the schedule is read again, since the search may have left the book on
        // another day, and the error goes on to the wrapper that reports it.
        ScheduleForm->RepaintAfterRead = true;
        ScheduleForm->ReadAppts();
        throw;
    }
    // The search updates its own start date as it runs; copying it back keeps the form's field at
    // the place where it ended.
    DateFrom = search.DateFrom;
    ScheduleForm->RepaintAfterRead = true;
    // The day book shows where the search ended: the slot booked, today after a cancel,
    // else the last day read.
    ScheduleForm->SetEmployee();
    ScheduleForm->DrawMonth();
    ScheduleForm->ReadAppts();
    // Has to follow ReadAppts, because the booked row is a position in the appointments just read.
    if (search.Booked)
        ScheduleForm->SetCurrentSlot(search.BookedRow);
    accept();
}

void TSearchFreeApptForm::BitBtnCancelClick()
{
    reject();
}

// Lets the user pick several resources for the next search. Nothing is searched here; the choice
// waits in Resources and BookOne until OK.
void TSearchFreeApptForm::BitBtn1Click()
{
    TMultiScheduleForm form(this);
    const QString employee = ScheduleForm ? ScheduleForm->CurrentEmployee : QString();
    // The list starts with the current employee and a closing comma, so ANN becomes "ANN,".
    // Without a schedule form it is just a comma.
    form.ResourceList = employee + u',';
    form.RootEmployee = employee;
    // Any other result leaves an earlier choice as it was.
    if (form.ShowModal() != 13)
        return;
    Resources = form.ResourceList;
    BookOne = form.BookOne();
}

// Steps a time by one slot. The AM/PM box goes in with the text and is set again afterwards, since
// a step can cross noon or midnight.
void TSearchFreeApptForm::SpinTime(QLineEdit *edit, QComboBox *amPm, int direction)
{
    const int time = TApptDetailRules::SpunTime(edit->text(), amPm->currentIndex() == 1,
                                                SlotLength(), direction);
    ShowTime(edit, amPm, time, true);
}

// Works in minutes and turns the result back into text. With 15-minute slots, 30 goes down to 15,
// while 10 would give -5 and is held at 0.
void TSearchFreeApptForm::SpinLength(int direction)
{
    const int minutes = TApptDetailRules::LengthMinutes(MaskEditLength->text())
                        + (direction > 0 ? SlotLength() : -SlotLength());
    MaskEditLength->setText(TApptDetailRules::LengthText(std::max(minutes, 0)));
}

// The picked patient is read from the shared patient table, on which the list leaves its choice.
// Accepting also replaces the description with the patient's name, whatever was typed there.
void TSearchFreeApptForm::SpeedButtonPatientClick()
{
    MaskEditPatient->setFocus();
    const int result = ShowPatientList(MaskEditPatient->text(), 8);
    TTable &patient = *PracticeData().Patient;
    if (result == PickAccepted) {
        MaskEditPatient->setText(patient.FieldByName(QStringLiteral("CODE")).AsString());
        EditDesc->setText(TWaitListRules::PatientName(
            patient.FieldByName(QStringLiteral("FIRSTNAME")).AsString(),
            patient.FieldByName(QStringLiteral("MIDDLE")).AsString(),
            patient.FieldByName(QStringLiteral("LASTNAME")).AsString()));
    }
    // Done after a cancelled pick too, so that the shared table is back in code order for whoever
    // uses it next.
    patient.SetIndexName(QStringLiteral("CODE"));
}

void TSearchFreeApptForm::SpeedButtonProcedureClick()
{
    MaskEditProcedure->setFocus();
    EnsureRegisteredForm(14);
    if (CodeList) {
        const int result = CodeList->PickCode(MaskEditProcedure->text(), 0);
        if (result == PickAccepted)
            MaskEditProcedure->setText(
                PracticeData().Code->FieldByName(QStringLiteral("CODE")).AsString());
    }
    // Restores code order even if the list could not be created or the pick was cancelled.
    PracticeData().Code->SetIndexName(QStringLiteral("CODE"));
}

// Offers the procedure's usual length. The completion is accepted first so that the code read
// below is the finished one and not the part that was typed.
void TSearchFreeApptForm::ProcedureExit()
{
    AutoFillAccept(MaskEditProcedure, AutoFill.PanelAutoFill);
    const QString code = MaskEditProcedure->text().trimmed();
    // A length already entered wins; only one that reads as zero is filled in.
    if (code.isEmpty() || TApptDetailRules::LengthMinutes(MaskEditLength->text()) != 0)
        return;
    // A separate table object does the lookup, so the shared code table keeps its current row and
    // index.
    TTable codes;
    CloneTableSettings(codes, *PracticeData().Code);
    codes.SetIndexName(QStringLiteral("CODE"));
    codes.Open();
    if (!codes.FindKey({code}))
        return;
    const int length = int(codes.FieldByName(QStringLiteral("APPT_LEN")).AsInteger());
    // An APPT_LEN of 45 shows as 45 minutes; zero or less leaves the length as it stands.
    if (length > 0)
        MaskEditLength->setText(TApptDetailRules::LengthText(length));
}

// Sees the keys of the patient, procedure and length edits before they do. Returning true consumes
// the key, so F5 and the shifted arrows never reach the edit. The handlers are called directly
// here, outside the click wrapper, hence the catch of its own.
bool TSearchFreeApptForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        try {
            if (key->key() == Qt::Key_F5 && watched == MaskEditPatient) {
                SpeedButtonPatientClick();
                return true;
            }
            if (key->key() == Qt::Key_F5 && watched == MaskEditProcedure) {
                SpeedButtonProcedureClick();
                return true;
            }
            // Shift is needed: a plain Up or Down is passed on to the edit.
            if (watched == MaskEditLength && (key->modifiers() & Qt::ShiftModifier)
                && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
                SpinLength(key->key() == Qt::Key_Up ? 1 : -1);
                return true;
            }
        } catch (const EDatabaseError &error) {
            ShowError(error.Message());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
