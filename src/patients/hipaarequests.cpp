/*
 * Turns privacy requests into rows of the shared data tables. Each writer appends a row, fills it
 * and posts it; on an exception it cancels the row and rethrows. The two that write notes then
 * call EnsureCategory, which adds the lookup row for their category if it is absent. The static
 * helpers build text, from plain strings or from a contact table's current row.
 */
#include "patients/hipaarequests.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/dateroutines.h"

namespace {

const QString CrLf = QStringLiteral("\r\n");

QString Text(TTable &table, const char *field)
{
    return table.FieldByName(QLatin1String(field)).AsString().trimmed();
}

// Restores a shared cursor's index once a write is done with it.
class TIndexKeeper
{
public:
    // The old index name is saved in the initialiser list, before the body switches to the new
    // one.
    TIndexKeeper(TTable &table, const QString &index) : m_table(table), m_saved(table.IndexName())
    {
        m_table.SetIndexName(index);
    }
    ~TIndexKeeper() { m_table.SetIndexName(m_saved); }
    // A copy would restore the index a second time, when its own life ends.
    TIndexKeeper(const TIndexKeeper &) = delete;
    TIndexKeeper &operator=(const TIndexKeeper &) = delete;

private:
    TTable &m_table;
    QString m_saved;
};

} // namespace

QString THipaaRequests::RequestText(const TRecordsRequest &request)
{
    QString text = QStringLiteral("Request for Records") + CrLf;
    // Blankness is judged on the trimmed value, but the value goes in as given. With MadeBy "Ann"
    // and a blank Contact, the text has "Request made by: Ann" and no contact line.
    const auto line = [&text](const char *caption, const QString &value) {
        if (!value.trimmed().isEmpty())
            text += QLatin1String(caption) + value + CrLf;
    };
    line("Request made by: ", request.MadeBy);
    line("Request authorized by: ", request.AuthorizedBy);
    line("Date of request: ", request.DateText);
    line("Request processed by: ", request.ProcessedBy);
    line("Records sent to: ", request.SentTo);
    line("Contact: ", request.Contact);
    if (!request.Purpose.trimmed().isEmpty())
        text += QStringLiteral("Purpose of request: ") + request.Purpose;
    return text;
}

QString THipaaRequests::PersonName(const QString &first, const QString &middle,
                                   const QString &last)
{
    QString name = first.trimmed();
    if (!middle.trimmed().isEmpty())
        name += QLatin1Char(' ') + middle.trimmed() + QLatin1Char('.');
    name += QLatin1Char(' ') + last.trimmed();
    return name;
}

QString THipaaRequests::ContactName(TTable &contact)
{
    if (!contact.FieldByName(QStringLiteral("INDIVIDUAL")).AsBoolean())
        return Text(contact, "COMPANY");
    return PersonName(Text(contact, "FIRSTNAME"), Text(contact, "MIDDLE"),
                      Text(contact, "LASTNAME"));
}

QString THipaaRequests::ContactAddress(TTable &contact)
{
    QString text = ContactName(contact) + CrLf + Text(contact, "ADDRESS1") + CrLf;
    const QString second = Text(contact, "ADDRESS2");
    if (!second.isEmpty())
        text += second + CrLf;
    // A part left blank takes its separator with it: no lone "," before a state alone.
    QString place = Text(contact, "CITY").trimmed();
    const QString state = Text(contact, "STATE").trimmed();
    const QString zip = Text(contact, "ZIP").trimmed();
    // City Reno, state NV and zip 89501 give "Reno, NV  89501"; a blank city gives "NV  89501" and
    // a blank state "Reno  89501".
    if (!state.isEmpty())
        place += (place.isEmpty() ? QString() : QStringLiteral(", ")) + state;
    if (!zip.isEmpty())
        place += (place.isEmpty() ? QString() : QStringLiteral("  ")) + zip;
    return text + place;
}

bool THipaaRequests::PatientExists(const QString &code) const
{
    const QString key = code.trimmed().toUpper();
    if (key.isEmpty())
        return false;
    TTable &patient = *m_data.Patient;
    // This is the shared cursor: it stays on the CODE index after the call, and a match leaves it
    // on the patient's row.
    patient.SetIndexName(QStringLiteral("CODE"));
    return patient.FindKey({key});
}

