#pragma once

#include "schedule/daygrid.h"

#include <QString>

class TGroupSchedule;

// What the group grid shows in a cell, worked out without a window. Colours stay the
// stored 0x00BBGGRR values; the window converts them once for display.
namespace GroupGrid {

constexpr int BusyColor = 0x99FFFF;  // light yellow (red 255, green 255, blue 153)
using DayGrid::WindowColor;          // the platform's window colour

// The time column of a row: "9:00" and "am" on the hour, a ditto mark for the time of the
// row above, nothing for an untimed row.
void TimeTexts(const TGroupSchedule &group, int row, QString &text, QString &suffix);
// An employee cell: the description ("^" alone shows empty) and the status words.
QString CellText(const TGroupSchedule &group, int column, int row);
// The background of a cell that is not selected: the conflict colour, the cell's colour,
// light yellow when busy, else the window colour.
int CellBackground(const TGroupSchedule &group, int column, int row);
// The full weekday name of a yyyymmdd day, translated.
QString WeekdayName(int ymd);

} // namespace GroupGrid
