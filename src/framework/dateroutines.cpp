/*
 * Reads, writes, steps and picks the dates that date edits hold as text. The date keys and spin
 * buttons end in StepDateEdit or PickDate, which read the text through ShortTextToDate and make
 * the new one with DateToShortText. Text that is no date raises EConvertError; the key filter and
 * the spin handlers turn it into a message, while callers of the plain functions must catch it
 * themselves. The clock behind Today and the two calendar variables are shared by the whole
 * program and put back by ResetDateValues.
 */
#include "framework/dateroutines.h"

#include "data/datetext.h"
#include "data/engine/table.h"
#include "data/globals.h"
#include "framework/converterror.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/messagedlg.h"
#include "framework/selectdateform.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <stdexcept>

bool CalendarDrivesWeekView = false;
std::function<void(const QDate &)> CalendarMovesWeekView;

namespace {

constexpr int SelectDateFormNumber = 38;

TDateClock &Clock()
{
    static TDateClock clock;
    return clock;
}

EConvertError NotADate(const QString &text)
{
    return EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
}

// Writes the text as if the user had typed it over the edit's text, so that anything bound
// to the edit (a field binder) takes it as the user's change.
void WriteAsTyped(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    edit->insert(text);
}

// A blank edit takes today itself, whichever way it is stepped. A text that cannot be read throws
// before anything is written, so the edit keeps it.
void StepDateEdit(QLineEdit *edit, int days)
{
    // A read-only date (a browsed record, a signed value) is not the user's to change.
    if (edit->isReadOnly())
        return;
    const QString text = DateEditText(edit);
    const QDate date = text == BlankDate ? Today() : ShortTextToDate(text).addDays(days);
    WriteAsTyped(edit, DateToShortText(date));
}

// Runs a handler of the date edit keys or spin buttons where no caller can catch: a
// conversion error is shown the way the program shows errors nobody handled, and the edit
// keeps its text. False when the error was shown.
template <class Handler>
bool ShowingConvertErrors(Handler &&handler)
{
    try {
        handler();
        return true;
    } catch (const EConvertError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
}

class TDateEditKeys : public QObject
{
public:
    explicit TDateEditKeys(QLineEdit *edit) : QObject(edit), m_edit(edit) {}

    // Passes a key press to the two handlers and reads their answer from the arguments they
    // change: key 0 or a null character means swallowed, and returning true then keeps the event
    // from the edit. The key-down handler goes first, so F5 does not reach the second.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_edit || event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        bool swallowed = false;
        ShowingConvertErrors([&] {
            int key = keyEvent->key();
            DateEditKeyDown(m_edit, key, keyEvent->modifiers());
            if (key == 0) {
                swallowed = true;
                return;
            }
            const QString text = keyEvent->text();
            if (text.size() != 1)
                return;
            QChar character = text.at(0);
            DateEditKeyPress(m_edit, character);
            swallowed = character.isNull();
        });
        return swallowed;
    }

private:
    QLineEdit *m_edit; // not owned: the edit owns this filter
};

} // namespace

void SetDateClock(TDateClock clock)
{
    Clock() = std::move(clock);
}

QDate Today()
{
    return Clock() ? Clock()() : QDate::currentDate();
}

void ResetDateValues()
{
    Clock() = nullptr;
    CalendarDrivesWeekView = false;
    CalendarMovesWeekView = nullptr;
}

QDate ShortTextToDate(const QString &text)
{
    const QDate date = ReadDateText(text, ShortDateFormat, Today());
    if (!date.isValid())
        throw NotADate(text);
    return date;
}

QString DateToShortText(const QDate &date)
{
    return date.isValid() ? date.toString(ShortDateFormat) : BlankDate;
}

int DateToYMD(const QDate &date)
{
    return date.year() * 10000 + date.month() * 100 + date.day();
}

// Takes the number apart by its digits: 20240305 gives year 2024, and the remaining 305 gives
// month 3 and day 5. QDate itself accepts years before 1, so these are refused separately.
QDate YMDToDate(int ymd)
{
    const int year = ymd / 10000;
    const int month = ymd % 10000 / 100;
    const int day = ymd % 100;
    const QDate date(year, month, day);
    if (year < 1 || !date.isValid())
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return date;
}

bool YearIsLeap(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int MonthLength(int year, int month)
{
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return lengths[month - 1] + (month == 2 && YearIsLeap(year) ? 1 : 0);
}

QString DateToISOText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

bool IsValidDateText(const QString &text)
{
    if (text == BlankDate)
        return false;
    try {
        ShortTextToDate(text);
        return true;
    } catch (const EConvertError &) {
        return false;
    }
}

QDate EditTextToDate(const QString &text)
{
    // BlankDate holds the blanks and the separators an empty box can show; a masked box
    // read through text() gives its separators alone.
    const bool empty = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.isSpace() || BlankDate.contains(c);
    });
    if (empty)
        return {};
    return ShortTextToDate(text);
}

// While the table browses the text is not even read, so a bad one raises nothing. Otherwise it is
// converted before the field is touched, and a refusal leaves the field's value.
void SetDateField(TTable &table, const QString &fieldName, const QString &text)
{
    if (table.State() != TDataSetState::Edit && table.State() != TDataSetState::Insert)
        return;
    const TField field = table.FieldByName(fieldName);
    const QDate date = EditTextToDate(text);
    if (date.isValid())
        field.SetAsDate(date);
    else
        field.Clear();
}

QString DateEditText(const QLineEdit *edit)
{
    // With a mask, text() leaves out the blanks, and an empty edit would then not compare equal to
    // BlankDate.
    return edit->inputMask().isEmpty() ? edit->text() : edit->displayText();
}

