#pragma once

#include <QChar>
#include <QDate>
#include <QString>

// Dates as the program types and shows them: three numbers in the order of its short date
// format (Qt notation: d day, M month, y year), between the format's separator. The format
// is chosen once at start-up; these read any such format, so the windows, the grids and the
// field binder all read and write dates alike.

// The separator of a short date format: its first character that is neither a letter nor a
// blank; "/" when there is none.
QChar DateSeparatorOf(const QString &format);

// The order of day, month and year in a short date format, as "dMy", "yMd" or "Mdy";
// "Mdy" when the format lacks one of them.
QString DateOrderOf(const QString &format);

// The text read as day, month and year in the format's order, split at its separator;
// blanks around the numbers are ignored. A year of one or two digits lies in the century of
// today. An invalid date for anything else.
QDate ReadDateText(const QString &text, const QString &format, const QDate &today);
