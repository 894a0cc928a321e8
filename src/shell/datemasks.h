#pragma once

#include <QString>

// How dates and phone numbers are shown, typed and stored for the whole run, chosen from
// the system's short date format. Formats are in Qt's notation (MM month, mm minutes);
// masks are edit masks as TMaskEdit reads them.
struct TDateMasks
{
    QString ShortDateFormat; // replaces the system's short date format for the run
    QString AdsDateFormat;   // the storage engine's notation of the same order
    QString DateEditMask;
    QString BlankDate;
    QString PhoneEditMask;
    QString BlankPhone;
};

// A system format that writes year, month and day as numbers in that order (blanks aside,
// one separator between them) keeps its order and separator, as does one that writes day,
// month and year; anything else becomes month/day/year with "/": other orders, a month
// written as a name (the C locale's "d MMM yyyy"), no separator or one the edit masks
// cannot show.
TDateMasks DeriveDateMasks(const QString &systemShortDateFormat);

// Makes the masks the run's own: every date edit, grid, parser and printed date of the
// program takes them from here. Start-up calls it once.
void ApplyDateMasks(const TDateMasks &masks);
