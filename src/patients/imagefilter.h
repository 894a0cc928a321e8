#pragma once

#include <QDate>
#include <QString>

// The category and date filter of a patient's images, as the image lists apply it: a row
// passes when (1) the trimmed category filter is empty, the row is not the current
// patient's, or its CATEGORY equals the filter; (2) the "from" text is blank, or is a date
// and the row's DATE is on or after it; (3) the "to" text is blank, or is a date and the
// DATE is on or before it. A date text that is not a date lets no row pass.
bool ImagePassesFilter(const QString &rowPatient, const QString &currentPatient,
                       const QString &category, const QDate &date,
                       const QString &categoryFilter, const QString &fromText,
                       const QString &toText);
