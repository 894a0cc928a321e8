/*
 * Looks for open appointment times one day at a time and books the one that is chosen. Begin saves
 * the day book's state, SearchDay turns one day's rows into entries of Offers, BookOffer or Cancel
 * settles the outcome, and End or Abort hands the book back; Run drives these same steps in one
 * loop. Rows are numbered from 1 and are judged by Occupied, RunsInto and RoomFits. The day book
 * is shared state: ReadDay replaces its employee, date and slots, so code that still needs the old
 * ones must set them aside first.
 */
#include "schedule/freeapptsearch.h"

#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/messagedlg.h"
#include "schedule/bookclock.h"
#include "schedule/daybook.h"
#include "schedule/groupgrid.h"
#include "schedule/monthcalendar.h"
#include "schedule/schedulefields.h"

#include <algorithm>

const char *const MissingDescText = "Missing appointment description.";
const char *const NoFreeApptText = "No available appointments found";

using namespace ScheduleFields;

TFreeApptSearch::TFreeApptSearch(TDayBook &book) : m_book(book) {}

TFreeApptSearch::~TFreeApptSearch() = default;

int TFreeApptSearch::ClockTime(const QString &text, bool pm)
{
    bool number = false;
    int time = text.trimmed().toInt(&number);
    // Zero leaves here too, so with PM chosen it stays 0 and does not become 1200.
    if (!number || time == 0)
        return 0;
    // 1230 with AM becomes 30, 400 with PM becomes 1600, and 1230 with PM stays 1230.
    if (!pm && time >= 1200)
        time -= 1200;
    else if (pm && time < 1200)
        time += 1200;
    return time;
}

// 1330 gives 13 * 60 + 30 = 810. Lengths must be compared through this, because hhmm numbers do
// not subtract to minutes: 1000 - 930 is 70, not 30.
int TFreeApptSearch::Minutes(int hhmm)
{
    return hhmm / 100 * 60 + hhmm % 100;
}

QString TFreeApptSearch::TimeText(int time)
{
    int hour = time / 100;
    // Only hours above 12 are lowered: 1605 shows as 4:05 pm, while 1230 keeps its 12.
    if (hour > 12)
        hour -= 12;
    return QStringLiteral("%1:%2 %3")
        .arg(hour)
        .arg(time % 100, 2, 10, QLatin1Char('0'))
        .arg(time > 1199 ? QStringLiteral("pm") : QStringLiteral("am"));
}

QString TFreeApptSearch::DateText(int ymd)
{
    const QDate day = DayDate(ymd);
    if (!day.isValid())
        return {};
    return GroupGrid::WeekdayName(ymd) + QStringLiteral(", ")
           + TMonthCalendar::MonthName(day.month()) + u' ' + QString::number(day.day())
           + QStringLiteral(", ") + QString::number(day.year());
}

QStringList TFreeApptSearch::ResourceCodes(const QString &resources)
{
    QStringList codes;
    // Lists end in a comma, which leaves an empty last part; dropping blank parts keeps it from
    // counting as a resource.
    for (const QString &code : resources.split(u','))
        if (!code.trimmed().isEmpty())
            codes << code.trimmed();
    return codes;
}

bool TFreeApptSearch::DayChecked(int ymd) const
{
    const QDate day = DayDate(ymd);
    // Qt numbers Monday 1 to Sunday 7; the remainder by 7 turns Sunday into 0, the first place in
    // Weekdays.
    return day.isValid() && Weekdays[size_t(day.dayOfWeek() % 7)];
}

// colourCounts is set for the main search's own employee, where a coloured row without text is
// taken. Book One and the other resources of Book All ignore colours.
bool TFreeApptSearch::Occupied(const TDaySlot &slot, bool colourCounts) const
{
    return !slot.Desc.trimmed().isEmpty() || slot.InSpan || (colourCounts && slot.Color != 0);
}

bool TFreeApptSearch::RunsInto(const std::vector<TDaySlot> &rows, int count, int time,
                               bool colourCounts)
{
    // The day book marks the rows under an appointment only when it is longer than a row:
    // one that starts between two rows, or outlasts its row by less than a row, runs on
    // into rows that look free.
    const int at = Minutes(time);
    for (int r = 1; r <= count && rows[size_t(r)].Time < time; ++r) {
        const TDaySlot &slot = rows[size_t(r)];
        const bool entry = !slot.Desc.trimmed().isEmpty() || (colourCounts && slot.Color != 0);
        // With half-hour rows, a 45 minute entry at 900 ends at 540 + 45 = 585. That is past 930
        // (570), so 930 is taken, but not past 1000 (600). An entry ending exactly at the asked
        // time does not clash.
        if (slot.RecNo > 0 && entry && Minutes(slot.Time) + slot.Length > at)
            return true;
    }
    return false;
}

