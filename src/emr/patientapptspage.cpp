/*
 * Lists one patient's appointments in a grid, with the note of the current one below it, and leads
 * from there into the schedule. AttachPatient supplies the patient table, and LoadPage then opens
 * the page's own cursors, limits them to that patient and fills the grid. While rows are read, the
 * calculated fields and the filter call back into this class, so the employee cursor has to be
 * open by then. The grid and m_recnos run in parallel: a row number picks the record number by
 * which TableAppt is moved.
 */
#include "emr/patientapptspage.h"

#include "data/accessrights.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "emr/emrformprivate.h"
#include "emr/notetext.h"
#include "emr/patienttabrules.h"
#include "framework/dateroutines.h"
#include "framework/formregistry.h"
#include "framework/messagedlg.h"
#include "framework/stringgrid.h"
#include "patients/alertform.h"
#include "patients/patientform.h"
#include "schedule/scheduleform.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using EMRFormDetail::Editing;
using EMRFormDetail::Field;
using EMRFormDetail::Text;

namespace {

// Upper end of the date part of the patient range in LoadPage, late enough to take in all
// four-digit years.
const QDate LastDate(9999, 12, 31);
constexpr int AppointmentsFeature = 18;
// The highest slot number BitBtnApptGotoClick searches in a day of the book.
constexpr int ZoomSlots = 100;

} // namespace

TPatientApptsPage::TPatientApptsPage(TPatientForm *form, QWidget *parent)
    : TPatientPage(parent), m_form(form)
{
    setObjectName(QStringLiteral("PatientApptsPage"));
    TableAppt = new TTable(nullptr, this);
    TableAppt->setObjectName(QStringLiteral("TableAppt"));
    // Calculated columns, filled by TableApptCalcFields and not stored. The time needs 8
    // characters, as in "02:05 PM".
    for (const auto &[name, length] : {std::pair{"TimeString", 8}, std::pair{"PROVIDER_NAME", 40},
                                       std::pair{"DESC_STR", 200}, std::pair{"StatusStr", 20}})
        TableAppt->AddCalcField({QLatin1String(name), TFieldKind::Char, length, 0});
    TableAppt->OnCalcFields = [this](TTable &t) { TableApptCalcFields(t); };
    TableAppt->OnFilterRecord = [this](TTable &t) { return TableApptFilterRecord(t); };

    DBGridAppt = new TStringGrid(0, 5, this);
    DBGridAppt->setObjectName(QStringLiteral("DBGridAppt"));
    DBGridAppt->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Time"),
                                           QStringLiteral("Employee"), QStringLiteral("Status"),
                                           QStringLiteral("Description")});
    DBGridAppt->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridAppt->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridAppt->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridAppt->horizontalHeader()->setStretchLastSection(true);
    DBMemoApptNote = new QPlainTextEdit(this);
    DBMemoApptNote->setObjectName(QStringLiteral("DBMemoApptNote"));
    DBMemoApptNote->setReadOnly(true);
    CheckBoxAppt = new QCheckBox(QStringLiteral("&Include Past Dates"), this);
    CheckBoxAppt->setObjectName(QStringLiteral("CheckBoxAppt"));
    BitBtnApptGoto = new QPushButton(QStringLiteral("&Zoom"), this);
    BitBtnApptGoto->setObjectName(QStringLiteral("BitBtnApptGoto"));
    BitBtnApptNew = new QPushButton(QStringLiteral("&New"), this);
    BitBtnApptNew->setObjectName(QStringLiteral("BitBtnApptNew"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CheckBoxAppt);
    buttons->addStretch();
    buttons->addWidget(BitBtnApptGoto);
    buttons->addWidget(BitBtnApptNew);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DBGridAppt, 3);
    layout->addWidget(new QLabel(QStringLiteral("Item Note:"), this));
    layout->addWidget(DBMemoApptNote, 1);
    layout->addLayout(buttons);

    // The clicked signal comes from the user alone, so setting the box from code does not reload
    // the page.
    connect(CheckBoxAppt, &QCheckBox::clicked, this, [this] { m_form->UpdatePage(); });
    connect(BitBtnApptGoto, &QPushButton::clicked, this, &TPatientApptsPage::BitBtnApptGotoClick);
    connect(BitBtnApptNew, &QPushButton::clicked, this, &TPatientApptsPage::BitBtnApptNewClick);
    connect(DBGridAppt, &QTableWidget::currentCellChanged, this, [this](int row) {
        // Moves reported while LoadGrid fills the grid are ignored, since m_recnos may not match
        // the rows yet. Row -1 means that the grid has no current cell.
        if (m_loading || row < 0 || row >= m_recnos.size())
            return;
        // The record may no longer be reachable, for instance when it was deleted at another
        // workstation. The user gets the message, and the memo then shows whatever the cursor
        // stands on.
        try {
            TableAppt->GotoRecord(m_recnos.at(row));
        } catch (const EDatabaseError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
        }
        ShowCurrent();
    });
}

