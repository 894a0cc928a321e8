/*
 * Drives the schedule window against a practice that is started before each test and stopped after
 * it. A test stores its rows through the fixture, opens the book, works it by slot number, click
 * or key, and compares slots, cell texts, the status bar, recorded messages and recorded dialogs.
 * Where two stations meet, a child process takes its task from environment variables and, in the
 * modes run here by RunChild itself, answers with one line on standard output. Rows and the day
 * lock setting mostly have to be in place before the book opens, because opening it reads the day.
 * Slot numbers count from 1 while the grid's items count from 0, so row - 1 appears wherever the
 * two meet.
 */
#include "schedulefixture.h"

#include "data/engine/errors.h"
#include "data/engine/sqldriver.h"
#include "framework/dialogseam.h"
#include "framework/messagerecorder.h"
#include "schedule/apptdetailrules.h"
#include "schedule/bookclock.h"
#include "schedule/daygrid.h"
#include "schedule/dayregister.h"
#include "framework/dbgrid.h"
#include "schedule/scheduleform.h"
#include "schedule/scheduleforms.h"
#include "testpaths.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QStatusBar>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <QtTest>

#include <iostream>

// The day book's window: the grid's texts and colours, the status filter, inserting a row,
// typing into the grid, and the day lock between two workstations (this program started
// again as the other one).

namespace {

// Compared character for character with both the book's ReadOnlyText and the status bar, so the
// two spaces after the full stop count.
const QString ReadOnly =
    QStringLiteral("Read only.  The day selected is in use by another workstation.");

// What the other workstation's book does to the appointments: "move" cuts the appointment
// QUIL_CHILD_RECNO and pastes it at 11:00 (a new row, as the book's paste writes it);
// "book" books DRA at 9:00.
void ChangeAppointments(TFileForm &form, const QString &mode)
{
    // The change goes through a table of its own, so seeking and deleting here leave the position
    // of form.Appt alone.
    TTable appts;
    CloneTableSettings(appts, *form.Appt);
    appts.Open();
    // These are the complete values for "book". For "move" the description, patient, length and
    // time are replaced below, while employee, resources, repeat and date stay, so the pasted row
    // lands on the fixture's day for DRA.
    QVariantMap values{{"EMPLOYEE", "DRA"}, {"RESOURCES", "DRA,"}, {"LENGTH", 15},
                       {"REPEAT", 0}, {"DATE", YMDToDate(TScheduleFixture::Day)},
                       {"TIME", 900}, {"DESC", "Booked on WS2"}};
    if (mode == u"move") {
        // An unset or non-numeric variable turns into 0 here. The exception for a record that is
        // not found ends in RunChild's catch, which prints it and returns 2.
        if (!appts.GotoRecord(qEnvironmentVariable("QUIL_CHILD_RECNO").toLongLong()))
            throw std::runtime_error("no appointment to move");
        // The fields have to be copied while the cursor is still on the old row; after Delete they
        // can no longer be read from it.
        for (const char *name : {"DESC", "PATIENT", "LENGTH"})
            values.insert(QLatin1String(name), appts.FieldByName(QLatin1String(name)).Value());
        values.insert(QStringLiteral("TIME"), 1100);
        appts.Delete();
    }
    AddRow(appts, values);
}

// The other workstation: opens the practice, reads DRA's day in day-lock mode and says
// whether it holds it. "probe" ends at once; "hold" keeps the day until it is killed.
// "row" holds one appointment in edit, as its detail window does, until it is killed.
int RunChild()
{
    // The row mode leaves before any form or day book exists, so it asks for no day lock. It
    // stands outside the large try block below and therefore needs its own.
    if (qEnvironmentVariable("QUIL_CHILD_MODE") == u"row") {
        try {
            return HoldChildRow();
        } catch (const std::exception &error) {
            std::cerr << error.what() << std::endl;
            return 2;
        }
    }
    ResetProgramValues();
    const TConnectionParams params = TEngineFixture::ChildParams();
    // Declared outside the try block so that the folder outlives the form that works in it;
    // QTemporaryDir removes it when RunChild returns.
    QTemporaryDir pgRoot;
    // With SQLite both stations must use the same data folder, since the database is a file in it.
    // Otherwise the connection parameters lead to the shared data and the child gets an empty
    // folder of its own.
    DataRoot = (params.Kind == TConnectionParams::Engine::Sqlite ? params.DataRoot
                                                                 : pgRoot.path())
               + u'/';
    ProgramFolder = TestDefaultsDir() + u'/';
    CurrentEmployee = QStringLiteral("FRONT2");
    try {
        // The form keeps a pointer to the host, so the host is declared first and is destroyed
        // last.
        TFakeFileFormHost host;
        TFileForm form(&host);
        form.SetConnectionParams(params);
        form.FileFormCreate();
        // Nothing is printed in this case, so a parent waiting for READY or DONE fails on the
        // missing word; exit code 3 tells it apart from an exception, which gives 2.
        if (form.Aborted)
            return 3;
        const QString mode = qEnvironmentVariable("QUIL_CHILD_MODE");
        // These two modes return before a TDayBook is made, so they change appointments without
        // claiming the day.
        if (mode == u"move" || mode == u"book") {
            ChangeAppointments(form, mode);
            std::cout << "DONE" << std::endl;
            return 0;
        }
        TDayBook book;
        // Must be set before Show reads the day, or the DayHeld answer printed below would not be
        // about a day lock.
        book.DayLockMode = true;
        TScheduleFixture::Show(book);
        // std::endl flushes the line. In hold mode the process goes on sleeping, and without the
        // flush the parent could wait in vain for the word.
        std::cout << "READY " << (book.DayHeld() ? "HELD" : "READONLY") << std::endl;
        // Two minutes outlast the parent's 60 second waits, yet a child that is never stopped
        // still ends by itself.
        if (qEnvironmentVariable("QUIL_CHILD_MODE") == u"hold")
            QThread::sleep(120);
        book.Close();
    } catch (const std::exception &error) {
        std::cerr << error.what() << std::endl;
        return 2;
    }
    return 0;
}

// Takes a slot number counted from 1. A cell without an item reads as empty text, so a missing
// cell shows up as a failed comparison and not as a crash.
QString CellText(TScheduleForm *book, int row, int column)
{
    QTableWidgetItem *item = book->DrawGrid1->item(row - 1, column);
    return item ? item->text() : QString();
}

} // namespace

