/*
 * Tests the day book together with what surrounds it: alarms, the timer, the month strip, the
 * clipboard, tasks, printing and the monthly view. The book reads its time from a clock the tests
 * set, and its own timer is kept stopped, so a test moves time with SetNow and then calls the tick
 * itself. Book opens the form on a day and employee, Row finds a slot by its time, and commands
 * then act on the current slot. Outcomes are checked in the stored tables and the audit rows as
 * well as in the form. One test needs a second process, which main provides when started with a
 * special argument.
 */
#include "groupfixture.h"

#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/fileform.h"
#include "framework/dialogseam.h"
#include "framework/localisedform.h"
#include "framework/messagerecorder.h"
#include "reports/customprintform.h"
#include "reports/customprintrun.h"
#include "reports/reportform.h"
#include "reports/customreportform.h"
#include "schedule/apptmonthform.h"
#include "schedule/apptweekform.h"
#include "schedule/bookalarms.h"
#include "schedule/bookclock.h"
#include "schedule/dayprint.h"
#include "schedule/dayregister.h"
#include "schedule/groupapptform.h"
#include "schedule/monthcalendar.h"
#include "schedule/monthview.h"
#include "schedule/scheduleform.h"
#include "schedule/scheduleforms.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPdfWriter>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <iostream>

// The day book's companions: alarms and the timer, the month strip, the clipboard, the day
// print, the task pane, the monthly view and the day view's commands.

namespace {

// The last audit row of the description's fields.
QVariantMap LastAudit(const QString &description, const QStringList &fields)
{
    // Goes through the whole audit table and lets each match overwrite the one before, so the last
    // match in cursor order remains. Without a match the map is empty, and a compare against a
    // value then fails.
    TTable audit;
    CloneTableSettings(audit, *FileForm->Audit);
    audit.Open();
    QVariantMap values;
    for (audit.First(); !audit.Eof(); audit.Next())
        if (audit.FieldByName("AUDIT_DESC").AsString() == description)
            for (const QString &field : fields)
                values.insert(field, audit.FieldByName(field).Value());
    return values;
}

// The stored appointments whose description is desc, as record numbers.
QList<qint64> ApptsNamed(const QString &desc)
{
    // Uses a cursor of its own, so the book's position and any edit in progress are left alone.
    // The record numbers come back in cursor order.
    TTable appt;
    CloneTableSettings(appt, *FileForm->Appt);
    appt.Open();
    QList<qint64> found;
    for (appt.First(); !appt.Eof(); appt.Next())
        if (appt.FieldByName("DESC").AsString() == desc)
            found << appt.RecNo();
    return found;
}

// Builds an occupied slot with its alarm switched on. The time is written as hours times 100 plus
// minutes, so 1330 is half past one. The unit decides how the lead is read: 0 and 1 are minutes, 2
// is hours, and 3 is days.
TDaySlot AlarmSlot(int time, int lead, int unit, const QString &desc = QStringLiteral("Checkup"))
{
    TDaySlot slot;
    slot.Time = quint16(time);
    slot.Desc = desc;
    slot.Alarm = true;
    slot.AlarmLead = quint16(lead);
    slot.AlarmUnit = quint16(unit);
    return slot;
}

int Ymd(const QDate &date)
{
    return DateToYMD(date);
}

} // namespace

class TstDayCompanions : public QObject
{
    Q_OBJECT

    TGroupFixture m_fx;
    // The book clock's lambda reads this member at each call, so changing it is enough to move the
    // book's time.
    QDateTime m_now;

    // Opens the day book ready for a test. The timer is stopped before the set-up and once more
    // after it, because a tick of its own could re-read the day or ring an alarm between two steps
    // of a test. Tests that need a running timer start it themselves.
    TScheduleForm *Book(int day, const QString &employee = QStringLiteral("DRA"))
    {
        EnsureRegisteredForm(4);
        ScheduleForm->Timer1->stop();
        ScheduleForm->CurrentEmployee = employee;
        ScheduleForm->CurrentDate = day;
        ScheduleForm->FormSetup();
        ScheduleForm->Timer1->stop();
        return ScheduleForm;
    }

    // The book's clock and the fixture's clock have to move together, or the two would disagree
    // about what day it is.
    void SetNow(const QDateTime &now)
    {
        m_now = now;
        m_fx.Now = now;
    }

private slots:
    void init()
    {
        if (!m_fx.Start())
            QSKIP(qPrintable(m_fx.Practice->Unavailable()));
        // The clock is put in place before a test opens a form, so the set-up already runs at the
        // fixed time, Tuesday 5 March 2024 at 9:30.
        RegisterScheduleForms();
        SetBookClock([this] { return m_now; });
        SetNow(QDateTime(QDate(2024, 3, 5), QTime(9, 30)));
    }
    // The clock lambda holds this, so it is dropped first. The task and book tables are closed
    // before their form is deleted, and the form goes before the practice stops. Day locks are a
    // static setting and would otherwise carry over into the next test.
    void cleanup()
    {
        SetBookClock({});
        if (ApptMonthForm)
            delete ApptMonthForm;
        if (ScheduleForm) {
            ScheduleForm->Tasks.Close();
            ScheduleForm->Book.Close();
            delete ScheduleForm;
        }
        TScheduleFixture::SetDayLocks(false);
        m_fx.Stop();
    }

    // -----------------------------------------------------------------------
    // Alarms

    void alarmRules_data()
    {
        QTest::addColumn<int>("time");
        QTest::addColumn<int>("lead");
        QTest::addColumn<int>("unit");
        // Three moments are given for each case: when the list is built, the last minute without a
        // ring, and the first minute with one. For 10:00 with a lead of 15 minutes these are 9:30,
        // 9:44 and 9:45.
        QTest::addColumn<QTime>("built");
        QTest::addColumn<QTime>("silent");
        QTest::addColumn<QTime>("rings");
        QTest::newRow("15 minutes") << 1000 << 15 << 1 << QTime(9, 30) << QTime(9, 44) << QTime(9, 45);
        QTest::newRow("unit 0 counts as minutes") << 1000 << 15 << 0 << QTime(9, 30) << QTime(9, 44)
                                                  << QTime(9, 45);
        // Unit 2 counts hours: 10:00 less one hour rings at 9:00. The list is built at 8:30
        // because at 9:30 the moment would already have passed.
        QTest::newRow("one hour") << 1000 << 1 << 2 << QTime(8, 30) << QTime(8, 59) << QTime(9, 0);
        // With unit 3 the lead of 3 is not subtracted at all, and the alarm rings at the
        // appointment itself, 10:00.
        QTest::newRow("days ignore the lead") << 1000 << 3 << 3 << QTime(9, 30) << QTime(9, 59)
                                              << QTime(10, 0);
        QTest::newRow("afternoon") << 1330 << 10 << 1 << QTime(9, 30) << QTime(13, 19)
                                   << QTime(13, 20);
    }
    // Slots are counted from 1, so the vector has an unused element 0 and the count passed is 1.
    // The last step fixes the boundary: a list built at exactly the ringing moment leaves the
    // alarm out, so a rebuild right after a ring does not bring it back.
    void alarmRules()
    {
        QFETCH(int, time);
        QFETCH(int, lead);
        QFETCH(int, unit);
        QFETCH(QTime, built);
        QFETCH(QTime, silent);
        QFETCH(QTime, rings);
        std::vector<TDaySlot> daySlots(2);
        daySlots[1] = AlarmSlot(time, lead, unit);
        TBookAlarms alarms;
        alarms.LoadAlarms(daySlots, 1, built);
        QCOMPARE(alarms.AlarmCount, 1);
        QVERIFY(alarms.DueAlarms(silent).empty());
        QCOMPARE(int(alarms.DueAlarms(rings).size()), 1);
        // Built again after it rang, the list drops it.
        alarms.LoadAlarms(daySlots, 1, rings);
        QCOMPARE(alarms.AlarmCount, 0);
    }

