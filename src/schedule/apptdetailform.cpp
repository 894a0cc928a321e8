/*
 * Edits one appointment in a modal dialog that works on its own cursor, TableAppt. The caller
 * fills in the record number, date, time and presets, then calls FormSetup, which puts the row
 * into edit or insert state, fills the controls and keeps a snapshot of them, and then ShowModal,
 * which returns ResultCode. SaveWith is the way the entries get into the row: it checks the slot,
 * settles what happens to a repeating series, writes, posts and closes. Leaving in another way
 * compares the controls with the snapshot and asks before changes are lost. Creating or editing a
 * patient, code or location saves the appointment first and passes a callback to the day book.
 */
#include "schedule/apptdetailform.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/audittrail.h"
#include "data/datasetrules.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/clearance.h"
#include "framework/codelist.h"
#include "framework/contactlist.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/lookuplist.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/spellingform.h"
#include "framework/standinform.h"
#include "framework/windowplacement.h"
#include "patients/addressform.h"
#include "patients/alertform.h"
#include "patients/insurancepopup.h"
#include "patients/patientform.h"
#include "patients/patientlist.h"
#include "schedule/apptdetailrules.h"
#include "schedule/apptrepeatform.h"
#include "schedule/daybook.h"
#include "schedule/multischeduleform.h"
#include "schedule/scheduleform.h"
#include "schedule/taskrules.h"
#include "schedule/waitlistform.h"
#include "schedule/waitlistrules.h"
#include "shell/audittrailform.h"
#include "shell/standingforms.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

// The destructor resets this when it points at the window being destroyed, so a later window
// stored here is left alone.
TApptDetailForm *ApptDetailForm = nullptr;

namespace {

constexpr int BillingFeature = 13;
// White and "no colour" are the same thing here: SetColor turns this value into 0.
constexpr int WhiteColor = 0xFFFFFF;
const QString RepeatQuestion = QStringLiteral(
    "You have chosen to modify a repeating appointment.  Do you wish to modify the details "
    "for all instances of this repeating appointment?  Choose 'Yes' to modify all "
    "instances; 'No' to modify only this appointment");

TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

// Colours are stored with red in the lowest byte: 0x0000FF shows as red and 0xFF0000 as blue. Zero
// and negative values show as white.
QColor PanelColorOf(int color)
{
    if (color <= 0)
        return Qt::white;
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QLineEdit *CodeEdit(QWidget *parent, const char *name)
{
    auto *edit = Named<QLineEdit>(parent, name);
    edit->setMaxLength(10);
    return edit;
}

// The layout has no parent yet; the form layout it is added to takes ownership.
QHBoxLayout *Row(std::initializer_list<QWidget *> widgets)
{
    auto *row = new QHBoxLayout;
    for (QWidget *widget : widgets)
        row->addWidget(widget);
    return row;
}

// The shared appointment table and the day book's hidden edit, as the targets of the
// windows the detail hands over to; either may be gone by the time a code comes back.
TCallBack::TDataSetRef SharedApptRef()
{
    // The pointer is looked up when the callback runs, not now, and comes back null once the table
    // has been destroyed.
    return [table = QPointer<TTable>(PracticeData().Appt)]() -> TTable * { return table.data(); };
}

TCallBack::TControlRef EditRef(QLineEdit *edit)
{
    return [target = QPointer<QLineEdit>(edit)]() -> QWidget * { return target.data(); };
}

void ShowError(const EDatabaseError &error)
{
    TranslatedMessageDlg(error.Message(), mtError, mbOK);
}

} // namespace

// Builds and connects the controls but opens no table; that is left to FormSetup, which needs the
// caller's record number and date first.
TApptDetailForm::TApptDetailForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ApptDetailForm"));
    setWindowTitle(QStringLiteral("Appointment Detail"));
    setModal(true);
    TableAppt = std::make_unique<TTable>();
    TableAppt->setObjectName(QStringLiteral("TableAppt"));

