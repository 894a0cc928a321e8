#pragma once

#include <QDate>
#include <QString>

class TTable;

// The name search of the visit lists: a last-name prefix (up to 10 characters) and a
// first-name prefix (up to 5), upper case, read from the search text "LAST, FIRST".
struct TVisitNameSearch
{
    QString Last;
    QString First;

    bool IsEmpty() const { return Last.isEmpty() && First.isEmpty(); }
    // The comma-separated search text: a missing item leaves its prefix as it was.
    void Take(const QString &text);
    // Whether a patient's names pass. A visit whose patient is missing passes only an
    // empty search.
    bool Matches(const QString &lastName, const QString &firstName) const;
    // The visit filter that keeps the visits of the patients who pass, read from the patient
    // table (any cursor on it; its index and range are changed); empty for an empty search.
    // The engine then selects the visits, so the list shows exactly them.
    QString VisitFilter(TTable &patients) const;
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