int TFreeApptSearch::EndRow(const std::vector<TDaySlot> &rows, int count, int row,
                            bool byRecord)
{
    // The scan starts after the row itself. When nothing follows, the room ends at the start of
    // the last row: with rows 1600, 1630 and 1700, the room after 1600 is 60 minutes.
    for (int r = row + 1; r <= count; ++r) {
        const TDaySlot &slot = rows[size_t(r)];
        if (byRecord ? slot.RecNo > 0 : !slot.Desc.trimmed().isEmpty())
            return r;
    }
    return count;
}

bool TFreeApptSearch::RoomFits(const std::vector<TDaySlot> &rows, int count, int row,
                               bool byRecord) const
{
    const int end = EndRow(rows, count, row, byRecord);
    return Minutes(rows[size_t(end)].Time) - Minutes(rows[size_t(row)].Time) >= ApptMinutes;
}

bool TFreeApptSearch::RoomFits(int row, bool byRecord) const
{
    return RoomFits(m_book.DaySlots, m_book.SlotCount, row, byRecord);
}

bool TFreeApptSearch::Continue()
{
    // An unset KeepGoing means the search runs on without asking.
    if (KeepGoing && !KeepGoing()) {
        Cancelled = true;
        return false;
    }
    return true;
}

// The day book reads a day for one employee with that employee's masters; each
// employee's masters are read once per search.
void TFreeApptSearch::UseEmployee(const QString &employee)
{
    // The book already holds this employee's masters, so there is nothing to move or load.
    if (m_book.CurrentEmployee == employee)
        return;
    // The masters move between the book and the set-aside ones; three thousand of them
    // are not copied at every switch.
    TRepeats &left = m_repeats[m_book.CurrentEmployee];
    // The masters must be filed under the old employee before CurrentEmployee changes, or they
    // would later be taken for the new one's.
    left.Cache = std::move(m_book.RepeatApptCache);
    left.Count = m_book.RepeatCount;
    left.Held = true;
    m_book.CurrentEmployee = employee;
    const auto known = m_repeats.find(employee);
    // Held tells a set of masters waiting here from an entry whose masters have moved back into
    // the book; only the first kind may be moved again.
    if (known != m_repeats.end() && known->Held) {
        m_book.RepeatApptCache = std::move(known->Cache);
        m_book.RepeatCount = known->Count;
        known->Held = false;
    } else {
        m_book.LoadRepeatAppts();
    }
}

void TFreeApptSearch::ReadDay(const QString &employee, int day)
{
    UseEmployee(employee);
    // The days ahead are read together, a few first so that the first free time is
    // offered at once, then more at a time; every resource of a day reads the same rows.
    if (!m_book.DayKept(day)) {
        const QDate last = DayDate(day).addDays(m_keepDays - 1);
        // The end of the read is held to DateTo, and to day itself at the least, so the range is
        // never reversed. The reads ahead take 4, 8, 16, 32 and then 64 days.
        m_book.KeepDays(day, std::max(day, std::min(DateToYMD(last), DateTo)));
        m_keepDays = std::min(m_keepDays * 2, MaxKeptDays);
    }
    m_book.CurrentDate = day;
    m_book.ReadAppts();
    ++DaysRead;
}

void TFreeApptSearch::Begin()
{
    // Only the flags are reset. BookedDay, BookedTime and the other results keep their old values
    // until Book writes them, so read them only when Booked is true.
    Booked = Cancelled = NothingFound = false;
    DaysRead = 0;
    Offers.clear();
    m_startEmployee = m_book.CurrentEmployee;
    m_startDay = m_book.CurrentDate;
    // DateFrom moves during the search; this copy keeps the start for DaysInRange and DaysDone.
    m_rangeFrom = DateFrom;
    m_repeats.clear();
    m_otherDays.clear();
    m_keepDays = FirstKeptDays;
    // Reading a year of days must not lock each of them in turn; a status filter of the
    // book must not make its other appointments look free.
    m_lockMode = m_book.DayLockMode;
    m_statusFilter = m_book.StatusFilter;
    m_book.DayLockMode = false;
    m_book.StatusFilter = 0;
    m_begun = true;
}

