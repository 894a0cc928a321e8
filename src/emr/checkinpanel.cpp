/*
 * Builds the check-in panel and carries one visit row through it, from display to posting or
 * cancelling. PanelCheckInSetup loads the row into the controls, the change handlers fill the
 * labels beside them, and OK validates, writes and posts. Six controls are bound to visit fields
 * through the shared binder; the date and time boxes are not, so setup fills them and OK reads
 * them back itself. The list buttons write their choice straight into the visit row, which has to
 * be in edit state first. The patient lookup table is shared too, and several methods here move
 * its current row.
 */
#include "emr/checkinpanel.h"

#include "emr/emrvisitcontext.h"
#include "emr/exampanel.h"
#include "emr/vitalspanel.h"
#include "emr/emrformprivate.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "emr/checkinrules.h"
#include "emr/visitnumbering.h"
#include "emr/visitsummary.h"
#include "framework/autofill.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "patients/fittedlabel.h"
#include "patients/patientlist.h"
#include "patients/relationform.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <tuple>

using namespace EMRFormDetail;

// The order matters: the controls are made first, then bound to their fields, then connected, and
// laid out last. The binder and the connections take the member pointers, which hold nothing
// usable until the first part has run.
TCheckInPanel::TCheckInPanel(TEMRVisitContext &form) : TEMRPanel(form, "PanelCheckIn")
{
    QWidget *panel = this;
    TFieldBinder *binder = Form.VisitBinder();
    // Makes a named line edit; a length of 0 would leave Qt's own limit in place. The lengths cap
    // what can be typed, as with the 30 characters for the one accompanying, which
    // SpeedButtonRelationsClick also cuts its text to.
    const auto edit = [panel](const char *name, int length) {
        auto *e = Named<QLineEdit>(panel, name);
        if (length > 0)
            e->setMaxLength(length);
        return e;
    };
    // Makes a small button with the caption "..."; the step buttons made with it get their own
    // caption afterwards.
    const auto list = [panel](const char *name, const char *hint) {
        return NamedToolButton(panel, name, QStringLiteral("..."), QLatin1String(hint));
    };
    // The values the chosen patient and visit type give fit the place the panel gives
    // them: a long name moves no box of the panel.
    const auto label = [panel](const char *name) { return Named<TFittedLabel>(panel, name); };

    DBEditPatient = edit("DBEditPatient", 10);
    SpeedButtonClient = list("SpeedButtonClient", "List all patients [F5]");
    LabelCIPatientName = label("LabelCIPatientName");
    LabelPrimaryInsurance = label("LabelPrimaryInsurance");
    LabelLastPE = label("LabelLastPE");
    LabelCILastDate = label("LabelCILastDate");
    LabelCILastProv = label("LabelCILastProv");
    MemoDiag = Named<QPlainTextEdit>(panel, "MemoDiag");
    MemoDiag->setReadOnly(true);
    // Masked as every date box is, so a date typed as digits alone fills it.
    auto *dateEdit = Named<TMaskEdit>(panel, "MaskEditCIDate");
    dateEdit->SetEditMask(DateEditMask);
    // The member is a plain QLineEdit pointer, so the edit mask has to be set through the derived
    // pointer before this.
    MaskEditCIDate = dateEdit;
    AttachDateEditKeys(MaskEditCIDate);
    SpinButtonDateUp = list("SpinButtonDateUp", "Select next/previous date [Shift-Up/Shift-Down]");
    SpinButtonDateUp->setText(QStringLiteral("+"));
    SpinButtonDateDown =
        list("SpinButtonDateDown", "Select next/previous date [Shift-Up/Shift-Down]");
    SpinButtonDateDown->setText(QStringLiteral("-"));
    SpeedButtonCIDate = list("SpeedButtonCIDate", "Select date [F5]");
    MaskEditTime = edit("MaskEditTime", 5);
    // With this mask an empty box still gives the text ":", so whoever reads the time has to pick
    // out the digits instead of converting the text as it is.
    MaskEditTime->setInputMask(QStringLiteral("99:99;_"));
    SpinButtonTimeUp = list("SpinButtonTimeUp", "Select next/previous time [Shift-Up/Shift-Down]");
    SpinButtonTimeUp->setText(QStringLiteral("+"));
    // Step buttons draw arrows; their "Select" hint would otherwise give them the list icon.
    SpinButtonTimeUp->setArrowType(Qt::UpArrow);
    SpinButtonTimeDown =
        list("SpinButtonTimeDown", "Select next/previous time [Shift-Up/Shift-Down]");
    SpinButtonTimeDown->setText(QStringLiteral("-"));
    SpinButtonTimeDown->setArrowType(Qt::DownArrow);
    ComboBoxAMPM = Named<QComboBox>(panel, "ComboBoxAMPM");
    // The time rules compare against exactly these two texts, and setCurrentText finds its item by
    // them. A translated or reworded item would break both.
    ComboBoxAMPM->addItems({QStringLiteral("AM"), QStringLiteral("PM")});
    DBEditCIProvider = edit("DBEditCIProvider", 10);
    SpeedButtonCIProvider = list("SpeedButtonCIProvider", "List all providers [F5]");
    DBEditCILocation = edit("DBEditCILocation", 10);
    SpeedButtonCILocation = list("SpeedButtonCILocation", "List all locations [F5]");
    LabelAccompanied = Named<QLabel>(panel, "LabelAccompanied");
    LabelAccompanied->setText(QStringLiteral("Accompanied By (If Under 18)"));
    DBEditAccompanied = edit("DBEditAccompanied", 30);
    SpeedButtonRelations = list("SpeedButtonRelations", "List all relations [F5]");
    DBEditCIVisitType = edit("DBEditCIVisitType", 10);
    SpeedButtonCIVisitType = list("SpeedButtonCIVisitType", "List all visit types [F5]");
    LabelCIVisitType = label("LabelCIVisitType");
    DBMemoCIComplaint = Named<QPlainTextEdit>(panel, "DBMemoCIComplaint");
    SpeedButtonCIZoomNote = list("SpeedButtonCIZoomNote", "Chief Complaint Pick List");
    ButtonCIOK = NamedButton(panel, "ButtonCIOK", QStringLiteral("&OK"));
    Button2 = NamedButton(panel, "Button2", QStringLiteral("&Cancel"));

    // Only these six go through the binder. A control added to the panel is neither loaded by
    // LoadAll nor written by WriteAll until it is bound here.
    binder->Bind(DBEditPatient, QStringLiteral("PATIENT"));
    binder->Bind(DBEditCIProvider, QStringLiteral("EMPLOYEE"));
    binder->Bind(DBEditCILocation, QStringLiteral("ROOM"));
    binder->Bind(DBEditAccompanied, QStringLiteral("ACCOMP"));
    binder->Bind(DBEditCIVisitType, QStringLiteral("VISIT_TYPE"));
    binder->Bind(DBMemoCIComplaint, QStringLiteral("COMPLAINT"));

    // textChanged also fires when code sets the text, so the name and insurance follow a patient
    // loaded by the binder or picked from the list, not just a typed one.
    connect(DBEditPatient, &QLineEdit::textChanged, this, [this] { DBEditPatientChange(); });
    // Each code edit's type-ahead table (of the practice open when typed), lookup type and
    // field.
    using TSharedTable = TTable *TFileForm::*;
    const QList<std::tuple<QLineEdit *, TSharedTable, QString, QString>> codeEdits{
        {DBEditPatient, &TFileForm::Patient, QString(), QStringLiteral("PATIENT")},
        {DBEditCIProvider, &TFileForm::Employee, QString(), QStringLiteral("EMPLOYEE")},
        {DBEditCIVisitType, &TFileForm::Lookup, QStringLiteral("11"),
         QStringLiteral("VISIT_TYPE")},
        {DBEditCILocation, &TFileForm::Lookup, QStringLiteral("6"), QStringLiteral("ROOM")}};
    for (const auto &[codeEdit, table, type, fieldName] : codeEdits) {
        // Plain copies, because C++17 does not let a lambda capture a structured binding. They are
        // captured by value below, since the list itself is gone once the constructor returns.
        QLineEdit *edit = codeEdit;
        const TSharedTable lookup = table;
        const QString lookupType = type;
        const QString field = fieldName;
        // textEdited fires for typing alone, unlike textChanged, so loading a visit into the panel
        // offers no type-ahead.
        connect(edit, &QLineEdit::textEdited, this, [this, edit, lookup, lookupType] {
            AutoFillLookup(edit, PracticeData().*lookup, lookupType, afBelow, Form.CodeAutoFill());
        });
        // The four code edits share one exit handler; the captured field name tells it where an
        // accepted code belongs.
        connect(edit, &QLineEdit::editingFinished, this,
                [this, field] { DBEditPatientExit(field); });
    }
    connect(DBEditCIVisitType, &QLineEdit::textChanged, this,
            [this] { DBEditCIVisitTypeChange(); });
    connect(SpeedButtonClient, &QToolButton::clicked, this, [this] { SpeedButtonClientClick(); });
    connect(SpeedButtonCIProvider, &QToolButton::clicked, this,
            [this] { SpeedButtonCIProviderClick(); });
    connect(SpeedButtonCILocation, &QToolButton::clicked, this,
            [this] { SpeedButtonCILocationClick(); });
    connect(SpeedButtonCIVisitType, &QToolButton::clicked, this,
            [this] { SpeedButtonCIVisitTypeClick(); });
    connect(SpeedButtonRelations, &QToolButton::clicked, this,
            [this] { SpeedButtonRelationsClick(); });
    connect(SpeedButtonCIZoomNote, &QToolButton::clicked, this,
            [this] { SpeedButtonCIZoomNoteClick(); });
    connect(SpinButtonDateUp, &QToolButton::clicked, this,
            [this] { DateEditNextDay(MaskEditCIDate); });
    connect(SpinButtonDateDown, &QToolButton::clicked, this,
            [this] { DateEditPrevDay(MaskEditCIDate); });
    // PickDate works on a copy of the text, and the box is set only when no conversion error came
    // back.
    connect(SpeedButtonCIDate, &QToolButton::clicked, this, [this] {
        QString text = MaskEditCIDate->text();
        try {
            PickDate(text);
        } catch (const EConvertError &error) {
            // A mistyped date stays as typed, for mending.
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
            return;
        }
        MaskEditCIDate->setText(text);
    });
    connect(SpinButtonTimeUp, &QToolButton::clicked, this, [this] { SpinButtonTimeUpClick(); });
    connect(SpinButtonTimeDown, &QToolButton::clicked, this,
            [this] { SpinButtonTimeDownClick(); });
    connect(ButtonCIOK, &QPushButton::clicked, this, [this] { ButtonCIOKClick(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    auto *grid = new QGridLayout(panel);
    TCaptionedLines lines(grid);
    // A reference to the helper's own counter: rows placed by hand below and rows added through
    // line() advance the same number, so neither lands on top of the other.
    int &row = lines.Row();
    grid->addWidget(new QLabel(QStringLiteral("Patient Check In"), panel), row++, 0, 1, 4);
    const auto line = [&lines](const QString &caption, QWidget *a, QWidget *b = nullptr,
                               QWidget *c = nullptr) { lines.Add(caption, a, b, c); };
    line(QStringLiteral("Patient"), DBEditPatient, SpeedButtonClient, LabelCIPatientName);
    line(QStringLiteral("Primary Insurance"), LabelPrimaryInsurance);
    line(QStringLiteral("Last Physical Exam"), LabelLastPE);
    line(QStringLiteral("Last Visit - Date"), LabelCILastDate);
    line(QStringLiteral("Provider"), LabelCILastProv);
    line(QStringLiteral("Diagnosis"), MemoDiag);
    auto *date = new QHBoxLayout;
    // The casts give the braced list one element type; the boxes and the buttons have different
    // classes, from which none could be deduced.
    for (QWidget *w : {static_cast<QWidget *>(MaskEditCIDate), static_cast<QWidget *>(SpinButtonDateUp),
                       static_cast<QWidget *>(SpinButtonDateDown),
                       static_cast<QWidget *>(SpeedButtonCIDate)})
        date->addWidget(w);
    // The caption uses the row as it stands and the layout after it moves it on, so both share one
    // line. The time row below does the same.
    grid->addWidget(new QLabel(QStringLiteral("Date"), panel), row, 0);
    grid->addLayout(date, row++, 1, 1, 3);
    auto *time = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(MaskEditTime), static_cast<QWidget *>(SpinButtonTimeUp),
                       static_cast<QWidget *>(SpinButtonTimeDown),
                       static_cast<QWidget *>(ComboBoxAMPM)})
        time->addWidget(w);
    grid->addWidget(new QLabel(QStringLiteral("Check-In Time"), panel), row, 0);
    grid->addLayout(time, row++, 1, 1, 3);
    line(QStringLiteral("Responsible Provider"), DBEditCIProvider, SpeedButtonCIProvider);
    line(QStringLiteral("Room"), DBEditCILocation, SpeedButtonCILocation);
    // Placed by hand and not through line(), because the caption is a member that
    // DBEditPatientChange hides together with the edit and its button.
    grid->addWidget(LabelAccompanied, row, 0);
    grid->addWidget(DBEditAccompanied, row, 1);
    grid->addWidget(SpeedButtonRelations, row++, 2);
    line(QStringLiteral("Visit Type"), DBEditCIVisitType, SpeedButtonCIVisitType,
         LabelCIVisitType);
    line(QStringLiteral("Chief Complaint"), DBMemoCIComplaint, SpeedButtonCIZoomNote);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonCIOK);
    buttons->addWidget(Button2);
    grid->addLayout(buttons, row, 0, 1, 4);
}

