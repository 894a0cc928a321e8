#pragma once

#include "data/engine/table.h"
#include "schedule/dayslot.h"

#include <QDate>
#include <QRectF>
#include <QSet>
#include <QStringList>

#include <array>
#include <vector>

class QPainter;

// One employee's month as a calendar of seven weekday columns and five or six weeks: the
// day numbers, each day's open tasks and appointments as sortable entries, and a mark on
// days whose appointments overlap. It only reads, through cursors of its own.
class TMonthView
{
public:
    static constexpr int MaxRepeatAppts = 3000;

    TMonthView();

    int CurrentDate = 0; // yyyymmdd: the selected day, whose month is shown
    QString CurrentEmployee;

    using TCells = std::array<std::array<int, 7>, 6>;
    TCells DayNumbers{};
    std::array<std::array<QStringList, 7>, 6> CellEntries;
    std::array<std::array<bool, 7>, 6> CellConflict{};
    int RowCount = 6;
    int SelectedRow = 0; // 0 to 5
    int SelectedColumn = 0;
    int ScrollOffset = 0;

    // The employee's repeating appointments (entries from 0) and their excepted days.
    std::vector<TRepeatAppt> RepeatList;
    std::vector<QSet<int>> RepeatExceptions;
    bool SkipExpiredRepeats = false;

    bool FlagConflicts = false;
    int ConflictColor = 0;
    int SlotLength = 15;

    void Open();
    void Close();
    bool IsOpen() const { return m_appt.Active(); }

    // The employee's repeating masters: at most 3000; past that, masters that ended before
    // today are left out first.
    void LoadRepeatAppts();
    // Day numbers, the row count and the selected cell of the month of CurrentDate.
    void DrawMonth();
    // The entries and conflict marks of every day of the month; the resource row of the
    // employee gives the conflict switch, colour and slot length.
    void ReadAppts();
    bool RepeatOccursOn(size_t entry, int day) const;

    // Whether cell (row, column) holds a day of another month.
    bool IsOutsideMonth(int row, int column) const;
    // The day a cell stands for.
    QDate CellDate(int row, int column) const;

    // The time text of a kind-2 entry ("%2d:%2.2d ", 12-hour figures) and its text; kind 0
    // and 1 give an empty time. False for a template entry ("^"), which is not shown.
    static bool EntryTexts(const QString &entry, QString &time, QString &text);

    // The month name ("January" ... translated) and the English weekday headings.
    static QString MonthName(int month);

    // The printed page in inches on the paper: the box, and whether the weekday headings
    // are the full names.
    struct TPageLayout
    {
        QRectF Box;        // inches from the paper's top-left corner
        bool FullDayNames = true;
    };
    static TPageLayout PageLayout(const QSizeF &paperInches, bool plannerPaper);
    static QStringList DayHeadings(bool fullNames);
    // Draws the month page on painter; dpi is the device's resolution, offset the
    // printable area's offset from the paper's corner, in device pixels.
    void PrintPage(QPainter &painter, double dpi, const QPointF &offset,
                   const TPageLayout &layout) const;

private:
    TTable m_appt;     // on MASTER
    TTable m_task;     // on EMPLOYEE
    TTable m_resource; // employees on EMPLOYEE
};
