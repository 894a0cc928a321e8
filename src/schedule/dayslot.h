#pragma once

#include <QString>

#include <array>

// One row of a day in the appointment book. Times are hhmm, days yyyymmdd, lengths
// minutes, colours Windows colour integers (0 none).
struct TDaySlot
{
    quint16 Time = 0;
    quint16 Length = 0;   // 0 for a free slot
    bool InSpan = false;  // inside the span of a long appointment
    QString Desc;         // empty: the slot is free; "^": an appointment template
    QString Patient;
    QString Employee;     // filled only in the clipboard copy
    QString Procedure;
    QString VisitType;    // for a free slot: the visit type a template reserves it for
    bool Block = false;   // for a free slot: blocked by a template
    bool IsRepeat = false;
    quint16 RepeatIndex = 0; // into the book's repeat cache, from 1
    qint32 ClipDay = 0;
    qint32 EndDate = 0;
    qint32 RecNo = 0;     // the Appt row shown (the master for an occurrence); 0 none
    qint32 Color = 0;
    quint16 RepeatKind = 0;
    quint16 RepeatOn = 0;
    quint16 Frequency = 0;
    QString WeekDays;
    qint32 Status = 0;
    bool Alarm = false;
    quint16 AlarmLead = 0;
    quint16 AlarmUnit = 0;
    bool Conflict = false;

    bool IsFree() const { return Desc.isEmpty(); }
};

// One repeating appointment (its master row) in memory.
struct TRepeatAppt
{
    TDaySlot Slot;
    qint32 StartDate = 0;
    qint32 EndDate = 0;   // 0: no end
    QString VisitType;
    bool Block = false;
    quint16 Frequency = 0;
    quint8 RepeatOn = 0;  // 1 same weekday of the same week of the month, 2 same day
    bool HasExceptions = false;
    QString Exceptions;   // yyyymmdd days left out, separated by commas
    std::array<bool, 7> WeekdayFlags{}; // Sunday first
};

// The name the group and week views use for a master in memory.
using TRepeatApptEntry = TRepeatAppt;

// Appointment status codes (STATUS of Appt).
enum TApptStatus {
    StatusNone = 0,
    StatusSignedIn = 1,
    StatusExamRoom = 2,
    StatusCheckedOut = 3,
    StatusRescheduled = 4,
    StatusCancelled = 5,
    StatusMissed = 6,
    StatusConfirmed = 7,
};

// Rule kinds of REPEAT.
enum TRepeatKind { RepeatNone = 0, RepeatDaily = 1, RepeatWeekly = 2, RepeatMonthly = 3,
                   RepeatYearly = 4 };

// hhmm plus minutes; no wrap at midnight (2350 + 20 gives 2410).
int AddMinutes(int time, int minutes);
// True unless code followed by "," is a whole element of the resources text.
bool IsNotInResourceList(const QString &code, const QString &resources);
// Whether the master's rule selects day (yyyymmdd): start and end, frequency and rule
// kind; exceptions are the caller's (they live in the master row).
bool RepeatOccursOn(const TRepeatAppt &master, int day);
// Whether a master's EXCEPTIONS text leaves out day (yyyymmdd).
bool DayInExceptions(const QString &exceptions, int day);
// The date of a yyyymmdd number; invalid for 0 or a day that does not exist.
class QDate;
QDate DayDate(int ymd);
// A text field read as a logical: it begins with T, t, Y or y.
bool TextIsTrue(const QString &text);
