#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <memory>

class TTable;

// A cursor of its own, open on the tag, over the stored table behind a shared table: the
// appointment book's lookups read through it so the shared tables do not move.
std::unique_ptr<TTable> OwnCursor(const TTable &shared, const QString &tag);

// What stops a task from being posted.
enum class TTaskFault { None, MissingDescription, InvalidEmployee, InvalidPatient };

// The rules every post of a task row obeys, whichever window or writer posts it through a
// table of its own (the data module's rules do not run for clones). Lookups go through
// cursors of their own, so the shared Employee and Patient tables do not move.
class TTaskRules
{
public:
    // The priority word of the text's first letter, upper-cased: C "Critical", H "High",
    // M "Medium", L "Low"; anything else an empty priority.
    static QString PriorityWord(const QString &text);
    // Its sort key: "A" to "D", "Z" for no priority.
    static QString PriorityKey(const QString &text);

    // The derived fields: PRIORITY and PRT_KEY, PILOT_STAT 1 unless 2, a completed task
    // reminds no more, REMIND_DAT from DATE and REMIND_DAY or both cleared.
    static void Normalise(TTable &task);
    // A non-empty EMPLOYEE must be an employee and a non-empty PATIENT a patient.
    static TTaskFault CheckCodes(TTable &task);
    // Normalise, then CheckCodes: the common rules of every post.
    static TTaskFault Apply(TTable &task);
    // The message the user sees for a fault; empty for None.
    static QString FaultMessage(TTaskFault fault);

    // A stored task changed since the last laptop synchronisation: SYNC_STAT 2 unless it
    // is 1 (created since then).
    static void MarkChanged(TTable &task);
    // CLIENT and CLIENTTYPE from the task's patient; false (nothing copied) when the
    // patient is empty or unknown.
    static bool CopyPatientParty(TTable &task);

    static bool EmployeeExists(const QString &code);
    // A patient of the practice (not the default-settings row "0", not one deleted on the
    // handheld); client and clientType receive its responsible party when given.
    static bool PatientExists(const QString &code, QString *client = nullptr,
                              QString *clientType = nullptr);

    // The first day a task reminds: the due date less the days before.
    static QDate ReminderDate(const QDate &due, int daysBefore);
    // The task's reminder is on and its first day is not after now.
    static bool ReminderDue(TTable &task, const QDateTime &now);
    // CREATED: milliseconds since midnight.
    static qint64 MillisecondsSinceMidnight(const QDateTime &now);
};