TPatientApptsPage::~TPatientApptsPage() = default;

void TPatientApptsPage::AttachPatient(TTable *patient)
{
    m_patient = patient;
}

QString TPatientApptsPage::PatientCode() const
{
    // An empty code stands for "no patient". The pointer also turns null by itself when the
    // patient table is destroyed.
    if (!m_patient || !m_patient->Active() || !m_patient->HasRecord())
        return {};
    return Text(*m_patient, "CODE").trimmed();
}

void TPatientApptsPage::LoadPage()
{
    if (!FileForm)
        return;
    const bool mayBook = HasClearance(AppointmentsFeature);
    BitBtnApptNew->setEnabled(mayBook);
    try {
        // Opened on the first visit to the tab, and again after PatientFormClosing has closed it.
        // Table settings and index have to be in place before Open.
        if (!TableAppt->Active()) {
            CloneTableSettings(*TableAppt, *FileForm->Appt);
            TableAppt->SetIndexName(QStringLiteral("PATIENT"));
            TableAppt->Open();
        }
        // A cursor of the page's own, as NoteProviderName moves the one it is given. It is opened
        // before the appointments are read; otherwise the provider column would fall back to bare
        // codes.
        if (!m_employee) {
            m_employee = std::make_unique<TTable>();
            CloneTableSettings(*m_employee, *FileForm->Employee);
            m_employee->SetIndexName(QStringLiteral("EMPLOYEE"));
        }
        if (!m_employee->Active())
            m_employee->Open();
        const QString code = PatientCode();
        // Filter and range of the previous load are lifted before the refresh, then set anew for
        // the patient now shown.
        TableAppt->SetFiltered(false);
        TableAppt->CancelRange();
        TableAppt->Refresh();
        // The lower end names the code alone and so takes in the earliest dates; the upper end
        // adds LastDate. Past appointments are therefore inside the range, and it is the filter
        // that hides them.
        TableAppt->SetRange({code}, {code, LastDate});
        TableAppt->SetFiltered(true);
        TableAppt->First();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    LoadGrid();
    // Has to follow LoadGrid, which fills m_recnos: zooming needs a row to zoom to as well as the
    // clearance.
    BitBtnApptGoto->setEnabled(mayBook && !m_recnos.isEmpty());
    DBGridAppt->setFocus();
}

void TPatientApptsPage::PatientFormClosing()
{
    // The cursors are closed but kept, and LoadPage opens them again. The employee cursor does not
    // exist when the tab was never loaded.
    if (TableAppt->Active())
        TableAppt->Close();
    if (m_employee && m_employee->Active())
        m_employee->Close();
}

void TPatientApptsPage::TableApptCalcFields(TTable &table)
{
    // TIME holds hhmm: 1405 shows as "02:05 PM" and 30 as "00:30 AM".
    Field(table, "TimeString").SetAsString(NoteTimeText(int(Field(table, "TIME").AsInteger())));
    const QString employee = Text(table, "EMPLOYEE").trimmed();
    // Without an open employee cursor the column shows the employee code instead of a name.
    Field(table, "PROVIDER_NAME")
        .SetAsString(m_employee && m_employee->Active() ? NoteProviderName(*m_employee, employee)
                                                        : employee);
    Field(table, "DESC_STR")
        .SetAsString(ApptDescText(Text(table, "DESC"), int(Field(table, "REPEAT").AsInteger()),
                                  Text(table, "DAY_OF_WK")));
    Field(table, "StatusStr").SetAsString(ApptStatusText(int(Field(table, "STATUS").AsInteger())));
}

bool TPatientApptsPage::TableApptFilterRecord(TTable &table)
{
    // With the box ticked no row is held back, so past appointments appear as well.
    if (CheckBoxAppt->isChecked() || Text(table, "PATIENT").trimmed() != PatientCode())
        return true;
    // REPEAT and END_DATE are passed along with DATE, since the first date alone does not tell
    // whether a repeating appointment is over.
    return !ApptIsPast(int(Field(table, "REPEAT").AsInteger()), Field(table, "DATE").AsDate(),
                       Field(table, "END_DATE").AsDate(), Today());
}

void TPatientApptsPage::LoadGrid()
{
    // Keeps the grid's own cell changes from moving the table in the middle of the fill. The memo
    // is brought up to date once, at the end.
    m_loading = true;
    EMRFormDetail::LoadTableRows(DBGridAppt, *TableAppt, m_recnos, [](TTable &t) {
        const QDate date = Field(t, "DATE").AsDate();
        return QStringList{date.isValid() ? DateToShortText(date) : QString(),
                           Text(t, "TimeString"), Text(t, "PROVIDER_NAME"), Text(t, "StatusStr"),
                           Text(t, "DESC_STR")};
    });
    m_loading = false;
    ShowCurrent();
}

void TPatientApptsPage::ShowCurrent()
{
    // The memo holds a copy of the note and has to be set again after each move of the cursor.
    DBMemoApptNote->setPlainText(CurrentNotes());
}

QString TPatientApptsPage::CurrentText(const char *field) const
{
    if (!TableAppt->Active() || !TableAppt->HasRecord())
        return {};
    return Text(*TableAppt, field);
}

QString TPatientApptsPage::CurrentNotes() const
{
    return CurrentText("NOTES");
}

QString TPatientApptsPage::CurrentReason() const
{
    return CurrentText("REASON");
}

void TPatientApptsPage::BitBtnApptGotoClick()
{
    if (!TableAppt->Active() || !TableAppt->HasRecord())
        return;
    // Date, employee and record number are taken before the schedule form is touched, so nothing
    // done there can change what is looked for.
    const QDate date = Field(*TableAppt, "DATE").AsDate();
    const QString employee = Text(*TableAppt, "EMPLOYEE").trimmed();
    const qint64 recno = TableAppt->RecNo();
    EnsureRegisteredForm(4);
    if (!ScheduleForm)
        return;
    // Day and employee must be set before FormSetup, as the slots searched below belong to them.
    ScheduleForm->CurrentDate = DateToYMD(date);
    ScheduleForm->CurrentEmployee = employee;
    ScheduleForm->FormSetup();
    const auto &daySlots = ScheduleForm->Book.DaySlots;
    // Entry 0 is passed over. With 41 entries, slots 1 to 40 are searched; a longer day is
    // searched up to slot 100. If no slot holds the record, the book stays on the right day and
    // employee with no slot chosen here.
    for (int n = 1; n <= ZoomSlots && n < int(daySlots.size()); ++n) {
        if (daySlots[size_t(n)].RecNo == recno) {
            ScheduleForm->SetCurrentSlot(n);
            return;
        }
    }
}

void TPatientApptsPage::BitBtnApptNewClick()
{
    const QString code = PatientCode();
    // The clearance is checked here as well as in LoadPage, because this method is public and can
    // be called without the button.
    if (code.isEmpty() || !HasClearance(AppointmentsFeature))
        return;
    // The main window's appointment command refuses a practice without employees.
    if (!FileForm->Employee->Active() || FileForm->Employee->IsEmpty()) {
        TranslatedMessageDlg(QStringLiteral("You must first set up at least one employee "
                                            "before accessing the scheduler."),
                             mtError, mbOK);
        return;
    }
    // The recall check runs before the booking starts, and its outcome does not stop the booking.
    TAlertForm::CheckRecall(code, QStringLiteral("A"));
    TScheduleForm::NewAppointmentForPatient(code);
}