    // Two reasons keep an alarm off the list. At 9:50 the first one's moment, 9:45, has passed.
    // The second belongs to 0:10 less 15 minutes, which is 23:55 of the day before, so even a list
    // built at midnight leaves it out.
    void alarmsNotListed()
    {
        std::vector<TDaySlot> daySlots(3);
        daySlots[1] = AlarmSlot(1000, 15, 1);
        // Its moment lies before midnight.
        daySlots[2] = AlarmSlot(10, 15, 1);
        TBookAlarms alarms;
        alarms.LoadAlarms(daySlots, 2, QTime(9, 50));
        QCOMPARE(alarms.AlarmCount, 0);
        alarms.LoadAlarms(daySlots, 2, QTime(0, 0));
        QCOMPARE(alarms.AlarmCount, 1);
        QCOMPARE(alarms.AlarmList[0].Time, quint16(1000));
        // The message shows the time in twelve-hour form without am or pm, and the third value, 0
        // or 15, does not appear in it.
        QCOMPARE(TBookAlarms::AlarmText({1330, QStringLiteral("Lunch meeting"), 0}),
                 QStringLiteral("Appointment: 1:30\nLunch meeting"));
        QCOMPARE(TBookAlarms::AlarmText({1000, QStringLiteral("Checkup"), 15}),
                 QStringLiteral("Appointment: 10:00\nCheckup"));
    }

    // The book shows 6 March while the clock stands on the 5th. The list has to come from today's
    // stored appointments and not from the slots on show, so it holds two alarms and tomorrow's is
    // missing. 10:00 less 15 minutes and 10:05 less 20 both give 9:45.
    void alarmsRingForTodayWhateverDayIsShown()
    {
        m_fx.AddAppt(1000, 15, QStringLiteral("Today's checkup"),
                     {{"DATE", QDate(2024, 3, 5)}, {"ALARM", true}, {"ALARM_LEAD", 15},
                      {"ALARM_UNIT", 1}});
        m_fx.AddAppt(1005, 15, QStringLiteral("Also today"),
                     {{"DATE", QDate(2024, 3, 5)}, {"ALARM", true}, {"ALARM_LEAD", 20},
                      {"ALARM_UNIT", 1}});
        m_fx.AddAppt(1000, 15, QStringLiteral("Tomorrow's checkup"),
                     {{"DATE", QDate(2024, 3, 6)}, {"ALARM", true}, {"ALARM_LEAD", 15},
                      {"ALARM_UNIT", 1}});
        TScheduleForm *book = Book(20240306);
        book->LoadAlarms();
        QCOMPARE(book->Alarms.AlarmCount, 2);
        TMessageRecorder messages;
        SetNow(QDateTime(QDate(2024, 3, 5), QTime(9, 44)));
        book->CheckAlarms();
        QCOMPARE(messages.Count(), 0);
        // Both due in the same second: two messages, one after the other.
        SetNow(QDateTime(QDate(2024, 3, 5), QTime(9, 45)));
        book->CheckAlarms();
        QCOMPARE(messages.Count(), 2);
        QCOMPARE(messages.Messages()[0].text, QStringLiteral("Appointment: 10:00\nToday's checkup"));
        QCOMPARE(messages.Messages()[1].text, QStringLiteral("Appointment: 10:05\nAlso today"));
        // An alarm that has rung leaves the list, which is why the check at 10:00 adds no third
        // message.
        QCOMPARE(book->Alarms.AlarmCount, 0);
        SetNow(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
        book->CheckAlarms();
        QCOMPARE(messages.Count(), 2);
    }

    // -----------------------------------------------------------------------
    // The timer

    void newDayAndReload()
    {
        // The form is opened here without Book, because StoredDate has to be set before FormSetup
        // runs.
        SetNow(QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59)));
        EnsureRegisteredForm(4);
        TScheduleForm *book = ScheduleForm;
        book->Timer1->stop();
        book->CurrentEmployee = QStringLiteral("DRA");
        book->StoredDate = 20240305;
        book->CurrentDate = 20240305;
        book->FormSetup();
        book->Timer1->stop();
        // Answered by hand, so the tick does its work whether or not the window has the focus.
        book->IsActive = [] { return true; };
        book->Timer1Timer();
        QCOMPARE(book->CurrentDate, 20240305);
        SetNow(QDateTime(QDate(2024, 3, 6), QTime(0, 0, 0)));
        // The first tick that sees a new date moves the book and its month strip along. For the
        // following night the test sets no date by hand, so the tick itself has to keep track of
        // the day it last saw.
        book->Timer1Timer();
        QCOMPARE(book->CurrentDate, 20240306);
        QCOMPARE(book->MonthStrip->CurrentDate(), QDate(2024, 3, 6));
        // The next night moves it again, though the last move was in the hour after midnight.
        SetNow(QDateTime(QDate(2024, 3, 6), QTime(23, 59, 59)));
        book->Timer1Timer();
        SetNow(QDateTime(QDate(2024, 3, 7), QTime(0, 0, 0)));
        book->Timer1Timer();
        QCOMPARE(book->CurrentDate, 20240307);

