/*
 * Strips a phone number of its punctuation and decides whether it is dialed as local or with a
 * leading 1.
 */
#include "exchange/dialstring.h"

#include "framework/textroutines.h"

namespace {

QString CleanPhone(const QString &text)
{
    QString clean = text;
    for (char c : {'(', ')', ' ', '-', '.'})
        clean = FilterChars(clean, c);
    return clean;
}

} // namespace

QString BuildDialString(const QString &number, const QString &areaCode, const QString &lineOut)
{
    const QString phone = CleanPhone(number);
    const QString area = CleanPhone(areaCode);
    if ((phone.size() != 7 && phone.size() != 10) || (area.size() != 3 && !area.isEmpty()))
        return QString();
    QString digits = phone;
    // With area code 212, (212) 555-0147 becomes 5550147 and (646) 555-0147 becomes 16465550147.
    if (phone.size() == 10)
        digits = area.size() == 3 && !phone.startsWith(area) ? u'1' + phone : phone.right(7);
    return lineOut.trimmed() + digits;
}
