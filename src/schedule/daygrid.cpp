/*
 * Turns the slots of one day, held in memory by the book, into the texts and background colours of
 * a grid. Times, colours and most status texts come straight from the slot. Exam rooms, reasons,
 * phones and notes are stored in the appointment row, so AtRow first moves the book's shared
 * TableAppt there, and callers must expect that cursor to have moved. A row number outside the day
 * gives empty text or the window colour instead of an error.
 */
#include "schedule/daygrid.h"

#include "data/tableservices.h"
#include "schedule/daybook.h"

#include <QRegularExpression>
#include <QStringList>

namespace DayGrid {

namespace {

// The slot's row, or false when it has none or it is gone.
bool AtRow(TDayBook &book, int row)
{
    // Row numbers index DaySlots directly, counting from 1, so 0 is refused along with anything
    // past SlotCount.
    if (row < 1 || row > book.SlotCount)
        return false;
    const TDaySlot &slot = book.DaySlots[size_t(row)];
    return slot.RecNo > 0 && GotoRecordNumber(book.TableAppt, slot.RecNo);
}

} // namespace

void TimeTexts(const TDayBook &book, int row, QString &text, QString &suffix)
{
    text.clear();
    suffix.clear();
    if (row < 1 || row > book.SlotCount)
        return;
    const int time = book.DaySlots[size_t(row)].Time;
    if (time == 0)
        return;
    // Slots booked at the same time follow one another, so comparing with the row above is enough:
    // of two 900 slots the first shows 9:00 with am, the second a ditto mark and an empty suffix.
    // Row 1 has no slot above it to compare.
    if (row > 1 && book.DaySlots[size_t(row - 1)].Time == time) {
        text = QStringLiteral("\"");
        return;
    }
    ClockTexts(time, text, suffix);
}

void RowTimeTexts(const std::vector<int> &rowTimes, int row, QString &text, QString &suffix)
{
    text.clear();
    suffix.clear();
    // The vector includes the heading at entry 0, so its size is already one past the last valid
    // row.
    if (row < 1 || row >= int(rowTimes.size()))
        return;
    const int time = rowTimes[size_t(row)];
    if (time == 0)
        return;
    if (row > 1 && rowTimes[size_t(row - 1)] == time) {
        text = QStringLiteral("\"");
        return;
    }
    ClockTexts(time, text, suffix);
}

// Pads the hour to two digits, unlike ClockTexts: 1330 gives "01:30", 900 gives "09:00 am" and
// 1200 gives "12:00 pm".
QString PrintedTime(int time)
{
    const int hour = time / 100;
    const int shown = hour > 12 ? hour - 12 : hour;
    QString text = QStringLiteral("%1:%2").arg(shown, 2, 10, QLatin1Char('0'))
                       .arg(time % 100, 2, 10, QLatin1Char('0'));
    if (time % 100 == 0)
        text += time < 1200 ? QStringLiteral(" am") : QStringLiteral(" pm");
    return text;
}

QString ViewCellText(const QString &desc, int status, const QString &location)
{
    const QString text = desc == u"^" ? QString() : desc;
    // A blank location falls through to StatusWords, so the cell still says " (Exam Room)".
    if (status == StatusExamRoom && !location.trimmed().isEmpty())
        return text + QStringLiteral(" (Exam Room: ") + location.trimmed() + u')';
    return text + StatusWords(status);
}

void ClockTexts(int time, QString &text, QString &suffix)
{
    int hour = time / 100;
    const int minutes = time % 100;
    // Noon stays 12, and 1300 becomes 1:00 with pm. Off the hour the suffix stays empty, so 1330
    // gives just 1:30.
    if (hour > 12)
        hour -= 12;
    text = QStringLiteral("%1:%2").arg(hour).arg(minutes, 2, 10, QLatin1Char('0'));
    suffix.clear();
    if (minutes == 0)
        suffix = time < 1200 ? QStringLiteral("am") : QStringLiteral("pm");
}

QString StatusWords(int status)
{
    // Indexed by the status itself, so the order must follow TApptStatus. Entry 0 is null and is
    // kept out by the range check below.
    static const char *const words[] = {nullptr,          " (Signed In)",   " (Exam Room)",
                                        " (Checked Out)", " (Rescheduled)", " (Cancelled)",
                                        " (Missed)",      " (Confirmed)"};
    if (status < StatusSignedIn || status > StatusConfirmed)
        return {};
    return QString::fromLatin1(words[status]);
}

QString AppointmentText(TDayBook &book, int row)
{
    if (row < 1 || row > book.SlotCount)
        return {};
    const TDaySlot &slot = book.DaySlots[size_t(row)];
    QString text = slot.Desc == u"^" ? QString() : slot.Desc;
    if (slot.Status < StatusSignedIn || slot.Status > StatusConfirmed)
        return text;
    // The table is visited for this one status, as the room is not in the slot. If the row is gone
    // or its LOCATION is blank, the plain status words are used.
    if (slot.Status == StatusExamRoom && AtRow(book, row)) {
        const QString location =
            book.TableAppt.FieldByName(QStringLiteral("LOCATION")).AsString().trimmed();
        if (!location.isEmpty())
            return text + QStringLiteral(" (Exam Room: %1)").arg(location);
    }
    return text + StatusWords(slot.Status);
}

QString ReasonText(TDayBook &book, int row)
{
    if (!AtRow(book, row))
        return {};
    const QString reason = book.TableAppt.FieldByName(QStringLiteral("REASON")).AsString();
    return reason.section(QRegularExpression(QStringLiteral("\r?\n")), 0, 0);
}

QString PhoneText(TDayBook &book, int row, int column)
{
    // The column is tested before AtRow, so a call for another column leaves TableAppt where it
    // was.
    if (column < 3 || column > 5 || !AtRow(book, row))
        return {};
    const QString patient = book.TableAppt.FieldByName(QStringLiteral("PATIENT")).AsString();
    TTable &patients = book.PatientCursor();
    if (patient.trimmed().isEmpty() || !patients.FindKey({patient}))
        return {};
    // Column 3 takes the first name, so column 4 reads PHONE_HOME.
    static const char *const fields[] = {"PHONE", "PHONE_HOME", "PHONE_CELL"};
    return patients.FieldByName(QString::fromLatin1(fields[column - 3])).AsString();
}

int CellColor(TDayBook &book, int row, int column)
{
    if (column == 0)
        return ButtonFaceColor;
    if (row < 1 || row > book.SlotCount)
        return WindowColor;
    const TDaySlot &slot = book.DaySlots[size_t(row)];
    // Later tests override earlier ones: span, then conflict, then the procedure's colour, with
    // the slot's own colour above them all. A conflicting slot whose procedure has a colour
    // therefore shows the procedure's colour.
    int color = WindowColor;
    if (slot.InSpan)
        color = SpanColor;
    if (slot.Conflict)
        color = book.ConflictColor;
    if (slot.Color < 1) {
        const int procedure = book.ProcedureColor(slot.Procedure);
        if (procedure > 0)
            color = procedure;
    } else {
        color = slot.Color;
    }
    return color;
}

QString NotesText(TDayBook &book, int row)
{
    if (!AtRow(book, row))
        return {};
    QString text;
    const QString procedure = book.DaySlots[size_t(row)].Procedure.trimmed();
    TTable &codes = book.CodeCursor();
    // A procedure code that is blank or not found just drops the heading line; NOTES is still
    // returned.
    if (!procedure.isEmpty() && codes.FindKey({procedure}))
        text = codes.FieldByName(QStringLiteral("CODE")).AsString() + QStringLiteral(": ")
               + codes.FieldByName(QStringLiteral("DESC")).AsString() + u'\n';
    return text + book.TableAppt.FieldByName(QStringLiteral("NOTES")).AsString();
}

QStringList StatusFilterEntries()
{
    // The position in the list is the status number, so the order must match TApptStatus: entry 3,
    // "Out", stands for StatusCheckedOut.
    return {QStringLiteral("(All Records)"), QStringLiteral("Signed In"),
            QStringLiteral("Exam Room"),     QStringLiteral("Out"),
            QStringLiteral("Rescheduled"),   QStringLiteral("Cancelled"),
            QStringLiteral("Missed"),        QString()};
}

} // namespace DayGrid
