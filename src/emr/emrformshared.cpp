/*
 * Holds the helpers the EMR window and its panels call for names, code checks, picks and visit
 * changes. Name and code look-ups search the window's own look-up cursors, and answer empty or
 * false for a blank code or while the employee or patient look-up is not open. The table event
 * handlers fill new rows, calculated columns and sync marks. Visit changes end in PostVisitField,
 * HandVisitOver and ReturnVisitToLastProvider on TableVisit; the status and task helpers test
 * VisitReadOnly and HasRecord before they write.
 */
#include "emr/emrform.h"
#include "emr/emrformprivate.h"

#include "data/datasetrules.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "emr/checkinrules.h"
#include "emr/visitnumbering.h"
#include "framework/dialogseam.h"
#include "framework/localisedform.h"
#include "framework/lookuplist.h"
#include "framework/messagedlg.h"
#include "schedule/taskdetailform.h"
#include "shell/employeelist.h"

#include <QPushButton>
#include <QStatusBar>

// The frame's helpers its panels share: the modal windows, the look-ups of
// employees and billing codes, the code lists, the visit's status, the names
// the status line and the lists show, the visit table's events and the hand-over
// of a visit to another provider.

using namespace EMRFormDetail;

int TEMRForm::ShowModal(QDialog &dialog)
{
    return ExecModalDialog(dialog);
}

// ---------------------------------------------------------------------------
// Helpers

bool TEMRForm::VisitReadOnly() const
{
    // A closed visit table counts as read-only, so callers need this one test before they write to
    // the visit.
    return !TableVisit->Active() || TableVisit->ReadOnly();
}

bool TEMRForm::IsEmployeeCode(const QString &code)
{
    return m_employeeLookup && !code.trimmed().isEmpty()
           && m_employeeLookup->FindKey({code.trimmed()});
}

TTable &TEMRForm::CodeLookup()
{
    return EMRFormDetail::OwnCursor(m_codeLookup, *PracticeData().Code, QStringLiteral("CODE"));
}

bool TEMRForm::IsBillingCode(const QString &code)
{
    return !code.trimmed().isEmpty() && CodeLookup().FindKey({code.trimmed()});
}

// Gives the provider's name, first name first. An unknown code is cached as an empty name too, so
// the employee table is not searched again for it each time a list is drawn.
QString TEMRForm::ProviderName(const QString &code)
{
    const QString key = code.trimmed();
    if (key.isEmpty())
        return QString();
    const auto cached = ProviderNameCache.constFind(key);
    if (cached != ProviderNameCache.constEnd())
        return *cached;
    // Until the screen's look-ups are open nothing is known, and nothing is kept.
    if (!m_employeeLookup)
        return QString();
    const QString name = EmployeeName(key, false);
    ProviderNameCache.insert(key, name);
    return name;
}

// Does nothing when the visit is read-only or the table stands on no row, so panels can call it
// without testing first.
void TEMRForm::SetVisitStatus(const QString &status)
{
    if (VisitReadOnly() || !TableVisit->HasRecord())
        return;
    SetVisitField(QStringLiteral("STATUS"), status);
}

// Opens a new task and hands the visit to whoever gets it. adminField names the column of the
// current employee's row that holds the proposed assignee; a different choice is written back
// there and becomes the next proposal. With A1 proposed and B2 chosen, the column becomes B2 and
// the visit goes to B2; with A1 kept, only the hand-over happens.
void TEMRForm::AssignVisitTask(const QString &text, const char *adminField, QStringList *notes)
{
    // A separate cursor, so the search and the edit below do not move the shared Employee table.
    TTable employee;
    CloneTableSettings(employee, *PracticeData().Employee);
    employee.SetIndexName(QStringLiteral("EMPLOYEE"));
    employee.Open();
    const bool found =
        !CurrentEmployee.trimmed().isEmpty() && employee.FindKey({CurrentEmployee.trimmed()});
    const QString proposed = found ? Text(employee, adminField).trimmed() : QString();

    auto detail = FreshLocalisedWindow<TTaskDetailForm>();
    detail->NewTask(text, proposed, notes, Text(*TableVisit, "PATIENT").trimmed());
    // A task that was not saved hands nothing over.
    const bool ok = detail->ResultCode == TTaskDetailForm::ResultOK;
    // The result and the assignee are read before Reset lets the window go.
    const QString assigned = ok ? detail->AssignedEmployee.trimmed() : QString();
    detail.Reset();

    if (!assigned.isEmpty() && assigned != proposed && found) {
        employee.Edit();
        Field(employee, adminField).SetAsString(assigned);
        employee.Post();
    }
    // The hand-over does not depend on the employee row being found: a saved task with an assignee
    // is enough, provided the visit can be written.
    if (!assigned.isEmpty() && !VisitReadOnly() && TableVisit->HasRecord())
        HandVisitTo(assigned);
}

// ---------------------------------------------------------------------------
// The lists a panel picks a code from

