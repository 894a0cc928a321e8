#include "schedule/freeapptsearch.h"

#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/messagedlg.h"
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
    if (!number || time == 0)
        return 0;
    if (!pm && time >= 1200)
        time -= 1200;
    else if (pm && time < 1200)
        time += 1200;
    return time;
}

int TFreeApptSearch::Minutes(int hhmm)
{
    return hhmm / 100 * 60 + hhmm % 100;
}

QString TFreeApptSearch::TimeText(int time)
{
    int hour = time / 100;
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
    for (const QString &code : resources.split(u','))
        if (!code.trimmed().isEmpty())
            codes << code.trimmed();
    return codes;
}

bool TFreeApptSearch::DayChecked(int ymd) const
{
    const QDate day = DayDate(ymd);
    return day.isValid() && Weekdays[size_t(day.dayOfWeek() % 7)];
}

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
        if (slot.RecNo > 0 && entry && Minutes(slot.Time) + slot.Length > at)
            return true;
    }
    return false;
}

int TFreeApptSearch::EndRow(const std::vector<TDaySlot> &rows, int count, int row,
                            bool byRecord)
{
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
    if (m_book.CurrentEmployee == employee)
        return;
    // The masters move between the book and the set-aside ones; three thousand of them
    // are not copied at every switch.
    TRepeats &left = m_repeats[m_book.CurrentEmployee];
    left.Cache = std::move(m_book.RepeatApptCache);
    left.Count = m_book.RepeatCount;
    left.Held = true;
    m_book.CurrentEmployee = employee;
    const auto known = m_repeats.find(employee);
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
        m_book.KeepDays(day, std::max(day, std::min(DateToYMD(last), DateTo)));
        m_keepDays = std::min(m_keepDays * 2, MaxKeptDays);
    }
    m_book.CurrentDate = day;
    m_book.ReadAppts();
    ++DaysRead;
}

void TFreeApptSearch::Run()
{
    Booked = Cancelled = NothingFound = false;
    DaysRead = 0;
    const QString employee = m_book.CurrentEmployee;
    const int startDay = m_book.CurrentDate;
    m_repeats.clear();
    m_otherDays.clear();
    m_keepDays = FirstKeptDays;
    // Reading a year of days must not lock each of them in turn; a status filter of the
    // book must not make its other appointments look free.
    const bool lockMode = m_book.DayLockMode;
    const int statusFilter = m_book.StatusFilter;
    m_book.DayLockMode = false;
    m_book.StatusFilter = 0;
    try {
        if (BookOne)
            ProcessFirst();
        else
            ProcessAll();
    } catch (...) {
        // An error part way leaves the book on the employee and day it started from, not
        // on another resource's day.
        m_book.DayLockMode = lockMode;
        m_book.StatusFilter = statusFilter;
        m_book.ForgetKeptDays();
        UseEmployee(employee);
        m_book.CurrentDate = startDay;
        m_repeats.clear();
        m_otherDays.clear();
        throw;
    }
    m_book.ForgetKeptDays();
    m_book.DayLockMode = lockMode;
    m_book.StatusFilter = statusFilter;
    if (!Booked || BookedEmployee == employee)
        UseEmployee(employee);
    m_repeats.clear();
    m_otherDays.clear();
}

