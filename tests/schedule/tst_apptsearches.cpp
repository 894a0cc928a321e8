/*
 * Runs the schedule's searches against a practice that is seeded afresh around each test. Tests of
 * the engine add rows, open a day book over them, and let a callback record each offer and return
 * a scripted answer; tests of the windows go through the form globals instead and answer the
 * dialogs that open through a recorder. Either way the outcome is read from three places: the
 * recorded offers, the stored rows, and where the day book stands afterwards. Rows and resource
 * settings go in before the book is opened, and a dialog's answer is queued before the click that
 * opens the dialog.
 */
#include "groupfixture.h"

#include "data/engine/errors.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "schedule/apptbookform.h"
#include "schedule/bookclock.h"
#include "schedule/apptdetailform.h"
#include "framework/messagerecorder.h"
#include "schedule/apptsearch.h"
#include "schedule/apptsearchform.h"
#include "schedule/freeapptsearch.h"
#include "schedule/multischeduleform.h"
#include "schedule/scheduleforms.h"
#include "schedule/searchfreeapptform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

// The free-time search (one employee, Book All and Book One), its booking and its window's
// checks, the resource picker, and the appointment search with its window. Every day is
// read through the day book. The clock stands at Wednesday 5 March 2008.

namespace {

// One offer of "Open Time Found".
struct TOffer
{
    // Under Book One the text also carries the resource's title, as in "9:00 am (Room A)".
    QString Time;
    QString Date;
};

// Qt Test calls init and cleanup around each test function and each of its data rows, so nothing
// added by one row reaches the next. Because the class has Q_OBJECT and lives in a source file,
// the generated moc file has to be included at the end.
class TstApptSearches : public QObject
{
    Q_OBJECT

    TGroupFixture m_fx;
    // The day book behind the engine tests. Searches keep working on it while they run, so it has
    // to outlive any search that is still to be run.
    std::unique_ptr<TDayBook> m_book;

    // Replaces the book of an earlier call, so a reference from that call must not be used again,
    // nor a search made on it run. Repeating appointments are loaded here, for this employee: a
    // master that a test needs has to be added before the call.
    TDayBook &Book(const QString &employee = QStringLiteral("A"))
    {
        m_book = std::make_unique<TDayBook>();
        m_book->Open();
        m_book->CurrentEmployee = employee;
        m_book->CurrentDate = TGroupFixture::GroupDay;
        m_book->LoadRepeatAppts();
        return *m_book;
    }

    // Days are yyyymmdd numbers and times hhmm numbers, while the length is in minutes: 20080305,
    // 1030, 60 is 10:30 to 11:30 on 5 March 2008.
    qint64 AddOn(const QString &employee, int day, int time, int length, const QString &desc,
                 QVariantMap values = {})
    {
        // Inserting replaces a DATE that the caller put into values, so the day argument wins. The
        // map is a copy, and the caller's own stays as it was.
        values.insert(QStringLiteral("DATE"), YMDToDate(day));
        return m_fx.AddAt(employee, time, length, desc, values);
    }

    // A search of one day (the group's Wednesday) that records every offer and answers it
    // from answers (then "Skip to Next Time").
    static void Script(TFreeApptSearch &search, QList<TOffer> &offers, QList<int> answers = {})
    {
        search.DateFrom = search.DateTo = TGroupFixture::GroupDay;
        search.Desc = QStringLiteral("Visit");
        // The offers are captured by reference and must outlive the search. The answers are a
        // private copy, used up from the front. Once they run out the reply is "next time", so a
        // search with no scripted end stops by reaching the end of its range.
        search.AskBook = [&offers, answers](const QString &time, const QString &date) mutable {
            offers << TOffer{time, date};
            return answers.isEmpty() ? TFreeApptSearch::ChoiceNextTime : answers.takeFirst();
        };
    }

    // Lets "Open Time Found" search to its end, then skips through every slot listed to
    // the next time, as staff would, recording each slot shown; the last skip ends it.
    static void SkipThroughAll(TApptBookForm &found, QStringList &times)
    {
        // The window's search goes on while events are processed, so the loop has to pump them or
        // Searching() would stay true.
        while (found.Searching())
            QCoreApplication::processEvents();
        // Watching starts only after the search is over. A window that already ended by itself for
        // want of slots is therefore not seen here, and the bound of the loop below ends the loop
        // instead.
        QSignalSpy ended(&found, &QDialog::finished);
        // One click for each listed slot and one to spare: with three slots the third click should
        // end the window, and a window that fails to end still stops the loop after the fourth.
        for (int i = 0; ended.isEmpty() && i <= found.ListOffers->count(); ++i) {
            // With no current slot the index is negative and the label says nothing about an
            // offer, so an empty search adds no time.
            if (found.CurrentOffer() >= 0)
                times << found.LabelTime->text();
            QTest::mouseClick(found.BitBtnNextTime, Qt::LeftButton);
        }
    }

    static QStringList Times(const QList<TOffer> &offers)
    {
        QStringList times;
        for (const TOffer &offer : offers)
            times << offer.Time;
        return times;
    }

    // Compares column 0 exactly. A cell that was never filled has a null item in a QTableWidget,
    // hence the check before its text is read. An absent code gives -1, which is no valid row to
    // select.
    static int GridRowOf(QTableWidget *grid, const QString &code)
    {
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, 0) && grid->item(r, 0)->text() == code)
                return r;
        return -1;
    }

    // The day book on resource A, 5 March 2008, with its repeating appointments read
    // unless asked otherwise.
    static void OpenDayBookOnA(bool masters = true)
    {
        // Forms are asked for by number, and the global is ready to use after the call: 4 gives
        // ScheduleForm, 93 SearchFreeApptForm and 20 ApptSearchForm.
        EnsureRegisteredForm(4);
        ScheduleForm->CurrentEmployee = QStringLiteral("A");
        ScheduleForm->CurrentDate = 20080305;
        ScheduleForm->Book.Open();
        if (masters)
            ScheduleForm->Book.LoadRepeatAppts();
    }

    // A search typed into the search window as staff do: the times as hhmm with their
    // AM/PM, Date To, and for "all" or "one" resource B added to A through "Select Multiple
    // Resources" (Book All ticked for "all").
    struct TTypedSearch
    {
        // Callers fill this struct by position in a brace list, so the order of the fields is part
        // of its use: swapping two of the strings would still compile and type the texts into the
        // wrong boxes.
        QString Desc;
        // Hours and minutes as four digits, not a count of minutes: "0030" is half an hour and
        // "0115" would be 75 minutes. "0000" asks for a free row of whatever length.
        QString Length;
        QString From;
        bool FromPm = false;
        QString To;
        bool ToPm = false;
        QString DateTo;
        // Empty leaves the search on the day book's own employee. A text other than "all" counts
        // as "one".
        QString Multi;
    };

    // Leaves the form filled in but does not press OK, so the caller can still queue the answer
    // for the window that opens next.
    static void TypeSearch(TSearchFreeApptForm *form, TDialogRecorder &dialogs,
                           const TTypedSearch &typed)
    {
        // Showing comes first because it resets the window, resources included; values typed
        // before it would be lost.
        form->show();
        QTest::keyClicks(form->EditDesc, typed.Desc);
        // These boxes come up holding values. Emptying them first lets the digits typed below land
        // from the start of the box instead of mixing with what was there.
        for (QLineEdit *edit :
             {form->MaskEditLength, form->MaskEditTime1, form->MaskEditTime2, form->MaskEditDate2}) {
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
        }
        QTest::keyClicks(form->MaskEditLength, typed.Length);
        QTest::keyClicks(form->MaskEditTime1, typed.From);
        QTest::keyClicks(form->MaskEditTime2, typed.To);
        form->ComboBoxAMPM1->setCurrentIndex(typed.FromPm ? 1 : 0);
        form->ComboBoxAMPM2->setCurrentIndex(typed.ToPm ? 1 : 0);
        QTest::keyClicks(form->MaskEditDate2, typed.DateTo);
        if (typed.Multi.isEmpty())
            return;
        const bool all = typed.Multi == QStringLiteral("all");
        // The answer is queued before the button is clicked, since the click returns only when the
        // picker has been dealt with; the check of the resources right after the click depends on
        // that.
        dialogs.Answer([all](QDialog &dialog) {
            auto &resources = static_cast<TMultiScheduleForm &>(dialog);
            resources.DBGrid1->setCurrentCell(GridRowOf(resources.DBGrid1, "B"), 0);
            QTest::mouseClick(resources.BitBtnAdd, Qt::LeftButton);
            if (all)
                QTest::mouseClick(resources.RadioBookAll, Qt::LeftButton);
            QTest::mouseClick(resources.BitBtnOK, Qt::LeftButton);
            return resources.result();
        });
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        // Resource lists end in a comma, also after the last code. A failed comparison returns
        // from this helper only: the test is marked as failed, but its caller goes on with the
        // form as it stands.
        QCOMPARE(form->Resources, QStringLiteral("A,B,"));
    }