std::optional<QString> EMRFormDetail::PickEmployee()
{
    TEmployeeList *list = nullptr;
    CreateLocalisedForm(list);
    list->HideEditButtons();
    const int result = list->ShowModal();
    DiscardWindow(list);
    if (result != TEmployeeList::ResultPicked)
        return std::nullopt;
    // The choice is the row on which the shared Employee table stands after the list closes, so it
    // must be read before anything else moves that table.
    return Text(*PracticeData().Employee, "EMPLOYEE");
}

// No value means the list was left without a pick; an empty string means a pick while the list had
// no row. With pickOnly the codes can be chosen but not added, changed or deleted.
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
    TTable *chosen = list->ListTable();
    // The table belongs to the list, so the code is copied before the window is discarded.
    const QString code = chosen && chosen->HasRecord() ? Text(*chosen, "CODE") : QString();
    DiscardWindow(list);
    if (result != 13)
        return std::nullopt;
    return code;
}

// ---------------------------------------------------------------------------
// The visit's people and the tables' events

QString TEMRForm::PatientStateText(const QString &patient, const QString &state)
{
    const QString name = PatientName(patient).trimmed();
    // A patient whose name is not found is shown by code, so the status text still says whom it
    // concerns.
    return (name.isEmpty() ? patient.trimmed() : name) + u' ' + TranslateText(state);
}

void TEMRForm::ShowPatientStatus(const QString &patient, const QString &text)
{
    m_statusPatient = patient.trimmed();
    StatusBar1->showMessage(text);
}

QString TEMRForm::PatientName(const QString &code)
{
    if (!m_patientLookup || code.trimmed().isEmpty()
        || !m_patientLookup->FindKey({code.trimmed()}))
        return {};
    return Text(*m_patientLookup, "FULLNAME");
}

QString TEMRForm::EmployeeName(const QString &code, bool lastFirst)
{
    // Returning early keeps an unknown code's name empty rather than a lone separator;
    // TableVisitCalcFields relies on that to show "(Not Specified)".
    if (!m_employeeLookup || code.trimmed().isEmpty()
        || !m_employeeLookup->FindKey({code.trimmed()}))
        return {};
    const QString first = Text(*m_employeeLookup, "FIRSTNAME").trimmed();
    const QString last = Text(*m_employeeLookup, "LASTNAME").trimmed();
    return lastFirst ? last + QStringLiteral(", ") + first : first + u' ' + last;
}

void TEMRForm::TableVisitNewRecord(TTable &table)
{
    InitVisitRecord(table, *TablePatient);
    AssignSyncKey(table, *PracticeData().Visit);
    // Done after InitVisitRecord so that these values stand whatever it filled in: in patient mode
    // the row has visit number 0 and no check-in mark.
    if (PatientMode) {
        Field(table, "VISIT").SetAsInteger(0);
        Field(table, "CHECK_IN").SetAsString(QString());
    }
}

void TEMRForm::TableVisitCalcFields(TTable &table)
{
    Field(table, "DATE_TIME")
        .SetAsString(CheckInDateTimeText(Field(table, "DATE_IN").AsDate(),
                                         int(Field(table, "TIME_IN").AsInteger())));
    Field(table, "NAME").SetAsString(PatientName(Text(table, "PATIENT")));
    const auto provider = [this](const QString &code) {
        const QString name = EmployeeName(code, false);
        return name.isEmpty() ? TranslateText(QStringLiteral("(Not Specified)")) : name;
    };
    Field(table, "PROV_STR").SetAsString(provider(Text(table, "EMPLOYEE")));
    Field(table, "VITALS_STR").SetAsString(provider(Text(table, "VITALS")));
}

bool TEMRForm::TableVisitFilterRecord(TTable &table)
{
    return AcceptsCheckInLocation(Text(table, "LOCATION"), CurrentLocation);
}

void TEMRForm::TableVisitBeforePost(TTable &table)
{
    ReadyVisitForPost(table, m_employeeLookup.get());
}

void TEMRForm::TableEMRNewRecord(TTable &table)
{
    AssignSyncKey(table, *PracticeData().MedicalRecord);
    Field(table, "SYNC_STAT").SetAsInteger(1);
}

// A row marked 1 when it was created keeps the 1 through later posts; a row with another mark
// becomes 2 once it is changed.
void TEMRForm::TableEMRBeforePost(TTable &table)
{
    const TField sync = Field(table, "SYNC_STAT");
    if (sync.AsInteger() != 1)
        sync.SetAsInteger(2);
}

// ---------------------------------------------------------------------------
// Hand-over

void TEMRForm::SetVisitField(const QString &name, const QString &text)
{
    PostVisitField(*TableVisit, name, text);
}

// Neither this nor SetVisitField tests for a read-only visit; AssignVisitTask and SetVisitStatus
// do so before they call.
void TEMRForm::HandVisitTo(const QString &code)
{
    HandVisitOver(*TableVisit, code);
}

void TEMRForm::RestoreVisitProvider()
{
    ReturnVisitToLastProvider(*TableVisit);
}
