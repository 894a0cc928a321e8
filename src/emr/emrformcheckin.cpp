/*
 * Runs the check-in list and the check-in detail panel, taking a visit row from a new check-in
 * through to check-out. Both panels share one cursor, TableVisit: the grid holds copied text, and
 * m_gridRecnos ties its rows to record numbers, so picking a row moves the cursor that the buttons
 * then act on. The detail panel edits that same row, mostly through the binder DSVisit, and its OK
 * validates and converts before it posts. Changing the provider range or a timed refresh re-reads
 * the rows and then goes back to the remembered record. Because lookups, range changes and reloads
 * move shared cursors, many handlers copy what they need first and act afterwards.
 */
#include "emr/emrform.h"
#include "emr/emrformprivate.h"

#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "emr/checkinrules.h"
#include "emr/emrclock.h"
#include "emr/visitnumbering.h"
#include "emr/visitsummary.h"
#include "framework/clearance.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/frontwindow.h"
#include "framework/localisedform.h"
#include "framework/lookuplist.h"
#include "framework/converterror.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/standinform.h"
#include "patients/patientform.h"
#include "patients/patientlist.h"
#include "patients/relationform.h"
#include "schedule/taskform.h"
#include "shell/employeelist.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>
#include <tuple>

// The check-in list, the check-in detail and the hand-over of a visit: the screen's home
// panel and the visit rows it creates, checks in and checks out.

using namespace EMRFormDetail;

// The picked code is read from the shared Employee table, not from the window, so it can still be
// read once the window is discarded. An empty optional means nothing was picked, which lets
// callers leave their field as it was.
std::optional<QString> EMRFormDetail::PickEmployee()
{
    TEmployeeList *list = nullptr;
    CreateLocalisedForm(list);
    list->HideEditButtons();
    const int result = list->ShowModal();
    DiscardWindow(list);
    if (result != TEmployeeList::ResultPicked)
        return std::nullopt;
    return Text(*PracticeData().Employee, "EMPLOYEE");
}

// Shows the lookup list narrowed to one type and returns the CODE of the row it stands on. With
// pickOnly the list serves for choosing alone: its new, edit and delete buttons are disabled.
std::optional<QString> EMRFormDetail::PickLookupCode(const QString &type, bool pickOnly)
{
    TLookupList *list = nullptr;
    CreateLocalisedForm(list);
    list->LookupType = type;
    if (pickOnly) {
        list->AllowExamDelete = false;
        list->BitBtnNew->setEnabled(false);
        list->BitBtnEdit->setEnabled(false);
        list->BitBtnDelete->setEnabled(false);
    }
    const int result = list->ShowModal();
    // The table is reached through the list window, so its code has to be copied before
    // DiscardWindow. An accepted list without a record yields an empty code rather than an empty
    // optional, so the caller still stores it.
    TTable *chosen = list->ListTable();
    const QString code = chosen && chosen->HasRecord() ? Text(*chosen, "CODE") : QString();
    DiscardWindow(list);
    if (result != 13)
        return std::nullopt;
    return code;
}

// Creates the list's widgets and wires them up, but loads no rows; LoadCheckInGrid fills the grid
// later and relies on the column order set here.
void TEMRForm::BuildCheckInListPanel()
{
    QWidget *panel = PanelCheckInList;
    auto *title = new QLabel(QStringLiteral("Patient Check In List"), panel);
    DBGridCIList = Named<QTableWidget>(panel, "DBGridCIList");
    DBGridCIList->setColumnCount(ColumnCount);
    DBGridCIList->setHorizontalHeaderLabels(
        {QStringLiteral("Date/Time"), QStringLiteral("Patient Name"), QStringLiteral("Provider"),
         QStringLiteral("Visit Type"), QStringLiteral("Room"), QStringLiteral("Status")});
    DBGridCIList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridCIList->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridCIList->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridCIList->verticalHeader()->hide();
    DBGridCIList->horizontalHeader()->setStretchLastSection(true);
    // Routes the grid's key releases to eventFilter, which selects the patient after a move by
    // keyboard as a click does by mouse.
    DBGridCIList->installEventFilter(this);
    // The cursor has to move to the clicked row before the patient is selected; the other way
    // round, ButtonSelectClick would act on the row that was current before.
    connect(DBGridCIList, &QTableWidget::cellClicked, this, [this](int row, int) {
        DBGridCIListSelect(row);
        ButtonSelectClick(this);
    });
    connect(DBGridCIList, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        DBGridCIListSelect(row);
        ButtonSelectClick(this);
    });
    connect(DBGridCIList, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) {
                // LoadCheckInGrid itself changes the current cell while it fills the grid and
                // selects a row. Without this check those signals would move TableVisit in the
                // middle of the load.
                if (!m_loadingGrid)
                    DBGridCIListSelect(row);
            });

    ButtonCheckIn = NamedButton(panel, "ButtonCheckIn", QStringLiteral("&Check In Detail"));
    ButtonCheckOut = NamedButton(panel, "ButtonCheckOut", QStringLiteral("Check O&ut"));
    ButtonGotoPatient = NamedButton(panel, "ButtonGotoPatient", QStringLiteral("&Go to Patient"));
    ButtonCILOK = NamedButton(panel, "ButtonCILOK", QStringLiteral("&OK"));
    ButtonCheckInNew = NamedButton(panel, "ButtonCheckInNew", QStringLiteral("&New Check In"));
    ButtonSelect = NamedButton(panel, "ButtonSelect", QStringLiteral("&Select Patient"));
    ButtonTasks = NamedToolButton(panel, "ButtonTasks", QStringLiteral("Tasks"),
                                  QStringLiteral("Tasks"));
    EditProviderFilter = Named<QLineEdit>(panel, "EditProviderFilter");
    EditProviderFilter->setMaxLength(10);
    SpeedButtonRefDr = NamedToolButton(panel, "SpeedButtonRefDr", QStringLiteral("..."),
                                       QStringLiteral("List all providers [F5]"));
    connect(ButtonCheckIn, &QPushButton::clicked, this, [this] { ButtonCheckInClick(); });
    connect(ButtonCheckOut, &QPushButton::clicked, this, [this] { ButtonCheckOutClick(); });
    connect(ButtonGotoPatient, &QPushButton::clicked, this, [this] { ButtonGotoPatientClick(); });
    connect(ButtonCILOK, &QPushButton::clicked, this, [this] { ButtonCILOKClick(); });
    connect(ButtonCheckInNew, &QPushButton::clicked, this, [this] { ButtonCheckInNewClick(); });
    connect(ButtonSelect, &QPushButton::clicked, this, [this] { ButtonSelectClick(ButtonSelect); });
    connect(ButtonTasks, &QToolButton::clicked, this, [this] { ButtonTasksClick(); });
    connect(SpeedButtonRefDr, &QToolButton::clicked, this, [this] { SpeedButtonRefDrClick(); });
    KeepUpperCase(EditProviderFilter);
    // textEdited fires for typing only, so a code put in with setText, as SpeedButtonRefDrClick
    // does, opens no type-ahead offer.
    connect(EditProviderFilter, &QLineEdit::textEdited, this, [this] {
        AutoFillLookup(EditProviderFilter, PracticeData().Employee, QString(), afBelow, AutoFill);
    });
    // The filter is applied once the entry is finished, by Return or by leaving the box, not at
    // each keystroke, since applying it re-reads the table.
    connect(EditProviderFilter, &QLineEdit::editingFinished, this,
            [this] { EditProviderFilterExit(); });

    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    top->addWidget(title);
    top->addStretch();
    top->addWidget(new QLabel(QStringLiteral("Provider:"), panel));
    top->addWidget(EditProviderFilter);
    top->addWidget(SpeedButtonRefDr);
    top->addWidget(ButtonTasks);
    layout->addLayout(top);
    layout->addWidget(DBGridCIList);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {ButtonSelect, ButtonCheckIn, ButtonCheckInNew, ButtonCheckOut,
                                ButtonGotoPatient, ButtonCILOK})
        buttons->addWidget(button);
    layout->addLayout(buttons);
}

