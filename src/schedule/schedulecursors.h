#pragma once

#include "data/engine/table.h"

#include <QHash>
#include <QString>

// What the week and group views share below their grids: the cursors of their own, opened
// and closed together, the day lock one of them holds at a time, and the lookups on them.
class TScheduleCursors
{
public:
    TScheduleCursors(const TScheduleCursors &) = delete;
    TScheduleCursors &operator=(const TScheduleCursors &) = delete;

    // Opens the cursors of its own. Throws EDatabaseError.
    void Open();
    // Lets go of the day lock first.
    void Close();
    bool IsOpen() const { return m_appt.Active(); }

    // Ends the day lock taken by DayLocked.
    void ReleaseDayLock();
    bool DayLockHeld() const { return m_lockHeld; }
    // Overrides the practice's direct-edit mode (tests); -1 reads the practice option.
    int DirectEditOverride = -1;

    // The patient's LASTNAME; empty when the code is not on file.
    QString PatientLastName(const QString &code);

protected:
    TScheduleCursors();
    ~TScheduleCursors();

    bool DirectEdit() const;
    // In direct-edit mode, trades any day lock held for employee's on day; true when the
    // day is in use elsewhere (the caller tells the user).
    bool LockDay(const QString &employee, int day);
    int ProcedureColor(const QString &procedure);
    // Colours are looked up again after this, as the billing codes may have changed.
    void ForgetProcedureColors() { m_procedureColors.clear(); }

    TTable m_appt;     // Appt, filtered on PILOT_STAT <> 2
    TTable m_employee;
    TTable m_code;
    TTable m_patient;
    TTable m_lock;     // ScheduleLock on KEY
    TTable m_rows;     // Appt read a whole range at a time (ApptRows)

private:
    bool m_lockHeld = false;
    QHash<QString, int> m_procedureColors;
};
