#include "framework/moneytext.h"

#include "data/engine/errors.h"

#include <QLocale>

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

QString NotAnAmount(const QString &caption, const QString &text)
{
    return QStringLiteral("%1: '%2' is not a valid amount.").arg(caption, text.trimmed());
}

std::optional<TMoney> ParseMoneyText(const QString &text)
{
    QString amount = text.trimmed();
    bool negative = false;
    if (amount.startsWith(u'(') && amount.endsWith(u')')) {
        negative = true;
        amount = amount.mid(1, amount.size() - 2).trimmed();
    }
    if (amount.startsWith(u'-')) {
        if (negative)
            return std::nullopt;
        negative = true;
        amount = amount.mid(1).trimmed();
    }
    for (const QString &sign : {CurrencyString, QStringLiteral("$")}) {
        if (!sign.isEmpty() && amount.startsWith(sign)) {
            amount = amount.mid(sign.size()).trimmed();
            break;
        }
    }
    // The program writes amounts with a decimal point whatever the region, so only a region
    // that groups with something other than a point has its separator read as a comma.
    const QString group = QLocale().groupSeparator();
    if (!group.isEmpty() && group != u"." && group != u",")
        amount.replace(group, QStringLiteral(","));
    if (amount.isEmpty() || (!amount.front().isDigit() && amount.front() != u'.'))
        return std::nullopt;
    // Past about 922 trillion an amount no longer fits the money type, and the engine's
    // reader says so by throwing: typed into a box that is a slip like any other.
    std::optional<TMoney> parsed;
    try {
        parsed = TMoney::Parse(amount);
    } catch (const EDatabaseError &) {
        return std::nullopt;
    }
    if (!parsed)
        return std::nullopt;
    return negative ? -*parsed : *parsed;
}

namespace {

// The sign of the rounded amount goes in front of the part, so a -0.50 keeps it in both.
QString Signed(qint64 cents, const QString &part)
{
    return cents < 0 ? u'-' + part : part;
}

} // namespace

QString DollarsPart(const TDecimal &amount)
{
    const qint64 cents = amount.Rescaled(2).Units();
    return Signed(cents, QString::number((cents < 0 ? -cents : cents) / 100));
}

QString CentsPart(const TDecimal &amount)
{
    const qint64 cents = amount.Rescaled(2).Units();
    return Signed(cents,
                  QStringLiteral("%1").arg((cents < 0 ? -cents : cents) % 100, 2, 10,
                                           QLatin1Char('0')));
}
