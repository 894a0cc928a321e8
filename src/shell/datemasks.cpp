#include "shell/datemasks.h"

#include "data/engine/fielddef.h"
#include "data/globals.h"
#include "framework/formglobals.h"

#include <QStringList>

namespace {

// The order of the numbers of a format ("yMd", "dMy", "Mdy") and their separator, or an
// empty order when the format does not write three numbers between one separator.
struct TNumericOrder
{
    QString Order;
    QChar Separator;
};

TNumericOrder NumericOrderOf(const QString &format)
{
    QString compact = format;
    compact.remove(u' ');
    QStringList fields;
    QStringList separators;
    for (qsizetype i = 0; i < compact.size();) {
        qsizetype end = i;
        const bool letters = compact.at(i).isLetter();
        while (end < compact.size() && compact.at(end).isLetter() == letters)
            ++end;
        (letters ? fields : separators) << compact.mid(i, end - i);
        if (!letters && fields.isEmpty())
            return {}; // a separator before the first number
        i = end;
    }
    // A separator may close the format ("yyyy. MM. dd."); only the two inner ones count.
    if (separators.size() == 3)
        separators.removeLast();
    if (fields.size() != 3 || separators.size() != 2 || separators.at(0) != separators.at(1)
        || separators.at(0).size() != 1)
        return {};
    const QChar separator = separators.at(0).at(0);
    // The edit masks give these characters a meaning of their own.
    if (separator.isDigit() || QStringLiteral("#\\_!<>;").contains(separator))
        return {};
    QString order;
    for (const QString &field : std::as_const(fields)) {
        const QChar letter = field.at(0);
        if (field.count(letter) != field.size() || order.contains(letter))
            return {};
        // Three or more d or M letters are a day or month name.
        if ((letter == u'd' || letter == u'M') && field.size() <= 2)
            order += letter;
        else if (letter == u'y' && field.size() <= 4)
            order += letter;
        else
            return {};
    }
    return {order, separator};
}

} // namespace

TDateMasks DeriveDateMasks(const QString &systemShortDateFormat)
{
    const TNumericOrder numbers = NumericOrderOf(systemShortDateFormat);
    const QString s = numbers.Separator;
    TDateMasks masks;
    if (numbers.Order == u"yMd") {
        masks.ShortDateFormat = QStringLiteral("yyyy") + s + QStringLiteral("MM") + s
            + QStringLiteral("dd");
        masks.AdsDateFormat = QStringLiteral("ccyy") + s + QStringLiteral("mm") + s
            + QStringLiteral("dd");
        masks.DateEditMask = QStringLiteral("!####") + s + QStringLiteral("##") + s
            + QStringLiteral("##;1; ");
        masks.BlankDate = QStringLiteral("    ") + s + QStringLiteral("  ") + s
            + QStringLiteral("  ");
        masks.BlankPhone = QStringLiteral("(   )   -    ");
    } else if (numbers.Order == u"dMy") {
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

void ApplyDateMasks(const TDateMasks &masks)
{
    ShortDateFormat = masks.ShortDateFormat;
    // The engine's own date texts (a field's AsString, the grids) follow the same format.
    SetDateTextFormat(masks.ShortDateFormat);
    DateEditMask = masks.DateEditMask;
    BlankDate = masks.BlankDate;
    PhoneEditMask = masks.PhoneEditMask;
    BlankPhone = masks.BlankPhone;
}