// All tests share one fixture object, but init and cleanup start and stop it around each of them,
// so no test may count on rows left by another.
class TstScheduleForm : public QObject
{
    Q_OBJECT

    TScheduleFixture m_fx;

    std::unique_ptr<QProcess> StartStation(const QString &mode)
    {
        // The leading :: picks the free function; without it the member of the same name would
        // hide it and the call would not compile.
        return ::StartStation(m_fx.Practice->Engine(), mode, QStringLiteral("FRONT2 on WS2"));
    }

    // What a second workstation gets when it reads the day now: "HELD" or "READONLY".
    QString Probe()
    {
        // A separate process is used because the lock is between stations; a second book in this
        // process would not show what another station gets.
        auto child = StartStation("probe");
        if (!child->waitForFinished(60000))
            return QStringLiteral("no answer");
        const QString out = QString::fromUtf8(child->readAllStandardOutput()).trimmed();
        // Output and error text are returned together, so the failed comparison in the calling
        // test prints the child's own message.
        if (!out.startsWith("READY "))
            return out + QString::fromUtf8(child->readAllStandardError());
        // Drops the six characters of "READY ", so "READY HELD" becomes "HELD".
        return out.mid(6);
    }

    // Types into the appointment column of a row through the grid's editor.
    void Type(TScheduleForm *book, int row, const QString &text)
    {
        // The text stays in the open editor, as no Enter is sent. The caller decides what writes
        // it: leaving the grid, or another window's claim on the day.
        book->DrawGrid1->setFocus();
        book->DrawGrid1->setCurrentCell(row - 1, 1);
        book->DrawGrid1->editItem(book->DrawGrid1->item(row - 1, 1));
        auto *editor = book->DrawGrid1->findChild<QLineEdit *>();
        // A failed QVERIFY returns from this helper alone; the calling test is marked as failed
        // but runs on.
        QVERIFY(editor);
        // Selecting everything makes the typed keys replace the old cell text instead of adding to
        // it.
        editor->selectAll();
        QTest::keyClicks(editor, text);
    }

    void LeaveGrid(TScheduleForm *book)
    {
        // Focus can move only in an active window, so tests that come through here activate the
        // book first. The events are processed before the check so that work queued by the focus
        // change is done when the caller looks.
        book->EditEmployee->setFocus();
        QApplication::processEvents();
        QVERIFY(book->EditEmployee->hasFocus());
    }

private slots:
    void init()
    {
        // QSKIP inside init skips the test about to run, so a machine without the needed database
        // engine reports skips with the reason rather than failures.
        if (!m_fx.Start())
            QSKIP(qPrintable(m_fx.Practice->Unavailable()));
        RegisterScheduleForms();
    }
    // Runs after a failed test too, so it cannot assume how far the test came. The book is closed
    // and deleted while the practice still runs, and the day locks are switched off so the next
    // test starts without them.
    void cleanup()
    {
        if (ScheduleForm) {
            ScheduleForm->Book.Close();
            delete ScheduleForm;
        }
        TScheduleFixture::SetDayLocks(false);
        m_fx.Stop();
    }

