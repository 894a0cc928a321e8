/*
 * Checks a patient in and out through one row of the visits table. AttachPatient binds the edits
 * to that table and must come before LoadPage, which either finds the patient's open check-in or
 * posts a new row marked "X" and holds it in edit. CHECK_IN then carries the state: "X" for a
 * prepared row, "Y" once checked in, "N" after check-out. m_placeholder remembers the record
 * number of a prepared row, with 0 for none, so that DropPlaceholder can delete it when the user
 * goes elsewhere without checking in.
 */
#include "emr/patientcheckinpage.h"

#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "billing/paymentpickers.h"
#include "emr/checkinrules.h"
#include "emr/emrclock.h"
#include "emr/emrformprivate.h"
#include "emr/notetext.h"
#include "emr/visitnumbering.h"
#include "emr/visitsummary.h"
#include "framework/codelist.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "patients/notedialoghook.h"
#include "patients/patientform.h"
#include "patients/relationform.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

using EMRFormDetail::Field;
using EMRFormDetail::Text;

namespace {

// PatientFileVisits finds its table again by this name, so a child of the form with the same name
// would be mistaken for it.
const QString VisitTableName = QStringLiteral("TableVisit");

bool Editing(const TTable &table)
{
    return table.State() == TDataSetState::Edit || table.State() == TDataSetState::Insert;
}

void ShowError(const QString &message)
{
    TranslatedMessageDlg(message, mtError, mbOK);
}

// An employee cursor of the visits table's own, for the provider names it calculates.
TTable &EmployeeCursor(TTable &visits)
{
    // Found by name among the children of the visits table: made once for each such table and
    // destroyed along with it.
    auto *employees = visits.findChild<TTable *>(QStringLiteral("VisitEmployees"));
    if (!employees) {
        employees = new TTable(nullptr, &visits);
        employees->setObjectName(QStringLiteral("VisitEmployees"));
        employees->SetIndexName(QStringLiteral("EMPLOYEE"));
    }
    // Settings are copied at each opening, not just when the cursor is made, so a cursor that was
    // closed comes back on the practice open at that time.
    if (!employees->Active()) {
        CloneTableSettings(*employees, *PracticeData().Employee);
        employees->Open();
    }
    return *employees;
}

bool EmployeeOnFile(TTable &visits, const QString &code)
{
    // A blank code is refused without a search. The search moves the cursor, which nothing else
    // here relies on.
    return !code.trimmed().isEmpty() && EmployeeCursor(visits).FindKey({code.trimmed()});
}

} // namespace

TTable &PatientFileVisits(TPatientForm &form, bool open)
{
    // One visits table serves the whole patient form. With open set to false the caller may get a
    // closed table, which is enough for binding edits to it.
    auto *visits = form.findChild<TTable *>(VisitTableName, Qt::FindDirectChildrenOnly);
    if (!visits) {
        visits = new TTable(nullptr, &form);
        visits->setObjectName(VisitTableName);
        // Rows without a positive visit number stay out of sight. DropPlaceholder lifts this
        // filter for a moment to reach its row.
        visits->SetFilter(QStringLiteral("VISIT > 0"));
        visits->SetFiltered(true);
        // A new row is prepared from the form's patient table, which must therefore stand on the
        // right patient when a visit is added.
        visits->OnNewRecord = [&form](TTable &visit) {
            InitVisitRecord(visit, *form.TablePatient);
        };
        // The employee cursor is closed together with the visits, so that EmployeeCursor copies
        // fresh settings at its next use.
        visits->AfterClose = [](TTable &visit) {
            if (auto *employees = visit.findChild<TTable *>(QStringLiteral("VisitEmployees")))
                employees->Close();
        };
    }
    if (open && !visits->Active()) {
        CloneTableSettings(*visits, *PracticeData().Visit);
        visits->Open();
    }
    return *visits;
}