    EditResource = Named<QLineEdit>(this, "EditResource");
    EditResource->setReadOnly(true);
    EditDesc = Named<QLineEdit>(this, "EditDesc");
    EditDesc->setMaxLength(40);
    MaskEditDate = Named<QLineEdit>(this, "MaskEditDate");
    AttachDateEditKeys(MaskEditDate);
    SpeedButtonPrevDay = NamedToolButton(this, "SpeedButtonPrevDay", QStringLiteral("-"),
                                         QStringLiteral("Select previous date"));
    SpeedButtonNextDay = NamedToolButton(this, "SpeedButtonNextDay", QStringLiteral("+"),
                                         QStringLiteral("Select next date"));
    SpeedButtonDate = NamedToolButton(this, "SpeedButtonDate", QStringLiteral("..."),
                                      QStringLiteral("Select date [F5]"));
    MaskEditTime = Named<QLineEdit>(this, "MaskEditTime");
    MaskEditTime->setInputMask(QStringLiteral("99:99;_"));
    ComboBoxAMPM = Named<QComboBox>(this, "ComboBoxAMPM");
    ComboBoxAMPM->addItems({QStringLiteral("AM"), QStringLiteral("PM")});
    SpeedButtonTimeUp = NamedToolButton(this, "SpeedButtonTimeUp", QStringLiteral("+"), {});
    SpeedButtonTimeDown = NamedToolButton(this, "SpeedButtonTimeDown", QStringLiteral("-"), {});
    MaskEditLength = Named<QLineEdit>(this, "MaskEditLength");
    MaskEditLength->setInputMask(QStringLiteral("99:99;_"));
    SpeedButtonLengthUp = NamedToolButton(this, "SpeedButtonLengthUp", QStringLiteral("+"), {});
    SpeedButtonLengthDown =
        NamedToolButton(this, "SpeedButtonLengthDown", QStringLiteral("-"), {});
    MaskEditPatient = CodeEdit(this, "MaskEditPatient");
    SpeedButtonPatient = NamedToolButton(this, "SpeedButtonPatient", QStringLiteral("..."),
                                         QStringLiteral("List all patients [F5]"));
    MaskEditProcedure = CodeEdit(this, "MaskEditProcedure");
    SpeedButtonProcedure = NamedToolButton(this, "SpeedButtonProcedure", QStringLiteral("..."),
                                           QStringLiteral("List all procedure codes  [F5]"));
    MaskEditLocation = CodeEdit(this, "MaskEditLocation");
    SpeedButtonLocation = NamedToolButton(this, "SpeedButtonLocation", QStringLiteral("..."),
                                          QStringLiteral("List locations [F5]"));
    EditVisitType = CodeEdit(this, "EditVisitType");
    SpeedButtonVisitType = NamedToolButton(this, "SpeedButtonVisitType", QStringLiteral("..."),
                                           QStringLiteral("List visit types [F5]"));
    ComboBoxStatus = Named<QComboBox>(this, "ComboBoxStatus");
    ComboBoxStatus->addItems(TApptDetailRules::StatusChoices());
    PanelColor = Named<QLabel>(this, "PanelColor");
    PanelColor->setAutoFillBackground(true);
    PanelColor->setMinimumSize(40, 18);
    SpeedButtonColor = NamedToolButton(this, "SpeedButtonColor", QStringLiteral("..."),
                                       QStringLiteral("List colors [F5]"));
    CheckBoxAlarm = Named<QCheckBox>(this, "CheckBoxAlarm");
    CheckBoxAlarm->setText(QStringLiteral("Alarm"));
    EditAlarmLead = Named<QLineEdit>(this, "EditAlarmLead");
    ComboBoxAlarmUnit = Named<QComboBox>(this, "ComboBoxAlarmUnit");
    ComboBoxAlarmUnit->addItems(
        {QStringLiteral("Minutes"), QStringLiteral("Hours"), QStringLiteral("Days")});
    CheckBoxNewPatient = Named<QCheckBox>(this, "CheckBoxNewPatient");
    CheckBoxNewPatient->setText(QStringLiteral("New Patient"));
    MemoNotes = Named<QPlainTextEdit>(this, "MemoNotes");
    MemoReason = Named<QPlainTextEdit>(this, "MemoReason");
    EditHolder = Named<QLineEdit>(this, "EditHolder");
    EditHolder->hide();
    BitBtnRepeat = NamedButton(this, "BitBtnRepeat", QStringLiteral("&Repeat..."));
    BitBtnTemplate = NamedButton(this, "BitBtnTemplate", QStringLiteral("&Template..."));
    BitBtnMultiSchedule =
        NamedButton(this, "BitBtnMultiSchedule", QStringLiteral("&Multi-Schedule..."));
    BitBtnWaitList = NamedButton(this, "BitBtnWaitList", QStringLiteral("&Wait List"));
    BitBtnInsurance = NamedButton(this, "BitBtnInsurance", QStringLiteral("&Insurance..."));
    BitBtnAudit = NamedButton(this, "BitBtnAudit", QStringLiteral("&Audit Trail..."));
    BitBtnBilling = NamedButton(this, "BitBtnBilling", QStringLiteral("&Billing..."));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    AutoFill = CreateAutoFillPanel(this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Resource"), EditResource);
    form->addRow(QStringLiteral("Description"), EditDesc);
    form->addRow(QStringLiteral("Date"),
                 Row({MaskEditDate, SpeedButtonPrevDay, SpeedButtonNextDay, SpeedButtonDate}));
    form->addRow(QStringLiteral("Time"),
                 Row({MaskEditTime, ComboBoxAMPM, SpeedButtonTimeUp, SpeedButtonTimeDown}));
    form->addRow(QStringLiteral("Length"),
                 Row({MaskEditLength, SpeedButtonLengthUp, SpeedButtonLengthDown}));
    form->addRow(QStringLiteral("Patient"), Row({MaskEditPatient, SpeedButtonPatient}));
    form->addRow(QStringLiteral("Procedure"), Row({MaskEditProcedure, SpeedButtonProcedure}));
    form->addRow(QStringLiteral("Location"), Row({MaskEditLocation, SpeedButtonLocation}));
    form->addRow(QStringLiteral("Visit Type"), Row({EditVisitType, SpeedButtonVisitType}));
    form->addRow(QStringLiteral("Status"), ComboBoxStatus);
    form->addRow(QStringLiteral("Color"), Row({PanelColor, SpeedButtonColor}));
    form->addRow(CheckBoxAlarm, Row({EditAlarmLead, ComboBoxAlarmUnit}));
    form->addRow(QString(), CheckBoxNewPatient);
    form->addRow(QStringLiteral("Notes"), MemoNotes);
    form->addRow(QStringLiteral("Reason"), MemoReason);
    auto *side = new QVBoxLayout;
    for (QPushButton *button : {BitBtnOK, BitBtnCancel, BitBtnRepeat, BitBtnTemplate,
                                BitBtnMultiSchedule, BitBtnWaitList, BitBtnInsurance,
                                BitBtnAudit, BitBtnBilling, BitBtnHelp})
        side->addWidget(button);
    side->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addLayout(side);

    // Wraps a click or edit handler so that a database error ends in a message instead of
    // travelling out through Qt's event loop. The handler is copied into the returned function,
    // which outlives this call.
    const auto guarded = [](const std::function<void()> &handler) {
        return [handler] {
            try {
                handler();
            } catch (const EDatabaseError &error) {
                ShowError(error);
            }
        };
    };
    connect(BitBtnOK, &QPushButton::clicked, this, guarded([this] { BitBtnOKClick(); }));
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { BitBtnCancelClick(); });
    connect(BitBtnBilling, &QPushButton::clicked, this,
            guarded([this] { BitBtnBillingClick(); }));
    connect(BitBtnRepeat, &QPushButton::clicked, this, [this] { BitBtnRepeatClick(); });
    connect(BitBtnTemplate, &QPushButton::clicked, this, [this] { BitBtnTemplateClick(); });
    connect(BitBtnMultiSchedule, &QPushButton::clicked, this,
            [this] { BitBtnMultiScheduleClick(); });
    connect(BitBtnWaitList, &QPushButton::clicked, this, [this] { BitBtnWaitListClick(); });
    connect(BitBtnInsurance, &QPushButton::clicked, this,
            guarded([this] { BitBtnInsuranceClick(); }));
    connect(BitBtnAudit, &QPushButton::clicked, this, [this] { BitBtnAuditClick(); });
    ConnectHelpButton(BitBtnHelp);
    connect(SpeedButtonPatient, &QToolButton::clicked, this,
            guarded([this] { SpeedButtonPatientClick(); }));
    connect(SpeedButtonProcedure, &QToolButton::clicked, this,
            guarded([this] { SpeedButtonProcedureClick(); }));
    connect(SpeedButtonLocation, &QToolButton::clicked, this,
            guarded([this] { SpeedButtonLocationClick(); }));
    connect(SpeedButtonVisitType, &QToolButton::clicked, this,
            guarded([this] { SpeedButtonVisitTypeClick(); }));
    connect(SpeedButtonColor, &QToolButton::clicked, this, [this] { SpeedButtonColorClick(); });
    connect(SpeedButtonDate, &QToolButton::clicked, this, [this] { SpeedButtonDateClick(); });
    connect(SpeedButtonPrevDay, &QToolButton::clicked, this,
            [this] { DateEditPrevDay(MaskEditDate); });
    connect(SpeedButtonNextDay, &QToolButton::clicked, this,
            [this] { DateEditNextDay(MaskEditDate); });
    connect(SpeedButtonTimeUp, &QToolButton::clicked, this, [this] { SpinTime(1); });
    connect(SpeedButtonTimeDown, &QToolButton::clicked, this, [this] { SpinTime(-1); });
    connect(SpeedButtonLengthUp, &QToolButton::clicked, this, [this] { SpinLength(1); });
    connect(SpeedButtonLengthDown, &QToolButton::clicked, this, [this] { SpinLength(-1); });
    // textEdited reports typing only, not setText, so filling the field from code does not open
    // the autofill panel.
    connect(MaskEditPatient, &QLineEdit::textEdited, this, guarded([this] {
                if (!SuppressAutoFill && MaskEditPatient->hasFocus())
                    AutoFillLookup(MaskEditPatient, PracticeData().Patient, QString(), afRight,
                                   AutoFill);
            }));
    connect(MaskEditProcedure, &QLineEdit::textEdited, this, guarded([this] {
                if (MaskEditProcedure->hasFocus())
                    AutoFillLookup(MaskEditProcedure, PracticeData().Code, QString(), afRight,
                                   AutoFill);
            }));
    connect(MaskEditLocation, &QLineEdit::textEdited, this, guarded([this] {
                if (MaskEditLocation->hasFocus())
                    AutoFillLookup(MaskEditLocation, PracticeData().Contact, QStringLiteral("L"),
                                   afRight, AutoFill);
            }));
    connect(EditVisitType, &QLineEdit::textEdited, this, guarded([this] {
                if (!SuppressAutoFill && EditVisitType->hasFocus())
                    AutoFillLookup(EditVisitType, PracticeData().Lookup, QStringLiteral("11"),
                                   afRight, AutoFill);
            }));
    // Location and visit type need nothing beyond accepting the suggestion. Patient and procedure
    // do more when they are left, so the event filter handles them.
    connect(MaskEditLocation, &QLineEdit::editingFinished, this,
            [this] { AutoFillAccept(MaskEditLocation, AutoFill.PanelAutoFill); });
    connect(EditVisitType, &QLineEdit::editingFinished, this,
            [this] { AutoFillAccept(EditVisitType, AutoFill.PanelAutoFill); });
    // textChanged, unlike textEdited, also reports setText, so the button follows codes that come
    // from the row, the patient list or the wait list.
    connect(MaskEditPatient, &QLineEdit::textChanged, this, [this](const QString &text) {
        BitBtnInsurance->setEnabled(!text.trimmed().isEmpty());
    });
    BitBtnInsurance->setEnabled(false);
    // The notes keep the usual edit actions and gain the spelling check.
    MemoNotes->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(MemoNotes, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // createStandardContextMenu hands over ownership of the menu. exec answers null when the
        // menu is dismissed, which matches no action.
        std::unique_ptr<QMenu> menu(MemoNotes->createStandardContextMenu());
        QAction *spell = menu->addAction(QStringLiteral("&Spell"));
        if (menu->exec(MemoNotes->mapToGlobal(at)) == spell)
            SpellNotes();
    });
    CenterForm(this);
    // These fields send their events through eventFilter, which handles leaving a field, F5 and
    // Shift with the arrow keys.
    for (QWidget *watched : {static_cast<QWidget *>(MaskEditPatient),
                             static_cast<QWidget *>(MaskEditProcedure),
                             static_cast<QWidget *>(MaskEditLocation),
                             static_cast<QWidget *>(EditVisitType),
                             static_cast<QWidget *>(MaskEditDate),
                             static_cast<QWidget *>(MaskEditTime),
                             static_cast<QWidget *>(MaskEditLength)})
        watched->installEventFilter(this);
}

