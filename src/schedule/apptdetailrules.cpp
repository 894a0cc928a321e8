/*
 * Converts between what the appointment detail window shows and what an appointment row stores,
 * checks a time against the day book's slots, and writes the row. Times and lengths travel as hhmm
 * digits; the helpers reduce typed text to a number and do arithmetic in minutes, so that hours
 * carry correctly. Nothing is kept between calls. WriteRow leans on the two lookup cursors passed
 * in: finding a patient or procedure moves the cursor, and the fields read afterwards come from
 * that row.
 */
#include "schedule/apptdetailrules.h"

#include "data/audittrail.h"
#include "data/engine/table.h"
#include "data/globals.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/messagedlg.h"
#include "framework/moneytext.h"
#include "schedule/daybook.h"

namespace {

// Indexed by the position of the choice, so the order must match the texts in StatusChoices one
// for one. A status added to one list without the other would store the wrong code.
constexpr int ChoiceCodes[] = {StatusNone,      StatusConfirmed,   StatusSignedIn,
                               StatusExamRoom,  StatusCheckedOut,  StatusRescheduled,
                               StatusCancelled, StatusMissed};
constexpr int MinutesPerDay = 24 * 60;

TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

// Drops everything but digits, so "09:30" gives 930. No digits at all, or a number too big for an
// int, gives 0.
int Digits(const QString &text)
{
    QString digits;
    for (const QChar c : text)
        if (c.isDigit())
            digits += c;
    bool number = false;
    const int value = digits.toInt(&number);
    return number ? value : 0;
}

// 130 gives 90. Minutes above 59 are taken as they are, so 90 gives 90 as well.
int ToMinutes(int hhmm)
{
    return hhmm / 100 * 60 + hhmm % 100;
}

int ToHhMm(int minutes)
{
    return minutes / 60 * 100 + minutes % 60;
}

// The 24-hour time of hhmm digits read with the AM/PM choice.
int OnTheClock(int t, bool pm)
{
    // 1230 with AM becomes 30 and 130 with PM becomes 1330, while 1230 with PM stays 1230.
    if (!pm && t >= 1200)
        return t - 1200;
    if (pm && t < 1200)
        return t + 1200;
    return t;
}

} // namespace

QStringList TApptDetailRules::StatusChoices()
{
    return {QString(),
            QStringLiteral("Confirmed"),
            QStringLiteral("Signed In"),
            QStringLiteral("Exam Room"),
            QStringLiteral("Out"),
            QStringLiteral("Rescheduled"),
            QStringLiteral("Cancelled"),
            QStringLiteral("Missed")};
}

int TApptDetailRules::StatusCode(int choice)
{
    // An index outside the list, such as the -1 StatusChoice gives for an unlisted code, yields 0.
    return choice >= 0 && choice < int(std::size(ChoiceCodes)) ? ChoiceCodes[choice] : 0;
}

int TApptDetailRules::StatusChoice(int code)
{
    for (int i = 0; i < int(std::size(ChoiceCodes)); ++i)
        if (ChoiceCodes[i] == code)
            return i;
    return -1;
}

int TApptDetailRules::EnteredTime(const QString &text, bool pm)
{
    const int t = Digits(text);
    // Without the test for 0, an empty edit with PM chosen would turn into 1200, noon.
    return t == 0 ? 0 : OnTheClock(t, pm);
}

int TApptDetailRules::SpunTime(const QString &text, bool pm, int slotLength, int direction)
{
    const int step = direction > 0 ? slotLength : -slotLength;
    int minutes = ToMinutes(OnTheClock(Digits(text), pm)) + step;
    if (minutes < 0)
        minutes = 0;
    // With 15-minute slots, one step up from 23:45 reaches 1440 minutes and is put back to 1425,
    // so the time stays 2345.
    if (minutes > MinutesPerDay - 1)
        minutes = MinutesPerDay - slotLength;
    return ToHhMm(minutes);
}

QString TApptDetailRules::ShownTime(int time, bool midnightAsTwelve)
{
    int shown = time;
    // 30 shows as "1230" when spun and as "0030" otherwise; EnteredTime reads both back as 30 with
    // AM. 1330 shows as "0130".
    if (midnightAsTwelve && time < 100)
        shown = time + 1200;
    else if (time >= 1300)
        shown = time - 1200;
    return QString::asprintf("%04d", shown);
}

int TApptDetailRules::LengthMinutes(const QString &text)
{
    return ToMinutes(Digits(text));
}

QString TApptDetailRules::LengthText(int minutes)
{
    return QString::asprintf("%04d", ToHhMm(std::max(minutes, 0)));
}

// An empty answer means the time may be used. Several slots can share one time, so the search goes
// on after a slot that does not refuse, and the first one that does supplies the message.
QString TApptDetailRules::CheckBlock(const TDayBook &book, int time, qint64 recNo,
                                     const QString &visitType)
{
    const QString entered = visitType.trimmed();
    for (int i = 1; i <= book.SlotCount; ++i) {
        const TDaySlot &slot = book.DaySlots[size_t(i)];
        // Stopping here relies on the slots being in ascending order of time.
        if (slot.Time > time)
            break;
        if (slot.Time != time || (recNo != 0 && slot.RecNo == recNo))
            continue;
        if (slot.Block)
            return QStringLiteral("This time slot has been blocked.");
        const QString reserved = slot.VisitType.trimmed();
        // A slot without a visit type accepts any. The comparison ignores surrounding blanks but
        // not upper and lower case.
        if (!reserved.isEmpty() && reserved != entered)
            return QStringLiteral("This time slot has been reserved for visit type: ") + reserved;
    }
    return {};
}

