/*
 * Turns fields, amounts and dates into the texts a claim template writes, and compares field
 * values for claim conditions. A function name arrives with its opening parenthesis and is matched
 * exactly, in upper case, to pick a formatter. FieldFunctionValue covers the widest set: it hands
 * dates to DateFunctionValue and plain amounts to FormatAnsiAmount. The helpers at the top first
 * bring a field of whatever kind to a date, a number or an integer, so the formatters need not
 * care how it is stored.
 */
#include "claims/claimformats.h"

#include "data/engine/field.h"
#include "framework/dateroutines.h"
#include "framework/moneytext.h"
#include "framework/textroutines.h"
#include "reports/comparenumbers.h"

#include <QStringList>

#include <map>

namespace {

// The text a field shows in an edit: dates in the short date format, numbers with their
// decimals.
QString FieldEditText(const TField &field)
{
    if (field.Def().Kind == TFieldKind::Date)
        return DateToShortText(field.AsDate());
    return field.AsString();
}

// The field as an exact number: numeric fields as stored, texts as TextToFloat reads them.
TDecimal FieldNumber(const TField &field)
{
    switch (field.Def().Kind) {
    case TFieldKind::Numeric:
        return field.AsDecimal();
    case TFieldKind::Integer:
        return TDecimal::FromInteger(field.AsInteger());
    default:
        return TDecimal::FromDouble(TextToFloat(field.AsString()), 6);
    }
}

QDate FieldDate(const TField &field)
{
    if (field.Def().Kind == TFieldKind::Date)
        return field.AsDate();
    return TextToDate(field.AsString());
}

// A text that is no whole number, a blank one included, gives 0, which CodeWord then answers with
// the first word of its table.
qint64 FieldInteger(const TField &field)
{
    if (field.Def().IsText())
        return field.AsString().trimmed().toLongLong();
    return field.AsInteger();
}

// The number times 100, rounded half to even.
qint64 Hundredths(const TDecimal &value)
{
    return value.Rescaled(2).Units();
}

QString TwoDigitCents(qint64 cents)
{
    // The remainder keeps the sign of the cents, and the minus is written before the padding: -105
    // gives "-05", 1250 gives "50". FormatAnsiAmount removes the sign beforehand, so its cents
    // come out bare.
    const qint64 part = cents % 100;
    return part < 0 ? QStringLiteral("-%1").arg(-part, 2, 10, QLatin1Char('0'))
                    : QStringLiteral("%1").arg(part, 2, 10, QLatin1Char('0'));
}

// The code of a payer's insurance type as claim files write it.
QString CodeWord(qint64 value, const std::array<const char *, 9> &words)
{
    // Keeps the index inside the nine words: any value outside 0..8 takes entry 6, which is "OT"
    // among the insurance types and "ZZ" among the claim types.
    if (value > 8 || value < 0)
        value = 6;
    return QLatin1String(words[size_t(value)]);
}

QString ShortestDecimal(const TDecimal &value)
{
    QString text = value.ToString();
    // Zeros are cut only behind a dot, otherwise "100" would shrink to "1". "2.500" becomes "2.5",
    // and "3.00" becomes "3" once its bare dot goes too.
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text == u"-0" ? QStringLiteral("0") : text;
}

} // namespace

QString FormatAnsiAmount(const TMoney &amount)
{
    // The amount is brought to whole cents before it is split, so a rounding that reaches 100
    // cents carries into the units: 99.999 gives "100".
    qint64 cents = amount.Cents();
    if (cents < 0)
        cents = -cents;
    const QString whole = QString::number(cents / 100);
    const QString part = TwoDigitCents(cents);
    return part == u"00" ? whole : whole + u'.' + part;
}

QString FormatAnsiSignedAmount(const TMoney &amount)
{
    const QString size = FormatAnsiAmount(amount);
    // The sign is judged on the rounded cents, not on the amount, so -0.001 is written "0" and not
    // "-0".
    return amount.Cents() < 0 ? u'-' + size : size;
}

