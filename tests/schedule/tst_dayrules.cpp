/*
 * Stores appointments in a practice that the fixture opens, lets a day book read them, and
 * compares the slots, stored fields or audit rows that result. The usual path is to add rows
 * through m_fx, set options on the book, fill DaySlots with Show or ReadAppts, and look slots up
 * by time. Tests that write go on through SetSlotText, WriteAppts and ReadAppts, then fetch the
 * row by its record number. Slots are numbered from 1 to SlotCount; dates travel as yyyymmdd
 * integers and times as hhmm integers, so 930 is half past nine.
 */
#include "recordedprompts.h"
#include "schedulefixture.h"

#include "data/accessrights.h"
#include "data/engine/database.h"
#include "schedule/dayclipboard.h"
#include "schedule/dayregister.h"
#include "testpaths.h"

#include <QProcess>
#include <QtTest>

// The day book's rules without a window: reading a day into slots, repeating
// appointments, writing typed text back and the appointment trail.

namespace {

// Builds a repeat rule from bare values, so that RepeatOccursOn can be checked without a stored
// appointment. An end of 0 means no end date. The weekdays string starts with Sunday: "0101000"
// ticks Monday and Wednesday.
TRepeatAppt Rule(int kind, int start, int end, int frequency, int repeatOn,
                 const QString &weekdays)
{
    TRepeatAppt rule;
    rule.Slot.Desc = QStringLiteral("Visit");
    rule.Slot.RepeatKind = quint16(kind);
    rule.StartDate = start;
    rule.EndDate = end;
    rule.Frequency = quint16(frequency);
    rule.RepeatOn = quint8(repeatOn);
    // A string shorter than seven characters leaves the remaining flags at the rule's defaults, so
    // the daily, monthly and yearly rows can pass an empty one.
    for (int d = 0; d < 7 && d < weekdays.size(); ++d)
        rule.WeekdayFlags[size_t(d)] = weekdays.at(d) == u'1';
    return rule;
}

// "S" when the slot is in a span, "C" when in conflict, "-" for neither; the slots of one
// time joined.
QString Flags(const TDayBook &book, int time)
{
    QString flags;
    for (int i = 1; i <= book.SlotCount; ++i) {
        const TDaySlot &slot = book.DaySlots[size_t(i)];
        if (slot.Time != time)
            continue;
        QString one;
        if (slot.InSpan)
            one += u'S';
        if (slot.Conflict)
            one += u'C';
        // The dash keeps an unmarked slot visible: two slots at one time, the first in a span and
        // the second clear, give "S-". A time without a slot gives an empty string.
        flags += one.isEmpty() ? QStringLiteral("-") : one;
    }
    return flags;
}

// Returns the index of the first slot at this time that is free, or taken, as asked. Slots start
// at 1, so 0 can stand for "no such slot"; test for it before using the result as an index.
int SlotAt(const TDayBook &book, int time, bool free)
{
    for (int i = 1; i <= book.SlotCount; ++i)
        if (book.DaySlots[size_t(i)].Time == time && book.DaySlots[size_t(i)].IsFree() == free)
            return i;
    return 0;
}

// Counts through a cursor of its own, opened anew on each call, so the shared FileForm->Audit
// table is not used for reading.
int AuditRows()
{
    TTable audit;
    CloneTableSettings(audit, *FileForm->Audit);
    audit.Open();
    return audit.RecordCount();
}

} // namespace

class TstDayRules : public QObject
{
    Q_OBJECT

    TScheduleFixture m_fx;

    // Appointments added in one transaction through one cursor.
    void AddMany(int count, const std::function<QVariantMap(int)> &row)
    {
        TTable cursor;
        CloneTableSettings(cursor, *FileForm->Appt);
        cursor.Open();
        TTransaction transaction(*FileForm->Database());
        for (int i = 0; i < count; ++i)
            AddRow(cursor, row(i));
        transaction.Commit();
    }

    // The test function whose rows share the practice now open.
    QString m_practiceOf;

private slots:
    // The rows of one data-driven test share one practice (a new one costs seconds on the
    // server engine) and differ only in the appointments they add, which go between rows;
    // every other test starts on a practice of its own.
    void init()
    {
        // Qt Test runs init before each data row, and this name leaves out the row's tag, so
        // successive rows of one test compare equal here.
        const QString function = QString::fromLatin1(QTest::currentTestFunction());
        if (m_fx.Form && function == m_practiceOf) {
            // Appt is the one table emptied. Resource settings carry over from the previous row,
            // so a data-driven test has to set again whatever it depends on, as daySlots does with
            // the slot length and both day bounds.
            ClearRows(*m_fx.Form->Appt);
            return;
        }
        m_fx.Stop();
        // Forgotten before the start is tried, so a start that fails and skips leaves no name
        // behind for the next row to match.
        m_practiceOf.clear();
        if (!m_fx.Start())
            QSKIP(qPrintable(m_fx.Practice->Unavailable()));
        m_practiceOf = function;
    }
    void cleanupTestCase() { m_fx.Stop(); }

