#pragma once

#include <QString>

class TTable;

// How note lists show a note's time and provider. The notes panel of the EMR screen and
// the printed encounter form both show them, and must agree.

// A time hhmm on the 24-hour clock as "hh:mm AM" or "hh:mm PM" on the 12-hour clock; hour 0
// stays "00", as the practice has always seen it.
QString NoteTimeText(int hhmm);

// The provider's last name, ", " and the first letter of the first name when there is one;
// the code itself when no employee row has it or its name is blank. The employee cursor
// (ordered by EMPLOYEE) is moved; callers pass a cursor of their own.
QString NoteProviderName(TTable &employee, const QString &code);

// The beginning of a note as note lists show it: the first line a 90-pixel word-wrapping box
// shows (by the fixed width table, so every workstation agrees), cut to 200 characters,
// with "..." after it when the note goes on; empty for a note without text.
QString NoteListText(const QString &notes);
