/*
 * Turns typed search text into a patient-name filter for the visit lists and formats the texts
 * those lists show. Take fills the two prefixes, and VisitLink builds its filter from what they
 * hold at that moment.
 */
#include "emr/visitnamesearch.h"

#include "framework/dateroutines.h"

#include <QStringList>

void TVisitNameSearch::Take(const QString &text)
{
    const QStringList items = text.split(u',');
    // Splitting yields at least one item, so an empty text clears Last while First stays. "smith,
    // jo" gives SMITH and JO; blanks go before the cut.
    Last = items.at(0).trimmed().left(10).toUpper();
    if (items.size() > 1)
        First = items.at(1).trimmed().left(5).toUpper();
}

std::optional<TTable::TLinkFilter> TVisitNameSearch::VisitLink() const
{
    if (IsEmpty())
        return std::nullopt;
    TTable::TLinkFilter link;
    link.Field = QStringLiteral("PATIENT");
    link.Column = QStringLiteral("CODE");
    link.Tag = QStringLiteral("NAME");
    if (!Last.isEmpty()) {
        link.Start = {Last};
        link.End = {Last};
    }
    if (!First.isEmpty())
        link.Prefixes = {{QStringLiteral("FIRSTNAME"), First}};
    return link;
}

QString VisitDateTimeText(const QDate &date, int timeIn)
{
    const int hours = timeIn / 100;
    const int minutes = timeIn % 100;
    // Hours 0 and 12 both read 12: 5 gives 12:05am, 1305 gives 01:05pm.
    const int clock = hours % 12 == 0 ? 12 : hours % 12;
    return DateToShortText(date)
        + QStringLiteral(" - %1:%2%3")
              .arg(clock, 2, 10, QLatin1Char('0'))
              .arg(minutes, 2, 10, QLatin1Char('0'))
              .arg(hours < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
}

QString VisitSummaryText(const QString &complaint, const QList<TVisitDiagnosis> &diagnoses)
{
    QStringList lines;
    if (!complaint.trimmed().isEmpty())
        lines << QStringLiteral("Chief Complaint:") << complaint;
    if (!diagnoses.isEmpty()) {
        lines << QStringLiteral("Diagnosis:");
        for (const TVisitDiagnosis &diagnosis : diagnoses)
            lines << diagnosis.Code + u'\t' + diagnosis.Description;
    }
    return lines.join(u'\n');
}