    // The day clipboard refuses a paste on a blocked time and every copy, cut and paste on
    // a day another workstation holds; the refusal reaches the asker through its prompts,
    // and without prompts the false answer alone tells it. No box opens: this test has no
    // message seam.
    void clipboardRefusalsAreTold()
    {
        m_fx.AddAppt(1000, 30, "^", {{"REPEAT", 1}, {"FREQUENCY", 1},
                                     {"DATE", QDate(2008, 1, 1)}, {"BLOCK", "T"}});
        m_fx.AddAppt(900, 15, "Visit");
        TDayBook book;
        TScheduleFixture::Show(book);
        int blocked = 0;
        for (int i = 1; i <= book.SlotCount && !blocked; ++i)
            if (book.DaySlots[size_t(i)].Block)
                blocked = i;
        QVERIFY(blocked);
        const int visit = SlotAt(book, 900, false);
        const int free = SlotAt(book, 1100, true);
        QVERIFY(visit && free);
        const int stored = book.TableAppt.RecordCount();

        TDayClipboard clip(book);
        QVERIFY(clip.Copy(visit));
        QVERIFY(!clip.Paste(blocked));
        TRecordedPrompts prompts;
        clip.Prompts = &prompts;
        QVERIFY(!clip.Paste(blocked));
        QCOMPARE(prompts.Told, QStringList{"This time has been blocked."});

        // In day-lock mode without the day's lock.
        prompts.Told.clear();
        // Switched on after Show has already read the day, so that reading took no lock. This
        // gives lock mode with DayHeld false, the state the refusals depend on.
        book.DayLockMode = true;
        QVERIFY(!book.DayHeld());
        QVERIFY(!clip.Paste(free));
        QVERIFY(!clip.CutCopy(visit));
        QVERIFY(!clip.Copy(visit));
        QCOMPARE(prompts.Told, QStringList(3, "This appointment day is in use on another "
                                              "workstation."));
        // The first copy had filled the clipboard, so finding it empty shows that the refusals
        // leave no old contents to paste. That is why the visit is copied again further down
        // before it is pasted.
        QVERIFY(!clip.ClipboardFull);
        // An unchanged count shows that the refused cut removed no row and the refused pastes
        // added none.
        QCOMPARE(book.TableAppt.RecordCount(), stored);

        // The day free again: the copy pastes, and nothing more is told.
        book.DayLockMode = false;
        QVERIFY(clip.Copy(visit));
        QVERIFY(clip.Paste(free));
        // Told was not cleared after the refusals, so three is still their count and the
        // successful copy and paste added nothing.
        QCOMPARE(prompts.Told.size(), 3);
        QVERIFY(prompts.Asked.isEmpty());
        book.ReadAppts();
        QCOMPARE(book.DaySlots[size_t(SlotAt(book, 1100, false))].Desc, QStringLiteral("Visit"));
        book.Close();
    }

    void addMinutesAndResourceList()
    {
        // Minutes carry at 60, but hours do not wrap at midnight: 23:50 plus 20 minutes gives
        // 2410, not 10. A later time therefore remains the larger number.
        QCOMPARE(AddMinutes(2350, 20), 2410);
        QCOMPARE(AddMinutes(945, 15), 1000);
        // True means absent. List elements end in a comma, and "AB," does occur inside "XAB,", so
        // a plain substring search would wrongly find it.
        QVERIFY(IsNotInResourceList("AB", "XAB,"));
        QVERIFY(!IsNotInResourceList("AB", "AB,"));
        QVERIFY(!IsNotInResourceList("AB", "DRA,AB,"));
        // A tail match ahead of the whole element does not hide it.
        QVERIFY(!IsNotInResourceList("AB", "XAB,AB,"));
        QVERIFY(IsNotInResourceList("AB", "ABC,"));
    }

    void daySlots_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QStringList>("appts");
        QTest::addColumn<QString>("times");

