#pragma once

#include "data/engine/table.h"
#include "schedule/dayslot.h"

#include <QDate>
#include <QHash>
#include <QString>

#include <functional>
#include <vector>

// The day book's model: one employee's day as slots, read from Appt together with the
// occurrences of the employee's repeating appointments; in day-lock mode the day's
// ScheduleLock row is locked while the day is shown, and typed changes are written back.
// The day lock is held by this book's own cursor on ScheduleLock, so no other window's
// refresh or move of the shared table ends it.
class TDayBook
{
public:
    static constexpr int MaxDaySlots = 400;
    static constexpr int MaxRepeatAppts = 3000;

    TDayBook();
    ~TDayBook();
    TDayBook(const TDayBook &) = delete;
    TDayBook &operator=(const TDayBook &) = delete;

    // Opens the book's own cursors on the practice data. Throws EDatabaseError.
    void Open();
    // Writes back what was typed, releases the day and closes the cursors.
    void Close();
    bool IsOpen() const { return TableAppt.Active(); }

    int CurrentDate = 0;     // yyyymmdd
    QString CurrentEmployee; // the employee (resource) whose book is shown
    bool DayLockMode = false;
    int StatusFilter = 0;    // 0 all, else the status kept
    bool SkipExpiredRepeats = false;
    bool AuditAppointments = false;

    // Slots 1 to SlotCount (index 0 unused).
    std::vector<TDaySlot> DaySlots;
    int SlotCount = 0;
    std::vector<TRepeatAppt> RepeatApptCache; // entries 1 to RepeatCount
    int RepeatCount = 0;

    QString ReadOnlyText;
    bool FlagConflicts = false;
    int ConflictColor = 0;
    int SlotLength = 15;
    // The day had more appointments than the book can show; the first 400 are shown.
    bool SlotsCut = false;

    TTable TableAppt; // filtered on PILOT_STAT <> 2
    TTable Resource;  // employees on EMPLOYEE: the shown employee's row

    // Practice option position 54 "D" and not feature 124.
    static bool PracticeLocksDays();
    // Positions Resource on CurrentEmployee; false when there is none.
    bool SetEmployee();
    void ReadAppts();
    void WriteAppts();
    void LoadRepeatAppts();
    void CheckRepeatAppts();
    void SortDaySlots();
    // Locks the ScheduleLock row of employee's day through lock (a cursor on KEY), adding
    // the row when there is none; false when another workstation holds the day.
    static bool LockDayRow(TTable &lock, const QString &employee, const QDate &day);
    // The day lock is held (the grid takes typing).
    bool DayHeld() const { return m_dayHeld; }
    // Ends the day lock without writing (the set-up's cancel).
    void ReleaseDay();

    // Stores typed text into slot row (cut to 40 characters); false while the day
    // cannot be typed into.
    bool SetSlotText(int row, const QString &text);
    // A slot was changed in memory (a status mark) and is written back with the day.
    void MarkTyped() { m_typed = true; }
    // Inserts a free row before row at the time of the slot that follows it; false when
    // the book is full.
    bool InsertSlot(int row);

    // A new appointment row of any cursor over the appointments: its sync keys, no repeat
    // rule, the signed-on location.
    static void TableApptNewRecord(TTable &table);
    // The repeating master on the current row of any cursor over the appointments.
    static TRepeatAppt RepeatApptOfRow(TTable &table);

    // Keeps the single appointments of the days from to to (yyyymmdd), read in one
    // statement, for the reads of those days that follow: a search reads each day for
    // several resources. ReadAppts of any other day reads that day afresh.
    void KeepDays(int from, int to);
    void ForgetKeptDays();
    bool DayKept(int day) const { return day >= m_keptFrom && day <= m_keptTo; }
    void TableApptBeforePost(TTable &table);
    // Appends one Audit row while AuditAppointments is set: kind 1 created, 2 changed,
    // 3 deleted.
    void WriteApptAudit(int kind, int oldTime, const QString &desc, const QString &patient,
                        int newTime, int newDate, int oldDate);

    // The appointment colour of a billing code; 0 when it has none or is no code.
    int ProcedureColor(const QString &procedure);
    // The book's own cursors on billing codes and patients (on CODE).
    TTable &CodeCursor() { return m_code; }
    TTable &PatientCursor() { return m_patient; }

    // Takes what is being typed into the slots before the day is written back for another
    // window of this program.
    std::function<void()> BeforeWriteBack;

private:
    // A single appointment as read, before the book takes it into a slot.
    struct TStoredAppt
    {
        int Date = 0;
        QString Employee;
        QString Resources;
        TDaySlot Slot; // its colour still the row's own
    };

    void ClearSlots();
    void TakeDayLock();
    // The single appointments of the days from to to, by day, time and record number.
    std::vector<TStoredAppt> ReadSingles(int from, int to);
    int SlotColor(const TDaySlot &slot);
    void MarkSpansAndConflicts();
    void BoundSlots(std::vector<TDaySlot> &rows);

    TTable m_lock;   // ScheduleLock on KEY: the day lock's own cursor
    TTable m_code;   // billing codes on CODE
    TTable m_patient;
    TTable m_stored; // Appt as stored, for the change trail
    TTable m_rows;   // Appt read a whole range at a time (ApptRows)
    std::vector<TStoredAppt> m_kept; // KeepDays
    int m_keptFrom = 1;
    int m_keptTo = 0;
    QHash<QString, int> m_colors; // procedure colours of one read (of the kept days)
    bool m_dayHeld = false;
    bool m_typed = false; // slots were typed into since the last write-back
    int m_heldDate = 0;
    QString m_heldEmployee;
};