// An edit still open is cancelled, not posted. Errors end here because an exception must not leave
// a destructor.
TApptDetailForm::~TApptDetailForm()
{
    if (ApptDetailForm == this)
        ApptDetailForm = nullptr;
    try {
        if (TableAppt->Active()) {
            if (Editing())
                TableAppt->Cancel();
            TableAppt->Close();
        }
    } catch (const EDatabaseError &) {
        // The practice may be gone already; nothing is left to write.
    }
}

// The day book that opened this window if one was set, otherwise the global one. Either may be
// null, so callers test the result.
TScheduleForm *TApptDetailForm::Book() const
{
    return DayBook ? DayBook.data() : ScheduleForm;
}

bool TApptDetailForm::Editing() const
{
    return TableAppt->Active()
           && (TableAppt->State() == TDataSetState::Edit
               || TableAppt->State() == TDataSetState::Insert);
}

// ---------------------------------------------------------------------------
// Set-up

void TApptDetailForm::TableApptBeforePost(TTable &table)
{
    // A SYNC_STAT of 1 stays; any other value becomes 2. PILOT_STAT goes to 1 on each post from
    // here, so a saved row does not carry the 2 that the views' cursors filter out.
    if (Field(table, "SYNC_STAT").AsInteger() != 1)
        Field(table, "SYNC_STAT").SetAsInteger(2);
    Field(table, "PILOT_STAT").SetAsInteger(1);
}

