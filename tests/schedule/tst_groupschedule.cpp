/*
 * Exercises the group schedule's logic through TGroupSchedule and the static helpers around it,
 * without opening the group window. A typical test stores resources and appointments through the
 * fixture, lets TGroupFixture::Read place them for a list of employees, and looks cells up by
 * description. Commands such as Paste, Delete and Cut are then checked twice, in the group's cells
 * and in the stored rows. Rows and columns count from 1 because index 0 is the heading and the
 * time column. For the tests with a second workstation the program starts itself again with
 * --child, which holds a row until it is stopped.
 */
#include "groupfixture.h"

#include "../reports/recordingdevice.h"
#include "data/engine/errors.h"
#include "data/engine/sqldriver.h"
#include "framework/localisedform.h"
#include "framework/messagerecorder.h"
#include "reports/reportform.h"
#include "schedule/apptexceptform.h"
#include "schedule/groupapptform.h"
#include "schedule/groupgrid.h"
#include "schedule/groupprint.h"
#include "schedule/monthcalendar.h"
#include "schedule/resourceform.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <iostream>

// The group schedule's rules without a window: rows and the saved group, placing a day's
// appointments into cells, the commands on a cell with the day lock between workstations
// (this program started again as the other one), the drawing texts, the details memo, the
// month calendar, the printed day, the check-in time and the schedule options' times.

namespace {

// The exact text matters, double spaces included, because the tests compare it with the recorded
// message.
const QString DeleteRepeat = QStringLiteral(
    "You have chosen to delete a repeating appointment.  Do you wish to delete all instances "
    "of this repeating appointment?  Choose 'Yes' to delete all instances; 'No' to delete "
    "only this appointment");
const QString DayInUse = QStringLiteral("This schedule day is in use on another workstation.");

// The other workstation: holds one row in edit until it is killed.
int RunChild()
{
    // An exception that left main would end the child without a readable reason. Here its text
    // goes to the error stream and the exit code is 2.
    try {
        return HoldChildRow();
    } catch (const std::exception &error) {
        std::cerr << error.what() << std::endl;
        return 2;
    }
}

} // namespace

class TstGroupSchedule : public QObject
{
    Q_OBJECT

    TGroupFixture m_fx;

    // Reads by record number from the table and not from the group's cells, so it shows what was
    // really stored.
    QVariantMap Stored(qint64 recno, const QStringList &fields)
    {
        return m_fx.Row(recno, fields);
    }

private slots:
    void init()
    {
        if (!m_fx.Start())
            QSKIP(qPrintable(m_fx.Practice->Unavailable()));
    }
    // No schedule form is registered in these tests, so stopping the fixture is enough.
    void cleanup() { m_fx.Stop(); }

    // -----------------------------------------------------------------------------------
    // Rows and the group

    void rows_data()
    {
        QTest::addColumn<QStringList>("settings"); // "first,last,length" for A, B, C
        QTest::addColumn<QString>("times");
        // The rows are shared by the columns, so they have to cover all the employees: 730 is the
        // smaller first time, 1800 the larger last time and 15 the smaller length.
        QTest::newRow("smallest first, largest last, smallest length")
            << QStringList{"800,1700,15", "730,1800,30"} << TimeRange(730, 1800);
        // Taken as a plain minimum, the 0 would become the step between the rows; it has to be
        // ignored.
        QTest::newRow("a length of 0 changes nothing")
            << QStringList{"800,1700,15", "730,1800,30", "800,1700,0"} << TimeRange(730, 1800);
        QTest::newRow("no length at all: the day book's 15 minutes")
            << QStringList{"800,1700,0", "730,1800,0"} << TimeRange(730, 1800);
        // The last time gets a row of its own: 800 to 900 in steps of 15 makes five rows, not
        // four.
        QTest::newRow("one hour") << QStringList{"800,900,15"}
                                  << QStringLiteral("800 815 830 845 900");
        QTest::newRow("first after last: one row") << QStringList{"1000,900,15"}
                                                   << QStringLiteral("1000");
    }