TPatientCheckInPage::TPatientCheckInPage(TPatientForm *form) : TPatientPage(form), m_form(form)
{
    setObjectName(QStringLiteral("PatientCheckInPage"));
    // Both stay null until AttachPatient; a set DSVisit also tells it that the binding is done.
    TableVisit = nullptr;
    DSVisit = nullptr;

    const auto label = [this](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    // A length of 0 leaves the edit without a limit of its own, as for the co-pay amount. The
    // event filter is what makes F5 and the time keys work.
    const auto edit = [this](const char *name, int length) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        if (length > 0)
            e->setMaxLength(length);
        e->installEventFilter(this);
        return e;
    };
    const auto tool = [this](const char *name, const char *text, const char *hint) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(QLatin1String(text));
        b->setToolTip(TranslateText(QLatin1String(hint)));
        // Without focus of its own, a click on the button leaves the cursor in the edit, which is
        // not treated as left.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    const auto button = [this](const char *name, const char *caption) {
        auto *b = new QPushButton(TranslateText(QLatin1String(caption)), this);
        b->setObjectName(QLatin1String(name));
        return b;
    };

    LabelCheckInStatus = label("LabelCheckInStatus");
    LabelCheckInStatus->setText(TranslateText(QStringLiteral("** PATIENT ALREADY CHECKED IN **")));
    LabelCheckInStatus->hide();
    LabelLastPE = label("LabelLastPE");
    LabelCILastDate = label("LabelCILastDate");
    LabelCILastProv = label("LabelCILastProv");
    MemoDiag = new QPlainTextEdit(this);
    MemoDiag->setObjectName(QStringLiteral("MemoDiag"));
    MemoDiag->setReadOnly(true);

    MaskEditCIDate = new TMaskEdit(this);
    MaskEditCIDate->setObjectName(QStringLiteral("MaskEditCIDate"));
    MaskEditCIDate->SetEditMask(DateEditMask);
    MaskEditCIDate->installEventFilter(this);
    AttachDateEditKeys(MaskEditCIDate);
    SpinButtonDateUp = tool("SpinButtonDateUp", "+", "Select next/previous date [Shift-Up/Shift-Down]");
    SpinButtonDateDown =
        tool("SpinButtonDateDown", "-", "Select next/previous date [Shift-Up/Shift-Down]");
    SpeedButtonCIDate = tool("SpeedButtonCIDate", "...", "Select date [F5]");
    MaskEditTime = edit("MaskEditTime", 5);
    // The mask keeps the colon in place and takes digits alone, with "_" for a digit not typed
    // yet.
    MaskEditTime->setInputMask(QStringLiteral("99:99;_"));
    SpinButtonTimeUp = tool("SpinButtonTimeUp", "+", "Select next/previous time [Shift-Up/Shift-Down]");
    SpinButtonTimeDown =
        tool("SpinButtonTimeDown", "-", "Select next/previous time [Shift-Up/Shift-Down]");
    ComboBoxAMPM = new QComboBox(this);
    ComboBoxAMPM->setObjectName(QStringLiteral("ComboBoxAMPM"));
    ComboBoxAMPM->addItems({QStringLiteral("AM"), QStringLiteral("PM")});

    DBEditCIProvider = edit("DBEditCIProvider", 10);
    SpeedButtonCIProvider = tool("SpeedButtonCIProvider", "...", "List all providers [F5]");
    DBEditCIVisitType = edit("DBEditCIVisitType", 10);
    SpeedButtonCIVisitType = tool("SpeedButtonCIVisitType", "...", "List all visit types [F5]");
    DBEditCILocation = edit("DBEditCILocation", 10);
    SpeedButtonCILocation = tool("SpeedButtonCILocation", "...", "List all locations [F5]");
    DBEditAccompanied = edit("DBEditAccompanied", 30);
    SpeedButtonRelations = tool("SpeedButtonRelations", "...", "List all relations [F5]");
    DBEditCoPay = edit("DBEditCoPay", 0);
    DBEditCoPayCode = edit("DBEditCoPayCode", 10);
    SpeedButtonVisitCoPayCode =
        tool("SpeedButtonVisitCoPayCode", "...", "List all billing codes [F5]");
    DBMemoCIComplaint = new QPlainTextEdit(this);
    DBMemoCIComplaint->setObjectName(QStringLiteral("DBMemoCIComplaint"));
    DBMemoCIComplaint->installEventFilter(this);
    SpeedButtonCIComplaint =
        tool("SpeedButtonCIComplaint", "...", "List common complaints [F5]");
    BitBtnCheckIn = button("BitBtnCheckIn", "Check I&n");
    BitBtnCheckOut = button("BitBtnCheckOut", "Check O&ut");

    // Attached before the field binding, so that the code taken from the panel is what the
    // edit stores when it is left.
    AutoFill = CreateAutoFillPanel(this);
    // The table is looked up each time the panel needs it, not when the page is made. A practice
    // opened later is picked up, and without one the answer is null.
    const auto practiceTable = [](TTable *TFileForm::*table) {
        return [table]() -> TTable * { return FileForm ? FileForm->*table : nullptr; };
    };
    paymentpickers::AttachAutoFill(DBEditCIProvider, practiceTable(&TFileForm::Employee),
                                   QString(), afRight, AutoFill);
    // The lists "11" for visit types and "6" for rooms are also named in the click handlers of the
    // two buttons; the panel and the button have to keep naming the same list.
    paymentpickers::AttachAutoFill(DBEditCIVisitType, practiceTable(&TFileForm::Lookup),
                                   QStringLiteral("11"), afRight, AutoFill);
    paymentpickers::AttachAutoFill(DBEditCILocation, practiceTable(&TFileForm::Lookup),
                                   QStringLiteral("6"), afRight, AutoFill);
    paymentpickers::AttachAutoFill(DBEditCoPayCode, practiceTable(&TFileForm::Code), QString(),
                                   afAboveRightAligned, AutoFill);

    connect(BitBtnCheckIn, &QPushButton::clicked, this, &TPatientCheckInPage::BitBtnCheckInClick);
    connect(BitBtnCheckOut, &QPushButton::clicked, this,
            &TPatientCheckInPage::BitBtnCheckOutClick);
    connect(SpinButtonTimeUp, &QToolButton::clicked, this,
            &TPatientCheckInPage::SpinButtonTimeUpClick);
    connect(SpinButtonTimeDown, &QToolButton::clicked, this,
            &TPatientCheckInPage::SpinButtonTimeDownClick);
    connect(SpinButtonDateUp, &QToolButton::clicked, this,
            [this] { DateEditNextDay(MaskEditCIDate); });
    connect(SpinButtonDateDown, &QToolButton::clicked, this,
            [this] { DateEditPrevDay(MaskEditCIDate); });
    connect(SpeedButtonCIDate, &QToolButton::clicked, this, [this] {
        // The picker works on a copy of the text. If the typed date cannot be read, the message
        // appears and the edit keeps what was typed.
        QString text = MaskEditCIDate->text();
        try {
            PickDate(text);
        } catch (const EConvertError &error) {
            ShowError(error.Message());
            return;
        }
        MaskEditCIDate->setText(text);
    });
    connect(SpeedButtonCIProvider, &QToolButton::clicked, this,
            &TPatientCheckInPage::SpeedButtonCIProviderClick);
    connect(SpeedButtonCIVisitType, &QToolButton::clicked, this,
            &TPatientCheckInPage::SpeedButtonCIVisitTypeClick);
    connect(SpeedButtonCILocation, &QToolButton::clicked, this,
            &TPatientCheckInPage::SpeedButtonCILocationClick);
    connect(SpeedButtonRelations, &QToolButton::clicked, this,
            &TPatientCheckInPage::SpeedButtonRelationsClick);
    connect(SpeedButtonCIComplaint, &QToolButton::clicked, this,
            &TPatientCheckInPage::SpeedButtonCIComplaintClick);
    connect(SpeedButtonVisitCoPayCode, &QToolButton::clicked, this,
            &TPatientCheckInPage::SpeedButtonVisitCoPayCodeClick);

    auto *grid = new QGridLayout;
    int row = 0;
    // Caption and widgets go on the same grid row, and the counter moves on after both are placed.
    // Rows added without this helper have to advance it themselves.
    const auto line = [this, grid, &row](const char *caption, std::initializer_list<QWidget *> ws) {
        grid->addWidget(new QLabel(TranslateText(QLatin1String(caption)), this), row, 0);
        auto *box = new QHBoxLayout;
        for (QWidget *w : ws)
            box->addWidget(w);
        box->addStretch();
        grid->addLayout(box, row++, 1);
    };
    grid->addWidget(LabelCheckInStatus, row++, 0, 1, 2);
    line("Last Physical", {LabelLastPE});
    line("Date", {MaskEditCIDate, SpinButtonDateUp, SpinButtonDateDown, SpeedButtonCIDate});
    line("Time", {MaskEditTime, SpinButtonTimeUp, SpinButtonTimeDown, ComboBoxAMPM});
    line("Responsible Provider", {DBEditCIProvider, SpeedButtonCIProvider});
    line("Visit Type", {DBEditCIVisitType, SpeedButtonCIVisitType});
    line("Room", {DBEditCILocation, SpeedButtonCILocation});
    line("Accompanied By (If Under 18)", {DBEditAccompanied, SpeedButtonRelations});
    line("Visit Co-Pay", {DBEditCoPay, DBEditCoPayCode, SpeedButtonVisitCoPayCode});
    grid->addWidget(new QLabel(TranslateText(QStringLiteral("Chief Complaint")), this), row, 0);
    auto *complaint = new QHBoxLayout;
    complaint->addWidget(DBMemoCIComplaint, 1);
    complaint->addWidget(SpeedButtonCIComplaint, 0, Qt::AlignTop);
    grid->addLayout(complaint, row++, 1);

    auto *last = new QGridLayout;
    last->addWidget(new QLabel(TranslateText(QStringLiteral("Last Visit")), this), 0, 0, 1, 2);
    last->addWidget(new QLabel(TranslateText(QStringLiteral("Date")), this), 1, 0);
    last->addWidget(LabelCILastDate, 1, 1);
    last->addWidget(new QLabel(TranslateText(QStringLiteral("Provider")), this), 2, 0);
    last->addWidget(LabelCILastProv, 2, 1);
    last->addWidget(MemoDiag, 3, 0, 1, 2);

    auto *body = new QHBoxLayout;
    body->addLayout(grid, 3);
    body->addLayout(last, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnCheckIn);
    buttons->addWidget(BitBtnCheckOut);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
}

