/*
 * Holds the wait-list logic that needs no window: the active filter, the time stamps, name
 * building, code checks, the name search and the move of an entry into an appointment. The methods
 * keep no state of their own and work on the tables passed in, moving their cursors; the code
 * check opens a cursor on the procedure codes instead.
 */
#include "schedule/waitlistrules.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "schedule/taskrules.h"

#include <QLocale>

// An entry without a priority counts as active, and the NULL test keeps it listed however the
// comparison treats a missing value.
QString TWaitListRules::ActiveFilter()
{
    return QStringLiteral("(PRIORITY = NULL) OR (PRIORITY <> 'Inactive')");
}

QString TWaitListRules::TimeStampText(const QDateTime &moment)
{
    return QLocale::c().toString(moment, QStringLiteral("MM/dd/yyyy hh:mm AP"));
}

// Year first and a 24-hour clock make this text sort in time order, which TimeStampText does not.
// 2 PM on March 5, 2024 gives "2024-03-05 14:00" here and "03/05/2024 02:00 PM" there.
QString TWaitListRules::TimeIndexText(const QDateTime &moment)
{
    return QLocale::c().toString(moment, QStringLiteral("yyyy-MM-dd HH:mm"));
}

void TWaitListRules::StampNewEntry(TTable &entry, const QDateTime &now)
{
    entry.FieldByName(QStringLiteral("TIME_STMP")).SetAsString(TimeStampText(now));
    entry.FieldByName(QStringLiteral("TIME_INX")).SetAsString(TimeIndexText(now));
}

QString TWaitListRules::PatientName(const QString &firstName, const QString &middle,
                                    const QString &lastName)
{
    QString name = firstName.trimmed();
    if (!middle.trimmed().isEmpty())
        name += u' ' + middle.trimmed();
    return name + u' ' + lastName.trimmed();
}

QString TWaitListRules::ValidateFields(const QString &patient, const QString &provider,
                                       const QString &procedure)
{
    if (!patient.trimmed().isEmpty() && !TTaskRules::PatientExists(patient))
        return QStringLiteral("Invalid patient entered.");
    if (!provider.trimmed().isEmpty() && !TTaskRules::EmployeeExists(provider))
        return QStringLiteral("Invalid provider entered.");
    if (!procedure.trimmed().isEmpty()) {
        auto codes = OwnCursor(*PracticeData().Code, QStringLiteral("CODE"));
        // The status is read only once the key is found, since FindKey must have put the cursor on
        // that code. A code whose PILOT_STAT is 2 is refused like an unknown one.
        if (!codes->FindKey({procedure.trimmed().toUpper()})
            || codes->FieldByName(QStringLiteral("PILOT_STAT")).AsInteger() == 2)
            return QStringLiteral("Invalid procedure code entered.");
    }
    return {};
}

// The appointment is only filled; posting it is left to the caller. When the entry is not found,
// neither table is changed.
bool TWaitListRules::TakeIntoAppointment(TTable &entries, qint64 entryRecNo,
                                         TTable &appointment)
{
    if (!GotoRecordNumber(entries, entryRecNo))
        return false;
    const auto take = [&](const char *to, const char *from) {
        appointment.FieldByName(QLatin1String(to))
            .SetAsString(entries.FieldByName(QLatin1String(from)).AsString());
    };
    take("DESC", "NAME");
    take("PATIENT", "PATIENT");
    take("PROCEDURE", "PROCEDURE");
    take("NOTES", "NOTES");
    take("REASON", "REASON");
    entries.Edit();
    entries.FieldByName(QStringLiteral("PRIORITY")).SetAsString(InactivePriority());
    entries.Post();
    return true;
}

bool TWaitListRules::SearchName(TTable &entries, const QString &text, bool fromNext)
{
    // Blank text is contained in every name, so Search then stops at the first entry and Next
    // moves on by one.
    const QString wanted = text.trimmed().toUpper();
    if (fromNext)
        entries.Next();
    else
        entries.First();
    for (; !entries.Eof(); entries.Next()) {
        if (entries.FieldByName(QStringLiteral("NAME")).AsString().toUpper().contains(wanted))
            return true;
    }
    // The loop has run past the end, so the cursor is put back on a real row.
    entries.Last();
    return false;
}
