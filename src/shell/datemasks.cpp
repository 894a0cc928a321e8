#include "shell/datemasks.h"

QChar DateSeparatorOf(const QString &shortDateFormat)
{
    for (const QChar c : shortDateFormat) {
        if (!c.isLetter())
            return c;
    }
    return QLatin1Char('/');
}

TDateMasks DeriveDateMasks(const QString &systemShortDateFormat)
{
    const QChar first = systemShortDateFormat.isEmpty() ? QChar()
                                                        : systemShortDateFormat.at(0).toUpper();
    const QString s = DateSeparatorOf(systemShortDateFormat);
    TDateMasks masks;
    if (first == QLatin1Char('Y')) {
        masks.ShortDateFormat = QStringLiteral("yyyy") + s + QStringLiteral("MM") + s
            + QStringLiteral("dd");
        masks.AdsDateFormat = QStringLiteral("ccyy") + s + QStringLiteral("mm") + s
            + QStringLiteral("dd");
        masks.DateEditMask = QStringLiteral("!####") + s + QStringLiteral("##") + s
            + QStringLiteral("##;1; ");
        masks.BlankDate = QStringLiteral("    ") + s + QStringLiteral("  ") + s
            + QStringLiteral("  ");
        masks.BlankPhone = QStringLiteral("(   )   -    ");
    } else if (first == QLatin1Char('D')) {
        masks.ShortDateFormat = QStringLiteral("dd") + s + QStringLiteral("MM") + s
            + QStringLiteral("yyyy");
        masks.AdsDateFormat = QStringLiteral("dd") + s + QStringLiteral("mm") + s
            + QStringLiteral("ccyy");
        masks.DateEditMask = QStringLiteral("!##") + s + QStringLiteral("##") + s
            + QStringLiteral("####;1; ");
        masks.BlankDate = QStringLiteral("  ") + s + QStringLiteral("  ") + s
            + QStringLiteral("    ");
    } else {
        masks.ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        masks.AdsDateFormat = QStringLiteral("mm/dd/ccyy");
        masks.DateEditMask = QStringLiteral("!##/##/####;1; ");
        masks.BlankDate = QStringLiteral("  /  /    ");
        masks.PhoneEditMask = QStringLiteral("!\\(###\\)###-####;1; ");
        masks.BlankPhone = QStringLiteral("(   )   -    ");
    }
    return masks;
}
