/*
 * Gathers one employee's month from the appointment, task and employee tables and prints it as a
 * calendar page. Once CurrentDate and CurrentEmployee are set, Open readies the cursors,
 * LoadRepeatAppts fills RepeatList, DrawMonth works out day numbers and row count, and ReadAppts
 * fills CellEntries and CellConflict. ReadAppts uses RepeatList as it stands, so a change of
 * employee needs LoadRepeatAppts first. PrintPage draws what DrawMonth and ReadAppts left behind
 * and reads no table. Each entry is a string led by a kind digit, which fixes both its sort order
 * and how SplitEntry takes it apart.
 */
#include "schedule/monthview.h"

#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/messagedlg.h"
#include "schedule/daybook.h"
#include "schedule/schedulefields.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

using namespace ScheduleFields;

namespace {

const char *const MonthNames[] = {"January", "February", "March",     "April",
                                  "May",     "June",     "July",      "August",
                                  "September", "October", "November", "December"};
const char *const DayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                "Thursday", "Friday", "Saturday"};

// Zero padding makes text order equal time order: 905 becomes "0905" and sorts before "1330",
// where "905" would sort after it. SplitEntry also counts on the four places.
QString FourDigits(qint64 time)
{
    return QString::asprintf("%4.4d", int(time));
}

} // namespace

TMonthView::TMonthView() = default;

void TMonthView::Open()
{
    if (IsOpen())
        return;
    TFileForm &data = PracticeData();
    // The indexes chosen here decide the order of the values given to SetRange and FindKey below:
    // kind, employee, date for the appointments; employee, date for the tasks; the employee code
    // alone for the resources.
    CloneTableSettings(m_appt, *data.Appt);
    m_appt.SetIndexName(QStringLiteral("MASTER"));
    CloneTableSettings(m_task, *data.Task);
    m_task.SetIndexName(QStringLiteral("EMPLOYEE"));
    CloneTableSettings(m_resource, *data.Employee);
    m_resource.SetIndexName(QStringLiteral("EMPLOYEE"));
    for (TTable *table : {&m_appt, &m_task, &m_resource})
        table->Open();
}

// Each table is tested by itself, so a repeated call, or one made when only some are open, closes
// just what is open.
void TMonthView::Close()
{
    for (TTable *table : {&m_appt, &m_task, &m_resource})
        if (table->Active())
            table->Close();
}

QString TMonthView::MonthName(int month)
{
    return TranslateText(QString::fromLatin1(MonthNames[month - 1]));
}

// Makes at most two passes. The first keeps masters that have already ended, unless
// SkipExpiredRepeats is set; if the bound is passed, the flag is set and both lists are rebuilt
// without them. The flag stays set for later calls. If the second pass fills up too, the list
// simply ends at the bound, with the lower kinds loaded first.
void TMonthView::LoadRepeatAppts()
{
    const int today = DateToYMD(Today());
    for (;;) {
        RepeatList.clear();
        RepeatExceptions.clear();
        bool full = false;
        // The employee's masters of each kind by key; kinds past 4 are rare and read once.
        for (int kind = 1; kind <= 5 && !full; ++kind) {
            // Kinds 1 to 4 can be ranged on kind and employee together. From 5 up the kind, which
            // leads the key, varies, so the range takes in the rows of other employees as well and
            // the employee test in the loop has to pick out the right ones.
            if (kind <= 4)
                m_appt.SetRange({kind, CurrentEmployee}, {kind, CurrentEmployee});
            else
                m_appt.SetRange({5}, {9999});
            for (m_appt.First(); !m_appt.Eof(); m_appt.Next()) {
                if (Number(m_appt, "REPEAT") == 0 || Text(m_appt, "EMPLOYEE") != CurrentEmployee)
                    continue;
                // Days are compared as yyyymmdd numbers, whose order is that of the calendar. An
                // end of 0 counts as no end, and a master that ends today is kept.
                const int end = DayOf(m_appt, "END_DATE");
                if (SkipExpiredRepeats && end != 0 && end < today)
                    continue;
                // Tested before adding, so exactly MaxRepeatAppts masters still fit and only one
                // more makes the list full. Leaving here also keeps RepeatList and
                // RepeatExceptions equally long, as entry p of one belongs to entry p of the
                // other.
                if (int(RepeatList.size()) == MaxRepeatAppts) {
                    full = true;
                    break;
                }
                RepeatList.push_back(TDayBook::RepeatApptOfRow(m_appt));
                // The excepted days are comma-separated numbers that are later matched against a
                // yyyymmdd day. Text that is not a number becomes 0, which matches no day.
                QSet<int> days;
                for (const QString &text :
                     Text(m_appt, "EXCEPTIONS").split(u',', Qt::SkipEmptyParts))
                    days.insert(text.trimmed().toInt());
                RepeatExceptions.push_back(days);
            }
        }
        m_appt.CancelRange();
        // Past the bound the masters that ended before today give way first, as in the
        // day book.
        if (!full || SkipExpiredRepeats)
            break;
        SkipExpiredRepeats = true;
    }
}

