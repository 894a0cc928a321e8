/*
 * Splits typed dates by a short date format: the separator and the order of the parts are both
 * derived from the format, then the text is cut and checked against them. Nothing is kept between
 * calls, and today is passed in.
 */
#include "data/datetext.h"

#include <QStringList>

QChar DateSeparatorOf(const QString &format)
{
    for (const QChar c : format) {
        if (!c.isLetter() && !c.isSpace())
            return c;
    }
    return u'/';
}

QString DateOrderOf(const QString &format)
{
    QString order;
    for (const QChar c : format) {
        if ((c == u'd' || c == u'M' || c == u'y') && !order.contains(c))
            order += c;
    }
    return order.size() == 3 ? order : QStringLiteral("Mdy");
}

QDate ReadDateText(const QString &text, const QString &format, const QDate &today)
{
    const QStringList parts = text.trimmed().split(DateSeparatorOf(format));
    if (parts.size() != 3)
        return {};
    const QString order = DateOrderOf(format);
    int day = 0;
    int month = 0;
    int year = 0;
    for (int i = 0; i < 3; ++i) {
        const QString part = parts.at(i).trimmed();
        const bool isYear = order.at(i) == u'y';
        // Parts may be shorter but not longer than their place, so "5" is a day and "012" is not.
        if (part.isEmpty() || part.size() > (isYear ? 4 : 2))
            return {};
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return {};
        }
        const int value = part.toInt();
        // With today in 2024, "85" becomes 2000 + 85 = 2085, while a three-digit "985" stays the
        // year 985.
        if (isYear)
            year = part.size() <= 2 ? today.year() / 100 * 100 + value : value;
        else if (order.at(i) == u'M')
            month = value;
        else
            day = value;
    }
    const QDate date(year, month, day);
    return date.isValid() && year >= 1 ? date : QDate();
}
