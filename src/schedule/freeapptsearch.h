#pragma once

#include "data/engine/table.h"
#include "schedule/dayslot.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

class TDayBook;

// A slot the search found: the resource whose row it is (Book One names the resource that
// has it; Book All the day book's employee), the day, the start time and the row.
struct TFreeOffer
{
    QString Employee;
    int Day = 0;  // yyyymmdd
    int Time = 0; // hhmm
    int Row = 0;
};

// The free-time search without a window: the first open slot of a wanted length inside a
// range of days, a window of start times and a set of weekdays, for the day book's
// employee (with every Book All resource free at the same time) or for the first of
// several resources (Book One). Every day is read through the day book's own reading into
// its day slots; the book's employee and masters are put back afterwards.
class TFreeApptSearch
{
public:
    // Answers of "Open Time Found".
    static constexpr int ChoiceBook = 13;
    static constexpr int ChoiceNextTime = 40;
    static constexpr int ChoiceNextDay = 34;
    static constexpr int ChoiceCancel = 0;

    explicit TFreeApptSearch(TDayBook &book);
    ~TFreeApptSearch();
    TFreeApptSearch(const TFreeApptSearch &) = delete;
    TFreeApptSearch &operator=(const TFreeApptSearch &) = delete;

    int TimeFrom = 0;    // hhmm
    int TimeTo = 2359;   // hhmm
    int ApptMinutes = 0; // 0: any single free row
    int DateFrom = 0;    // yyyymmdd; moves forward while the main search runs
    int DateTo = 0;      // yyyymmdd
    QString Resources;   // codes each followed by ","; empty: the day book's employee
    bool BookOne = false;
    std::array<bool, 7> Weekdays{false, true, true, true, true, true, false}; // Sunday first
    QString Desc;
    QString PatientCode;
    QString Procedure;

    // Shows "Open Time Found" with its two texts and answers its Choice.
    std::function<int(const QString &timeText, const QString &dateText)> AskBook;
    // Shows the patient's "A" reminders after a booking.
    std::function<void(const QString &patient)> ShowRecall;
    // Called before each day is read; false ends the search as a cancel does.
    std::function<bool()> KeepGoing;

    // What came of the search.
    bool Booked = false;
    qint64 BookedRecNo = 0;
    QString BookedEmployee;
    int BookedDay = 0;
    int BookedTime = 0;
    int BookedRow = 0;
    // The search was cancelled (the main search then puts the day book on today).
    bool Cancelled = false;
    // No Book One slot was found: the window says NoFreeApptText.
    bool NothingFound = false;
    // Days read through the day book.
    int DaysRead = 0;

    // Runs the search, asking AskBook about each slot found in turn; the book's own
    // day-lock reading is paused meanwhile.
    void Run();

    // The search in steps, for a window that stays responsive: Begin, then SearchDay until
    // it answers false, each call adding the slots of the next searched day to Offers in
    // the order Run offers them; then at most one BookOffer or Cancel, and End (Abort
    // after an error). Every slot is listed, as when each is skipped to the next time.
    void Begin();
    bool SearchDay();
    // Days from the first to the last of the range, and how many of them are behind.
    int DaysInRange() const;
    int DaysDone() const;
    // Books Offers[index] on the day as it stands now.
    void BookOffer(int index);
    // Ends the search as "&Cancel Search" does.
    void Cancel();
    void End();
    void Abort();
    std::vector<TFreeOffer> Offers;
    // The offer's time as "Open Time Found" shows it (Book One adds the resource's title).
    QString OfferTimeText(const TFreeOffer &offer);
    // Whether employee is free at time on day: 0 free, 1 busy, 2 no room that day. The
    // day book's employee and day are as they were afterwards.
    int CheckMultiSchedule(const QString &employee, int day, int time);

    // A time edit's number on the 24-hour clock: 0 when it is no number; with AM chosen
    // 1200 and above lose 1200, with PM chosen times under 1200 gain 1200.
    static int ClockTime(const QString &text, bool pm);
    // Minutes since midnight of a hhmm time.
    static int Minutes(int hhmm);
    // "4:00 pm": the hour on the 12-hour clock, minutes, am or pm.
    static QString TimeText(int time);
    // "Monday, March 10, 2008".
    static QString DateText(int ymd);
    // The non-blank codes of a resource list, in order.
    static QStringList ResourceCodes(const QString &resources);

private:
    void ReadDay(const QString &employee, int day);
    // The free rows of employee's book on day, by time: Book One's slots of one resource.
    std::vector<TFreeOffer> FreeRows(const QString &employee, int day);
    // Every slot of one day in the order they are offered.
    std::vector<TFreeOffer> DayOffersAll(int day);
    std::vector<TFreeOffer> DayOffersOne(int day);
    void UseEmployee(const QString &employee);
    bool DayChecked(int ymd) const;
    bool Occupied(const TDaySlot &slot, bool colourCounts) const;
    // Whether time lies inside an appointment that starts earlier on the day's rows.
    static bool RunsInto(const std::vector<TDaySlot> &rows, int count, int time,
                         bool colourCounts);
    // The end row of the room after row: the first later row holding an appointment (by
    // record number, or by description), else the last row.
    static int EndRow(const std::vector<TDaySlot> &rows, int count, int row, bool byRecord);
    bool RoomFits(const std::vector<TDaySlot> &rows, int count, int row, bool byRecord) const;
    bool RoomFits(int row, bool byRecord) const;
    bool Continue();
    void Book(const QString &employee, const QString &resources, int day, int time, int row);
    QString ResourceTitle(const QString &employee);

    struct TRepeats
    {
        std::vector<TRepeatAppt> Cache;
        int Count = 0;
        bool Held = false; // set aside here, not in the book
    };

    // Another resource's day as CheckMultiSchedule last read it.
    struct TDayRead
    {
        int Day = 0;
        std::vector<TDaySlot> Slots;
        int Count = 0;
    };

    static constexpr int FirstKeptDays = 4;
    static constexpr int MaxKeptDays = 64;

    TDayBook &m_book;
    // Where Begin found the book, put back by End.
    QString m_startEmployee;
    int m_startDay = 0;
    bool m_lockMode = false;
    int m_statusFilter = 0;
    int m_rangeFrom = 0;
    bool m_begun = false;
    int m_keepDays = FirstKeptDays; // days the next read of days ahead takes
    QHash<QString, TRepeats> m_repeats;
    QHash<QString, TDayRead> m_otherDays;
    QHash<QString, QString> m_titles; // resource titles by employee code
    TTable m_patient;
    TTable m_employee;
};

extern const char *const MissingDescText;
extern const char *const NoFreeApptText;