void TFreeApptSearch::End()
{
    // Makes End harmless without a Begin, after an Abort or when called twice.
    if (!m_begun)
        return;
    m_begun = false;
    m_book.ForgetKeptDays();
    m_book.DayLockMode = m_lockMode;
    m_book.StatusFilter = m_statusFilter;
    if (!Booked || BookedEmployee == m_startEmployee)
        UseEmployee(m_startEmployee);
    // Must come after UseEmployee, which may still fetch the start employee's masters from here.
    // Unlike Abort, End does not put back the start day: the date stays where the booking, the
    // cancel or the last reading left it.
    m_repeats.clear();
    m_otherDays.clear();
}

void TFreeApptSearch::Abort()
{
    if (!m_begun)
        return;
    // Cleared first, so that an error while putting the book back cannot lead to a second round of
    // it.
    m_begun = false;
    // An error part way leaves the book on the employee and day it started from, not on
    // another resource's day.
    m_book.DayLockMode = m_lockMode;
    m_book.StatusFilter = m_statusFilter;
    m_book.ForgetKeptDays();
    UseEmployee(m_startEmployee);
    m_book.CurrentDate = m_startDay;
    m_repeats.clear();
    m_otherDays.clear();
}

bool TFreeApptSearch::SearchDay()
{
    // With the default weekdays, Saturday 20080315 moves on to Monday 20080317. If no day is left,
    // DateFrom ends past DateTo and nothing is read.
    while (DateFrom <= DateTo && !DayChecked(DateFrom))
        DateFrom = DateToYMD(DayDate(DateFrom).addDays(1));
    if (DateFrom > DateTo)
        return false;
    const int day = DateFrom;
    std::vector<TFreeOffer> found = BookOne ? DayOffersOne(day) : DayOffersAll(day);
    // A time of today that has gone by is free no more.
    const QDateTime now = BookNow();
    if (day == DateToYMD(now.date())) {
        const int minutes = now.time().hour() * 60 + now.time().minute();
        std::erase_if(found, [minutes](const TFreeOffer &offer) {
            // At 10:15 the limit is 615 minutes: an offer at 1000 (600) goes, one at 1030 (630)
            // stays, and one starting this very minute stays too.
            return Minutes(offer.Time) < minutes;
        });
    }
    // Offers only grows during a search, so an index handed to BookOffer stays good while later
    // days are added.
    Offers.insert(Offers.end(), found.begin(), found.end());
    DateFrom = DateToYMD(DayDate(day).addDays(1));
    // False means that no day is left, not that nothing was found: the last day may have just
    // added offers, so callers must look at Offers before they stop.
    return DateFrom <= DateTo;
}

int TFreeApptSearch::DaysInRange() const
{
    // Both ends count: 20080310 to 20080314 is 4 + 1 = 5 days. A range that ends before it starts
    // gives 0.
    return std::max(0, int(DayDate(m_rangeFrom).daysTo(DayDate(DateTo))) + 1);
}

int TFreeApptSearch::DaysDone() const
{
    return std::clamp(int(DayDate(m_rangeFrom).daysTo(DayDate(DateFrom))), 0, DaysInRange());
}

// Marks the outcome only; the reading settings stay paused until End runs.
void TFreeApptSearch::Cancel()
{
    Cancelled = true;
    if (!BookOne)
        m_book.CurrentDate = DateToYMD(Today());
}

QString TFreeApptSearch::OfferTimeText(const TFreeOffer &offer)
{
    if (!BookOne)
        return TimeText(offer.Time);
    return QStringLiteral("%1 (%2)").arg(TimeText(offer.Time), ResourceTitle(offer.Employee));
}

void TFreeApptSearch::Run()
{
    Begin();
    try {
        bool more = true;
        bool answered = false;
        while (more && !answered) {
            if (!Continue()) {
                Cancel();
                break;
            }
            // Offers before this index come from earlier days and have already been asked about.
            const size_t first = Offers.size();
            const int day = DateFrom;
            more = SearchDay();
            for (size_t i = first; i < Offers.size(); ++i) {
                const TFreeOffer offer = Offers[i];
                // Without AskBook the first offer cancels the search. Any answer other than the
                // two skips and ChoiceBook does the same.
                const int choice =
                    AskBook ? AskBook(OfferTimeText(offer), DateText(offer.Day)) : ChoiceCancel;
                if (choice == ChoiceNextTime)
                    continue;
                // Leaves only the loop over this day's offers; answered is still false, so the
                // outer loop goes on to the next day.
                if (choice == ChoiceNextDay)
                    break;
                // The main search stops on the day it was answered.
                if (!BookOne)
                    DateFrom = std::max(day, offer.Day);
                if (choice == ChoiceBook)
                    BookOffer(int(i));
                else
                    Cancel();
                answered = true;
                break;
            }
        }
        // Also true when times were found but each one was skipped.
        if (BookOne && !answered && !Cancelled)
            NothingFound = true;
    } catch (...) {
        Abort();
        // The caller still gets the error, with the book already back where it started.
        throw;
    }
    End();
}