// RecordNo 0 starts a new appointment; any other value must lead to an existing row. If the row is
// gone or locked, a message appears and TableAppt is closed again. A closed TableAppt is the sign
// of failure that ShowModal and SaveWith look for.
void TApptDetailForm::FormSetup()
{
    EditMode = 2;
    ResultCode = ResultClosed;
    m_closing = false;
    TFileForm &data = PracticeData();
    CloneTableSettings(*TableAppt, *data.Appt);
    // Both hooks must be in place before the Insert and the posts that follow.
    TableAppt->OnNewRecord = &TDayBook::TableApptNewRecord;
    TableAppt->BeforePost = [this](TTable &table) { TableApptBeforePost(table); };
    TableAppt->Open();
    m_patients = OwnCursor(*data.Patient, QStringLiteral("CODE"));
    m_codes = OwnCursor(*data.Code, QStringLiteral("CODE"));
    // A second cursor on the appointments, needed by SaveWith for the audit trail while TableAppt
    // holds the edited row.
    m_stored = std::make_unique<TTable>(data.Appt->Database());
    CloneTableSettings(*m_stored, *data.Appt);
    m_stored->Open();

    RecordGone = false;
    // EditMode becomes 1 for a new row and stays 2 for an existing one. The controls, CheckBlock
    // and the book's audit all depend on it.
    if (RecordNo == 0) {
        TableAppt->Insert();
        EditMode = 1;
    } else if (!GotoRecordNumber(*TableAppt, RecordNo)) {
        // The book showed a row another station has since moved or deleted: opening it as a
        // new appointment would write a second one at the old time.
        RecordGone = true;
        TranslatedMessageDlg(ApptGoneText, mtError, mbOK);
        TableAppt->Close();
        return;
    } else {
        try {
            // Editing begins when the window opens, not at the first keystroke, so a colleague's
            // lock is noticed before anything is typed. Errors other than a lock go on to the
            // caller.
            TableAppt->Edit();
        } catch (const ERecordLocked &) {
            TranslatedMessageDlg(ApptInUseText, mtError, mbOK);
            TableAppt->Close();
            return;
        }
    }

    MemoNotes->clear();
    TTable &row = *TableAppt;
    TScheduleForm *book = Book();
    const QString employee = book ? book->CurrentEmployee : QString();
    EditResource->setText(employee);
    // Keeps the event filter from treating a focus change during the filling as the user leaving
    // the patient field, with its look-up and alerts.
    SuppressAutoFill = true;
    if (EditMode == 2) {
        Resources = Field(row, "RESOURCES").AsString();
        EditDesc->setText(Field(row, "DESC").AsString());
        const QDate date = Field(row, "DATE").AsDate();
        MaskEditDate->setText(date.isValid() ? DateToShortText(date) : BlankDate);
        MaskEditPatient->setText(Field(row, "PATIENT").AsString());
        MaskEditProcedure->setText(Field(row, "PROCEDURE").AsString());
        EditVisitType->setText(Field(row, "VISIT_TYPE").AsString());
        MaskEditLength->setText(
            TApptDetailRules::LengthText(int(Field(row, "LENGTH").AsInteger())));
        Exceptions = Field(row, "EXCEPTIONS").AsString();
        CheckBoxNewPatient->setChecked(Field(row, "NEW_PAT").AsBoolean());
        // A preset status takes the place of the stored one in the control only; the row gets it
        // on saving.
        const int status = PresetStatus != 0 ? PresetStatus : int(Field(row, "STATUS").AsInteger());
        ComboBoxStatus->setCurrentIndex(TApptDetailRules::StatusChoice(status));
        CheckBoxAlarm->setChecked(Field(row, "ALARM").AsBoolean());
        EditAlarmLead->setText(Field(row, "ALARM_LEAD").AsString());
        const int unit = int(Field(row, "ALARM_UNIT").AsInteger());
        // Stored units run from 1 to 3 and the list from 0 to 2, so 2 selects Hours. A value
        // outside that range shows Minutes. GatherEntries adds the 1 back.
        ComboBoxAlarmUnit->setCurrentIndex(unit >= 1 && unit <= 3 ? unit - 1 : 0);
        ApptTime = int(Field(row, "TIME").AsInteger());
        // Date and time as opened are kept so that SaveWith can tell the day book where the
        // appointment came from. For a new one both stay 0 until it is saved.
        OpenedTime = ApptTime;
        OpenedDate = date.isValid() ? DateToYMD(date) : 0;
        MemoNotes->setPlainText(Field(row, "NOTES").AsString());
        MemoReason->setPlainText(Field(row, "REASON").AsString());
        const int color = int(Field(row, "COLOR").AsInteger());
        SetColor(color > 0 ? color : 0);
    } else {
        // A new appointment takes its day, time, colour, description and visit type from what the
        // caller set; its resource list starts with the employee alone, as in "A,".
        Resources = employee + u',';
        SetColor(ApptColor);
        EditDesc->setText(PresetDesc);
        MaskEditDate->setText(DateToShortText(DayDate(ApptDate)));
        // The input mask shows this as 00:00. A length of zero is what lets MaskEditProcedureExit
        // fill in the procedure's own length.
        MaskEditLength->setText(QStringLiteral("0000"));
        MaskEditPatient->clear();
        MaskEditProcedure->clear();
        EditVisitType->setText(PresetVisitType);
        CheckBoxAlarm->setChecked(false);
        CheckBoxNewPatient->setChecked(false);
        ComboBoxStatus->setCurrentIndex(-1);
        EditAlarmLead->clear();
        ComboBoxAlarmUnit->setCurrentIndex(0);
        OpenedDate = 0;
        OpenedTime = 0;
        MemoReason->clear();
    }
    SuppressAutoFill = false;
    ComboBoxAMPM->setCurrentIndex(TApptDetailRules::ShownPm(ApptTime) ? 1 : 0);
    MaskEditTime->setText(TApptDetailRules::ShownTime(ApptTime, false));

    // Runs the repeat window unseen with RepeatRule attached. It has to wait until the date edit
    // and Exceptions are filled, because both are passed to it, and to come before the next line,
    // which reads the rule.
    RunRepeatForm(false, false);
    IsRepeatInstance = RepeatRule.Slot.RepeatKind != RepeatNone;
    // The snapshot is taken when the controls are filled, and EntriesChanged compares against it.
    // The location is not in yet; FormShow adds it to both places.
    GatherEntries(m_shown);
    m_repeatChosen = false;
    // A status mark's status is not yet stored: closing must still offer to save it.
    if (EditMode == 2 && PresetStatus != 0)
        m_shown.Status = int(Field(row, "STATUS").AsInteger());
    // An appointment without a patient is known by its description, so typing starts there.
    if (MaskEditPatient->text().trimmed().isEmpty())
        EditDesc->setFocus();
    else
        MaskEditPatient->setFocus();
}

// Each call uses a fresh repeat window, which is destroyed on return. It works on RepeatRule
// through a pointer, while Exceptions is a copy that has to be fetched back.
void TApptDetailForm::RunRepeatForm(bool templateMode, bool shown)
{
    TApptRepeatForm *repeat = nullptr;
    CreateLocalisedForm(repeat);
    std::unique_ptr<TApptRepeatForm> owner(repeat);
    repeat->DetailRule = &RepeatRule;
    repeat->DetailDateEdit = MaskEditDate;
    repeat->Exceptions = Exceptions;
    repeat->TemplateMode = templateMode;
    if (templateMode)
        repeat->VisitType = EditVisitType->text().trimmed();
    // Unseen, the window's show and OK steps are called directly, without a modal loop. Returning
    // here leaves Exceptions and m_repeatChosen as they were.
    if (!shown) {
        repeat->FormShow();
        repeat->BitBtnOKClick();
        return;
    }
    ExecModalDialog(*repeat);
    if (repeat->ResultCode == 13) {
        Exceptions = repeat->Exceptions;
        // EntriesChanged does not compare the repeat rule, so this flag is what makes a changed
        // rule count as a change.
        m_repeatChosen = true;
    }
}

void TApptDetailForm::SetColor(int color)
{
    // Storing white as 0 keeps the appointment open for the colour of a procedure chosen later,
    // which MaskEditProcedureExit applies only over 0.
    ApptColor = color == WhiteColor ? 0 : color;
    QPalette palette = PanelColor->palette();
    palette.setColor(QPalette::Window, PanelColorOf(ApptColor));
    PanelColor->setPalette(palette);
}

// ---------------------------------------------------------------------------
// Showing and closing

void TApptDetailForm::FormShow()
{
    if (!TableAppt->Active())
        return;
    // With KeepLocation set, the edit keeps the text it already has.
    if (!KeepLocation) {
        MaskEditLocation->setText(Field(*TableAppt, "LOCATION").AsString());
        // FormSetup took its snapshot before the location was loaded. Without this line, an
        // untouched appointment that has a location would seem changed on closing.
        m_shown.Location = MaskEditLocation->text();
    }
}

// Returns ResultCode, not the code of QDialog. FormSetup must have run before.
int TApptDetailForm::ShowModal()
{
    // A window whose set-up failed has nothing to save: it ends at once.
    if (!TableAppt->Active()) {
        ResultCode = ResultClosed;
        return ResultCode;
    }
    FormShow();
    if (PresetStatus != 0) {
        // The status is saved without the user seeing the dialog; a refusal shows it.
        hide();
        BitBtnOKClick();
        // m_closing tells whether the save went through. If it was refused, the dialog opens
        // normally below and the user can correct the entries.
        if (m_closing)
            return ResultCode;
    }
    ExecModalDialog(*this);
    // Catches a modal loop that ended without passing through CloseWindow, so that the preset and
    // the closing flag are settled in that case too.
    if (!m_closing)
        CloseWindow(ResultClosed);
    return ResultCode;
}

