/*
 * Connects the appointment book to the rest of the program. Registration ties form numbers to
 * factories that build the schedule forms, and ties the appointments menu command to a routine
 * that opens the book on today's date for a suitable employee. It also installs two hooks through
 * which other code can make the book let go of its tables, one able to reopen them afterwards. The
 * menu routine and both hooks work on the shared ScheduleForm pointer and test it before use.
 */
#include "schedule/scheduleforms.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/maintenancehooks.h"
#include "framework/dateroutines.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "schedule/apptbookform.h"
#include "schedule/apptdetailform.h"
#include "schedule/apptdialogs.h"
#include "schedule/apptmonthform.h"
#include "schedule/apptsearchform.h"
#include "schedule/apptweekform.h"
#include "schedule/groupapptform.h"
#include "schedule/resourceform.h"
#include "schedule/apptrepeatform.h"
#include "schedule/scheduleform.h"
#include "schedule/searchfreeapptform.h"
#include "shell/maincommands.h"
#include "shell/practicerules.h"

#include <QTimer>

namespace {

// The main window has refused already when there are no employees.
void OpenAppointments()
{
    // 4 is the number ScheduleForm's factory is registered under, so RegisterScheduleForms must
    // have run first.
    EnsureRegisteredForm(4);
    if (!ScheduleForm)
        return;
    ScheduleForm->CurrentDate = DateToYMD(Today());
    const QString employee = BookOpeningEmployee();
    // An empty code means no employee was found; the form then keeps the employee it already had.
    if (!employee.isEmpty())
        ScheduleForm->CurrentEmployee = employee;
    ScheduleForm->FormSetup();
}

} // namespace

QString BookOpeningEmployee()
{
    // A local table keeps the index change and cursor moves below away from the shared Employee
    // table.
    TTable employees;
    CloneTableSettings(employees, *PracticeData().Employee);
    employees.SetFilter({});
    employees.SetFiltered(false);
    employees.SetIndexName(QStringLiteral("EMPLOYEE"));
    employees.Open();
    const auto code = [&employees] {
        return employees.FieldByName(QStringLiteral("EMPLOYEE")).AsString().trimmed();
    };
    const QString provider = DefaultProvider.trimmed();
    const QString signedOn = CurrentEmployee.trimmed();
    // FindKey also positions the cursor, so the order of the tests sets precedence: the default
    // provider, then the signed-on employee, then the first record. If the provider is blank and
    // the signed-on code is found, the cursor stays on that employee.
    if (!(!provider.isEmpty() && employees.FindKey({provider}))
        && !(!signedOn.isEmpty() && employees.FindKey({signedOn}))) {
        employees.First();
        if (employees.Eof())
            return {};
    }
    if (employees.FieldByName(QStringLiteral("SCHEDULE")).AsBoolean())
        return code();
    // Saved before the loop moves the cursor; it is the answer when no employee has SCHEDULE set.
    const QString chosen = code();
    for (employees.First(); !employees.Eof(); employees.Next()) {
        if (employees.FieldByName(QStringLiteral("SCHEDULE")).AsBoolean())
            return code();
    }
    return chosen;
}

void RegisterScheduleForms()
{
    RegisterFormFactory(1, [] { return CreateLocalisedForm(ApptDetailForm); });
    RegisterFormFactory(4, [] { return CreateLocalisedForm(ScheduleForm); });
    RegisterFormFactory(37, [] { return CreateLocalisedForm(ApptRepeatForm); });
    RegisterFormFactory(20, [] { return CreateLocalisedForm(ApptSearchForm); });
    RegisterFormFactory(21, [] { return CreateLocalisedForm(ApptSearchPauseForm); });
    RegisterFormFactory(93, [] { return CreateLocalisedForm(SearchFreeApptForm); });
    RegisterFormFactory(94, [] { return CreateLocalisedForm(ApptBookForm); });
    RegisterFormFactory(18, [] { return CreateLocalisedForm(ResourceForm); });
    RegisterFormFactory(19, [] { return CreateLocalisedForm(GotoDateForm); });
    RegisterFormFactory(55, [] { return CreateLocalisedForm(ApptMonthForm); });
    RegisterFormFactory(56, [] { return CreateLocalisedForm(PrintPlannerPageForm); });
    RegisterFormFactory(61, [] { return CreateLocalisedForm(GroupApptForm); });
    RegisterFormFactory(62, [] { return CreateLocalisedForm(ApptWeekForm); });
    RegisterFormFactory(88, [] { return CreateLocalisedForm(ApptPasteForm); });
    RegisterCommandAction(QStringLiteral("MenuAppointments"), OpenAppointments);
    SetDayBookPause([]() -> TDayBookResume {
        if (!ScheduleForm || !ScheduleForm->Book.Resource.Active())
            return {};
        TDayBook &book = ScheduleForm->Book;
        // Position and states must be read before the closes below, as the resume step restores
        // from them.
        const qint64 place = book.Resource.RecNo();
        const bool dayOpen = book.TableAppt.Active();
        const bool ticking = ScheduleForm->Timer1->isActive();
        ScheduleForm->Timer1->stop();
        book.TableAppt.Close();
        book.Resource.Close();
        // Captures plain values and looks ScheduleForm up again, because the form may be gone by
        // the time this runs.
        return [place, dayOpen, ticking] {
            if (!ScheduleForm)
                return;
            TDayBook &book = ScheduleForm->Book;
            book.Resource.Open();
            book.Resource.GotoRecord(place);
            if (dayOpen)
                book.TableAppt.Open();
            if (ticking)
                ScheduleForm->Timer1->start();
        };
    });
    // Unlike the pause above, this keeps no state for a later reopening.
    StopAppointmentBookHook = [] {
        if (ScheduleForm && ScheduleForm->Book.Resource.Active()) {
            ScheduleForm->Timer1->stop();
            ScheduleForm->Book.Resource.Close();
        }
    };
}