// The patient cursor must already stand on the patient's row, since no lookup is done here.
QString TApptDetailRules::NotesWithCoPay(const QString &notes, TTable &patient)
{
    const TMoney copay = Field(patient, "COPAY").AsMoney();
    if (copay.IsZero())
        return notes;
    const QString line = TranslateText(QStringLiteral("Co-pay of ")) + MoneyText(copay);
    return notes.isEmpty() ? line : line + QStringLiteral("\r\n") + notes;
}

QString TApptDetailRules::CreatedText()
{
    return TranslateText(QStringLiteral("Created: ")) + TAuditForm::DateTimeText(TAuditForm::Now())
           + CurrentEmployee.trimmed();
}

bool TApptDetailRules::WriteRow(TTable &row, const TApptEntries &e, TTable &patients,
                                TTable &codes, QString &notes)
{
    // Set before the date check, so the caller gets its notes back even when the answer is false.
    // In that case only EMPLOYEE and DATE have been touched.
    notes = e.Notes;
    Field(row, "EMPLOYEE").SetAsString(e.Employee);
    if (!IsValidDateText(e.DateText)) {
        Field(row, "DATE").Clear();
        return false;
    }
    try {
        Field(row, "DATE").SetAsDate(ShortTextToDate(e.DateText));
    } catch (const EConvertError &) {
        Field(row, "DATE").Clear();
        return false;
    }
    Field(row, "TIME").SetAsInteger(e.Time);
    int length = LengthMinutes(e.LengthText);
    Field(row, "LENGTH").SetAsInteger(length);
    const bool repeats = e.Rule.Slot.RepeatKind != RepeatNone;
    // A repeating appointment without a description is stored as "^"; a single one keeps the empty
    // text.
    Field(row, "DESC").SetAsString(e.Desc.isEmpty() && repeats ? QStringLiteral("^") : e.Desc);

    const QString patient = e.Patient.trimmed();
    const bool patientFound = !patient.isEmpty() && patients.FindKey({patient});
    if (patientFound) {
        Field(row, "PATIENT").SetAsString(patient);
        Field(row, "CLIENT").SetAsString(Field(patients, "CLIENT").AsString());
        Field(row, "CLIENTTYPE").SetAsString(Field(patients, "CLIENTTYPE").AsString());
    } else {
        Field(row, "PATIENT").Clear();
    }

    const QString procedure = e.Procedure.trimmed();
    if (!procedure.isEmpty() && codes.FindKey({procedure})) {
        Field(row, "PROCEDURE").SetAsString(procedure);
        // The procedure's own length fills in only when none was typed; a typed length wins.
        if (length == 0) {
            length = int(Field(codes, "APPT_LEN").AsInteger());
            Field(row, "LENGTH").SetAsInteger(length);
        }
    } else {
        Field(row, "PROCEDURE").Clear();
    }

    Field(row, "NEW_PAT").SetAsBoolean(e.NewPatient);
    // No status is stored as null, not as 0.
    if (e.Status > 0)
        Field(row, "STATUS").SetAsInteger(e.Status);
    else
        Field(row, "STATUS").Clear();
    // The flags follow the codes their words name: 5 "Cancelled", 6 "Missed".
    Field(row, "CANCEL").SetAsBoolean(e.Status == StatusCancelled);
    Field(row, "MISSED").SetAsBoolean(e.Status == StatusMissed);
    Field(row, "COLOR").SetAsInteger(e.Color);
    Field(row, "LOCATION").SetAsString(e.Location.trimmed());
    Field(row, "VISIT_TYPE").SetAsString(e.VisitType);
    Field(row, "ALARM").SetAsBoolean(e.Alarm);
    bool number = false;
    const int lead = e.AlarmLead.trimmed().toInt(&number);
    // A lead that is empty or not a whole number is stored as 0.
    Field(row, "ALARM_LEAD").SetAsInteger(number ? lead : 0);
    Field(row, "ALARM_UNIT").SetAsInteger(e.AlarmUnit);
    Field(row, "RESOURCES").SetAsString(e.Resources);

    const TRepeatAppt &rule = e.Rule;
    Field(row, "REPEAT").SetAsInteger(rule.Slot.RepeatKind);
    if (rule.EndDate > 0)
        Field(row, "END_DATE").SetAsDate(DayDate(rule.EndDate));
    else
        Field(row, "END_DATE").Clear();
    // Exceptions have a meaning only for a repeating appointment, so they are emptied once the
    // repeat is taken off.
    Field(row, "EXCEPTIONS").SetAsString(repeats ? e.Exceptions : QString());
    Field(row, "FREQUENCY").SetAsInteger(rule.Frequency);
    Field(row, "BLOCK").SetAsString(rule.Block ? QStringLiteral("T") : QStringLiteral("F"));
    Field(row, "REPEAT_ON").SetAsInteger(rule.RepeatOn);

    // This reads the co-pay through the patients cursor, which still stands on the row found
    // above. Moving that cursor in between would put another patient's co-pay into the notes.
    if (e.NewAppointment && patientFound)
        notes = NotesWithCoPay(notes, patients);
    Field(row, "NOTES").SetAsString(notes);
    Field(row, "REASON").SetAsString(e.Reason);
    // One character for each flag in array order, so on, off, on begins "101".
    QString weekdays;
    for (bool on : rule.WeekdayFlags)
        weekdays += on ? u'1' : u'0';
    Field(row, "DAY_OF_WK").SetAsString(weekdays);
    return true;
}

QString TApptDetailRules::WithException(const QString &exceptions, int day)
{
    // The first day stands alone and later ones follow a comma. The list is not searched, so a day
    // already in it is added again.
    const QString list = exceptions.trimmed();
    return list.isEmpty() ? QString::number(day) : list + u',' + QString::number(day);
}