// Calls QDialog::done directly, because the override would ask about unsaved changes again. result
// only chooses between rejected and accepted here; ResultCode must be set by the caller
// beforehand.
void TApptDetailForm::CloseWindow(int result)
{
    PresetStatus = 0;
    m_closing = true;
    QDialog::done(result == ResultClosed ? QDialog::Rejected : QDialog::Accepted);
}

// Reads the controls again and compares them with m_shown. Both tie lists must name the same
// members in the same order, and a new entry field has to be added to both to be noticed.
bool TApptDetailForm::EntriesChanged() const
{
    if (m_repeatChosen)
        return true;
    TApptEntries now;
    GatherEntries(now);
    const TApptEntries &was = m_shown;
    return std::tie(now.Employee, now.DateText, now.Time, now.LengthText, now.Desc,
                    now.Patient, now.Procedure, now.Location, now.VisitType, now.Status,
                    now.NewPatient, now.Color, now.Alarm, now.AlarmLead, now.AlarmUnit,
                    now.Resources, now.Exceptions, now.Notes, now.Reason)
           != std::tie(was.Employee, was.DateText, was.Time, was.LengthText, was.Desc,
                       was.Patient, was.Procedure, was.Location, was.VisitType, was.Status,
                       was.NewPatient, was.Color, was.Alarm, was.AlarmLead, was.AlarmUnit,
                       was.Resources, was.Exceptions, was.Notes, was.Reason);
}

// True means the window may close. An unchanged row is cancelled without a question, which ends
// the edit begun in FormSetup. Any answer but Yes discards the entries.
bool TApptDetailForm::CloseQuery()
{
    PresetStatus = 0;
    if (!Editing())
        return true;
    if (!EntriesChanged()) {
        TableAppt->Cancel();
        return true;
    }
    const int answer = TranslatedMessageDlg(
        QStringLiteral("Do you want to save changes to this appointment"), mtInformation,
        mbYes | mbNo);
    if (answer == mrYes) {
        // The entries reach the row only through OK, with its checks and its trail.
        try {
            BitBtnOKClick();
        } catch (const EDatabaseError &error) {
            ShowError(error);
        }
        // A refused or failed save leaves m_closing false, so the window stays open with the
        // entries in it.
        return m_closing; // OK closed the window itself when it saved
    }
    TableAppt->Cancel();
    return true;
}

void TApptDetailForm::done(int result)
{
    // CloseQuery may have saved and closed through OK. In that case m_closing is set by now, the
    // block below is skipped, and ResultCode keeps the value the save gave it.
    if (!m_closing && !CloseQuery())
        return;
    if (!m_closing) {
        CloseWindow(ResultClosed);
        return;
    }
    QDialog::done(result);
}

void TApptDetailForm::closeEvent(QCloseEvent *event)
{
    // Takes the same path as done, but the window system needs the event ignored to keep the
    // window open.
    if (!m_closing && !CloseQuery()) {
        event->ignore();
        return;
    }
    if (!m_closing)
        CloseWindow(ResultClosed);
    QDialog::closeEvent(event);
}

// Drops the edit at once, without the question CloseQuery would ask.
void TApptDetailForm::BitBtnCancelClick()
{
    if (Editing())
        TableAppt->Cancel();
    ResultCode = ResultClosed;
    CloseWindow(ResultClosed);
}

// ---------------------------------------------------------------------------
// OK

QDate TApptDetailForm::EditDate() const
{
    // Unusable text gives a null QDate, so callers test isValid instead of catching a conversion
    // error.
    const QString text = MaskEditDate->text();
    if (!IsValidDateText(text))
        return {};
    try {
        return ShortTextToDate(text);
    } catch (const EConvertError &) {
        return {};
    }
}

// Asks the day book whether the entered time is blocked or reserved for another visit type, and
// shows the refusal if there is one. Without a book there is nothing to check against and the
// answer is true.
bool TApptDetailForm::CheckBlock()
{
    TScheduleForm *book = Book();
    if (!book)
        return true;
    const QDate date = EditDate();
    const int day = date.isValid() ? DateToYMD(date) : 0;
    const int t = TApptDetailRules::EnteredTime(MaskEditTime->text(),
                                                ComboBoxAMPM->currentIndex() == 1);
    // The check reads the slots the book has loaded, so the book is first moved to the entered
    // day. It stays on that day afterwards, even when the time is refused.
    if (day != 0 && book->CurrentDate != day) {
        book->CurrentDate = day;
        book->ReadAppts();
    }
    // The appointment's own record number is passed along so that the rule can tell it from others
    // at that time; 0 stands for a new one.
    const qint64 own = EditMode == 1 ? 0 : TableAppt->RecNo();
    const QString refusal =
        TApptDetailRules::CheckBlock(book->Book, t, own, EditVisitType->text());
    if (refusal.isEmpty())
        return true;
    TranslatedMessageDlg(refusal, mtError, mbOK);
    return false;
}

// Only reads the controls and members, so it serves both for the snapshot in FormSetup and for the
// values SaveWith stores.
void TApptDetailForm::GatherEntries(TApptEntries &e) const
{
    TScheduleForm *book = Book();
    e.Employee = book ? book->CurrentEmployee : QString();
    e.DateText = MaskEditDate->text();
    e.Time = TApptDetailRules::EnteredTime(MaskEditTime->text(), ComboBoxAMPM->currentIndex() == 1);
    e.LengthText = MaskEditLength->text();
    e.Desc = EditDesc->text();
    e.Patient = MaskEditPatient->text();
    e.Procedure = MaskEditProcedure->text();
    e.Location = MaskEditLocation->text();
    e.VisitType = EditVisitType->text();
    // The list position is turned into a status code; position -1 means nothing is chosen.
    e.Status = TApptDetailRules::StatusCode(ComboBoxStatus->currentIndex());
    e.NewPatient = CheckBoxNewPatient->isChecked();
    e.Color = ApptColor;
    e.Alarm = CheckBoxAlarm->isChecked();
    e.AlarmLead = EditAlarmLead->text();
    e.AlarmUnit = ComboBoxAlarmUnit->currentIndex() + 1;
    e.Resources = Resources;
    e.Rule = RepeatRule;
    e.Exceptions = Exceptions;
    e.Notes = MemoNotes->toPlainText();
    e.Reason = MemoReason->toPlainText();
    e.NewAppointment = EditMode == 1;
}

void TApptDetailForm::BitBtnOKClick()
{
    SaveWith(ResultSaved);
}

