/*
 * Copies the day shown in the book into a temporary work table and sets up the custom print window
 * to report from it. The order is CreateWorkTable, FillWorkTable, then HandOver; for a single fee
 * slip SetFeeSlipFilter then narrows the print to one time. Times are stored twice, as the hhmm
 * number for index and filter and as text for the page.
 */
#include "schedule/dayprint.h"

#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/sqldriver.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/tableviews.h"
#include "reports/customprintform.h"
#include "reports/customreportform.h"
#include "schedule/daybook.h"
#include "schedule/schedulefields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

using namespace ScheduleFields;

namespace DayPrint {

TFieldDefs WorkTableFields()
{
    // Of these four helpers this one alone takes a length; the other kinds pass 0.
    const auto text = [](const char *name, int length) {
        return TFieldDef{QLatin1String(name), TFieldKind::Char, length, 0};
    };
    const auto integer = [](const char *name) {
        return TFieldDef{QLatin1String(name), TFieldKind::Integer, 0, 0};
    };
    const auto memo = [](const char *name) {
        return TFieldDef{QLatin1String(name), TFieldKind::Memo, 0, 0};
    };
    const auto logical = [](const char *name) {
        return TFieldDef{QLatin1String(name), TFieldKind::Logical, 0, 0};
    };
    // FillWorkTable finds these fields by name, and the MASTER index and the fee slip filter rely
    // on TIME, so a renamed field must be changed there too.
    return {text("EMPLOYEE", 10), integer("DATE"),      integer("TIME"),
            text("TIME_STR", 40), text("DESC", 80),     memo("REASON"),
            text("STATUS", 40),   text("PATIENT", 10),  text("PROCEDURE", 80),
            text("LENGTH", 10),   logical("LEN_FLAG"),  text("LOCATION", 10),
            logical("NEW_PAT"),   logical("MISSED"),    integer("CANCEL"),
            memo("NOTES")};
}

QString WorkTableName(int number)
{
    // Padded to two digits: 7 gives "sched07".
    return QStringLiteral("sched%1").arg(number, 2, 10, QLatin1Char('0'));
}

void CreateWorkTable(TTable &table)
{
    // WorkTableName is passed as a function so that one number after another can be tried. The
    // MASTER index on TIME gives the rows in order of time.
    CreateNumberedWorkTable(table, WorkTableName, WorkTableFields(),
                            TIndexDef{QStringLiteral("MASTER"), QStringLiteral("TIME")},
                            QStringLiteral("All work tables sched00 to sched99 are in use"));
}

// Unlike DayGrid::PrintedTime, this adds am or pm to every time and does not pad the hour: 1330
// gives "1:30 pm", 900 gives "9:00 am" and 1200 gives "12:00 pm".
QString TimeText(int time)
{
    int hour = time / 100;
    if (hour > 12)
        hour -= 12;
    return QString::asprintf("%d:%2.2d %s", hour, time % 100, time < 1200 ? "am" : "pm");
}

QString LengthText(int minutes)
{
    if (minutes == 0)
        return {};
    // 90 minutes give "1:30" and 45 give "0:45".
    return QString::asprintf("%d:%2.2d", minutes / 60, minutes % 60);
}

QString StatusText(int status)
{
    // Starts at status 1, hence the index status - 1, whereas the array in DayGrid::StatusWords
    // has an entry for 0.
    static const char *const words[] = {"Signed In",   "Exam Room", "Checked Out", "Rescheduled",
                                        "Cancelled",   "Missed",    "Confirmed"};
    if (status < 1 || status > 7)
        return {};
    return QString::fromLatin1(words[status - 1]);
}

// Writes free slots too, so the printed day keeps its gaps. Moves the book's code cursor and
// TableAppt as it goes.
void FillWorkTable(TTable &work, TDayBook &book)
{
    TTable &codes = book.CodeCursor();
    for (int row = 1; row <= book.SlotCount; ++row) {
        const TDaySlot &slot = book.DaySlots[size_t(row)];
        work.Append();
        const QString desc = slot.Desc.trimmed();
        // A free slot or a bare template mark leaves DESC and PROCEDURE unset, while the time,
        // date and employee below are still written.
        if (!desc.isEmpty() && desc != u"^") {
            work.FieldByName(QStringLiteral("DESC")).SetAsString(slot.Desc);
            const QString code = slot.Procedure.trimmed();
            // A code missing from the code table leaves PROCEDURE unset; a known one is written as
            // the code, a comma and its description.
            if (!code.isEmpty() && codes.FindKey({code}))
                work.FieldByName(QStringLiteral("PROCEDURE"))
                    .SetAsString(code + QStringLiteral(", ") + Text(codes, "DESC"));
        }
        work.FieldByName(QStringLiteral("PATIENT")).SetAsString(slot.Patient);
        work.FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(book.CurrentEmployee);
        work.FieldByName(QStringLiteral("DATE")).SetAsInteger(book.CurrentDate);
        work.FieldByName(QStringLiteral("TIME")).SetAsInteger(slot.Time);
        work.FieldByName(QStringLiteral("TIME_STR")).SetAsString(TimeText(slot.Time));
        if (slot.Length != 0)
            work.FieldByName(QStringLiteral("LENGTH")).SetAsString(LengthText(slot.Length));
        // Marks the rows covered by a long appointment, which the grid shows in the span colour.
        work.FieldByName(QStringLiteral("LEN_FLAG")).SetAsBoolean(slot.InSpan);
        // For an occurrence of a repeating appointment RecNo is the master row, so notes, reason,
        // location and status come from the master. A slot without a row, or whose row is gone,
        // leaves these fields unset.
        if (slot.RecNo > 0 && GotoRecordNumber(book.TableAppt, slot.RecNo)) {
            TTable &appt = book.TableAppt;
            work.FieldByName(QStringLiteral("NEW_PAT"))
                .SetAsBoolean(appt.FieldByName(QStringLiteral("NEW_PAT")).AsBoolean());
            work.FieldByName(QStringLiteral("NOTES")).SetAsString(Text(appt, "NOTES"));
            work.FieldByName(QStringLiteral("REASON")).SetAsString(Text(appt, "REASON"));
            work.FieldByName(QStringLiteral("LOCATION")).SetAsString(Text(appt, "LOCATION"));
            work.FieldByName(QStringLiteral("STATUS"))
                .SetAsString(StatusText(int(Number(appt, "STATUS"))));
        }
        work.Post();
    }
}

void HandOver(TCustomPrintForm &form, TTable &work, TTable &resource, int day)
{
    // The form receives pointers to the caller's tables, so both must stay alive until the run has
    // ended.
    form.Run.TempTable = &work;
    form.Run.Interpreter.DayViewPrintTable = &work;
    form.Run.Interpreter.DayViewResourceTable = &resource;
    // A null QTime with a valid date makes QDateTime use midnight.
    form.SetReportDate(QDateTime(DayDate(day), QTime()));
}

QString FeeSlipFilterField()
{
    // The fifth field of the appointment file: its time, which the work table shares.
    const TFieldDefs &fields = PracticeData().Appt->FieldDefs();
    // Falls back to TIME, the work table's own name for the field, when the file has fewer than
    // five fields.
    return fields.size() >= 5 ? fields[4].Name : QStringLiteral("TIME");
}

void SetFeeSlipFilter(TCustomPrintForm &form, int slotTime)
{
    const QString field = FeeSlipFilterField();
    form.ComboBoxFile[0]->setEditText(QStringLiteral("Appointment"));
    FillFieldList(form.ComboBoxField[0], QStringLiteral("APPOINTMENT"), field);
    form.ComboBoxField[0]->setEditText(field);
    form.ComboBoxOp[0]->setCurrentIndex(0);
    // The plain hhmm number, such as 930, in the same form FillWorkTable stores in TIME.
    // Appointments sharing that time all match.
    form.EditData[0]->setText(QString::number(slotTime));
    form.CheckBox1->setChecked(true);
}

} // namespace DayPrint