QString AnsiAdjustmentSegments(const QList<TAnsiAdjustment> &adjustments, QChar field, QChar record)
{
    // Six reasons, each with its amount and quantity, fill a segment.
    constexpr int reasonsPerSegment = 6;
    // The map puts the groups in code order, while each group's list keeps its reasons in the
    // order given.
    std::map<QString, QStringList> groups;
    for (const TAnsiAdjustment &adjustment : adjustments)
        groups[adjustment.Group] << adjustment.Reason + field
                                        + FormatAnsiSignedAmount(adjustment.Amount);
    QString text;
    // Two separators between reasons leave the quantity empty; after the last reason nothing is
    // added. With "*" and "~", group CO with reasons 45 (10.00) and 97 (5.50) gives
    // "CAS*CO*45*10**97*5.50~". A seventh reason of the group opens a second CAS segment.
    const QString quantity = QString(field) + field;
    for (const auto &[group, reasons] : groups)
        for (qsizetype at = 0; at < reasons.size(); at += reasonsPerSegment)
            text += QStringLiteral("CAS") + field + group + field
                    + reasons.mid(at, reasonsPerSegment).join(quantity) + record;
    return text;
}

QString FormatMoneyFunction(const QString &function, const TMoney &amount)
{
    if (function == u"DOLLARS(")
        return DollarsPart(amount.ToDecimal(4));
    if (function == u"CENTS(")
        return CentsPart((amount < TMoney() ? -amount : amount).ToDecimal(4));
    if (function == u"ANSINUM(")
        return FormatAnsiAmount(amount);
    return MoneyText(amount);
}

QString FormatDateMMDDYY(const QDate &date)
{
    if (!date.isValid())
        return QStringLiteral("      ");
    return QStringLiteral("%1%2%3")
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.year() % 100, 2, 10, QLatin1Char('0'));
}

// A null field is passed on as an invalid date and so gives six blanks, which holds the column's
// width.
QString FormatDateMMDDYY(const TField &field)
{
    return FormatDateMMDDYY(field.IsNull() ? QDate() : FieldDate(field));
}

QString FormatClaimDate(const QDate &date, const QString &format)
{
    if (!date.isValid())
        return {};
    QString text;
    // Date letters are looked for in the upper-cased copy, but other characters are copied from
    // the format itself, so they keep their case.
    const QString upper = format.toUpper();
    int i = 0;
    const auto run = [&](QChar c) {
        int n = 0;
        while (i + n < upper.size() && upper.at(i + n) == c)
            ++n;
        return n;
    };
    while (i < upper.size()) {
        const QChar c = upper.at(i);
        // The length of a run of equal letters picks the width: one or two Y give two digits,
        // three or more give four; a single M or D is written without a leading zero, a longer run
        // with one. For 5 March 2024, "m/dd/yyyy" gives "3/05/2024".
        const int n = (c == u'Y' || c == u'M' || c == u'D') ? run(c) : 1;
        if (c == u'Y')
            text += n <= 2 ? QStringLiteral("%1").arg(date.year() % 100, 2, 10, QLatin1Char('0'))
                           : QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
        else if (c == u'M')
            text += n == 1 ? QString::number(date.month())
                           : QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
        else if (c == u'D')
            text += n == 1 ? QString::number(date.day())
                           : QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
        else
            text += format.at(i);
        i += n;
    }
    return text;
}

QString DateFunctionValue(const QString &function, const QDate &date)
{
    if (!date.isValid())
        return {};
    if (function == u"DAY(")
        return QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
    if (function == u"MONTH(")
        return QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
    if (function == u"YEAR(")
        return QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
    if (function == u"YY(")
        return QStringLiteral("%1").arg(date.year() % 100, 2, 10, QLatin1Char('0'));
    if (function == u"LDATE(")
        return date.toString(QStringLiteral("yyyyMMdd"));
    return {};
}

QString ZeroPadded(qint64 value, int width)
{
    // Only the digits are padded and the minus comes on top of the width: -5 at width 3 gives
    // "-005". A number longer than the width is not cut.
    const QString digits = QString::number(value < 0 ? -value : value);
    return (value < 0 ? QStringLiteral("-") : QString()) + digits.rightJustified(width, u'0');
}

