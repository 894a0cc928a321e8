#pragma once

#include "data/engine/table.h"

#include <QDate>

// Reads of appointment rows that the books make often (every reload, every day of a search,
// every column of the group): whole ranges of the DATE tag, each in one statement rather
// than a window of rows at a time. The cursor is the reader's own, so that a range set on
// it never hides a row from the cursor the book moves and writes through.
namespace ApptRows {

// Opens rows on Appt for such reads: on DATE, without the rows a workstation has marked
// removed (PILOT_STAT 2), as the books' own cursors filter them.
void Open(TTable &rows);

// Puts rows on the single appointments of the days from to to, on the first of them.
void Days(TTable &rows, const QDate &from, const QDate &to);

// Puts rows on every repeating master (by rule kind, start date and time), on the first.
void Masters(TTable &rows);

} // namespace ApptRows