void TFreeApptSearch::ProcessAll()
{
    const QString employee = m_book.CurrentEmployee;
    const QStringList others = ResourceCodes(Resources);
    while (DateFrom <= DateTo) {
        const int day = DateFrom;
        if (DayChecked(day)) {
            if (!Continue()) {
                m_book.CurrentDate = DateToYMD(Today());
                return;
            }
            ReadDay(employee, day);
            for (int r = 1; r <= m_book.SlotCount; ++r) {
                const TDaySlot &slot = m_book.DaySlots[size_t(r)];
                const int time = slot.Time;
                if (time > TimeTo)
                    break;
                if (time < TimeFrom || Occupied(slot, true)
                    || RunsInto(m_book.DaySlots, m_book.SlotCount, time, true))
                    continue;
                if (ApptMinutes > 0) {
                    if (r == m_book.SlotCount)
                        break;
                    if (!RoomFits(r, true))
                        continue;
                }
                bool busy = false;
                bool noRoom = false;
                for (const QString &code : others) {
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
                if (busy)
                    continue;
                if (noRoom)
                    break;
                const int choice = AskBook ? AskBook(TimeText(time), DateText(day)) : ChoiceCancel;
                if (choice == ChoiceBook) {
                    Book(employee, Resources.isEmpty() ? employee + u',' : Resources, day, time, r);
                    return;
                }
                if (choice == ChoiceNextTime)
                    continue;
                if (choice == ChoiceNextDay)
                    break;
                Cancelled = true;
                m_book.CurrentDate = DateToYMD(Today());
                return;
            }
        }
        DateFrom = DateToYMD(DayDate(day).addDays(1));
    }
}

int TFreeApptSearch::CheckMultiSchedule(const QString &employee, int day, int time)
{
    // Another resource's day is read once per search, however many of its rows are asked
    // about; the day book's own employee and day are put back as they were read.
    TDayRead &other = m_otherDays[employee];
    if (other.Day != day) {
        const QString saved = m_book.CurrentEmployee;
        const int savedDay = m_book.CurrentDate;
        std::vector<TDaySlot> ownSlots = std::move(m_book.DaySlots);
        const int ownCount = m_book.SlotCount;
        ReadDay(employee, day);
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
        if (slot.Time < time)
            continue;
        if (Occupied(slot, false) || RunsInto(rows, other.Count, time, false))
            return 1;
        if (ApptMinutes == 0)
            return 0;
        if (r == other.Count)
            return 2;
        return RoomFits(rows, other.Count, r, false) ? 0 : 1;
    }
    return 0;
}

bool TFreeApptSearch::FindFirstFreeAppt(const QString &employee, int &day, int &row, int &time)
{
    const int startDay = day;
    const int startTime = time;
    for (int d = startDay; d <= DateTo; d = DateToYMD(DayDate(d).addDays(1))) {
        if (!DayChecked(d))
            continue;
        if (!Continue())
            return false;
        ReadDay(employee, d);
        for (int r = 1; r <= m_book.SlotCount; ++r) {
            const TDaySlot &slot = m_book.DaySlots[size_t(r)];
            const int t = slot.Time;
            if (d == startDay && t < startTime)
                continue;
            if (t > TimeTo)
                break;
            if (t < TimeFrom || Occupied(slot, false)
                || RunsInto(m_book.DaySlots, m_book.SlotCount, t, false))
                continue;
            if (ApptMinutes > 0) {
                if (r == m_book.SlotCount)
                    break;
                if (!RoomFits(r, false))
                    continue;
            }
            day = d;
            row = r;
            time = t;
            return true;
        }
    }
    return false;
}

void TFreeApptSearch::ProcessFirst()
{
    QStringList codes = ResourceCodes(Resources);
    if (codes.isEmpty())
        codes << m_book.CurrentEmployee;
    int positionDay = DateFrom;
    int positionTime = 0;
    for (;;) {
        QString best;
        int bestDay = 0;
        int bestTime = 0;
        int bestRow = 0;
        for (const QString &code : codes) {
            int day = positionDay;
            int time = positionTime;
            int row = 0;
            if (!FindFirstFreeAppt(code, day, row, time)) {
                if (Cancelled)
                    return;
                continue;
            }
            // On a tie the earlier resource keeps the slot.
            if (best.isEmpty() || day < bestDay || (day == bestDay && time < bestTime)) {
                best = code;
                bestDay = day;
                bestTime = time;
                bestRow = row;
            }
        }
        if (best.isEmpty()) {
            NothingFound = true;
            TranslatedMessageDlg(QString::fromLatin1(NoFreeApptText), mtInformation, mbOK);
            return;
        }
        const QString timeText = QStringLiteral("%1 (%2)").arg(TimeText(bestTime),
                                                                ResourceTitle(best));
        const int choice = AskBook ? AskBook(timeText, DateText(bestDay)) : ChoiceCancel;
        if (choice == ChoiceBook) {
            // The day as it stands now, not as read before the question.
            m_book.ForgetKeptDays();
            ReadDay(best, bestDay);
            Book(best, best + u',', bestDay, bestTime, bestRow);
            return;
        }
        if (choice == ChoiceNextTime) {
            positionDay = bestDay;
            positionTime = bestTime + 1;
        } else if (choice == ChoiceNextDay) {
            positionDay = DateToYMD(DayDate(bestDay).addDays(1));
            positionTime = 0;
        } else {
            Cancelled = true;
            return;
        }
    }
}

QString TFreeApptSearch::ResourceTitle(const QString &employee)
{
    if (!m_employee.Active()) {
        CloneTableSettings(m_employee, *PracticeData().Employee);
        m_employee.SetIndexName(QStringLiteral("EMPLOYEE"));
        m_employee.Open();
    }
    return m_employee.FindKey({employee}) ? Text(m_employee, "TITLE") : QString();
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
        if (appt.State() != TDataSetState::Browse)
            appt.Cancel();
        throw;
    }
    Booked = true;
    BookedRecNo = appt.RecNo();
    BookedEmployee = employee;
    BookedDay = day;
    BookedTime = time;
    BookedRow = row;
    m_book.CurrentDate = day;
    if (recall && ShowRecall)
        ShowRecall(patient);
}