    // Needs no stored rows: the slots are filled by hand, because TimeTexts works from the book's
    // slots alone.
    void timeTexts()
    {
        TDayBook book;
        // The second 900 repeats the row above and becomes a ditto mark. The full hours 900, 1300
        // and 1200 carry am or pm, the half hours 930 and 30 do not, and 30 reads 0:30, not 12:30.
        const int times[] = {900, 900, 930, 1300, 1200, 30};
        book.SlotCount = 6;
        for (int i = 0; i < 6; ++i)
            book.DaySlots[size_t(i + 1)].Time = quint16(times[i]);
        const QStringList expected{"9:00|am", "\"|", "9:30|", "1:00|pm", "12:00|pm", "0:30|"};
        for (int row = 1; row <= 6; ++row) {
            QString text;
            QString suffix;
            DayGrid::TimeTexts(book, row, text, suffix);
            QCOMPARE(text + u'|' + suffix, expected[row - 1]);
        }
    }

    void statusWordsAndColours()
    {
        // Switches on the conflict colour for DRA. Only the 900 appointment is expected to show
        // it: it runs 30 minutes and so overlaps the one at 915.
        m_fx.SetResource("DRA", {{"FLAGCNFL", true}, {"CNFLCOLOR", 0x0000FF}});
        m_fx.AddAppt(800, 15, "Exam", {{"STATUS", 2}, {"LOCATION", "ROOM2"}});
        m_fx.AddAppt(815, 15, "Exam too", {{"STATUS", 2}});
        m_fx.AddAppt(830, 15, "Confirmed", {{"STATUS", 7}, {"PATIENT", "P1"},
                                            {"REASON", "Knee pain\r\nsince May"}});
        m_fx.Add(*m_fx.Form->Patient, {{"CODE", "P1"}, {"PHONE", "555-0101"},
                                       {"PHONE_HOME", "555-0102"}, {"PHONE_CELL", "555-0103"}});
        m_fx.AddAppt(900, 30, "First");
        // Shares the slot at 915 with the appointment from 900 but has a colour of its own, which
        // must win over the conflict colour.
        m_fx.AddAppt(915, 15, "Own colour", {{"COLOR", 0x00FF00}});
        // The row is dated 1 January 2008 and reaches the day on show through its repeat. Its
        // description "^" must not appear in the grid, where the cell holds a single space.
        m_fx.AddAppt(1000, 60, "^", {{"REPEAT", 1}, {"FREQUENCY", 1},
                                     {"DATE", QDate(2008, 1, 1)}, {"COLOR", 0xFF0000}});
        TScheduleForm *book = OpenBook();
        // Both rows have status 2. The location follows the status word after a colon when there
        // is one, and without it the word stands alone.
        QCOMPARE(CellText(book, Row(book, 800, false), 1), QStringLiteral(" Exam (Exam Room: ROOM2)"));
        QCOMPARE(CellText(book, Row(book, 815, false), 1), QStringLiteral(" Exam too (Exam Room)"));
        QCOMPARE(CellText(book, Row(book, 830, false), 1), QStringLiteral(" Confirmed (Confirmed)"));
        const int confirmed = Row(book, 830, false);
        // The stored reason has two lines; the column takes the text up to the line break.
        QCOMPARE(CellText(book, confirmed, 2), QStringLiteral("Knee pain"));
        QCOMPARE(CellText(book, confirmed, 3), QStringLiteral("555-0101"));
        QCOMPARE(CellText(book, confirmed, 4), QStringLiteral("555-0102"));
        QCOMPARE(CellText(book, confirmed, 5), QStringLiteral("555-0103"));
        const int templ = Row(book, 1000, false);
        QCOMPARE(CellText(book, templ, 1), QStringLiteral(" "));
        QCOMPARE(DayGrid::CellColor(book->Book, templ, 1), 0xFF0000);
        QCOMPARE(DayGrid::CellColor(book->Book, Row(book, 900, false), 1), 0x0000FF);
        QCOMPARE(DayGrid::CellColor(book->Book, Row(book, 915, false), 1), 0x00FF00);
        // A free slot has neither appointment nor template, so it falls back to the plain window
        // colour.
        QCOMPARE(DayGrid::CellColor(book->Book, Row(book, 1100, true), 1), DayGrid::WindowColor);
        // Stored colours keep red in the lowest byte and blue in the highest, so 0xFF0000 has to
        // arrive in Qt as pure blue. Passing the number straight to QColor would give red.
        QCOMPARE(book->DrawGrid1->item(templ - 1, 1)->background().color(), QColor(0, 0, 0xFF));
    }