std::vector<TFreeOffer> TFreeApptSearch::DayOffersAll(int day)
{
    std::vector<TFreeOffer> found;
    const QString employee = m_startEmployee;
    const QStringList others = ResourceCodes(Resources);
    ReadDay(employee, day);
    for (int r = 1; r <= m_book.SlotCount; ++r) {
        const int time = m_book.DaySlots[size_t(r)].Time;
        if (time > TimeTo)
            break;
        if (time < TimeFrom || Occupied(m_book.DaySlots[size_t(r)], true)
            || RunsInto(m_book.DaySlots, m_book.SlotCount, time, true))
            continue;
        if (ApptMinutes > 0) {
            // The last row has no later row to measure its room against, so a wanted length cannot
            // be shown to fit there.
            if (r == m_book.SlotCount)
                break;
            if (!RoomFits(r, true))
                continue;
        }
        bool busy = false;
        bool noRoom = false;
        for (const QString &code : others) {
            // This employee's own rows were judged above.
            if (code == employee)
                continue;
            const int answer = CheckMultiSchedule(code, day, time);
            if (answer == 1) {
                busy = true;
                break;
            }
            if (answer == 2) {
                noRoom = true;
                break;
            }
        }
        // Busy rules out this row only; a resource without room ends the whole day.
        if (busy)
            continue;
        if (noRoom)
            break;
        found.push_back({employee, day, time, r});
    }
    return found;
}

std::vector<TFreeOffer> TFreeApptSearch::DayOffersOne(int day)
{
    QStringList codes = ResourceCodes(Resources);
    if (codes.isEmpty())
        codes << m_startEmployee;
    std::vector<TFreeOffer> found;
    for (const QString &code : codes) {
        const std::vector<TFreeOffer> rows = FreeRows(code, day);
        found.insert(found.end(), rows.begin(), rows.end());
    }
    // Each time once, for the earliest resource in the list that is free then.
    std::stable_sort(found.begin(), found.end(),
                     [](const TFreeOffer &a, const TFreeOffer &b) { return a.Time < b.Time; });
    // unique keeps the first of equal neighbours, and the stable sort has left those in list
    // order. If A is free at 1000 and B at 900 and 1000, the result is 900 for B and 1000 for A.
    found.erase(std::unique(found.begin(), found.end(),
                            [](const TFreeOffer &a, const TFreeOffer &b) {
                                return a.Time == b.Time;
                            }),
                found.end());
    return found;
}

int TFreeApptSearch::CheckMultiSchedule(const QString &employee, int day, int time)
{
    // Another resource's day is read once per search, however many of its rows are asked
    // about; the day book's own employee and day are put back as they were read.
    TDayRead &other = m_otherDays[employee];
    if (other.Day != day) {
        const QString saved = m_book.CurrentEmployee;
        const int savedDay = m_book.CurrentDate;
        // ReadDay refills the book's slots, and DayOffersAll is still walking them.
        std::vector<TDaySlot> ownSlots = std::move(m_book.DaySlots);
        const int ownCount = m_book.SlotCount;
        ReadDay(employee, day);
        // Set only after the reading has succeeded, so a failed read is not taken for a kept day.
        other.Day = day;
        other.Slots = std::move(m_book.DaySlots);
        other.Count = m_book.SlotCount;
        UseEmployee(saved);
        m_book.CurrentDate = savedDay;
        m_book.DaySlots = std::move(ownSlots);
        m_book.SlotCount = ownCount;
    }
    const std::vector<TDaySlot> &rows = other.Slots;
    for (int r = 1; r <= other.Count; ++r) {
        const TDaySlot &slot = rows[size_t(r)];
        // Finds the first row at or after time, as the resource's rows may start at other times:
        // 1015 is judged on the 1030 row, while RunsInto still looks at 1015 itself.
        if (slot.Time < time)
            continue;
        if (Occupied(slot, false) || RunsInto(rows, other.Count, time, false))
            return 1;
        if (ApptMinutes == 0)
            return 0;
        if (r == other.Count)
            return 2;
        // Too little room before the next entry counts as busy, so the caller tries a later row.
        return RoomFits(rows, other.Count, r, false) ? 0 : 1;
    }
    return 0;
}