void THipaaRequests::WriteRecordsRequest(const TRecordsRequest &request)
{
    // Read before anything is written, so a bad date leaves no half-made note.
    const QDate date = ShortTextToDate(request.DateText);
    TTable &notes = *m_data.NotesHistory;
    notes.Append();
    try {
        // The code gets the same trimming and upper case that PatientExists applies to its key, so
        // both name the same patient.
        notes.FieldByName(QStringLiteral("PATIENT")).SetAsString(request.Patient.trimmed().toUpper());
        notes.FieldByName(QStringLiteral("DATE")).SetAsDate(date);
        notes.FieldByName(QStringLiteral("CATEGORY")).SetAsString(QStringLiteral("REQUEST"));
        notes.FieldByName(QStringLiteral("PROVIDER")).SetAsString(request.ProcessedBy.trimmed());
        notes.FieldByName(QStringLiteral("SYNC_STAT")).SetAsInteger(1);
        notes.FieldByName(QStringLiteral("NOTES")).SetAsString(RequestText(request));
        notes.Post();
    } catch (...) {
        // Cancel drops the half-filled row, so the shared cursor is not left inserting; the caller
        // still gets the original exception.
        notes.Cancel();
        throw;
    }
    // Runs after the post, so if the category cannot be written the note is already stored.
    EnsureCategory(QStringLiteral("REQUEST"), QStringLiteral("Records Request"));
}

void THipaaRequests::WriteRestriction(const QString &patient, const QString &notes,
                                      const QDateTime &now)
{
    TTable &recall = *m_data.Recall;
    recall.Append();
    try {
        recall.FieldByName(QStringLiteral("PATIENT")).SetAsString(patient.trimmed().toUpper());
        // Just the day of now is kept here; WriteAmendment stores the time as well.
        recall.FieldByName(QStringLiteral("DATE")).SetAsDate(now.date());
        recall.FieldByName(QStringLiteral("NOTES")).SetAsString(notes);
        recall.FieldByName(QStringLiteral("RCL_TYPE")).SetAsString(QStringLiteral("L"));
        recall.Post();
    } catch (...) {
        recall.Cancel();
        throw;
    }
}

void THipaaRequests::WriteAmendment(const QString &patient, const QString &notes,
                                    const QString &employee, const QDateTime &now)
{
    TTable &history = *m_data.NotesHistory;
    history.Append();
    try {
        history.FieldByName(QStringLiteral("PATIENT")).SetAsString(patient.trimmed().toUpper());
        history.FieldByName(QStringLiteral("DATE")).SetAsDate(now.date());
        // Hours and minutes become one integer and seconds are dropped: 14:05 is stored as 1405,
        // 09:30 as 930 and 00:07 as 7.
        history.FieldByName(QStringLiteral("TIME"))
            .SetAsInteger(now.time().hour() * 100 + now.time().minute());
        history.FieldByName(QStringLiteral("NOTES")).SetAsString(notes);
        history.FieldByName(QStringLiteral("CATEGORY")).SetAsString(QStringLiteral("AMENDMENT"));
        history.FieldByName(QStringLiteral("PROVIDER")).SetAsString(employee.trimmed());
        history.FieldByName(QStringLiteral("SYNC_STAT")).SetAsInteger(1);
        history.Post();
    } catch (...) {
        history.Cancel();
        throw;
    }
    EnsureCategory(QStringLiteral("AMENDMENT"), QStringLiteral("Amendment Request to Patient Record"));
}

void THipaaRequests::EnsureCategory(const QString &code, const QString &description)
{
    TTable &lookup = *m_data.Lookup;
    // Must come before FindKey, whose two values are matched against the fields of the active
    // index. The keeper puts the old index back on each way out: the early return, the normal end
    // and a rethrow.
    const TIndexKeeper keeper(lookup, QStringLiteral("KEY"));
    // An existing row is left as it is, its description included, so a repeated request adds no
    // duplicate.
    if (lookup.FindKey({QStringLiteral("22"), code}))
        return;
    lookup.Append();
    try {
        lookup.FieldByName(QStringLiteral("TYPE")).SetAsString(QStringLiteral("22"));
        lookup.FieldByName(QStringLiteral("CODE")).SetAsString(code);
        lookup.FieldByName(QStringLiteral("DESC1")).SetAsString(description);
        lookup.Post();
    } catch (...) {
        lookup.Cancel();
        throw;
    }
}