    // Each row gives the index in the status box and the descriptions that must remain, in slot
    // order.
    void statusFilter_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("kept");
        QTest::newRow("(All Records)") << 0 << "Signed Confirmed Plain";
        QTest::newRow("Signed In") << 1 << "Signed";
        QTest::newRow("empty eighth entry") << 7 << "Confirmed";
    }
    void statusFilter()
    {
        QFETCH(int, entry);
        QFETCH(QString, kept);
        m_fx.AddAppt(900, 15, "Signed", {{"STATUS", 1}});
        m_fx.AddAppt(915, 15, "Confirmed", {{"STATUS", 7}});
        m_fx.AddAppt(930, 15, "Plain");
        TScheduleForm *book = OpenBook();
        QCOMPARE(book->ComboBoxStatus->count(), 8);
        // The last entry has no text but is still a working filter: choosing index 7 keeps the
        // appointment with STATUS 7.
        QCOMPARE(book->ComboBoxStatus->itemText(7), QString());
        book->ComboBoxStatus->setCurrentIndex(entry);
        QStringList shown;
        for (int i = 1; i <= book->Book.SlotCount; ++i)
            if (!book->Book.DaySlots[size_t(i)].IsFree())
                shown << book->Book.DaySlots[size_t(i)].Desc;
        QCOMPARE(shown.join(u' '), kept);
    }

    void insertRefusals()
    {
        // The repeating block runs from 1000 for 30 minutes, so the slot at 1015 lies inside it.
        // That slot counts as free, yet an insert there must be refused.
        m_fx.AddAppt(1000, 30, "^", {{"REPEAT", 1}, {"FREQUENCY", 1},
                                     {"DATE", QDate(2008, 1, 1)}, {"BLOCK", "T"}});
        TScheduleForm *book = OpenBook();
        // Focus events reach the controls only in an active window, and the prompts in the status
        // bar depend on them.
        QApplication::setActiveWindow(book);
        QVERIFY(QTest::qWaitForWindowActive(book));
        // Focus is put elsewhere first, so that giving it to the grid is a real change and writes
        // the prompt.
        book->EditEmployee->setFocus();
        book->DrawGrid1->setFocus();
        QCOMPARE(book->StatusBar1->currentMessage(),
                 QStringLiteral("  Press F3 to add/edit appointments"));
        TMessageRecorder messages;
        const int rows = book->Book.SlotCount;
        book->SetCurrentSlot(Row(book, 1015, true));
        book->SpeedButtonInsertClick();
        QCOMPARE(messages.Last().text, QStringLiteral("This time has been blocked."));
        QCOMPARE(book->Book.SlotCount, rows);

        // Outside day-lock mode the insert opens the detail on the current slot.
        TDialogRecorder dialogs;
        book->SetCurrentSlot(Row(book, 900, true));
        book->SpeedButtonInsertClick();
        QCOMPARE(dialogs.Count(), 1);

        // A grid of 400 rows (399 slots and the heading) takes no more (in day-lock mode,
        // where no detail re-reads the day).
        book->Book.DayLockMode = true;
        // Switching the mode on claims nothing by itself; reading the day again takes the lock.
        book->ReadAppts();
        QVERIFY(book->Book.DayHeld());
        book->EditEmployee->setFocus();
        // The full day is made by raising the count by hand instead of storing hundreds of
        // appointments. The added slots get a time so that they look like rows of a day.
        book->Book.SlotCount = TDayBook::MaxDaySlots - 1;
        for (int i = rows + 1; i <= book->Book.SlotCount; ++i)
            book->Book.DaySlots[size_t(i)].Time = 2000;
        book->SetCurrentSlot(1);
        messages.Clear();
        book->SpeedButtonInsertClick();
        QCOMPARE(book->Book.SlotCount, TDayBook::MaxDaySlots - 1);
        // Still the one dialog from the insert at 900: the refused insert must not open a detail
        // either.
        QCOMPARE(dialogs.Count(), 1);
        book->Book.ReleaseDay();
    }

    void everyEditCommandOpensTheDetailOnce()
    {
        TScheduleForm *book = OpenBook();
        QApplication::setActiveWindow(book);
        QVERIFY(QTest::qWaitForWindowActive(book));
        const int row = Row(book, 900, true);
        book->SetCurrentSlot(row);
        TDialogRecorder dialogs;
        // The double click opens the detail rather than typing in place.
        QTableWidget *grid = book->DrawGrid1;
        const QModelIndex index = grid->model()->index(row - 1, 1);
        // The mouse events go to a point in the viewport, so the row must be scrolled into sight
        // before its rectangle is taken; otherwise the click would miss the cell.
        grid->scrollTo(index);
        const QRect cell = grid->visualRect(index);
        QVERIFY(grid->viewport()->rect().contains(cell.center()));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(dialogs.Count(), 1);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_F3);
        QCOMPARE(dialogs.Count(), 2);
        book->SpeedButtonEdit->click();
        QCOMPARE(dialogs.Count(), 3);
        book->MenuEditDetail->trigger();
        QCOMPARE(dialogs.Count(), 4);
        QCOMPARE(dialogs.Dialogs().last().className, QStringLiteral("TApptDetailForm"));
    }

    void insertedRowBooksASecondAppointment()
    {
        // Set before the book opens, so that its first read already claims the day.
        TScheduleFixture::SetDayLocks(true);
        m_fx.AddAppt(900, 15, "Checkup");
        TScheduleForm *book = OpenBook();
        QApplication::setActiveWindow(book);
        QVERIFY(QTest::qWaitForWindowActive(book));
        QVERIFY(book->Book.DayHeld());
        book->DrawGrid1->setFocus();
        QCOMPARE(book->StatusBar1->currentMessage(),
                 QStringLiteral("  Press F2 to add/edit appointment.   Press F3 to zoom "
                                "appointment detail."));
        const int rows = book->Book.SlotCount;
        book->SetCurrentSlot(Row(book, 900, false));
        book->SpeedButtonInsertClick();
        QCOMPARE(book->Book.SlotCount, rows + 1);
        const int inserted = book->CurrentSlot();
        // The new row takes the time of the row it was inserted from and becomes the current slot,
        // which is how a second appointment at 900 gets a place.
        QCOMPARE(int(book->Book.DaySlots[size_t(inserted)].Time), 900);
        QVERIFY(book->Book.DaySlots[size_t(inserted)].IsFree());
        Type(book, inserted, QStringLiteral("Recheck"));
        LeaveGrid(book);
        QStringList at900;
        for (int i = 1; i <= book->Book.SlotCount; ++i)
            if (book->Book.DaySlots[size_t(i)].Time == 900)
                at900 << book->Book.DaySlots[size_t(i)].Desc;
        // Two appointments at the same time have no order this test relies on, so the descriptions
        // are sorted before comparing.
        at900.sort();
        QCOMPARE(at900, QStringList({"Checkup", "Recheck"}));
    }

    // The task grid says how to edit tasks while it has the focus, whichever control it
    // came from; leaving it leaves the day's state alone.
    void taskGridPrompt()
    {
        TScheduleForm *book = OpenBook();
        QApplication::setActiveWindow(book);
        QVERIFY(QTest::qWaitForWindowActive(book));
        // Prompts are added behind the read-only text, so the expectation is built from whatever
        // the book holds there and not from a fixed string.
        const QString tasks = book->Book.ReadOnlyText + QStringLiteral("  Press F2 to edit tasks");
        book->EditEmployee->setFocus();
        book->DBGrid1->setFocus();
        QCOMPARE(book->StatusBar1->currentMessage(), tasks);
        book->DrawGrid1->setFocus();
        QCOMPARE(book->StatusBar1->currentMessage(),
                 book->Book.ReadOnlyText + QStringLiteral("  Press F3 to add/edit appointments"));
        book->DBGrid1->setFocus();
        QCOMPARE(book->StatusBar1->currentMessage(), tasks);
        LeaveGrid(book);
        QCOMPARE(book->StatusBar1->currentMessage(), book->Book.ReadOnlyText);
    }

    // Day locks switched on while the book is open count from the next detail: the day is
    // this station's while the detail is up, so another station reads it read-only.
    void dayLocksSwitchedOnWhileTheBookIsOpen()
    {
        m_fx.AddAppt(900, 15, "Checkup");
        TScheduleForm *book = OpenBook();
        // Shows that the book opened without locks; otherwise the switch below would prove
        // nothing.
        QVERIFY(!book->Book.DayLockMode);
        TScheduleFixture::SetDayLocks(true);
        book->SetCurrentSlot(Row(book, 900, false));
        QString other;
        TDialogRecorder dialogs;
        // The answer runs while the detail counts as open, which is the moment the other station
        // has to find the day taken. Rejecting it then closes the detail as a cancel.
        dialogs.Answer([&](QDialog &) {
            other = Probe();
            return int(QDialog::Rejected);
        });
        TMessageRecorder messages;
        book->SpeedButtonEdit->click();
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(other, QStringLiteral("READONLY"));
        QVERIFY(book->Book.DayLockMode);
        // The lock outlasts the detail: after the cancel the book is in day-lock mode and keeps
        // the day.
        QVERIFY(book->Book.DayHeld());
    }

    void notAllAppointmentsShown()
    {
        TTable cursor;
        CloneTableSettings(cursor, *FileForm->Appt);
        cursor.Open();
        {
            // One transaction takes all 401 inserts, and it is committed before the book opens, so
            // the read sees every row. That is one more than the 400 rows the grid shows.
            TTransaction transaction(*FileForm->Database());
            for (int i = 0; i < 401; ++i)
                AddRow(cursor, {{"EMPLOYEE", "DRA"}, {"RESOURCES", "DRA,"}, {"REPEAT", 0},
                                {"DATE", QDate(2008, 1, 15)}, {"TIME", 900}, {"DESC", "X"}});
            transaction.Commit();
        }
        TScheduleForm *book = OpenBook();
        QCOMPARE(book->DrawGrid1->rowCount(), 400);
        QCOMPARE(book->StatusBar1->currentMessage(),
                 QStringLiteral("Not all appointments of this day can be shown."));
    }

    void anotherStationHoldsTheDay()
    {
        TScheduleFixture::SetDayLocks(true);
        auto other = StartStation("hold");
        // The book may open only after the child has reported; otherwise this station could claim
        // the day first and the roles would be reversed.
        QVERIFY(other->waitForReadyRead(60000));
        QCOMPARE(QString::fromUtf8(other->readAllStandardOutput()).trimmed(),
                 QStringLiteral("READY HELD"));

        TScheduleForm *book = OpenBook();
        QVERIFY(!book->Book.DayHeld());
        QCOMPARE(book->Book.ReadOnlyText, ReadOnly);
        QCOMPARE(book->StatusBar1->currentMessage(), ReadOnly);
        const int row = Row(book, 900, true);
        // The refusal is checked at each way in: the cell cannot be edited, SetSlotText returns
        // false, and insert and detail each give their own message.
        QVERIFY(!(book->DrawGrid1->item(row - 1, 1)->flags() & Qt::ItemIsEditable));
        QVERIFY(!book->Book.SetSlotText(row, QStringLiteral("Typed")));
        TMessageRecorder messages;
        book->SetCurrentSlot(row);
        book->SpeedButtonInsertClick();
        QCOMPARE(messages.Last().text,
                 QStringLiteral("This appointment day is in use on another workstation."));
        // The detail does not open on a day another station holds.
        TDialogRecorder dialogs;
        book->SpeedButtonEditClick();
        QCOMPARE(messages.Last().text,
                 QStringLiteral("This schedule day is in use on another workstation."));
        QCOMPARE(dialogs.Count(), 0);

        // The holder dies: the day is free at the next read.
        QVERIFY(m_fx.Practice->Engine().StopChild(*other));
        // The slot number in row stays usable after this read, because no appointment was added
        // and the day keeps the same slots.
        book->ReadAppts();
        QVERIFY(book->Book.DayHeld());
        QVERIFY(book->Book.ReadOnlyText.isEmpty());
        QVERIFY(book->DrawGrid1->item(row - 1, 1)->flags() & Qt::ItemIsEditable);
    }

    // Another station cuts an appointment and pastes it elsewhere while this book still
    // shows it at the old time: F3 on the old row writes nothing and the book is read again.
    void movedElsewhereOpensNothing()
    {
        const qint64 recno = m_fx.AddAppt(900, 15, QStringLiteral("Checkup"),
                                          {{"PATIENT", "SMITHJ"}});
        TScheduleForm *book = OpenBook();
        const int row = Row(book, 900, false);
        QVERIFY(row > 0);
        // A child process copies the environment when it starts, so the number has to be set
        // before StartStation.
        qputenv("QUIL_CHILD_RECNO", QByteArray::number(recno));
        auto other = StartStation("move");
        // Waiting for the end of the child makes sure the old record is gone before F3 is pressed
        // on the row that still shows it.
        QVERIFY(other->waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(other->readAllStandardOutput()).trimmed(),
                 QStringLiteral("DONE"));

        TMessageRecorder messages;
        TDialogRecorder dialogs;
        book->SetCurrentSlot(row);
        book->DrawGrid1->setFocus();
        QTest::keyClick(book->DrawGrid1, Qt::Key_F3);
        QCOMPARE(messages.Last().text, ApptGoneText);
        QCOMPARE(dialogs.Count(), 0);
        // A result of 0 means no such slot. Together with the hit at 1100 it shows that the book
        // was read again after the message.
        QCOMPARE(Row(book, 900, false), 0);
        QVERIFY(Row(book, 1100, false) > 0);

        // Cutting the stale row says the same and deletes nothing.
        book->Book.DaySlots[size_t(Row(book, 900, true))].RecNo = recno;
        // The slot at 900 is free after the re-read, so the old record number was planted in it to
        // make the row stale once more.
        book->SetCurrentSlot(Row(book, 900, true));
        QVERIFY(!book->SpeedButtonDeleteClick(true));
        QCOMPARE(messages.Last().text, ApptGoneText);

        TTable appts;
        CloneTableSettings(appts, *FileForm->Appt);
        appts.Open();
        QStringList rows;
        for (appts.First(); !appts.Eof(); appts.Next())
            rows << QStringLiteral("%1 %2 %3").arg(appts.FieldByName("TIME").AsInteger())
                        .arg(appts.FieldByName("DESC").AsString().trimmed(),
                             appts.FieldByName("PATIENT").AsString().trimmed());
        // One row in the whole table shows that neither command removed the moved appointment or
        // wrote a second copy at 900.
        QCOMPARE(rows, QStringList{QStringLiteral("1100 Checkup SMITHJ")});
    }

    // A booking made on another station shows at this book's next ten-second re-read, with
    // the conflict colour where it shares a slot.
    void anotherStationsBookingShows()
    {
        m_fx.SetResource(QStringLiteral("DRA"), {{"FLAGCNFL", true}, {"CNFLCOLOR", 0x0000FF}});
        m_fx.AddAppt(900, 15, QStringLiteral("Booked here"));
        TScheduleForm *book = OpenBook();
        // Replaces the test for an active window, so the timer's work does not depend on what the
        // desktop has in front.
        book->IsActive = [] { return true; };
        // The clock is fixed at 27 seconds past, between two ten-second marks, so the first timer
        // call must not read the day. At 30 seconds the second call must.
        SetBookClock([] {
            return QDateTime(YMDToDate(TScheduleFixture::Day), QTime(10, 0, 27));
        });
        auto other = StartStation("book");
        QVERIFY(other->waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(other->readAllStandardOutput()).trimmed(),
                 QStringLiteral("DONE"));
        // Collects the taken slots at 900 afresh on each call and marks those in conflict; the
        // sorting keeps the comparison independent of slot order.
        const auto shownAtNine = [book] {
            QStringList shown;
            for (int i = 1; i <= book->Book.SlotCount; ++i) {
                const TDaySlot &slot = book->Book.DaySlots[size_t(i)];
                if (slot.Time == 900 && !slot.IsFree())
                    shown << slot.Desc + (slot.Conflict ? QStringLiteral(" (conflict)") : QString());
            }
            shown.sort();
            return shown;
        };
        QCOMPARE(shownAtNine(), QStringList{QStringLiteral("Booked here")});

        book->Timer1Timer();
        QCOMPARE(shownAtNine(), QStringList{QStringLiteral("Booked here")});
        SetBookClock([] {
            return QDateTime(YMDToDate(TScheduleFixture::Day), QTime(10, 0, 30));
        });
        book->Timer1Timer();
        // Taken out before the comparison, because a failing QCOMPARE returns at once and would
        // leave the fixed clock to the following tests.
        SetBookClock({});
        QCOMPARE(shownAtNine(), (QStringList{QStringLiteral("Booked here (conflict)"),
                                             QStringLiteral("Booked on WS2 (conflict)")}));
    }

    // An appointment another station holds in its detail window: cutting it (Shift+Ctrl+X)
    // or deleting it (Shift+Ctrl+Del) says so, leaves the row and owes no deleted row. Once
    // the other station lets go, the delete goes through and writes its one audit row.
    void heldAppointmentIsNotRemoved()
    {
        const qint64 recno = m_fx.AddAppt(900, 15, QStringLiteral("Checkup"),
                                          {{"PATIENT", "SMITHJ"}});
        // Started through the engine directly, since the child needs the table name and record
        // number as extra variables, which StartStation does not take.
        auto other = m_fx.Practice->Engine().StartChild(
            QStringLiteral("row"), QStringLiteral("FRONT2 on WS2"),
            {{"QUIL_CHILD_TABLE", FileForm->Appt->TableName()},
             {"QUIL_CHILD_RECNO", QString::number(recno)}});
        QVERIFY(other);
        TScheduleForm *book = OpenBook();
        QVERIFY(book->Book.AuditAppointments);
        QApplication::setActiveWindow(book);
        QVERIFY(QTest::qWaitForWindowActive(book));
        const auto press = [book](Qt::Key key) {
            // The slot is looked up again for each key, as a refused or completed command may have
            // changed the rows.
            book->SetCurrentSlot(Row(book, 900, false));
            book->DrawGrid1->setFocus();
            QTest::keyClick(book->DrawGrid1, key, Qt::ShiftModifier | Qt::ControlModifier);
        };
        // Reads the stored row and not the book. A deleted record gives an empty string, which the
        // check after the successful delete relies on.
        const auto stored = [this, recno] { return m_fx.Row(recno, {"DESC"})["DESC"].toString(); };

        TMessageRecorder messages;
        messages.Answer(mrYes);
        press(Qt::Key_X);
        QCOMPARE(Texts(messages), QStringList{ApptInUseText});
        press(Qt::Key_Delete);
        // The list adds up both keys: the cut fails without asking, while the delete asks first,
        // gets Yes and then fails in the same way.
        QCOMPARE(Texts(messages),
                 (QStringList{ApptInUseText, "Delete appointment?", ApptInUseText}));
        QCOMPARE(stored(), QStringLiteral("Checkup"));
        QVERIFY(Row(book, 900, false) > 0);
        QCOMPARE(AuditRows(QStringLiteral("Appointment Deleted")), 0);

        QVERIFY(m_fx.Practice->Engine().StopChild(*other));
        // Clears the recorded texts so the next list holds this press alone; the Yes given above
        // is still needed as the answer.
        messages.Clear();
        press(Qt::Key_Delete);
        QCOMPARE(Texts(messages), QStringList{"Delete appointment?"});
        QVERIFY(stored().isEmpty());
        QCOMPARE(Row(book, 900, false), 0);
        QCOMPARE(AuditRows(QStringLiteral("Appointment Deleted")), 1);
        // The cut that failed left no deleted row owed for when the book closes.
        book->close();
        QCOMPARE(AuditRows(QStringLiteral("Appointment Deleted")), 1);
    }

    void theBookKeepsItsDay()
    {
        TScheduleFixture::SetDayLocks(true);
        TScheduleForm *book = OpenBook();
        QApplication::setActiveWindow(book);
        QVERIFY(QTest::qWaitForWindowActive(book));
        QVERIFY(book->Book.DayHeld());
        QCOMPARE(Probe(), QStringLiteral("READONLY"));

        // Typed text is written when the grid is left.
        Type(book, Row(book, 900, true), QStringLiteral("Checkup"));
        LeaveGrid(book);
        QVERIFY(Row(book, 900, false) > 0);
        // The record number is taken from the slot after the write, so the stored row can be
        // checked independently of what the grid shows.
        const qint64 first = book->Book.DaySlots[size_t(Row(book, 900, false))].RecNo;
        QCOMPARE(m_fx.Row(first, {"DESC"})["DESC"].toString(), QStringLiteral("Checkup"));

        // Another window refreshing and moving the shared lock table leaves the lock alone.
        FileForm->ScheduleLock->Refresh();
        FileForm->ScheduleLock->First();
        FileForm->ScheduleLock->Last();
        QVERIFY(book->Book.DayHeld());
        QCOMPARE(Probe(), QStringLiteral("READONLY"));

        // A second window of this station asks for the day: the typed text is written first.
        Type(book, Row(book, 1000, true), QStringLiteral("Consult"));
        QVERIFY(TScheduleDayRegister::Claim(QStringLiteral("DRA"), TScheduleFixture::Day));
        // The claim makes the book give the day up, but claiming does not hold it: IsHeld is false
        // below until the book reads the day again.
        QVERIFY(!book->Book.DayHeld());
        // A table of its own proves that the text reached the database and is not merely in the
        // slot or the editor.
        TTable appts;
        CloneTableSettings(appts, *FileForm->Appt);
        appts.Open();
        QVERIFY(appts.Locate("DESC", {"Consult"}));
        QCOMPARE(appts.FieldByName("TIME").AsInteger(), 1000);
        QVERIFY(!TScheduleDayRegister::IsHeld(QStringLiteral("DRA"), TScheduleFixture::Day));
        book->ReadAppts();
        QVERIFY(book->Book.DayHeld());
        QVERIFY(TScheduleDayRegister::IsHeld(QStringLiteral("DRA"), TScheduleFixture::Day));
        QCOMPARE(Probe(), QStringLiteral("READONLY"));

        // Closing the book lets the day go.
        book->close();
        QVERIFY(!book->Book.DayHeld());
        // HELD is the child's own answer: with the book closed, the other station can now take the
        // day itself.
        QCOMPARE(Probe(), QStringLiteral("HELD"));
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    // Created before the branch because the child, too, works with Qt forms and the day book.
    QApplication app(argc, argv);
    // The child leaves here with RunChild's result as exit code and never reaches qExec; otherwise
    // each station would start the whole test run again.
    if (app.arguments().contains(QStringLiteral("--child")))
        return RunChild();
    TstScheduleForm test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scheduleform.moc"
