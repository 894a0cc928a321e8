#pragma once

#include <QDate>
#include <QWidget>

#include <array>
#include <functional>

class QLineEdit;
class QTableWidget;
class QToolButton;

// The month calendar beside the group and weekly grids: six week rows under the weekday
// headings, the days of the neighbouring months in grey, the month's name and year with
// spin buttons. Moving to another day calls OnDateChanged.
class TMonthCalendar : public QWidget
{
    Q_OBJECT

public:
    explicit TMonthCalendar(QWidget *parent = nullptr);

    using TMonthDays = std::array<std::array<int, 7>, 6>; // [row - 1][column]
    // The day numbers of the six rows for the month of date: the previous month's last
    // days before day 1, the next month's first days after the end.
    static TMonthDays MonthDays(const QDate &date);
    // A number that belongs to a neighbouring month (rows from 1, columns from 0).
    static bool IsNeighbourDay(int number, int row, int column);
    // The day a click on the cell means while current is shown.
    static QDate CellDate(const QDate &current, int row, int column);
    // The day an arrow key moves to (Qt::Key_Left, Right, Up, Down); current otherwise.
    static QDate KeyMove(const QDate &current, int key);
    // The same day of another month or year, not beyond that month's last day.
    static QDate SpinMonth(const QDate &current, int months) { return current.addMonths(months); }
    static QDate SpinYear(const QDate &current, int years) { return current.addYears(years); }
    // The translated name of month 1 to 12.
    static QString MonthName(int month);

    QDate CurrentDate() const { return m_date; }
    // Shows the month of date with date selected.
    void DrawMonth(const QDate &date);
    // Moves to date: redraws and reports the change when the day differs.
    void ChangeMonth(const QDate &date);
    void StringGrid1MouseUp(int row, int column);
    void StringGrid1KeyDown(int key);

    std::function<void(const QDate &)> OnDateChanged;

    QTableWidget *StringGrid1; // the month's days
    QLineEdit *Edit1; // month name
    QLineEdit *Edit2; // year
    QToolButton *SpinMonthPrev;
    QToolButton *SpinMonthNext;
    QToolButton *SpinYearPrev;
    QToolButton *SpinYearNext;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QDate m_date;
};
