#pragma once

#include <QDate>
#include <QString>

#include <functional>

class QKeyEvent;
class QLineEdit;
class TTable;

// The date routines every date edit of the system shares: reading and writing dates in the
// program's short date format, the integer form yyyymmdd, month arithmetic, the keys and
// spin buttons that step a date edit, and the calendar picker. A text equal to BlankDate
// (formglobals.h) is no date throughout.

// Where "today" comes from; the machine's clock unless replaced (an empty clock restores
// it). Tests and anything that must agree on one day replace it.
using TDateClock = std::function<QDate()>;
void SetDateClock(TDateClock clock);
QDate Today();

// Set by the weekly appointments window before it shows the calendar: while set, every
// click on a day of the calendar moves that window to the day clicked, through
// CalendarMovesWeekView. Closing the calendar clears it.
extern bool CalendarDrivesWeekView;
extern std::function<void(const QDate &day)> CalendarMovesWeekView;

// Puts the values above back to their start (the machine's clock, the calendar not driving).
void ResetDateValues();

// The text read in ShortDateFormat: day, month and year in the format's order, separated by
// its separator, one or two digits for day and month; a year of one or two digits is taken
// in the current century. Throws EConvertError for anything else, BlankDate included.
QDate ShortTextToDate(const QString &text);
// The date in ShortDateFormat; BlankDate for an invalid date.
QString DateToShortText(const QDate &date);

// yyyymmdd as a number: year * 10000 + month * 100 + day.
int DateToYMD(const QDate &date);
// The date of a yyyymmdd number; throws EConvertError when there is no such day.
QDate YMDToDate(int ymd);

bool YearIsLeap(int year);
// Days in the month (1 to 12) of the year; 0 for a month outside 1 to 12.
int MonthLength(int year, int month);
// "yyyy-mm-dd".
QString DateToISOText(const QDate &date);
// False for BlankDate and for a text ShortTextToDate refuses.
bool IsValidDateText(const QString &text);

// The date a date edit's text holds: none (an invalid date) for an empty box, that is
// BlankDate or a text of nothing but blanks and date separators; otherwise the text read in
// ShortDateFormat. Throws EConvertError for any other text, so that a mistyped date is
// refused instead of taken for no date.
QDate EditTextToDate(const QString &text);

// Writes a date edit's text into a date field while the table edits or inserts (an empty
// box empties the field); does nothing while it browses. Throws EConvertError for a text
// that is not a date.
void SetDateField(TTable &table, const QString &fieldName, const QString &text);

// The text a date edit shows: with an edit mask, the blanks of unfilled positions included,
// so an empty date edit gives BlankDate.
QString DateEditText(const QLineEdit *edit);

// The key-down handler of date edits (key is a Qt::Key, set to 0 when swallowed):
// Shift+Up steps a day forward, Shift+Down back (the key goes on to the edit); F5 picks the
// date in the calendar and is swallowed.
void DateEditKeyDown(QLineEdit *edit, int &key, Qt::KeyboardModifiers shift);
// The key-press handler of date edits: "+" steps a day forward, "-" back; both are
// swallowed (key becomes the null character).
void DateEditKeyPress(QLineEdit *edit, QChar &key);
// The spin buttons beside date edits ("Select previous/next date"): give the edit the focus
// and step a day. A text that is not a date is shown as an error message and kept; the
// answer is then false.
bool DateEditNextDay(QLineEdit *edit);
bool DateEditPrevDay(QLineEdit *edit);
// The keys above: a window whose edits are read-only while their record browses puts the
// record into edit on them, as it does on typing. A read-only date edit ignores them.
bool IsDateEditKey(const QKeyEvent *key);
// Gives an edit both key handlers. A conversion error they raise is shown as an error
// message and the edit keeps its text.
void AttachDateEditKeys(QLineEdit *edit);

// Which occurrence of its weekday the date is in its month: 1 to 5.
int WeekdayOrdinal(const QDate &date);
// Whole years, months and days from one date to another (an age); all 0 when the flag is
// set or from lies after to.
void DateDiffYMD(bool flag, int &years, int &months, int &days, const QDate &from,
                 const QDate &to);
// The date moved by n months (or years), its day cut to the length of the month reached.
QDate AddMonths(int n, const QDate &date);
QDate AddYears(int n, const QDate &date);

// The calendar picker: shows the calendar on the text's date (on today for a blank text)
// and, when a day is chosen, puts it into the text; otherwise the text stays, a blank one
// as BlankDate. Throws EConvertError for a text that is not a date.
void PickDate(QString &text);