// The leading :: is needed because this member hides the free function of the same name. The entry
// indexes both lists unchecked, so it must be below RepeatList.size().
bool TMonthView::RepeatOccursOn(size_t entry, int day) const
{
    return ::RepeatOccursOn(RepeatList[entry], day) && !RepeatExceptions[entry].contains(day);
}

void TMonthView::DrawMonth()
{
    const QDate date = DayDate(CurrentDate);
    // An invalid CurrentDate leaves the numbers, row count and selection of the last drawn month
    // in place.
    if (!date.isValid())
        return;
    const QDate first(date.year(), date.month(), 1);
    const QDate start = first.addDays(-(first.dayOfWeek() % 7));
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 7; ++c)
            DayNumbers[size_t(r)][size_t(c)] = start.addDays(r * 7 + c).day();
    RowCount = DayNumbers[5][0] > 6 ? 6 : 5;
    // start is the Sunday that opens the first row, so the distance in days is the cell itself:
    // the 15th of a month starting on Wednesday is 17 days on, which gives row 2, column 3, both
    // counted from 0.
    const int cell = int(start.daysTo(date));
    SelectedRow = cell / 7;
    SelectedColumn = cell % 7;
}

bool TMonthView::IsOutsideMonth(int row, int column) const
{
    // The month strip's test: above the cell's position, or below row x 7 - 14 (rows
    // counted from 1).
    const int number = DayNumbers[size_t(row)][size_t(column)];
    // Rows count from 0 here, so 1 is added for the lower limit. Row 0, column 3 can hold day 4 at
    // most, so a 28 there belongs to the previous month; in row 4 a number under 21 belongs to the
    // next.
    return number > row * 7 + column + 1 || number < (row + 1) * 7 - 14;
}

// Cells outside the month give the real dates of the neighbouring months. Row and column are not
// checked against the grid, and an invalid CurrentDate gives an invalid result.
QDate TMonthView::CellDate(int row, int column) const
{
    const QDate date = DayDate(CurrentDate);
    const QDate first(date.year(), date.month(), 1);
    return first.addDays(-(first.dayOfWeek() % 7) + row * 7 + column);
}

