#pragma once

#include "schedule/dayslot.h"

#include <QString>
#include <QStringList>

class TDayBook;
class TTable;

// What the appointment detail window holds in its edits when OK writes the row.
struct TApptEntries
{
    QString Employee;   // the book's resource
    QString DateText;   // the date edit, in the short date format
    int Time = 0;       // hhmm on the 24-hour clock (the time entry rule applied)
    QString LengthText; // hhmm
    QString Desc;
    QString Patient;
    QString Procedure;
    QString Location;
    QString VisitType;
    int Status = 0;     // 0 none
    bool NewPatient = false;
    int Color = 0;
    bool Alarm = false;
    QString AlarmLead;
    int AlarmUnit = 1;  // 1 minutes, 2 hours, 3 days
    QString Resources;
    TRepeatAppt Rule;
    QString Exceptions;
    QString Notes;
    QString Reason;
    bool NewAppointment = false; // the co-pay line goes only into a new appointment's notes
};

// What a station is told when an appointment it shows is held or gone on another one.
inline const QString ApptInUseText = QStringLiteral("Appointment in use on another workstation.");
inline const QString ApptGoneText = QStringLiteral(
    "This appointment was moved or deleted on another workstation. The book has been read "
    "again.");

// The rules of the appointment detail: times and lengths as the edits show them, the slot
// check against the day book, the status choices and the writing of the row.
class TApptDetailRules
{
public:
    // The status choices in their order and the codes they store.
    static QStringList StatusChoices();
    static int StatusCode(int choice);
    // The choice of a stored code; -1 (nothing chosen) for a code not in the list.
    static int StatusChoice(int code);

    // The time typed (hhmm digits) on the 24-hour clock: with AM from 1200 less 1200, with
    // PM below 1200 plus 1200; 0 stays 0.
    static int EnteredTime(const QString &text, bool pm);
    // One slot of slotLength minutes later (direction 1) or earlier (-1): never below
    // midnight, and at most the last slot before midnight.
    static int SpunTime(const QString &text, bool pm, int slotLength, int direction);
    // How the time edit shows a time: the 12-hour digits (the hour after midnight as 12
    // when spun) and PM from noon.
    static QString ShownTime(int time, bool midnightAsTwelve);
    static bool ShownPm(int time) { return time >= 1200; }

    // The length edit's hhmm as minutes, and minutes as the edit's four digits.
    static int LengthMinutes(const QString &text);
    static QString LengthText(int minutes);

    // Whether the slots of the book at time may take the appointment: a blocked slot or
    // one reserved for another visit type refuses with its message. recNo is the
    // appointment's own row (0 for a new one), whose own slots never refuse it.
    static QString CheckBlock(const TDayBook &book, int time, qint64 recNo,
                              const QString &visitType);

    // A new appointment's notes with the patient's co-pay (when not zero) as first line.
    static QString NotesWithCoPay(const QString &notes, TTable &patient);

    // The "Created: " line of a new appointment's trail.
    static QString CreatedText();

    // Writes every field OK writes into the row in edit or insert. patients and codes are
    // cursors on CODE. False, with DATE cleared, when the date text is not a date; the
    // notes written are returned through notes (with the co-pay line for a new
    // appointment).
    static bool WriteRow(TTable &row, const TApptEntries &entries, TTable &patients,
                         TTable &codes, QString &notes);

    // Appends day (yyyymmdd) to a master's exceptions list.
    static QString WithException(const QString &exceptions, int day);
};