private slots:
    void init()
    {
        if (!m_fx.Start())
            QSKIP(qPrintable(m_fx.Practice->Unavailable()));
        // The practice's time, the system date and the book clock all name the same day. The
        // default dates that the window tests expect, and the "today" a cancelled search returns
        // to, count on that.
        m_fx.Now = QDateTime(QDate(2008, 3, 5), QTime(9, 0));
        SystemDate = m_fx.Now;
        // The search offers no time of today that has gone by: the day has not begun yet.
        SetBookClock([] { return QDateTime(QDate(2008, 3, 5), QTime(7, 0)); });
        // The titles come back in the Book One offers: "Room B" shows up as "4:00 pm (Room B)".
        for (const char *code : {"A", "B", "C"})
            m_fx.SetResource(code, {{"TITLE", QStringLiteral("Room ") + QLatin1String(code)}});
        // The window tests fetch their forms by number, so the registration has to be in place
        // before the first of them runs.
        RegisterScheduleForms();
    }
    void cleanup()
    {
        // Deleting a null pointer does nothing, so tests that opened no window pass through here
        // as well. As this runs again after the next test, a deleted form must leave its global
        // null.
        delete SearchFreeApptForm;
        delete ApptBookForm;
        delete ApptSearchForm;
        delete ApptSearchPauseForm;
        // The day book window gets a check of its own because its book is closed through the
        // pointer before the form goes.
        if (ScheduleForm) {
            ScheduleForm->Book.Close();
            delete ScheduleForm;
        }
        // The book goes while the fixture is still running, so that its tables are let go before
        // the practice is stopped.
        m_book.reset();
        // An empty function takes the fixed clock out again; otherwise its captured time would
        // outlast the test that set it.
        SetBookClock({});
        m_fx.Stop();
    }

    // -----------------------------------------------------------------------------------
    // Free-time search

    void timeWindow_data()
    {
        QTest::addColumn<bool>("bookOne");
        QTest::newRow("main search") << false;
        QTest::newRow("Book One") << true;
    }

    // The same day and times are searched both ways. The slots must agree, and only the resource
    // title at the end of each offer differs.
    void timeWindow()
    {
        QFETCH(bool, bookOne);
        AddOn("A", 20080305, 1000, 15, "Busy");
        TFreeApptSearch search(Book());
        QList<TOffer> offers;
        Script(search, offers);
        search.TimeFrom = 900;
        search.TimeTo = 1200;
        search.BookOne = bookOne;
        TMessageRecorder messages;
        search.Run();
        const QStringList times = Times(offers);
        const QString title = bookOne ? QStringLiteral(" (Room A)") : QString();
        QCOMPARE(times.first(), QStringLiteral("9:00 am") + title);
        QCOMPARE(times.last(), QStringLiteral("12:00 pm") + title);
        QVERIFY(!times.contains(QStringLiteral("10:00 am") + title));
        // Quarter-hour rows from 9:00 to 12:00 make 13, as the end time is itself a row that may
        // be offered. The booked 10:00 takes one away, which leaves 12.
        QCOMPARE(times.size(), 12);
        QCOMPARE(offers.first().Date, QStringLiteral("Wednesday, March 5, 2008"));
        // Book One passed over every slot: the search says so and its window shows it.
        QCOMPARE(search.NothingFound, bookOne);
        QCOMPARE(messages.Count(), 0);
    }

    // A time of today that has gone by is not offered; the next day's times all are.
    void passedTimesOfTodayAreNotOffered_data()
    {
        QTest::addColumn<bool>("bookOne");
        QTest::newRow("main search") << false;
        QTest::newRow("Book One") << true;
    }
    void passedTimesOfTodayAreNotOffered()
    {
        QFETCH(bool, bookOne);
        // At 8:20 the 8:00 and 8:15 rows have gone by, so 8:30 is the first that may be offered on
        // Wednesday.
        SetBookClock([] { return QDateTime(QDate(2008, 3, 5), QTime(8, 20)); });
        TFreeApptSearch search(Book());
        QList<TOffer> offers;
        Script(search, offers);
        search.DateTo = 20080306;
        // The end time counts as a slot, so a full day gives the five rows from 8:00 to 9:00.
        search.TimeTo = 900;
        search.BookOne = bookOne;
        TMessageRecorder messages;
        search.Run();
        const QString title = bookOne ? QStringLiteral(" (Room A)") : QString();
        QStringList expected;
        // Three offers are left for Wednesday from 8:30 on, then all five of Thursday, whose 8:00
        // and 8:15 must come back because the clock concerns today alone.
        for (const char *time : {"8:30 am", "8:45 am", "9:00 am", "8:00 am", "8:15 am",
                                 "8:30 am", "8:45 am", "9:00 am"})
            expected << QLatin1String(time) + title;
        QCOMPARE(Times(offers), expected);
        QCOMPARE(offers.front().Date, QStringLiteral("Wednesday, March 5, 2008"));
        QCOMPARE(offers.back().Date, QStringLiteral("Thursday, March 6, 2008"));
    }

    void lengthNeedsRoom_data()
    {
        QTest::addColumn<bool>("bookOne");
        QTest::addColumn<int>("booked");
        QTest::addColumn<QStringList>("times");
        // The 45 minutes fill three quarter-hour rows. With 9:45 booked, 9:00 has exactly 9:00,
        // 9:15 and 9:30, while 9:15 has only two rows left and is passed over. With 9:30 booked,
        // 9:00 has two rows as well, and nothing is offered.
        QTest::newRow("main: three free rows then 9:45") << false << 945 << QStringList{"9:00 am"};
        QTest::newRow("main: two free rows then 9:30") << false << 930 << QStringList{};
        QTest::newRow("Book One: three free rows") << true << 945
                                                   << QStringList{"9:00 am (Room A)"};
        QTest::newRow("Book One: two free rows") << true << 930 << QStringList{};
    }

    void lengthNeedsRoom()
    {
        QFETCH(bool, bookOne);
        QFETCH(int, booked);
        QFETCH(QStringList, times);
        AddOn("A", 20080305, booked, 15, "Busy");
        TFreeApptSearch search(Book());
        QList<TOffer> offers;
        Script(search, offers);
        search.BookOne = bookOne;
        search.TimeFrom = 900;
        // The window of times limits where an appointment may start, not where it ends: 9:00 is
        // offered although 45 minutes run on to 9:45.
        search.TimeTo = 915;
        search.ApptMinutes = 45;
        TMessageRecorder messages;
        search.Run();
        QCOMPARE(Times(offers), times);
        // The search says what came of it and shows nothing: its window does.
        QCOMPARE(search.NothingFound, bookOne);
        QCOMPARE(messages.Count(), 0);
    }

    void lastRowNeverOfferedWithALength_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("offered");
        // The 17:00 row is the last of the day. Asking for 15 minutes there gives nothing even
        // though one row is that long; a length of 0 only asks that the row itself is free.
        QTest::newRow("with a length") << 15 << 0;
        QTest::newRow("any single row") << 0 << 1;
    }

    void lastRowNeverOfferedWithALength()
    {
        QFETCH(int, minutes);
        QFETCH(int, offered);
        TFreeApptSearch search(Book());
        QList<TOffer> offers;
        Script(search, offers);
        search.TimeFrom = 1700;
        search.TimeTo = 1700;
        search.ApptMinutes = minutes;
        search.Run();
        QCOMPARE(offers.size(), offered);
    }

    void weekdaysAndDays()
    {
        TFreeApptSearch search(Book());
        QList<TOffer> offers;
        // The third answer is never used. Friday and Monday each take one, and the range ends on
        // Monday.
        Script(search, offers, {TFreeApptSearch::ChoiceNextDay, TFreeApptSearch::ChoiceNextDay,
                                TFreeApptSearch::ChoiceNextDay});
        search.DateFrom = 20080307;
        search.DateTo = 20080310;
        search.Run();
        QCOMPARE(offers.size(), 2);
        QCOMPARE(offers[0].Date, QStringLiteral("Friday, March 7, 2008"));
        QCOMPARE(offers[1].Date, QStringLiteral("Monday, March 10, 2008"));
        QCOMPARE(offers[1].Time, QStringLiteral("8:00 am"));
        // Running out of days is a different end from the user's cancel, so the flag must stay
        // off.
        QVERIFY(!search.Cancelled);
        // The range covers four dates, but Saturday and Sunday are passed over without being read:
        // the weekdays a search starts with leave them out.
        QCOMPARE(search.DaysRead, 2);
    }

    void bookingWritesTheRow_data()
    {
        QTest::addColumn<QString>("patient");
        QTest::addColumn<QString>("stored");
        QTest::newRow("a patient on file") << "P1" << "P1";
        // A code that matches no patient still books. The row is stored without patient or client
        // instead of keeping the unknown code.
        QTest::newRow("an unknown code") << "ZZ9" << "";
    }

    void bookingWritesTheRow()
    {
        QFETCH(QString, patient);
        QFETCH(QString, stored);
        // The patient is on file in both data rows, so what makes the difference is the code the
        // search is given. The client and its type are copied to the appointment from this record.
        m_fx.Add(*FileForm->Patient, {{"CODE", "P1"}, {"LASTNAME", "Doe"}, {"CLIENT", "G1"},
                                      {"CLIENTTYPE", "G"}});
        TDayBook &book = Book();
        TFreeApptSearch search(book);
        QList<TOffer> offers;
        // The 8:00 offer is passed and 8:15 is booked, which is why 815 is expected below.
        Script(search, offers, {TFreeApptSearch::ChoiceNextTime, TFreeApptSearch::ChoiceBook});
        search.ApptMinutes = 45;
        search.PatientCode = patient;
        search.Procedure = QStringLiteral("99213");
        QStringList recalls;
        // Recalls are asked for once, with the patient's code, and only when that patient was
        // found.
        search.ShowRecall = [&recalls](const QString &code) { recalls << code; };
        search.Run();
        QVERIFY(search.Booked);
        QCOMPARE(search.BookedTime, 815);
        QCOMPARE(book.CurrentDate, 20080305);
        QCOMPARE(book.CurrentEmployee, QStringLiteral("A"));
        // BookedRow is an index into the slots of the day the book was left on, so it can be used
        // only while the book still stands on the booked day.
        QCOMPARE(book.DaySlots[size_t(search.BookedRow)].Time, 815);
        const QVariantMap row = m_fx.Row(search.BookedRecNo,
                                         {"EMPLOYEE", "RESOURCES", "TIME", "LENGTH", "DESC",
                                          "PATIENT", "CLIENT", "CLIENTTYPE", "PROCEDURE"});
        QCOMPARE(row["EMPLOYEE"].toString(), QStringLiteral("A"));
        QCOMPARE(row["RESOURCES"].toString(), QStringLiteral("A,"));
        QCOMPARE(row["TIME"].toInt(), 815);
        QCOMPARE(row["LENGTH"].toInt(), 45);
        QCOMPARE(row["DESC"].toString(), QStringLiteral("Visit"));
        QCOMPARE(row["PATIENT"].toString(), stored);
        QCOMPARE(row["CLIENT"].toString(), stored.isEmpty() ? QString() : QStringLiteral("G1"));
        QCOMPARE(row["CLIENTTYPE"].toString(), stored.isEmpty() ? QString() : QStringLiteral("G"));
        QCOMPARE(row["PROCEDURE"].toString(), QStringLiteral("99213"));
        QCOMPARE(recalls, stored.isEmpty() ? QStringList() : QStringList{"P1"});
        // A search that offered two slots and booked one must write a single row.
        QCOMPARE(m_fx.ApptRows(), 1);
    }

    void bookAllNeedsEveryResource()
    {
        // The Wednesday row plays no part in the search below, which covers Friday. It is there
        // for the direct checks of B further down.
        AddOn("B", 20080305, 1000, 15, "B busy");
        AddOn("B", 20080307, 1000, 15, "B busy Friday");
        TFreeApptSearch search(Book());
        QList<TOffer> offers;
        Script(search, offers, {TFreeApptSearch::ChoiceCancel});
        search.DateFrom = search.DateTo = 20080307;
        search.Resources = QStringLiteral("A,B,");
        search.TimeFrom = 1000;
        search.Run();
        // A is free at 10:00 on Friday but B is not, so Book All starts at the first row that both
        // have free.
        QCOMPARE(Times(offers), QStringList({"10:15 am"}));
        QCOMPARE(offers.first().Date, QStringLiteral("Friday, March 7, 2008"));
        QVERIFY(search.Cancelled);
        QCOMPARE(m_book->CurrentEmployee, QStringLiteral("A"));
        // The main search's cancel puts the day book on today.
        QCOMPARE(m_book->CurrentDate, 20080305);

        QList<TOffer> late;
        TFreeApptSearch lastRow(*m_book);
        Script(lastRow, late);
        lastRow.Resources = QStringLiteral("A,C,");
        lastRow.ApptMinutes = 15;
        lastRow.TimeFrom = 1645;
        AddOn("A", 20080305, 1700, 15, "A at five");
        // The three answers side by side: 2 for C's last row, which has no room for the 15
        // minutes; 1 for B's booked 10:00; 0 for B's free 10:15. A 2 lets Book All drop the rest
        // of the day, as the test of C's shorter book shows.
        QCOMPARE(lastRow.CheckMultiSchedule("C", 20080305, 1700), 2);
        QCOMPARE(lastRow.CheckMultiSchedule("B", 20080305, 1000), 1);
        QCOMPARE(lastRow.CheckMultiSchedule("B", 20080305, 1015), 0);
        // Looking into other resources must not move the day book off the employee it stands on.
        QCOMPARE(m_book->CurrentEmployee, QStringLiteral("A"));
    }

    void occupiedRowsAndTheRoomAfter_data()
    {
        QTest::addColumn<bool>("bookOne");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QStringList>("times");
        // 8:30 holds a coloured entry without a description.
        QTest::newRow("main: a coloured row is taken")
            << false << 0 << QStringList{"8:00 am", "8:15 am", "8:45 am"};
        // Book One goes by the description alone, so a row with a colour but no text still counts
        // as free for it, while the main search counts it as taken.
        QTest::newRow("Book One: a coloured row is free")
            << true << 0
            << QStringList{"8:00 am (Room A)", "8:15 am (Room A)", "8:30 am (Room A)",
                           "8:45 am (Room A)"};
        // The main search's room ends at the next appointment, Book One's at the next
        // description.
        QTest::newRow("main: room up to the next appointment")
            << false << 30 << QStringList{"8:00 am", "8:45 am"};
        // For 30 minutes the main search needs two rows before 8:30, which 8:00 has and 8:15 has
        // not; 8:30 is taken, and 8:45 is free again. Book One sees no description anywhere in the
        // morning, so all four rows have room.
        QTest::newRow("Book One: room up to the next description")
            << true << 30
            << QStringList{"8:00 am (Room A)", "8:15 am (Room A)", "8:30 am (Room A)",
                           "8:45 am (Room A)"};
    }

    void occupiedRowsAndTheRoomAfter()
    {
        QFETCH(bool, bookOne);
        QFETCH(int, minutes);
        QFETCH(QStringList, times);
        // The empty description together with a colour is the whole point of this row: a text here
        // would make both searches treat it alike.
        AddOn("A", 20080305, 830, 15, "", {{"COLOR", 0x00FF00}});
        TFreeApptSearch search(Book());
        QList<TOffer> offers;
        Script(search, offers);
        search.BookOne = bookOne;
        search.TimeFrom = 800;
        search.TimeTo = 845;
        search.ApptMinutes = minutes;
        TMessageRecorder messages;
        search.Run();
        QCOMPARE(Times(offers), times);
    }

    void bookAllSkipsADayWithoutRoomAndBooksEveryResource()
    {
        // C's book ends at 16:00: with a length, A's 16:00 finds no room in C, so the rest
        // of Wednesday is skipped and Thursday's 15:45 comes next.
        m_fx.SetResource("C", {{"LAST_APPT", 1600}});
        TFreeApptSearch search(Book());
        QList<TOffer> offers;
        Script(search, offers, {TFreeApptSearch::ChoiceNextTime, TFreeApptSearch::ChoiceBook});
        search.DateTo = 20080306;
        search.Resources = QStringLiteral("A,C,");
        search.TimeFrom = 1545;
        search.ApptMinutes = 15;
        search.Run();
        QCOMPARE(Times(offers), QStringList({"3:45 pm", "3:45 pm"}));
        QCOMPARE(offers[1].Date, QStringLiteral("Thursday, March 6, 2008"));
        QVERIFY(search.Booked);
        // The appointment is filed under A, the employee the book stood on, and names both
        // resources in its list.
        QCOMPARE(m_fx.Row(search.BookedRecNo, {"EMPLOYEE", "RESOURCES", "DATE", "TIME"}),
                 QVariantMap({{"EMPLOYEE", "A"}, {"RESOURCES", "A,C,"},
                              {"DATE", QDate(2008, 3, 6)}, {"TIME", 1545}}));
        QCOMPARE(m_book->CurrentEmployee, QStringLiteral("A"));
        // After a booking the day book stays on the booked day, unlike after a cancel, which
        // returns it to today.
        QCOMPARE(m_book->CurrentDate, 20080306);
    }

    void bookOneTakesTheEarliest()
    {
        // A is busy until Tuesday 14:00, B until Monday 16:00.
        AddOn("A", 20080310, 800, 540, "A Monday");
        // From 8:00, 360 minutes reach 14:00 and B's 480 on Monday reach 16:00, while A's 540 on
        // Monday reach 17:00. The earliest time that either has free is therefore B's Monday at
        // 16:00.
        AddOn("A", 20080311, 800, 360, "A Tuesday");
        AddOn("B", 20080310, 800, 480, "B Monday");
        TFreeApptSearch search(Book());
        QList<TOffer> offers;
        search.Desc = QStringLiteral("Visit");
        search.DateFrom = 20080310;
        search.DateTo = 20080320;
        search.BookOne = true;
        search.Resources = QStringLiteral("A,B,");
        // Captured by reference below, so refilling this list later scripts the second search too.
        // There is no fallback here: the list must hold as many answers as there are offers,
        // because taking from an empty list is an error.
        QList<int> answers{TFreeApptSearch::ChoiceNextTime, TFreeApptSearch::ChoiceBook};
        search.AskBook = [&](const QString &time, const QString &date) {
            offers << TOffer{time, date};
            return answers.takeFirst();
        };
        search.Run();
        QCOMPARE(offers.size(), 2);
        QCOMPARE(offers[0].Time, QStringLiteral("4:00 pm (Room B)"));
        QCOMPARE(offers[0].Date, QStringLiteral("Monday, March 10, 2008"));
        QCOMPARE(offers[1].Time, QStringLiteral("4:15 pm (Room B)"));
        QVERIFY(search.Booked);
        // Book One writes the row for the chosen resource alone, so both the employee and the list
        // name B, not the A that the book stood on.
        QCOMPARE(m_fx.Row(search.BookedRecNo, {"EMPLOYEE", "RESOURCES", "TIME"}),
                 QVariantMap({{"EMPLOYEE", "B"}, {"RESOURCES", "B,"}, {"TIME", 1615}}));
        // The day book shows that resource on that day.
        QCOMPARE(m_book->CurrentEmployee, QStringLiteral("B"));
        QCOMPARE(m_book->CurrentDate, 20080310);

        // Skipping to the next day leaves B's Monday: Tuesday 8:00 of B beats A's 14:00.
        offers.clear();
        // This call destroys the first book, so the first search is not run again; only its
        // callback is taken over.
        TFreeApptSearch next(Book());
        next.Desc = QStringLiteral("Visit");
        next.DateFrom = 20080310;
        next.DateTo = 20080320;
        next.BookOne = true;
        next.Resources = QStringLiteral("A,B,");
        // The first offer is Monday at 16:00 on B as before, since only 16:15 was booked. The day
        // is passed there, and the offer after it is cancelled.
        answers = {TFreeApptSearch::ChoiceNextDay, TFreeApptSearch::ChoiceCancel};
        // The copied callback still writes to the same offers and takes from the same answers.
        next.AskBook = search.AskBook;
        next.Run();
        QCOMPARE(offers[1].Time, QStringLiteral("8:00 am (Room B)"));
        QCOMPARE(offers[1].Date, QStringLiteral("Tuesday, March 11, 2008"));
    }

    void eachResourceWithItsOwnMasters()
    {
        // The day book stands on A, whose daily master holds 8:00; B's day shows only B's.
        m_fx.AddAt("A", 800, 15, "A daily", {{"REPEAT", 1}, {"FREQUENCY", 1},
                                             {"DATE", QDate(2008, 3, 1)}});
        // B's own master must block 8:15 on B, so the offers go from 8:00 to 8:30. If A's master
        // were still in force, 8:00 would be missing instead.
        m_fx.AddAt("B", 815, 15, "B daily", {{"REPEAT", 1}, {"FREQUENCY", 1},
                                             {"DATE", QDate(2008, 3, 1)}});
        // Opened after both masters are in, since the repeating appointments are loaded at this
        // point.
        TDayBook &book = Book();
        TFreeApptSearch search(book);
        QList<TOffer> offers;
        Script(search, offers, {TFreeApptSearch::ChoiceNextTime, TFreeApptSearch::ChoiceCancel});
        search.BookOne = true;
        search.Resources = QStringLiteral("B,");
        search.Run();
        QCOMPARE(Times(offers), QStringList({"8:00 am (Room B)", "8:30 am (Room B)"}));
        QCOMPARE(book.CurrentEmployee, QStringLiteral("A"));
        // The cache counts from 1. After searching B the book must hold A's master again, and that
        // one alone, or A's days would be shown with B's repeating appointments.
        QCOMPARE(book.RepeatApptCache[1].Slot.Desc, QStringLiteral("A daily"));
        QCOMPARE(book.RepeatCount, 1);
    }

    void bookOneTieGoesToTheEarlierResource()
    {
        TFreeApptSearch search(Book());
        QList<TOffer> offers;
        Script(search, offers, {TFreeApptSearch::ChoiceCancel});
        search.BookOne = true;
        // Both resources are free at 8:00. B is listed first on purpose: a choice by code or by
        // the day book's employee would give Room A.
        search.Resources = QStringLiteral("B,A,");
        search.Run();
        QCOMPARE(Times(offers), QStringList({"8:00 am (Room B)"}));
        QCOMPARE(m_fx.ApptRows(), 0);
    }

    void okWindowChecks()
    {
        OpenDayBookOnA(false);
        EnsureRegisteredForm(93);
        TSearchFreeApptForm *form = SearchFreeApptForm;
        // The form keeps its times as 24-hour numbers and shows them on a 12-hour clock: 1300
        // comes up as "0100" with PM chosen.
        form->TimeFrom = 800;
        form->TimeTo = 1300;
        // Showing the window starts it afresh: no resources from the last showing, Date
        // From today, Monday to Friday.
        form->Resources = QStringLiteral("A,B,");
        // These values are set wrong on purpose, to show that the window resets them and does not
        // just happen to start out right.
        form->BookOne = true;
        form->MaskEditDate1->clear();
        form->CheckBoxDays[1]->setChecked(false);
        form->show();
        QVERIFY(form->Resources.isEmpty());
        QVERIFY(!form->BookOne);
        QCOMPARE(form->MaskEditDate1->text(), QStringLiteral("03/05/2008"));
        QCOMPARE(form->CheckedWeekdays(),
                 (std::array<bool, 7>{false, true, true, true, true, true, false}));
        form->hide();
        form->FormShow();
        QCOMPARE(form->MaskEditTime2->text(), QStringLiteral("0100"));
        QCOMPARE(form->ComboBoxAMPM2->currentIndex(), 1);
        QCOMPARE(form->CheckedWeekdays(),
                 (std::array<bool, 7>{false, true, true, true, true, true, false}));
        TMessageRecorder messages;
        // Blanks alone count as a missing description. The message appears and the result stays 0,
        // so no search was started.
        form->EditDesc->setText(QStringLiteral("   "));
        form->BitBtnOKClick();
        QCOMPARE(messages.Last().text, QStringLiteral("Missing appointment description."));
        QCOMPARE(form->SearchResult, 0);

        // Date To blank: a year from today; the times as 24-hour; the length as minutes.
        form->EditDesc->setText(QStringLiteral("Check"));
        // The typed times turn into 24-hour numbers and the length into minutes: 0930 AM gives
        // 930, 0200 PM gives 200 + 1200 = 1400, and 0115 gives 60 + 15 = 75.
        form->MaskEditTime1->setText(QStringLiteral("0930"));
        form->ComboBoxAMPM1->setCurrentIndex(0);
        form->MaskEditTime2->setText(QStringLiteral("0200"));
        form->ComboBoxAMPM2->setCurrentIndex(1);
        form->MaskEditLength->setText(QStringLiteral("0115"));
        int dateTo = 0;
        int dateFrom = 0;
        // The hook gets the search after the window has filled it in and before it runs. The dates
        // are copied out so that they can be compared after the click; a failed comparison in here
        // leaves only the hook.
        form->PrepareSearch = [&](TFreeApptSearch &search) {
            dateFrom = search.DateFrom;
            dateTo = search.DateTo;
            QCOMPARE(search.TimeFrom, 930);
            QCOMPARE(search.TimeTo, 1400);
            QCOMPARE(search.ApptMinutes, 75);
        };
        TDialogRecorder found;
        found.Answer(int(TFreeApptSearch::ChoiceCancel));
        form->BitBtnOKClick();
        QCOMPARE(found.Dialogs().first().objectName, QStringLiteral("ApptBookForm"));
        // The result is 13 although the found window was cancelled, so it does not tell whether
        // anything was booked; the row count below does.
        QCOMPARE(form->SearchResult, 13);
        QCOMPARE(dateFrom, 20080305);
        QCOMPARE(dateTo, 20090305);
        // The flag must be on once the search is over, or later reads of the day would not be
        // drawn.
        QVERIFY(ScheduleForm->RepaintAfterRead);
        QCOMPARE(ScheduleForm->CurrentDate, 20080305);
        QCOMPARE(m_fx.ApptRows(), 0);
    }

    // Through the window: 10:00 AM to 11:00 AM on one day, every offer answered with "Skip
    // to Next Time". A time inside an appointment is never offered, also where the
    // appointment does not end on a row of the book or is longer than its rows only by less
    // than a row. Appointments are "who at hhmm for minutes".
    void skipNeverOffersABookedTime_data()
    {
        QTest::addColumn<int>("rowLength");
        QTest::addColumn<QStringList>("appts");
        // "": A alone; "all" or "one": A and B; "confirmed": A's book filtered
        QTest::addColumn<QString>("multi");
        QTest::addColumn<QString>("length");
        QTest::addColumn<QStringList>("offered");
        // The appointment covers 10:30 to 11:30, which takes the 10:30, 10:45 and 11:00 rows of
        // the window.
        QTest::newRow("quarter-hour rows, 10:30 for an hour")
            << 15 << QStringList{"A 1030 60"} << "" << "0000"
            << QStringList{"10:00 am", "10:15 am"};
        // With hour rows the window holds 10:00 and 11:00. The first lies before the appointment
        // begins and is offered; the second falls inside it and is not, although the appointment
        // starts on neither row.
        QTest::newRow("hour rows, 10:30 for an hour")
            << 60 << QStringList{"A 1030 60"} << "" << "0000" << QStringList{"10:00 am"};
        // The appointment runs from 10:45 to 11:15, so 11:00 is inside it while 10:30 is still
        // before it.
        QTest::newRow("half-hour rows, 10:45 for half an hour")
            << 30 << QStringList{"A 1045 30"} << "" << "0000"
            << QStringList{"10:00 am", "10:30 am"};
        // From 9:30 to 11:30 every row of the window is covered, although the appointment begins
        // before the window does.
        QTest::newRow("half-hour rows, 9:30 for two hours")
            << 30 << QStringList{"A 930 120"} << "" << "0000" << QStringList{};
        QTest::newRow("half-hour rows, 11:00 to 11:30")
            << 30 << QStringList{"A 1100 30"} << "" << "0000"
            << QStringList{"10:00 am", "10:30 am"};
        // From 10:00 there are 45 minutes up to the appointment, enough for 30. From 10:30 there
        // are only 15, and 11:00 lies inside it.
        QTest::newRow("a length: room up to 10:45 only")
            << 30 << QStringList{"A 1045 30"} << "" << "0030" << QStringList{"10:00 am"};
        // The appointment is added without a status and the book is filtered to confirmed ones.
        // The filter concerns what is shown: the times must still count as taken.
        QTest::newRow("the book shows confirmed ones only")
            << 15 << QStringList{"A 1030 60"} << "confirmed" << "0000"
            << QStringList{"10:00 am", "10:15 am"};
        QTest::newRow("Book All, B's 10:45 runs over 11:00")
            << 30 << QStringList{"B 1045 30"} << "all" << "0000"
            << QStringList{"10:00 am", "10:30 am"};
        // Both resources are equally free at 10:00 and 10:30, so each offer goes to A, the first
        // in the list.
        QTest::newRow("Book One, both run over 11:00")
            << 30 << QStringList{"A 1045 30", "B 1045 30"} << "one" << "0000"
            << QStringList{"10:00 am (Room A)", "10:30 am (Room A)"};
    }

    void skipNeverOffersABookedTime()
    {
        QFETCH(int, rowLength);
        QFETCH(QStringList, appts);
        QFETCH(QString, multi);
        QFETCH(QString, length);
        QFETCH(QStringList, offered);
        // B gets the same rows as A, as Book All and Book One read its book too. This has to be
        // stored before the day book is opened.
        for (const char *code : {"A", "B"})
            m_fx.SetResource(code, {{"APPT_LEN", rowLength}});
        // "A 1030 60" splits into the employee, the hhmm time and the minutes.
        for (const QString &appt : appts) {
            const QStringList parts = appt.split(u' ');
            AddOn(parts[0], 20080305, parts[1].toInt(), parts[2].toInt(), "Booked " + appt);
        }
        OpenDayBookOnA();
        // "confirmed" is a setting of the day book and not a choice of resources. It is cleared
        // afterwards because the typing helper would take any text that is not empty as a wish for
        // several resources.
        if (multi == QStringLiteral("confirmed")) {
            ScheduleForm->ComboBoxStatus->setCurrentIndex(StatusConfirmed);
            multi.clear();
        }
        EnsureRegisteredForm(93);
        TSearchFreeApptForm *form = SearchFreeApptForm;
        TDialogRecorder dialogs;
        TypeSearch(form, dialogs,
                   {QStringLiteral("Follow-up"), length, QStringLiteral("1000"), false,
                    QStringLiteral("1100"), false, QStringLiteral("03/05/2008"), multi});
        QStringList times;
        // Queued after the typing helper has used up its own answer for the resource picker, so
        // this one meets the found window.
        dialogs.Answer([&times](QDialog &dialog) {
            auto &found = static_cast<TApptBookForm &>(dialog);
            SkipThroughAll(found, times);
            return found.result();
        });
        TMessageRecorder messages;
        QTest::mouseClick(form->BitBtnOK, Qt::LeftButton);
        QCOMPARE(times, offered);
        // Skipping to the end must book nothing, so only the seeded rows are there.
        QCOMPARE(m_fx.ApptRows(), appts.size());
        // Whatever filter the search read its days with, the book must end up on the one chosen in
        // the box; otherwise the day shown would not match it.
        QCOMPARE(ScheduleForm->Book.StatusFilter, ScheduleForm->ComboBoxStatus->currentIndex());
    }

    // "Open Time Found" as staff use it, through the search window: the first slot shows
    // while the search goes on; run to its end, the list holds every slot that answering
    // "Skip to Next Time" to each offer gives; "&Stop" ends the search with the slots found
    // kept, and Enter books the one chosen.
    void foundWindowFillsAsItSearches_data()
    {
        QTest::addColumn<QString>("multi"); // "": A alone; "all" or "one": A and B
        QTest::newRow("the day book's employee") << "";
        QTest::newRow("Book All of A and B") << "all";
        QTest::newRow("Book One of A and B") << "one";
    }

    void foundWindowFillsAsItSearches()
    {
        QFETCH(QString, multi);
        // A is busy from 8:00 to 12:00 on these four days and B from 13:00 to 15:00 on the next
        // three. With B's short one that makes the 8 rows counted later.
        for (int day : {20080305, 20080306, 20080310, 20080317})
            AddOn("A", day, 800, 240, "A morning");
        for (int day : {20080305, 20080307, 20080311})
            AddOn("B", day, 1300, 120, "B afternoon");
        AddOn("B", 20080312, 900, 30, "B short");

        // The list to compare with comes from running the search engine itself with the same
        // values that are typed into the window below, passing over each offer.
        QStringList expected;
        {
            // The inner block ends the search before its book is dropped further down.
            TFreeApptSearch search(Book());
            search.Desc = QStringLiteral("Visit");
            search.DateFrom = 20080305;
            search.DateTo = 20080325;
            search.TimeFrom = 800;
            search.TimeTo = 1700;
            search.ApptMinutes = 30;
            search.BookOne = multi == QStringLiteral("one");
            search.Resources = multi.isEmpty() ? QString() : QStringLiteral("A,B,");
            search.AskBook = [&expected](const QString &time, const QString &date) {
                // The date, three blanks and the time are how the window writes its list, so these
                // strings can be compared with the items as they are.
                expected << date + QStringLiteral("   ") + time;
                return int(TFreeApptSearch::ChoiceNextTime);
            };
            TMessageRecorder messages;
            search.Run();
        }
        // Guards the comparisons that follow, which would prove little on an empty or very short
        // list.
        QVERIFY(expected.size() > 2);
        m_book.reset();

        OpenDayBookOnA();
        EnsureRegisteredForm(93);
        TSearchFreeApptForm *form = SearchFreeApptForm;
        TDialogRecorder dialogs;
        // Used once for each of the two searches, because showing the window again clears what was
        // chosen before. "0500" with PM is the 1700 of the search above, and "0030" its 30
        // minutes.
        const auto fillIn = [&] {
            TypeSearch(form, dialogs,
                       {QStringLiteral("Check-up"), QStringLiteral("0030"), QStringLiteral("0800"),
                        false, QStringLiteral("0500"), true, QStringLiteral("03/25/2008"), multi});
        };
        const auto listed = [](const TApptBookForm &found) {
            QStringList items;
            for (int i = 0; i < found.ListOffers->count(); ++i)
                items << found.ListOffers->item(i)->text();
            return items;
        };

        // "Skip to Next Day" before the next day is searched lands on its first slot once
        // found; to the end, then "&Cancel Search": every slot, nothing booked.
        fillIn();
        QStringList all;
        QString landed;
        dialogs.Answer([&](QDialog &dialog) {
            auto &found = static_cast<TApptBookForm &>(dialog);
            // Waits for a first slot, so that there is a day to skip from. The second condition
            // ends the wait if the search finishes with nothing.
            while (found.ListOffers->count() == 0 && found.Searching())
                QCoreApplication::processEvents();
            // Clicked without waiting for the next day's slots. The window has to remember the
            // wish and move once such a slot turns up, which is why the position is read only
            // after the search has ended.
            QTest::mouseClick(found.BitBtnNextDay, Qt::LeftButton);
            while (found.Searching())
                QCoreApplication::processEvents();
            landed = found.LabelDate->text() + QStringLiteral("   ") + found.LabelTime->text();
            all = listed(found);
            QTest::mouseClick(found.BitBtnCancel, Qt::LeftButton);
            return found.result();
        });
        QTest::mouseClick(form->BitBtnOK, Qt::LeftButton);
        QCOMPARE(all, expected);
        // The part before the first three blanks is the date. The first expected slot that does
        // not begin with it is where the skip must have landed.
        const QString firstDay = expected.first().section(QStringLiteral("   "), 0, 0);
        for (const QString &slot : expected)
            if (!slot.startsWith(firstDay)) {
                QCOMPARE(landed, slot);
                break;
            }
        QCOMPARE(m_fx.ApptRows(), 8);
        // The main search's cancel puts the day book on today.
        if (multi != QStringLiteral("one"))
            QCOMPARE(ScheduleForm->CurrentDate, 20080305);

        // Stopped at the first slot, which shows while the search still runs.
        fillIn();
        // The flags start out as the opposite of what is expected, so the checks fail if the
        // dialog never opens and the handler does not run.
        bool searchingAtFirst = false;
        QString firstShown;
        QStringList kept;
        int keptAfterStop = 0;
        bool searchingAfterStop = true;
        dialogs.Answer([&](QDialog &dialog) {
            auto &found = static_cast<TApptBookForm &>(dialog);
            while (found.ListOffers->count() == 0 && found.Searching())
                QCoreApplication::processEvents();
            searchingAtFirst = found.Searching();
            firstShown = found.LabelDate->text() + QStringLiteral("   ")
                         + found.LabelTime->text();
            QTest::mouseClick(found.BitBtnStop, Qt::LeftButton);
            kept = listed(found);
            // Gives a search that had not really stopped the chance to add more slots; the count
            // taken next would then differ from the list copied before.
            QCoreApplication::processEvents();
            keptAfterStop = found.ListOffers->count();
            searchingAfterStop = found.Searching();
            // Enter on the list books the slot that is current, here still the first one.
            QTest::keyClick(found.ListOffers, Qt::Key_Return);
            return found.result();
        });
        QTest::mouseClick(form->BitBtnOK, Qt::LeftButton);
        QVERIFY(searchingAtFirst);
        QCOMPARE(firstShown, expected.first());
        QVERIFY(!kept.isEmpty());
        // How many slots were found before the stop depends on timing, so only the beginning of
        // the full list is compared, as far as the kept one goes.
        QCOMPARE(kept, expected.mid(0, kept.size()));
        QCOMPARE(keptAfterStop, kept.size());
        QVERIFY(!searchingAfterStop);
        // Booked where the first slot was: the day book shows it, on the resource that has
        // it (B's 8:00 under Book One, as A's morning is busy).
        QCOMPARE(m_fx.ApptRows(), 9);
        QCOMPARE(ScheduleForm->CurrentDate, 20080305);
        QCOMPARE(ScheduleForm->CurrentEmployee,
                 multi == QStringLiteral("one") ? QStringLiteral("B") : QStringLiteral("A"));
        // The booked row must also be the current one in the day book, not merely be present on
        // the day.
        QCOMPARE(ScheduleForm->Book.DaySlots[size_t(ScheduleForm->CurrentSlot())].Desc,
                 QStringLiteral("Check-up"));
    }

    // Run to its end without a slot, "Open Time Found" ends the search by itself: Book One
    // says "No available appointments found", the main search ends silently; nothing booked.
    void nothingFoundEndsTheSearch_data()
    {
        QTest::addColumn<bool>("bookOne");
        QTest::newRow("the day book's employee") << false;
        QTest::newRow("Book One of A and B") << true;
    }

    void nothingFoundEndsTheSearch()
    {
        QFETCH(bool, bookOne);
        // Three days for two resources make the 6 rows counted at the end. Each is busy from 8:00
        // to 10:00, which covers the searched times from 8:00 to 9:00.
        for (int day : {20080305, 20080306, 20080307})
            for (const char *code : {"A", "B"})
                AddOn(code, day, 800, 120, "Busy");
        OpenDayBookOnA(false);
        EnsureRegisteredForm(93);
        TSearchFreeApptForm *form = SearchFreeApptForm;
        TDialogRecorder dialogs;
        TypeSearch(form, dialogs,
                   {QStringLiteral("Check-up"), QStringLiteral("0030"), QStringLiteral("0800"), false,
                    QStringLiteral("0900"), false, QStringLiteral("03/07/2008"),
                    bookOne ? QStringLiteral("one") : QString()});
        bool endedByItself = false;
        dialogs.Answer([&](QDialog &dialog) {
            auto &found = static_cast<TApptBookForm &>(dialog);
            QElapsedTimer clock;
            clock.start();
            // The limit of ten seconds turns a search that never ends into a failed check instead
            // of a test that hangs.
            while (found.Searching() && clock.elapsed() < 10000)
                QCoreApplication::processEvents();
            // Ended by the window, neither cancelled nor left waiting for an answer.
            endedByItself = !found.Searching() && found.result() != int(TFreeApptSearch::ChoiceCancel);
            return found.result();
        });
        TMessageRecorder messages;
        QTest::mouseClick(form->BitBtnOK, Qt::LeftButton);
        QVERIFY(endedByItself);
        QCOMPARE(messages.Count(), bookOne ? 1 : 0);
        if (bookOne)
            QCOMPARE(messages.Last().text, QStringLiteral("No available appointments found"));
        QCOMPARE(m_fx.ApptRows(), 6);
    }

    void resourcePicker()
    {
        TMultiScheduleForm form;
        // The list and the root employee are set before FormShow is called, since that is what
        // fills the grid from them.
        form.ResourceList = QStringLiteral("A,");
        form.RootEmployee = QStringLiteral("A");
        form.FormShow();
        QVERIFY(form.BookOne());
        QCOMPARE(form.Codes(), QStringList({"A"}));
        QCOMPARE(form.StringGrid1->item(0, 1)->text(), QStringLiteral("Room A"));
        // Adding a listed employee changes nothing.
        form.DBGrid1->setCurrentCell(GridRowOf(form.DBGrid1, "A"), 0);
        form.BitBtnAddClick();
        QCOMPARE(form.Codes(), QStringList({"A"}));
        for (const char *code : {"B", "C"}) {
            form.DBGrid1->setCurrentCell(GridRowOf(form.DBGrid1, code), 0);
            form.BitBtnAddClick();
        }
        QCOMPARE(form.Codes(), QStringList({"A", "B", "C"}));
        // Row 1 of the chosen list is B, between the root in row 0 and C in row 2.
        form.StringGrid1->setCurrentCell(1, 0);
        form.BitBtnDeleteClick();
        QCOMPARE(form.Codes(), QStringList({"A", "C"}));
        TMessageRecorder messages;
        form.StringGrid1->setCurrentCell(0, 0);
        form.BitBtnDeleteClick();
        QCOMPARE(messages.Last().text, QStringLiteral("Cannot delete root employee."));
        QCOMPARE(form.Codes(), QStringList({"A", "C"}));
        // B was removed and now goes to the end: the list keeps the order of adding, not that of
        // the codes, hence "A,C,B," below.
        form.DBGrid1->setCurrentCell(GridRowOf(form.DBGrid1, "B"), 0);
        form.BitBtnAddClick();
        form.BitBtnOKClick();
        QCOMPARE(form.Choice, 13);
        QCOMPARE(form.ResourceList, QStringLiteral("A,C,B,"));
        // Clear All keeps the root; employees not scheduled are not listed.
        form.BitBtnClearAllClick();
        QCOMPARE(form.Codes(), QStringList({"A"}));
        QCOMPARE(GridRowOf(form.DBGrid1, "FRONT2"), -1);
    }

    void detailPicksItsResources()
    {
        OpenDayBookOnA(false);
        ScheduleForm->Book.SetEmployee();
        auto detail = std::make_unique<TApptDetailForm>();
        // The day book, date and time have to be known before the setup, which takes the first
        // resource from the book's employee.
        detail->DayBook = ScheduleForm;
        detail->ApptDate = 20080305;
        detail->ApptTime = 900;
        detail->FormSetup();
        QCOMPARE(detail->Resources, QStringLiteral("A,"));
        TDialogRecorder dialogs;
        // Recorded here and checked after the dialog: the check macros contain a bare return,
        // which does not compile in a handler that returns a value.
        bool radiosHidden = false;
        dialogs.Answer([&](QDialog &dialog) {
            auto &form = static_cast<TMultiScheduleForm &>(dialog);
            radiosHidden = form.RadioGroup1->isHidden();
            form.DBGrid1->setCurrentCell(GridRowOf(form.DBGrid1, "B"), 0);
            form.BitBtnAddClick();
            form.BitBtnOKClick();
            return form.result();
        });
        detail->BitBtnMultiScheduleClick();
        QCOMPARE(dialogs.Count(), 1);
        // From an appointment's detail the picker only gathers resources, so the choice between
        // Book All and Book One must not be shown.
        QVERIFY(radiosHidden);
        QCOMPARE(detail->Resources, QStringLiteral("A,B,"));
    }

    // Qt Test runs only slots that return nothing, so this one is not taken for a test although it
    // stands among them. It counts through a cursor of its own and leaves the position of the
    // shared lock table alone.
    int LockRows()
    {
        TTable cursor;
        CloneTableSettings(cursor, *FileForm->ScheduleLock);
        cursor.Open();
        return cursor.RecordCount();
    }

    // Both searches read their days without taking each day's lock, and leave the day
    // book's lock mode as they found it; a cancel puts the book on today, an error on the
    // employee and day it started from.
    void searchesLeaveTheDayLockAsFound_data()
    {
        QTest::addColumn<int>("kind"); // 0 main free search, 1 Book One of B, 2 appointment
        QTest::addColumn<bool>("fails"); // the found window ends in an error
        QTest::addColumn<int>("bookDay");
        // The book starts on Monday the 3rd and today is the 5th, so the day it ends on tells the
        // two ways out apart.
        QTest::newRow("free search cancelled") << 0 << false << 20080305;
        QTest::newRow("free search ends in an error") << 0 << true << 20080303;
        QTest::newRow("Book One of another resource ends in an error") << 1 << true << 20080303;
        QTest::newRow("appointment search cancelled") << 2 << false << 20080305;
        QTest::newRow("appointment search ends in an error") << 2 << true << 20080303;
    }

    void searchesLeaveTheDayLockAsFound()
    {
        QFETCH(int, kind);
        QFETCH(bool, fails);
        QFETCH(int, bookDay);
        AddOn("A", 20080311, 1000, 15, "Visit");
        TDayBook &book = Book();
        // Lock mode goes on before the day is read, as it is the read that takes the hold on the
        // day.
        book.DayLockMode = true;
        book.CurrentDate = 20080303;
        book.ReadAppts();
        QVERIFY(book.DayHeld());
        // Counted while the starting day is held. The same number afterwards means that no
        // searched day was left locked and that the book again holds one day.
        const int locks = LockRows();
        // Stands in for staff at the found window: either the given cancel comes back or the
        // exception passes out through the running search, which has to put the book right on its
        // way.
        auto answer = [fails](int cancel) {
            if (fails)
                throw EDatabaseError(QStringLiteral("Connection lost."));
            return cancel;
        };
        bool thrown = false;
        try {
            if (kind == 2) {
                TApptSearch search(book);
                search.SearchText = QStringLiteral("visit");
                search.DateFrom = 20080306;
                search.DateTo = 20080314;
                search.AskFound = [&](const QString &) { return answer(TApptSearch::ChoiceCancel); };
                search.Run();
            } else {
                TFreeApptSearch search(book);
                search.Desc = QStringLiteral("Visit");
                search.DateFrom = 20080306;
                search.DateTo = 20080314;
                search.TimeFrom = 1600;
                search.BookOne = kind == 1;
                search.Resources = kind == 1 ? QStringLiteral("B,") : QString();
                // The first three offers are answered with the next day, passing the 6th, 7th and
                // 10th. The fourth, on Tuesday the 11th, brings the cancel or the error, by when
                // several days have been read.
                int asked = 0;
                search.AskBook = [&](const QString &, const QString &) {
                    // Passes a few days first.
                    return ++asked < 4 ? int(TFreeApptSearch::ChoiceNextDay)
                                       : answer(TFreeApptSearch::ChoiceCancel);
                };
                search.Run();
            }
        } catch (const EDatabaseError &) {
            thrown = true;
        }
        QCOMPARE(thrown, fails);
        QVERIFY(book.DayLockMode);
        QCOMPARE(LockRows(), locks);
        QCOMPARE(book.CurrentEmployee, QStringLiteral("A"));
        QCOMPARE(book.CurrentDate, bookDay);
        // No masters were added, so none may be left in the cache from the employee that was
        // searched.
        QCOMPARE(book.RepeatCount, 0);
    }

    // -----------------------------------------------------------------------------------
    // Appointment search

    void hitTexts_data()
    {
        QTest::addColumn<int>("time");
        QTest::addColumn<QString>("text");
        // Only hours past 12 have 12 taken off: 1315 becomes 01:15 PM, while 1230 stays 12:30 PM.
        // 905 gets its leading zero back.
        QTest::newRow("1315") << 1315 << "03/05/2008 01:15 PM JOHN SMITH FU";
        QTest::newRow("1230") << 1230 << "03/05/2008 12:30 PM JOHN SMITH FU";
        QTest::newRow("0905") << 905 << "03/05/2008 09:05 AM JOHN SMITH FU";
    }

    void hitTexts()
    {
        QFETCH(int, time);
        QFETCH(QString, text);
        QCOMPARE(TApptSearch::HitText(20080305, time, QStringLiteral("JOHN SMITH FU")), text);
    }

    void searchRuns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // An answer of 0 goes on to the next hit, 27 cancels and 113 goes to the hit shown.
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("hits");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("bookDay");
        const int notFound = int(TApptSearch::TOutcome::NotFound);
        // The match ignores case and finds the text inside a longer word. With nothing more to
        // find, the book is left on the last day of the range.
        QTest::newRow("lower case finds both, in turn, then not found")
            << "smith" << 20080305 << 20080307 << QList<int>{0, 0}
            << QStringList{"03/05/2008 09:00 AM JOHN SMITH FU", "03/06/2008 10:00 AM Smithers"}
            << notFound << 20080307;
        QTest::newRow("two hits on one day")
            << "check" << 20080305 << 20080305 << QList<int>{0, 0}
            << QStringList{"03/05/2008 10:30 AM Check A", "03/05/2008 11:00 AM Check B"}
            << notFound << 20080305;
        // Blanks would otherwise match any description that has a blank in it, such as "Check A".
        QTest::newRow("a blank text finds nothing")
            << "  " << 20080305 << 20080307 << QList<int>{} << QStringList{} << notFound
            << 20080307;
        QTest::newRow("From after To reads no day")
            << "smith" << 20080307 << 20080305 << QList<int>{} << QStringList{} << notFound
            << 20080305;
        QTest::newRow("cancel: the day book on today")
            << "smithers" << 20080301 << 20080310 << QList<int>{27}
            << QStringList{"03/06/2008 10:00 AM Smithers"}
            << int(TApptSearch::TOutcome::Cancelled) << 20080305;
        QTest::newRow("go to: the day book on the hit's day")
            << "smithers" << 20080301 << 20080310 << QList<int>{113}
            << QStringList{"03/06/2008 10:00 AM Smithers"}
            << int(TApptSearch::TOutcome::GoneTo) << 20080306;
    }

    void searchRuns()
    {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, hits);
        QFETCH(int, outcome);
        QFETCH(int, bookDay);
        AddOn("A", 20080305, 900, 15, "JOHN SMITH FU");
        AddOn("A", 20080305, 1030, 15, "Check A");
        AddOn("A", 20080305, 1100, 15, "Check B");
        AddOn("A", 20080306, 1000, 15, "Smithers");
        // Matches the text and lies within the range, but belongs to B: the search stays in the
        // day book's own employee, so this must not turn up.
        AddOn("B", 20080306, 1100, 15, "Smith in another book");
        TDayBook &book = Book();
        TApptSearch search(book);
        search.SearchText = text;
        search.DateFrom = from;
        search.DateTo = to;
        QStringList shown;
        search.AskFound = [&](const QString &hit) {
            shown << hit;
            // With the list used up the reply is to go on, so an unexpected further hit is
            // recorded and shows in the comparison instead of failing here.
            return answers.isEmpty() ? 0 : answers.takeFirst();
        };
        QCOMPARE(int(search.Run()), outcome);
        QCOMPARE(shown, hits);
        QCOMPARE(book.CurrentDate, bookDay);
        // The slot of the hit refers to the day the book stands on, which is the hit's day only
        // after going to it.
        if (outcome == int(TApptSearch::TOutcome::GoneTo))
            QCOMPARE(book.DaySlots[size_t(search.FoundSlot)].Desc, QStringLiteral("Smithers"));
    }

    void searchWindow()
    {
        AddOn("A", 20080306, 1000, 15, "Smithers");
        OpenDayBookOnA();
        EnsureRegisteredForm(20);
        TApptSearchForm *form = ApptSearchForm;
        form->FormShow();
        QCOMPARE(form->MaskEditFrom->text(), QStringLiteral("03/05/2008"));
        // The end defaults to 90 days on from 5 March: 26 days to the end of March, 30 in April,
        // 31 in May and 3 in June.
        QCOMPARE(form->MaskEditTo->text(), QStringLiteral("06/03/2008"));
        TMessageRecorder messages;
        // A blank date must stop the window with a message before any search starts.
        form->MaskEditFrom->setText(BlankDate);
        form->BitBtnOKClick();
        QCOMPARE(messages.Last().text, QStringLiteral("Invalid Date Selected."));
        form->MaskEditFrom->setText(QStringLiteral("03/01/2008"));
        form->EditSearch->setText(QStringLiteral("smithers"));

        // "Continue" after the last hit of the range: "Appointment not found.".
        QStringList hits;
        form->AskFound = [&hits](const QString &hit) {
            hits << hit;
            return 0;
        };
        form->BitBtnOKClick();
        QCOMPARE(hits.size(), 1);
        QCOMPARE(messages.Last().text, QStringLiteral("Appointment not found."));

        // Go to the appointment: the day book on its day with its row current.
        const int before = messages.Count();
        form->AskFound = [](const QString &) { return 113; };
        form->BitBtnOKClick();
        QCOMPARE(messages.Count(), before);
        QCOMPARE(ScheduleForm->CurrentDate, 20080306);
        QCOMPARE(ScheduleForm->Book.DaySlots[size_t(ScheduleForm->CurrentSlot())].Desc,
                 QStringLiteral("Smithers"));

        // The progress box's Cancel ends the search without a message.
        form->PrepareSearch = [](TApptSearch &search) { search.KeepGoing = [] { return false; }; };
        // The hook has given the search a progress check that says stop, so it ends without
        // reporting that nothing was found.
        form->BitBtnOKClick();
        QCOMPARE(messages.Count(), before);
        QVERIFY(ScheduleForm->RepaintAfterRead);

        // An error part way: the day book reads its own day again and holds it.
        ScheduleForm->DayLockMode = true;
        // Reading in lock mode takes the hold on 6 March, where the last "go to" left the book.
        // The same day has to be held again after the error.
        ScheduleForm->ReadAppts();
        QVERIFY(ScheduleForm->Book.DayHeld());
        // Without this the progress check would still end the search, perhaps before it reached
        // the hit that raises the error.
        form->PrepareSearch = nullptr;
        // The return type is spelled out because the body only throws; the compiler would
        // otherwise take it to return nothing, which does not fit the callback.
        form->AskFound = [](const QString &) -> int {
            throw EDatabaseError(QStringLiteral("Connection lost."));
        };
        bool thrown = false;
        try {
            form->BitBtnOKClick();
        } catch (const EDatabaseError &) {
            thrown = true;
        }
        QVERIFY(thrown);
        QCOMPARE(ScheduleForm->CurrentDate, 20080306);
        QVERIFY(ScheduleForm->Book.DayHeld());
        // The repaint flag has to come back on the error path too, or the day book would stop
        // drawing what it reads.
        QVERIFY(ScheduleForm->RepaintAfterRead);
    }
};

} // namespace

// The application object comes first, as widgets cannot be made without one. The number of failed
// tests becomes the exit code, so zero means that all passed.
QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QApplication app(argc, argv);
    TstApptSearches test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_apptsearches.moc"
