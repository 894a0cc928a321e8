#pragma once

#include <QString>

#include <functional>

class TDayBook;

// The appointment search without a window: the day book's employee's appointments whose
// description holds a text, day by day over a range, each day read through the day book's
// own reading into its day slots.
class TApptSearch
{
public:
    // Answers of "Appointment Found".
    static constexpr int ChoiceContinue = 0;
    static constexpr int ChoiceGoTo = 113;
    static constexpr int ChoiceCancel = 27;

    enum class TOutcome { NotFound, GoneTo, Cancelled, Stopped };

    explicit TApptSearch(TDayBook &book) : m_book(book) {}

    QString SearchText;
    int DateFrom = 0; // yyyymmdd
    int DateTo = 0;   // yyyymmdd

    // Shows a hit in "Appointment Found" and answers its Choice.
    std::function<int(const QString &hitText)> AskFound;
    // Called once per day before it is read (pending messages, the progress box); false
    // stops the search without a message.
    std::function<bool()> KeepGoing;

    int FoundDay = 0;
    int FoundSlot = 0;
    int DaysRead = 0;

    // Cancelled leaves the day book on today; GoneTo on the hit's day, NotFound and
    // Stopped on the last day read.
    TOutcome Run();

    // "03/05/2008 01:15 PM desc".
    static QString HitText(int day, int time, const QString &desc);

private:
    TDayBook &m_book;
};

extern const char *const ApptNotFoundText;
extern const char *const InvalidDateText;