void TMonthView::ReadAppts()
{
    // Cleared ahead of the date check, so that an invalid date leaves an empty month and not the
    // entries of the last one.
    for (auto &row : CellEntries)
        for (QStringList &entries : row)
            entries.clear();
    for (auto &row : CellConflict)
        row.fill(false);
    // Without a resource row the conflict marks are off, so the slot length of 0 is not used
    // further down.
    const bool haveResource = m_resource.FindKey({CurrentEmployee});
    FlagConflicts = haveResource && m_resource.FieldByName(QStringLiteral("FLAGCNFL")).AsBoolean();
    ConflictColor = haveResource ? int(Number(m_resource, "CNFLCOLOR")) : 0;
    SlotLength = haveResource ? int(Number(m_resource, "APPT_LEN")) : 0;

    const QDate date = DayDate(CurrentDate);
    if (!date.isValid())
        return;
    const QDate first(date.year(), date.month(), 1);
    const QDate last = first.addDays(first.daysInMonth() - 1);
    const int offset = first.dayOfWeek() % 7;
    // Takes days of the shown month only. The highest cell is 6 + 31 - 1 = 36, in the sixth row,
    // so the indexes stay within the 42 cells.
    auto cellOf = [&](const QDate &day) -> std::pair<size_t, size_t> {
        const int cell = offset + day.day() - 1;
        return {size_t(cell / 7), size_t(cell % 7)};
    };

    // The month's tasks and single appointments in one read each.
    m_task.SetRange({CurrentEmployee, first}, {CurrentEmployee, last});
    for (m_task.First(); !m_task.Eof(); m_task.Next()) {
        if (Text(m_task, "DONE") == u"Y")
            continue;
        const QDate day = m_task.FieldByName(QStringLiteral("DATE")).AsDate();
        if (!day.isValid())
            continue;
        const auto [r, c] = cellOf(day);
        // The leading digit is the kind: 0 for an appointment without a time, 1 for a task, 2 for
        // a timed appointment. Sorting the strings therefore puts them in that order, with the
        // timed ones by time.
        CellEntries[r][c] << QStringLiteral("1 ") + Text(m_task, "TASK");
    }
    m_task.CancelRange();

    struct TSingle
    {
        int Time;
        int Length;
    };
    // Indexed by the day of the month from 1, so place 0 stays empty.
    std::vector<std::vector<TSingle>> singles(size_t(first.daysInMonth()) + 1);
    const QString element = CurrentEmployee + u',';
    // Kind 0 is read as the single appointments; LoadRepeatAppts covers the kinds from 1 up.
    m_appt.SetRange({0, CurrentEmployee, first}, {0, CurrentEmployee, last});
    for (m_appt.First(); !m_appt.Eof(); m_appt.Next()) {
        if (IsNotInResourceList(CurrentEmployee, Text(m_appt, "RESOURCES")))
            continue;
        const QDate day = m_appt.FieldByName(QStringLiteral("DATE")).AsDate();
        if (!day.isValid())
            continue;
        const auto [r, c] = cellOf(day);
        const qint64 time = Number(m_appt, "TIME");
        const QString desc = Text(m_appt, "DESC");
        CellEntries[r][c] << (time != 0 ? QStringLiteral("2 ") + FourDigits(time) + u' ' + desc
                                        : QStringLiteral("0 ") + desc);
        // Kept beside the entry because the overlap test needs the length, which the entry text
        // does not carry.
        singles[size_t(day.day())].push_back({int(time), int(Number(m_appt, "LENGTH"))});
    }
    m_appt.CancelRange();

    for (QDate day = first; day <= last; day = day.addDays(1)) {
        const int ymd = DateToYMD(day);
        const auto [r, c] = cellOf(day);
        std::vector<size_t> occurring;
        for (size_t p = 0; p < RepeatList.size(); ++p) {
            if (!RepeatOccursOn(p, ymd))
                continue;
            occurring.push_back(p);
            const TDaySlot &slot = RepeatList[p].Slot;
            CellEntries[r][c] << (slot.Time != 0
                                      ? QStringLiteral("2 ") + FourDigits(slot.Time) + u' '
                                            + slot.Desc
                                      : QStringLiteral("0 ") + slot.Desc);
        }
        // The repeats were appended after the tasks and singles, so the day can only be put in
        // order now.
        CellEntries[r][c].sort();
        if (!FlagConflicts)
            continue;
        // f and e are the start and end of the single appointment read just before. Both begin at
        // 0, so the first one of a day cannot clash with a predecessor.
        int f = 0;
        int e = 0;
        for (const TSingle &single : singles[size_t(day.day())]) {
            const int h = single.Time;
            if (f <= h && h < e)
                CellConflict[r][c] = true;
            // Times are hhmm figures, so minutes cannot be added directly: 945 + 30 would give
            // 975. A single without a length takes the slot length, while a repeat takes at least
            // the slot length.
            e = AddMinutes(h, single.Length < 1 ? SlotLength : single.Length);
            for (size_t p : occurring) {
                const TDaySlot &slot = RepeatList[p].Slot;
                const int rs = slot.Time;
                const int re = AddMinutes(rs, std::max<int>(slot.Length, SlotLength));
                // An appointment that starts just as the other ends does not clash. With a single
                // from 900 to 1000 and a repeat from 930 to 1015 the first test fails, but the
                // second holds, as 930 lies between 900 and 1000. A repeat starting at 1000 meets
                // neither.
                if ((rs <= h && h < re) || (h <= rs && rs < e))
                    CellConflict[r][c] = true;
            }
            f = h;
        }
    }
}