TPatientCheckInPage::~TPatientCheckInPage() = default;

void TPatientCheckInPage::AttachPatient(TTable *patient)
{
    // The patient table may change from call to call, but the edits are bound just once; a second
    // pass would bind them again.
    m_patient = patient;
    if (DSVisit)
        return;
    // Asked for unopened: binding needs the table object, and LoadPage opens it when the tab is
    // first shown.
    TableVisit = &PatientFileVisits(*m_form, false);
    DSVisit = new TFieldBinder(TableVisit, this);
    DSVisit->OnError = [](const QString &message) { ShowError(message); };
    DSVisit->Bind(DBEditCIProvider, QStringLiteral("EMPLOYEE"));
    DSVisit->Bind(DBEditCIVisitType, QStringLiteral("VISIT_TYPE"));
    DSVisit->Bind(DBEditCILocation, QStringLiteral("ROOM"));
    DSVisit->Bind(DBEditAccompanied, QStringLiteral("ACCOMP"));
    DSVisit->Bind(DBEditCoPay, QStringLiteral("COPAY"));
    DSVisit->Bind(DBEditCoPayCode, QStringLiteral("COPAY_CODE"));
    DSVisit->Bind(DBMemoCIComplaint, QStringLiteral("COMPLAINT"));
}

QString TPatientCheckInPage::PatientCode() const
{
    // An empty code stands for "no patient", and LoadPage then neither looks for a check-in nor
    // prepares a row.
    return m_patient && m_patient->Active() && m_patient->HasRecord()
               ? m_patient->FieldByName(QStringLiteral("CODE")).AsString().trimmed()
               : QString();
}

