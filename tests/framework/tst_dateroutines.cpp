/*
 * Tests date arithmetic, the reading of dates from texts and whole numbers, the stepping of a
 * masked date edit, and the calendar from which a day is picked. The routines share global state
 * (the short date format, the clock and the calendar's results), so init() sets it afresh before
 * each test function and each data row. Edit tests build a TDateEdit and send it keys. Calendar
 * tests either show a TSelectDateForm themselves, or hand their clicks to OnCalendar before the
 * call that opens it, because that call returns only once those clicks have closed the calendar.
 */
#include "calendaranswer.h"

#include "data/engine/database.h"
#include "data/engine/table.h"
#include "data/globals.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/maskedit.h"
#include "framework/messagerecorder.h"
#include "framework/selectdateform.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>

namespace {

// The "today" of these tests. No row uses it as a start date, so a result of 06/15/2024 can come
// only from the clock.
const QDate ClockDay(2024, 6, 15);

// Clicks the middle of a calendar cell. Row 0 holds the weekday names and rows 1 to 6 the weeks,
// with Sunday in column 0. The calendar must be shown first, so that its cells have a place on the
// screen.
void ClickCell(TSelectDateForm &calendar, int row, int column, bool twice = false)
{
    QTableWidget *grid = calendar.StringGrid1;
    // visualRect() answers in the viewport's coordinates, so the clicks go to the viewport and not
    // to the table. The point is taken once, before the first click, so a double click hits the
    // same spot even if the first click redraws the month.
    const QPoint at = grid->visualRect(grid->model()->index(row, column)).center();
    // A double click arrives as a click and then the double click.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    if (twice)
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

// The calendar's grid as rows of cells: the number, and "*" for a day of another month.
QStringList GridRows(const TSelectDateForm &calendar)
{
    // A day of a neighbouring month is known only by its colour, so this must be the same palette
    // entry the calendar draws such days with.
    const QColor grey = calendar.palette().color(QPalette::Disabled, QPalette::Text);
    QStringList rows;
    for (int row = 0; row < 7; ++row) {
        QStringList cells;
        for (int column = 0; column < 7; ++column) {
            // item() returns null for a cell that was never filled, and the result is used
            // unchecked, so the calendar has to have drawn its 7 by 7 cells before this runs.
            const QTableWidgetItem *item = calendar.StringGrid1->item(row, column);
            // Row 0 is left out because weekday names belong to no month, whatever colour they
            // have.
            const bool other = row > 0 && item->foreground().color() == grey;
            cells << item->text() + (other ? QStringLiteral("*") : QString());
        }
        rows << cells.join(u' ');
    }
    return rows;
}

// A date edit as windows build them.
struct TDateEdit
{
    // Shows the window and waits until it is active before giving the edit the focus, since
    // hasFocus() is true only inside the active window.
    TDateEdit()
    {
        Edit = new TMaskEdit(&Window);
        Edit->SetEditMask(DateEditMask);
        AttachDateEditKeys(Edit);
        Window.show();
        Window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&Window));
        Edit->setFocus();
    }
    // Clears first, so nothing of an earlier text stays in the mask. For BlankDate that is enough:
    // the emptied mask already stands for it.
    void SetText(const QString &text)
    {
        Edit->clear();
        if (text != BlankDate)
            Edit->setText(text);
    }