// True means the row was posted and the window closed. False usually leaves the window open for
// correction; the exception is a cancelled repeat question, which closes it without saving.
// Database errors go on to the caller, since each entry point shows them itself.
bool TApptDetailForm::SaveWith(int result)
{
    if (!TableAppt->Active())
        return false;
    // Comes before the repeat question, so that a refused time does not touch the series.
    if (!CheckBlock())
        return false;
    TTable &row = *TableAppt;
    if (!Editing())
        row.Edit();
    if (IsRepeatInstance) {
        const int answer = TranslatedMessageDlg(RepeatQuestion, mtConfirmation,
                                                mbYes | mbNo | mbCancel);
        // Closing the question box counts as Cancel: the edit is dropped along with the window.
        if (answer == mrCancel || answer == mrNone) {
            row.Cancel();
            ResultCode = ResultClosed;
            CloseWindow(ResultClosed);
            return false;
        }
        // Splits one day off the series. The master is posted with nothing new but the exception
        // for ApptDate, since the entries have not been written to it yet; the inserted row then
        // takes them as an appointment of its own without a repeat rule.
        if (answer == mrNo) {
            Field(row, "EXCEPTIONS")
                .SetAsString(TApptDetailRules::WithException(Field(row, "EXCEPTIONS").AsString(),
                                                             ApptDate));
            row.Post();
            RepeatRule = TRepeatAppt();
            Exceptions.clear();
            // The date edit was filled from the master's DATE, which is the start of the series.
            // The new row needs the day that was opened.
            MaskEditDate->setText(DateToShortText(DayDate(ApptDate)));
            row.Insert();
        }
    }

    TScheduleForm *book = Book();
    const bool audit = book && book->Book.AuditAppointments;
    // Has to be read before WriteRow fills the row and Post ends the insert state. A day just
    // split off a series is in insert state as well, so it counts as created.
    const bool created =
        row.State() == TDataSetState::Insert
        || Field(row, "EMPLOYEE").AsString().trimmed().isEmpty();
    if (created && audit)
        Field(row, "AUDIT").SetAsString(TApptDetailRules::CreatedText());

    // Gathered after the repeat branch, because that branch may have changed the rule, the
    // exceptions and the date.
    TApptEntries entries;
    GatherEntries(entries);
    QString notes;
    // A refusal leaves the row unposted and puts the focus on the date. On success, notes comes
    // back as stored and is shown if it differs from what was typed.
    if (!TApptDetailRules::WriteRow(row, entries, *m_patients, *m_codes, notes)) {
        MaskEditDate->setFocus();
        return false;
    }
    if (notes != entries.Notes)
        MemoNotes->setPlainText(notes);
    // Must run before Post, while the second cursor can still find the old values in the table.
    if (!created && audit)
        TAuditForm::UpdateAuditTrail(row, row, QString(), *m_stored);
    row.Post();
    // The shared table and the book's own cursor are separate from TableAppt and have to be told
    // to read the posted row.
    PracticeData().Appt->Refresh();
    if (book)
        book->Book.TableAppt.Refresh();

    const QDate date = EditDate();
    const int day = date.isValid() ? DateToYMD(date) : 0;
    // For a new appointment both values are still 0. They take the saved day and time, so the
    // book's audit gets the same place as origin and target instead of a move from nowhere.
    if (OpenedDate == 0)
        OpenedDate = day;
    if (OpenedTime == 0)
        OpenedTime = entries.Time;
    if (book)
        book->WriteApptAudit(EditMode, OpenedTime, entries.Desc.trimmed(),
                             Field(row, "PATIENT").AsString().trimmed(), entries.Time, day,
                             OpenedDate);
    // For a series, DATE is its first day and not the one that was opened, so ApptDate follows the
    // date edit only for a single appointment.
    if (RepeatRule.Slot.RepeatKind == RepeatNone)
        ApptDate = day;
    ResultCode = result;
    CloseWindow(result);
    return true;
}

// The appointment is saved as with OK; the caller learns from ResultBilling that billing was asked
// for.
void TApptDetailForm::BitBtnBillingClick()
{
    if (!CheckClearance(BillingFeature))
        return;
    SaveWith(ResultBilling);
}

// ---------------------------------------------------------------------------
// Edits

void TApptDetailForm::SpinTime(int direction)
{
    // One step is one slot of the day book, or 15 minutes without a book. AM or PM is set again
    // from the result, because a step can cross noon or midnight.
    TScheduleForm *book = Book();
    const int length = book ? book->Book.SlotLength : 15;
    const int t = TApptDetailRules::SpunTime(MaskEditTime->text(),
                                             ComboBoxAMPM->currentIndex() == 1,
                                             length, direction);
    ComboBoxAMPM->setCurrentIndex(TApptDetailRules::ShownPm(t) ? 1 : 0);
    MaskEditTime->setText(TApptDetailRules::ShownTime(t, true));
}

void TApptDetailForm::SpinLength(int direction)
{
    TScheduleForm *book = Book();
    const int step = book ? book->Book.SlotLength : 15;
    // The length stops at zero: 10 minutes less a step of 15 gives -5, which is shown as 0.
    const int minutes = TApptDetailRules::LengthMinutes(MaskEditLength->text())
                        + (direction > 0 ? step : -step);
    MaskEditLength->setText(TApptDetailRules::LengthText(std::max(minutes, 0)));
}

// Moves m_patients to the code it finds. A null cursor, an empty code and an unknown code all give
// an empty name.
QString TApptDetailForm::LookedUpPatientName(const QString &code)
{
    if (code.isEmpty() || !m_patients || !m_patients->FindKey({code}))
        return {};
    return TWaitListRules::PatientName(Field(*m_patients, "FIRSTNAME").AsString(),
                                       Field(*m_patients, "MIDDLE").AsString(),
                                       Field(*m_patients, "LASTNAME").AsString());
}

// A description already typed is kept; picking from the patient list, in contrast, replaces it.
void TApptDetailForm::FillPatientName(const QString &code)
{
    if (!EditDesc->text().isEmpty())
        return;
    const QString name = LookedUpPatientName(code);
    if (!name.isEmpty())
        EditDesc->setText(name);
}

// Runs when the patient field loses the focus. The suggestion is accepted first because it may
// complete the text, and the code is read only after that.
void TApptDetailForm::MaskEditPatientExit()
{
    {
        // The alerts below are the appointment's own ("T" and "A").
        const bool noAlert = AutoFillNoAlert;
        // The flag is shared with other windows, so its former value is put back and not simply
        // cleared.
        AutoFillNoAlert = true;
        AutoFillAccept(MaskEditPatient, AutoFill.PanelAutoFill);
        AutoFillNoAlert = noAlert;
    }
    const QString code = MaskEditPatient->text().trimmed();
    if (code.isEmpty())
        return;
    // A code that matches no patient is removed, so the field is left either empty or with a known
    // patient.
    if (!m_patients || !m_patients->FindKey({code})) {
        MaskEditPatient->clear();
        return;
    }
    FillPatientName(code);
    TAlertForm::CheckRecall(code, QStringLiteral("TA"));
}

