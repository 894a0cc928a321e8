#include "claims/visitnamesearch.h"

#include "claims/billstatusfilter.h"
#include "data/engine/table.h"
#include "framework/dateroutines.h"

#include <QStringList>

namespace {

bool StartsWith(const QString &name, const QString &prefix)
{
    if (prefix.isEmpty())
        return true;
    const QString trimmed = name.trimmed();
    return !trimmed.isEmpty() && trimmed.startsWith(prefix, Qt::CaseInsensitive);
}

// Keeps no visit: every visit has a number or has none.
const char *const NoVisitFilter = "(VISIT = NULL) AND (VISIT <> NULL)";

} // namespace

void TVisitNameSearch::Take(const QString &text)
{
    const QStringList items = text.split(u',');
    Last = items.at(0).trimmed().left(10).toUpper();
    if (items.size() > 1)
        First = items.at(1).trimmed().left(5).toUpper();
}

bool TVisitNameSearch::Matches(const QString &lastName, const QString &firstName) const
{
    return StartsWith(lastName, Last) && StartsWith(firstName, First);
}

QString TVisitNameSearch::VisitFilter(TTable &patients) const
{
    if (IsEmpty())
        return QString();
    patients.CancelRange();
    patients.SetIndexName(QStringLiteral("NAME"));
    if (!Last.isEmpty())
        patients.SetRange({Last}, {Last});
    QStringList codes;
    const int code = patients.FieldIndex(QStringLiteral("CODE"));
    const int last = patients.FieldIndex(QStringLiteral("LASTNAME"));
    const int first = patients.FieldIndex(QStringLiteral("FIRSTNAME"));
    for (patients.First(); !patients.Eof(); patients.Next()) {
        if (!Matches(patients.Fields(last).AsString(), patients.Fields(first).AsString()))
            continue;
        const QString value = patients.Fields(code).AsString().trimmed();
        if (!value.isEmpty())
            codes << QStringLiteral("(PATIENT = %1)").arg(FilterLiteral(value));
    }
    patients.CancelRange();
    if (codes.isEmpty())
        return QLatin1String(NoVisitFilter);
    return codes.join(QStringLiteral(" OR "));
}

QString VisitDateTimeText(const QDate &date, int timeIn)
{
    const int hours = timeIn / 100;
    const int minutes = timeIn % 100;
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