    // Owns Edit as its Qt parent and deletes it, so Edit must not be deleted on its own or used
    // after the window is gone.
    QWidget Window;
    TMaskEdit *Edit;
};

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once per
// row. Where a row holds an invalid QDate, it stands for "no date" or for an expected
// EConvertError, as the test decides.
class TstDateRoutines : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        ResetDateValues();
        ResetFormValues();
        // Format and clock are set after the resets, so that nothing the resets put back can
        // replace them. The texts expected by the edit and calendar tests are in this format.
        ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        SetDateClock([] { return ClockDay; });
    }
    void cleanupTestCase() { ResetDateValues(); }

    // The difference is counted in whole years, then whole months, then the days left over, each
    // row giving the three numbers in that order.
    void dateDiffYMD_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<QList<int>>("ymd");
        // Eleven months lead from May 20, 2000 to April 20, 2001; a twelfth would pass May 10. The
        // rest is 10 days to April 30 and 10 more, so 20.
        QTest::newRow("day before the month's anniversary")
            << QDate(2000, 5, 20) << QDate(2001, 5, 10) << false << QList<int>{0, 11, 20};
        // A month after January 31 is cut to February 29, and one day more gives March 1: 0 years,
        // 1 month, 1 day.
        QTest::newRow("month before too short for the day")
            << QDate(2008, 1, 31) << QDate(2008, 3, 1) << false << QList<int>{0, 1, 1};
        QTest::newRow("across the year end") << QDate(2007, 12, 15) << QDate(2008, 1, 10)
                                             << false << QList<int>{0, 0, 26};
        QTest::newRow("whole parts") << QDate(2000, 5, 10) << QDate(2003, 8, 15) << false
                                     << QList<int>{3, 3, 5};
        QTest::newRow("same day") << QDate(2008, 2, 29) << QDate(2008, 2, 29) << false
                                  << QList<int>{0, 0, 0};
        // Dates in the wrong order give zeros, not negative numbers.
        QTest::newRow("from after to") << QDate(2009, 1, 1) << QDate(2008, 1, 1) << false
                                       << QList<int>{0, 0, 0};
        // With the flag set the answer is zero in all three parts, although these dates lie more
        // than eight years apart.
        QTest::newRow("flag set") << QDate(2000, 1, 1) << QDate(2008, 6, 9) << true
                                  << QList<int>{0, 0, 0};
    }

    void dateDiffYMD()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(bool, flag);
        QFETCH(QList<int>, ymd);
        // Starting at -1 shows that the zeros some rows expect were written by the call and not
        // just left in place.
        int years = -1;
        int months = -1;
        int days = -1;
        DateDiffYMD(flag, years, months, days, from, to);
        QCOMPARE((QList<int>{years, months, days}), ymd);
    }

    // The day of the month is kept, and cut to the last day only where the month reached is
    // shorter. Eleven months after March 31, 2008 is February 2009, which ends on the 28th.
    void addMonths_data()
    {
        QTest::addColumn<int>("months");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("January 31 plus a month in a leap year")
            << 1 << QDate(2008, 1, 31) << QDate(2008, 2, 29);
        QTest::newRow("back into February") << -1 << QDate(2008, 3, 31) << QDate(2008, 2, 29);
        QTest::newRow("back across the year") << -13 << QDate(2008, 1, 15)
                                              << QDate(2006, 12, 15);
        QTest::newRow("forward across the year") << 11 << QDate(2008, 3, 31)
                                                 << QDate(2009, 2, 28);
    }

    void addMonths()
    {
        QFETCH(int, months);
        QFETCH(QDate, date);
        QFETCH(QDate, expected);
        QCOMPARE(AddMonths(months, date), expected);
    }

    void addYearsCutsFebruary29()
    {
        // The day is cut only when the year reached has no February 29: 2009 has none, 2012 has
        // one.
        QCOMPARE(AddYears(1, QDate(2008, 2, 29)), QDate(2009, 2, 28));
        QCOMPARE(AddYears(4, QDate(2008, 2, 29)), QDate(2012, 2, 29));
    }

    // A date as a whole number is year * 10000 + month * 100 + day, so March 5, 2008 is 20080305.
    // A number whose parts name no real day is refused and not moved to a near one.
    void integerDates_data()
    {
        QTest::addColumn<int>("ymd");
        QTest::addColumn<QDate>("date"); // invalid: a conversion error
        QTest::newRow("ordinary day") << 20080305 << QDate(2008, 3, 5);
        QTest::newRow("February 29 of a leap year") << 20080229 << QDate(2008, 2, 29);
        QTest::newRow("February 29 of another year") << 20070229 << QDate();
        QTest::newRow("month 13") << 20081301 << QDate();
        // Zero is an error for YMDToDate, while the calendar takes a SelectedDate of 0 as a
        // request to open on today.
        QTest::newRow("zero") << 0 << QDate();
    }

    void integerDates()
    {
        QFETCH(int, ymd);
        QFETCH(QDate, date);
        // Only a real day can be turned back into its number, so a refused row ends here.
        if (!date.isValid()) {
            QVERIFY_THROWS_EXCEPTION(EConvertError, YMDToDate(ymd));
            return;
        }
        QCOMPARE(YMDToDate(ymd), date);
        QCOMPARE(DateToYMD(date), ymd);
    }

    void calendarArithmetic()
    {
        QVERIFY(YearIsLeap(2000));
        QVERIFY(YearIsLeap(2008));
        // A century year is a leap year only when 400 divides it: 2000 is one, 1900 is not, and so
        // February 1900 has 28 days.
        QVERIFY(!YearIsLeap(1900));
        QVERIFY(!YearIsLeap(2007));
        QCOMPARE(MonthLength(2008, 2), 29);
        QCOMPARE(MonthLength(1900, 2), 28);
        QCOMPARE(MonthLength(2007, 4), 30);
        QCOMPARE(MonthLength(2007, 12), 31);
        QCOMPARE(DateToISOText(QDate(2008, 3, 5)), QStringLiteral("2008-03-05"));
    }

    void weekdayOrdinal_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("ordinal");
        // October 2008 begins on a Wednesday.
        QTest::newRow("first Sunday") << QDate(2008, 10, 5) << 1;
        // The 7th lies in the month's second calendar row, yet it is the first Tuesday. Counting
        // rows would give 2; counting days gives (7 - 1) / 7 + 1 = 1.
        QTest::newRow("first Tuesday, after the first weekend") << QDate(2008, 10, 7) << 1;
        QTest::newRow("second Wednesday") << QDate(2008, 10, 8) << 2;
        QTest::newRow("first Saturday") << QDate(2008, 10, 4) << 1;
        QTest::newRow("fifth Friday") << QDate(2008, 10, 31) << 5;
    }

    void weekdayOrdinal()
    {
        QFETCH(QDate, date);
        QFETCH(int, ordinal);
        QCOMPARE(WeekdayOrdinal(date), ordinal);
    }

    void weekdayOrdinalCountsWeeksOfTheMonthAllYear()
    {
        // Days 1 to 7 give 1, day 8 gives 2 and days 29 to 31 give 5, whatever weekday the month
        // begins on. The loop covers all 366 days of a leap year.
        for (QDate day(2008, 1, 1); day.year() == 2008; day = day.addDays(1))
            QCOMPARE(WeekdayOrdinal(day), (day.day() - 1) / 7 + 1);
    }

    void shortDateTexts_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date"); // invalid: not a date
        QTest::newRow("month first") << "MM/dd/yyyy" << "12/31/2008" << QDate(2008, 12, 31);
        QTest::newRow("one-digit day and month") << "MM/dd/yyyy" << "1/5/2008"
                                                 << QDate(2008, 1, 5);
        // The year 95 is read as 2095 and not as 1995.
        QTest::newRow("two-digit year in the current century")
            << "MM/dd/yyyy" << "01/05/95" << QDate(2095, 1, 5);
        QTest::newRow("day first") << "dd.MM.yyyy" << "31.12.2008" << QDate(2008, 12, 31);
        QTest::newRow("year first") << "yyyy-MM-dd" << "2008-12-31" << QDate(2008, 12, 31);
        // The text fits the format, but February has no 30th, so matching the pattern is not
        // enough.
        QTest::newRow("no such day") << "MM/dd/yyyy" << "02/30/2008" << QDate();
        QTest::newRow("blank date") << "MM/dd/yyyy" << "  /  /    " << QDate();
        QTest::newRow("letters") << "MM/dd/yyyy" << "ab/cd/efgh" << QDate();
        QTest::newRow("two parts") << "MM/dd/yyyy" << "12/31" << QDate();
    }

    void shortDateTexts()
    {
        QFETCH(QString, format);
        QFETCH(QString, text);
        QFETCH(QDate, date);
        // Both calls below read this global. Changing it here does not disturb the next row,
        // because init() runs again before it.
        ShortDateFormat = format;
        // The check and the conversion have to agree: a text is valid exactly when
        // ShortTextToDate() returns a date instead of throwing.
        QCOMPARE(IsValidDateText(text), date.isValid());
        if (!date.isValid()) {
            QVERIFY_THROWS_EXCEPTION(EConvertError, ShortTextToDate(text));
            return;
        }
        QCOMPARE(ShortTextToDate(text), date);
    }

    void dateEditKeys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("expected");
        // Keys and modifiers are passed as int because QtTest accepts a value only in its column's
        // own type; dateEditKeys() turns them back into Qt's types.
        const int none = Qt::NoModifier;
        const int shift = Qt::ShiftModifier;
        QTest::newRow("+ on December 31") << "12/31/2008" << int(Qt::Key_Plus) << none
                                          << "01/01/2009";
        QTest::newRow("- on January 1") << "01/01/2009" << int(Qt::Key_Minus) << none
                                        << "12/31/2008";
        // From a blank date both + and - give today itself, not the day after or before it.
        QTest::newRow("+ on a blank date gives today") << "  /  /    " << int(Qt::Key_Plus)
                                                       << none << "06/15/2024";
        QTest::newRow("- on a blank date gives today") << "  /  /    " << int(Qt::Key_Minus)
                                                       << none << "06/15/2024";
        QTest::newRow("shift up") << "02/28/2008" << int(Qt::Key_Up) << shift << "02/29/2008";
        QTest::newRow("shift down") << "03/01/2008" << int(Qt::Key_Down) << shift
                                    << "02/29/2008";
        // The arrow keys step only together with Shift; + and - step without it.
        QTest::newRow("up alone does nothing") << "03/01/2008" << int(Qt::Key_Up) << none
                                               << "03/01/2008";
    }

    void dateEditKeys()
    {
        QFETCH(QString, text);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, expected);
        TDateEdit edit;
        edit.SetText(text);
        // Makes sure the mask took the text as given, so that a wrong result below can be blamed
        // on the key.
        QCOMPARE(DateEditText(edit.Edit), text);
        // setText() does not emit textEdited, so stepping code that sets the text has to emit the
        // signal itself. The row for Up alone leaves the text as it was and expects no signal.
        QSignalSpy edited(edit.Edit, &QLineEdit::textEdited);
        QTest::keyClick(edit.Edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(DateEditText(edit.Edit), expected);
        // A field binder takes a stepped date as the user's change.
        QCOMPARE(edited.isEmpty(), expected == text);
    }

    void steppingAnInvalidDateShowsTheErrorAndKeepsTheText()
    {
        TMessageRecorder messages;
        TDateEdit edit;
        // The mask takes these digits, so only the step finds out that there is no month 13.
        edit.SetText(QStringLiteral("13/45/2008"));
        QTest::keyClick(edit.Edit, Qt::Key_Plus);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, QStringLiteral("'13/45/2008' is not a valid date"));
        QCOMPARE(messages.Last().type, mtError);
        QCOMPARE(DateEditText(edit.Edit), QStringLiteral("13/45/2008"));
        // The spin buttons beside the edit report it the same way instead of ending the
        // program from a button's click.
        QVERIFY(!DateEditNextDay(edit.Edit));
        QVERIFY(!DateEditPrevDay(edit.Edit));
        // One box from the + key and one from each of the two calls above. Each attempt reports
        // again, and none changes the text.
        QCOMPARE(messages.Count(), 3);
        QCOMPARE(messages.Last().type, mtError);
        QCOMPARE(DateEditText(edit.Edit), QStringLiteral("13/45/2008"));
    }

    void spinButtonsFocusAndStep()
    {
        TDateEdit edit;
        // Declared after edit, so it is destroyed first and takes itself off the window's
        // children. The other way round, the window would delete an object that lives on the
        // stack.
        QLineEdit other(&edit.Window);
        other.setFocus();
        edit.SetText(QStringLiteral("03/01/2008"));
        DateEditPrevDay(edit.Edit);
        // 2008 is a leap year, so the day before March 1 is February 29. The two steps forward
        // below then pass March 1 and end on March 2.
        QCOMPARE(DateEditText(edit.Edit), QStringLiteral("02/29/2008"));
        QVERIFY(edit.Edit->hasFocus());
        DateEditNextDay(edit.Edit);
        DateEditNextDay(edit.Edit);
        QCOMPARE(DateEditText(edit.Edit), QStringLiteral("03/02/2008"));
    }

    void pickDateCancelledOnABlankTextGivesTheBlankDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
        QTest::newRow("blank date") << "  /  /    ";
    }

    // A blank text in any of the three forms opens the calendar on today, but cancelling does not
    // take that day. The text becomes BlankDate, even where it was empty before.
    void pickDateCancelledOnABlankTextGivesTheBlankDate()
    {
        QFETCH(QString, text);
        int shown = 0;
        OnCalendar([&shown](TSelectDateForm &calendar) {
            // Read while the calendar is open, to catch the day it opened on before Cancel closes
            // it.
            shown = calendar.SelectedDate;
            QTest::mouseClick(calendar.BitBtnCancel, Qt::LeftButton);
        });
        PickDate(text);
        QCOMPARE(shown, DateToYMD(ClockDay));
        QCOMPARE(text, BlankDate);
        // A cancelled calendar leaves 3 as its result, an accepted one 13, as the next test shows.
        QCOMPARE(SelectDateForm->ResultCode, 3);
    }

    void pickDateTakesTheDayChosen()
    {
        QString text = QStringLiteral("10/15/2008");
        // Clicking the grey November 8 both selects it and turns the calendar to November, so OK
        // gives 11/08/2008.
        OnCalendar([](TSelectDateForm &calendar) {
            QCOMPARE(calendar.Edit1->text(), QStringLiteral("October"));
            // Row 6 of October 2008 ends with November 1 to 8.
            ClickCell(calendar, 6, 6);
            QCOMPARE(calendar.Edit1->text(), QStringLiteral("November"));
            QTest::mouseClick(calendar.BitBtnOK, Qt::LeftButton);
        });
        PickDate(text);
        QCOMPARE(text, QStringLiteral("11/08/2008"));
        QCOMPARE(SelectDateForm->ResultCode, 13);

        // A text that is neither blank nor a date is not treated like a blank one: PickDate throws
        // and leaves it as it was. No answer is set up with OnCalendar, since no calendar is
        // expected.
        QString notADate = QStringLiteral("99/99/2008");
        QVERIFY_THROWS_EXCEPTION(EConvertError, PickDate(notADate));
        QCOMPARE(notADate, QStringLiteral("99/99/2008"));
    }

    void f5InADateEditPicksTheDate()
    {
        TDateEdit edit;
        edit.SetText(QStringLiteral("02/10/2008"));
        // Nothing here presses OK: the double click alone takes the day and closes the calendar.
        OnCalendar([](TSelectDateForm &calendar) { ClickCell(calendar, 2, 3, true); });
        QTest::keyClick(edit.Edit, Qt::Key_F5);
        // February 2008 begins on a Friday: row 2, Wednesday is the 6th.
        QCOMPARE(DateEditText(edit.Edit), QStringLiteral("02/06/2008"));
    }

    void calendarDrawsTheMonthWithItsNeighbours()
    {
        TSelectDateForm calendar;
        calendar.FormCreate();
        // Set between FormCreate() and show(), because showing the form draws the month of the day
        // selected by then.
        calendar.SelectedDate = 20081015;
        calendar.show();
        // The grid has room for 42 days. Three from September, the 31 of October and eight from
        // November fill it.
        QCOMPARE(GridRows(calendar),
                 (QStringList{
                     "Sun Mon Tue Wed Thu Fri Sat",
                     "28* 29* 30* 1 2 3 4",
                     "5 6 7 8 9 10 11",
                     "12 13 14 15 16 17 18",
                     "19 20 21 22 23 24 25",
                     "26 27 28 29 30 31 1*",
                     "2* 3* 4* 5* 6* 7* 8*",
                 }));
        // The month starts in column 3, so the 15th is cell 3 + 14 = 17 counted from zero: 17 / 7
        // gives the third week, which is row 3, and the remainder gives column 3.
        QCOMPARE(calendar.StringGrid1->currentRow(), 3);
        QCOMPARE(calendar.StringGrid1->currentColumn(), 3);
        QCOMPARE(calendar.Edit1->text(), QStringLiteral("October"));
        QCOMPARE(calendar.Edit2->text(), QStringLiteral("2008"));
    }

    void calendarOpensOnTodayForTheZeroDate_data()
    {
        QTest::addColumn<int>("selected");
        QTest::newRow("none") << 0;
        QTest::newRow("the zero date of 1899") << 18991230;
    }

    void calendarOpensOnTodayForTheZeroDate()
    {
        QFETCH(int, selected);
        TSelectDateForm calendar;
        calendar.SelectedDate = selected;
        // Starts with the result of an accepted calendar, to show that opening the form sets it
        // back to 3. A result left from an earlier use can then not pass for a choice.
        calendar.ResultCode = 13;
        calendar.show();
        QCOMPARE(calendar.SelectedDate, DateToYMD(ClockDay));
        QCOMPARE(calendar.ResultCode, 3);
    }

    void calendarMoves_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("expected");
        // June 1, 2008 is a Sunday and stands in the very first day cell. There is no cell to its
        // left, so the calendar has to turn to May.
        QTest::newRow("left from the 1st in the first cell")
            << 20080601 << "left" << 20080531;
        QTest::newRow("left from the first column") << 20081012 << "left" << 20081011;
        QTest::newRow("left onto a grey day") << 20081001 << "left" << 20080930;
        QTest::newRow("right from the last column") << 20081011 << "right" << 20081012;
        // The row above holds the weekday names, so Up must turn to September to go back its seven
        // days.
        QTest::newRow("up from row 1") << 20081002 << "up" << 20080925;
        QTest::newRow("down onto a grey day") << 20081030 << "down" << 20081106;
        // November 1, 2008 is a Saturday, which puts the 30th alone with grey days in the last
        // row. Down has no row to go to and turns to December.
        QTest::newRow("down from row 6") << 20081130 << "down" << 20081207;
        QTest::newRow("end does nothing") << 20081015 << "end" << 20081015;
        QTest::newRow("home selects today") << 20081015 << "home" << 20240615;
        // On the spin buttons "up" means later, while the Up key goes a week back. The day is cut
        // to the month's length, as AddMonths does.
        QTest::newRow("month up cuts the day") << 20080131 << "month up" << 20080229;
        QTest::newRow("month down across the year") << 20080115 << "month down" << 20071215;
        QTest::newRow("year up from February 29") << 20080229 << "year up" << 20090228;
        QTest::newRow("year down") << 20080315 << "year down" << 20070315;
        QTest::newRow("click a grey day of the month before")
            << 20081015 << "click 1 0" << 20080928;
    }

    void calendarMoves()
    {
        QFETCH(int, start);
        QFETCH(QString, action);
        QFETCH(int, expected);
        TSelectDateForm calendar;
        calendar.FormCreate();
        calendar.SelectedDate = start;
        calendar.show();
        QTableWidget *grid = calendar.StringGrid1;
        // An action without a branch does nothing, and its row then fails at the date compared
        // below, unless it expects the start date. A new kind of action therefore needs its own
        // branch here.
        if (action == u"left")
            QTest::keyClick(grid, Qt::Key_Left);
        else if (action == u"right")
            QTest::keyClick(grid, Qt::Key_Right);
        else if (action == u"up")
            QTest::keyClick(grid, Qt::Key_Up);
        else if (action == u"down")
            QTest::keyClick(grid, Qt::Key_Down);
        else if (action == u"end")
            QTest::keyClick(grid, Qt::Key_End);
        else if (action == u"home")
            QTest::keyClick(grid, Qt::Key_Home);
        else if (action == u"month up")
            QTest::mouseClick(calendar.SpinButtonMonthUp, Qt::LeftButton);
        else if (action == u"month down")
            QTest::mouseClick(calendar.SpinButtonMonthDown, Qt::LeftButton);
        else if (action == u"year up")
            QTest::mouseClick(calendar.SpinButtonYearUp, Qt::LeftButton);
        else if (action == u"year down")
            QTest::mouseClick(calendar.SpinButtonYearDown, Qt::LeftButton);
        else if (action == u"click 1 0")
            ClickCell(calendar, 1, 0);
        QCOMPARE(calendar.SelectedDate, expected);
        // The grid always stands on the selected day, in the month shown.
        const QDate selected = YMDToDate(expected);
        // Catches a move that changes SelectedDate but leaves the grid on the old cell or the old
        // month.
        QCOMPARE(grid->currentItem()->text(), QString::number(selected.day()));
        QCOMPARE(calendar.Edit2->text(), QString::number(selected.year()));
    }

    void calendarDrivesTheWeekViewUntilItCloses()
    {
        QList<QDate> moved;
        CalendarMovesWeekView = [&moved](const QDate &day) { moved << day; };
        TSelectDateForm calendar;
        calendar.FormCreate();
        calendar.SelectedDate = 20081015;
        // Set before show(), yet the list below holds only the clicked day: opening on October 15
        // is not reported as a move.
        CalendarDrivesWeekView = true;
        calendar.show();
        // Row 4 of October 2008 begins with Sunday the 19th, so column 1 is Monday the 20th.
        ClickCell(calendar, 4, 1);
        QCOMPARE(moved, (QList<QDate>{QDate(2008, 10, 20)}));
        QTest::mouseClick(calendar.BitBtnCancel, Qt::LeftButton);
        // Closing the calendar switches the flag off, so a calendar opened later does not drive
        // the week view unless it is set again.
        QVERIFY(!CalendarDrivesWeekView);
        QCOMPARE(calendar.ResultCode, 3);
    }

    // What a date box holds when a window reads it: an empty box is no date, anything
    // else is a date or refused, never taken for no date.
    void editTextToDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date"); // invalid: no date
        // Needed beside the date, because an invalid date alone cannot tell an empty box, which
        // returns it, from a refused text, which throws.
        QTest::addColumn<bool>("refused");
        QTest::newRow("BlankDate") << BlankDate << QDate() << false;
        QTest::newRow("empty plain box") << "" << QDate() << false;
        QTest::newRow("masked box read through text()") << "//" << QDate() << false;
        QTest::newRow("trimmed BlankDate") << "  /  /" << QDate() << false;
        QTest::newRow("a date") << "01/11/2027" << QDate(2027, 1, 11) << false;
        QTest::newRow("month 13") << "13/45/2027" << QDate() << true;
        QTest::newRow("half typed") << "01/1 /    " << QDate() << true;
        // The text is neither the blank date nor 01/11/2027: digits in front of the blanks are
        // refused and not rearranged or ignored.
        QTest::newRow("typed before the blanks") << "01112027  /  /    " << QDate() << true;
    }
    void editTextToDate()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QFETCH(bool, refused);
        if (refused)
            QVERIFY_THROWS_EXCEPTION(EConvertError, EditTextToDate(text));
        else
            QCOMPARE(EditTextToDate(text), date);
    }

    void setDateField()
    {
        // Declared first and so destroyed last: the table and then the database are gone before
        // the folder with their files is removed.
        QTemporaryDir folder;
        TConnectionParams params;
        params.DataRoot = folder.path();
        TDatabase db(params);
        db.CreateTable(QStringLiteral("visits"), QStringLiteral("CODE,Char,8;SEEN,Date"));
        TTable table(&db);
        table.SetTableName(QStringLiteral("visits"));
        table.Open();
        table.Append();
        table.FieldByName("SEEN").SetAsDate(QDate(2001, 1, 1));
        table.Post();

        // After Post the table is not in edit, so this call changes nothing and does not throw.
        // The same call takes effect once Edit() has been called.
        SetDateField(table, QStringLiteral("SEEN"), QStringLiteral("03/05/2008"));
        QCOMPARE(table.FieldByName("SEEN").AsDate(), QDate(2001, 1, 1));
        table.Edit();
        SetDateField(table, QStringLiteral("SEEN"), QStringLiteral("03/05/2008"));
        QCOMPARE(table.FieldByName("SEEN").AsDate(), QDate(2008, 3, 5));
        SetDateField(table, QStringLiteral("SEEN"), BlankDate);
        QVERIFY(table.FieldByName("SEEN").IsNull());
        // Puts a date back, so that the null checked next comes from the empty text and not from
        // the blank date before it.
        table.FieldByName("SEEN").SetAsDate(QDate(2001, 1, 1));
        SetDateField(table, QStringLiteral("SEEN"), QString());
        QVERIFY(table.FieldByName("SEEN").IsNull());
        // A text that is no date throws even though the record is in edit, instead of emptying the
        // field as a blank text does.
        QVERIFY_THROWS_EXCEPTION(EConvertError, SetDateField(table, QStringLiteral("SEEN"),
                                                             QStringLiteral("02/30/2008")));
        // Ends the edit without storing it, so the table is not destroyed with a record still
        // open.
        table.Cancel();
    }
};

// Creates the QApplication the widgets need and runs the slots. The .moc file is included after it
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TstDateRoutines)
#include "tst_dateroutines.moc"