namespace {

// Reads back the fixed places written by ReadAppts: kind at 0, time at 2 to 5, text from 7. "2
// 1330 Call" gives " 1:30 " and "Call". Only hours above 12 are lowered, so 1200 stays 12:00 and
// 0030 becomes 0:30. Untimed text starts at 2 and is cut to 40 characters; timed text is not cut
// here.
void SplitEntry(const QString &entry, QString &time, QString &text)
{
    time.clear();
    if (entry.startsWith(u'2')) {
        const int hhmm = entry.mid(2, 4).toInt();
        int hour = hhmm / 100;
        if (hour > 12)
            hour -= 12;
        time = QString::asprintf("%2d:%2.2d ", hour, hhmm % 100);
        text = entry.mid(7);
    } else {
        text = entry.mid(2).left(40);
    }
}

} // namespace

bool TMonthView::EntryTexts(const QString &entry, QString &time, QString &text)
{
    // Position 7 is where the text of a timed entry starts.
    if (entry.mid(7).trimmed() == u"^") {
        time.clear();
        text.clear();
        return false;
    }
    SplitEntry(entry, time, text);
    return true;
}

// Leaves half an inch on each side; for planner paper the given size is ignored. Paper 8.5 inches
// wide has its right edge at 8.0 and gets full names, planner paper has it at 5.0 and gets short
// ones. The edge is rounded first, so 6.5 already counts as 7.
TMonthView::TPageLayout TMonthView::PageLayout(const QSizeF &paperInches, bool plannerPaper)
{
    TPageLayout layout;
    const QSizeF paper = plannerPaper ? QSizeF(5.5, 8.5) : paperInches;
    layout.Box = QRectF(0.5, 0.5, paper.width() - 1.0, paper.height() - 1.0);
    layout.FullDayNames = std::round(layout.Box.right()) >= 7;
    return layout;
}

QStringList TMonthView::DayHeadings(bool fullNames)
{
    QStringList headings;
    for (const char *name : DayNames) {
        const QString text = TranslateText(QString::fromLatin1(name));
        // Shortened after translation, so the three letters are those of the translated name.
        headings << (fullNames ? text : text.left(3));
    }
    return headings;
}

