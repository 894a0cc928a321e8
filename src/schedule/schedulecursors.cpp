/*
 * Manages a set of appointment-related tables that open and close together, plus a single day
 * lock. IsOpen judges the whole set by m_appt, so a second Open or Close does nothing. m_lockHeld
 * records whether there is a lock to give back.
 */
#include "schedule/schedulecursors.h"

#include "data/tableservices.h"
#include "schedule/apptcellcommands.h"
#include "schedule/daybook.h"
#include "schedule/schedulefields.h"

TScheduleCursors::TScheduleCursors() = default;

TScheduleCursors::~TScheduleCursors()
{
    try {
        Close();
    } catch (const std::exception &) {
        // The cursors close with the connection anyway.
    }
}

void TScheduleCursors::Open()
{
    if (!IsOpen())
        ApptCellCommands::OpenCursors(m_appt, m_employee, m_code, m_patient, m_lock);
}

void TScheduleCursors::Close()
{
    if (!IsOpen())
        return;
    // The lock is released first because ReleaseDayLock needs m_lock still active to unlock its
    // record.
    ReleaseDayLock();
    ApptCellCommands::CloseCursors(m_appt, m_employee, m_code, m_patient, m_lock);
    m_rows.Close();
}

bool TScheduleCursors::DirectEdit() const
{
    if (DirectEditOverride >= 0)
        return DirectEditOverride == 1;
    return TDayBook::PracticeLocksDays();
}

// False means "not in use elsewhere", not "locked": it is also the answer when direct edit is off.
// DayLockHeld tells whether a lock was taken.
bool TScheduleCursors::LockDay(const QString &employee, int day)
{
    if (!DirectEdit())
        return false;
    ReleaseDayLock();
    if (!ApptCellCommands::TakeDayLock(m_lock, employee, day))
        return true;
    m_lockHeld = true;
    return false;
}

void TScheduleCursors::ReleaseDayLock()
{
    if (m_lockHeld && m_lock.Active())
        m_lock.UnlockRecord();
    m_lockHeld = false;
}

int TScheduleCursors::ProcedureColor(const QString &procedure)
{
    return ApptCellCommands::ProcedureColor(m_procedureColors, m_code, procedure);
}

QString TScheduleCursors::PatientLastName(const QString &code)
{
    if (code.trimmed().isEmpty() || !m_patient.FindKey({code.trimmed()}))
        return {};
    return ScheduleFields::Text(m_patient, "LASTNAME");
}