// Splits the stored hhmm number over the two controls: 1430 shows as "02:30" and PM.
void TCheckInPanel::ShowCheckInTime(int timeIn)
{
    const TCheckInTime shown = CheckInTimeOf(timeIn);
    MaskEditTime->setText(shown.Text);
    ComboBoxAMPM->setCurrentText(shown.AmPm);
}

// Expects the visit table to stand on the row to show. The row's patient is selected first,
// because the history further down is read for the form's patient code and not from the row.
void TCheckInPanel::PanelCheckInSetup()
{
    TTable &visit = *Form.VisitTable();
    // A new check-in has no patient to select yet.
    if (!Form.CheckInPending())
        Form.ButtonSelectClick(&Form.Window());
    Form.VisitBinder()->LoadAll();
    // Once the row has a patient, the code is locked and its list button hidden; the patient can
    // be chosen only while the field is blank.
    const bool hasPatient = !Text(visit, "PATIENT").trimmed().isEmpty();
    DBEditPatient->setReadOnly(hasPatient);
    SpeedButtonClient->setVisible(!hasPatient);
    MaskEditCIDate->setText(DateToShortText(Field(visit, "DATE_IN").AsDate()));
    ShowCheckInTime(int(Field(visit, "TIME_IN").AsInteger()));
    DBEditPatient->setFocus();
    // Puts the patient table on the visit's patient; SpeedButtonRelationsClick later reads the
    // client's code and type from that row.
    Form.PatientTable()->FindKey({Text(visit, "PATIENT").trimmed()});

    MemoDiag->clear();
    const QString &patient = Form.PatientCode();
    const int lastPhysical = GetLastPhysical(patient);
    // A number below 1 stands for no known physical exam and leaves the label blank instead of
    // being converted to a date.
    LabelLastPE->setText(lastPhysical < 1 ? QString() : DateToShortText(YMDToDate(lastPhysical)));
    LabelCILastDate->clear();
    LabelCILastProv->clear();
    TTable *patients = Form.PatientLookup();
    if (!patient.isEmpty() && patients && patients->FindKey({patient})) {
        // The patient's own last date is the fallback. When a billed visit is found, its date
        // replaces this one, and only then are the provider and diagnoses filled.
        const TField lastDate = Field(*patients, "LAST_DATE");
        if (!lastDate.IsNull())
            LabelCILastDate->setText(DateToShortText(lastDate.AsDate()));
        if (const std::optional<TLastVisit> last = LastBilledVisit(patient)) {
            LabelCILastDate->setText(DateToShortText(last->Date));
            LabelCILastProv->setText(last->Provider);
            MemoDiag->setPlainText(last->Diagnoses);
        }
    }
    // Called outright because textChanged stays silent when the loaded code equals the one already
    // in the box. Without these calls, a second visit of the same patient would keep labels, and
    // the choice of showing the accompanying line, worked out for the first.
    DBEditCIVisitTypeChange();
    DBEditPatientChange();
}

