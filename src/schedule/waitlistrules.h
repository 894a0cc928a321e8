#pragma once

#include <QDateTime>
#include <QString>

class TTable;

// The rules of wait-list entries, shared by the list and the entry editor.
class TWaitListRules
{
public:
    // The entries shown unless "Show Inactive" is ticked.
    static QString ActiveFilter();
    static QString InactivePriority() { return QStringLiteral("Inactive"); }

    // TIME_STMP, "mm/dd/yyyy hh:mm AM/PM", and TIME_INX, "yyyy-mm-dd hh:mm".
    static QString TimeStampText(const QDateTime &moment);
    static QString TimeIndexText(const QDateTime &moment);
    // Gives a new entry both time stamps (set once, at insert).
    static void StampNewEntry(TTable &entry, const QDateTime &now);

    // The name of the person waiting from a patient: first name, the middle name when
    // there is one, last name.
    static QString PatientName(const QString &firstName, const QString &middle,
                               const QString &lastName);

    // The first failure of the entry's codes, in order (patient, provider, procedure),
    // as its message; empty when every non-blank code exists.
    static QString ValidateFields(const QString &patient, const QString &provider,
                                  const QString &procedure);

    // Fills an appointment in edit from a selected entry (NAME as its description,
    // PATIENT, PROCEDURE, NOTES, REASON) and marks the entry "Inactive"; false when the
    // entry is gone. entries is a table of the wait list's own; its lock error passes on.
    static bool TakeIntoAppointment(TTable &entries, qint64 entryRecNo, TTable &appointment);

    // Moves entries to the first entry from the current one (the one after it with
    // fromNext, else the first of all) whose upper-cased NAME contains the trimmed,
    // upper-cased text; with none, to the last entry. False when nothing matched.
    static bool SearchName(TTable &entries, const QString &text, bool fromNext);
};