QString FieldFunctionValue(const QString &function, int width, const TField &field)
{
    static const std::array<const char *, 9> insuranceTypes = {"MB", "MC", "OT", "OT", "C1",
                                                                "OT", "OT", "C1", "OT"};
    static const std::array<const char *, 9> claimTypes = {"MB", "MC", "CH", "VA", "CI",
                                                            "OF", "ZZ", "BL", "WC"};
    // Dates and money parts are worked out from the field's own value; the functions further down
    // mostly start from its edit text.
    if (function == u"DAY(" || function == u"MONTH(" || function == u"YEAR("
        || function == u"YY(" || function == u"LDATE(")
        return DateFunctionValue(function, FieldDate(field));
    if (function == u"DOLLARS(")
        return DollarsPart(FieldNumber(field));
    if (function == u"CENTS(")
        return CentsPart(FieldNumber(field));
    const QString text = FieldEditText(field);
    if (function == u"STRIPDEC(")
        return QString(text).remove(u'.').remove(u' ');
    if (function == u"INSURANCETYPE(")
        return CodeWord(FieldInteger(field), insuranceTypes);
    if (function == u"TYPEOFCLAIM(")
        return CodeWord(FieldInteger(field), claimTypes);
    if (function == u"DECIMALLEFT(")
        return TextBeforeDot(text);
    if (function == u"DECIMALRIGHT(")
        return TextAfterDot(text);
    if (function == u"STRIPNONALPHA(")
        return LettersOnly(text);
    if (function == u"STRIPNONALPHANUMERIC(")
        return LettersAndDigitsOnly(text);
    if (function == u"PADNONALPHA(")
        return NonLettersToSpaces(text);
    if (function == u"PADNONALPHANUMERIC(")
        return NonAlphaNumToSpaces(text);
    // The amount goes out in cents without a dot: 12.50 at width 6 gives "001250".
    if (function == u"ZDOLLAR(")
        return ZeroPadded(Hundredths(FieldNumber(field)), width);
    if (function == u"ZNUMBER(") {
        // Parentheses, dashes and blanks go before the text is read as a number, so "123-45-6789"
        // at width 10 gives "0123456789". A minus sign goes with the dashes, so the result carries
        // none.
        QString cleaned = text;
        cleaned.remove(u'(').remove(u')').remove(u'-').remove(u' ');
        return ZeroPadded(TDecimal::FromDouble(TextToFloat(cleaned), 6).ToInteger(), width);
    }
    // STRING aligns right and cuts, PAD aligns left and does not cut: at width 4, "abcdef" gives
    // "abcd" from STRING and stays whole from PAD.
    if (function == u"STRING(")
        return text.left(width).rightJustified(width, u' ');
    if (function == u"PAD(")
        return text.leftJustified(width, u' ');
    if (function == u"ANSINUM(") {
        // The field's name decides the form. A ZIP stays text, which keeps its leading zeros, and
        // UNITS drops trailing zeros, so 1.50 units give "1.5" where an amount gives "1.50".
        const QString name = field.FieldName().toUpper();
        if (name == u"ZIP")
            return QString(text).remove(u'-');
        if (name == u"UNITS")
            return ShortestDecimal(FieldNumber(field));
        return FormatAnsiAmount(TMoney::FromDecimal(FieldNumber(field)));
    }
    return {};
}

// Only the field text is trimmed and upper-cased here; the value is handed on as the caller gave
// it.
bool TextCompareOp(int op, const QString &fieldText, const QString &value)
{
    // Claims know no operator past "contains"; the shared comparison treats those as contains.
    return op >= 0 && op <= 4 && CompareTexts(op, fieldText.trimmed().toUpper(), value);
}

bool BoolCompareOp(int op, bool fieldValue, const QString &value)
{
    const bool equal = fieldValue == IsTruthWord(value);
    // Only operator 1 inverts; every other code, less, greater and contains among them, is
    // answered as equal.
    return op == 1 ? !equal : equal;
}

int ClaimOperatorCode(const QString &op)
{
    return op == u"<>" ? 1 : op == u"<" ? 2 : op == u">" ? 3 : op == u"$" ? 4 : 0;
}
