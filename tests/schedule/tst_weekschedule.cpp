/*
 * Runs the week grid without a window, on a practice that init starts and cleanup stops around
 * each test. A test adds appointments through the fixture and loads the week with Read; the checks
 * then look at cells, row times and texts, and the command tests at the stored rows too. Day
 * columns run from 1 for Sunday to 7 for Saturday, rows count from 1 below the heading, and
 * WeekDays counts from 0. Started with --child, the same program plays the second workstation and
 * holds a row locked until the test stops it.
 */
#include "groupfixture.h"

#include "../reports/recordingdevice.h"
#include "data/engine/errors.h"
#include "framework/localisedform.h"
#include "framework/messagerecorder.h"
#include "reports/reportform.h"
#include "schedule/apptviewcommands.h"
#include "schedule/weekprint.h"
#include "schedule/weekschedule.h"

#include <QApplication>
#include <QProcess>
#include <QtTest>

#include <iostream>

// The week's rules without a window: the days and rows of a week, placing single,
// repeating and untimed appointments into cells, long appointments and conflicts, the
// commands on a cell with the day lock between workstations (this program started again
// as the other one), the drawing texts and the printed week.

namespace {

// Compared as a whole text, so every character counts, including the double spaces between the
// sentences.
const QString DeleteRepeat = QStringLiteral(
    "You have chosen to delete a repeating appointment.  Do you wish to delete all instances "
    "of this repeating appointment?  Choose 'Yes' to delete all instances; 'No' to delete "
    "only this appointment");
const QString DayInUse = QStringLiteral("This schedule day is in use on another workstation.");

// The result becomes the exit code of the child process. An exception is printed and turned into
// 2, so that it does not leave main.
int RunChild()
{
    try {
        return HoldChildRow();
    } catch (const std::exception &error) {
        std::cerr << error.what() << std::endl;
        return 2;
    }
}

// The week of employee holding day, read as the window reads it.
void Read(TWeekSchedule &week, const QString &employee, int day = TGroupFixture::GroupDay)
{
    // The order matters: employee and date are set before SetEmployee and SetDates work from them,
    // and the repeating appointments are loaded before ReadAppts places everything into cells.
    // Read may be called again on the same week after rows were added.
    week.Prompts = &ApptViewCommands::MessagePrompts();
    week.Open();
    week.EmployeeCode = employee;
    week.CurrentDate = day;
    week.SetEmployee();
    week.SetDates();
    week.LoadRepeatAppts();
    week.ReadAppts();
}

// The first row of a day column whose cell has the description; 0 when none.
int RowOf(const TWeekSchedule &week, int column, const QString &desc)
{
    // Row 0 is the heading and is not searched, so 0 is free to mean not found.
    for (int r = 1; r < week.RowCount(); ++r)
        if (week.Cell(column, r).Desc == desc)
            return r;
    return 0;
}

// Row times are hhmm numbers. Several rows can carry the same time, and the first of them is
// returned; 0 when none has it.
int RowOfTime(const TWeekSchedule &week, int time)
{
    for (int r = 1; r < week.RowCount(); ++r)
        if (week.WeekRowTimes[size_t(r)] == time)
            return r;
    return 0;
}

} // namespace

class TstWeekSchedule : public QObject
{
    Q_OBJECT

    TGroupFixture m_fx;

    // Stands outside the private slots, since QtTest would otherwise take it for a test. The map
    // is a copy, and a DATE given in it is replaced by the day. Returns the record number.
    qint64 AddOn(const QString &employee, int day, int time, int length, const QString &desc,
                 QVariantMap values = {})
    {
        values.insert(QStringLiteral("DATE"), YMDToDate(day));
        return m_fx.AddAt(employee, time, length, desc, values);
    }

private slots:
    // A skip here keeps the test function from running, so the tests can use the practice without
    // asking whether it started.
    void init()
    {
        if (!m_fx.Start())
            QSKIP(qPrintable(m_fx.Practice->Unavailable()));
    }
    void cleanup()
    {
        // The day-lock switch is static and some tests turn it on. Resetting it here works after a
        // failed test too, so the next one starts without locks.
        TScheduleFixture::SetDayLocks(false);
        m_fx.Stop();
    }

    // -----------------------------------------------------------------------------------
    // Reading the week