// Unlike a patient, an unknown procedure code stays in the field; it just brings no defaults.
void TApptDetailForm::MaskEditProcedureExit()
{
    AutoFillAccept(MaskEditProcedure, AutoFill.PanelAutoFill);
    const QString code = MaskEditProcedure->text().trimmed();
    if (code.isEmpty() || !m_codes || !m_codes->FindKey({code}))
        return;
    const int length = int(Field(*m_codes, "APPT_LEN").AsInteger());
    // The procedure fills gaps only. A code with APPT_LEN 30 turns a length of 0 into 30 minutes
    // but leaves 45 alone; the colour follows the same rule.
    if (TApptDetailRules::LengthMinutes(MaskEditLength->text()) == 0 && length > 0)
        MaskEditLength->setText(TApptDetailRules::LengthText(length));
    const int color = int(Field(*m_codes, "APPT_COLOR").AsInteger());
    if (ApptColor == 0 && color > 0)
        SetColor(color);
}

// An unusable date is replaced by the day the window was opened for, and the focus goes back so
// that the user sees the change.
void TApptDetailForm::MaskEditDateExit()
{
    if (EditDate().isValid())
        return;
    MaskEditDate->setText(DateToShortText(DayDate(ApptDate)));
    MaskEditDate->setFocus();
}

void TApptDetailForm::SpeedButtonDateClick()
{
    QString text = MaskEditDate->text();
    // Text that cannot be converted makes the first attempt throw; the calendar then starts from
    // ApptDate.
    try {
        PickDate(text);
    } catch (const EConvertError &) {
        text = DateToShortText(DayDate(ApptDate));
        PickDate(text);
    }
    MaskEditDate->setText(text);
}

// ---------------------------------------------------------------------------
// Lists and hand-over

void TApptDetailForm::SpeedButtonPatientClick()
{
    MaskEditPatient->setFocus();
    const int result =
        ShowPatientList(MaskEditPatient->text(), TPatientList::OptionReturnNewOrEdit);
    if (result == PickAccepted) {
        // An accepted pick is read from the shared patient table's current row.
        TTable &patient = *PracticeData().Patient;
        SuppressAutoFill = true;
        MaskEditPatient->setText(Field(patient, "CODE").AsString());
        SuppressAutoFill = false;
        EditDesc->setText(TWaitListRules::PatientName(Field(patient, "FIRSTNAME").AsString(),
                                                      Field(patient, "MIDDLE").AsString(),
                                                      Field(patient, "LASTNAME").AsString()));
        // Automatic filling is no longer suppressed at this point, so moving the focus lets
        // MaskEditPatientExit check the picked patient and show the alerts.
        MaskEditProcedure->setFocus();
        return;
    }
    if (result != PickNewRecord && result != PickEditRecord)
        return;
    // Taken from the list's own cursor, and 0 when that has no record to offer.
    const qint64 listRecNo =
        PatientList && PatientList->Table1 && PatientList->Table1->Active()
                && PatientList->Table1->HasRecord()
            ? PatientList->Table1->RecNo()
            : 0;
    TPatientForm *patientForm = nullptr;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        CreateLocalisedForm(patientForm);
        if (result == PickEditRecord)
            patientForm->SavedRecordNumber = listRecNo;
        patientForm->FormSetup();
        patientForm->ReleaseOnClose = true;
        if (result == PickNewRecord)
            patientForm->BitBtnNewClick();
        QApplication::restoreOverrideCursor();
    }
    // HandOver saves and closes this dialog. If the save is refused, the patient window still
    // opens, but without a field to return its code to.
    TBookCallBack back;
    if (HandOver(ResultHandOver, &TScheduleForm::PatientCallback, back))
        patientForm->CallBack.SetTarget(back.DataSet, QString(), back.Control);
    patientForm->CallBack.OnDone = back.OnDone;
}

void TApptDetailForm::SpeedButtonProcedureClick()
{
    MaskEditProcedure->setFocus();
    EnsureRegisteredForm(14);
    if (!CodeList) {
        if (auto *standIn = qobject_cast<TStandInForm *>(RegisteredForm(14)))
            standIn->FormSetup();
        return;
    }
    CodeList->CloseForNewEdit = true;
    const int result = CodeList->PickCode(MaskEditProcedure->text(), 0);
    if (result == PickAccepted) {
        MaskEditProcedure->setText(Field(*PracticeData().Code, "CODE").AsString());
        MaskEditDate->setFocus();
        return;
    }
    if (result != PickNewRecord && result != PickEditRecord)
        return;
    // The request is completed before HandOver, which saves and refreshes tables. Unlike the
    // patient window, the code window opens only once the appointment is saved.
    TCodeFormRequest request;
    request.NewCode = result == PickNewRecord;
    request.RecNo = result == PickEditRecord ? PracticeData().Code->RecNo() : 0;
    TBookCallBack back;
    HandOver(ResultSaved, &TScheduleForm::CodeCallback, back);
    if (!back.Saved)
        return;
    request.DataSet = back.DataSet;
    request.Control = back.Control;
    request.OnDone = back.OnDone;
    OpenCodeForm(request);
}

void TApptDetailForm::SpeedButtonLocationClick()
{
    MaskEditLocation->setFocus();
    TContactList list(this);
    const int result = list.PickContact(MaskEditLocation->text(), 9, TContactList::CloseForEdit);
    if (result == PickAccepted) {
        MaskEditLocation->setText(Field(*PracticeData().Contact, "CODE").AsString());
        MemoNotes->setFocus();
        return;
    }
    if (result != PickNewRecord && result != PickEditRecord)
        return;
    // Runs like the patient hand-over: the address window is prepared first, then the appointment
    // is saved and the callback attached. list stays alive until the end, so its RecordNumber can
    // still be read.
    TAddressForm *address = nullptr;
    CreateLocalisedForm(address);
    address->ReleaseOnClose = true;
    address->FormSetup();
    if (result == PickNewRecord)
        address->BitBtnNewClick();
    else
        address->GotoContactRecord(list.RecordNumber);
    TBookCallBack back;
    if (HandOver(ResultHandOver, &TScheduleForm::LocationCallback, back))
        address->CallBack.SetTarget(back.DataSet, QString(), back.Control);
    address->CallBack.OnDone = back.OnDone;
}

// Saves the appointment, which closes this dialog, and prepares the way back for the code the next
// window returns. False means there is no way back; back.Saved tells separately whether the save
// worked, since it can succeed without a book.
bool TApptDetailForm::HandOver(int result, void (TScheduleForm::*callBack)(), TBookCallBack &back)
{
    // The row is stored before its patient is known, so an empty description gets a placeholder.
    if (EditDesc->text().isEmpty())
        EditDesc->setText(QStringLiteral("*"));
    back.Saved = SaveWith(result);
    TScheduleForm *book = Book();
    if (!back.Saved || !book)
        return false;
    // The targets are the shared table and an edit of the day book, because this dialog's own
    // cursor and controls may not last until the code arrives.
    back.DataSet = SharedApptRef();
    back.Control = EditRef(book->EditCallBackCode);
    back.OnDone = [target = QPointer<TScheduleForm>(book), callBack] {
        if (target)
            (target.data()->*callBack)();
    };
    // Tells the book which row the returned code belongs to; the number is read after the post, so
    // a new appointment has one too.
    book->CallBackRecNo = TableAppt->RecNo();
    return true;
}

