#include "framework/moneytext.h"

QString CurrencyString = QStringLiteral("$");

QString MoneyText(const TMoney &amount)
{
    const qint64 cents = amount.Cents();
    const qint64 absolute = cents < 0 ? -cents : cents;
    QString whole = QString::number(absolute / 100);
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, u',');
    const QString text = CurrencyString + whole + u'.'
        + QStringLiteral("%1").arg(absolute % 100, 2, 10, QLatin1Char('0'));
    return cents < 0 ? u'(' + text + u')' : text;
}
