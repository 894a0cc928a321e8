#pragma once

#include "data/engine/table.h"

#include <QDate>
#include <QString>

#include <optional>

// The name search of the visit lists: a last-name prefix (up to 10 characters) and a
// first-name prefix (up to 5), upper case, read from the search text "LAST, FIRST".
struct TVisitNameSearch
{
    QString Last;
    QString First;

    bool IsEmpty() const { return Last.isEmpty() && First.isEmpty(); }
    // The comma-separated search text: a missing item leaves its prefix as it was.
    void Take(const QString &text);
    // The visit cursor's link filter to the patient table that keeps the visits of the
    // patients who pass: those the patients' NAME order holds for the last-name prefix (the
    // rows the patient list shows for it) whose first name starts with the first-name
    // prefix. A visit whose patient is missing passes none. None for an empty search.
    std::optional<TTable::TLinkFilter> VisitLink() const;
};

// The list's "Date" of a visit: the date in the short date format and " - hh:mmampm" of
// TIME_IN (hhmm).
QString VisitDateTimeText(const QDate &date, int timeIn);

// What a visit's complaint and diagnoses read in the list's side panel.
struct TVisitDiagnosis
{
    QString Code;
    QString Description;
};
QString VisitSummaryText(const QString &complaint, const QList<TVisitDiagnosis> &diagnoses);

// The patient name a visit list shows for a visit whose patient is not on file.
inline constexpr const char *NoPatientName = "** No Patient on File **";