void TPatientCheckInPage::ShowTime(int hhmm)
{
    const TCheckInTime shown = CheckInTimeOf(hhmm);
    MaskEditTime->setText(shown.Text);
    ComboBoxAMPM->setCurrentText(shown.AmPm);
}

void TPatientCheckInPage::LoadPage()
{
    // A row prepared for the patient shown before is not this patient's check-in.
    DropPlaceholder();
    // Opens the table if needed, which has to happen before any range or refresh below.
    TTable &visit = PatientFileVisits(*m_form);
    TTable &patient = *m_patient;
    const QString code = PatientCode();

    const QDate lastPhysical = Field(patient, "LAST_PHYS").AsDate();
    LabelLastPE->setText(lastPhysical.isValid() ? DateToShortText(lastPhysical) : QString());
    // The form's OK button is off while this tab shows; OtherPageLoaded turns it on again.
    m_form->BitBtnOK->setEnabled(false);
    if (Field(patient, "BIRTHDATE").IsNull()) {
        ShowError(QStringLiteral("Missing birth date."));
        m_form->PageControl1->setCurrentWidget(m_form->TabSheetPage1);
        m_form->SetCurrentPage(m_form->TabSheetPage1);
        m_form->DBEditBirthDate->setFocus();
    }

    // A pending edit is given up first, as the steps below move the cursor away from its row.
    if (Editing(visit))
        visit.Cancel();
    visit.CancelRange();
    visit.Refresh();
    // This index goes by CHECK_IN first and then by patient, so the range holds rows with "Y" for
    // this code.
    visit.SetIndexName(QStringLiteral("CHECK_PAT"));
    // A range on a leading part of a code also takes in the patients whose codes begin with
    // this one: only the patient's own row counts.
    visit.SetRange({QStringLiteral("Y"), code}, {QStringLiteral("Y"), code});
    visit.First();
    // For code AB1 the range may also bring up AB10. Such rows are stepped over until the code
    // matches in full, upper and lower case alike, or the range ends.
    while (visit.HasRecord() && !visit.Eof()
           && Text(visit, "PATIENT").compare(code, Qt::CaseInsensitive) != 0)
        visit.Next();
    // Standing at the end means that no row matched. The two buttons follow from this, so one of
    // them is enabled at a time.
    const bool checkedIn = !code.isEmpty() && visit.HasRecord() && !visit.Eof();
    LabelCheckInStatus->setVisible(checkedIn);
    BitBtnCheckIn->setEnabled(!checkedIn);
    BitBtnCheckOut->setEnabled(checkedIn);

    if (checkedIn) {
        MaskEditCIDate->setText(DateToShortText(Field(visit, "DATE_IN").AsDate()));
        ShowTime(int(Field(visit, "TIME_IN").AsInteger()));
        // The record number is kept because lifting the range may move the cursor; the edits must
        // load from the row just found.
        const qint64 recno = visit.RecNo();
        visit.CancelRange();
        GotoRecordNumber(visit, recno);
    } else {
        visit.CancelRange();
        try {
            QString refusal;
            // The new row is really stored, marked "X" so that it counts as neither checked in nor
            // checked out.
            if (!code.isEmpty()
                && PostNewVisit(
                    visit,
                    [](TTable &row) { Field(row, "CHECK_IN").SetAsString(QStringLiteral("X")); },
                    &refusal)) {
                // Noted before the row goes into edit: should Edit fail, DropPlaceholder can still
                // find the row and delete it.
                m_placeholder = visit.RecNo();
                // Nobody else works on the row: held for typing into while the tab shows.
                visit.Edit();
            } else if (!refusal.isEmpty()) {
                // The new visit was turned down with a reason. No row is noted, so there is
                // nothing to remove later.
                ShowError(refusal);
            }
        } catch (const EDatabaseError &error) {
            ShowError(error.Message());
        }
        TTable &lookup = *PracticeData().Lookup;
        if (Editing(lookup))
            lookup.Cancel();
        // Date and time start at the current moment, with 14:05 passed on as 1405. They are shown
        // in the edits alone; BitBtnCheckInClick writes them to the row.
        const QDateTime now = EMRNow();
        MaskEditCIDate->setText(DateToShortText(now.date()));
        ShowTime(now.time().hour() * 100 + now.time().minute());
    }
    // Comes after both branches, when the cursor stands on the row that the edits are to show.
    DSVisit->LoadAll();

    // Cleared first, since a patient without an earlier billed visit would otherwise show the last
    // visit of the patient before.
    MemoDiag->clear();
    LabelCILastDate->clear();
    LabelCILastProv->clear();
    if (const std::optional<TLastVisit> last = LastBilledVisit(code)) {
        LabelCILastDate->setText(DateToShortText(last->Date));
        LabelCILastProv->setText(last->Provider);
        MemoDiag->setPlainText(last->Diagnoses);
    }
}

