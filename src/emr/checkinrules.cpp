/*
 * Holds the rules for visit times and for the changes a visit row goes through, apart from any
 * panel. A time is stored as one hhmm number on the 24-hour clock and shown as text plus AM or PM;
 * the functions convert between the two and step the shown time. The row functions differ in how
 * far they go: CheckOutVisit and PostVisitField post the row, while WriteCheckIn and
 * ReadyVisitForPost only set fields and leave the posting to the caller.
 */
#include "emr/checkinrules.h"

#include "billing/tablefields.h"
#include "data/engine/table.h"
#include "framework/dateroutines.h"
#include "framework/messagedlg.h"

namespace {

// Pads to four digits before cutting, so 905 becomes "0905" and then "09:05".
QString HoursMinutes(int hhmm)
{
    const QString digits = QStringLiteral("%1").arg(hhmm, 4, 10, QLatin1Char('0'));
    return digits.left(2) + u':' + digits.mid(2, 2);
}

// Keeps the digits alone: "09:30" gives 930. An empty mask's ":" has no digits, fails to convert
// and gives 0.
int TimeNumber(const QString &text)
{
    QString digits;
    for (QChar c : text)
        if (c.isDigit())
            digits += c;
    bool ok = false;
    const int value = digits.toInt(&ok);
    return ok ? value : 0;
}

// The edit's time on the 24-hour clock.
int TwentyFourHour(const QString &text, const QString &amPm)
{
    int t = TimeNumber(text);
    // Only the hour of 12 is special: 12:30 AM becomes 30, while 12:10 PM stays 1210. Other PM
    // times gain 1200, so 2:15 PM is 1415.
    if (amPm == u"AM" && t > 1199)
        t -= 1200;
    else if (amPm == u"PM" && t < 1200)
        t += 1200;
    return t;
}

} // namespace

// Noon stays 12:00 PM, and 1300 becomes "01:00". The hour after midnight shows as 00, so 30 gives
// "00:30" AM, which reads back as 30.
TCheckInTime CheckInTimeOf(int timeIn)
{
    TCheckInTime shown;
    shown.AmPm = timeIn >= 1200 ? QStringLiteral("PM") : QStringLiteral("AM");
    shown.Text = HoursMinutes(timeIn >= 1300 ? timeIn - 1200 : timeIn);
    return shown;
}

int StoredCheckInTime(const QString &text, const QString &amPm)
{
    const int t = TimeNumber(text);
    // Without this case an empty box with PM chosen would be stored as 1200, a check-in at noon.
    return t == 0 ? 0 : TwentyFourHour(text, amPm);
}

TCheckInTime SpinCheckInTime(const QString &text, const QString &amPm, bool up)
{
    const int t = TwentyFourHour(text, amPm);
    // Counted in minutes so that hours carry: 9:59 AM is 599, one more is 600, and that turns back
    // into 1000.
    const int minutes = t / 100 * 60 + t % 100 + (up ? 1 : -1);
    int d = minutes / 60 * 100 + minutes % 60;
    // Stepping down from midnight stays at midnight. Stepping up from 11:59 PM gives 2400, which
    // the next test turns into 0.
    if (minutes < 0 || d < 0)
        d = 0;
    if (d > 2399)
        d = 0;
    TCheckInTime shown;
    // Settled before the midnight hour gets its 1200 below; afterwards 5 would have become 1205
    // and count as PM instead of 12:05 AM.
    shown.AmPm = d > 1199 ? QStringLiteral("PM") : QStringLiteral("AM");
    if (d < 100)
        d += 1200;
    shown.Text = HoursMinutes(d >= 1300 ? d - 1200 : d);
    return shown;
}

