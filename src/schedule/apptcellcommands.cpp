/*
 * Runs the commands of the group and week views on single appointment rows, through cursors that
 * the caller opens with OpenCursors. CopyRow turns a row into a TApptClipboard, PasteRefusal tells
 * whether a cell takes it, and Paste writes it as a new row inside one transaction. DeleteRow and
 * SetStatus treat a repeating master (REPEAT above 0) apart, because one row there stands for a
 * whole series. The row commands expect their cursor to stand on the right row already and search
 * only for codes and patients. Nothing is kept between calls; the colour cache belongs to the
 * caller.
 */
#include "schedule/apptcellcommands.h"

#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/messagedlg.h"
#include "schedule/apptrows.h"
#include "schedule/daybook.h"
#include "schedule/dayregister.h"
#include "schedule/dayslot.h"
#include "schedule/schedulegrid.h"
#include "schedule/schedulefields.h"

#include <QStringList>

namespace ApptCellCommands {

namespace {

using namespace ScheduleFields;

} // namespace

// Each table copies the settings of its shared counterpart in PracticeData and then gets its own
// index, so moving these cursors leaves the shared ones where they are. Index and filter are set
// before the loop at the end opens the tables.
void OpenCursors(TTable &appt, TTable &employee, TTable &code, TTable &patient, TTable &lock)
{
    TFileForm &data = PracticeData();
    CloneTableSettings(appt, *data.Appt);
    appt.SetIndexName(QStringLiteral("DATE"));
    // PILOT_STAT 2 is the mark DeleteRow leaves on a row it does not remove, so such rows drop out
    // here. The NULL half keeps rows in which the field was never filled.
    appt.SetFilter(QStringLiteral("(PILOT_STAT = NULL) OR (PILOT_STAT <> 2)"));
    appt.SetFiltered(true);
    CloneTableSettings(employee, *data.Employee);
    employee.SetIndexName(QStringLiteral("EMPLOYEE"));
    CloneTableSettings(code, *data.Code);
    code.SetIndexName(QStringLiteral("CODE"));
    CloneTableSettings(patient, *data.Patient);
    patient.SetIndexName(QStringLiteral("CODE"));
    CloneTableSettings(lock, *data.ScheduleLock);
    lock.SetIndexName(QStringLiteral("KEY"));
    for (TTable *table : {&appt, &employee, &code, &patient, &lock})
        table->Open();
}

void CloseCursors(TTable &appt, TTable &employee, TTable &code, TTable &patient, TTable &lock)
{
    for (TTable *table : {&appt, &employee, &code, &patient, &lock})
        table->Close();
}

// Compares each master with the whole employee list and does not stop at a match: an employee
// listed at 0 and at 2 gets the entry twice, once per column. take must leave rows where it
// stands, since later columns read the same row and the loop steps on from there.
void ForEachMaster(TTable &rows, const QStringList &employees,
                   const std::function<void(int column, TRepeatApptEntry &&entry,
                                            TTable &row)> &take)
{
    if (employees.isEmpty())
        return;
    ApptRows::Open(rows);
    // Every master in one read: filtered to one employee, the DATE tag's order is the
    // MASTER tag's (kind, date, time).
    for (ApptRows::Masters(rows); !rows.Eof(); rows.Next()) {
        const QString employee = Text(rows, "EMPLOYEE");
        for (int column = 0; column < employees.size(); ++column) {
            if (employees[column] != employee)
                continue;
            // Built afresh for each matching column, because take receives the entry as an rvalue
            // and may empty it.
            TRepeatApptEntry entry = TDayBook::RepeatApptOfRow(rows);
            entry.Slot.Desc.truncate(40);
            entry.Slot.Status = qint32(Number(rows, "STATUS"));
            take(column, std::move(entry), rows);
        }
    }
}

// The trimmed code is the cache key. codes is moved only on a cache miss, so a caller cannot count
// on it standing on the procedure's row afterwards.
int ProcedureColor(QHash<QString, int> &known, TTable &codes, const QString &procedure)
{
    const QString code = procedure.trimmed();
    if (code.isEmpty())
        return 0;
    // One look-up per code and read: a day repeats its procedures many times.
    const auto found = known.constFind(code);
    if (found != known.constEnd())
        return *found;
    int color = 0;
    if (codes.FindKey({code}) && Number(codes, "APPT_COLOR") > 0)
        color = int(Number(codes, "APPT_COLOR"));
    // Codes that are missing or carry no positive colour are stored as 0 too, so asking for them
    // again costs no second search.
    known.insert(code, color);
    return color;
}

bool TakeDayLock(TTable &lock, const QString &employee, int day)
{
    // The claim has to come first: tried before it, the row lock could meet one of this program's
    // own windows still holding the day.
    TScheduleDayRegister::Claim(employee, day);
    return TDayBook::LockDayRow(lock, employee, DayDate(day));
}

// Text is cut to the widths noted in TApptClipboard. Fields without a member there, such as
// LOCATION and EXCEPTIONS, do not travel with the copy.
TApptClipboard CopyRow(TTable &appt, const QString &shownEmployee)
{
    TApptClipboard clipboard;
    clipboard.Notes = Text(appt, "NOTES").toUtf8();
    clipboard.Reason = Text(appt, "REASON").toUtf8();
    // The list is split and joined again, so it ends in a comma whenever it has an entry: "A,B,C,"
    // shown for B becomes "A,C,", and "B," becomes empty. The match is exact.
    QStringList codes = Text(appt, "RESOURCES").split(u',', Qt::SkipEmptyParts);
    codes.removeOne(shownEmployee);
    QString resources;
    for (const QString &code : codes)
        resources += code + u',';
    clipboard.Resources = resources.toUtf8();
    clipboard.Audit = Text(appt, "AUDIT").toUtf8();
    clipboard.Employee = Text(appt, "EMPLOYEE").left(10);
    clipboard.Day = DayOf(appt, "DATE");
    clipboard.EndDay = DayOf(appt, "END_DATE");
    clipboard.Time = int(Number(appt, "TIME"));
    clipboard.Length = int(Number(appt, "LENGTH"));
    clipboard.Status = int(Number(appt, "STATUS"));
    clipboard.Color = int(Number(appt, "COLOR"));
    clipboard.Desc = Text(appt, "DESC").left(40);
    clipboard.VisitType = Text(appt, "VISIT_TYPE").left(10);
    clipboard.Patient = Text(appt, "PATIENT").left(10);
    clipboard.Procedure = Text(appt, "PROCEDURE").left(10);
    clipboard.Alarm = appt.FieldByName(QStringLiteral("ALARM")).AsBoolean();
    clipboard.AlarmLead = int(Number(appt, "ALARM_LEAD"));
    clipboard.AlarmUnit = int(Number(appt, "ALARM_UNIT"));
    clipboard.Repeat = int(Number(appt, "REPEAT"));
    clipboard.Frequency = int(Number(appt, "FREQUENCY"));
    clipboard.RepeatOn = int(Number(appt, "REPEAT_ON"));
    clipboard.DayOfWeek = Text(appt, "DAY_OF_WK").left(10);
    return clipboard;
}

// A block outweighs a reservation. An empty visit type on the cell reserves nothing, while a cell
// reserved for "NEW" refuses a clipboard without a visit type. Blanks around either side do not
// count.
QString PasteRefusal(bool blocked, const QString &visitType, const TApptClipboard &clipboard)
{
    if (blocked)
        return QString::fromLatin1(BlockedText);
    // The phrase is translated before the visit type is added, because the joined text differs
    // from type to type.
    if (!visitType.trimmed().isEmpty() && visitType.trimmed() != clipboard.VisitType.trimmed())
        return TranslateText(QString::fromLatin1(ReservedText)) + visitType.trimmed();
    return {};
}

bool Paste(TTable &dayBookAppt, const TApptClipboard &clipboard, bool patientPaste,
           const QString &employee, int day, int time, QString &error)
{
    try {
        // Both posts or neither: a failed second post must not leave the copy on the day
        // it came from.
        TTransaction transaction(*dayBookAppt.Database());
        // The first post already carries the target day but still the source's employee and time;
        // the second one moves the row to the target's. The clipboard's own Day and EndDay are not
        // used.
        dayBookAppt.Append();
        SetText(dayBookAppt, "EMPLOYEE", clipboard.Employee);
        SetDay(dayBookAppt, "DATE", day);
        SetDay(dayBookAppt, "END_DATE", day);
        SetNumber(dayBookAppt, "TIME", clipboard.Time);
        SetNumber(dayBookAppt, "LENGTH", clipboard.Length);
        SetNumber(dayBookAppt, "STATUS", clipboard.Status);
        SetNumber(dayBookAppt, "COLOR", clipboard.Color);
        SetText(dayBookAppt, "DESC", clipboard.Desc);
        SetText(dayBookAppt, "VISIT_TYPE", clipboard.VisitType);
        SetText(dayBookAppt, "PATIENT", clipboard.Patient);
        SetText(dayBookAppt, "PROCEDURE", clipboard.Procedure);
        dayBookAppt.FieldByName(QStringLiteral("ALARM")).SetAsBoolean(clipboard.Alarm);
        SetNumber(dayBookAppt, "ALARM_LEAD", clipboard.AlarmLead);
        SetNumber(dayBookAppt, "ALARM_UNIT", clipboard.AlarmUnit);
        SetNumber(dayBookAppt, "REPEAT", clipboard.Repeat);
        SetNumber(dayBookAppt, "FREQUENCY", clipboard.Frequency);
        SetNumber(dayBookAppt, "REPEAT_ON", clipboard.RepeatOn);
        SetText(dayBookAppt, "DAY_OF_WK", clipboard.DayOfWeek);
        // A patient paste leaves NOTES unwritten; the other memos go along in both cases.
        if (!patientPaste)
            SetText(dayBookAppt, "NOTES", QString::fromUtf8(clipboard.Notes));
        SetText(dayBookAppt, "REASON", QString::fromUtf8(clipboard.Reason));
        SetText(dayBookAppt, "RESOURCES", QString::fromUtf8(clipboard.Resources));
        dayBookAppt.Post();

        dayBookAppt.Edit();
        SetText(dayBookAppt, "EMPLOYEE", employee);
        SetNumber(dayBookAppt, "TIME", time);
        SetDay(dayBookAppt, "DATE", day);
        SetDay(dayBookAppt, "END_DATE", day);
        const QString resources = Text(dayBookAppt, "RESOURCES");
        // Completes what CopyRow began: "A,B," copied from A travels as "B," and, pasted for D, is
        // stored as "D,B,".
        if (IsNotInResourceList(employee, resources))
            SetText(dayBookAppt, "RESOURCES", employee + u',' + resources);
        SetText(dayBookAppt, "AUDIT", QString::fromUtf8(clipboard.Audit));
        dayBookAppt.Post();
        transaction.Commit();
    } catch (const EDatabaseError &failure) {
        // The transaction object was destroyed on leaving the try block, before this handler runs.
        // Cancel drops a record still being edited, and Refresh then makes the cursor read the
        // table as it stands now.
        if (dayBookAppt.State() != TDataSetState::Browse)
            dayBookAppt.Cancel();
        dayBookAppt.Refresh();
        error = failure.Message();
        return false;
    }
    return true;
}

TDeleteOutcome DeleteRow(TTable &appt, int day,
                         const std::function<int(const QString &question)> &ask)
{
    bool single = Number(appt, "REPEAT") <= 0;
    if (!single) {
        const int answer = ask(QString::fromLatin1(DeleteRepeatText));
        if (answer == mrNo) {
            // Only this day is taken out of the series: the yyyymmdd number joins the comma list,
            // so "20240105" and day 20240112 give "20240105,20240112". The master and its other
            // days stay.
            QString exceptions = Text(appt, "EXCEPTIONS");
            if (!exceptions.trimmed().isEmpty())
                exceptions += u',';
            exceptions += QString::number(day);
            appt.Edit();
            SetText(appt, "EXCEPTIONS", exceptions);
            appt.Post();
            return TDeleteOutcome::Excepted;
        }
        if (answer != mrYes)
            return TDeleteOutcome::Nothing;
    }
    // A row with a PILOT_ID stays in the table with its mark. The filter set in OpenCursors hides
    // it, and the Refresh lets the cursor notice that.
    if (Number(appt, "PILOT_ID") != 0) {
        appt.Edit();
        SetNumber(appt, "PILOT_STAT", 2);
        appt.Post();
        appt.Refresh();
    } else {
        appt.Delete();
    }
    return TDeleteOutcome::Deleted;
}

// A master's STATUS would count for the whole series, so such a row is refused and left as it was.
// repeating is set on both paths, so the caller need not clear it first.
bool SetStatus(TTable &appt, int status, bool &repeating)
{
    repeating = false;
    if (Number(appt, "REPEAT") > 0) {
        repeating = true;
        return false;
    }
    appt.Edit();
    SetNumber(appt, "STATUS", status);
    appt.Post();
    appt.Refresh();
    return true;
}

QString DetailsText(TTable &appt, TTable &patients, TTable &codes)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text = crlf;
    const QString patient = Text(appt, "PATIENT").trimmed();
    if (patient.isEmpty()) {
        text += Text(appt, "DESC") + crlf + crlf;
    } else {
        // Reads the patient table anew before the search, so that changes made elsewhere since the
        // last read show up.
        patients.Refresh();
        const bool found = patients.FindKey({patient});
        // A code without a patient row gives an empty name line and no phones; the description is
        // not used in its place.
        text += (found ? Text(patients, "FULLNAME") : QString()) + crlf + crlf;
        if (found) {
            const std::pair<const char *, const char *> phones[] = {
                {"PHONE", "Work"}, {"PHONE_HOME", "Home"}, {"PHONE_CELL", "Cell"}};
            for (const auto &[field, word] : phones) {
                const QString number = Text(patients, field);
                // Digits are only a test for emptiness: a number of nothing but brackets, dashes
                // and blanks, such as "(   )   -", is skipped, while a real one is printed as
                // stored.
                QString digits = number;
                digits.remove(u'(').remove(u')').remove(u'-').remove(u' ');
                if (digits.isEmpty())
                    continue;
                text += number + QStringLiteral(" (") + TranslateText(QString::fromLatin1(word))
                        + u')' + crlf;
            }
            const QString email = Text(patients, "EMAIL");
            if (!email.trimmed().isEmpty())
                text += QStringLiteral("Email: ") + email + crlf;
        }
    }
    const QString procedure = Text(appt, "PROCEDURE").trimmed();
    if (!procedure.isEmpty()) {
        // An unknown procedure is still listed, with nothing after the colon.
        const QString desc = codes.FindKey({procedure}) ? Text(codes, "DESC") : QString();
        text += crlf + procedure + QStringLiteral(": ") + desc + crlf;
    }
    const QString notes = Text(appt, "NOTES");
    if (!notes.trimmed().isEmpty())
        text += crlf + notes + crlf;
    return text;
}

} // namespace ApptCellCommands
