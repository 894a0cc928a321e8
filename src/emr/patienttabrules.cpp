/*
 * Turns stored values of notes, appointments and prescriptions into list texts and yes-or-no
 * answers. The functions keep no state between calls, and the date rules take the current time or
 * day as an argument. AddProblemEntry is the one that writes: it splits the note through
 * ProblemEntryOfNote and posts a row to the table it is given.
 */
#include "emr/patienttabrules.h"

#include "data/engine/table.h"

namespace {

constexpr int NoteListLength = 200;
constexpr int NoteEditDays = 3;
constexpr qint64 NoteDeleteHours = 25;
constexpr int ProblemDescLength = 80;

} // namespace

QString PatientNoteListText(const QString &notes)
{
    QString whole = notes;
    while (!whole.isEmpty() && whole.back().isSpace())
        whole.chop(1);
    if (whole.isEmpty())
        return {};
    int end = whole.indexOf(QLatin1Char('\r'));
    const int lf = whole.indexOf(QLatin1Char('\n'));
    // Takes whichever break comes first; with neither present, end stays -1 and the whole text is
    // used.
    if (end < 0 || (lf >= 0 && lf < end))
        end = lf;
    QString text = (end < 0 ? whole : whole.left(end)).left(NoteListLength);
    // The text is a prefix of the trimmed note, so a shorter length means something was cut: 250
    // characters on one line give 200 plus the dots.
    if (text.size() < whole.size())
        text += QStringLiteral("...");
    return text;
}

bool NoteIsReadOnlyAt(const QDate &noteDate, const QDateTime &now)
{
    // A note dated the 10th can be edited through the 12th and is read-only from the 13th. An
    // invalid date never locks the note.
    return noteDate.isValid() && noteDate.daysTo(now.date()) >= NoteEditDays;
}

bool NoteIsDeletableAt(const QDate &noteDate, const QDateTime &now)
{
    if (!noteDate.isValid())
        return false;
    const qint64 seconds = noteDate.startOfDay().secsTo(now);
    // Integer division drops the started hour: 24 h 59 min counts as 24 and still passes, 25 h
    // does not.
    return seconds / 3600 < NoteDeleteHours;
}

TProblemEntry ProblemEntryOfNote(const QString &note)
{
    // The limit applies to the trimmed text, but a longer note is attached untrimmed.
    if (note.trimmed().size() <= ProblemDescLength)
        return {note.trimmed(), QString()};
    return {QStringLiteral("See attached note."), note};
}

void AddProblemEntry(TTable &problem, const QString &patient, const QString &type,
                     bool critical, const QString &note)
{
    const TProblemEntry entry = ProblemEntryOfNote(note);
    problem.Insert();
    try {
        problem.FieldByName(QStringLiteral("PATIENT")).SetAsString(patient);
        problem.FieldByName(QStringLiteral("DESC")).SetAsString(entry.Desc);
        if (!entry.Notes.isEmpty())
            problem.FieldByName(QStringLiteral("NOTES")).SetAsString(entry.Notes);
        problem.FieldByName(QStringLiteral("TYPE")).SetAsString(type);
        problem.FieldByName(QStringLiteral("CRITICAL"))
            .SetAsString(critical ? QStringLiteral("Y") : QStringLiteral("N"));
        problem.Post();
    } catch (...) {
        // Drops the half-filled row so the table does not stay in insert state, then lets the
        // caller see the error.
        problem.Cancel();
        throw;
    }
}

QString ApptDescText(const QString &desc, int repeat, const QString &dayOfWeek)
{
    switch (repeat) {
    case 1:
        return desc + QStringLiteral("  ** Repeat Daily **");
    case 2: {
        static const char *const days[] = {", Sundays",   ", Mondays", ", Tuesdays",
                                           ", Wednesdays", ", Thursdays", ", Fridays",
                                           ", Saturdays"};
        QString text = desc + QStringLiteral("  ** Repeat");
        // Position 0 is Sunday, so "0100100" adds Mondays and Thursdays; a shorter string just
        // names fewer days.
        for (int day = 0; day < 7 && day < dayOfWeek.size(); ++day) {
            if (dayOfWeek.at(day) == QLatin1Char('1'))
                text += QLatin1String(days[day]);
        }
        return text + QStringLiteral(" **");
    }
    case 3:
        return desc + QStringLiteral("  ** Repeat Monthly **");
    case 4:
        return desc + QStringLiteral("  ** Repeat Yearly **");
    default:
        return desc;
    }
}

QString ApptStatusText(int status)
{
    switch (status) {
    case 4:
        return QStringLiteral("Rescheduled");
    case 5:
        return QStringLiteral("Cancelled");
    case 6:
        return QStringLiteral("Missed");
    case 7:
        return QStringLiteral("Confirmed");
    default:
        return {};
    }
}

bool ApptIsPast(int repeat, const QDate &date, const QDate &endDate, const QDate &today)
{
    const auto ymd = [](const QDate &day) {
        // Makes dates comparable as numbers, 5 March 2024 becoming 20240305; an invalid date
        // counts as 0.
        return day.isValid() ? day.year() * 10000 + day.month() * 100 + day.day() : 0;
    };
    const QDate last = repeat <= 0 ? date : endDate;
    return ymd(last) < ymd(today);
}

QString RxTypeText(const QString &type)
{
    return type == QLatin1String("C") ? QStringLiteral("Contacts") : QStringLiteral("Lenses");
}

QString RxNotesText(const QString &notes)
{
    QString text = notes;
    // Each break character becomes its own blank, so a CR LF pair leaves two.
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}