void DateEditKeyDown(QLineEdit *edit, int &key, Qt::KeyboardModifiers shift)
{
    if (key == Qt::Key_Up && shift.testFlag(Qt::ShiftModifier)) {
        StepDateEdit(edit, 1);
    } else if (key == Qt::Key_Down && shift.testFlag(Qt::ShiftModifier)) {
        StepDateEdit(edit, -1);
    } else if (key == Qt::Key_F5) {
        // Cleared before the read-only check, so F5 is swallowed even when the edit cannot change.
        key = 0;
        if (edit->isReadOnly())
            return;
        QString text = DateEditText(edit);
        PickDate(text);
        WriteAsTyped(edit, text);
    }
}

void DateEditKeyPress(QLineEdit *edit, QChar &key)
{
    if (key == u'+' || key == u'-') {
        const int days = key == u'+' ? 1 : -1;
        key = QChar();
        StepDateEdit(edit, days);
    }
}

bool DateEditNextDay(QLineEdit *edit)
{
    edit->setFocus();
    return ShowingConvertErrors([edit] { StepDateEdit(edit, 1); });
}

bool DateEditPrevDay(QLineEdit *edit)
{
    edit->setFocus();
    return ShowingConvertErrors([edit] { StepDateEdit(edit, -1); });
}

bool IsDateEditKey(const QKeyEvent *key)
{
    const bool shifted = key->modifiers().testFlag(Qt::ShiftModifier);
    return key->key() == Qt::Key_F5 || key->text() == u"+" || key->text() == u"-"
           || (shifted && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down));
}

void AttachDateEditKeys(QLineEdit *edit)
{
    edit->installEventFilter(new TDateEditKeys(edit));
}

// Counts the weeks begun up to the date by the Saturdays passed, then takes one off when the
// month's first week had no such weekday. For Sunday 10 March 2024 the month starts on a Friday,
// the Saturdays 2 and 9 raise the count to 3, and as Sunday comes before Friday in the week the
// answer is 2.
int WeekdayOrdinal(const QDate &date)
{
    // Weeks run from Sunday to Saturday; Qt numbers Monday 1 to Sunday 7.
    const auto weekday = [](const QDate &day) { return day.dayOfWeek() % 7; };
    const QDate first(date.year(), date.month(), 1);
    int ordinal = 1;
    for (QDate day = first; day < date; day = day.addDays(1)) {
        if (weekday(day) == 6)
            ++ordinal;
    }
    if (weekday(date) < weekday(first))
        --ordinal;
    return ordinal;
}

// Subtracts field by field, borrowing 12 months from the years and then one month for the days.
// From 20 November 2022 to 5 February 2024, 2 years become 1 with 14 - 11 = 3 months; day 5 comes
// before 20, so 2 months remain, and 20 January to 5 February adds 16 days.
void DateDiffYMD(bool flag, int &years, int &months, int &days, const QDate &from,
                 const QDate &to)
{
    years = 0;
    months = 0;
    days = 0;
    if (flag || from > to)
        return;
    years = to.year() - from.year();
    int toMonth = to.month();
    if (toMonth < from.month()) {
        --years;
        toMonth += 12;
    }
    months = toMonth - from.month();
    if (to.day() >= from.day()) {
        days = to.day() - from.day();
        return;
    }
    // As from does not lie after to, no months and a smaller day mean that years is at least 1
    // here, so it cannot fall below 0.
    if (months == 0) {
        --years;
        months = 11;
    } else {
        --months;
    }
    // Counted from the same day of the month before to's month, when that month has it.
    const QDate monthBefore = QDate(to.year(), to.month(), 1).addMonths(-1);
    // When the month before is too short to have that day, only the days of to's month count: 31
    // January to 1 March 2023 gives 1 month and 1 day.
    if (from.day() > MonthLength(monthBefore.year(), monthBefore.month()))
        days = to.day();
    else
        days = int(QDate(monthBefore.year(), monthBefore.month(), from.day()).daysTo(to));
}

// Counts in months from year 0, so that one division carries the year both ways: 31 January 2024
// plus 1 is 24289, which gives February 2024 and day 29; minus 1 is 24287, which gives December
// 2023.
QDate AddMonths(int n, const QDate &date)
{
    const int total = date.year() * 12 + (date.month() - 1) + n;
    const int year = total / 12;
    const int month = total % 12 + 1;
    return QDate(year, month, qMin(date.day(), MonthLength(year, month)));
}

QDate AddYears(int n, const QDate &date)
{
    return AddMonths(12 * n, date);
}

void PickDate(QString &text)
{
    // Form numbers start at 1 and this array at 0, hence the - 1.
    if (!RegisteredFormCreated[SelectDateFormNumber - 1])
        RegisterSelectDateForm();
    EnsureRegisteredForm(SelectDateFormNumber);
    auto *calendar = qobject_cast<TSelectDateForm *>(RegisteredForm(SelectDateFormNumber));
    if (!calendar)
        throw std::logic_error("The calendar window of number 38 is not the calendar");
    if (text.trimmed().isEmpty())
        text = BlankDate;
    const QDate start = text == BlankDate ? Today() : ShortTextToDate(text);
    // SelectedDate carries the day both ways as yyyymmdd. A text that cannot be read has thrown by
    // now, before the calendar shows.
    calendar->SelectedDate = DateToYMD(start);
    ExecModalDialog(*calendar);
    if (calendar->ResultCode == TSelectDateForm::ResultChosen)
        text = DateToShortText(YMDToDate(calendar->SelectedDate));
}
