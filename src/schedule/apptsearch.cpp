/*
 * Walks a day book through a date range and offers each slot whose description contains the wanted
 * text to a callback. Run moves the caller's book itself: it sets CurrentDate, has the book read
 * that day into DaySlots, then scans the slots. The answer to a hit decides whether the walk goes
 * on. Day locking is off during the walk and put back at the end, so a caller that needs the last
 * day locked has to read it again.
 */
#include "schedule/apptsearch.h"

#include "framework/dateroutines.h"
#include "schedule/daybook.h"

const char *const ApptNotFoundText = "Appointment not found.";
const char *const InvalidDateText = "Invalid Date Selected.";

// Times are hhmm numbers: 1315 gives 13 - 12 and shows as 01:15 PM, while 1230 is not above 1299
// and stays 12:30 PM.
QString TApptSearch::HitText(int day, int time, const QString &desc)
{
    const int hour = time > 1299 ? time / 100 - 12 : time / 100;
    return QStringLiteral("%1 %2:%3 %4 %5")
        .arg(DateToShortText(DayDate(day)))
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(time % 100, 2, 10, QLatin1Char('0'))
        .arg(time < 1200 ? QStringLiteral("AM") : QStringLiteral("PM"), desc);
}

TApptSearch::TOutcome TApptSearch::Run()
{
    FoundDay = FoundSlot = DaysRead = 0;
    const QString text = SearchText.trimmed().toUpper();
    // Reading the range must not lock each day in turn.
    const bool lockMode = m_book.DayLockMode;
    const int startDay = m_book.CurrentDate;
    m_book.DayLockMode = false;
    TOutcome outcome = TOutcome::NotFound;
    try {
        const QDate last = DayDate(DateTo);
        // An invalid date at either end, or a start after the end, reads no day and gives
        // NotFound.
        for (QDate day = DayDate(DateFrom); day.isValid() && last.isValid() && day <= last;
             day = day.addDays(1)) {
            if (KeepGoing && !KeepGoing()) {
                outcome = TOutcome::Stopped;
                break;
            }
            m_book.CurrentDate = DateToYMD(day);
            m_book.ReadAppts();
            ++DaysRead;
            bool done = false;
            for (int s = 1; s <= m_book.SlotCount && !done; ++s) {
                const TDaySlot &slot = m_book.DaySlots[size_t(s)];
                if (text.isEmpty() || !slot.Desc.trimmed().toUpper().contains(text))
                    continue;
                const int choice = AskFound
                                       ? AskFound(HitText(m_book.CurrentDate, slot.Time, slot.Desc))
                                       : ChoiceCancel;
                if (choice == ChoiceCancel) {
                    // Only the date moves here; DaySlots still hold the hit's day until the caller
                    // reads again.
                    m_book.CurrentDate = DateToYMD(Today());
                    outcome = TOutcome::Cancelled;
                    done = true;
                } else if (choice == ChoiceGoTo) {
                    FoundDay = m_book.CurrentDate;
                    FoundSlot = s;
                    outcome = TOutcome::GoneTo;
                    done = true;
                }
            }
            if (done)
                break;
        }
    } catch (...) {
        // An error part way leaves the book on the day it started from.
        m_book.DayLockMode = lockMode;
        m_book.CurrentDate = startDay;
        throw;
    }
    m_book.DayLockMode = lockMode;
    return outcome;
}