QString CheckInDateTimeText(const QDate &date, int timeIn)
{
    if (!date.isValid())
        return {};
    // A number that is no real time, such as 1275, makes an invalid QTime and gives an empty text.
    const QTime time(timeIn / 100, timeIn % 100);
    if (!time.isValid())
        return {};
    // Hours 0 and 12 both show as 12, so 5 reads "12:05am" and 1405 reads "02:05pm".
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return DateToShortText(date)
           + QStringLiteral(" - %1:%2%3")
                 .arg(hour12, 2, 10, QLatin1Char('0'))
                 .arg(time.minute(), 2, 10, QLatin1Char('0'))
                 .arg(time.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
}

// A blank on either side accepts the row; otherwise the two must match exactly.
bool AcceptsCheckInLocation(const QString &rowLocation, const QString &currentLocation)
{
    return currentLocation.isEmpty() || rowLocation.trimmed().isEmpty()
           || rowLocation == currentLocation;
}

bool IsAgedVisit(const QDateTime &now, const QDate &dateOut)
{
    if (!dateOut.isValid())
        return false;
    // A visit out on 1 May counts as aged once 3 May has begun, whatever the hour it left.
    return now > QDateTime(dateOut.addDays(2), QTime(0, 0));
}

// Does not call Edit itself, so the row must already be in edit state. A time of 14:05 is stored
// as 1405, and a billing status already set is kept.
void CheckOutVisit(TTable &visit, const QDateTime &now)
{
    visit.FieldByName(QStringLiteral("CHECK_IN")).SetAsString(QStringLiteral("N"));
    visit.FieldByName(QStringLiteral("TIME_OUT"))
        .SetAsInteger(now.time().hour() * 100 + now.time().minute());
    visit.FieldByName(QStringLiteral("DATE_OUT")).SetAsDate(now.date());
    const TField billing = visit.FieldByName(QStringLiteral("BILL_STAT"));
    if (billing.AsString().trimmed().isEmpty())
        billing.SetAsString(QStringLiteral("L"));
    visit.Post();
}

// Called before a post, which it leaves to the caller. An approved visit keeps its approval
// fields; otherwise a provider with a supervisor gets that supervisor as approver and the status
// N. The search moves the employee table's current row.
void ReadyVisitForPost(TTable &visit, TTable *employees)
{
    const TField sync = visit.FieldByName(QStringLiteral("SYNC_STAT"));
    if (sync.AsInteger() != 1)
        sync.SetAsInteger(2);
    if (visit.FieldByName(QStringLiteral("APPR_STAT")).AsString().trimmed() == u"Y")
        return;
    const QString provider = visit.FieldByName(QStringLiteral("EMPLOYEE")).AsString().trimmed();
    if (!employees || provider.isEmpty() || !employees->FindKey({provider}))
        return;
    const QString supervisor =
        employees->FieldByName(QStringLiteral("SUPER_DR")).AsString().trimmed();
    if (supervisor.isEmpty())
        return;
    visit.FieldByName(QStringLiteral("APPR_PROV")).SetAsString(supervisor);
    visit.FieldByName(QStringLiteral("APPR_STAT")).SetAsString(QStringLiteral("N"));
}

void WriteCheckIn(TTable &visit, const QDate &date, int timeIn)
{
    if (!billing::Editing(visit))
        visit.Edit();
    const TField patient = visit.FieldByName(QStringLiteral("PATIENT"));
    patient.SetAsString(patient.AsString().trimmed().toUpper());
    visit.FieldByName(QStringLiteral("DATE_IN")).SetAsDate(date);
    visit.FieldByName(QStringLiteral("TIME_IN")).SetAsInteger(timeIn);
}

// Posts the whole row, along with any other changes pending in it, and puts it back in edit state
// if it was so before.
void PostVisitField(TTable &visit, const QString &name, const QString &text)
{
    const bool wasEditing = billing::Editing(visit);
    if (!wasEditing)
        visit.Edit();
    visit.FieldByName(name).SetAsString(text);
    visit.Post();
    if (wasEditing)
        visit.Edit();
}

void HandVisitOver(TTable &visit, const QString &code)
{
    if (code.trimmed().isEmpty())
        return;
    if (!billing::Editing(visit))
        visit.Edit();
    // The old provider is saved before EMPLOYEE is overwritten, and the one post below stores
    // both: A handed to B leaves LAST_EMP A and EMPLOYEE B.
    visit.FieldByName(QStringLiteral("LAST_EMP"))
        .SetAsString(visit.FieldByName(QStringLiteral("EMPLOYEE")).AsString());
    PostVisitField(visit, QStringLiteral("EMPLOYEE"), code);
}

void ReturnVisitToLastProvider(TTable &visit)
{
    const TField last = visit.FieldByName(QStringLiteral("LAST_EMP"));
    if (last.IsNull() || last.AsString().trimmed().isEmpty())
        return;
    PostVisitField(visit, QStringLiteral("EMPLOYEE"), last.AsString());
    // The row is still in edit only if the caller had it so; the clearing below then waits for the
    // caller's own post.
    if (!billing::Editing(visit))
        return;
    visit.FieldByName(QStringLiteral("LAST_EMP")).SetAsString(QString());
}

TPatientAge AgeAt(const QDate &birthDate, const QDate &reference)
{
    TPatientAge age;
    // An unknown birth date, or one after the reference date, gives the default age without
    // calculating.
    if (!birthDate.isValid() || birthDate > reference)
        return age;
    DateDiffYMD(false, age.Years, age.Months, age.Days, birthDate, reference);
    return age;
}

// The age is taken as given, so the caller must have worked it out for the same reference date
// that the caption names.
QString PatientCaption(const QString &fullName, const QDate &birthDate, const TPatientAge &age,
                       const QDate &reference, bool referenceIsToday)
{
    // Built piece by piece: a name is never read as a format.
    const auto count = [](int n, const char *word) {
        return QString::number(n) + u' ' + TranslateText(QLatin1String(word));
    };
    QString caption = fullName.trimmed() + QStringLiteral("   (")
                      + TranslateText(QStringLiteral("Birthdate")) + QStringLiteral(": ")
                      + (birthDate.isValid() ? DateToShortText(birthDate) : QString())
                      + QStringLiteral(" - ") + count(age.Years, "Years") + QStringLiteral(", ")
                      + count(age.Months, "Months") + QStringLiteral(", ")
                      + count(age.Days, "Days");
    if (referenceIsToday)
        return caption + u')';
    return caption + QStringLiteral(", ") + TranslateText(QStringLiteral("Visit Date"))
           + QStringLiteral(": ") + DateToShortText(reference) + u')';
}