void TMonthView::PrintPage(QPainter &painter, double dpi, const QPointF &offset,
                           const TPageLayout &layout) const
{
    // The layout is measured from the paper's corner but the painter's origin is the printable
    // area, hence the shift: at 600 dpi with an offset of 100, the half-inch margin falls at 300 -
    // 100 = 200.
    auto px = [&](double inches, double shift) { return inches * dpi - shift; };
    const QRectF box(QPointF(px(layout.Box.left(), offset.x()), px(layout.Box.top(), offset.y())),
                     QPointF(px(layout.Box.right(), offset.x()),
                             px(layout.Box.bottom(), offset.y())));
    painter.save();
    painter.setPen(QPen(Qt::black, 0));
    painter.drawRect(box);
    // The weeks start at this line. The weekday band hangs upward from it, into the title area,
    // and the height below is shared out among RowCount rows.
    const double titleLine = box.top() + 0.75 * dpi;
    painter.drawLine(QPointF(box.left(), titleLine), QPointF(box.right(), titleLine));

    QFont heading(QStringLiteral("Times Roman"), 10, QFont::Bold);
    heading.setStyleHint(QFont::Serif);
    painter.setFont(heading);
    // Metrics are taken for the painter's device; measured for the screen, they would not fit the
    // resolution of the page.
    const double textHeight = QFontMetricsF(heading, painter.device()).height();
    const double columnWidth = box.width() / 7;
    const double band = 1.5 * textHeight;
    const QStringList names = DayHeadings(layout.FullDayNames);
    for (int c = 0; c < 7; ++c) {
        const QRectF cell(box.left() + c * columnWidth, titleLine - band, columnWidth, band);
        painter.drawText(cell, Qt::AlignCenter, names[c]);
        if (c > 0)
            painter.drawLine(QPointF(cell.left(), titleLine - band),
                             QPointF(cell.left(), box.bottom()));
    }
    const double rowHeight = (box.bottom() - titleLine) / RowCount;
    for (int r = 1; r < RowCount; ++r)
        painter.drawLine(QPointF(box.left(), titleLine + r * rowHeight),
                         QPointF(box.right(), titleLine + r * rowHeight));

    QFont title(QStringLiteral("Times Roman"), 14, QFont::Bold);
    title.setStyleHint(QFont::Serif);
    painter.setFont(title);
    const QDate date = DayDate(CurrentDate);
    painter.drawText(QRectF(box.left() + 0.125 * dpi, box.top() + 0.125 * dpi,
                            box.width() - 0.25 * dpi, 0.7 * dpi),
                     Qt::AlignHCenter | Qt::AlignTop,
                     MonthName(date.month()) + QStringLiteral(", ") + QString::number(date.year()));

    QFont entryFont(QStringLiteral("Times Roman"), 6);
    entryFont.setStyleHint(QFont::Serif);
    const QFontMetricsF numberMetrics(title, painter.device());
    const QFontMetricsF entryMetrics(entryFont, painter.device());
    // All times are right-aligned in the width of this sample, so their colons line up, and the
    // text after them starts at one common position.
    const double timeWidth = entryMetrics.horizontalAdvance(QStringLiteral("99:99"));
    const double textLeft = entryMetrics.horizontalAdvance(QStringLiteral("99:99 "));
    for (int r = 0; r < RowCount; ++r) {
        for (int c = 0; c < 7; ++c) {
            if (IsOutsideMonth(r, c))
                continue;
            const QRectF cell(box.left() + c * columnWidth, titleLine + r * rowHeight,
                              columnWidth, rowHeight);
            painter.setFont(title);
            const double half = numberMetrics.height() / 2;
            // This form of drawText takes a point on the baseline, hence the added ascent; the
            // rectangle form used for the times starts from the top edge.
            painter.drawText(QPointF(cell.left() + half, cell.top() + half + numberMetrics.ascent()),
                             QString::number(DayNumbers[size_t(r)][size_t(c)]));
            painter.setFont(entryFont);
            double y = cell.top() + half + numberMetrics.height();
            for (const QString &entry : CellEntries[size_t(r)][size_t(c)]) {
                // Stops once a whole line no longer fits. As the entries are sorted, the latest
                // times of the day are the ones left out.
                if (y + entryMetrics.height() > cell.bottom())
                    break;
                QString time;
                QString text;
                // Templates print like any other entry.
                SplitEntry(entry, time, text);
                const bool timed = !time.isEmpty();
                const double left = cell.left() + 2 + (timed ? textLeft : 0);
                const double room = cell.right() - left - 2;
                // Drops one character at a time until the text fits. The test for empty text ends
                // the loop even when there is no room at all.
                while (!text.isEmpty() && entryMetrics.horizontalAdvance(text) > room)
                    text.chop(1);
                if (timed)
                    painter.drawText(QRectF(cell.left() + 2, y, timeWidth, entryMetrics.height()),
                                     Qt::AlignRight | Qt::AlignTop, time.trimmed());
                painter.drawText(QPointF(left, y + entryMetrics.ascent()), text);
                y += entryMetrics.height();
            }
        }
    }
    painter.restore();
}