// Moves the bound controls into the visit row first and checks the row, so the checks see what is
// on the panel. Patient and provider must both be filled in and found in their tables. The first
// that fails is reported, gets the focus and ends the check; nothing is posted here.
bool TCheckInPanel::ValidateCheckIn()
{
    TTable &visit = *Form.VisitTable();
    Form.VisitBinder()->WriteAll();
    // The code is looked up trimmed and in capitals, so "ab12 " finds AB12. The row gets that form
    // later, in WriteCheckIn.
    const QString patient = Text(visit, "PATIENT").trimmed().toUpper();
    if (patient.isEmpty() || !Form.PatientLookup()->FindKey({patient})) {
        TranslatedMessageDlg(QStringLiteral("Invalid patient selected."), mtError, mbOK);
        DBEditPatient->setFocus();
        return false;
    }
    const QString provider = Text(visit, "EMPLOYEE").trimmed();
    if (provider.isEmpty() || !Form.EmployeeLookup()->FindKey({provider})) {
        TranslatedMessageDlg(QStringLiteral("Invalid provider."), mtError, mbOK);
        DBEditCIProvider->setFocus();
        return false;
    }
    return true;
}

// Runs in four steps: validate, read the date and time, write them to the row, post it. A failure
// at any of these returns early with the panel still showing, so the entry can be mended and OK
// pressed again.
void TCheckInPanel::ButtonCIOKClick()
{
    if (!ValidateCheckIn())
        return;
    TTable &visit = *Form.VisitTable();
    // Everything typed is read before anything is written: a refused date leaves the
    // check-in on the panel for mending.
    QDate date;
    try {
        date = ShortTextToDate(DateEditText(MaskEditCIDate));
    } catch (const EConvertError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        MaskEditCIDate->setFocus();
        return;
    }
    // Yields the 24-hour number the row stores: "02:30" with PM becomes 1430, and an empty box 0.
    const int time = StoredCheckInTime(MaskEditTime->text(), ComboBoxAMPM->currentText());
    WriteCheckIn(visit, date, time);
    try {
        // A new check-in is stored by PostInsertedVisit, which can refuse and may give a reason;
        // without a reason the method ends silently. An existing visit is simply posted.
        if (Form.CheckInPending()) {
            QString refusal;
            if (!PostInsertedVisit(visit, &refusal)) {
                if (!refusal.isEmpty())
                    TranslatedMessageDlg(refusal, mtError, mbOK);
                return;
            }
        } else {
            visit.Post();
        }
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    // Read before the next call, so the status names the patient just posted, whichever row that
    // call leaves current.
    const QString patient = Text(visit, "PATIENT");
    Form.SpeedButtonCheckInClick();
    Form.ShowPatientStatus(patient,
                           Form.PatientStateText(patient, QStringLiteral("is checked in.")));
}

// Drops unsaved changes, removes a stored row that has no patient, and goes back by way of
// SpeedButtonCheckInClick.
void TCheckInPanel::Button2Click()
{
    TTable &visit = *Form.VisitTable();
    Form.ClearSelectedPatient();
    // Read before Cancel, so that the delete below is decided by the state on entry. Cancel also
    // comes before the patient test, which therefore looks at the stored value and not at an
    // abandoned edit.
    const bool pending = Form.CheckInPending();
    if (Form.VisitEditing())
        visit.Cancel();
    // A row stored without a patient is no visit; a new check-in's own row was never stored.
    if (!pending && visit.HasRecord() && Text(visit, "PATIENT").trimmed().isEmpty())
        visit.Delete();
    // The record is released while the table still stands on it; First then moves to another row.
    visit.UnlockRecord();
    visit.First();
    Form.SpeedButtonCheckInClick();
}

// Runs on each change of the code, so a half-typed code that matches nothing just blanks the name
// and insurance. In that case the accompanying controls stay as they were. A match leaves the
// patient lookup table on the found patient.
void TCheckInPanel::DBEditPatientChange()
{
    LabelCIPatientName->clear();
    TTable *patients = Form.PatientLookup();
    if (!patients)
        return;
    const QString code = DBEditPatient->text().trimmed().toUpper();
    if (code.isEmpty() || !patients->FindKey({code})) {
        LabelPrimaryInsurance->clear();
        return;
    }
    LabelCIPatientName->setText(Text(*patients, "FULLNAME"));
    QString insurance;
    const QString company = Text(*patients, "INS1_CODE").trimmed();
    if (!company.isEmpty()) {
        // A table of its own with the contact table's settings: choosing an index and searching
        // here does not disturb the index or position of the shared one.
        TTable contacts;
        CloneTableSettings(contacts, *PracticeData().Contact);
        contacts.SetIndexName(QStringLiteral("CODE"));
        contacts.Open();
        if (contacts.FindKey({company}))
            insurance = Text(contacts, "CODE").trimmed() + QStringLiteral(" - ")
                        + Text(contacts, "COMPANY").trimmed();
    }
    LabelPrimaryInsurance->setText(insurance);
    // The age counts at the visit's date, not today's. Someone who turned 18 after the visit still
    // gets the accompanying controls when that visit is opened again.
    const TPatientAge age = AgeAt(Field(*patients, "BIRTHDATE").AsDate(),
                                  Field(*Form.VisitTable(), "DATE_IN").AsDate());
    const bool minor = age.Years < 18;
    LabelAccompanied->setVisible(minor);
    DBEditAccompanied->setVisible(minor);
    SpeedButtonRelations->setVisible(minor);
}

// Does nothing unless the type-ahead offer is on screen, so leaving an edit after typing a full
// code costs nothing. Otherwise the offer is accepted into the named field.
void TCheckInPanel::DBEditPatientExit(const QString &fieldName)
{
    const TAutoFillPanel &autoFill = Form.CodeAutoFill();
    if (!autoFill.PanelAutoFill || !autoFill.PanelAutoFill->isVisible())
        return;
    // Left by leaving the check-in, whose row has gone: the offer goes with it.
    if (!Form.VisitWritable() || !Form.VisitEditing()) {
        autoFill.PanelAutoFill->hide();
        return;
    }
    AutoFillAcceptField(*Form.VisitTable(), fieldName, autoFill.PanelAutoFill);
}

// Shows the description of the typed visit type; an empty or unknown code blanks the label. As
// with the insurance, the search runs on a separate table so that the shared one keeps its place.
void TCheckInPanel::DBEditCIVisitTypeChange()
{
    const QString code = DBEditCIVisitType->text().trimmed();
    QString description;
    if (!code.isEmpty()) {
        TTable codes;
        CloneTableSettings(codes, *PracticeData().Code);
        codes.SetIndexName(QStringLiteral("CODE"));
        codes.Open();
        if (codes.FindKey({code}))
            description = Text(codes, "DESC");
    }
    LabelCIVisitType->setText(description);
}

void TCheckInPanel::SpeedButtonClientClick()
{
    // Setup already hides the button in this case; the test holds for a call that comes from
    // elsewhere.
    if (DBEditPatient->isReadOnly())
        return;
    // Only the result 13 counts as a choice; after any other the visit is untouched.
    if (ShowPatientList(DBEditPatient->text(), 0) != 13)
        return;
    TTable &visit = *Form.VisitTable();
    if (!Form.VisitEditing() && Form.VisitWritable() && !visit.IsEmpty())
        visit.Edit();
    // The list hands over its choice as the current row of the practice's patient table, so the
    // code is read from there.
    const QString code = Text(*PracticeData().Patient, "CODE");
    Field(visit, "PATIENT").SetAsString(code);
    // Setting the text also fires DBEditPatientChange, which brings up the name, insurance and
    // accompanying controls.
    DBEditPatient->setText(code);
}

// An empty result means nothing was picked. The code is written to the row's field, to which the
// box is bound, and not to the box itself; the visit type and room lists work the same way.
void TCheckInPanel::SpeedButtonCIProviderClick()
{
    const std::optional<QString> code = PickEmployee();
    if (!code)
        return;
    if (!Form.VisitEditing())
        Form.VisitTable()->Edit();
    Field(*Form.VisitTable(), "EMPLOYEE").SetAsString(*code);
}

void TCheckInPanel::SpeedButtonCIVisitTypeClick()
{
    // The same lookup type as the type-ahead of the visit type edit; the two have to stay alike,
    // or the list and the typing would offer different codes. The room's "6" below is paired in
    // the same way.
    const std::optional<QString> code = PickLookupCode(QStringLiteral("11"));
    if (!code)
        return;
    if (!Form.VisitEditing())
        Form.VisitTable()->Edit();
    Field(*Form.VisitTable(), "VISIT_TYPE").SetAsString(*code);
}

void TCheckInPanel::SpeedButtonCILocationClick()
{
    const std::optional<QString> code = PickLookupCode(QStringLiteral("6"));
    if (!code || !Form.VisitWritable())
        return;
    if (!Form.VisitEditing())
        Form.VisitTable()->Edit();
    Field(*Form.VisitTable(), "ROOM").SetAsString(*code);
}

// Lets the user pick who comes with the patient, for the form's patient and the client on the
// patient table's current row.
void TCheckInPanel::SpeedButtonRelationsClick()
{
    TRelationForm *relations = nullptr;
    CreateLocalisedForm(relations);
    relations->PatientCode = Form.PatientCode();
    relations->ClientCode = Text(*Form.PatientTable(), "CLIENT");
    relations->ClientType = Text(*Form.PatientTable(), "CLIENTTYPE");
    ExecModalDialog(*relations);
    // The result and the selection are copied out before the window is discarded, since the form
    // must not be read afterwards.
    const bool chosen = relations->ResultCode == TRelationForm::ResultOk;
    const QString selection = relations->Selection;
    DiscardWindow(relations);
    if (!chosen)
        return;
    if (!Form.VisitEditing())
        Form.VisitTable()->Edit();
    Field(*Form.VisitTable(), "ACCOMP").SetAsString(selection.left(30));
}

// Also serves the vitals panel: the memo to fill is the one on whichever of the two panels is
// showing. The exam panel owns the pick list, so the call goes through it.
void TCheckInPanel::SpeedButtonCIZoomNoteClick()
{
    auto *vitals = Form.Panel<TVitalsPanel>("PanelVitals");
    Form.Panel<TExamPanel>("PanelExam")->OpenExamPickList(
        QStringLiteral("COMPLAINT"),
        Form.ShownPanel() == vitals ? vitals->DBMemoVitalsComplaint : DBMemoCIComplaint,
        QStringLiteral("COMPLAINT"), Form.VisitTable());
}

void TCheckInPanel::SpinButtonTimeUpClick()
{
    SpinTime(true);
}

// Steps the shown time by one minute and changes only the two controls; the visit row gets the
// time when OK is pressed.
void TCheckInPanel::SpinTime(bool up)
{
    const TCheckInTime shown =
        SpinCheckInTime(MaskEditTime->text(), ComboBoxAMPM->currentText(), up);
    MaskEditTime->setText(shown.Text);
    ComboBoxAMPM->setCurrentText(shown.AmPm);
}

void TCheckInPanel::SpinButtonTimeDownClick()
{
    SpinTime(false);
}