void TPatientCheckInPage::DropPlaceholder()
{
    // The number is set to 0 before anything else happens, so a second call, even one made during
    // this one, finds nothing to do.
    const qint64 recno = std::exchange(m_placeholder, 0);
    if (recno <= 0 || !TableVisit || !TableVisit->Active())
        return;
    TTable &visit = *TableVisit;
    // The prepared row is normally held in edit, and that edit has to end before the cursor moves
    // or the row is deleted.
    if (Editing(visit))
        visit.Cancel();
    // Filter and range could hide the row from GotoRecord. The filter is put back at the end,
    // while the range stays lifted because LoadPage sets its own.
    const bool filtered = visit.Filtered();
    visit.SetFiltered(false);
    visit.CancelRange();
    try {
        // The mark is read again from the table: a row that has become a real check-in with "Y" is
        // left alone.
        if (visit.GotoRecord(recno) && Text(visit, "CHECK_IN") == u"X")
            visit.Delete();
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    visit.SetFiltered(filtered);
}

void TPatientCheckInPage::OtherPageLoaded()
{
    // Going to another tab gives up a check-in that was not completed, together with the row
    // prepared for it.
    DropPlaceholder();
    m_form->BitBtnOK->setEnabled(true);
}

void TPatientCheckInPage::PatientFormClosing()
{
    // Must come before the table is closed, as DropPlaceholder does nothing on a closed table and
    // the prepared row would remain on file.
    DropPlaceholder();
    if (TableVisit && TableVisit->Active()) {
        if (Editing(*TableVisit))
            TableVisit->Cancel();
        TableVisit->Close();
    }
}

void TPatientCheckInPage::ReturnToPage1()
{
    m_form->SetCurrentPage(m_form->TabSheetPage1);
    // Choosing the tab that is already current sends no change signal, so in that case the page is
    // updated by a direct call.
    if (m_form->PageControl1->currentWidget() != m_form->TabSheetPage1)
        m_form->PageControl1->setCurrentWidget(m_form->TabSheetPage1);
    else
        m_form->UpdatePage();
}

void TPatientCheckInPage::BitBtnCheckInClick()
{
    TTable &visit = *TableVisit;
    if (!visit.Active() || !visit.HasRecord())
        return;
    // Text still in the edits is moved into the row first. If a value is refused the check-in
    // stops, with the row still in edit.
    if (Editing(visit) && !DSVisit->WriteAll())
        return;
    // Checked on the row and not on the edit, so it has to follow WriteAll. A blank code fails as
    // well.
    if (!EmployeeOnFile(visit, Text(visit, "EMPLOYEE"))) {
        ShowError(QStringLiteral("Invalid provider."));
        DBEditCIProvider->setFocus();
        return;
    }
    // Turns the 12-hour text and its AM or PM back into the single number that TIME_IN stores.
    const int time = StoredCheckInTime(MaskEditTime->text(), ComboBoxAMPM->currentText());
    QDate date;
    // The date is read before the row is changed, so a date that cannot be read leaves CHECK_IN as
    // it was.
    try {
        date = ShortTextToDate(MaskEditCIDate->text());
    } catch (const EConvertError &error) {
        ShowError(error.Message());
        MaskEditCIDate->setFocus();
        return;
    }
    try {
        if (!Editing(visit))
            visit.Edit();
        // "Y" takes the place of "X": from here on LoadPage finds the row as the patient's open
        // check-in.
        Field(visit, "CHECK_IN").SetAsString(QStringLiteral("Y"));
        Field(visit, "DATE_IN").SetAsDate(date);
        Field(visit, "TIME_IN").SetAsInteger(time);
        // Assigned before Post, so that the key is stored in the same write as the check-in.
        AssignSyncKey(visit, *PracticeData().Visit);
        visit.Post();
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
        return;
    }
    // The row is now a real visit and no longer to be dropped. This comes after Post succeeded, so
    // after a failure the row still counts as prepared and goes when the user leaves.
    m_placeholder = 0;
    ReturnToPage1();
}

void TPatientCheckInPage::BitBtnCheckOutClick()
{
    TTable &visit = *TableVisit;
    if (!visit.Active() || !visit.HasRecord())
        return;
    // A cursor for this one question, which leaves the practice's own archive table where it
    // stands.
    TTable archive;
    CloneTableSettings(archive, *PracticeData().Archive);
    archive.SetIndexName(QStringLiteral("VISIT"));
    archive.Open();
    // A visit counts as signed when the archive has a row for it with something in STATUS. That
    // field is read only if the search succeeded; otherwise it would belong to some other visit.
    const bool signedVisit = archive.FindKey({Field(visit, "VISIT").AsInteger()})
                             && !Text(archive, "STATUS").trimmed().isEmpty();
    archive.Close();
    if (!signedVisit) {
        ShowError(QStringLiteral("The patient visit has not yet been signed."));
        return;
    }
    const QDateTime now = EMRNow();
    try {
        if (!Editing(visit))
            visit.Edit();
        // "N" takes the row out of the range LoadPage searches, so the patient can be checked in
        // again. The time out is stored as hhmm, 14:05 as 1405.
        Field(visit, "CHECK_IN").SetAsString(QStringLiteral("N"));
        Field(visit, "TIME_OUT").SetAsInteger(now.time().hour() * 100 + now.time().minute());
        Field(visit, "DATE_OUT").SetAsDate(now.date());
        visit.Post();
    } catch (const EDatabaseError &error) {
        // The change is given up, so the row keeps its "Y" on file and the user can try again.
        if (Editing(visit))
            visit.Cancel();
        ShowError(error.Message());
        return;
    }
    ReturnToPage1();
}

void TPatientCheckInPage::SpinTime(bool up)
{
    // AM or PM is passed in and set again as well, because a step may lead past noon or midnight.
    const TCheckInTime shown =
        SpinCheckInTime(MaskEditTime->text(), ComboBoxAMPM->currentText(), up);
    MaskEditTime->setText(shown.Text);
    ComboBoxAMPM->setCurrentText(shown.AmPm);
}

void TPatientCheckInPage::SpinButtonTimeUpClick()
{
    SpinTime(true);
}

void TPatientCheckInPage::SpinButtonTimeDownClick()
{
    SpinTime(false);
}

bool TPatientCheckInPage::EditVisit()
{
    TTable &visit = *TableVisit;
    // The one way to edit for the pickers: true means that a field may be set now. A row already
    // in edit is left as it is, so what was entered before is kept.
    if (!visit.Active() || !visit.HasRecord() || visit.ReadOnly())
        return false;
    if (Editing(visit))
        return true;
    try {
        visit.Edit();
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
        return false;
    }
    return true;
}

void TPatientCheckInPage::SetVisitField(const char *name, const QString &value, QLineEdit *edit)
{
    // On a closed, empty or read-only table the picked value is dropped, and the focus stays where
    // it was.
    if (!EditVisit())
        return;
    // The row is written first and the edits are then loaded from it, so the screen shows what the
    // row holds.
    Field(*TableVisit, name).SetAsString(value);
    DSVisit->LoadAll();
    if (edit)
        edit->setFocus();
}

void TPatientCheckInPage::SpeedButtonCIProviderClick()
{
    // Closing the list without a choice gives no value, and the field keeps its content.
    if (const std::optional<QString> code = EMRFormDetail::PickEmployee())
        SetVisitField("EMPLOYEE", *code, DBEditCIProvider);
}

void TPatientCheckInPage::SpeedButtonCIVisitTypeClick()
{
    if (const std::optional<QString> code = EMRFormDetail::PickLookupCode(QStringLiteral("11")))
        SetVisitField("VISIT_TYPE", *code, DBEditCIVisitType);
}

void TPatientCheckInPage::SpeedButtonCILocationClick()
{
    if (const std::optional<QString> code = EMRFormDetail::PickLookupCode(QStringLiteral("6")))
        SetVisitField("ROOM", *code, DBEditCILocation);
}

void TPatientCheckInPage::SpeedButtonRelationsClick()
{
    if (!m_patient || !m_patient->HasRecord())
        return;
    TRelationForm *relations = nullptr;
    CreateLocalisedForm(relations);
    // The dialog is told the patient, client and client type before it is shown, as it runs until
    // the user closes it.
    relations->PatientCode = PatientCode();
    relations->ClientCode = Text(*m_patient, "CLIENT");
    relations->ClientType = Text(*m_patient, "CLIENTTYPE");
    ExecModalDialog(*relations);
    // Answer and selection are copied out before the window is discarded; the form must not be
    // read after that.
    const bool chosen = relations->ResultCode == TRelationForm::ResultOk;
    const QString selection = relations->Selection;
    DiscardWindow(relations);
    // Cut to 30 characters, the same limit that DBEditAccompanied sets for typing.
    if (chosen)
        SetVisitField("ACCOMP", selection.left(30), DBEditAccompanied);
}

void TPatientCheckInPage::SpeedButtonCIComplaintClick()
{
    TTable &visit = *TableVisit;
    if (!visit.Active() || !visit.HasRecord())
        return;
    // Moves what was typed in the complaint box into the row, because the dialog takes its text
    // from there.
    if (Editing(visit))
        DSVisit->WriteAll();
    TNoteDialogRequest request;
    request.NoteText = Text(visit, "COMPLAINT");
    request.PatientCode = PatientCode();
    request.ProviderCode = CurrentEmployee;
    request.NoteDate = EMRNow();
    request.ReadOnly = visit.ReadOnly();
    request.ShowDXPanel = false;
    const TNoteDialogAnswer answer = ShowNoteDialog(this, request);
    // The row is put into edit last, once the dialog was accepted and the table can be written.
    // With any other answer the complaint stays as it was.
    if (answer.ResultCode != 13 || visit.ReadOnly() || !EditVisit())
        return;
    Field(visit, "COMPLAINT").SetAsString(answer.NoteText);
    DSVisit->LoadAll();
}

void TPatientCheckInPage::SpeedButtonVisitCoPayCodeClick()
{
    // The code list is created on demand, and without it there is nothing to pick from.
    EnsureRegisteredForm(14);
    if (!CodeList)
        return;
    // The suggestion panel is hidden before the list opens and once more after it closes, so that
    // it does not lie over the page.
    AutoFill.PanelAutoFill->hide();
    // Payment codes only.
    const int result = CodeList->PickCode(DBEditCoPayCode->text().trimmed(), 4);
    AutoFill.PanelAutoFill->hide();
    if (result != 13)
        return;
    // The list hands back no code itself: the choice is read from the row on which it leaves the
    // practice's code table.
    SetVisitField("COPAY_CODE", Text(*PracticeData().Code, "CODE").trimmed(), DBEditCoPayCode);
}

bool TPatientCheckInPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F5) {
            // Pairs each edit with its picker button, so F5 does the same as a click. A new edit
            // needs an entry here and the event filter installed on it.
            const QList<std::pair<QObject *, QToolButton *>> lists{
                {DBEditCIProvider, SpeedButtonCIProvider},
                {DBEditCIVisitType, SpeedButtonCIVisitType},
                {DBEditCILocation, SpeedButtonCILocation},
                {DBEditAccompanied, SpeedButtonRelations},
                {DBEditCoPayCode, SpeedButtonVisitCoPayCode},
                {DBMemoCIComplaint, SpeedButtonCIComplaint},
                {MaskEditCIDate, SpeedButtonCIDate}};
            for (const auto &[edit, button] : lists)
                if (watched == edit) {
                    // A disabled button ignores the click, but the key still counts as handled and
                    // does not reach the edit.
                    button->click();
                    return true;
                }
        }
        // Shift with Up or Down steps the time by the same path as the "+" and "-" buttons. The
        // date edit is not handled here; the constructor gives it its keys through
        // AttachDateEditKeys.
        if (watched == MaskEditTime && (key->modifiers() & Qt::ShiftModifier)
            && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            SpinTime(key->key() == Qt::Key_Up);
            return true;
        }
    }
    return TPatientPage::eventFilter(watched, event);
}