        // Nine hours of four quarters plus the closing 1700 slot make the 37 slots named in the
        // first row.
        const QString day = TimeRange(800, 1700);
        QTest::newRow("empty day: 37 free slots") << 15 << 800 << 1700 << QStringList() << day;
        QTest::newRow("length 0 works as 15") << 0 << 800 << 1700 << QStringList() << day;
        QTest::newRow("length 90 works as 15") << 90 << 800 << 1700 << QStringList() << day;
        // One unusable bound replaces both: a first time of 0 also turns the usable 1700 into
        // 1800, and in the next row a last time of 2400 also discards the 800.
        QTest::newRow("first 0: 600 to 1800") << 15 << 0 << 1700 << QStringList()
                                               << TimeRange(600, 1800);
        QTest::newRow("last 2400: 600 to 1800") << 15 << 800 << 2400 << QStringList()
                                                 << TimeRange(600, 1800);
        // An appointment off the quarter-hour grid goes in between without removing a grid slot.
        // This one runs until 925, yet the free 915 slot stays.
        QTest::newRow("910 between 900 and 915")
            << 15 << 800 << 1700 << QStringList{"910"}
            << TimeRange(800, 900) + " 910 " + TimeRange(915, 1700);
        // An appointment on a grid time takes the place of the free slot there, and here two
        // appointments share the place of one.
        QTest::newRow("two at 900, no free 900")
            << 15 << 800 << 1700 << QStringList{"900", "900"}
            << TimeRange(800, 845) + " 900 900 " + TimeRange(915, 1700);
        // The free slots run on past the last time of 1800 to reach a late appointment, so 1945 is
        // still offered before 2000.
        QTest::newRow("2000 after the last slot")
            << 15 << 800 << 1800 << QStringList{"2000"} << TimeRange(800, 1945) + " 2000";
        // The gap before an early appointment is not filled in the same way: 730 is followed
        // directly by 800, with no 745.
        QTest::newRow("730 before the first slot")
            << 15 << 800 << 900 << QStringList{"730"} << "730 " + TimeRange(800, 900);
    }
    void daySlots()
    {
        QFETCH(int, length);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QStringList, appts);
        QFETCH(QString, times);
        m_fx.SetResource("DRA", {{"APPT_LEN", length}, {"FIRST_APPT", first},
                                 {"LAST_APPT", last}});
        for (const QString &time : appts)
            m_fx.AddAppt(time.toInt(), 15, QStringLiteral("Visit"));
        TDayBook book;
        TScheduleFixture::Show(book);
        QCOMPARE(Times(book), times);
        QVERIFY(!book.SlotsCut);
    }

    void spansAndConflicts_data()
    {
        QTest::addColumn<QStringList>("appts"); // time/length
        QTest::addColumn<QStringList>("flags"); // time=flags of its slots
        // Sixty minutes from 900 end at 1000, so the quarters 900 to 945 are marked and 1000
        // itself is already outside.
        QTest::newRow("60 minutes at 900")
            << QStringList{"900/60"}
            << QStringList{"845=-", "900=S", "915=S", "930=S", "945=S", "1000=-"};
        // The slot of the inner appointment carries no mark although it lies within the hour; the
        // span goes on at 945.
        QTest::newRow("15 minutes at 930 inside it stays unmarked")
            << QStringList{"900/60", "930/15"}
            << QStringList{"900=S", "915=S", "930=-", "945=S"};
        // Thirty minutes from 900 reach 930, past the start of the next slot's appointment at 915,
        // so both get C. The one at 900 keeps its S as well.
        QTest::newRow("900 (30) and 915 (15) conflict")
            << QStringList{"900/30", "915/15"}
            << QStringList{"900=SC", "915=C", "930=-"};
        // The slot after 900 is the free 915, not the appointment at 930, so this overlap is not
        // reported as a conflict.
        QTest::newRow("only neighbours are compared")
            << QStringList{"900/60", "930/15"} << QStringList{"900=S", "915=S", "930=-"};
    }
    void spansAndConflicts()
    {
        QFETCH(QStringList, appts);
        QFETCH(QStringList, flags);
        m_fx.SetResource("DRA", {{"FLAGCNFL", true}, {"CNFLCOLOR", 255}});
        for (const QString &appt : appts)
            m_fx.AddAppt(appt.section('/', 0, 0).toInt(), appt.section('/', 1).toInt(),
                         QStringLiteral("Visit"));
        TDayBook book;
        TScheduleFixture::Show(book);
        // Confirms that the resource's setting reached the book, so a missing C below means no
        // conflict rather than marking being switched off.
        QVERIFY(book.FlagConflicts);
        // The time is put back in front of the flags so that a mismatch prints which time of day
        // went wrong.
        for (const QString &expected : flags)
            QCOMPARE(expected.section('=', 0, 0) + u'=' + Flags(book, expected.section('=', 0, 0).toInt()),
                     expected);
    }

    void resourcesAsWholeElements()
    {
        m_fx.AddAppt(900, 15, "Tail only", {{"EMPLOYEE", "XAB"}, {"RESOURCES", "XAB,"}});
        m_fx.AddAppt(1000, 15, "Shared", {{"EMPLOYEE", "DRA"}, {"RESOURCES", "DRA,AB,"}});
        TDayBook book;
        book.Open();
        // Neither appointment has AB as its EMPLOYEE, so the one at 1000 can show on this day just
        // through its RESOURCES list.
        book.CurrentEmployee = QStringLiteral("AB");
        book.CurrentDate = TScheduleFixture::Day;
        book.ReadAppts();
        QCOMPARE(SlotAt(book, 900, false), 0);
        QVERIFY(SlotAt(book, 1000, false) > 0);
        QCOMPARE(book.DaySlots[size_t(SlotAt(book, 1000, false))].Desc, QStringLiteral("Shared"));
    }

    void templateColoursAndBlocksItsSpan()
    {
        // Repeating daily from January 1, the template falls on the day shown. Ninety minutes from
        // 1000 cover the quarters up to and including 1115.
        m_fx.AddAppt(1000, 90, "^", {{"REPEAT", 1}, {"FREQUENCY", 1},
                                     {"DATE", QDate(2008, 1, 1)}, {"BLOCK", "T"},
                                     {"COLOR", 0x00FF00}, {"VISIT_TYPE", "NEW"}});
        TDayBook book;
        TScheduleFixture::Show(book);
        // The template itself occupies 1000, so no free slot is left there. The later quarters of
        // its span stay free slots that take over its colour, block and visit type.
        QCOMPARE(SlotAt(book, 1000, true), 0);
        const int templ = SlotAt(book, 1000, false);
        QVERIFY(templ > 0);
        QVERIFY(book.DaySlots[size_t(templ)].IsRepeat);
        for (int time : {1015, 1030, 1045, 1100, 1115}) {
            const TDaySlot &slot = book.DaySlots[size_t(SlotAt(book, time, true))];
            QCOMPARE(slot.Color, 0x00FF00);
            QVERIFY(slot.Block);
            QCOMPARE(slot.VisitType, QStringLiteral("NEW"));
        }
        // 1130 is the moment the span ends, which makes it the first slot that must be untouched.
        const TDaySlot &after = book.DaySlots[size_t(SlotAt(book, 1130, true))];
        QVERIFY(!after.Block);
        QCOMPARE(after.Color, 0);
    }

    void dayBoundOf400()
    {
        // 420 appointments: the first 400 in time order show, with the message.
        AddMany(420, [](int i) {
            // Steps of 7 within 840 give 120 different minutes and then start over, so rows are
            // stored out of time order and with shared times: rows 0, 120, 240 and 360 are all at
            // 600. The latest start is 833 minutes on, at 1953.
            return QVariantMap{{"EMPLOYEE", "DRA"}, {"RESOURCES", "DRA,"},
                               {"DATE", QDate(2008, 1, 15)}, {"REPEAT", 0},
                               {"TIME", AddMinutes(600, (i * 7) % 840)}, {"LENGTH", 15},
                               {"DESC", QStringLiteral("A%1").arg(i)}};
        });
        TDayBook book;
        TScheduleFixture::Show(book);
        QCOMPARE(book.SlotCount, 400);
        QVERIFY(book.SlotsCut);
        // The expected order is worked out from the same formula, without the book. This list
        // counts from 0 and the slots from 1, hence the i - 1 below.
        QList<int> all;
        for (int i = 0; i < 420; ++i)
            all << AddMinutes(600, (i * 7) % 840);
        std::sort(all.begin(), all.end());
        for (int i = 1; i <= 400; ++i) {
            QVERIFY(!book.DaySlots[size_t(i)].IsFree());
            QCOMPARE(int(book.DaySlots[size_t(i)].Time), all[i - 1]);
        }

        // 380 appointments with free slots: the free ones give way.
        TDayBook other;
        // Starts one minute apart run from 700 to 1319. They leave 20 of the 400 places for free
        // slots.
        AddMany(380, [](int i) {
            return QVariantMap{{"EMPLOYEE", "AB"}, {"RESOURCES", "AB,"},
                               {"DATE", QDate(2008, 1, 15)}, {"REPEAT", 0},
                               {"TIME", AddMinutes(700, i)}, {"LENGTH", 1},
                               {"DESC", QStringLiteral("B%1").arg(i)}};
        });
        other.Open();
        other.CurrentEmployee = QStringLiteral("AB");
        other.CurrentDate = TScheduleFixture::Day;
        other.ReadAppts();
        int appointments = 0;
        for (int i = 1; i <= other.SlotCount; ++i)
            appointments += other.DaySlots[size_t(i)].IsFree() ? 0 : 1;
        QCOMPARE(appointments, 380);
        QVERIFY(other.SlotCount <= 400);
        // Leaving out free slots is not a cut; SlotsCut is expected to be set when appointments
        // are lost, as in the first half.
        QVERIFY(!other.SlotsCut);
    }

    void repeatRules_data()
    {
        // Kind 1 is daily, 2 weekly, 3 monthly and 4 yearly. For the monthly rows, repeatOn 1
        // keeps the weekday and its place in the month, while 2 keeps the date.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("frequency");
        QTest::addColumn<int>("repeatOn");
        QTest::addColumn<QString>("weekdays");
        QTest::addColumn<int>("day");
        QTest::addColumn<bool>("occurs");
        auto row = [](const char *name, int kind, int start, int end, int frequency,
                      int repeatOn, const char *weekdays, int day, bool occurs) {
            QTest::newRow(name) << kind << start << end << frequency << repeatOn
                                << QString::fromLatin1(weekdays) << day << occurs;
        };
        // Days have to be counted on the calendar, not by subtracting the numbers: from 20070130
        // to 20070201 is 2 days, although the integers differ by 71.
        row("daily/2 on 02-01", 1, 20070130, 0, 2, 0, "", 20070201, true);
        row("daily/2 on 02-03", 1, 20070130, 0, 2, 0, "", 20070203, true);
        row("daily/2 not 01-31", 1, 20070130, 0, 2, 0, "", 20070131, false);
        row("daily/2 not 02-02", 1, 20070130, 0, 2, 0, "", 20070202, false);
        row("daily before the start", 1, 20070130, 0, 1, 0, "", 20070129, false);
        // Weeks are blocks of seven days from the start date, not calendar weeks. From Wednesday
        // March 7, Monday the 12th is 5 days on, in week 0; the 19th is 12 days on, in week 1,
        // which every second week leaves out; the 26th is 19 days on, in week 2.
        row("weekly/2 Monday of week 0", 2, 20070307, 0, 2, 0, "0101000", 20070312, true);
        row("weekly/2 Monday of week 1", 2, 20070307, 0, 2, 0, "0101000", 20070319, false);
        row("weekly/2 Wednesday of week 2", 2, 20070307, 0, 2, 0, "0101000", 20070321, true);
        row("weekly/2 Monday of week 2", 2, 20070307, 0, 2, 0, "0101000", 20070326, true);
        row("weekly/2 Tuesday not ticked", 2, 20070307, 0, 2, 0, "0101000", 20070320, false);
        // March 13, 2007 is the second Tuesday of its month, so the rule lands on April 10 and May
        // 8, whatever the date number.
        row("monthly Day: 2nd Tuesday of April", 3, 20070313, 0, 1, 1, "", 20070410, true);
        row("monthly Day: 3rd Tuesday of April", 3, 20070313, 0, 1, 1, "", 20070417, false);
        row("monthly Day: 2nd Tuesday of May", 3, 20070313, 0, 1, 1, "", 20070508, true);
        // A month without a 31st is passed over; the appointment does not move to the month's last
        // day.
        row("monthly Date from a 31st: March", 3, 20070131, 0, 1, 2, "", 20070331, true);
        row("monthly Date from a 31st: April 30", 3, 20070131, 0, 1, 2, "", 20070430, false);
        row("monthly Date from a 31st: May", 3, 20070131, 0, 1, 2, "", 20070531, true);
        // March to March is 12 months, and 12 divided by 5 leaves 2, so the matching date alone is
        // not enough.
        row("monthly/5 a year later is not 5 months", 3, 20070315, 0, 5, 2, "", 20080315, false);
        row("yearly/2 Date: 2009", 4, 20070615, 0, 2, 2, "", 20090615, true);
        row("yearly/2 Date: 2008", 4, 20070615, 0, 2, 2, "", 20080615, false);
        row("end day itself counts", 1, 20070101, 20070110, 1, 0, "", 20070110, true);
        row("after the end day", 1, 20070101, 20070110, 1, 0, "", 20070111, false);
        // An end earlier than the start counts as no end at all, so the rule still applies long
        // after both dates.
        row("end before the start: no end", 1, 20070110, 20070101, 1, 0, "", 20080101, true);
        // A frequency of 0 never occurs, not even on the start day itself.
        row("frequency 0 never", 1, 20070101, 0, 0, 0, "", 20070101, false);
    }
    void repeatRules()
    {
        QFETCH(int, kind);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, frequency);
        QFETCH(int, repeatOn);
        QFETCH(QString, weekdays);
        QFETCH(int, day);
        QFETCH(bool, occurs);
        QCOMPARE(RepeatOccursOn(Rule(kind, start, end, frequency, repeatOn, weekdays), day),
                 occurs);
    }

    void exceptionsHideTheirDayOnly()
    {
        // The space after the comma is deliberate input: the second date must still be recognised,
        // as the check on 20070704 shows.
        const qint64 master = m_fx.AddAppt(
            900, 15, "Daily", {{"REPEAT", 1}, {"FREQUENCY", 1}, {"DATE", QDate(2007, 7, 1)},
                               {"EXCEPTIONS", "20070702, 20070704"}});
        const qint64 other = m_fx.AddAppt(1000, 15, "Plain", {{"DATE", QDate(2007, 7, 4)}});
        TDayBook book;
        TScheduleFixture::Show(book, 20070704);
        QCOMPARE(SlotAt(book, 900, false), 0);
        // Parks the cursor on an unrelated record. CheckRepeatAppts must leave it there, which the
        // RecNo comparison in the loop confirms for each day.
        QVERIFY(GotoRecordNumber(book.TableAppt, other));
        for (int day : {20070703, 20070704, 20070705}) {
            book.CurrentDate = day;
            // Emptied by hand so that the count afterwards is what CheckRepeatAppts added. It adds
            // repeats alone: July 4 gives 0 although "Plain" is stored on that day.
            book.SlotCount = 0;
            book.CheckRepeatAppts();
            QCOMPARE(book.SlotCount, day == 20070704 ? 0 : 1);
            QCOMPARE(book.TableAppt.RecNo(), other);
        }
        // The loop ended on July 5, an ordinary day of the series, so slot 1 holds the repeating
        // master.
        QCOMPARE(book.DaySlots[1].RecNo, master);
    }

    void expiredMastersGiveWayPast3000()
    {
        // 3001 masters of DRA, 11 of them ended before today.
        AddMany(3001, [](int i) {
            QVariantMap row{{"EMPLOYEE", "DRA"}, {"RESOURCES", "DRA,"}, {"REPEAT", 1},
                            {"FREQUENCY", 7}, {"DATE", QDate(2007, 1, 1)}, {"TIME", 800},
                            {"DESC", QStringLiteral("M%1").arg(i)}};
            // Hits i = 0, 300 and so on up to 3000, which is 11 rows; 3001 less 11 leaves the 2990
            // expected below.
            if (i % 300 == 0)
                row.insert(QStringLiteral("END_DATE"), QDate(2007, 6, 1));
            return row;
        });
        TDayBook book;
        book.Open();
        book.CurrentEmployee = QStringLiteral("DRA");
        book.LoadRepeatAppts();
        QVERIFY(book.SkipExpiredRepeats);
        QCOMPARE(book.RepeatCount, 2990);
        // The masters that remain have no END_DATE, which the cache holds as 0, so an expired one
        // that slipped through would show here.
        for (int p = 1; p <= book.RepeatCount; ++p)
            QCOMPARE(book.RepeatApptCache[size_t(p)].EndDate, 0);
    }

    void standardRulesAgreeWithAnIndependentRecurrence_data()
    {
        // The rrule column says the same as the master in iCalendar recurrence syntax. A change to
        // one must be made in the other, including the exceptions, where "-" stands for none.
        QTest::addColumn<QVariantMap>("master");
        QTest::addColumn<QString>("rrule");
        QTest::addColumn<QString>("exdates");
        // From January 30 the series gives February 2, and February 5 is taken out. December 31 is
        // 335 days after the start, not a multiple of 3, so that exception falls on no occurrence
        // and must change nothing.
        QTest::newRow("daily every 3 days until, with exceptions")
            << QVariantMap{{"REPEAT", 1}, {"FREQUENCY", 3}, {"DATE", QDate(2007, 1, 30)},
                           {"END_DATE", QDate(2008, 6, 1)},
                           {"EXCEPTIONS", "20070205,20071231"}}
            << "FREQ=DAILY;INTERVAL=3;UNTIL=20080601" << "20070205,20071231";
        // January, March, May and July 2007 have a 31st; September and November do not and drop
        // out, and the series goes on in January 2008 without shifting.
        QTest::newRow("monthly on the 31st every 2 months")
            << QVariantMap{{"REPEAT", 3}, {"FREQUENCY", 2}, {"REPEAT_ON", 2},
                           {"DATE", QDate(2007, 1, 31)}}
            << "FREQ=MONTHLY;INTERVAL=2;BYMONTHDAY=31" << "-";
        QTest::newRow("monthly on the 15th with an exception")
            << QVariantMap{{"REPEAT", 3}, {"FREQUENCY", 1}, {"REPEAT_ON", 2},
                           {"DATE", QDate(2007, 3, 15)}, {"EXCEPTIONS", "20070815"}}
            << "FREQ=MONTHLY;INTERVAL=1;BYMONTHDAY=15" << "20070815";
        // The end date is itself an occurrence, so this row checks that both sides count the last
        // day: February 28 of 2007 and of 2008.
        QTest::newRow("yearly on February 28 every year until")
            << QVariantMap{{"REPEAT", 4}, {"FREQUENCY", 1}, {"REPEAT_ON", 2},
                           {"DATE", QDate(2007, 2, 28)}, {"END_DATE", QDate(2008, 2, 28)}}
            << "FREQ=YEARLY;INTERVAL=1;BYMONTH=2;BYMONTHDAY=28;UNTIL=20080228" << "-";
        QTest::newRow("yearly on June 15 every 2 years")
            << QVariantMap{{"REPEAT", 4}, {"FREQUENCY", 2}, {"REPEAT_ON", 2},
                           {"DATE", QDate(2007, 6, 15)}}
            << "FREQ=YEARLY;INTERVAL=2;BYMONTH=6;BYMONTHDAY=15" << "-";
    }
    void standardRulesAgreeWithAnIndependentRecurrence()
    {
        QFETCH(QVariantMap, master);
        QFETCH(QString, rrule);
        QFETCH(QString, exdates);
        const QString start = master.value("DATE").toDate().toString("yyyyMMdd");
        QProcess python;
        // The last two arguments bound the days the script lists and must match the first and last
        // day of the loop below, or the two lists would differ at the ends.
        python.start(QStringLiteral("python3"),
                     {TestSourcePath("schedule/rruledays.py"), start, rrule, exdates,
                      QStringLiteral("20070101"), QStringLiteral("20081231")});
        // waitForFinished also returns false when the program cannot be started, so a machine
        // without the tool skips this check instead of failing it.
        if (!python.waitForFinished(30000) || python.exitCode() != 0)
            QSKIP("python3 with dateutil is not available to check against");
        const QString expected =
            QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)
                .join(u' ');
        // Without this, a script that printed nothing would agree with a book that found no
        // occurrence.
        QVERIFY(!expected.isEmpty());

        m_fx.AddAppt(900, 15, "Master", master);
        TDayBook book;
        TScheduleFixture::Show(book);
        QStringList days;
        for (QDate day(2007, 1, 1); day <= QDate(2008, 12, 31); day = day.addDays(1)) {
            book.CurrentDate = DateToYMD(day);
            // Cleared for each day, so a count above 0 means that the master occurs on exactly
            // this day.
            book.SlotCount = 0;
            book.CheckRepeatAppts();
            if (book.SlotCount > 0)
                days << QString::number(book.CurrentDate);
        }
        QCOMPARE(days.join(u' '), expected);
    }

    void typedTextIsWrittenWithItsTrail()
    {
        TScheduleFixture::SetDayLocks(true);
        QVERIFY(TDayBook::PracticeLocksDays());
        TDayBook book;
        // Both options are set before Show, because reading the day in lock mode is what takes its
        // lock; DayHeld confirms it afterwards.
        book.DayLockMode = true;
        book.AuditAppointments = HasClearance(131);
        QVERIFY(book.AuditAppointments);
        TScheduleFixture::Show(book);
        QVERIFY(book.DayHeld());
        QVERIFY(book.SetSlotText(SlotAt(book, 900, true), QStringLiteral("Checkup")));
        book.WriteAppts();
        book.ReadAppts();
        const int row = SlotAt(book, 900, false);
        QVERIFY(row > 0);
        // Slot indexes belong to one reading of the day and may shift with the next, so the stored
        // row is followed by its record number from here on.
        const qint64 recno = book.DaySlots[size_t(row)].RecNo;
        const QStringList fields{"EMPLOYEE", "TIME", "RESOURCES", "DATE", "END_DATE", "AUDIT",
                                 "DESC", "SYNC_STAT"};
        QVariantMap stored = m_fx.Row(recno, fields);
        QCOMPARE(stored["EMPLOYEE"].toString(), QStringLiteral("DRA"));
        QCOMPARE(stored["TIME"].toInt(), 900);
        QCOMPARE(stored["RESOURCES"].toString(), QStringLiteral("DRA,"));
        QCOMPARE(stored["DATE"].toDate(), QDate(2008, 1, 15));
        QCOMPARE(stored["END_DATE"].toDate(), QDate(2008, 1, 15));
        QCOMPARE(stored["SYNC_STAT"].toInt(), 1);
        QVERIFY(m_fx.Row(recno, {"SYNC_REC"})["SYNC_REC"].toInt() > 0);
        QString audit = stored["AUDIT"].toString();
        QVERIFY2(audit.startsWith("Created: 01/15/2008 02:05 PM - FRONT1"), qPrintable(audit));
        // A new appointment gets a "Created" line and then a first "Changed" block with the fields
        // that were set. DESC is missing from that block and is listed once an existing text
        // changes.
        const QString block = audit.mid(audit.indexOf("Changed: "));
        for (const char *field : {"EMPLOYEE", "DATE", "END_DATE", "TIME"})
            QVERIFY2(block.contains(QStringLiteral("Field: %1 ").arg(field)), qPrintable(block));
        QVERIFY(!block.contains("Field: DESC "));

        // A changed text appends a block with DESC; an unchanged one writes nothing.
        QVERIFY(book.SetSlotText(row, QStringLiteral("Checkup 2")));
        book.WriteAppts();
        book.ReadAppts();
        audit = m_fx.Row(recno, fields)["AUDIT"].toString();
        QCOMPARE(audit.count("Changed: "), 2);
        QVERIFY(audit.mid(audit.lastIndexOf("Changed: ")).contains("Field: DESC "));
        book.WriteAppts();
        book.ReadAppts();
        QCOMPARE(m_fx.Row(recno, fields)["AUDIT"].toString(), audit);
    }

    void typedTextStaysWithTheHeldDay_data()
    {
        QTest::addColumn<QString>("employee");
        QTest::addColumn<int>("day");
        QTest::newRow("another day") << "DRA" << 20080116;
        QTest::newRow("another employee") << "AB" << int(TScheduleFixture::Day);
    }
    void typedTextStaysWithTheHeldDay()
    {
        QFETCH(QString, employee);
        QFETCH(int, day);
        TScheduleFixture::SetDayLocks(true);
        TDayBook book;
        book.DayLockMode = true;
        TScheduleFixture::Show(book);
        QVERIFY(book.DayHeld());
        QVERIFY(book.SetSlotText(SlotAt(book, 900, true), QStringLiteral("Checkup")));

        // Reading another day without a write-back first: the typing goes to the held day.
        book.CurrentEmployee = employee;
        book.CurrentDate = day;
        book.ReadAppts();
        // Reading moves the lock along with the day: the old one is released and the new one
        // taken. It goes by employee and day together, since the second data row changes the
        // employee alone.
        QVERIFY(!TScheduleDayRegister::IsHeld(QStringLiteral("DRA"), TScheduleFixture::Day));
        QVERIFY(TScheduleDayRegister::IsHeld(employee, day));
        TTable appts;
        CloneTableSettings(appts, *FileForm->Appt);
        appts.Open();
        QVERIFY(appts.Locate("DESC", {"Checkup"}));
        QCOMPARE(appts.FieldByName("EMPLOYEE").AsString(), QStringLiteral("DRA"));
        QCOMPARE(appts.FieldByName("DATE").AsDate(), QDate(2008, 1, 15));
        QCOMPARE(appts.FieldByName("TIME").AsInteger(), 900);
        book.Close();
    }

    void apptAuditRows_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("newTime");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("newTimeText");
        // A new time is recorded just for kind 2, and there just when it differs from the old 900.
        // The created and deleted rows pass 1000 to show that it is ignored.
        QTest::newRow("changed to 1000") << 2 << 1000 << "Appointment Changed" << "10:00 AM";
        QTest::newRow("changed, same time") << 2 << 900 << "Appointment Changed" << "";
        QTest::newRow("created") << 1 << 1000 << "Appointment Created" << "";
        QTest::newRow("deleted") << 3 << 1000 << "Appointment Deleted" << "";
    }
    void apptAuditRows()
    {
        QFETCH(int, kind);
        QFETCH(int, newTime);
        QFETCH(QString, description);
        QFETCH(QString, newTimeText);
        TDayBook book;
        book.Open();
        book.AuditAppointments = true;
        book.WriteApptAudit(kind, 900, "Checkup", "P1", newTime, TScheduleFixture::Day,
                            TScheduleFixture::Day);
        TTable audit;
        CloneTableSettings(audit, *FileForm->Audit);
        audit.Open();
        audit.Last();
        QCOMPARE(audit.FieldByName("AUDIT_DESC").AsString(), description);
        QCOMPARE(audit.FieldByName("APPT_TIME").AsString(), QStringLiteral("09:00 AM"));
        QCOMPARE(audit.FieldByName("APPT_DESC").AsString(), QStringLiteral("Checkup"));
        QCOMPARE(audit.FieldByName("AUDIT_USER").AsString(), QStringLiteral("FRONT1"));
        QCOMPARE(audit.FieldByName("NEW_TIME").AsString(), newTimeText);
        // The new date is filled in together with the new time, even though the day stays the
        // same; otherwise the field is empty and compares equal to a null QDate.
        QCOMPARE(audit.FieldByName("NEW_DATE").AsDate(),
                 newTimeText.isEmpty() ? QDate() : QDate(2008, 1, 15));
    }

    void withoutTheAccessTrailNothingIsWritten()
    {
        QVERIFY(SetPracticeSecuritySwitch(true));
        // This is the signed-in user, not the employee whose day a book shows. With the security
        // switch on, FRONT2 lacks clearance 131, so the audit option below comes out false.
        CurrentEmployee = QStringLiteral("FRONT2");
        TScheduleFixture::SetDayLocks(true);
        TDayBook book;
        book.DayLockMode = TDayBook::PracticeLocksDays();
        book.AuditAppointments = HasClearance(131);
        QVERIFY(book.DayLockMode);
        QVERIFY(!book.AuditAppointments);
        TScheduleFixture::Show(book);
        // Locking and the trail are independent: the day can be held and the text stored while the
        // row's AUDIT field stays empty.
        QVERIFY(book.SetSlotText(SlotAt(book, 900, true), QStringLiteral("Checkup")));
        book.WriteAppts();
        book.ReadAppts();
        const qint64 recno = book.DaySlots[size_t(SlotAt(book, 900, false))].RecNo;
        QVERIFY(m_fx.Row(recno, {"AUDIT"})["AUDIT"].toString().isEmpty());
        const int rows = AuditRows();
        // Called directly, since the method itself has to respect the option; the row count before
        // and after must agree.
        book.WriteApptAudit(1, 900, "Checkup", "", 900, TScheduleFixture::Day,
                            TScheduleFixture::Day);
        QCOMPARE(AuditRows(), rows);
    }

    void erasedTextDeletesOrHidesTheRow()
    {
        TScheduleFixture::SetDayLocks(true);
        const qint64 plain = m_fx.AddAppt(900, 15, "Plain");
        // The nonzero PILOT_ID is the one stored difference that matters here: it makes erasing
        // keep the row instead of deleting it.
        const qint64 handheld = m_fx.AddAppt(1000, 15, "Handheld", {{"PILOT_ID", 7}});
        TDayBook book;
        book.DayLockMode = true;
        TScheduleFixture::Show(book);
        QVERIFY(book.SetSlotText(SlotAt(book, 900, false), QString()));
        QVERIFY(book.SetSlotText(SlotAt(book, 1000, false), QString()));
        book.WriteAppts();
        book.ReadAppts();
        // An empty map means that the record is gone.
        QVERIFY(m_fx.Row(plain, {"DESC"}).isEmpty());
        // The row survives with status 2, yet the day no longer shows it and offers 1000 as free
        // again.
        QCOMPARE(m_fx.Row(handheld, {"PILOT_STAT"})["PILOT_STAT"].toInt(), 2);
        QCOMPARE(SlotAt(book, 1000, false), 0);
        QVERIFY(SlotAt(book, 1000, true) > 0);
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it; without that the meta-object code would be missing when linking.
QTEST_MAIN(TstDayRules)
#include "tst_dayrules.moc"
