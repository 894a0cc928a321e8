/*
 * Reads claim and line numbers back from text and builds line numbers, answering empty for
 * whatever does not fit the scheme.
 */
#include "claims/claimnumbering.h"

#include <limits>

namespace {

// Digits only: toLongLong would take a sign and surrounding blanks.
std::optional<qint64> Digits(const QString &text)
{
    // Eighteen digits always fit a qint64, so the conversion cannot overflow.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return text.toLongLong();
}

} // namespace

std::optional<TClaimNumber> TClaimNumber::Read(const QString &clp01)
{
    const QString text = clp01.trimmed();
    // Searching from the second last character passes over a closing "B". "AB12B3400" splits at
    // the later "B" into patient "AB12" and bill 3400.
    const qsizetype split = text.size() < 2 ? -1 : text.lastIndexOf(u'B', -2);
    const std::optional<qint64> bill = Digits(text.mid(split + 1).trimmed());
    if (!bill || *bill <= 0)
        return std::nullopt;
    TClaimNumber number;
    number.Bill = *bill;
    if (split >= 0)
        number.Patient = text.left(split);
    return number;
}

QString TLineControlNumber::Text(qint64 bill, qint64 item)
{
    // The division tests for overflow before multiplying. Bill 1234, item 7 gives "1234007".
    if (bill <= 0 || item < 1 || item >= ItemsPerBill
        || bill > (std::numeric_limits<qint64>::max() - item) / ItemsPerBill)
        return {};
    return QString::number(bill * ItemsPerBill + item);
}

std::optional<TLineControlNumber> TLineControlNumber::Read(const QString &ref02)
{
    const std::optional<qint64> value = Digits(ref02.trimmed());
    if (!value)
        return std::nullopt;
    TLineControlNumber number;
    number.Bill = *value / ItemsPerBill;
    number.Item = *value % ItemsPerBill;
    // "1234000" names item 0 and "42" names bill 0, so both are refused.
    if (number.Bill <= 0 || number.Item < 1)
        return std::nullopt;
    return number;
}