void TApptDetailForm::SpeedButtonVisitTypeClick()
{
    TLookupList list(this);
    list.LookupType = QStringLiteral("11");
    if (list.ShowModal() != PickAccepted || !list.ListTable())
        return;
    // Keeps the visit type set here from being taken for typing.
    SuppressAutoFill = true;
    EditVisitType->setText(list.ListTable()->FieldByName(QStringLiteral("CODE")).AsString());
    SuppressAutoFill = false;
}

void TApptDetailForm::SpeedButtonColorClick()
{
    QColorDialog dialog(PanelColorOf(ApptColor), this);
    dialog.setObjectName(QStringLiteral("ColorDialog1"));
    if (ExecModalDialog(dialog) != QDialog::Accepted)
        return;
    const QColor chosen = dialog.selectedColor();
    // Packs the colour the way PanelColorOf unpacks it: red 255, green 128, blue 0 gives 255 +
    // 32768 = 33023. White ends up as 0 in SetColor.
    SetColor(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
}

void TApptDetailForm::BitBtnRepeatClick()
{
    RunRepeatForm(false, true);
}

void TApptDetailForm::BitBtnTemplateClick()
{
    RunRepeatForm(true, true);
}

void TApptDetailForm::BitBtnMultiScheduleClick()
{
    TMultiScheduleForm form(this);
    // The window edits a copy of the list; Resources changes only when it ends with 13.
    form.ResourceList = Resources;
    TScheduleForm *book = Book();
    form.RootEmployee = book ? book->CurrentEmployee : QString();
    form.RadioGroup1->hide();
    if (form.ShowModal() == 13)
        Resources = form.ResourceList;
}

void TApptDetailForm::BitBtnWaitListClick()
{
    MaskEditPatient->setFocus();
    TWaitListForm *list = ShowWaitList();
    if (!list)
        return;
    // A child of this modal window, so that it takes input while this window waits.
    list->setParent(this, list->windowFlags() | Qt::Window);
    // setParent hides a window, so it has to be shown again afterwards.
    list->show();
    list->CallBack.SetTarget([table = QPointer<TTable>(TableAppt.get())]() -> TTable * {
        return table.data();
    }, QString(), EditRef(EditHolder));
    // The list is now a child of this dialog and is destroyed with it, which is why capturing this
    // is enough here. Errors are caught because the call comes from the other window and not
    // through a guarded handler.
    list->CallBack.OnDone = [this] {
        try {
            WaitListCallBack();
        } catch (const EDatabaseError &error) {
            ShowError(error);
        }
    };
}

// EditHolder receives the record number of the chosen wait list entry. Text that is no number, a
// number below 1, or a row no longer being edited ends the call without any change.
void TApptDetailForm::WaitListCallBack()
{
    bool number = false;
    const qint64 recno = EditHolder->text().trimmed().toLongLong(&number);
    if (!number || recno <= 0 || !Editing())
        return;
    auto entries = OwnCursor(*PracticeData().WaitList, QString());
    if (!TWaitListRules::TakeIntoAppointment(*entries, recno, *TableAppt))
        return;
    // TakeIntoAppointment wrote to the row, but saving takes its values from the controls. Without
    // this copy back, the old control contents would overwrite the entry.
    TTable &row = *TableAppt;
    EditDesc->setText(Field(row, "DESC").AsString());
    SuppressAutoFill = true;
    MaskEditPatient->setText(Field(row, "PATIENT").AsString());
    SuppressAutoFill = false;
    MaskEditProcedure->setText(Field(row, "PROCEDURE").AsString());
    MemoNotes->setPlainText(Field(row, "NOTES").AsString());
    MemoReason->setPlainText(Field(row, "REASON").AsString());
}

void TApptDetailForm::BitBtnInsuranceClick()
{
    const QString code = MaskEditPatient->text().trimmed();
    // The popup is filled from the row the search finds, so an unknown code opens nothing.
    if (code.isEmpty() || !m_patients || !m_patients->FindKey({code}))
        return;
    TInsurancePopUp popup(this);
    popup.FillFrom(*m_patients);
    ExecModalDialog(popup);
}

void TApptDetailForm::SpellNotes()
{
    EnsureRegisteredForm(40);
    if (SpellingForm) {
        QWidget *memo = MemoNotes;
        SpellingForm->CheckControlVar(memo);
    }
}

void TApptDetailForm::BitBtnAuditClick()
{
    // Shows the trail as the row holds it now; what the next save adds is not in it yet.
    ShowAuditTrail(TableAppt->Active() ? Field(*TableAppt, "AUDIT").AsString() : QString(), this);
}

// ---------------------------------------------------------------------------
// Keys

void TApptDetailForm::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+Shift+F9 saves with the window out of sight, through the same checks as OK. The
    // modifiers must match exactly.
    if (event->key() == Qt::Key_F9
        && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
        hide();
        try {
            BitBtnOKClick();
        } catch (const EDatabaseError &error) {
            ShowError(error);
        }
        // A refused save keeps the window: hidden, its modal loop would hold the program.
        if (!m_closing)
            show();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Leaving a field is handled and then passed on, because the edit needs its own focus event too.
// Only keys used up here answer true. Database errors are caught at this level, since Qt calls the
// filter directly.
bool TApptDetailForm::eventFilter(QObject *watched, QEvent *event)
{
    try {
        if (event->type() == QEvent::FocusOut) {
            // The patient field is skipped while code is filling it; procedure and date are
            // checked whenever they lose the focus.
            if (watched == MaskEditPatient && !SuppressAutoFill)
                MaskEditPatientExit();
            else if (watched == MaskEditProcedure)
                MaskEditProcedureExit();
            else if (watched == MaskEditDate)
                MaskEditDateExit();
        } else if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            const bool shift = key->modifiers() == Qt::ShiftModifier;
            // F5 opens the list that belongs to the field. Date, time and length have none here,
            // so their key goes on to the default handling.
            if (key->key() == Qt::Key_F5 && key->modifiers() == Qt::NoModifier) {
                if (watched == MaskEditPatient)
                    SpeedButtonPatientClick();
                else if (watched == MaskEditProcedure)
                    SpeedButtonProcedureClick();
                else if (watched == MaskEditLocation)
                    SpeedButtonLocationClick();
                else if (watched == EditVisitType)
                    SpeedButtonVisitTypeClick();
                else
                    return QDialog::eventFilter(watched, event);
                return true;
            }
            // Shift with Up or Down does the same as the + and - buttons beside time and length.
            if (shift && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
                const int direction = key->key() == Qt::Key_Up ? 1 : -1;
                if (watched == MaskEditTime) {
                    SpinTime(direction);
                    return true;
                }
                if (watched == MaskEditLength) {
                    SpinLength(direction);
                    return true;
                }
            }
        }
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
    return QDialog::eventFilter(watched, event);
}
