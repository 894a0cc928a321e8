#pragma once

#include <QChar>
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

// The separator of a short date format: its first character that is not a letter, "/"
// when there is none.
QChar DateSeparatorOf(const QString &shortDateFormat);

// By the upper-cased first letter of the format: year first (Y) and day first (D) keep
// their order and separator, anything else becomes month/day/year with "/".
TDateMasks DeriveDateMasks(const QString &systemShortDateFormat);