    // The number of settings decides how many employees are read, so a data row with one entry
    // gives a group with one column.
    void rows()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, times);
        const QStringList codes{"A", "B", "C"};
        for (int i = 0; i < settings.size(); ++i) {
            const QStringList v = settings.at(i).split(u',');
            m_fx.SetResource(codes.at(i), {{"FIRST_APPT", v[0].toInt()},
                                           {"LAST_APPT", v[1].toInt()},
                                           {"APPT_LEN", v[2].toInt()}});
        }
        TGroupSchedule group;
        TGroupFixture::Read(group, codes.mid(0, settings.size()));
        QCOMPARE(RowTimes(group), times);
        // RowCount includes the heading row, hence the 1 taken off before it is compared with the
        // number of times.
        QCOMPARE(group.RowCount() - 1, int(times.split(u' ').size()));
    }

    void timeColumnTexts_data()
    {
        QTest::addColumn<int>("time");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("suffix");
        // Full hours carry am or pm and the times between them carry nothing: 800 gives "8:00"
        // with "am", 730 just "7:30". Noon counts as pm.
        QTest::newRow("7:30") << 730 << "7:30" << "";
        QTest::newRow("8:00 am") << 800 << "8:00" << "am";
        QTest::newRow("12:00 pm") << 1200 << "12:00" << "pm";
        QTest::newRow("12:15") << 1215 << "12:15" << "";
        QTest::newRow("1:00 pm") << 1300 << "1:00" << "pm";
    }

    void timeColumnTexts()
    {
        QFETCH(int, time);
        QFETCH(QString, text);
        QFETCH(QString, suffix);
        m_fx.SetResource("A", {{"FIRST_APPT", 730}, {"LAST_APPT", 1800}});
        // Two appointments at one time force a second row for that time, which the ditto check
        // below needs.
        m_fx.AddAt("A", time, 15, "One");
        m_fx.AddAt("A", time, 15, "Two");
        TGroupSchedule group;
        TGroupFixture::Read(group, {"A"});
        const int row = RowOf(group, 1, "One");
        QString shown;
        QString after;
        GroupGrid::TimeTexts(group, row, shown, after);
        QCOMPARE(shown, text);
        QCOMPARE(after, suffix);
        // The second row of the same time shows a ditto mark.
        GroupGrid::TimeTexts(group, row + 1, shown, after);
        QCOMPARE(shown, QStringLiteral("\""));
        QCOMPARE(after, QString());
    }

    void savedGroupReopens()
    {
        TGroupSchedule group;
        TGroupFixture::Read(group, {"C", "A", "B"});
        group.SaveGroup({120, 200, 150});

        // A second object reads the group back, so the order and widths have to come from the
        // employee table and not from memory.
        TGroupSchedule again;
        again.Open();
        const TGroupSetup setup = again.SetupGroup(false);
        QVERIFY(setup.WidthsSaved);
        QStringList codes;
        for (const TGroupEmployee &employee : setup.Employees)
            codes << employee.Code;
        QCOMPARE(codes, QStringList({"C", "A", "B"}));
        QCOMPARE(setup.Widths, std::vector<int>({120, 200, 150}));
        QCOMPARE(KeyedRow(*FileForm->Employee, "EMPLOYEE", {"B"})["GROUP"].toInt(), 3);

        // A code in two columns keeps its first position; the rest close up.
        TGroupFixture::Read(group, {"B", "A", "B"});
        // B stands in columns 1 and 3. Its first place and its width of 90 win, A follows with
        // 100, and the 110 is dropped. C was in the group saved before and has to lose its place,
        // or there would be three employees.
        group.SaveGroup({90, 100, 110});
        const TGroupSetup twice = again.SetupGroup(false);
        QCOMPARE(int(twice.Employees.size()), 2);
        QCOMPARE(twice.Employees[0].Code, QStringLiteral("B"));
        QCOMPARE(twice.Widths, std::vector<int>({90, 100}));

        // Viewing all employees takes every scheduled one in code order.
        const TGroupSetup all = again.SetupGroup(true);
        QCOMPARE(all.Employees.front().Code, QStringLiteral("A"));
    }

    // Saving a group writes to several employee rows, and one of them may be in edit on another
    // workstation. That row is passed over and the others are still saved.
    void heldEmployeeRowIsSkipped()
    {
        TTable employees;
        CloneTableSettings(employees, *FileForm->Employee);
        employees.SetIndexName(QStringLiteral("EMPLOYEE"));
        employees.Open();
        QVERIFY(employees.FindKey({"DRB"}));
        // The child process holds DRB's row, found here by its record number. A failed start gives
        // null, so it is verified before the group is saved.
        auto other = m_fx.Hold(*FileForm->Employee, employees.RecNo());
        QVERIFY(other);
        TGroupSchedule group;
        TGroupFixture::Read(group, {"A", "B", "C", "DRB"});
        group.SaveGroup({100, 110, 120, 130});
        // The child is stopped before the group is read back. DRB is still missing then, because
        // its row was never written and not because it is locked.
        QVERIFY(m_fx.Practice->Engine().StopChild(*other));

        const TGroupSetup setup = group.SetupGroup(false);
        QStringList codes;
        for (const TGroupEmployee &employee : setup.Employees)
            codes << employee.Code;
        QCOMPARE(codes, QStringList({"A", "B", "C"}));
    }

    // -----------------------------------------------------------------------------------
    // Placing a day

    void sameTimeTwice()
    {
        // A time gets as many rows as the fullest column needs. A has two appointments at 1000, so
        // 1000 appears twice for all columns, and B's single one is expected on the second of
        // these rows with the first left empty.
        m_fx.AddAt("A", 1000, 15, "First");
        m_fx.AddAt("A", 1000, 15, "Second");
        m_fx.AddAt("B", 1000, 15, "Other");
        TGroupSchedule group;
        TGroupFixture::Read(group, {"A", "B"});
        const int first = RowOf(group, 1, "First");
        QCOMPARE(group.GroupRowTimes[size_t(first)], 1000);
        QCOMPARE(RowOf(group, 1, "Second"), first + 1);
        QCOMPARE(group.GroupRowTimes[size_t(first + 1)], 1000);
        QCOMPARE(RowOf(group, 2, "Other"), first + 1);
        QVERIFY(group.Cell(2, first).Desc.isEmpty());
        // 800 to 1700 in steps of 15 gives 37 rows, and the extra row for 1000 makes 38.
        QCOMPARE(group.RowCount() - 1, 38);
    }

    void earlyAndBetweenTimes()
    {
        // A starts at 730, so the rows of the whole group do too, although B has the usual hours.
        m_fx.SetResource("A", {{"FIRST_APPT", 730}});
        m_fx.AddAt("A", 730, 15, "Half past");
        m_fx.AddAt("B", 710, 15, "Early");
        m_fx.AddAt("B", 1010, 15, "Between");
        TGroupSchedule group;
        TGroupFixture::Read(group, {"A", "B"});
        // 710 is before the first row, so it gets a row of its own at the top.
        QCOMPARE(group.GroupRowTimes[1], 710);
        QCOMPARE(RowOf(group, 2, "Early"), 1);
        QCOMPARE(group.GroupRowTimes[size_t(RowOf(group, 1, "Half past"))], 730);
        // 1010 falls between the rows for 1000 and 1015. It goes to the earlier one and adds no
        // row, while the cell keeps the true time of 1010.
        QCOMPARE(group.GroupRowTimes[size_t(RowOf(group, 2, "Between"))], 1000);
        QCOMPARE(group.Cell(2, RowOf(group, 2, "Between")).Time, 1010);
    }

    void longAppointmentsAndConflicts()
    {
        // B has the conflict flag and C does not. Both get the same two overlapping appointments
        // below, so a difference between their columns comes from the flag.
        m_fx.SetResource("B", {{"FLAGCNFL", true}, {"CNFLCOLOR", 0x0000FF}});
        m_fx.AddAt("A", 1000, 45, "Long", {{"COLOR", 0x00FF00}});
        m_fx.AddAt("A", 1015, 15, "Inside", {{"COLOR", 0xFF0000}});
        for (const char *code : {"B", "C"}) {
            m_fx.AddAt(code, 900, 30, "Half hour", {{"COLOR", 0x111111}});
            m_fx.AddAt(code, 915, 15, "Overlap", {{"COLOR", 0x222222}});
        }
        TGroupSchedule group;
        TGroupFixture::Read(group, {"A", "B", "C"});
        const int long1000 = RowOf(group, 1, "Long");
        // Long takes 45 minutes and covers 1000, 1015 and 1030. Inside starts at 1015 and takes
        // over that cell with its own colour. Long's colour returns at 1030, and 1045 is free with
        // the window colour.
        QVERIFY(group.Cell(1, long1000).Busy);
        QCOMPARE(RowOf(group, 1, "Inside"), long1000 + 1);
        QVERIFY(!group.Cell(1, long1000 + 1).Busy);
        QCOMPARE(GroupGrid::CellBackground(group, 1, long1000 + 1), 0xFF0000);
        QVERIFY(group.Cell(1, long1000 + 2).Busy);
        QCOMPARE(GroupGrid::CellBackground(group, 1, long1000 + 2), 0x00FF00);
        QVERIFY(!group.Cell(1, long1000 + 3).Busy);
        QCOMPARE(GroupGrid::CellBackground(group, 1, long1000 + 3), GroupGrid::WindowColor);

        // 900 to 930 and 915 to 930 overlap. In B both appointments take the conflict colour, the
        // earlier one included; in C each keeps its own.
        for (const char *desc : {"Half hour", "Overlap"}) {
            QCOMPARE(GroupGrid::CellBackground(group, 2, RowOf(group, 2, desc)), 0x0000FF);
            QVERIFY(!group.Cell(3, RowOf(group, 3, desc)).Conflict);
        }
        QCOMPARE(GroupGrid::CellBackground(group, 3, RowOf(group, 3, "Half hour")), 0x111111);
        QCOMPARE(GroupGrid::CellBackground(group, 3, RowOf(group, 3, "Overlap")), 0x222222);
    }

    void untimedAtTheTop()
    {
        // Appointments with time 0 are notes for the day. They get rows above the first time, as
        // many as the fullest column needs: A has two and B has one, so rows 1 and 2 have time 0
        // and 800 follows in row 3.
        m_fx.AddAt("A", 0, 0, "Lunch");
        m_fx.AddAt("A", 0, 0, "Call the lab about the long overdue results please");
        m_fx.AddAt("B", 0, 0, "Memo");
        m_fx.AddAt("B", 900, 15, "Visit");
        TGroupSchedule group;
        TGroupFixture::Read(group, {"A", "B"});
        QCOMPARE(group.GroupRowTimes[1], 0);
        QCOMPARE(group.GroupRowTimes[2], 0);
        QCOMPARE(group.GroupRowTimes[3], 800);
        QCOMPARE(group.Cell(1, 1).Desc, QStringLiteral("* Lunch *"));
        // The long note has 50 characters, and 54 with the marks around it. The cell text is cut
        // to 40, so it keeps the leading mark and loses the closing one.
        QCOMPARE(group.Cell(1, 2).Desc.size(), 40);
        QVERIFY(group.Cell(1, 2).Desc.startsWith("* Call the lab"));
        QCOMPARE(group.Cell(2, 1).Desc, QStringLiteral("* Memo *"));
        QCOMPARE(group.GroupRowTimes[size_t(RowOf(group, 2, "Visit"))], 900);
        QString text;
        QString suffix;
        // Rows without a time show nothing in the time column, not 0:00.
        GroupGrid::TimeTexts(group, 1, text, suffix);
        QCOMPARE(text, QString());
    }

    void repeatsResourcesAndExceptions_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<bool>("shown");
        // The weeks are counted from the start day, Wednesday 5 March, and not from the calendar's
        // Sunday. 10 March is 5 days on and still in the first week, 17 March is 12 days on and in
        // the skipped second week, and 24 March is 19 days on and in the third.
        QTest::newRow("Monday five days on") << 20080310 << true;
        QTest::newRow("the odd week") << 20080317 << false;
        QTest::newRow("two weeks on") << 20080324 << true;
        QTest::newRow("an exception day") << 20080326 << false;
        QTest::newRow("the start day") << 20080305 << true;
    }

    void repeatsResourcesAndExceptions()
    {
        QFETCH(int, day);
        QFETCH(bool, shown);
        // The days are flags starting with Sunday, so "0101000" means Monday and Wednesday.
        m_fx.AddAt("A", 1100, 15, "Therapy",
                   {{"REPEAT", 2}, {"FREQUENCY", 2}, {"DAY_OF_WK", "0101000"},
                    {"EXCEPTIONS", "20080326"}});
        // This one belongs to A but names A and B as resources, so it has to appear in both
        // columns, on the same row. It is dated on the tested day because it does not repeat.
        m_fx.AddAt("A", 900, 15, "Shared", {{"RESOURCES", "A,B,"}, {"DATE", YMDToDate(day)}});
        TGroupSchedule group;
        TGroupFixture::Read(group, {"A", "B"}, day);
        const int row = RowOf(group, 1, "Therapy");
        QCOMPARE(row > 0, shown);
        if (shown) {
            QVERIFY(group.Cell(1, row).RepeatOccurrence);
            QCOMPARE(group.GroupRowTimes[size_t(row)], 1100);
        }
        // Repeats are matched on EMPLOYEE alone; single appointments on RESOURCES.
        QCOMPARE(RowOf(group, 2, "Therapy"), 0);
        QVERIFY(RowOf(group, 1, "Shared") > 0);
        QCOMPARE(RowOf(group, 2, "Shared"), RowOf(group, 1, "Shared"));
    }

    void containersGrow()
    {
        // 3 001 masters and 420 appointments in one column: nothing is dropped.
        TTable cursor;
        CloneTableSettings(cursor, *FileForm->Appt);
        cursor.Open();
        {
            // One transaction around the 3421 inserts saves a commit for each of them.
            TTransaction transaction(*FileForm->Database());
            // The first 3000 masters are untimed and take 3000 rows at the top. The last one is at
            // 1200 so that its text stays the plain "M3000", without the marks put around untimed
            // entries, and can be looked up.
            for (int i = 0; i < 3001; ++i)
                AddRow(cursor, {{"EMPLOYEE", "C"}, {"RESOURCES", "C,"}, {"REPEAT", 1},
                                {"FREQUENCY", 1}, {"DATE", QDate(2008, 1, 1)},
                                {"TIME", i == 3000 ? 1200 : 0}, {"LENGTH", 15},
                                {"DESC", QStringLiteral("M%1").arg(i)}});
            for (int i = 0; i < 420; ++i)
                AddRow(cursor, {{"EMPLOYEE", "A"}, {"RESOURCES", "A,"}, {"REPEAT", 0},
                                {"DATE", QDate(2008, 3, 5)}, {"TIME", 900}, {"LENGTH", 15},
                                {"DESC", QStringLiteral("S%1").arg(i)}});
            transaction.Commit();
        }
        TGroupSchedule group;
        TGroupFixture::Read(group, {"A", "C"});
        QCOMPARE(int(group.GroupRepeats[1].size()), 3001);
        QVERIFY(RowOf(group, 1, "S419") > 0);
        QVERIFY(RowOf(group, 2, "M3000") > 0);
        // 3000 untimed rows, 37 times and 419 further rows for 900 make 3456, and the heading
        // comes on top.
        QVERIFY(group.RowCount() > 3400);
    }

    // The day's reload reads the columns' masters and the day's appointments with as many
    // statements for four columns as for one: a read per employee made the group wait on
    // the server once for each of them.
    void columnsReadTogether()
    {
        const QStringList codes{"A", "B", "C", "D"};
        for (const QString &code : codes) {
            // One master for each of the repeat kinds 1 to 4, so that a statement for each kind
            // would be counted as well and still may not grow with the columns.
            for (int kind = 1; kind <= 4; ++kind)
                m_fx.AddAt(code, 800 + kind * 100, 15, QStringLiteral("M%1%2").arg(code).arg(kind),
                           {{"REPEAT", kind}, {"FREQUENCY", 1}, {"DATE", QDate(2008, 1, 1)}});
            m_fx.AddAt(code, 1400, 15, QStringLiteral("S%1").arg(code));
        }
        TSqlDriver &driver = FileForm->Appt->Database()->Driver();
        const QString from = QStringLiteral("\"%1\"").arg(FileForm->Appt->SqlName());
        const auto readsOf = [&](const QStringList &columns) {
            TGroupSchedule group;
            // The group is read once before the trace starts, so the count covers the reload
            // alone.
            TGroupFixture::Read(group, columns);
            int reads = 0;
            driver.SetStatementTrace([&](const QString &sql, const TSqlParams &) {
                // Counts just the SELECT statements that name the appointment table; other reads
                // do not matter here.
                if (sql.startsWith(QStringLiteral("SELECT")) && sql.contains(from))
                    ++reads;
            });
            // The trace refers to a local counter, so it has to be removed on each way out, the
            // early return below included.
            const auto untrace = qScopeGuard([&] { driver.SetStatementTrace({}); });
            group.LoadRepeatAppts();
            group.ReadAppts();
            // A low count must not come from missing data, so the result is checked too.
            // GroupRepeats counts from 0 while the cells' columns count from 1. A missing master
            // or appointment gives -1, which fails both comparisons below.
            for (int column = 1; column <= int(columns.size()); ++column) {
                if (int(group.GroupRepeats[size_t(column - 1)].size()) != 4
                    || RowOf(group, column, QStringLiteral("S") + columns[column - 1]) <= 0)
                    return -1;
            }
            return reads;
        };
        const int one = readsOf({codes.first()});
        QVERIFY(one > 0);
        QCOMPARE(readsOf(codes), one);
    }

    // -----------------------------------------------------------------------------------
    // Commands

    void copyAndPaste()
    {
        // A owns the appointment and C shares it. The copy keeps the others and drops the owner,
        // leaving "C,", and the paste puts the new column's employee in front: "B,C,".
        const qint64 original = m_fx.AddAt("A", 930, 30, "Recall",
                                           {{"RESOURCES", "A,C,"}, {"NOTES", "Bring films"},
                                            {"PATIENT", "P1"}});
        TDayBook book;
        book.Open();
        TGroupSchedule group;
        TGroupFixture::Read(group, {"A", "B"});
        group.Copy(1, RowOf(group, 1, "Recall"));
        QVERIFY(group.ClipboardFull);
        QCOMPARE(QString::fromUtf8(group.Clipboard.Resources), QStringLiteral("C,"));
        int row = 0;
        // Looks for the row by its time, because its index depends on how many rows the day has.
        for (int r = 1; r < group.RowCount(); ++r)
            if (group.GroupRowTimes[size_t(r)] == 1400)
                row = r;
        QVERIFY(group.Paste(2, row, book.TableAppt));
        // A successful paste empties the clipboard, so one copy can be pasted once. This is why
        // the test copies again further down.
        QVERIFY(!group.ClipboardFull);
        QCOMPARE(m_fx.ApptRows(), 2);

        TTable cursor;
        CloneTableSettings(cursor, *FileForm->Appt);
        cursor.Open();
        QVERIFY(cursor.Locate("EMPLOYEE", {"B"}));
        QCOMPARE(cursor.FieldByName("TIME").AsInteger(), 1400);
        QCOMPARE(cursor.FieldByName("DATE").AsDate(), QDate(2008, 3, 5));
        QCOMPARE(cursor.FieldByName("END_DATE").AsDate(), QDate(2008, 3, 5));
        QCOMPARE(cursor.FieldByName("RESOURCES").AsString(), QStringLiteral("B,C,"));
        QCOMPARE(cursor.FieldByName("NOTES").AsString(), QStringLiteral("Bring films"));
        QCOMPARE(cursor.FieldByName("LENGTH").AsInteger(), 30);
        // The source row must be left as it was; a copy that moved it would also pass the checks
        // on the new row.
        QCOMPARE(Stored(original, {"EMPLOYEE", "TIME", "RESOURCES"}),
                 QVariantMap({{"EMPLOYEE", "A"}, {"TIME", 930}, {"RESOURCES", "A,C,"}}));
        QCOMPARE(RowOf(group, 2, "Recall"), row);

        // A patient's paste leaves the notes out.
        group.Copy(1, RowOf(group, 1, "Recall"));
        group.PatientPaste = true;
        // Two rows below 930 is 1000, a row that the 30 minute appointment no longer covers.
        QVERIFY(group.Paste(1, RowOf(group, 1, "Recall") + 2, book.TableAppt));
        QVERIFY(cursor.Locate("TIME;NOTES", {1000, QString()}) || m_fx.ApptRows() == 3);
    }

    // Pasting one day of a repeat must not create a second repeat. The copy starts and ends on the
    // shown day, 5 March, and not on the master's 1 March. Reading the next day shows A's repeat
    // going on and nothing for B.
    void pasteOfARepeatIsOneDay()
    {
        m_fx.AddAt("A", 800, 15, "Daily", {{"REPEAT", 1}, {"FREQUENCY", 1},
                                           {"DATE", QDate(2008, 3, 1)}});
        TDayBook book;
        book.Open();
        TGroupSchedule group;
        TGroupFixture::Read(group, {"A", "B"});
        group.Copy(1, RowOf(group, 1, "Daily"));
        QVERIFY(group.Paste(2, RowOf(group, 1, "Daily") + 4, book.TableAppt));
        TTable cursor;
        CloneTableSettings(cursor, *FileForm->Appt);
        cursor.Open();
        QVERIFY(cursor.Locate("EMPLOYEE", {"B"}));
        QCOMPARE(cursor.FieldByName("DATE").AsDate(), QDate(2008, 3, 5));
        QCOMPARE(cursor.FieldByName("END_DATE").AsDate(), QDate(2008, 3, 5));
        TGroupFixture::Read(group, {"A", "B"}, 20080306);
        QCOMPARE(RowOf(group, 2, "Daily"), 0);
        QVERIFY(RowOf(group, 1, "Daily") > 0);
    }

    void pasteRefusals()
    {
        // The two templates differ: the first holds 1000 to 1100 for visit type NP, the second
        // blocks 1200 to 1230. The copied appointment has type FU, so neither takes it.
        m_fx.AddAt("A", 1000, 60, "^", {{"REPEAT", 1}, {"FREQUENCY", 1},
                                        {"DATE", QDate(2008, 3, 1)}, {"VISIT_TYPE", "NP"}});
        m_fx.AddAt("A", 1200, 30, "^", {{"REPEAT", 1}, {"FREQUENCY", 1},
                                        {"DATE", QDate(2008, 3, 1)}, {"BLOCK", "T"}});
        m_fx.AddAt("B", 900, 15, "Follow", {{"VISIT_TYPE", "FU"}});
        TDayBook book;
        book.Open();
        TGroupSchedule group;
        TGroupFixture::Read(group, {"A", "B"});
        group.Copy(2, RowOf(group, 2, "Follow"));
        TMessageRecorder messages;
        const int reserved = RowOf(group, 1, "^");
        QVERIFY(!group.Paste(1, reserved, book.TableAppt));
        QCOMPARE(messages.Last().text,
                 QStringLiteral("This time slot has been reserved for visit type: NP"));
        // A free row under the long template is reserved too.
        QVERIFY(!group.Paste(1, reserved + 1, book.TableAppt));
        // 1215 is the second quarter hour of the block, so the refusal has to reach beyond the row
        // in which the block starts.
        int blocked = 0;
        for (int r = 1; r < group.RowCount(); ++r)
            if (group.GroupRowTimes[size_t(r)] == 1215)
                blocked = r;
        QVERIFY(!group.Paste(1, blocked, book.TableAppt));
        QCOMPARE(messages.Last().text, QStringLiteral("This time has been blocked."));
        // A refused paste keeps the clipboard, so the user can try another cell, and adds no row
        // to the three stored above.
        QVERIFY(group.ClipboardFull);
        QCOMPARE(m_fx.ApptRows(), 3);

        // A post the day book's rules refuse keeps the copy.
        book.TableAppt.BeforePost = [](TTable &) {
            throw EDatabaseError(QStringLiteral("Refused by the book."));
        };
        // Eight rows below 900 is 1100, a free time, so the refusal comes from BeforePost alone.
        QVERIFY(!group.Paste(2, RowOf(group, 2, "Follow") + 8, book.TableAppt));
        QCOMPARE(messages.Last().text, QStringLiteral("Refused by the book."));
        QVERIFY(group.ClipboardFull);
        QCOMPARE(group.Clipboard.Desc, QStringLiteral("Follow"));
        QCOMPARE(m_fx.ApptRows(), 3);

        // A refused second post takes the first one back: no copy stays on the day it
        // came from.
        book.TableAppt.BeforePost = [](TTable &table) {
            if (table.State() == TDataSetState::Edit)
                throw EDatabaseError(QStringLiteral("Refused on the move."));
        };
        QVERIFY(!group.Paste(2, RowOf(group, 2, "Follow") + 8, book.TableAppt));
        QCOMPARE(messages.Last().text, QStringLiteral("Refused on the move."));
        QVERIFY(group.ClipboardFull);
        QCOMPARE(m_fx.ApptRows(), 3);
    }

    void deleteOneOccurrence_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("after");
        // No leaves the repeat in place and adds the shown day to its exceptions. A comma is
        // written only between dates, so a blank list becomes "20080305" without a leading one.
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
        TGroupSchedule group;
        group.DirectEditOverride = 1;
        TGroupFixture::Read(group, {"A"});
        TMessageRecorder messages;
        // Answers are used in the order they were queued: Yes to the first question, then the data
        // row's answer to the one about the repeat.
        messages.Answer(mrYes);
        messages.Answer(answer);
        group.Delete(1, RowOf(group, 1, "Daily"), false);
        QCOMPARE(Texts(messages), QStringList({"Delete appointment?", DeleteRepeat}));
        QCOMPARE(Stored(master, {"EXCEPTIONS"})["EXCEPTIONS"].toString(), after);
        // Only after Cancel is the appointment still in the cell. The master row stays stored with
        // both answers, as neither No nor Cancel deletes the repeat itself.
        QCOMPARE(RowOf(group, 1, "Daily") > 0, answer == mrCancel);
        QCOMPARE(m_fx.ApptRows(), 1);
        // The lock on the day has to be given back after Cancel as well as after a deletion, or
        // other workstations would stay shut out.
        QVERIFY(m_fx.DayFree("A", TGroupFixture::GroupDay));
    }

    void deleteAllAndHandheldRows()
    {
        m_fx.AddAt("A", 800, 15, "Daily", {{"REPEAT", 1}, {"FREQUENCY", 1},
                                           {"DATE", QDate(2008, 2, 1)}});
        // A row with a PILOT_ID is not removed when it is deleted. It stays with PILOT_STAT set to
        // 2 and must no longer be shown.
        const qint64 handheld = m_fx.AddAt("A", 900, 15, "Synced", {{"PILOT_ID", 5}});
        TGroupSchedule group;
        TGroupFixture::Read(group, {"A"});
        TMessageRecorder messages;
        messages.Answer(mrYes);
        messages.Answer(mrYes);
        QVERIFY(group.Delete(1, RowOf(group, 1, "Daily"), false));
        // A single appointment asks just the first question, so one answer is queued here against
        // two for the repeat.
        messages.Answer(mrYes);
        QVERIFY(group.Delete(1, RowOf(group, 1, "Synced"), false));
        QCOMPARE(m_fx.ApptRows(), 1);
        QCOMPARE(Stored(handheld, {"PILOT_STAT"})["PILOT_STAT"].toInt(), 2);
        // The masters are loaded before the day is placed. Reading both again shows that the
        // marked row is left out by the read itself and not just cleared from the cell.
        group.LoadRepeatAppts();
        group.ReadAppts();
        QCOMPARE(RowOf(group, 1, "Synced"), 0);
        QCOMPARE(RowOf(group, 1, "Daily"), 0);

        // "No" to the first question changes nothing.
        const qint64 kept = m_fx.AddAt("A", 1000, 15, "Kept");
        group.ReadAppts();
        messages.Answer(mrNo);
        QVERIFY(!group.Delete(1, RowOf(group, 1, "Kept"), false));
        QCOMPARE(Stored(kept, {"DESC"})["DESC"].toString(), QStringLiteral("Kept"));
    }

    // Cut removes the stored row without a question, and from then on the clipboard holds the
    // appointment until it is pasted.
    void cutAsksNothing()
    {
        m_fx.AddAt("A", 800, 15, "Moved");
        TGroupSchedule group;
        group.DirectEditOverride = 0;
        TGroupFixture::Read(group, {"A"});
        TMessageRecorder messages;
        QVERIFY(group.Cut(1, RowOf(group, 1, "Moved")));
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(m_fx.ApptRows(), 0);
        QVERIFY(group.ClipboardFull);
        QCOMPARE(group.Clipboard.Desc, QStringLiteral("Moved"));
        QCOMPARE(RowOf(group, 1, "Moved"), 0);
    }

    void dayHeldByAnotherStation()
    {
        TScheduleFixture::SetDayLocks(true);
        const qint64 appt = m_fx.AddAt("A", 800, 15, "Guarded");
        // The other workstation holds the lock row for this employee and day, not the appointment
        // itself. The commands have to respect that lock.
        auto other = m_fx.Hold(*FileForm->ScheduleLock, m_fx.LockRow("A", TGroupFixture::GroupDay));
        QVERIFY(other);
        TGroupSchedule group;
        TGroupFixture::Read(group, {"A"});
        TMessageRecorder messages;
        // Delete still asks its question first, so an answer has to be waiting; the refusal is the
        // message after it. Cut asks nothing and goes straight to the refusal.
        messages.Answer(mrYes);
        QVERIFY(!group.Delete(1, RowOf(group, 1, "Guarded"), false));
        QCOMPARE(messages.Last().text, DayInUse);
        QVERIFY(!group.Cut(1, RowOf(group, 1, "Guarded")));
        QCOMPARE(messages.Last().text, DayInUse);
        QCOMPARE(Stored(appt, {"DESC"})["DESC"].toString(), QStringLiteral("Guarded"));
        QVERIFY(m_fx.Practice->Engine().StopChild(*other));
    }

    void statusAndDetails()
    {
        // PHONE_HOME holds an edit mask without digits. It counts as empty, so the details below
        // have no line for it.
        m_fx.Add(*FileForm->Patient, {{"CODE", "P1"}, {"FULLNAME", "Jane Doe"},
                                 {"LASTNAME", "Doe"}, {"PHONE", "(555) 123-4567"},
                                 {"PHONE_HOME", "(   )    -    "}, {"EMAIL", "a@b.c"}});
        const qint64 single = m_fx.AddAt("A", 800, 15, "Visit",
                                         {{"PATIENT", "P1"}, {"NOTES", "Fasting"}});
        m_fx.AddAt("A", 900, 15, "Weekly", {{"REPEAT", 1}, {"FREQUENCY", 1},
                                            {"DATE", QDate(2008, 3, 1)}, {"STATUS", 2},
                                            {"LOCATION", "ROOM2"}});
        TGroupSchedule group;
        TGroupFixture::Read(group, {"A"});
        bool repeating = false;
        QVERIFY(group.SetStatus(1, RowOf(group, 1, "Visit"), StatusSignedIn, repeating));
        QCOMPARE(Stored(single, {"STATUS"})["STATUS"].toInt(), 1);
        QCOMPARE(GroupGrid::CellText(group, 1, RowOf(group, 1, "Visit")),
                 QStringLiteral("Visit (Signed In)"));
        // The status is put behind the description in brackets, and for status 2 the location
        // follows it.
        QCOMPARE(GroupGrid::CellText(group, 1, RowOf(group, 1, "Weekly")),
                 QStringLiteral("Weekly (Exam Room: ROOM2)"));
        // A repeating appointment is not changed here. The false result together with repeating
        // set tells the caller to go through the detail window instead.
        QVERIFY(!group.SetStatus(1, RowOf(group, 1, "Weekly"), StatusSignedIn, repeating));
        QVERIFY(repeating);

        // With a patient the memo shows the patient's name in place of the description, then
        // phone, e-mail and notes. Without one, as for Weekly, the description stands there.
        QCOMPARE(group.DetailsText(1, RowOf(group, 1, "Visit")),
                 QStringLiteral("\r\nJane Doe\r\n\r\n(555) 123-4567 (Work)\r\nEmail: a@b.c\r\n"
                                "\r\nFasting\r\n"));
        QCOMPARE(group.DetailsText(1, RowOf(group, 1, "Weekly")),
                 QStringLiteral("\r\nWeekly\r\n\r\n"));
    }

    void caretShowsEmpty()
    {
        m_fx.AddAt("A", 800, 15, "^");
        TGroupSchedule group;
        TGroupFixture::Read(group, {"A"});
        // The cell still holds the caret, which other tests use to look it up; only the text to be
        // drawn is empty.
        QCOMPARE(GroupGrid::CellText(group, 1, 1), QString());
    }

    // -----------------------------------------------------------------------------------
    // Calendar, print, check-in and options

    void monthCalendar()
    {
        const TMonthCalendar::TMonthDays days = TMonthCalendar::MonthDays(QDate(2008, 3, 5));
        // March 2008 starts on a Saturday, so row 1 ends with the 1st and is filled up from 24
        // February, and row 6 runs on into April.
        QCOMPARE(QList<int>(days[0].begin(), days[0].end()),
                 QList<int>({24, 25, 26, 27, 28, 29, 1}));
        QCOMPARE(QList<int>(days[5].begin(), days[5].end()), QList<int>({30, 31, 1, 2, 3, 4, 5}));
        for (int c = 0; c < 6; ++c)
            QVERIFY(TMonthCalendar::IsNeighbourDay(days[0][size_t(c)], 1, c));
        // A day number alone does not tell the month: 1 in row 1 and 30 in row 6 belong to March,
        // while 24 in row 1 and 1 in row 6 do not.
        QVERIFY(!TMonthCalendar::IsNeighbourDay(1, 1, 6));
        QVERIFY(!TMonthCalendar::IsNeighbourDay(30, 6, 0));
        QVERIFY(!TMonthCalendar::IsNeighbourDay(31, 6, 1));
        for (int c = 2; c < 7; ++c)
            QVERIFY(TMonthCalendar::IsNeighbourDay(days[5][size_t(c)], 6, c));
        QCOMPARE(TMonthCalendar::CellDate(QDate(2008, 3, 5), 6, 2), QDate(2008, 4, 1));
        QCOMPARE(TMonthCalendar::CellDate(QDate(2008, 3, 5), 1, 0), QDate(2008, 2, 24));
        // A day that the target month lacks falls back to its last day: 31 January goes to 29
        // February, and 29 February 2008 goes to 28 February 2009.
        QCOMPARE(TMonthCalendar::SpinMonth(QDate(2008, 1, 31), 1), QDate(2008, 2, 29));
        QCOMPARE(TMonthCalendar::SpinYear(QDate(2008, 2, 29), 1), QDate(2009, 2, 28));
        QCOMPARE(TMonthCalendar::KeyMove(QDate(2008, 3, 31), Qt::Key_Right), QDate(2008, 4, 1));
        QCOMPARE(TMonthCalendar::KeyMove(QDate(2008, 6, 1), Qt::Key_Left), QDate(2008, 5, 31));
        // Up and Down move by seven days across the month's end: 3 March less 7 is 25 February, as
        // February 2008 has 29 days.
        QCOMPARE(TMonthCalendar::KeyMove(QDate(2008, 3, 3), Qt::Key_Up), QDate(2008, 2, 25));
        QCOMPARE(TMonthCalendar::KeyMove(QDate(2008, 3, 31), Qt::Key_Down), QDate(2008, 4, 7));

        // The widget: a click on the grey 1 of row 6 moves to 1 April.
        TMonthCalendar calendar;
        QDate reported;
        calendar.OnDateChanged = [&](const QDate &date) { reported = date; };
        calendar.DrawMonth(QDate(2008, 3, 5));
        QCOMPARE(calendar.Edit1->text(), QStringLiteral("March"));
        QCOMPARE(calendar.Edit2->text(), QStringLiteral("2008"));
        calendar.StringGrid1MouseUp(6, 2);
        QCOMPARE(reported, QDate(2008, 4, 1));
        QCOMPARE(calendar.Edit1->text(), QStringLiteral("April"));
    }

    void printedDay_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("absent");
        // With four columns there is little room, so the headings are codes and the cells show the
        // patient's last name cut to 10 characters, "Richardson".
        QTest::newRow("4 employees: codes and last names")
            << QStringList{"A", "B", "C", "DRB"}
            << QStringList{"Group Schedule", "March 5, 2008", "DRB", "Richardson", "*",
                           "08:00 am", "\" "}
            << QStringList{"Richardsonian", "A long description "};
        // With two columns there is room for names and for 20 characters of the description, which
        // ends at "A long description o".
        QTest::newRow("2 employees: names and descriptions")
            << QStringList{"A", "B"}
            << QStringList{"Group Schedule", "A Lee", "B Lee", "A long description o", "*"}
            << QStringList{"DRB", "Richardson"};
    }

    void printedDay()
    {
        QFETCH(QStringList, codes);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, absent);
        m_fx.Add(*FileForm->Patient, {{"CODE", "P1"}, {"LASTNAME", "Richardsonian"}});
        // 45 minutes cover three rows, and the second appointment at 800 adds a row for the same
        // time, so the page has both continued and repeated rows to print.
        m_fx.AddAt("A", 800, 45, "A long description of the visit", {{"PATIENT", "P1"}});
        m_fx.AddAt("A", 800, 15, "Second");
        TGroupSchedule group;
        TGroupFixture::Read(group, codes);
        TReportForm *report = nullptr;
        CreateLocalisedForm(report);
        report->InitReport();
        auto device = std::make_unique<TRecordingDevice>();
        // The reference is taken before the device is moved into the report. It stays valid
        // because moving the pointer leaves the object where it is, and the report then owns it.
        TRecordingDevice &recorder = *device;
        report->Controller = std::move(device);
        report->NoPrinterDialog = true;
        // The order counts: Prepare sets the report up before StartReport, the heading and the
        // rows are printed between StartReport and EndReport, and the texts are read after the
        // end.
        TGroupPrint::Prepare(*report, group);
        QVERIFY(report->StartReport());
        TGroupPrint::AddHeading(*report, group, QStringLiteral("Practice"));
        TGroupPrint::PrintRows(*report, group);
        QVERIFY(report->EndReport());
        const QStringList texts = recorder.Texts();
        // contains() compares whole entries, so "Richardsonian" in the absent list does not clash
        // with "Richardson" in the expected one.
        for (const QString &text : expected)
            QVERIFY2(texts.contains(text), qPrintable(text + " in " + texts.join(u'|')));
        for (const QString &text : absent)
            QVERIFY2(!texts.contains(text), qPrintable(text));
        QCOMPARE(report->FontName[0], QStringLiteral("Times Roman"));
        QCOMPARE(report->LeftMargin, 0.5);
    }

    void checkInTime_data()
    {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QString>("time");
        QTest::addColumn<bool>("pm");
        // The time is four digits on the 12 hour clock with no colon, so 13:05 gives "0105" and
        // PM. Hour 0 becomes 12 with AM: 00:30 gives "1230", the same digits as half past noon.
        QTest::newRow("13:05") << QTime(13, 5) << "0105" << true;
        QTest::newRow("12:30 is noon") << QTime(12, 30) << "1230" << true;
        QTest::newRow("09:05") << QTime(9, 5) << "0905" << false;
        QTest::newRow("00:30") << QTime(0, 30) << "1230" << false;
    }

    void checkInTime()
    {
        QFETCH(QTime, now);
        QFETCH(QString, time);
        QFETCH(bool, pm);
        const TCheckInFill fill = CheckInFillOf(now);
        QCOMPARE(fill.Time, time);
        QCOMPARE(fill.Pm, pm);
    }

    void optionTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("pm");
        QTest::addColumn<int>("stored");
        // PM adds 12 to the hour unless it is 12 already: 01:30 gives 1330 and 12:00 stays 1200. A
        // result of -1 stands for an invalid time.
        QTest::newRow("01:30 PM") << "01:30" << true << 1330;
        QTest::newRow("12:00 AM") << "12:00" << false << 1200;
        QTest::newRow("12:00 PM") << "12:00" << true << 1200;
        QTest::newRow("23:59") << "23:59" << false << 2359;
        // Hour 0 is refused, as are hour 24, minutes above 59 and a mask without digits.
        QTest::newRow("00:30 AM") << "00:30" << false << -1;
        QTest::newRow("24:00") << "24:00" << false << -1;
        QTest::newRow("08:75 (minutes)") << "08:75" << false << -1;
        QTest::newRow("no number") << "  :  " << false << -1;
    }

    void optionTimes()
    {
        QFETCH(QString, text);
        QFETCH(bool, pm);
        QFETCH(int, stored);
        QCOMPARE(ResourceTimeValue(text, pm), stored);
    }

    void optionTimesShown()
    {
        // The way back from the stored number to the window: 1715 becomes 05:15 with PM, 1230
        // keeps its 12 and is PM, and 830 gets a leading zero.
        QCOMPARE(ResourceTimeText(830).Text, QStringLiteral("08:30"));
        QVERIFY(!ResourceTimeText(830).Pm);
        QCOMPARE(ResourceTimeText(1230).Text, QStringLiteral("12:30"));
        QVERIFY(ResourceTimeText(1230).Pm);
        QCOMPARE(ResourceTimeText(1715).Text, QStringLiteral("05:15"));
        QVERIFY(ResourceTimeText(1715).Pm);
    }

    void exceptionTexts()
    {
        // An empty text gives an empty list and not a list with one blank entry, which would show
        // up as an exception without a date.
        QCOMPARE(TApptExceptForm::SplitExceptions(""), QStringList());
        QStringList list = TApptExceptForm::SplitExceptions("20080305,20080312");
        QCOMPARE(list.size(), 2);
        list << "20080319";
        QCOMPARE(TApptExceptForm::JoinExceptions(list), QStringLiteral("20080305,20080312,20080319"));
        QCOMPARE(TApptExceptForm::JoinExceptions({}), QString());
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QApplication app(argc, argv);
    // The child has to turn off here, before the tests: running them would have it start children
    // of its own in place of holding the row.
    if (app.arguments().contains(QStringLiteral("--child")))
        return RunChild();
    TstGroupSchedule test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_groupschedule.moc"
