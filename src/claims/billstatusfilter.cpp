/*
 * Turns the entries of a bill list filter into one filter text whose tests are joined with AND. A
 * caller asks Refusal first whether status and insurance level go together, then takes FilterText,
 * and sets the date range on its own cursor when UsesDateRange says so. Nothing here touches a
 * table or keeps state between calls. LevelStatusText stands apart and only formats a status for
 * display.
 */
#include "claims/billstatusfilter.h"

#include <QStringList>

namespace {

QString DateLiteral(const QDate &date)
{
    return FilterLiteral(date.toString(QStringLiteral("yyyy-MM-dd")));
}

// A level billed and not yet paid; an empty flag counts as not set.
QString LevelUnpaid(int level)
{
    return QStringLiteral("((INS%1_BILL = TRUE) AND NOT (INS%1_PAID = TRUE))").arg(level);
}

} // namespace

TBillStatusFilter::TRefusal TBillStatusFilter::Refusal() const
{
    if (InsType >= InsPrimary && InsType <= InsTertiary && Status.isEmpty())
        return NeedsStatus;
    if (InsType == InsNone
        && (Status == u"P" || Status == u"H" || Status == u"S"))
        return NeedsInsType;
    return NoRefusal;
}

QString TBillStatusFilter::RefusalText(TRefusal refusal)
{
    switch (refusal) {
    case NeedsStatus: return QStringLiteral("You must also specify the claim status.");
    case NeedsInsType: return QStringLiteral("You must also specify the insurance type.");
    case NoRefusal: break;
    }
    return QString();
}

bool TBillStatusFilter::UsesDateRange() const
{
    return Sort == SortDate && From.isValid() && To.isValid();
}

QString TBillStatusFilter::FilterText() const
{
    QStringList tests;
    // With the sort Date the dates are left to the cursor range, which follows the DATE_DESC
    // order.
    if (Sort != SortDate) {
        // A bill without a date is refused by a From date and kept by a To date alone.
        if (From.isValid())
            tests << QStringLiteral("(DATE >= %1)").arg(DateLiteral(From));
        if (To.isValid())
            tests << QStringLiteral("NOT (DATE > %1)").arg(DateLiteral(To));
    }
    switch (Unpaid) {
    case UnpaidAny:
        tests << QStringLiteral("(BALANCE >= 0.01)");
        break;
    case UnpaidInsurance:
        // The outer brackets keep the ORs together once this test is joined to others with AND.
        tests << u'(' + LevelUnpaid(3) + QStringLiteral(" OR ") + LevelUnpaid(2)
                     + QStringLiteral(" OR ") + LevelUnpaid(1) + u')';
        break;
    case UnpaidPatient:
        tests << QStringLiteral("(BILL_PAT = TRUE) AND (BALANCE >= 0.01)");
        break;
    default:
        break;
    }
    const QString provider = Provider.trimmed().toUpper();
    if (!provider.isEmpty())
        tests << QStringLiteral("(EMPLOYEE = %1)").arg(FilterLiteral(provider));
    bool number = false;
    const qint64 batch = Batch.trimmed().toLongLong(&number);
    // Text that is no number, zero and negative numbers add no test; " 12 " gives (BATCH_NUM =
    // 12).
    if (number && batch > 0)
        tests << QStringLiteral("(BATCH_NUM = %1)").arg(batch);
    switch (InsType) {
    case InsAll:
        tests << QStringLiteral("(INS1_CODE <> NULL)");
        break;
    case InsPrimary:
    case InsSecondary:
    case InsTertiary:
        // The enum value is the level number, so InsSecondary with status "S" tests INS2_STAT.
        if (!Status.isEmpty())
            tests << QStringLiteral("(INS%1_STAT = %2)").arg(InsType).arg(FilterLiteral(Status));
        break;
    case InsNoInsurance:
        tests << QStringLiteral("(INS1_CODE = NULL)");
        break;
    default:
        break;
    }
    return tests.join(QStringLiteral(" AND "));
}

QString LevelStatusText(const QString &status, bool paid)
{
    const QString code = status.trimmed();
    return paid ? code + u'*' : code;
}