        // Another station's appointment shows at the next tick on a multiple of ten seconds
        // (the book was last re-read on the one before).
        SetNow(QDateTime(QDate(2024, 3, 7), QTime(9, 0, 0)));
        book->Timer1Timer();
        m_fx.AddAppt(900, 15, QStringLiteral("From another station"),
                     {{"DATE", QDate(2024, 3, 7)}});
        // Looks at the slots in memory and not at the table, since the question is whether the
        // book has re-read the day.
        auto shown = [book] {
            for (int i = 1; i <= book->Book.SlotCount; ++i)
                if (book->Book.DaySlots[size_t(i)].Desc == u"From another station")
                    return true;
            return false;
        };
        // Five seconds past is not a multiple of ten: the appointment is already stored, but the
        // book does not show it yet.
        SetNow(QDateTime(QDate(2024, 3, 7), QTime(9, 0, 5)));
        book->Timer1Timer();
        QVERIFY(!shown());
        SetNow(QDateTime(QDate(2024, 3, 7), QTime(9, 0, 10)));
        book->Timer1Timer();
        QVERIFY(shown());
    }

    // In lock mode the book holds its day and must not re-read it on the ten-second tick, or
    // changes still waiting in its slots would be replaced. The fixture writes to the table
    // directly, past the lock, to give such a re-read something to find.
    void noReloadInDayLockMode()
    {
        TScheduleFixture::SetDayLocks(true);
        SetNow(QDateTime(QDate(2024, 3, 7), QTime(9, 0, 5)));
        TScheduleForm *book = Book(20240307);
        book->IsActive = [] { return true; };
        QVERIFY(book->Book.DayHeld());
        m_fx.AddAppt(900, 15, QStringLiteral("Not reloaded"), {{"DATE", QDate(2024, 3, 7)}});
        SetNow(QDateTime(QDate(2024, 3, 7), QTime(9, 0, 10)));
        book->Timer1Timer();
        for (int i = 1; i <= book->Book.SlotCount; ++i)
            QVERIFY(book->Book.DaySlots[size_t(i)].Desc != u"Not reloaded");
        QVERIFY(book->Book.DayHeld());

        // Past midnight the book gives the old day up and holds the new one, so the grid
        // never takes typing without the lock.
        book->StoredDate = 20240307;
        SetNow(QDateTime(QDate(2024, 3, 8), QTime(0, 0, 1)));
        book->Timer1Timer();
        QCOMPARE(book->CurrentDate, 20240308);
        QVERIFY(book->Book.DayHeld());
        // The register has to agree with the book: the new day is held and the old one released,
        // so another station can take 7 March again.
        QVERIFY(TScheduleDayRegister::IsHeld(QStringLiteral("DRA"), 20240308));
        QVERIFY(!TScheduleDayRegister::IsHeld(QStringLiteral("DRA"), 20240307));
        QVERIFY(book->DrawGrid1->item(0, 1)->flags() & Qt::ItemIsEditable);

        // Text typed just before midnight is written to its own day, not lost.
        book->show();
        book->StoredDate = 20240308;
        book->DrawGrid1->setFocus();
        // Row counts slots from 1 and the grid counts its rows from 0, hence the row - 1 below.
        const int row = Row(book, 1100, true);
        book->DrawGrid1->setCurrentCell(row - 1, 1);
        book->DrawGrid1->editItem(book->DrawGrid1->item(row - 1, 1));
        // The line edit exists only while the cell is being edited. Its text has not reached the
        // slot yet, so the midnight tick has to take it over before it changes the date.
        auto *editor = book->DrawGrid1->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("Late entry"));
        SetNow(QDateTime(QDate(2024, 3, 9), QTime(0, 0, 1)));
        book->Timer1Timer();
        QCOMPARE(book->CurrentDate, 20240309);
        const QList<qint64> typed = ApptsNamed(QStringLiteral("Late entry"));
        QCOMPARE(typed.size(), 1);
        // The entry was typed while 8 March was on show, so it must carry that date although the
        // book already stands on the 9th.
        QCOMPARE(m_fx.Row(typed[0], {"DATE"})["DATE"].toDate(), QDate(2024, 3, 8));
    }

    // -----------------------------------------------------------------------
    // The month strip

    void monthStrip()
    {
        // February 2015 starts on a Sunday and has 28 days, so it fills rows 1 to 4 exactly. The
        // strip still has six rows, and the last two run on into March: row 5, column 0 is
        // position 29 and shows 1, and the final cell shows 14.
        const TMonthCalendar::TMonthDays february = TMonthCalendar::MonthDays(QDate(2015, 2, 1));
        for (int r = 1; r <= 6; ++r) {
            for (int c = 0; c < 7; ++c) {
                const int number = february[size_t(r - 1)][size_t(c)];
                const int position = (r - 1) * 7 + c + 1;
                QCOMPARE(number, r <= 4 ? position : position - 28);
                QCOMPARE(TMonthCalendar::IsNeighbourDay(number, r, c), r >= 5);
            }
        }
        // April 2015 starts on a Wednesday, so its first row opens with 29, 30 and 31 March. The
        // number alone does not tell the month: 30 in row 1 belongs to March. That is why
        // IsNeighbourDay needs the row too, which counts from 1 while the column counts from 0.
        const TMonthCalendar::TMonthDays april = TMonthCalendar::MonthDays(QDate(2015, 4, 1));
        QCOMPARE(april[0][0], 29);
        QCOMPARE(april[0][2], 31);
        QVERIFY(TMonthCalendar::IsNeighbourDay(30, 1, 1));
        QVERIFY(!TMonthCalendar::IsNeighbourDay(1, 1, 3));
        // Row 1, column 1 is Monday 30 March, a day of the month before the one shown. The day of
        // the date passed in, the 10th, has no influence.
        QCOMPARE(TMonthCalendar::CellDate(QDate(2015, 4, 10), 1, 1), QDate(2015, 3, 30));
        QCOMPARE(TMonthCalendar::KeyMove(QDate(2015, 2, 3), Qt::Key_Up), QDate(2015, 1, 27));
        QCOMPARE(TMonthCalendar::KeyMove(QDate(2024, 3, 31), Qt::Key_Down), QDate(2024, 4, 7));
        // The last cell of row 6 of August 2015 is 12 September; Right goes on to the 13th,
        // and from the month's own last cell to the first of the next month.
        QCOMPARE(TMonthCalendar::KeyMove(QDate(2015, 1, 31), Qt::Key_Right), QDate(2015, 2, 1));
        // A step by month or year that lands on a missing day falls back to the last day of that
        // month: 31 March gives 29 February in 2024 and 28 February in 2015. 29 February 2008
        // gives 28 February 2009.
        QCOMPARE(TMonthCalendar::SpinMonth(QDate(2024, 3, 31), -1), QDate(2024, 2, 29));
        QCOMPARE(TMonthCalendar::SpinMonth(QDate(2015, 3, 31), -1), QDate(2015, 2, 28));
        QCOMPARE(TMonthCalendar::SpinYear(QDate(2008, 2, 29), 1), QDate(2009, 2, 28));

        // The book follows a click on the strip and its month steps.
        TScheduleForm *book = Book(20150410);
        book->MonthStrip->StringGrid1MouseUp(1, 1);
        QCOMPARE(book->CurrentDate, 20150330);
        QCOMPARE(book->MonthStrip->Edit1->text(), QStringLiteral("March"));
        // The date is set directly here, without a re-read, because the month step works from
        // CurrentDate. The strip's boxes then have to show the month and year the step arrived at.
        book->CurrentDate = 20240331;
        book->SpinButtonMonthDownClick();
        QCOMPARE(book->CurrentDate, 20240229);
        QCOMPARE(book->MonthStrip->Edit1->text(), QStringLiteral("February"));
        QCOMPARE(book->MonthStrip->Edit2->text(), QStringLiteral("2024"));
        book->MenuTodayClick();
        QCOMPARE(book->CurrentDate, Ymd(Today()));
    }

    // -----------------------------------------------------------------------
    // The clipboard

    void cutAndPasteOnAnotherDay()
    {
        // A cut removes the row at once but writes no audit row yet, because it is still open
        // whether the appointment is being moved or deleted. The paste settles that as one
        // "Appointment Changed" row with the new date and time, and closing the book afterwards
        // has nothing left to record.
        const qint64 recno = m_fx.AddAppt(900, 30, QStringLiteral("Checkup"),
                                          {{"DATE", QDate(2024, 3, 5)}, {"PATIENT", "P1"}});
        TScheduleForm *book = Book(20240305);
        book->SetCurrentSlot(Row(book, 900, false));
        TMessageRecorder messages;
        book->SpeedButtonCutClick();
        QCOMPARE(messages.Count(), 0);
        QVERIFY(book->Clip.ClipboardFull);
        QVERIFY(book->Clip.CutPending);
        // An empty map means that the record is gone from the table, so the cut did not wait for
        // the paste.
        QVERIFY(m_fx.Row(recno, {"DESC"}).isEmpty());
        QCOMPARE(AuditRows(QStringLiteral("Appointment Deleted")), 0);

        // Setting CurrentDate does not load anything by itself; ReadAppts brings in the slots of
        // the new day.
        book->CurrentDate = 20240307;
        book->ReadAppts();
        book->SetCurrentSlot(Row(book, 1400, true));
        book->SpeedButtonPasteClick();
        QCOMPARE(messages.Count(), 0);
        const QList<qint64> pasted = ApptsNamed(QStringLiteral("Checkup"));
        QCOMPARE(pasted.size(), 1);
        const QVariantMap row = m_fx.Row(pasted[0], {"DATE", "TIME", "EMPLOYEE", "LENGTH"});
        // The day and time come from the target slot, while the length of 30 minutes travels with
        // the clipboard.
        QCOMPARE(row["DATE"].toDate(), QDate(2024, 3, 7));
        QCOMPARE(row["TIME"].toInt(), 1400);
        QCOMPARE(row["LENGTH"].toInt(), 30);
        QCOMPARE(AuditRows(QStringLiteral("Appointment Changed")), 1);
        const QVariantMap audit =
            LastAudit(QStringLiteral("Appointment Changed"), {"NEW_DATE", "NEW_TIME", "APPT_DESC"});
        QCOMPARE(audit["NEW_DATE"].toDate(), QDate(2024, 3, 7));
        QCOMPARE(audit["NEW_TIME"].toString(), QStringLiteral("02:00 PM"));
        // The clipboard stays full: a second paste gives a second row; closing writes nothing.
        book->SetCurrentSlot(Row(book, 1500, true));
        book->SpeedButtonPasteClick();
        QCOMPARE(ApptsNamed(QStringLiteral("Checkup")).size(), 2);
        book->close();
        QCOMPARE(AuditRows(QStringLiteral("Appointment Deleted")), 0);
    }

    // The other end of a cut: with no paste, closing the book writes the "Appointment Deleted" row
    // that was held back. The appointment's record is gone by then, so the time, text, patient and
    // date have to come from what the cut kept.
    void cutThenClose()
    {
        m_fx.AddAppt(900, 15, QStringLiteral("Cut away"),
                     {{"DATE", QDate(2024, 3, 5)}, {"PATIENT", "P9"}});
        TScheduleForm *book = Book(20240305);
        book->SetCurrentSlot(Row(book, 900, false));
        book->SpeedButtonCutClick();
        QCOMPARE(AuditRows(QStringLiteral("Appointment Deleted")), 0);
        book->close();
        QCOMPARE(AuditRows(QStringLiteral("Appointment Deleted")), 1);
        const QVariantMap audit = LastAudit(QStringLiteral("Appointment Deleted"),
                                            {"APPT_TIME", "APPT_DESC", "PATIENT", "APPT_DATE"});
        QCOMPARE(audit["APPT_TIME"].toString(), QStringLiteral("09:00 AM"));
        QCOMPARE(audit["APPT_DESC"].toString(), QStringLiteral("Cut away"));
        QCOMPARE(audit["PATIENT"].toString(), QStringLiteral("P9"));
        QCOMPARE(audit["APPT_DATE"].toDate(), QDate(2024, 3, 5));
    }

    // A paste posts twice, and the two posts have to succeed or fail together. After a failure
    // there is neither an appointment nor an audit row, and the clipboard still counts as a
    // pending cut. The user can therefore try again, and the appointment that was cut is not lost.
    void failedPasteKeepsTheCut()
    {
        m_fx.AddAppt(900, 30, QStringLiteral("Moved"),
                     {{"DATE", QDate(2024, 3, 5)}, {"PATIENT", "P1"}});
        TScheduleForm *book = Book(20240305);
        book->SetCurrentSlot(Row(book, 900, false));
        book->SpeedButtonCutClick();
        QVERIFY(ApptsNamed(QStringLiteral("Moved")).isEmpty());
        // The second of the paste's two posts fails: the first goes back with it.
        TTable &appt = book->Book.TableAppt;
        const auto rules = appt.BeforePost;
        // The wrapper keeps the table's own rules working and fails only in the Edit state. The
        // first post adds the row and passes; the second changes that row and throws. The table is
        // the book's own, so the handler takes effect inside the paste.
        appt.BeforePost = [rules](TTable &table) {
            if (rules)
                rules(table);
            if (table.State() == TDataSetState::Edit)
                throw EDatabaseError(QStringLiteral("Disk full"));
        };
        book->SetCurrentSlot(Row(book, 1400, true));
        TMessageRecorder messages;
        book->SpeedButtonPasteClick();
        QCOMPARE(messages.Last().text, QStringLiteral("Disk full"));
        QVERIFY(ApptsNamed(QStringLiteral("Moved")).isEmpty());
        QCOMPARE(AuditRows(QStringLiteral("Appointment Changed")), 0);
        QVERIFY(book->Clip.ClipboardFull);
        QVERIFY(book->Clip.CutPending);
        // The original handler is put back before the second try, which then goes through and
        // clears CutPending.
        appt.BeforePost = rules;
        book->SpeedButtonPasteClick();
        const QList<qint64> pasted = ApptsNamed(QStringLiteral("Moved"));
        QCOMPARE(pasted.size(), 1);
        QCOMPARE(m_fx.Row(pasted[0], {"TIME"})["TIME"].toInt(), 1400);
        QVERIFY(!book->Clip.CutPending);
    }

    // Cutting an occurrence of a repeating appointment asks a question first, and Cancel must
    // leave the series as it was. The clipboard is filled all the same, but CutPending must not
    // stay set, or closing the book would record a deletion that never took place.
    void cutDeclinedOwesNoDeletedRow()
    {
        const qint64 master = m_fx.AddAppt(800, 15, QStringLiteral("Daily huddle"),
                                           {{"DATE", QDate(2024, 3, 1)}, {"REPEAT", 1},
                                            {"FREQUENCY", 1}});
        TScheduleForm *book = Book(20240305);
        book->SetCurrentSlot(Row(book, 800, false));
        TMessageRecorder messages;
        messages.Answer(mrCancel);
        book->SpeedButtonCutClick();
        QCOMPARE(m_fx.Row(master, {"DESC"})["DESC"].toString(), QStringLiteral("Daily huddle"));
        // What stays is a copy: it still pastes, and closing owes no deleted row.
        QVERIFY(book->Clip.ClipboardFull);
        QVERIFY(!book->Clip.CutPending);
        book->close();
        QCOMPARE(AuditRows(QStringLiteral("Appointment Deleted")), 0);
    }

    void copyAcrossProvidersWithCoPay()
    {
        // The co-pay note is written as a currency amount, so the default locale is fixed to get
        // "$15.00" on any machine. It goes back to the C locale at the end.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_fx.Add(*FileForm->Patient, {{"CODE", "P1"}, {"FIRSTNAME", "Jane"}, {"LASTNAME", "Doe"},
                                      {"CLIENT", "G1"}, {"CLIENTTYPE", "P"}, {"COPAY", 15}});
        m_fx.AddAppt(900, 15, QStringLiteral("Jane Doe"),
                     {{"DATE", QDate(2024, 3, 5)}, {"PATIENT", "P1"},
                      {"RESOURCES", "DRA,ROOM1,"}});
        TScheduleForm *book = Book(20240305);
        book->SetCurrentSlot(Row(book, 900, false));
        book->SpeedButtonCopyClick();
        // A new code in CurrentEmployee is followed by SetEmployee, for the provider's own
        // settings, and then by ReadAppts, for the provider's day. Row searches the slots these
        // two calls leave behind.
        book->CurrentEmployee = QStringLiteral("DRB");
        book->SetEmployee();
        book->ReadAppts();
        book->SetCurrentSlot(Row(book, 1000, true));
        book->SpeedButtonPasteClick();
        QList<qint64> rows = ApptsNamed(QStringLiteral("Jane Doe"));
        QCOMPARE(rows.size(), 2);
        // The last row in cursor order is the pasted one, since the original stands at 900 and the
        // copy at 1000.
        const QVariantMap pasted =
            m_fx.Row(rows.last(), {"EMPLOYEE", "RESOURCES", "NOTES", "CLIENT", "TIME"});
        QCOMPARE(pasted["EMPLOYEE"].toString(), QStringLiteral("DRB"));
        // Only the copied provider's code is replaced; ROOM1 stays. The note and the client G1
        // were not in the copied appointment: both come from the patient's record.
        QCOMPARE(pasted["RESOURCES"].toString(), QStringLiteral("DRB,ROOM1,"));
        QCOMPARE(pasted["NOTES"].toString(), QStringLiteral("Co-pay of $15.00"));
        QCOMPARE(pasted["CLIENT"].toString(), QStringLiteral("G1"));
        QCOMPARE(pasted["TIME"].toInt(), 1000);
        QLocale::setDefault(QLocale::c());
    }

    void pasteRefusals()
    {
        // A template blocks 1000 to 1030.
        m_fx.AddAppt(1000, 30, QStringLiteral("^"),
                     {{"DATE", QDate(2024, 3, 5)}, {"REPEAT", 1}, {"FREQUENCY", 1},
                      {"BLOCK", "T"}, {"END_DATE", QDate(2024, 3, 5)}});
        // The end date of the template above equals its start date, so the daily repeat blocks
        // this one day only.
        m_fx.AddAppt(900, 15, QStringLiteral("Copied"), {{"DATE", QDate(2024, 3, 5)}});
        TScheduleForm *book = Book(20240305);
        book->SetCurrentSlot(Row(book, 900, false));
        book->SpeedButtonCopyClick();
        int blocked = 0;
        // The loop does not stop at the first match, so it ends on the last blocked slot. A result
        // of 0 would mean that the template was not applied, which is ruled out before the paste.
        for (int i = 1; i <= book->Book.SlotCount; ++i)
            if (book->Book.DaySlots[size_t(i)].Block)
                blocked = i;
        QVERIFY(blocked > 0);
        book->SetCurrentSlot(blocked);
        TMessageRecorder messages;
        book->SpeedButtonPasteClick();
        QCOMPARE(messages.Last().text, QStringLiteral("This time has been blocked."));
        // One row is the copied original, so the refusal came before anything was stored.
        QCOMPARE(ApptsNamed(QStringLiteral("Copied")).size(), 1);
    }

    // The lock row for 5 March is held from outside, while the 6th is free. Copying on the 6th
    // works. On the 5th the book can show the day but not hold it, so paste and cut are both
    // refused with the same message and the table stays as it was.
    void dayHeldByAnotherStation()
    {
        TScheduleFixture::SetDayLocks(true);
        const qint64 guarded = m_fx.AddAppt(900, 15, QStringLiteral("Guarded"),
                                            {{"DATE", QDate(2024, 3, 5)}});
        m_fx.AddAppt(900, 15, QStringLiteral("Copied"), {{"DATE", QDate(2024, 3, 6)}});
        auto other = m_fx.Hold(*FileForm->ScheduleLock, m_fx.LockRow("DRA", 20240305));
        QVERIFY(other);
        TScheduleForm *book = Book(20240306);
        QVERIFY(book->Book.DayHeld());
        book->SetCurrentSlot(Row(book, 900, false));
        book->SpeedButtonCopyClick();
        QVERIFY(book->Clip.ClipboardFull);

        book->CurrentDate = 20240305;
        // Reading the new day also tries to take its lock. The failure is not an error here; it
        // only leaves DayHeld false, and the commands look at that.
        book->ReadAppts();
        QVERIFY(!book->Book.DayHeld());
        TMessageRecorder messages;
        book->SetCurrentSlot(Row(book, 1000, true));
        book->SpeedButtonPasteClick();
        QCOMPARE(messages.Last().text,
                 QStringLiteral("This appointment day is in use on another workstation."));
        QCOMPARE(ApptsNamed(QStringLiteral("Copied")).size(), 1);
        book->SetCurrentSlot(Row(book, 900, false));
        book->SpeedButtonCutClick();
        QCOMPARE(messages.Last().text,
                 QStringLiteral("This appointment day is in use on another workstation."));
        QCOMPARE(m_fx.Row(guarded, {"DESC"})["DESC"].toString(), QStringLiteral("Guarded"));
        // A refused cut leaves no trace in the audit either.
        QCOMPARE(AuditRows(QStringLiteral("Appointment Deleted")), 0);
        // The holder is stopped before cleanup, so nothing keeps the lock table in use when the
        // practice is closed.
        QVERIFY(m_fx.Practice->Engine().StopChild(*other));
    }

    void patientFileAppointmentAndHandOver()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_fx.Add(*FileForm->Patient, {{"CODE", "P2"}, {"FIRSTNAME", "Mary"}, {"MIDDLE", "A"},
                                      {"LASTNAME", "Lee"}, {"PROVIDER", "DRB"}, {"COPAY", 15}});
        // The book opens on the patient's provider only when it schedules that provider.
        m_fx.Add(*FileForm->Employee, {{"EMPLOYEE", "DRB"}, {"LASTNAME", "DRB"}, {"SCHEDULE", true},
                                       {"APPT_LEN", 15}, {"FIRST_APPT", 800}, {"LAST_APPT", 1700},
                                       {"ADMIN", PaddedAdmin(QString())}});
        // The book is opened on DRA first, so that the command has to switch the employee and not
        // merely open the form on the right one.
        Book(20240305);
        TScheduleForm::NewAppointmentForPatient(QStringLiteral("P2"));
        TScheduleForm *book = ScheduleForm;
        QCOMPARE(book->CurrentEmployee, QStringLiteral("DRB"));
        // The command puts the patient on the clipboard as if an appointment had been copied; the
        // user then picks a slot and pastes. The description is made up of first name, middle
        // initial and last name.
        QVERIFY(book->Clip.ClipboardFull);
        QVERIFY(book->Clip.PatientFileAppt);
        QCOMPARE(book->Clip.ClipSlot.Desc, QStringLiteral("Mary A Lee"));
        QCOMPARE(book->Clip.ClipSlot.Patient, QStringLiteral("P2"));
        // The command sets the form up by itself, outside Book, so the timer has to be stopped
        // again here.
        book->Timer1->stop();
        book->SetCurrentSlot(Row(book, 1100, true));
        book->SpeedButtonPasteClick();
        const QList<qint64> rows = ApptsNamed(QStringLiteral("Mary A Lee"));
        QCOMPARE(rows.size(), 1);
        const QVariantMap row = m_fx.Row(rows[0], {"EMPLOYEE", "NOTES", "PATIENT", "TIME"});
        QCOMPARE(row["EMPLOYEE"].toString(), QStringLiteral("DRB"));
        QCOMPARE(row["PATIENT"].toString(), QStringLiteral("P2"));
        QCOMPARE(row["TIME"].toInt(), 1100);
        // No co-pay note after the patient file's command.
        QCOMPARE(row["NOTES"].toString(), QString());
        QLocale::setDefault(QLocale::c());

        // "&Week" hands the clipboard over.
        book->MenuWeekClick();
        QVERIFY(ApptWeekForm);
        QVERIFY(ApptWeekForm->ClipboardFull);
        QCOMPARE(ApptWeekForm->Clipboard.Desc, QStringLiteral("Mary A Lee"));
        QCOMPARE(ApptWeekForm->Clipboard.Patient, QStringLiteral("P2"));
        QCOMPARE(ApptWeekForm->CurrentDate, 20240305);
        ApptWeekForm->close();
    }

    // In lock mode, changes to the slots wait in memory until the day is written. Pasting as a
    // task must therefore not touch the current slot: after a write and a re-read there is still
    // one appointment, and no "Appointment Created" row has appeared.
    void taskPasteAddsOnlyATask()
    {
        TScheduleFixture::SetDayLocks(true);
        m_fx.AddAppt(900, 15, QStringLiteral("Call back"), {{"DATE", QDate(2024, 3, 5)}});
        TScheduleForm *book = Book(20240305);
        QVERIFY(book->Book.DayHeld());
        book->SetCurrentSlot(Row(book, 900, false));
        book->SpeedButtonCopyClick();
        book->PasteTask1Click();
        // The new task takes its employee and date from the book and not from the clipboard.
        TTable tasks;
        CloneTableSettings(tasks, *FileForm->Task);
        tasks.Open();
        QVERIFY(tasks.Locate("TASK", {"Call back"}));
        QCOMPARE(tasks.FieldByName("EMPLOYEE").AsString(), QStringLiteral("DRA"));
        QCOMPARE(tasks.FieldByName("DATE").AsDate(), QDate(2024, 3, 5));
        // Moves the focus out of the grid before the day is written, so that anything the paste
        // might have left in a slot would now reach the table and be counted.
        book->EditEmployee->setFocus();
        book->WriteAppts();
        book->ReadAppts();
        QCOMPARE(ApptsNamed(QStringLiteral("Call back")).size(), 1);
        QCOMPARE(AuditRows(QStringLiteral("Appointment Created")), 0);
    }

    // -----------------------------------------------------------------------
    // Printing the day

    void dayPrintWorkTable()
    {
        m_fx.AddAppt(900, 90, QStringLiteral("Long visit"),
                     {{"DATE", QDate(2024, 3, 5)}, {"NOTES", "Bring films"}});
        m_fx.AddAppt(1100, 15, QStringLiteral("Gone"), {{"DATE", QDate(2024, 3, 5)}, {"STATUS", 5}});
        TScheduleForm *book = Book(20240305);
        // Noon reads 12:00 pm, but the hour after midnight keeps its 0, so 30 gives "0:30 am". A
        // length is in minutes and is shown as hours and minutes: 90 gives "1:30", and 0 gives an
        // empty text.
        QCOMPARE(DayPrint::TimeText(1200), QStringLiteral("12:00 pm"));
        QCOMPARE(DayPrint::TimeText(30), QStringLiteral("0:30 am"));
        QCOMPARE(DayPrint::TimeText(1330), QStringLiteral("1:30 pm"));
        QCOMPARE(DayPrint::LengthText(90), QStringLiteral("1:30"));
        QCOMPARE(DayPrint::LengthText(0), QString());

        // A leftover of an earlier run is removed and its name used again.
        TDatabase &db = *FileForm->Database();
        db.CreateTable(QStringLiteral("sched00"), DayPrint::WorkTableFields(), {});
        TTable work(&db);
        DayPrint::CreateWorkTable(work);
        QCOMPARE(work.TableName(), QStringLiteral("sched00"));
        // The work table gets a row for free slots as well as for appointments, which is why 1200
        // is present with an empty description.
        DayPrint::FillWorkTable(work, book->Book);
        QMap<int, QVariantMap> rows;
        for (work.First(); !work.Eof(); work.Next())
            rows[work.FieldByName("TIME").AsInteger()] = {
                {"DESC", work.FieldByName("DESC").AsString()},
                {"TIME_STR", work.FieldByName("TIME_STR").AsString()},
                {"LENGTH", work.FieldByName("LENGTH").AsString()},
                {"LEN_FLAG", work.FieldByName("LEN_FLAG").AsBoolean()},
                {"STATUS", work.FieldByName("STATUS").AsString()},
                {"NOTES", work.FieldByName("NOTES").AsString()}};
        QCOMPARE(rows[1200]["TIME_STR"].toString(), QStringLiteral("12:00 pm"));
        QCOMPARE(rows[1200]["DESC"].toString(), QString());
        QCOMPARE(rows[900]["LENGTH"].toString(), QStringLiteral("1:30"));
        QCOMPARE(rows[900]["NOTES"].toString(), QStringLiteral("Bring films"));
        // LEN_FLAG marks the rows a long appointment covers. Ninety minutes from 900 end at 1030,
        // so with 15-minute slots the rows 900 to 1015 carry the flag and 1030 does not.
        for (int time : {900, 915, 1000, 1015})
            QVERIFY2(rows[time]["LEN_FLAG"].toBool(), qPrintable(QString::number(time)));
        QVERIFY(!rows[1030]["LEN_FLAG"].toBool());
        QCOMPARE(rows[1100]["STATUS"].toString(), QStringLiteral("Cancelled"));

        // While it is open the report word "APPOINTMENT" means it.
        FileForm->AppointmentTable = &work;
        // The word is matched without regard to case, and while the work table is open it stands
        // in for the stored appointments.
        QCOMPARE(FindReportFileTable(QStringLiteral("Appointment")), &work);
        // Closing is enough to switch back: the pointer is still set, but a closed table is passed
        // over in favour of Appt.
        work.Close();
        QCOMPARE(FindReportFileTable(QStringLiteral("Appointment")), FileForm->Appt);
        // The work table is a local variable, so the global pointer must not outlive it.
        FileForm->AppointmentTable = nullptr;

        // Another workstation holds the leftover sched00 open: the print takes sched01.
        TDatabase other(db.Params());
        // The second TDatabase gives a connection of its own, and opening the table exclusively
        // through it makes the leftover impossible to remove. The print then moves on to the next
        // number.
        TTable held(&other);
        held.SetTableName(QStringLiteral("sched00"));
        held.SetExclusive(true);
        held.Open();
        TTable second(&db);
        DayPrint::CreateWorkTable(second);
        QCOMPARE(second.TableName(), QStringLiteral("sched01"));
        // A work table is closed before it is removed, and the holder lets go of sched00 before
        // that one is removed as well.
        second.Close();
        FileForm->RemoveTable(second);
        held.Close();
        FileForm->RemoveTable(work);
    }

    // PrintSchedule builds the work table and fills in the print window without starting the run.
    // The first filter row is preset to the current slot's time, 900, so that only this
    // appointment gets a slip. Both the run and the report word "APPOINTMENT" have to point to the
    // book's own TablePrint.
    void feeSlipHandOver()
    {
        m_fx.AddAppt(900, 15, QStringLiteral("Slip"), {{"DATE", QDate(2024, 3, 5)}});
        TScheduleForm *book = Book(20240305);
        book->SetCurrentSlot(Row(book, 900, false));
        book->Timer1->start();
        book->PrintSchedule(true, false);
        // Printing leaves the timer as it found it: running here, and stopped in the second call
        // further down.
        QVERIFY(book->Timer1->isActive());
        auto *print = CustomPrintForm;
        QVERIFY(print);
        QCOMPARE(print->MaskEditReport->text(), QStringLiteral("FEESLIP"));
        QCOMPARE(print->Run.TempTable, &book->TablePrint);
        QCOMPARE(print->ComboBoxFile[0]->currentText(), QStringLiteral("Appointment"));
        QCOMPARE(print->ComboBoxField[0]->currentText(), QStringLiteral("TIME"));
        QCOMPARE(print->ComboBoxOp[0]->currentIndex(), 0);
        QCOMPARE(print->EditData[0]->text(), QStringLiteral("900"));
        QCOMPARE(FindReportFileTable(QStringLiteral("APPOINTMENT")), &book->TablePrint);
        print->BitBtnCancelClick();
        // Cancelling the window closes the work table, although the table belongs to the book and
        // not to the window.
        QVERIFY(!book->TablePrint.Active());
        book->Timer1->stop();
        book->PrintSchedule(false, true);
        QVERIFY(!book->Timer1->isActive());
        if (CustomPrintForm)
            CustomPrintForm->BitBtnCancelClick();
    }


    // The work table has to go whichever way the window ends. Its name is noted first, so that its
    // absence from the database can be checked once the window is gone.
    void workTableGoesWithThePrintWindow()
    {
        m_fx.AddAppt(900, 15, QStringLiteral("Slip"), {{"DATE", QDate(2024, 3, 5)}});
        TScheduleForm *book = Book(20240305);
        book->PrintSchedule(false, true);
        const QString name = book->TablePrint.TableName();
        QVERIFY(book->TablePrint.Active());
        QVERIFY(FileForm->Database()->TableExists(name));
        // Closed by its frame rather than by its run or "&Cancel".
        QVERIFY(CustomPrintForm);
        CustomPrintForm->close();
        // The window is deleted through a posted event, and a test has no event loop running to
        // deliver it, so it is delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!book->TablePrint.Active());
        QVERIFY(!FileForm->Database()->TableExists(name));
        QCOMPARE(FileForm->AppointmentTable, nullptr);
    }

    void shippedFeeSlips()
    {
        m_fx.Add(*FileForm->Patient, {{"CODE", "P1"}, {"FULLNAME", "Jane Doe"},
                                      {"FIRSTNAME", "Jane"}, {"LASTNAME", "Doe"}});
        m_fx.AddAppt(900, 15, QStringLiteral("Checkup"),
                     {{"DATE", QDate(2024, 3, 5)}, {"PATIENT", "P1"}});
        m_fx.AddAppt(1000, 15, QStringLiteral("Walk-in"), {{"DATE", QDate(2024, 3, 5)}});
        TScheduleForm *book = Book(20240305);
        // The work table is built here directly and not through PrintSchedule, so the slips are
        // printed without the print window. The report reaches it through AppointmentTable, which
        // therefore has to be cleared before this local table is gone.
        TTable work(FileForm->Database());
        DayPrint::CreateWorkTable(work);
        DayPrint::FillWorkTable(work, book->Book);
        FileForm->AppointmentTable = &work;

        QTemporaryDir dir;
        TMessageRecorder messages;
        TDialogRecorder dialogs;
        TReportForm *form = nullptr;
        CreateLocalisedForm(form);
        // These settings keep the run free of questions and send the slips to a text file, where
        // their wording can be checked. AskLabelOptions below serves the same end.
        form->Preview = true;
        form->NoPrinterDialog = true;
        form->TextFileMode = true;
        form->TextFileName = dir.filePath(QStringLiteral("slips.txt"));
        TCustomPrintRun run;
        run.Open();
        run.AskLabelOptions = false;
        // The interpreter needs both tables: the work table for the rows, and the book's resource
        // record.
        run.Interpreter.DayViewPrintTable = &work;
        run.Interpreter.DayViewResourceTable = &book->Book.Resource;
        QVERIFY(run.LoadDefinition(QStringLiteral("FEESLIP")));
        // The report has to be started before the interpreter prints into it, and ended before the
        // file is read, so that all the text has been written out.
        form->StartReport();
        run.Interpreter.Report = form;
        // The definition's own filter row: appointments only, not the free slots.
        run.PrintForm({QStringLiteral("Appointment")}, {QString()}, {1}, {QStringLiteral("DESC")});
        form->EndReport();
        QFile file(form->TextFileName);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // Two stored appointments give two slips. A run over every row of the work table would
        // give one for each free slot too.
        QCOMPARE(text.count(QStringLiteral("Fee Slip")), 2);
        QVERIFY(text.contains(QStringLiteral("Patient: Jane Doe")));
        QVERIFY(text.contains(QStringLiteral("Time: 9:00 am")));
        QVERIFY(text.contains(QStringLiteral("Appointment: Walk-in")));
        // The day's own listing is only loaded, not printed: this shows that its definition exists
        // and can be read.
        QVERIFY(run.LoadDefinition(QStringLiteral("SCHEDULE")));
        run.Close();
        FileForm->AppointmentTable = nullptr;
        work.Close();
        FileForm->RemoveTable(work);
    }

    // -----------------------------------------------------------------------
    // The task pane

    void taskPane_data()
    {
        QTest::addColumn<QString>("priority");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("key");
        QTest::newRow("default") << QString() << QStringLiteral("Medium") << QStringLiteral("C");
        // A short form in lower case is completed to the full word.
        QTest::newRow("h") << QStringLiteral("h") << QStringLiteral("High") << QStringLiteral("B");
        QTest::newRow("critical") << QStringLiteral("critical") << QStringLiteral("Critical")
                                  << QStringLiteral("A");
        // A word that is not known is stored as blank and gets Z, so the task is kept but sorts
        // after the others.
        QTest::newRow("urgent") << QStringLiteral("urgent") << QString() << QStringLiteral("Z");
    }
    void taskPane()
    {
        QFETCH(QString, priority);
        QFETCH(QString, word);
        QFETCH(QString, key);
        TScheduleForm *book = Book(20240310);
        TTable &task = book->Tasks.TableTask;
        task.Append();
        task.FieldByName("TASK").SetAsString(QStringLiteral("Order films"));
        // With no priority given the field is left alone and not set to blank, so that the default
        // of the post can be seen.
        if (!priority.isEmpty())
            task.FieldByName("PRIORITY").SetAsString(priority);
        // PostTask fills in what the user did not enter: the full priority word, its sort letter,
        // and the employee and date of the book.
        QVERIFY(book->Tasks.PostTask());
        TTable stored;
        CloneTableSettings(stored, *FileForm->Task);
        stored.Open();
        QVERIFY(stored.Locate("TASK", {"Order films"}));
        QCOMPARE(stored.FieldByName("PRIORITY").AsString(), word);
        QCOMPARE(stored.FieldByName("PRT_KEY").AsString(), key);
        QCOMPARE(stored.FieldByName("EMPLOYEE").AsString(), QStringLiteral("DRA"));
        QCOMPARE(stored.FieldByName("DATE").AsDate(), QDate(2024, 3, 10));
    }

    void taskPaneRules()
    {
        TScheduleForm *book = Book(20240310);
        TTable &task = book->Tasks.TableTask;
        task.Append();
        task.FieldByName("TASK").SetAsString(QStringLiteral("Remind me"));
        task.FieldByName("REMINDER").SetAsString(QStringLiteral("Y"));
        task.FieldByName("REMIND_DAY").SetAsInteger(3);
        QVERIFY(book->Tasks.PostTask());
        // The reminder date is worked out at the post: 10 March less 3 days is the 7th.
        QCOMPARE(task.FieldByName("REMIND_DAT").AsDate(), QDate(2024, 3, 7));

        // Completed: off the list, no reminder.
        const qint64 recno = task.RecNo();
        // Completing a task sets DONE and switches its reminder off, but keeps the record. That is
        // why it is looked up by record number, while the pane is empty once the day has been read
        // again.
        QVERIFY(book->Tasks.TaskCompleted());
        TTable stored;
        CloneTableSettings(stored, *FileForm->Task);
        stored.Open();
        QVERIFY(stored.GotoRecord(recno));
        QCOMPARE(stored.FieldByName("DONE").AsString(), QStringLiteral("Y"));
        QCOMPARE(stored.FieldByName("REMINDER").AsString(), QStringLiteral("N"));
        book->ReadAppts();
        QVERIFY(task.IsEmpty());

        // An unknown patient is refused and nothing is posted.
        TMessageRecorder messages;
        task.Append();
        task.FieldByName("TASK").SetAsString(QStringLiteral("Nobody"));
        task.FieldByName("PATIENT").SetAsString(QStringLiteral("NOSUCH"));
        QVERIFY(!book->Tasks.PostTask());
        QCOMPARE(messages.Last().text, QStringLiteral("Invalid patient entered."));
        // A refused post leaves the new row in its edit state with the user's entries, so it has
        // to be cancelled before the table can be used for something else.
        task.Cancel();
        QVERIFY(!stored.Locate("TASK", {"Nobody"}));

        // Clearing a stored task's text deletes it.
        task.Append();
        task.FieldByName("TASK").SetAsString(QStringLiteral("Clear me"));
        QVERIFY(book->Tasks.PostTask());
        QVERIFY(task.Locate("TASK", {"Clear me"}));
        task.Edit();
        task.FieldByName("TASK").SetAsString(QString());
        // Posting an existing task with a blank text deletes it and still reports success.
        QVERIFY(book->Tasks.PostTask());
        // The second cursor was opened earlier and has to be refreshed to see the deletion.
        stored.Refresh();
        QVERIFY(!stored.Locate("TASK", {"Clear me"}));
    }

    // -----------------------------------------------------------------------
    // The monthly view

    void monthRows_data()
    {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("rows");
        // September 2024 starts on a Sunday, so its 30 days fit into 5 rows.
        QTest::newRow("September 2024") << QDate(2024, 9, 10) << 5;
        // March 2024 starts on a Friday: 5 cells before it and 31 days make 36, one more than 5
        // rows can hold.
        QTest::newRow("March 2024") << QDate(2024, 3, 10) << 6;
        // These 28 days would fit into 4 rows, but the view gives them 6 and fills the rest from
        // March.
        QTest::newRow("February 2015") << QDate(2015, 2, 10) << 6;
    }
    void monthRows()
    {
        QFETCH(QDate, month);
        QFETCH(int, rows);
        TMonthView view;
        view.CurrentDate = Ymd(month);
        view.DrawMonth();
        QCOMPARE(view.RowCount, rows);
        // The selected cell and the date have to lead back to each other, or a click would open
        // the wrong day.
        QCOMPARE(view.CellDate(view.SelectedRow, view.SelectedColumn), month);
        if (month.year() == 2015)
            QCOMPARE(view.DayNumbers[5][0], 8);
    }

    void monthEntries()
    {
        // Of the two tasks only the open one may appear in the cell; the second checks that DONE
        // "Y" keeps a task out.
        m_fx.Add(*FileForm->Task, {{"TASK", "Order films"}, {"EMPLOYEE", "DRA"},
                                   {"DATE", QDate(2024, 3, 12)}, {"DONE", "N"}, {"PRT_KEY", "C"}});
        m_fx.Add(*FileForm->Task, {{"TASK", "Done already"}, {"EMPLOYEE", "DRA"},
                                   {"DATE", QDate(2024, 3, 12)}, {"DONE", "Y"}, {"PRT_KEY", "C"}});
        m_fx.AddAppt(1400, 15, QStringLiteral("Afternoon"), {{"DATE", QDate(2024, 3, 12)}});
        m_fx.AddAppt(930, 15, QStringLiteral("Morning"), {{"DATE", QDate(2024, 3, 12)}});
        m_fx.AddAppt(0, 0, QStringLiteral("All day"), {{"DATE", QDate(2024, 3, 12)}});
        // Conflicts with 30-minute daySlots: 0900 (no length) and 0915 overlap on the 13th;
        // 0900 (30) and 0930 on the 14th do not.
        m_fx.SetResource(QStringLiteral("DRA"), {{"FLAGCNFL", true}, {"APPT_LEN", 30},
                                                 {"CNFLCOLOR", 255}});
        // An appointment without a length takes the resource's 30 minutes, so A lasts until 930
        // and B at 915 falls inside it. On the 14th, C ends exactly when D starts, and touching
        // does not count as a conflict.
        m_fx.AddAppt(900, 0, QStringLiteral("A"), {{"DATE", QDate(2024, 3, 13)}});
        m_fx.AddAppt(915, 15, QStringLiteral("B"), {{"DATE", QDate(2024, 3, 13)}});
        m_fx.AddAppt(900, 30, QStringLiteral("C"), {{"DATE", QDate(2024, 3, 14)}});
        m_fx.AddAppt(930, 15, QStringLiteral("D"), {{"DATE", QDate(2024, 3, 14)}});
        // Every 2 weeks on Tuesday from 6 March 2007, shown in March 2007.
        m_fx.AddAppt(800, 15, QStringLiteral("Staff meeting"),
                     {{"DATE", QDate(2007, 3, 6)}, {"REPEAT", 2}, {"FREQUENCY", 2},
                      {"DAY_OF_WK", "0010000"}, {"END_DATE", QDate(2007, 12, 31)}});

        TMonthView view;
        view.Open();
        view.CurrentEmployee = QStringLiteral("DRA");
        view.CurrentDate = 20240312;
        // The repeating appointments are loaded first, then DrawMonth lays out the cells, and
        // ReadAppts fills them. Later a change of month needs only the last two steps.
        view.LoadRepeatAppts();
        view.DrawMonth();
        view.ReadAppts();
        // Turns a day of the current month into its row and column. Qt numbers Sunday as 7, and
        // the remainder by 7 makes it 0. For 12 March 2024 the month starts on Friday, 5, so the
        // offset is 5 + 11 = 16: row 2, column 2.
        auto cell = [&view](int day) {
            const QDate date = DayDate(view.CurrentDate);
            const int offset = QDate(date.year(), date.month(), 1).dayOfWeek() % 7 + day - 1;
            return std::make_pair(size_t(offset / 7), size_t(offset % 7));
        };
        auto [r, c] = cell(12);
        // The leading digit sorts the entries as plain text: 0 for untimed appointments, 1 for
        // tasks, and 2 for timed ones, followed by a four-digit time. The fixed width is what puts
        // 0930 before 1400.
        const QStringList entries = view.CellEntries[r][c];
        QCOMPARE(entries, QStringList({"0 All day", "1 Order films", "2 0930 Morning",
                                       "2 1400 Afternoon"}));
        QString time;
        QString text;
        // Splits an entry for display: the sort digit is dropped, 1400 becomes " 2:00 ", and the
        // description remains.
        QVERIFY(TMonthView::EntryTexts(entries.last(), time, text));
        QCOMPARE(time, QStringLiteral(" 2:00 "));
        QCOMPARE(text, QStringLiteral("Afternoon"));
        QVERIFY(view.CellConflict[cell(13).first][cell(13).second]);
        QVERIFY(!view.CellConflict[cell(14).first][cell(14).second]);

        view.CurrentDate = 20070301;
        view.DrawMonth();
        view.ReadAppts();
        // The weekday mask above counts from Sunday, so its third place is Tuesday. Every second
        // week from the 6th skips the 13th and returns on the 20th.
        for (int day : {6, 13, 20}) {
            const auto [row, column] = cell(day);
            QCOMPARE(view.CellEntries[row][column].contains(QStringLiteral("2 0800 Staff meeting")),
                     day != 13);
        }
        view.Close();
    }

    // The planner form uses a smaller box on the same letter-size paper, 4.5 by 7.5 inches against
    // a width of 7.5. Its columns are too narrow for the full day names, so the headings are
    // shortened to "Sun" up to "Sat".
    void monthPage()
    {
        const TMonthView::TPageLayout planner = TMonthView::PageLayout(QSizeF(8.5, 11), true);
        QCOMPARE(planner.Box.width(), 4.5);
        QCOMPARE(planner.Box.height(), 7.5);
        QVERIFY(!planner.FullDayNames);
        QCOMPARE(TMonthView::DayHeadings(planner.FullDayNames).first(), QStringLiteral("Sun"));
        QCOMPARE(TMonthView::DayHeadings(planner.FullDayNames).last(), QStringLiteral("Sat"));
        const TMonthView::TPageLayout letter = TMonthView::PageLayout(QSizeF(8.5, 11), false);
        QCOMPARE(letter.Box.width(), 7.5);
        QVERIFY(letter.FullDayNames);
        QCOMPARE(TMonthView::DayHeadings(letter.FullDayNames).first(), QStringLiteral("Sunday"));
        QCOMPARE(TMonthView::DayHeadings(letter.FullDayNames).last(), QStringLiteral("Saturday"));

        // The page renders to a PDF.
        m_fx.AddAppt(930, 15, QStringLiteral("Morning"), {{"DATE", QDate(2024, 3, 12)}});
        // The day book is opened first, because the monthly form takes its date and employee from
        // it.
        Book(20240312);
        EnsureRegisteredForm(55);
        QVERIFY(ApptMonthForm);
        ApptMonthForm->FormSetup();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("month.pdf"));
        {
            // The writer finishes the file when it is destroyed, so it lives in a block of its own
            // and the size is read after that block.
            QPdfWriter pdf(path);
            pdf.setPageSize(QPageSize(QPageSize::Letter));
            ApptMonthForm->PrintMonth(pdf);
        }
        QVERIFY(QFileInfo(path).size() > 0);
    }

    // -----------------------------------------------------------------------
    // Commands

    void deleteRepeatingOccurrence()
    {
        // The series already has one exception, so the test also shows that a new day is added to
        // the list and does not replace it.
        const qint64 master = m_fx.AddAppt(800, 15, QStringLiteral("Daily huddle"),
                                           {{"DATE", QDate(2024, 3, 1)}, {"REPEAT", 1},
                                            {"FREQUENCY", 1}, {"EXCEPTIONS", "20240302"}});
        TScheduleForm *book = Book(20240305);
        const int row = Row(book, 800, false);
        QVERIFY(book->Book.DaySlots[size_t(row)].IsRepeat);
        TMessageRecorder messages;
        // Cancel of the repeating question changes nothing; the timer runs again.
        book->Timer1->start();
        book->SetCurrentSlot(row);
        // Each delete asks twice and takes the answers in this order: the first confirms the
        // delete, the second says what it means for the series.
        messages.Answer(mrYes);
        messages.Answer(mrCancel);
        book->SpeedButtonDeleteClick();
        QCOMPARE(m_fx.Row(master, {"EXCEPTIONS"})["EXCEPTIONS"].toString(),
                 QStringLiteral("20240302"));
        QVERIFY(book->Timer1->isActive());
        // No: the day joins the exceptions.
        book->SetCurrentSlot(Row(book, 800, false));
        messages.Answer(mrYes);
        messages.Answer(mrNo);
        book->SpeedButtonDeleteClick();
        QCOMPARE(m_fx.Row(master, {"EXCEPTIONS"})["EXCEPTIONS"].toString(),
                 QStringLiteral("20240302,20240305"));
        QVERIFY(book->Timer1->isActive());
        // Row gives 0 when no such appointment is left, so the occurrence is gone from the day on
        // show as well, while the master row stays in the table.
        QCOMPARE(Row(book, 800, false), 0);
        book->Timer1->stop();
    }

    // Without day locks a status is written to the table at once. In lock mode it stays in the
    // slot, and the table keeps the old value until SaveData and WriteAppts have run.
    void statusMarks()
    {
        const qint64 recno = m_fx.AddAppt(900, 15, QStringLiteral("Plain"),
                                          {{"DATE", QDate(2024, 3, 5)}});
        TScheduleForm *book = Book(20240305);
        book->SetCurrentSlot(Row(book, 900, false));
        book->SetStatus(1);
        QCOMPARE(m_fx.Row(recno, {"STATUS"})["STATUS"].toInt(), 1);

        // The book is closed and opened again after the switch, so that it takes the lock on its
        // day during set-up.
        book->close();
        TScheduleFixture::SetDayLocks(true);
        book = Book(20240305);
        QVERIFY(book->Book.DayHeld());
        book->SetCurrentSlot(Row(book, 900, false));
        book->SetStatus(3);
        QCOMPARE(m_fx.Row(recno, {"STATUS"})["STATUS"].toInt(), 1);
        book->SaveData();
        book->WriteAppts();
        QCOMPARE(m_fx.Row(recno, {"STATUS"})["STATUS"].toInt(), 3);
    }

    // Two refusals in order of rank: DESK has the clearance and is told that there is no patient,
    // while FRONT2 is stopped before the patient is looked at.
    void gotoPatientRefusals()
    {
        m_fx.AddAppt(900, 15, QStringLiteral("No patient"), {{"DATE", QDate(2024, 3, 5)}});
        AddEmployeeWithFeatures(*FileForm->Employee, QStringLiteral("DESK"), {6});
        SetPracticeSecuritySwitch(true);
        CurrentEmployee = QStringLiteral("DESK");
        TScheduleForm *book = Book(20240305);
        book->SetCurrentSlot(Row(book, 900, false));
        TMessageRecorder messages;
        book->PopUpMenuGotoPatientClick();
        QCOMPARE(messages.Last().text, QStringLiteral("No patient selected in appointment detail."));
        CurrentEmployee = QStringLiteral("FRONT2");
        book->PopUpMenuGotoPatientClick();
        // Switched off before the compare, because a failing QCOMPARE leaves the function at once.
        // The message has already been recorded by then.
        SetPracticeSecuritySwitch(false);
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Password clearance does not allow access to this feature."));
        CurrentEmployee = QStringLiteral("FRONT1");
    }

    // The check-in time is filled in as four digits of a twelve-hour clock, with the half of the
    // day kept apart. 12:30 stays 1230 and is pm, 13:05 becomes 0105, and 9:00 keeps its leading
    // zero.
    void checkInTimes_data()
    {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("pm");
        QTest::newRow("12:30") << QTime(12, 30) << QStringLiteral("1230") << true;
        QTest::newRow("13:05") << QTime(13, 5) << QStringLiteral("0105") << true;
        QTest::newRow("9:00") << QTime(9, 0) << QStringLiteral("0900") << false;
    }
    void checkInTimes()
    {
        QFETCH(QTime, now);
        QFETCH(QString, text);
        QFETCH(bool, pm);
        const TCheckInFill fill = CheckInFillOf(now);
        QCOMPARE(fill.Time, text);
        QCOMPARE(fill.Pm, pm);
    }

    // The date and employee travel both ways. One row down in the month is a week, from the 5th to
    // the 12th, and the day book has to take over that new date, its month strip included, while
    // DRB stays selected.
    void monthAndBack()
    {
        TScheduleForm *book = Book(20240305, QStringLiteral("DRB"));
        book->MenuMonthClick();
        QVERIFY(ApptMonthForm);
        QCOMPARE(ApptMonthForm->CurrentDate, 20240305);
        QCOMPARE(ApptMonthForm->CurrentEmployee, QStringLiteral("DRB"));
        ApptMonthForm->DrawGrid1KeyDown(Qt::Key_Down);
        QCOMPARE(ApptMonthForm->CurrentDate, 20240312);
        ApptMonthForm->Day1Click();
        QCOMPARE(ScheduleForm->CurrentDate, 20240312);
        QCOMPARE(ScheduleForm->CurrentEmployee, QStringLiteral("DRB"));
        QCOMPARE(ScheduleForm->MonthStrip->CurrentDate(), QDate(2024, 3, 12));
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QApplication app(argc, argv);
    // Started with this argument, the program runs no tests and plays the other workstation that
    // holds a row. The check has to come before qExec, which would not know the argument. An
    // exception is printed and ends the child with code 2, so the parent can tell that the hold
    // failed.
    if (app.arguments().contains(QStringLiteral("--child"))) {
        try {
            return HoldChildRow();
        } catch (const std::exception &error) {
            std::cerr << error.what() << std::endl;
            return 2;
        }
    }
    TstDayCompanions test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_daycompanions.moc"