std::vector<TFreeOffer> TFreeApptSearch::FreeRows(const QString &employee, int day)
{
    std::vector<TFreeOffer> found;
    ReadDay(employee, day);
    for (int r = 1; r <= m_book.SlotCount; ++r) {
        const TDaySlot &slot = m_book.DaySlots[size_t(r)];
        const int t = slot.Time;
        if (t > TimeTo)
            break;
        if (t < TimeFrom || Occupied(slot, false)
            || RunsInto(m_book.DaySlots, m_book.SlotCount, t, false))
            continue;
        if (ApptMinutes > 0) {
            if (r == m_book.SlotCount)
                break;
            // Room here ends at the next row with a description, where the main search ends it at
            // the next record.
            if (!RoomFits(r, false))
                continue;
        }
        found.push_back({employee, day, t, r});
    }
    return found;
}

void TFreeApptSearch::BookOffer(int index)
{
    if (index < 0 || index >= int(Offers.size()))
        return;
    const TFreeOffer offer = Offers[size_t(index)];
    // A Book One appointment belongs to the one resource that was free; Book All stores the whole
    // list with it. The comma keeps the form that ResourceCodes splits.
    const QString resources = BookOne || Resources.isEmpty() ? offer.Employee + u',' : Resources;
    Book(offer.Employee, resources, offer.Day, offer.Time, offer.Row);
}

QString TFreeApptSearch::ResourceTitle(const QString &employee)
{
    // Every Book One slot names its resource: each title is looked up once.
    const auto known = m_titles.constFind(employee);
    if (known != m_titles.constEnd())
        return *known;
    if (!m_employee.Active()) {
        CloneTableSettings(m_employee, *PracticeData().Employee);
        m_employee.SetIndexName(QStringLiteral("EMPLOYEE"));
        m_employee.Open();
    }
    // An unknown code gives an empty title, which is remembered as well. Begin does not clear
    // m_titles, so titles last as long as this object.
    const QString title = m_employee.FindKey({employee}) ? Text(m_employee, "TITLE") : QString();
    m_titles.insert(employee, title);
    return title;
}

void TFreeApptSearch::Book(const QString &employee, const QString &resources, int day,
                           int time, int row)
{
    TTable &appt = *PracticeData().Appt;
    appt.Append();
    appt.FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(employee);
    appt.FieldByName(QStringLiteral("RESOURCES")).SetAsString(resources);
    appt.FieldByName(QStringLiteral("DATE")).SetAsDate(DayDate(day));
    appt.FieldByName(QStringLiteral("TIME")).SetAsInteger(time);
    appt.FieldByName(QStringLiteral("LENGTH")).SetAsInteger(ApptMinutes);
    appt.FieldByName(QStringLiteral("DESC")).SetAsString(Desc);
    const QString patient = PatientCode.trimmed();
    bool recall = false;
    if (!patient.isEmpty()) {
        if (!m_patient.Active()) {
            CloneTableSettings(m_patient, *PracticeData().Patient);
            m_patient.SetIndexName(QStringLiteral("CODE"));
            m_patient.Open();
        }
        m_patient.Refresh();
        // A code that is not found still books the time, but without patient fields and without
        // the recall.
        if (m_patient.FindKey({patient})) {
            appt.FieldByName(QStringLiteral("PATIENT")).SetAsString(patient);
            appt.FieldByName(QStringLiteral("CLIENT")).SetAsString(Text(m_patient, "CLIENT"));
            appt.FieldByName(QStringLiteral("CLIENTTYPE"))
                .SetAsString(Text(m_patient, "CLIENTTYPE"));
            recall = true;
        }
    } else {
        appt.FieldByName(QStringLiteral("PATIENT")).SetAsString(QString());
    }
    appt.FieldByName(QStringLiteral("PROCEDURE")).SetAsString(Procedure);
    try {
        appt.Post();
    } catch (...) {
        // Takes the appointment table out of its unfinished append before the error goes on, so
        // the next user does not find it in the middle of an edit.
        if (appt.State() != TDataSetState::Browse)
            appt.Cancel();
        throw;
    }
    // Set only once Post has succeeded, so a failed booking never reports Booked.
    Booked = true;
    BookedRecNo = appt.RecNo();
    BookedEmployee = employee;
    BookedDay = day;
    BookedTime = time;
    BookedRow = row;
    m_book.CurrentDate = day;
    // Comes last, when the appointment is already stored and the results are filled in.
    if (recall && ShowRecall)
        ShowRecall(patient);
}