    void daysAndRows_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("rows");
        // From 8:00 to 17:00 with both ends counted: 540 minutes / 15 + 1 = 37 rows, and 540 / 30
        // + 1 = 19.
        QTest::newRow("15 minutes") << 15 << 37;
        QTest::newRow("30 minutes") << 30 << 19;
        // Lengths of 0, 90 and 4 are not used as given; the grid then falls back to 15 minutes and
        // its 37 rows.
        QTest::newRow("0 counts as 15") << 0 << 37;
        QTest::newRow("90 counts as 15") << 90 << 37;
        QTest::newRow("4 counts as 15") << 4 << 37;
    }

    void daysAndRows()
    {
        QFETCH(int, length);
        QFETCH(int, rows);
        m_fx.SetResource("A", {{"APPT_LEN", length}});
        TWeekSchedule week;
        Read(week, "A");
        QCOMPARE(week.WeekDays[0], 20080302);
        QCOMPARE(week.WeekDays[3], 20080305);
        QCOMPARE(week.WeekDays[6], 20080308);
        // RowCount includes the heading row, hence the 1 taken off.
        QCOMPARE(week.RowCount() - 1, rows);
        QCOMPARE(week.WeekRowTimes[1], 800);
        QCOMPARE(week.WeekRowTimes[size_t(rows)], 1700);
        QCOMPARE(week.EmployeeName, QStringLiteral("A Lee"));
        QCOMPARE(WeekGrid::DayHeading(20080302), QStringLiteral("Sun Mar 2"));
        // A Saturday keeps its own week.
        week.CurrentDate = 20080308;
        // 8 March is the last day of its week, so SetDates has to go back six days to Sunday 2
        // March and not on to the next week.
        week.SetDates();
        QCOMPARE(week.WeekDays[0], 20080302);
    }

    void repeats_data()
    {
        QTest::addColumn<QVariantMap>("master");
        QTest::addColumn<int>("day");
        QTest::addColumn<bool>("shown");
        // The step is counted in days from the start, across the end of the month: 30 January plus
        // 2 is 1 February and plus 4 is 3 February, so 2 February is left out.
        const QVariantMap everyTwoDays{{"REPEAT", 1}, {"FREQUENCY", 2}, {"DATE", QDate(2008, 1, 30)}};
        QTest::newRow("daily every 2 days: across the month end") << everyTwoDays << 20080201 << true;
        QTest::newRow("daily every 2 days: not the day between") << everyTwoDays << 20080202 << false;
        QTest::newRow("daily every 2 days: two days on") << everyTwoDays << 20080203 << true;
        // The day flags start with Sunday, so the second one is Monday. Weeks count as whole
        // sevens from the start, Wednesday 5 March: 5, 19 and 33 days give 0, 2 and 4, which are
        // multiples of 2, while 12 days give 1. Counting calendar weeks would wrongly hide 10
        // March.
        const QVariantMap fortnightly{{"REPEAT", 2}, {"FREQUENCY", 2}, {"DAY_OF_WK", "0100000"},
                                      {"DATE", QDate(2008, 3, 5)}};
        QTest::newRow("weekly every 2: 5 days on") << fortnightly << 20080310 << true;
        QTest::newRow("weekly every 2: 12 days on") << fortnightly << 20080317 << false;
        QTest::newRow("weekly every 2: 19 days on") << fortnightly << 20080324 << true;
        QTest::newRow("weekly every 2: 33 days on") << fortnightly << 20080407 << true;
        // The end lies a month before the start and is ignored, so the appointment still shows a
        // year later.
        QTest::newRow("an end before the start never ends")
            << QVariantMap{{"REPEAT", 1}, {"FREQUENCY", 1}, {"DATE", QDate(2008, 3, 1)},
                           {"END_DATE", QDate(2008, 2, 1)}}
            << 20090305 << true;
        // 11 March 2008 is the second Tuesday of its month and 8 April is the second Tuesday of
        // the next. The repeat follows the weekday and not the day number 11.
        QTest::newRow("a second Tuesday each month")
            << QVariantMap{{"REPEAT", 3}, {"FREQUENCY", 1}, {"REPEAT_ON", 1},
                           {"DATE", QDate(2008, 3, 11)}}
            << 20080408 << true;
        // The day asked for is the second in the comma list, so a check of the first exception
        // alone would fail.
        QTest::newRow("an exception day")
            << QVariantMap{{"REPEAT", 1}, {"FREQUENCY", 1}, {"DATE", QDate(2008, 3, 1)},
                           {"EXCEPTIONS", "20080304,20080305"}}
            << 20080305 << false;
    }

    void repeats()
    {
        QFETCH(QVariantMap, master);
        QFETCH(int, day);
        QFETCH(bool, shown);
        m_fx.AddAt("A", 1100, 15, "Therapy", master);
        // A blank description never shows; B's master never shows in A's week.
        QVariantMap blank = master;
        m_fx.AddAt("A", 1200, 15, "", blank);
        m_fx.AddAt("B", 1300, 15, "Other book", master);
        TWeekSchedule week;
        Read(week, "A", day);
        const int column = week.ColumnOfDay(day);
        const int row = RowOf(week, column, "Therapy");
        QCOMPARE(row > 0, shown);
        if (shown) {
            // A cell filled from a repeating appointment is marked as such, and RepeatEntryOf
            // leads from the cell back to its master.
            QVERIFY(week.Cell(column, row).FromRepeat);
            QCOMPARE(week.WeekRowTimes[size_t(row)], 1100);
            const TRepeatApptEntry *entry = week.RepeatEntryOf(column, row);
            QVERIFY(entry);
            QCOMPARE(entry->Slot.Desc, QStringLiteral("Therapy"));
        }
        // Counts the loaded masters, not what is visible: A's two are there, the blank one
        // included, and B's is not loaded.
        QCOMPARE(week.RepeatCount, 2);
        // Looks through all seven days, since a daily master let in by mistake could show in any
        // column.
        for (int c = 1; c <= 7; ++c)
            QCOMPARE(RowOf(week, c, "Other book"), 0);
        QCOMPARE(week.Cell(column, RowOfTime(week, 1200)).Desc, QString());
    }

    void sameTimeTwice()
    {
        AddOn("A", 20080304, 900, 15, "First");
        AddOn("A", 20080304, 900, 15, "Second");
        AddOn("A", 20080303, 900, 15, "Monday nine");
        AddOn("A", 20080303, 930, 15, "Monday half past");
        TWeekSchedule week;
        Read(week, "A");
        const int first = RowOf(week, 3, "First");
        // A new week has one 9:00 row, so the second appointment gets an added row with the same
        // time just below. The rows are shared by all days, so everything later moves down by one
        // in each column.
        QCOMPARE(RowOf(week, 3, "Second"), first + 1);
        QCOMPARE(week.WeekRowTimes[size_t(first)], 900);
        QCOMPARE(week.WeekRowTimes[size_t(first + 1)], 900);
        QString text;
        QString suffix;
        WeekGrid::TimeTexts(week, first, text, suffix);
        QCOMPARE(text + suffix, QStringLiteral("9:00am"));
        WeekGrid::TimeTexts(week, first + 1, text, suffix);
        // A row that repeats the time above it shows a ditto mark in place of the time.
        QCOMPARE(text, QStringLiteral("\""));
        // Monday's appointments keep their times.
        QCOMPARE(RowOf(week, 2, "Monday nine"), first);
        // Monday has nothing twice, but its 9:30 appointment has to move along with the 9:30 row
        // when Tuesday adds one.
        QCOMPARE(week.WeekRowTimes[size_t(RowOf(week, 2, "Monday half past"))], 930);
    }

    void repeatAtAnOccupiedTime()
    {
        AddOn("A", 20080305, 1000, 15, "Single");
        AddOn("A", 20080305, 1100, 15, "Later");
        m_fx.AddAt("A", 1000, 15, "Daily", {{"REPEAT", 1}, {"FREQUENCY", 1},
                                            {"DATE", QDate(2008, 3, 1)}});
        TWeekSchedule week;
        Read(week, "A");
        // The single appointment keeps the 10:00 row on Wednesday, and the repeating one goes into
        // an added row below it.
        QCOMPARE(RowOf(week, 4, "Daily"), RowOf(week, 4, "Single") + 1);
        // The added row pushes 11:00 down by one, and the appointment there must still stand
        // beside its own time.
        QCOMPARE(week.WeekRowTimes[size_t(RowOf(week, 4, "Later"))], 1100);
        QCOMPARE(week.WeekRowTimes[size_t(RowOf(week, 3, "Daily"))], 1000);
    }

    void earlyAppointments()
    {
        m_fx.SetResource("A", {{"FIRST_APPT", 730}});
        AddOn("A", 20080305, 710, 15, "Early");
        TWeekSchedule week;
        Read(week, "A");
        // No new first row: row 1 (7:30) takes it.
        QCOMPARE(RowOf(week, 4, "Early"), 1);
        QCOMPARE(week.WeekRowTimes[1], 730);

        // With an untimed row made by an earlier day, that row takes it.
        AddOn("A", 20080303, 0, 0, "Memo");
        // Reads the same week object again, so the rows must be built anew and not added to those
        // of the first read.
        Read(week, "A");
        const int row = RowOf(week, 4, "Early");
        QCOMPARE(week.WeekRowTimes[size_t(row)], 0);
        // Stars around the description mark an untimed entry. Early has a time and is stored
        // without them, although it shares the row with time 0.
        QCOMPARE(RowOf(week, 2, "* Memo *"), row);
        QCOMPARE(week.WeekRowTimes[size_t(row + 1)], 730);
    }

    void untimedRows()
    {
        AddOn("A", 20080303, 0, 0, "Memo");
        AddOn("A", 20080306, 0, 0, "One");
        AddOn("A", 20080306, 0, 0, "Two");
        AddOn("A", 20080306, 0, 0, "Three");
        AddOn("A", 20080305, 900, 15, "Wednesday");
        AddOn("A", 20080307, 800, 15, "Friday");
        TWeekSchedule week;
        Read(week, "A");
        // The day with the most untimed entries decides how many such rows there are: Thursday's
        // three make three, so the timed rows start at row 4.
        for (int r = 1; r <= 3; ++r)
            QCOMPARE(week.WeekRowTimes[size_t(r)], 0);
        QCOMPARE(week.WeekRowTimes[4], 800);
        // An earlier day's untimed rows move down as a whole.
        QCOMPARE(week.Cell(2, 1).Desc, QString());
        // Monday's single memo had row 1 until Thursday needed two rows more; these went in above
        // it, so it ends in row 3.
        QCOMPARE(week.Cell(2, 3).Desc, QStringLiteral("* Memo *"));
        QCOMPARE(week.Cell(5, 1).Desc, QStringLiteral("* One *"));
        QCOMPARE(week.Cell(5, 2).Desc, QStringLiteral("* Two *"));
        QCOMPARE(week.Cell(5, 3).Desc, QStringLiteral("* Three *"));
        // Timed appointments of every day keep their times.
        QCOMPARE(week.WeekRowTimes[size_t(RowOf(week, 4, "Wednesday"))], 900);
        QCOMPARE(week.WeekRowTimes[size_t(RowOf(week, 6, "Friday"))], 800);
        // An untimed colour 0 shows white; the time column shows nothing.
        QCOMPARE(week.Cell(5, 1).Color, TWeekSchedule::UntimedColor);
        QString text;
        QString suffix;
        WeekGrid::TimeTexts(week, 1, text, suffix);
        QCOMPARE(text, QString());
    }

    void longAppointmentsAndConflicts_data()
    {
        QTest::addColumn<bool>("flag");
        QTest::newRow("conflicts flagged") << true;
        QTest::newRow("not flagged") << false;
    }

    void longAppointmentsAndConflicts()
    {
        QFETCH(bool, flag);
        // The conflict colour differs from the appointments' own colours, so the background tells
        // which of the two was used.
        m_fx.SetResource("A", {{"FLAGCNFL", flag}, {"CNFLCOLOR", 0x0000FF}});
        AddOn("A", 20080305, 1000, 45, "Long", {{"COLOR", 0x00FF00}});
        AddOn("A", 20080304, 900, 30, "Nine", {{"COLOR", 0x111111}});
        AddOn("A", 20080304, 915, 15, "Quarter", {{"COLOR", 0x222222}});
        // Untimed entries have no time to overlap in.
        AddOn("A", 20080304, 0, 30, "Memo one");
        AddOn("A", 20080304, 0, 0, "Memo two");
        TWeekSchedule week;
        Read(week, "A");
        QVERIFY(!week.Cell(3, 1).Conflict && !week.Cell(3, 2).Conflict);
        // Memo one has a length of 30 minutes, which would reach into the next row if untimed
        // entries were spread out like timed ones.
        QVERIFY(!week.Cell(3, 2).Covered);
        const int row = RowOf(week, 4, "Long");
        // 45 minutes in 15-minute rows take three: 10:00, 10:15 and 10:30. Each is marked covered
        // and carries the colour.
        for (int r = row; r <= row + 2; ++r) {
            QVERIFY(week.Cell(4, r).Covered);
            QCOMPARE(week.Cell(4, r).Color, 0x00FF00);
        }
        // At 10:45 the appointment is over, so the row after the third is free and shows the plain
        // window colour.
        QVERIFY(!week.Cell(4, row + 3).Covered);
        QCOMPARE(WeekGrid::CellBackground(week, 4, row + 3), WeekGrid::WindowColor);
        const int nine = RowOf(week, 3, "Nine");
        const int quarter = RowOf(week, 3, "Quarter");
        // Nine runs until 9:30 and Quarter starts at 9:15. Both sides of the overlap are marked,
        // and only when the employee's setting asks for it.
        QCOMPARE(week.Cell(3, nine).Conflict, flag);
        QCOMPARE(week.Cell(3, quarter).Conflict, flag);
        // With flagging off, each appointment falls back to its own colour.
        QCOMPARE(WeekGrid::CellBackground(week, 3, nine), flag ? 0x0000FF : 0x111111);
        QCOMPARE(WeekGrid::CellBackground(week, 3, quarter), flag ? 0x0000FF : 0x222222);
    }

    void coveredRowsTakeTheTemplate()
    {
        m_fx.AddAt("A", 1000, 45, "^", {{"REPEAT", 1}, {"FREQUENCY", 1},
                                        {"DATE", QDate(2008, 3, 1)}, {"VISIT_TYPE", "NP"},
                                        {"BLOCK", "T"}});
        TWeekSchedule week;
        Read(week, "A");
        const int row = RowOf(week, 4, "^");
        // The description ^ stands for a template: the slot is taken up, but no text is drawn.
        QCOMPARE(WeekGrid::CellText(week, 4, row), QString());
        // The last of the three covered rows carries the block and the visit type as well, so a
        // command on any part of the slot meets the same rules.
        QVERIFY(week.Cell(4, row + 2).Blocked);
        QCOMPARE(week.Cell(4, row + 2).VisitType, QStringLiteral("NP"));
        QCOMPARE(WeekGrid::CellBackground(week, 4, row + 2), WeekGrid::CoveredColor);
    }

    void containersGrow()
    {
        TTable cursor;
        CloneTableSettings(cursor, *FileForm->Appt);
        cursor.Open();
        {
            // All 3421 rows go in under one transaction, which spares a commit for each, and it is
            // committed before the week reads them.
            TTransaction transaction(*FileForm->Database());
            for (int i = 0; i < 3001; ++i)
                AddRow(cursor, {{"EMPLOYEE", "C"}, {"RESOURCES", "C,"}, {"REPEAT", 1},
                                {"FREQUENCY", 1}, {"DATE", QDate(2008, 3, 5)},
                                {"TIME", i == 3000 ? 1200 : 0}, {"DESC", QString::number(i)}});
            for (int i = 0; i < 420; ++i)
                AddRow(cursor, {{"EMPLOYEE", "C"}, {"RESOURCES", "C,"}, {"REPEAT", 0},
                                {"DATE", QDate(2008, 3, 6)}, {"TIME", 900},
                                {"DESC", QStringLiteral("s%1").arg(i)}});
            transaction.Commit();
        }
        TWeekSchedule week;
        Read(week, "C");
        // The masters from 0 to 2999 have no time and need 3000 untimed rows, and the 420 singles
        // at 9:00 need a row each. That makes 3420 before the rest of the day is counted, hence
        // more than 3400 below.
        QCOMPARE(week.RepeatCount, 3001);
        // Descriptions 3000 and s419 belong to the last row added by each loop, so finding them
        // shows that nothing was cut off at the end.
        QVERIFY(RowOf(week, 4, "3000") > 0);
        QVERIFY(RowOf(week, 5, "s419") > 0);
        QVERIFY(week.RowCount() > 3400);
    }

    // -----------------------------------------------------------------------------------
    // Commands

    void pasteIntoAnotherWeek()
    {
        const qint64 original = AddOn("A", 20080304, 930, 30, "Recall",
                                      {{"RESOURCES", "A,C,"}, {"NOTES", "Bring films"}});
        TDayBook book;
        book.Open();
        TWeekSchedule week;
        week.DirectEditOverride = 1;
        Read(week, "A");
        // Copy fills the clipboard of this grid object; the table is not changed.
        week.Copy(3, RowOf(week, 3, "Recall"));
        QVERIFY(week.ClipboardFull);
        // The clipboard leaves out the owner and keeps the other resources: "A,C," becomes "C,".
        // The paste puts the new owner in front, giving "B,C,".
        QCOMPARE(QString::fromUtf8(week.Clipboard.Resources), QStringLiteral("C,"));

        TWeekSchedule other;
        other.DirectEditOverride = 1;
        // Each grid has a clipboard of its own, so the second week is handed the contents and the
        // flag by hand.
        other.Clipboard = week.Clipboard;
        other.ClipboardFull = true;
        Read(other, "B");
        QVERIFY(other.Paste(5, RowOfTime(other, 1400), book.TableAppt));
        // A paste that succeeds empties the clipboard and gives back the day lock. The lock is
        // checked both in the grid and in the lock table.
        QVERIFY(!other.ClipboardFull);
        QVERIFY(!other.DayLockHeld());
        QVERIFY(m_fx.DayFree("B", 20080306));
        // The new appointment is already in its cell, so Paste has refreshed the week without a
        // call from here.
        QCOMPARE(RowOf(other, 5, "Recall"), RowOfTime(other, 1400));

        TTable cursor;
        CloneTableSettings(cursor, *FileForm->Appt);
        cursor.Open();
        // Only the pasted row belongs to B, so the employee is enough to find it.
        QVERIFY(cursor.Locate("EMPLOYEE", {"B"}));
        QCOMPARE(cursor.FieldByName("TIME").AsInteger(), 1400);
        QCOMPARE(cursor.FieldByName("DATE").AsDate(), QDate(2008, 3, 6));
        // The end date is set to the day of the paste along with the date.
        QCOMPARE(cursor.FieldByName("END_DATE").AsDate(), QDate(2008, 3, 6));
        QCOMPARE(cursor.FieldByName("RESOURCES").AsString(), QStringLiteral("B,C,"));
        QCOMPARE(cursor.FieldByName("NOTES").AsString(), QStringLiteral("Bring films"));
        // The paste adds a row and leaves the copied one as it was.
        QCOMPARE(m_fx.Row(original, {"EMPLOYEE", "TIME"}),
                 QVariantMap({{"EMPLOYEE", "A"}, {"TIME", 930}}));
    }

    void pasteRefusals()
    {
        // Two daily template slots: 10:00 is reserved for visit type NP and 12:00 is blocked. The
        // copied appointment has type FU, so it fits neither.
        m_fx.AddAt("A", 1000, 15, "^", {{"REPEAT", 1}, {"FREQUENCY", 1},
                                        {"DATE", QDate(2008, 3, 1)}, {"VISIT_TYPE", "NP"}});
        m_fx.AddAt("A", 1200, 15, "^", {{"REPEAT", 1}, {"FREQUENCY", 1},
                                        {"DATE", QDate(2008, 3, 1)}, {"BLOCK", "Y"}});
        AddOn("B", 20080305, 900, 15, "Follow", {{"VISIT_TYPE", "FU"}});
        TDayBook book;
        book.Open();
        TWeekSchedule source;
        Read(source, "B");
        source.Copy(4, RowOf(source, 4, "Follow"));
        TWeekSchedule week;
        Read(week, "A");
        week.Clipboard = source.Clipboard;
        week.ClipboardFull = true;
        TMessageRecorder messages;
        QVERIFY(!week.Paste(4, RowOfTime(week, 1000), book.TableAppt));
        QCOMPARE(messages.Last().text,
                 QStringLiteral("This time slot has been reserved for visit type: NP"));
        QVERIFY(!week.Paste(4, RowOfTime(week, 1200), book.TableAppt));
        QCOMPARE(messages.Last().text, QStringLiteral("This time has been blocked."));
        // A refused paste keeps the clipboard full, so the user can try another cell without
        // copying again.
        QVERIFY(week.ClipboardFull);
        // The two templates and the copied appointment; nothing was added.
        QCOMPARE(m_fx.ApptRows(), 3);

        // A post the day book's rules refuse keeps the copy.
        book.TableAppt.BeforePost = [](TTable &) {
            throw EDatabaseError(QStringLiteral("Refused by the book."));
        };
        // No template lies at 14:00, so it is the hook that refuses. Paste has to catch the error,
        // show its text and return false, not let the exception through.
        QVERIFY(!week.Paste(4, RowOfTime(week, 1400), book.TableAppt));
        QCOMPARE(messages.Last().text, QStringLiteral("Refused by the book."));
        QVERIFY(week.ClipboardFull);
        QCOMPARE(week.Clipboard.Desc, QStringLiteral("Follow"));
        QCOMPARE(m_fx.ApptRows(), 3);
    }

    void dayHeldByAnotherStation()
    {
        TScheduleFixture::SetDayLocks(true);
        const qint64 appt = AddOn("A", 20080306, 800, 15, "Guarded");
        // The child process locks A's row for 6 March. The lock counts for one employee and one
        // day, so column 5 is held while column 4 stays free.
        auto other = m_fx.Hold(*FileForm->ScheduleLock, m_fx.LockRow("A", 20080306));
        QVERIFY(other);
        TDayBook book;
        book.Open();
        TWeekSchedule week;
        Read(week, "A");
        // Copy only reads the cell, so the other station's lock does not stop it.
        week.Copy(5, RowOf(week, 5, "Guarded"));
        TMessageRecorder messages;
        QVERIFY(!week.Paste(5, RowOfTime(week, 1400), book.TableAppt));
        QCOMPARE(messages.Last().text, DayInUse);
        QVERIFY(week.ClipboardFull);
        QCOMPARE(m_fx.ApptRows(), 1);
        // With Yes given the question is passed, so what stops the deletion is the lock.
        messages.Answer(mrYes);
        QVERIFY(!week.Delete(5, RowOf(week, 5, "Guarded"), false));
        QCOMPARE(messages.Last().text, DayInUse);
        QCOMPARE(m_fx.Row(appt, {"DESC"})["DESC"].toString(), QStringLiteral("Guarded"));
        // Another day of the same week is free.
        QVERIFY(week.Paste(4, RowOfTime(week, 1400), book.TableAppt));
        QCOMPARE(m_fx.ApptRows(), 2);
        // The child is stopped before cleanup stops the practice whose lock row it holds.
        QVERIFY(m_fx.Practice->Engine().StopChild(*other));
    }

    // The week and the group run one set of commands. Where they differ is named: the last
    // column a command takes, and whether a paste holds the day lock.
    void weekAndGroupDifferWhereNamed_data()
    {
        QTest::addColumn<bool>("week");
        QTest::addColumn<int>("bound");
        QTest::addColumn<bool>("pasteLocks");
        // The week has its seven days as columns. The group has one for each employee shown, two
        // here, and its paste does not take the day lock.
        QTest::newRow("week") << true << 7 << true;
        QTest::newRow("group of two") << false << 2 << false;
    }

    void weekAndGroupDifferWhereNamed()
    {
        QFETCH(bool, week);
        QFETCH(int, bound);
        QFETCH(bool, pasteLocks);
        TScheduleFixture::SetDayLocks(true);
        AddOn("A", 20080305, 800, 15, "Held");
        TDayBook book;
        book.Open();
        TWeekSchedule weekGrid;
        TGroupSchedule groupGrid;
        // The commands below run through the common base, so both data rows execute the same calls
        // on different grids.
        TScheduleGrid *grid = &weekGrid;
        int column = 4; // Wednesday
        if (week) {
            Read(weekGrid, "A");
        } else {
            TGroupFixture::Read(groupGrid, {"A", "B"});
            grid = &groupGrid;
            // In the group the first column is employee A, who holds the appointment that the week
            // shows on Wednesday.
            column = 1;
        }
        QCOMPARE(grid->ColumnBound(), bound);
        QCOMPARE(grid->PasteTakesDayLock(), pasteLocks);
        const int row = 1;
        QCOMPARE(grid->CellFacts(column, row).Desc, QStringLiteral("Held"));
        grid->Copy(column, row);
        QVERIFY(grid->ClipboardFull);

        // Past the last column nothing runs and nothing is asked.
        TMessageRecorder messages;
        QVERIFY(!grid->Paste(bound + 1, row, book.TableAppt));
        QVERIFY(!grid->Delete(bound + 1, row, false));
        QVERIFY(!grid->Cut(bound + 1, row));
        QCOMPARE(grid->DetailsText(bound + 1, row), QString());
        // Without prompts the grid shows nothing: the question goes unanswered and nothing
        // is deleted.
        grid->Prompts = nullptr;
        QVERIFY(!grid->Delete(column, row, false));
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(m_fx.ApptRows(), 1);
        grid->Prompts = &ApptViewCommands::MessagePrompts();

        // Another station holds the day: only the paste that takes the lock is refused.
        auto other = m_fx.Hold(*FileForm->ScheduleLock, m_fx.LockRow("A", 20080305));
        QVERIFY(other);
        // Four rows below 8:00 is 9:00, which is empty, so nothing but the lock can refuse the
        // paste.
        QCOMPARE(grid->Paste(column, row + 4, book.TableAppt), !pasteLocks);
        QCOMPARE(m_fx.ApptRows(), pasteLocks ? 1 : 2);
        // The group's paste succeeds without a word, and Last gives an empty text when nothing was
        // recorded.
        QCOMPARE(messages.Last().text, pasteLocks ? DayInUse : QString());
        QVERIFY(m_fx.Practice->Engine().StopChild(*other));
    }

    void deleteAsksCutDoesNot()
    {
        AddOn("A", 20080305, 800, 15, "Asked");
        AddOn("A", 20080305, 900, 15, "Cut");
        const qint64 handheld = AddOn("A", 20080305, 1000, 15, "Synced", {{"PILOT_ID", 5}});
        TWeekSchedule week;
        week.DirectEditOverride = 1;
        Read(week, "A");
        TMessageRecorder messages;
        messages.Answer(mrNo);
        QVERIFY(!week.Delete(4, RowOf(week, 4, "Asked"), false));
        QCOMPARE(messages.Last().text, QStringLiteral("Delete appointment?"));
        QCOMPARE(m_fx.ApptRows(), 3);
        QVERIFY(week.Cut(4, RowOf(week, 4, "Cut")));
        // Still the one question from Delete: Cut removes the appointment without asking, as its
        // contents stay in the clipboard.
        QCOMPARE(messages.Count(), 1);
        QVERIFY(week.ClipboardFull);
        QCOMPARE(week.Clipboard.Desc, QStringLiteral("Cut"));
        messages.Answer(mrYes);
        QVERIFY(week.Delete(4, RowOf(week, 4, "Synced"), false));
        // An appointment with a PILOT_ID is not removed from the table but marked with PILOT_STAT
        // 2, and ReadAppts then leaves it out of the week.
        QCOMPARE(m_fx.Row(handheld, {"PILOT_STAT"})["PILOT_STAT"].toInt(), 2);
        week.ReadAppts();
        QCOMPARE(RowOf(week, 4, "Synced"), 0);
        QVERIFY(m_fx.DayFree("A", 20080305));
    }

    void deleteOneOccurrence_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("after");
        // No removes a single day by adding it to the master's exception list, after a comma when
        // the list already holds one. Cancel leaves the list alone.
        QTest::newRow("No, blank") << "" << mrNo << "20080305";
        QTest::newRow("No, one held") << "20080301" << mrNo << "20080301,20080305";
        QTest::newRow("Cancel") << "20080301" << mrCancel << "20080301";
    }

    void deleteOneOccurrence()
    {
        QFETCH(QString, before);
        QFETCH(int, answer);
        QFETCH(QString, after);
        const qint64 master = m_fx.AddAt("A", 800, 15, "Daily",
                                         {{"REPEAT", 1}, {"FREQUENCY", 1},
                                          {"DATE", QDate(2008, 2, 1)}, {"EXCEPTIONS", before}});
        TWeekSchedule week;
        week.DirectEditOverride = 1;
        Read(week, "A");
        TMessageRecorder messages;
        // Two answers wait in order: the first is for the plain question, the second for the one
        // about repeating appointments.
        messages.Answer(mrYes);
        messages.Answer(answer);
        week.Delete(4, RowOf(week, 4, "Daily"), false);
        QCOMPARE(Texts(messages), QStringList({"Delete appointment?", DeleteRepeat}));
        // The master itself stays in the table; only its exception list changes.
        QCOMPARE(m_fx.Row(master, {"EXCEPTIONS"})["EXCEPTIONS"].toString(), after);
        // The grid has been refreshed by Delete, so the occurrence is gone from Wednesday unless
        // the second question was cancelled.
        QCOMPARE(RowOf(week, 4, "Daily") > 0, answer == mrCancel);
        // The other days keep their occurrence.
        QVERIFY(RowOf(week, 5, "Daily") > 0);
        QVERIFY(!week.DayLockHeld());
        QVERIFY(m_fx.DayFree("A", 20080305));
    }

    void statusAndDetails()
    {
        TScheduleFixture::SetDayLocks(true);
        m_fx.Add(*FileForm->Patient, {{"CODE", "P1"}, {"FULLNAME", "Jane Doe"},
                                      {"LASTNAME", "Doe"}, {"EMAIL", "a@b.c"}});
        const qint64 single = AddOn("A", 20080305, 800, 15, "Single", {{"PATIENT", "P1"}});
        m_fx.AddAt("A", 900, 15, "Daily", {{"REPEAT", 1}, {"FREQUENCY", 1},
                                           {"DATE", QDate(2008, 3, 1)}});
        // Status does not take the day lock: another station holding it changes nothing.
        auto other = m_fx.Hold(*FileForm->ScheduleLock, m_fx.LockRow("A", 20080305));
        QVERIFY(other);
        TWeekSchedule week;
        Read(week, "A");
        // Starts as true, so the false expected below must have been written by SetStatus.
        bool repeating = true;
        QVERIFY(week.SetStatus(4, RowOf(week, 4, "Single"), StatusSignedIn, repeating));
        QVERIFY(!repeating);
        QCOMPARE(m_fx.Row(single, {"STATUS"})["STATUS"].toInt(), 1);
        // The cell text is put together from the time, the description and the status in brackets.
        QCOMPARE(WeekGrid::CellText(week, 4, RowOf(week, 4, "Single")),
                 QStringLiteral("8:00 Single (Signed In)"));
        // An occurrence of a repeating appointment is refused, and repeating comes back true so
        // that the caller can tell this reason from others.
        QVERIFY(!week.SetStatus(4, RowOf(week, 4, "Daily"), StatusSignedIn, repeating));
        QVERIFY(repeating);
        // The details look up the patient by the appointment's code, so name and email come from
        // the patient row.
        QVERIFY(week.DetailsText(4, RowOf(week, 4, "Single")).contains("Jane Doe"));
        QVERIFY(week.DetailsText(4, RowOf(week, 4, "Single")).contains("Email: a@b.c"));
        QVERIFY(m_fx.Practice->Engine().StopChild(*other));
    }

    void printedWeek_data()
    {
        QTest::addColumn<bool>("fiveDays");
        QTest::addColumn<int>("columns");
        // One column for the times plus one for each visible day: 7 + 1 and 5 + 1.
        QTest::newRow("seven days") << false << 8;
        QTest::newRow("five days") << true << 6;
    }

    void printedWeek()
    {
        QFETCH(bool, fiveDays);
        QFETCH(int, columns);
        m_fx.Add(*FileForm->Patient, {{"CODE", "P1"}, {"LASTNAME", "Richardsonianson"}});
        AddOn("A", 20080305, 800, 45, "A long description of the visit", {{"PATIENT", "P1"}});
        AddOn("A", 20080306, 800, 15, "A long description of the call");
        AddOn("A", 20080302, 800, 15, "Sunday visit");
        TWeekSchedule week;
        Read(week, "A");
        // Runs parallel to WeekDays, so places 0 and 6 are Sunday and Saturday, the two that the
        // five-day print leaves out. It has no values until fill sets them.
        std::array<bool, 7> visible;
        visible.fill(true);
        if (fiveDays)
            visible[0] = visible[6] = false;
        TReportForm *report = nullptr;
        CreateLocalisedForm(report);
        report->InitReport();
        auto device = std::make_unique<TRecordingDevice>();
        // The reference is taken before the device moves into the report, which owns it from then
        // on; it stays valid as long as the report keeps that controller.
        TRecordingDevice &recorder = *device;
        report->Controller = std::move(device);
        // Keeps the test from waiting for somebody to answer a printer dialog.
        report->NoPrinterDialog = true;
        // The columns are set up before StartReport, and heading and rows are printed between
        // StartReport and EndReport.
        TWeekPrint::Prepare(*report, visible);
        QCOMPARE(report->ColumnCount, columns);
        QCOMPARE(report->ColumnWidth[0], 72);
        QVERIFY(report->StartReport());
        TWeekPrint::AddHeading(*report, week, visible, QStringLiteral("Practice"));
        TWeekPrint::PrintRows(*report, week, visible);
        QVERIFY(report->EndReport());
        const QStringList texts = recorder.Texts();
        // Names and descriptions are cut to 15 characters to fit their column, so Richardsonianson
        // loses its last letter. The full hour prints with its suffix and the quarter without.
        for (const char *text : {"Weekly Schedule - A Lee", "Time", "Wed Mar 5",
                                 "Richardsonianso", "A long descript", "*", "08:00 am", "08:15"})
            QVERIFY2(texts.contains(QString::fromLatin1(text)),
                     qPrintable(QString::fromLatin1(text) + " in " + texts.join(u'|')));
        // The list is searched for whole texts, so this fails only if the uncut description was
        // printed as one piece.
        QVERIFY(!texts.contains(QStringLiteral("A long description of the visit")));
        // Hiding Sunday must drop the appointments of that day as well as its heading.
        QCOMPARE(texts.contains(QStringLiteral("Sun Mar 2")), !fiveDays);
        QCOMPARE(texts.contains(QStringLiteral("Sunday visit")), !fiveDays);
        QCOMPARE(report->FontName[3], QStringLiteral("Times Roman"));
        QCOMPARE(report->FontSize[1], 8);
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    // The child branch comes before any test object is made; without it, the process started as
    // the other workstation would run the whole set of tests again.
    QApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--child")))
        return RunChild();
    TstWeekSchedule test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_weekschedule.moc"
