#include "emr/emrform.h"
#include "emr/emrformprivate.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/dialogseam.h"
#include "schedule/taskdetailform.h"

// The frame's helpers its panels share: the modal windows, the look-ups of
// employees and billing codes, the visit's status and the tasks handed over
// from a visit.

using namespace EMRFormDetail;

std::function<int(QDialog &dialog)> TEMRForm::ShowModalHook;

int TEMRForm::ShowModal(QDialog &dialog)
{
    if (ShowModalHook)
        return ShowModalHook(dialog);
    return ExecModalDialog(dialog);
}

// ---------------------------------------------------------------------------
// Helpers

bool TEMRForm::VisitReadOnly() const
{
    return !TableVisit->Active() || TableVisit->ReadOnly();
}

bool TEMRForm::IsEmployeeCode(const QString &code)
{
    return m_employeeLookup && !code.trimmed().isEmpty()
           && m_employeeLookup->FindKey({code.trimmed()});
}

TTable &TEMRForm::CodeLookup()
{
    if (!m_codeLookup)
        m_codeLookup = std::make_unique<TTable>();
    if (!m_codeLookup->Active()) {
        CloneTableSettings(*m_codeLookup, *PracticeData().Code);
        m_codeLookup->SetIndexName(QStringLiteral("CODE"));
        m_codeLookup->Open();
    }
    return *m_codeLookup;
}

bool TEMRForm::IsBillingCode(const QString &code)
{
    return !code.trimmed().isEmpty() && CodeLookup().FindKey({code.trimmed()});
}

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

void TEMRForm::SetVisitStatus(const QString &status)
{
    if (VisitReadOnly() || !TableVisit->HasRecord())
        return;
    SetVisitField(QStringLiteral("STATUS"), status);
}

void TEMRForm::AssignVisitTask(const QString &text, const char *adminField, QStringList *notes)
{
    TTable employee;
    CloneTableSettings(employee, *PracticeData().Employee);
    employee.SetIndexName(QStringLiteral("EMPLOYEE"));
    employee.Open();
    const bool found =
        !CurrentEmployee.trimmed().isEmpty() && employee.FindKey({CurrentEmployee.trimmed()});
    const QString proposed = found ? Text(employee, adminField).trimmed() : QString();

    auto detail = FreshWindow<TTaskDetailForm>();
    detail->NewTask(text, proposed, notes, Text(*TableVisit, "PATIENT").trimmed());
    // A task that was not saved hands nothing over.
    const bool ok = detail->ResultCode == TTaskDetailForm::ResultOK;
    const QString assigned = ok ? detail->AssignedEmployee.trimmed() : QString();
    detail.reset();

    if (!assigned.isEmpty() && assigned != proposed && found) {
        employee.Edit();
        Field(employee, adminField).SetAsString(assigned);
        employee.Post();
    }
    if (!assigned.isEmpty() && !VisitReadOnly() && TableVisit->HasRecord())
        HandVisitTo(assigned);
}
