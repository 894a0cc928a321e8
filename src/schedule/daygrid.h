#pragma once

#include <QString>

#include <vector>

class TDayBook;

// What the day grid shows for a slot: texts and background colours, worked out from the
// book without a window. Rows are slot numbers (1 to SlotCount).
namespace DayGrid {

constexpr int Columns = 6;
constexpr int SpanColor = 0x99FFFF;   // pale yellow, as a Windows colour (0xBBGGRR)
constexpr int WindowColor = -1;       // the platform's window colour
constexpr int ButtonFaceColor = -2;   // the platform's button face

// A hhmm time on the 12-hour clock ("9:00", "1:30"), with "am" or "pm" on the hour.
void ClockTexts(int time, QString &text, QString &suffix);
// The words a status adds to a description (" (Signed In)"); empty for none.
QString StatusWords(int status);
// The time column: "9:00" with "am" on the hour; a ditto mark for a repeated time.
void TimeTexts(const TDayBook &book, int row, QString &text, QString &suffix);
// The same for a view whose row r has the time rowTimes[r] (entry 0 the heading); nothing
// for an untimed row.
void RowTimeTexts(const std::vector<int> &rowTimes, int row, QString &text, QString &suffix);
// A printed time: "%2.2d:%2.2d" on the 12-hour clock, " am" or " pm" on the hour.
QString PrintedTime(int time);
// A cell of the group or week view: the description ("^" alone shows empty), then the exam
// room or the status words.
QString ViewCellText(const QString &desc, int status, const QString &location);
// The appointment column: the description ("^" shown empty) with its status word.
// Moves the book's TableAppt onto the slot's row.
QString AppointmentText(TDayBook &book, int row);
// The reason column: the first line of REASON.
QString ReasonText(TDayBook &book, int row);
// The phone columns 3 to 5 of the slot's patient.
QString PhoneText(TDayBook &book, int row, int column);
// The background of a cell that is not selected.
int CellColor(TDayBook &book, int row, int column);
// The notes memo of the selected slot: the procedure's code and description, then NOTES.
QString NotesText(TDayBook &book, int row);
// The entries of the status filter; entry i other than 0 keeps status i.
QStringList StatusFilterEntries();

} // namespace DayGrid
