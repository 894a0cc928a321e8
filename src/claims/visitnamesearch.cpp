#include "claims/visitnamesearch.h"

#include "claims/billstatusfilter.h"
#include "data/engine/query.h"
#include "data/engine/sqldriver.h"
#include "data/engine/table.h"
#include "framework/dateroutines.h"

#include <QHash>
#include <QStringList>

namespace {

bool StartsWith(const QString &name, const QString &prefix)
{
    if (prefix.isEmpty())
        return true;
    const QString trimmed = name.trimmed();
    return !trimmed.isEmpty() && trimmed.startsWith(prefix, Qt::CaseInsensitive);
}

// What the search reads of a patient.
struct TCodeName
{
    QString Code;
    QString Last;
    QString First;
};

// Record numbers bound to one statement: under the embedded engine's limit of values, above
// which a statement is written out anew on every run.
constexpr qsizetype RecnosAStatement = 900;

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
    // A common prefix holds thousands of patients: the name order gives their record
    // numbers from its index alone, and only the three fields the search needs are read
    // of them, where reading every field of each patient cost most of the search.
    const QList<qint64> recnos = patients.OrderedRecordNumbers();
    patients.CancelRange();
    QHash<qint64, TCodeName> found;
    found.reserve(recnos.size());
    const QString select =
        QStringLiteral("select %1, CODE, LASTNAME, FIRSTNAME from %2 where %1 in (%3)")
            .arg(TSqlDriver::QuoteIdentifier(RecnoColumn), patients.SqlName());
    for (qsizetype start = 0; start < recnos.size(); start += RecnosAStatement) {
        const QList<qint64> part = recnos.mid(start, RecnosAStatement);
        QVariantList values;
        values.reserve(part.size());
        for (qint64 recno : part)
            values << recno;
        QStringList marks;
        marks.fill(QStringLiteral("?"), part.size());
        TQuery query(patients.Database());
        query.SetSQL(select.arg(marks.join(u',')));
        query.SetParams(values);
        query.Open();
        for (query.First(); !query.Eof(); query.Next()) {
            found.insert(query.Fields(0).AsInteger(),
                         {query.Fields(1).AsString(), query.Fields(2).AsString(),
                          query.Fields(3).AsString()});
        }
    }
    QStringList codes;
    for (qint64 recno : recnos) {
        const auto patient = found.constFind(recno);
        if (patient == found.constEnd() || !Matches(patient->Last, patient->First))
            continue;
        const QString value = patient->Code.trimmed();
        if (!value.isEmpty())
            codes << QStringLiteral("(PATIENT = %1)").arg(FilterLiteral(value));
    }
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