// Creates the detail panel's widgets, binds six of them to fields of TableVisit and lays them out.
// The date, time and AM/PM boxes are not bound: PanelCheckInSetup fills them and ButtonCIOKClick
// reads them back.
void TEMRForm::BuildCheckInPanel()
{
    QWidget *panel = PanelCheckIn;
    DSVisit = new TFieldBinder(TableVisit, this);
    const auto edit = [panel](const char *name, int length) {
        auto *e = Named<QLineEdit>(panel, name);
        if (length > 0)
            e->setMaxLength(length);
        return e;
    };
    const auto list = [panel](const char *name, const char *hint) {
        return NamedToolButton(panel, name, QStringLiteral("..."), QLatin1String(hint));
    };
    const auto label = [panel](const char *name) { return Named<QLabel>(panel, name); };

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
    MaskEditCIDate = dateEdit;
    AttachDateEditKeys(MaskEditCIDate);
    SpinButtonDateUp = list("SpinButtonDateUp", "Select next/previous date [Shift-Up/Shift-Down]");
    SpinButtonDateUp->setText(QStringLiteral("+"));
    SpinButtonDateDown =
        list("SpinButtonDateDown", "Select next/previous date [Shift-Up/Shift-Down]");
    SpinButtonDateDown->setText(QStringLiteral("-"));
    SpeedButtonCIDate = list("SpeedButtonCIDate", "Select date [F5]");
    MaskEditTime = edit("MaskEditTime", 5);
    // The mask takes digits alone and shows an underscore for a blank, but it checks no range; AM
    // or PM is kept apart in ComboBoxAMPM.
    MaskEditTime->setInputMask(QStringLiteral("99:99;_"));
    SpinButtonTimeUp = list("SpinButtonTimeUp", "Select next/previous time [Shift-Up/Shift-Down]");
    SpinButtonTimeUp->setText(QStringLiteral("+"));
    SpinButtonTimeDown =
        list("SpinButtonTimeDown", "Select next/previous time [Shift-Up/Shift-Down]");
    SpinButtonTimeDown->setText(QStringLiteral("-"));
    ComboBoxAMPM = Named<QComboBox>(panel, "ComboBoxAMPM");
    ComboBoxAMPM->addItems({QStringLiteral("AM"), QStringLiteral("PM")});
    DBEditCIProvider = edit("DBEditCIProvider", 10);
    SpeedButtonCIProvider = list("SpeedButtonCIProvider", "List all providers [F5]");
    DBEditCILocation = edit("DBEditCILocation", 10);
    SpeedButtonCILocation = list("SpeedButtonCILocation", "List all locations [F5]");
    LabelAccompanied = label("LabelAccompanied");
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

    DSVisit->Bind(DBEditPatient, QStringLiteral("PATIENT"));
    DSVisit->Bind(DBEditCIProvider, QStringLiteral("EMPLOYEE"));
    DSVisit->Bind(DBEditCILocation, QStringLiteral("ROOM"));
    DSVisit->Bind(DBEditAccompanied, QStringLiteral("ACCOMP"));
    DSVisit->Bind(DBEditCIVisitType, QStringLiteral("VISIT_TYPE"));
    DSVisit->Bind(DBMemoCIComplaint, QStringLiteral("COMPLAINT"));

    // textChanged also fires when code sets the text, so the name and insurance labels follow a
    // loaded or picked patient as well as a typed one.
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
        // Plain copies are taken because a lambda cannot portably capture structured bindings in
        // C++17, and these bindings refer to entries of a list that is gone when the function
        // returns, long before the signals fire.
        QLineEdit *edit = codeEdit;
        const TSharedTable lookup = table;
        const QString lookupType = type;
        const QString field = fieldName;
        connect(edit, &QLineEdit::textEdited, this, [this, edit, lookup, lookupType] {
            // The member pointer is applied to PracticeData() at each edit, so no table pointer is
            // kept from the time the panel was built.
            AutoFillLookup(edit, PracticeData().*lookup, lookupType, afBelow, AutoFill);
        });
        // One handler serves all four code edits; the field name passed along tells it where an
        // accepted suggestion is to be stored.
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
    connect(SpeedButtonCIDate, &QToolButton::clicked, this, [this] {
        // The picker works on a copy of the text, and the box is written only when it returns
        // normally.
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
    // This is a reference to the counter inside lines, so rows added through line() and rows
    // placed by hand advance the same number. With a copy, the two would put widgets on the same
    // grid rows.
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
    // The casts give the braced list a single element type, which the loop needs because the date
    // box and the buttons are of different classes.
    for (QWidget *w : {static_cast<QWidget *>(MaskEditCIDate), static_cast<QWidget *>(SpinButtonDateUp),
                       static_cast<QWidget *>(SpinButtonDateDown),
                       static_cast<QWidget *>(SpeedButtonCIDate)})
        date->addWidget(w);
    // The caption uses row as it stands and the next statement advances it, so the caption and its
    // boxes share one line of the grid.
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
    // This line is placed by hand because its caption is a widget of its own: DBEditPatientChange
    // shows or hides the caption, the box and the button together.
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

// ---------------------------------------------------------------------------
// Check-in list

QString TEMRForm::PatientStateText(const QString &patient, const QString &state)
{
    // Falls back to the code when there is no name: code "AB12" without a patient record gives
    // "AB12 is checked in." Only the state is translated, never the name.
    const QString name = PatientName(patient).trimmed();
    return (name.isEmpty() ? patient.trimmed() : name) + u' ' + TranslateText(state);
}

void TEMRForm::ShowPatientStatus(const QString &patient, const QString &text)
{
    m_statusPatient = patient.trimmed();
    // Without a timeout the message stays until another one replaces it or it is cleared.
    StatusBar1->showMessage(text);
}

// Returns an empty string for a blank or unknown code, or while the lookup table is not there. A
// search moves the cursor of m_patientLookup, so code that reads other fields from that table must
// do its own FindKey first.
QString TEMRForm::PatientName(const QString &code)
{
    if (!m_patientLookup || code.trimmed().isEmpty()
        || !m_patientLookup->FindKey({code.trimmed()}))
        return {};
    return Text(*m_patientLookup, "FULLNAME");
}

// With first name "Ann" and last name "Lee" this gives "Lee, Ann" when lastFirst is set and "Ann
// Lee" otherwise. A blank or unknown code gives an empty string, which lets callers choose their
// own fallback. The search moves the cursor of m_employeeLookup.
QString TEMRForm::EmployeeName(const QString &code, bool lastFirst)
{
    if (!m_employeeLookup || code.trimmed().isEmpty()
        || !m_employeeLookup->FindKey({code.trimmed()}))
        return {};
    const QString first = Text(*m_employeeLookup, "FIRSTNAME").trimmed();
    const QString last = Text(*m_employeeLookup, "LASTNAME").trimmed();
    return lastFirst ? last + QStringLiteral(", ") + first : first + u' ' + last;
}

// Fills a fresh visit row with defaults taken with the help of TablePatient's current row, so
// where that cursor stands matters to whoever inserts a visit.
void TEMRForm::TableVisitNewRecord(TTable &table)
{
    InitVisitRecord(table, *TablePatient);
    AssignSyncKey(table, *PracticeData().Visit);
    // These values must come after the defaults in order to replace them. With CHECK_IN blank the
    // row falls outside the "Y" range of SetProviderRange, so it does not appear in the check-in
    // list.
    if (PatientMode) {
        Field(table, "VISIT").SetAsInteger(0);
        Field(table, "CHECK_IN").SetAsString(QString());
    }
}

// Derives the display fields from the stored ones. LoadCheckInGrid copies DATE_TIME and NAME from
// here. The name searches move the cursors of both lookup tables.
void TEMRForm::TableVisitCalcFields(TTable &table)
{
    Field(table, "DATE_TIME")
        .SetAsString(CheckInDateTimeText(Field(table, "DATE_IN").AsDate(),
                                         int(Field(table, "TIME_IN").AsInteger())));
    Field(table, "NAME").SetAsString(PatientName(Text(table, "PATIENT")));
    // A code without an employee record reads as "(Not Specified)" here, whereas the grid does its
    // own search and falls back to the bare code.
    const auto provider = [this](const QString &code) {
        const QString name = EmployeeName(code, false);
        return name.isEmpty() ? TranslateText(QStringLiteral("(Not Specified)")) : name;
    };
    Field(table, "PROV_STR").SetAsString(provider(Text(table, "EMPLOYEE")));
    Field(table, "VITALS_STR").SetAsString(provider(Text(table, "VITALS")));
}

// Works on top of the provider range: a row is listed only if it lies in the range and its
// LOCATION is accepted for the current one. RefreshCheckInList switches this off for a while and
// then restores it.
bool TEMRForm::TableVisitFilterRecord(TTable &table)
{
    return AcceptsCheckInLocation(Text(table, "LOCATION"), CurrentLocation);
}

void TEMRForm::TableVisitBeforePost(TTable &table)
{
    const TField sync = Field(table, "SYNC_STAT");
    // A row at 1 stays at 1 however often it is saved; any other value, such as 0, becomes 2.
    if (sync.AsInteger() != 1)
        sync.SetAsInteger(2);
    // An approval already given is kept. Until then, each save of a visit whose provider has a
    // supervisor names that supervisor again and sets the status to "N".
    if (Text(table, "APPR_STAT").trimmed() == u"Y")
        return;
    const QString provider = Text(table, "EMPLOYEE").trimmed();
    if (!m_employeeLookup || provider.isEmpty() || !m_employeeLookup->FindKey({provider}))
        return;
    const QString supervisor = Text(*m_employeeLookup, "SUPER_DR").trimmed();
    // Without a supervisor both approval fields keep what they hold.
    if (supervisor.isEmpty())
        return;
    Field(table, "APPR_PROV").SetAsString(supervisor);
    Field(table, "APPR_STAT").SetAsString(QStringLiteral("N"));
}

void TEMRForm::TableEMRNewRecord(TTable &table)
{
    AssignSyncKey(table, *PracticeData().MedicalRecord);
    // Starting at 1 matters because TableEMRBeforePost turns any other value into 2, so a row
    // created here keeps its 1 through later saves.
    Field(table, "SYNC_STAT").SetAsInteger(1);
}

void TEMRForm::TableEMRBeforePost(TTable &table)
{
    const TField sync = Field(table, "SYNC_STAT");
    if (sync.AsInteger() != 1)
        sync.SetAsInteger(2);
}

// The range changes whatever panel is showing, but the grid is reloaded only when the list is the
// current panel.
void TEMRForm::ApplyProviderFilter(const QString &code)
{
    SetProviderRange(code);
    if (CurrentPanel == PanelCheckInList)
        LoadCheckInGrid();
}

// Limits TableVisit to checked-in visits, of one provider or of all of them. It leaves the cursor
// wherever the refresh puts it, so a caller that cares about the row must go back to it.
void TEMRForm::SetProviderRange(const QString &code)
{
    // Typed " smith" is searched as "SMITH", giving the range from (SMITH, Y) to (SMITH, Y); equal
    // ends mean an exact match. A blank code gives the range from (Y) to (Y).
    const QString provider = code.trimmed().toUpper();
    if (provider.isEmpty()) {
        TableVisit->SetIndexName(QStringLiteral("CHECK_IN"));
        TableVisit->SetRange({QStringLiteral("Y")}, {QStringLiteral("Y")});
    } else {
        // The index has to be set before the range, because the range values are matched to that
        // index's fields in order: provider first, then the check-in mark.
        TableVisit->SetIndexName(QStringLiteral("CHECK_IN_PROV"));
        TableVisit->SetRange({provider, QStringLiteral("Y")}, {provider, QStringLiteral("Y")});
    }
    TableVisit->Refresh();
}

// Walks the visits in range and copies them into the grid, then puts the cursor back. Entry n of
// m_gridRecnos is the record shown in grid row n, and DBGridCIListSelect depends on the two
// staying in step.
void TEMRForm::LoadCheckInGrid()
{
    m_loadingGrid = true;
    DBGridCIList->clearContents();
    m_gridRecnos.clear();
    // A closed table empties the grid. The loading flag must be lowered on this way out too, or
    // the grid would ignore later selections.
    if (!TableVisit->Active()) {
        DBGridCIList->setRowCount(0);
        m_loadingGrid = false;
        return;
    }
    // The loop below runs the cursor to the end of the table, so the current record is noted here
    // to be found again.
    const qint64 current = TableVisit->RecNo();
    QList<QStringList> rows;
    for (TableVisit->First(); !TableVisit->Eof(); TableVisit->Next()) {
        m_gridRecnos << TableVisit->RecNo();
        const QString provider = Text(*TableVisit, "EMPLOYEE");
        const QString providerName = EmployeeName(provider, true);
        rows << QStringList{Text(*TableVisit, "DATE_TIME"),
                            Text(*TableVisit, "NAME"),
                            providerName.isEmpty() ? provider : providerName,
                            Text(*TableVisit, "VISIT_TYPE"),
                            Text(*TableVisit, "ROOM"),
                            Text(*TableVisit, "STATUS")};
    }
    // With no record current before the load, the first row becomes the current one.
    if (current > 0)
        GotoRecordNumber(*TableVisit, current);
    else
        TableVisit->First();
    DBGridCIList->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row)
        for (int column = 0; column < ColumnCount; ++column)
            DBGridCIList->setItem(row, column, new QTableWidgetItem(rows[row][column]));
    // Selecting the row makes it current, which brings it into sight.
    const int selected = int(m_gridRecnos.indexOf(TableVisit->RecNo()));
    if (selected >= 0)
        DBGridCIList->selectRow(selected);
    // Lowered only after selectRow, whose change of current cell would otherwise be handled as a
    // choice by the user.
    m_loadingGrid = false;
}

// Moves TableVisit to the record behind a grid row. Nothing happens for row -1, which Qt sends
// when no cell is current, nor during an edit, since the cursor must not leave the row being
// edited.
void TEMRForm::DBGridCIListSelect(int row)
{
    if (row < 0 || row >= m_gridRecnos.size() || VisitEditing())
        return;
    GotoRecordNumber(*TableVisit, m_gridRecnos[row]);
}

void TEMRForm::Timer1Timer()
{
    // The re-read focuses the list, which would bring this window in front of the one the
    // user is typing in.
    if (!IsFrontWindow(this) || !TableVisit->Active() || !PanelCheckInList->isVisible())
        return;
    RefreshCheckInList();
}

// Re-reads the list from the table with the filter and range lifted, then restores both and
// returns to the same record. It also turns the Tasks button red when a new task has come in.
void TEMRForm::RefreshCheckInList()
{
    const qint64 recno = TableVisit->RecNo();
    DBGridCIList->setEnabled(false);
    // An open edit is stored first, because the steps below move the cursor off its row.
    if (VisitEditing())
        TableVisit->Post();
    const bool filtered = TableVisit->Filtered();
    TableVisit->SetFiltered(false);
    TableVisit->CancelRange();
    // The grid is loaded once below, with the filter back and on the remembered row.
    SetProviderRange(EditProviderFilter->text());
    TableVisit->SetFiltered(filtered);
    GotoRecordNumber(*TableVisit, recno);
    // Tested before the grid is loaded, as the load moves the cursor again. If record 42 was
    // current and the cursor now stands elsewhere, the visit has left the list and the caption
    // goes back to asking for a selection. An empty list counts as gone too.
    const bool stillThere = TableVisit->RecNo() == recno && recno > 0;
    LoadCheckInGrid();
    DBGridCIList->setEnabled(true);
    DBGridCIList->setFocus();
    if (!stillThere)
        ShowSelectCaption();
    // This only switches the highlight on; it stays through later refreshes until ButtonTasksClick
    // clears it.
    if (HasNewTasks(CurrentEmployee)) {
        QPalette palette = ButtonTasks->palette();
        palette.setColor(QPalette::ButtonText, QColor(255, 0, 0));
        ButtonTasks->setPalette(palette);
        QFont font = ButtonTasks->font();
        font.setBold(true);
        ButtonTasks->setFont(font);
    }
}

// Tells whether the last of the employee's open tasks for today was created within the last
// TimerInterval. It works on its own table with copied settings, so the shared Task table keeps
// its range and position.
bool TEMRForm::HasNewTasks(const QString &employee)
{
    TTable tasks;
    CloneTableSettings(tasks, *PracticeData().Task);
    tasks.SetIndexName(QStringLiteral("DONE-EMP"));
    tasks.Open();
    const QDate today = EMRNow().date();
    tasks.SetRange({QStringLiteral("N"), employee, today}, {QStringLiteral("N"), employee, today});
    // Only the last row in index order is looked at; with no row in the range the answer is no.
    tasks.Last();
    if (!tasks.HasRecord())
        return false;
    const QTime now = EMRNow().time();
    const qint64 sinceMidnight = qint64(now.msecsSinceStartOfDay());
    // CREATED is compared as milliseconds since midnight. A task created at 10:00:00 holds
    // 36000000; at 10:00:30 the clock gives 36030000, a difference of 30000, which counts as new
    // if TimerInterval is, say, 60000.
    return sinceMidnight - Field(tasks, "CREATED").AsInteger() < TimerInterval;
}

void TEMRForm::ButtonTasksClick()
{
    if (!CheckClearance(10))
        return;
    EnsureRegisteredForm(17);
    QWidget *window = RegisteredForm(17);
    if (auto *tasks = qobject_cast<TTaskForm *>(window))
        tasks->FormSetup();
    else if (auto *standIn = qobject_cast<TStandInForm *>(window))
        standIn->FormSetup();
    // An empty palette gives the button its inherited colours back, which undoes the red set by
    // RefreshCheckInList. A user refused by the clearance check leaves the highlight as it is.
    ButtonTasks->setPalette(QPalette());
    QFont font = ButtonTasks->font();
    font.setBold(false);
    ButtonTasks->setFont(font);
}

void TEMRForm::ButtonCILOKClick()
{
    SpeedButtonHistoryClick();
}

// Called when any of the four code edits is left. With no offer on show there is nothing to
// accept, and the typed text stands.
void TEMRForm::DBEditPatientExit(const QString &fieldName)
{
    if (!AutoFill.PanelAutoFill || !AutoFill.PanelAutoFill->isVisible())
        return;
    // Left by leaving the check-in, whose row has gone: the offer goes with it.
    if (!VisitWritable() || !VisitEditing()) {
        AutoFill.PanelAutoFill->hide();
        return;
    }
    AutoFillAcceptField(*TableVisit, fieldName, AutoFill.PanelAutoFill);
}

// The suggestion is accepted first, so that the upper-casing and the range work on the completed
// code and not on the few letters typed.
void TEMRForm::EditProviderFilterExit()
{
    AutoFillAccept(EditProviderFilter, AutoFill.PanelAutoFill);
    EditProviderFilter->setText(EditProviderFilter->text().toUpper());
    ApplyProviderFilter(EditProviderFilter->text());
}

void TEMRForm::SpeedButtonRefDrClick()
{
    EditProviderFilter->setFocus();
    const std::optional<QString> code = PickEmployee();
    if (!code)
        return;
    EditProviderFilter->setText(*code);
    // setText does not emit editingFinished, so the filter has to be applied by hand.
    EditProviderFilterExit();
}

// Opens the selected visit in the detail panel. The row is put into edit before the panel changes,
// so a visit in use elsewhere is reported while the list is still showing.
void TEMRForm::ButtonCheckInClick()
{
    if (!CheckClearance(55))
        return;
    if (!IsPatientSelected() || TableVisit->IsEmpty())
        return;
    // A read-only table skips the edit but still goes on to show the detail.
    if (!TableVisit->ReadOnly()) {
        try {
            TableVisit->Edit();
            HoldVisitRow();
        } catch (const ERecordLocked &) {
            TranslatedMessageDlg(InUseMessage(), mtError, mbOK);
            SetNavButtonDown(0, true);
            return;
        }
    }
    // Cleared before the switch; for a stored visit PanelCheckInSetup then calls ButtonSelectClick
    // to select the patient afresh.
    SelectedPatient.clear();
    if (!SetPanel(PanelCheckIn))
        return;
    PanelCheckInSetup();
}

void TEMRForm::ButtonCheckInNewClick()
{
    if (!CheckClearance(55))
        return;
    ResetButtons();
    ShowSelectCaption();
    SelectedPatient.clear();
    TablePatient->First();
    // The row is only filled in here; the check-in's OK draws its number and writes it, so
    // a check-in refused or left behind stores nothing.
    try {
        TableVisit->Insert();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    // The defaults for a new row are drawn up with TablePatient, which stands on its first record
    // here. Blanking these fields keeps that patient from passing as the one checking in.
    for (const char *name : {"PATIENT", "CLIENT", "CLIENTTYPE"})
        Field(*TableVisit, name).SetAsString(QString());
    // An edit left open on the shared lookup table is dropped, since the panel's room and visit
    // type suggestions are drawn from that table.
    if (PracticeData().Lookup->State() != TDataSetState::Browse)
        PracticeData().Lookup->Cancel();
    if (!SetPanel(PanelCheckIn)) {
        // If the panel refuses to open, the inserted row must not linger in TableVisit. The test
        // comes first because the insert may no longer be pending after SetPanel.
        if (CheckInPending())
            TableVisit->Cancel();
        return;
    }
    PanelCheckInSetup();
}

// Splits the stored number into the clock text and its AM/PM half; ButtonCIOKClick goes the other
// way with StoredCheckInTime.
void TEMRForm::ShowCheckInTime(int timeIn)
{
    const TCheckInTime shown = CheckInTimeOf(timeIn);
    MaskEditTime->setText(shown.Text);
    ComboBoxAMPM->setCurrentText(shown.AmPm);
}

// Fills the detail panel from the current visit row. The row must already be in place, either
// inserted or selected, since everything shown is read from it or from its patient.
void TEMRForm::PanelCheckInSetup()
{
    // A new check-in has no patient to select yet.
    if (!CheckInPending())
        ButtonSelectClick(this);
    DSVisit->LoadAll();
    // Once a visit has a patient, the code can be neither retyped nor picked again; only a visit
    // without one leaves the box open.
    const bool hasPatient = !Text(*TableVisit, "PATIENT").trimmed().isEmpty();
    DBEditPatient->setReadOnly(hasPatient);
    SpeedButtonClient->setVisible(!hasPatient);
    MaskEditCIDate->setText(DateToShortText(Field(*TableVisit, "DATE_IN").AsDate()));
    ShowCheckInTime(int(Field(*TableVisit, "TIME_IN").AsInteger()));
    DBEditPatient->setFocus();
    TablePatient->FindKey({Text(*TableVisit, "PATIENT").trimmed()});

    MemoDiag->clear();
    // A result below 1 means there is no physical to show, and the label stays empty.
    const int lastPhysical = GetLastPhysical(SelectedPatient);
    LabelLastPE->setText(lastPhysical < 1 ? QString() : DateToShortText(YMDToDate(lastPhysical)));
    LabelCILastDate->clear();
    LabelCILastProv->clear();
    if (!SelectedPatient.isEmpty() && m_patientLookup
        && m_patientLookup->FindKey({SelectedPatient})) {
        // The patient's LAST_DATE is only a fallback. If it says 3 May and the last billed visit
        // was on 1 April, the label ends up with 1 April, matching the provider and diagnoses
        // shown beside it.
        const TField lastDate = Field(*m_patientLookup, "LAST_DATE");
        if (!lastDate.IsNull())
            LabelCILastDate->setText(DateToShortText(lastDate.AsDate()));
        if (const std::optional<TLastVisit> last = LastBilledVisit(SelectedPatient)) {
            LabelCILastDate->setText(DateToShortText(last->Date));
            LabelCILastProv->setText(last->Provider);
            MemoDiag->setPlainText(last->Diagnoses);
        }
    }
    // Both are called outright because loading the same code again does not emit textChanged, and
    // the insurance and the under-18 line could otherwise remain from the visit shown before.
    DBEditCIVisitTypeChange();
    DBEditPatientChange();
}

// Writes the bound boxes into the row first, so the checks see what was typed. A failed check
// leaves those values in the row, still unposted, and puts the focus on the box to mend.
bool TEMRForm::ValidateCheckIn()
{
    DSVisit->WriteAll();
    const QString patient = Text(*TableVisit, "PATIENT").trimmed().toUpper();
    if (patient.isEmpty() || !m_patientLookup->FindKey({patient})) {
        TranslatedMessageDlg(QStringLiteral("Invalid patient selected."), mtError, mbOK);
        DBEditPatient->setFocus();
        return false;
    }
    const QString provider = Text(*TableVisit, "EMPLOYEE").trimmed();
    if (provider.isEmpty() || !m_employeeLookup->FindKey({provider})) {
        TranslatedMessageDlg(QStringLiteral("Invalid provider."), mtError, mbOK);
        DBEditCIProvider->setFocus();
        return false;
    }
    return true;
}

void TEMRForm::ButtonCIOKClick()
{
    if (!ValidateCheckIn())
        return;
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
    const int time = StoredCheckInTime(MaskEditTime->text(), ComboBoxAMPM->currentText());
    // The field writes below need the row in edit state, so it is opened again if it has left it.
    if (!VisitEditing())
        TableVisit->Edit();
    // Stores the code in the form that ValidateCheckIn found: typed "ab12 " is kept as "AB12".
    Field(*TableVisit, "PATIENT").SetAsString(Text(*TableVisit, "PATIENT").trimmed().toUpper());
    Field(*TableVisit, "DATE_IN").SetAsDate(date);
    Field(*TableVisit, "TIME_IN").SetAsInteger(time);
    try {
        // A new check-in goes through PostInsertedVisit, while a stored visit is simply posted.
        // When the insert is refused the panel stays open with the row still at hand.
        if (CheckInPending()) {
            if (!PostInsertedVisit(*TableVisit))
                return;
        } else {
            TableVisit->Post();
        }
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    // Copied before going back to the list, since the cursor may stand on another visit by the
    // time the message is shown.
    const QString patient = Text(*TableVisit, "PATIENT");
    SpeedButtonCheckInClick();
    ShowPatientStatus(patient, PatientStateText(patient, QStringLiteral("is checked in.")));
}

void TEMRForm::Button2Click()
{
    SelectedPatient.clear();
    // Must be read before Cancel, which ends the insert and with it the only sign that the row was
    // new.
    const bool pending = CheckInPending();
    if (VisitEditing())
        TableVisit->Cancel();
    // A row stored without a patient is no visit; a new check-in's own row was never stored.
    if (!pending && TableVisit->HasRecord() && Text(*TableVisit, "PATIENT").trimmed().isEmpty())
        TableVisit->Delete();
    // The record is released before First moves the cursor to another row.
    TableVisit->UnlockRecord();
    TableVisit->First();
    SpeedButtonCheckInClick();
}

// Shows what belongs to the code in the box: name, primary insurance and the line for an
// accompanying person. An unknown code clears the two labels and leaves that line as it was.
void TEMRForm::DBEditPatientChange()
{
    LabelCIPatientName->clear();
    if (!m_patientLookup)
        return;
    const QString code = DBEditPatient->text().trimmed().toUpper();
    if (code.isEmpty() || !m_patientLookup->FindKey({code})) {
        LabelPrimaryInsurance->clear();
        return;
    }
    LabelCIPatientName->setText(Text(*m_patientLookup, "FULLNAME"));
    QString insurance;
    const QString company = Text(*m_patientLookup, "INS1_CODE").trimmed();
    if (!company.isEmpty()) {
        // A table of its own is used for the search, so the shared Contact table keeps its
        // position.
        TTable contacts;
        CloneTableSettings(contacts, *PracticeData().Contact);
        contacts.SetIndexName(QStringLiteral("CODE"));
        contacts.Open();
        if (contacts.FindKey({company}))
            insurance = Text(contacts, "CODE").trimmed() + QStringLiteral(" - ")
                        + Text(contacts, "COMPANY").trimmed();
    }
    LabelPrimaryInsurance->setText(insurance);
    // Age is taken at the visit's date, not today's. A patient born on 10 June 2006 is 17 for a
    // visit on 9 June 2024, so the line shows; a day later it is hidden. The date comes from the
    // row, which the date box reaches only at OK.
    const TPatientAge age = AgeAt(Field(*m_patientLookup, "BIRTHDATE").AsDate(),
                                  Field(*TableVisit, "DATE_IN").AsDate());
    const bool minor = age.Years < 18;
    LabelAccompanied->setVisible(minor);
    DBEditAccompanied->setVisible(minor);
    SpeedButtonRelations->setVisible(minor);
}

// Shows the DESC found for the code, or nothing for a blank or unknown one. It searches its own
// copy of the Code table, so the shared one is not moved.
void TEMRForm::DBEditCIVisitTypeChange()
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

void TEMRForm::SpeedButtonClientClick()
{
    if (DBEditPatient->isReadOnly())
        return;
    if (ShowPatientList(DBEditPatient->text(), 0) != 13)
        return;
    if (!VisitEditing() && VisitWritable() && !TableVisit->IsEmpty())
        TableVisit->Edit();
    // The list leaves its choice as the current row of the shared Patient table, and the code is
    // read from there.
    const QString code = Text(*PracticeData().Patient, "CODE");
    Field(*TableVisit, "PATIENT").SetAsString(code);
    // Setting the text also triggers DBEditPatientChange, which brings the name and insurance up
    // to date.
    DBEditPatient->setText(code);
}

void TEMRForm::SpeedButtonCIProviderClick()
{
    const std::optional<QString> code = PickEmployee();
    // Leaving here before Edit means that a cancelled pick does not open the visit for editing.
    if (!code)
        return;
    if (!VisitEditing())
        TableVisit->Edit();
    Field(*TableVisit, "EMPLOYEE").SetAsString(*code);
}

void TEMRForm::SpeedButtonCIVisitTypeClick()
{
    const std::optional<QString> code = PickLookupCode(QStringLiteral("11"));
    if (!code)
        return;
    if (!VisitEditing())
        TableVisit->Edit();
    Field(*TableVisit, "VISIT_TYPE").SetAsString(*code);
}

void TEMRForm::SpeedButtonCILocationClick()
{
    const std::optional<QString> code = PickLookupCode(QStringLiteral("6"));
    // The list can be opened on a read-only visit, but the choice is then dropped instead of
    // stored.
    if (!code || !VisitWritable())
        return;
    if (!VisitEditing())
        TableVisit->Edit();
    Field(*TableVisit, "ROOM").SetAsString(*code);
}

void TEMRForm::SpeedButtonRelationsClick()
{
    TRelationForm *relations = nullptr;
    CreateLocalisedForm(relations);
    relations->PatientCode = SelectedPatient;
    relations->ClientCode = Text(*TablePatient, "CLIENT");
    relations->ClientType = Text(*TablePatient, "CLIENTTYPE");
    relations->exec();
    // The result and the selection are copied out of the dialog before the window is discarded.
    const bool chosen = relations->ResultCode == TRelationForm::ResultOk;
    const QString selection = relations->Selection;
    DiscardWindow(relations);
    if (!chosen)
        return;
    if (!VisitEditing())
        TableVisit->Edit();
    // Cut to 30 characters, the same limit that the edit box for this field has.
    Field(*TableVisit, "ACCOMP").SetAsString(selection.left(30));
}

// Serves two panels: the pick list writes to the complaint memo of the vitals panel when that one
// is current and to the check-in memo otherwise, with the same COMPLAINT field of the visit behind
// both.
void TEMRForm::SpeedButtonCIZoomNoteClick()
{
    PanelExam->OpenExamPickList(
        QStringLiteral("COMPLAINT"),
        CurrentPanel == PanelVitals ? PanelVitals->DBMemoVitalsComplaint : DBMemoCIComplaint,
        QStringLiteral("COMPLAINT"), TableVisit);
}

void TEMRForm::SpinButtonTimeUpClick()
{
    SpinTime(true);
}

// Steps the time shown in the boxes, not the stored one; TIME_IN changes only at OK. The text and
// the AM/PM half come from one result, so they stay in step with each other.
void TEMRForm::SpinTime(bool up)
{
    const TCheckInTime shown =
        SpinCheckInTime(MaskEditTime->text(), ComboBoxAMPM->currentText(), up);
    MaskEditTime->setText(shown.Text);
    ComboBoxAMPM->setCurrentText(shown.AmPm);
}

void TEMRForm::SpinButtonTimeDownClick()
{
    SpinTime(false);
}

// Checks the selected visit out once its record is signed, then brings the list back to its first
// row with no patient selected.
void TEMRForm::ButtonCheckOutClick()
{
    if (!CheckClearance(56))
        return;
    // A row without a patient is no visit to check out, so it is deleted and the list reloaded,
    // without asking for a signature.
    if (!TableVisit->IsEmpty() && Text(*TableVisit, "PATIENT").trimmed().isEmpty()) {
        TableVisit->Delete();
        LoadCheckInGrid();
        return;
    }
    if (!IsPatientSelected())
        return;
    // Taken now because the status message needs the patient after the cursor has moved to another
    // visit.
    const QString patient = Text(*TableVisit, "PATIENT");
    const qint64 visit = Field(*TableVisit, "VISIT").AsInteger();
    // Re-read first, so that a signature stored since the last read is found.
    TableArchive->Refresh();
    // Signed means that the archive has a row for this visit number with a STATUS that is not
    // blank. If visit 120 has no such row, or one with a blank STATUS, the user is asked to sign.
    const bool signedVisit =
        TableArchive->FindKey({visit}) && !Text(*TableArchive, "STATUS").trimmed().isEmpty();
    if (!signedVisit) {
        const int answer = TranslatedMessageDlg(
            QStringLiteral(
                "The patient record has not been signed.  Do you wish to sign it now?"),
            mtConfirmation, mbYes | mbNo | mbCancel);
        // No and Cancel both stop the check-out, as does a signing that does not succeed, so an
        // unsigned visit stays on the list.
        if (answer != mrYes || !SignVisitWithPin())
            return;
    }
    try {
        if (!VisitEditing())
            TableVisit->Edit();
        CheckOutVisit(*TableVisit, EMRNow());
        TableVisit->UnlockRecord();
    } catch (const ERecordLocked &) {
        TranslatedMessageDlg(QStringLiteral("Patient is currently in use on another station."),
                             mtError, mbOK);
        return;
    }
    // The visit has left the list; its first row is the one both shown selected and acted
    // on by the next button.
    TableVisit->First();
    ResetButtons();
    SelectedPatient.clear();
    ShowSelectCaption();
    LoadCheckInGrid();
    ShowPatientStatus(patient, PatientStateText(patient, QStringLiteral("is checked out.")));
}

void TEMRForm::ButtonGotoPatientClick()
{
    if (!IsPatientSelected())
        return;
    EnsureRegisteredForm(69);
    if (auto *patients = qobject_cast<TPatientForm *>(RegisteredForm(69))) {
        // The record number is handed over before FormSetup runs, so that the setup has it at
        // hand. If the registered window is of another class, the cast gives null and nothing
        // happens.
        patients->SavedRecordNumber = TablePatient->RecNo();
        patients->FormSetup();
    }
}

// ---------------------------------------------------------------------------
// Hand-over

void TEMRForm::SetVisitField(const QString &name, const QString &text)
{
    // Stores one field at once and leaves the row in the state it was found in. If an edit was
    // open, its other changes are posted along with this field, and a later Cancel cannot take
    // them back.
    const bool wasEditing = VisitEditing();
    if (!wasEditing)
        TableVisit->Edit();
    TableVisit->FieldByName(name).SetAsString(text);
    TableVisit->Post();
    if (wasEditing)
        TableVisit->Edit();
}

// Gives the visit to another provider and remembers the present one; a blank code changes nothing.
// The row is in edit when SetVisitField is called, so it is in edit again afterwards.
void TEMRForm::HandVisitTo(const QString &code)
{
    if (code.trimmed().isEmpty())
        return;
    if (!VisitEditing())
        TableVisit->Edit();
    // Must come before EMPLOYEE is overwritten. Handing a visit from SMITH to JONES puts SMITH in
    // LAST_EMP and then JONES in EMPLOYEE, and the one Post in SetVisitField stores both.
    Field(*TableVisit, "LAST_EMP").SetAsString(Text(*TableVisit, "EMPLOYEE"));
    SetVisitField(QStringLiteral("EMPLOYEE"), code);
}

// Reverses HandVisitTo by putting the remembered provider back in EMPLOYEE. A visit that was never
// handed over has an empty LAST_EMP and is left alone.
void TEMRForm::RestoreVisitProvider()
{
    const TField last = Field(*TableVisit, "LAST_EMP");
    if (last.IsNull() || last.AsString().trimmed().isEmpty())
        return;
    SetVisitField(QStringLiteral("EMPLOYEE"), last.AsString());
    // LAST_EMP is blanked only when the row was already being edited; that change is not posted
    // here but waits for the caller's own Post.
    if (!VisitEditing())
        return;
    Field(*TableVisit, "LAST_EMP").SetAsString(QString());
}


bool TEMRForm::eventFilter(QObject *watched, QEvent *event)
{
    if (NavMouseEvent(watched, event))
        return true;
    // The release is used, not the press, because by then the grid has moved its current row and
    // TableVisit has followed. The event is passed on, so the grid still handles the key itself.
    if (watched == DBGridCIList && event->type() == QEvent::KeyRelease && !m_loadingGrid)
        ButtonSelectClick(this);
    return TMdiChildForm::eventFilter(watched, event);
}
