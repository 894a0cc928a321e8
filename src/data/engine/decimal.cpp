/*
 * Exact decimal arithmetic on 64-bit counts of units of 10^-scale, with money as the same kind of
 * count fixed at four decimals. Sums, rescaling and products are worked out in 128 bits and come
 * back through Narrow, which throws instead of wrapping. Precision is given up with ties to even:
 * by DivRoundHalfEven128 for numbers, digit by digit in TDecimal::Parse for text. Money is parsed,
 * rescaled and printed by way of TDecimal, so both types share one rounding rule. Malformed text
 * gives an empty optional, while overflow and a scale out of range throw EDatabaseError.
 */
#include "data/engine/decimal.h"

#include "data/engine/errors.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

using Int128 = __int128;

// 10^18 is the largest power of ten a qint64 holds.
constexpr int MaxPow10 = 18;

[[noreturn]] void ThrowOverflow(const char *operation)
{
    throw EDatabaseError(QStringLiteral("Decimal overflow in %1").arg(QLatin1String(operation)));
}

// The TDecimal constructor takes a scale unchecked, so the methods that depend on its range test
// it here.
void CheckScale(int scale)
{
    if (scale < 0 || scale > TDecimal::MaxScale)
        throw EDatabaseError(QStringLiteral("Decimal scale %1 is out of range").arg(scale));
}

qint64 Narrow(Int128 value, const char *operation)
{
    if (value > std::numeric_limits<qint64>::max() || value < std::numeric_limits<qint64>::min())
        ThrowOverflow(operation);
    return qint64(value);
}

// Ties go to the even quotient; the remainder test avoids doubling the
// remainder, which could overflow for divisors near the type's range.
Int128 DivRoundHalfEven128(Int128 units, Int128 divisor)
{
    // Division truncates toward zero, so the remainder has the sign of units and rounding moves
    // away from zero. The divisor must be positive. With divisor 10, -25 gives -2 with a tie and
    // stays at the even -2, while -35 gives -3 and moves to -4.
    Int128 quotient = units / divisor;
    Int128 remainder = units % divisor;
    if (remainder == 0)
        return quotient;
    const Int128 absRemainder = remainder < 0 ? -remainder : remainder;
    const Int128 rest = divisor - absRemainder;
    // Taken from units because the quotient may be 0 and carry no sign: -7 / 10 must become -1.
    const int sign = units < 0 ? -1 : 1;
    if (absRemainder > rest || (absRemainder == rest && (quotient & 1) != 0))
        quotient += sign;
    return quotient;
}

// Only widens: a scale below the value's own makes Pow10 throw on the negative exponent. A 64-bit
// count times at most 10^18 stays below 2^123, so two such results can also be added in 128 bits.
Int128 Scaled(const TDecimal &value, int scale)
{
    return Int128(value.Units()) * Pow10(scale - value.Scale());
}

} // namespace

qint64 Pow10(int exponent)
{
    if (exponent < 0 || exponent > MaxPow10)
        throw EDatabaseError(QStringLiteral("Power of ten %1 is out of range").arg(exponent));
    qint64 result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= 10;
    return result;
}

qint64 DivRoundHalfEven(qint64 units, qint64 divisor)
{
    if (divisor <= 0)
        throw EDatabaseError(QStringLiteral("Rounding divisor %1 is not positive").arg(divisor));
    // The cast loses nothing, as dividing by 1 or more never makes the magnitude larger.
    return qint64(DivRoundHalfEven128(units, divisor));
}

TDecimal TDecimal::FromDouble(double value, int scale)
{
    CheckScale(scale);
    if (!std::isfinite(value))
        throw EDatabaseError(QStringLiteral("%1 is not a decimal number").arg(value));
    // The shortest text that reads back as the same double is the value the user
    // meant; rounding the binary value itself would turn 2.675 into 2.67.
    const QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    const std::optional<TDecimal> result = Parse(text, scale);
    if (!result)
        throw EDatabaseError(QStringLiteral("%1 is not a decimal number").arg(text));
    return *result;
}

std::optional<TDecimal> TDecimal::Parse(const QString &text, int scale)
{
    CheckScale(scale);
    const QString trimmed = text.trimmed();
    const QChar *p = trimmed.constData();
    const QChar *end = p + trimmed.size();

    bool negative = false;
    if (p != end && (*p == u'-' || *p == u'+')) {
        negative = *p == u'-';
        ++p;
    }

    // Magnitude in units of 10^-scale; anything past int64 is an overflow, so
    // 128 bits never wrap before the check below.
    Int128 magnitude = 0;
    int digits = 0;
    int fractionDigits = 0;
    int roundDigit = -1;   // first digit past the scale
    bool sticky = false;   // any non-zero digit after it
    bool seenPoint = false;
    // One more than the largest qint64, since the most negative value has that magnitude. A
    // positive number that reaches it is refused by Narrow at the end.
    const Int128 limit = Int128(std::numeric_limits<qint64>::max()) + 1;

    for (; p != end; ++p) {
        const char16_t c = p->unicode();
        if (c == u'.') {
            if (seenPoint)
                return std::nullopt;
            seenPoint = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        ++digits;
        const int d = c - u'0';
        // Digits past the scale leave the magnitude alone; the first is kept for rounding, and
        // later ones only tell an exact half from more than a half.
        if (seenPoint && fractionDigits >= scale) {
            if (roundDigit < 0)
                roundDigit = d;
            else if (d != 0)
                sticky = true;
            continue;
        }
        if (seenPoint)
            ++fractionDigits;
        magnitude = magnitude * 10 + d;
        if (magnitude > limit)
            ThrowOverflow("parse");
    }
    // Refuses empty text, a lone sign and a lone point; "5." and ".5" both pass.
    if (digits == 0)
        return std::nullopt;

    // Pads missing decimals: "1.5" at scale 4 goes from 15 to 15000 units.
    for (; fractionDigits < scale; ++fractionDigits) {
        magnitude *= 10;
        if (magnitude > limit)
            ThrowOverflow("parse");
    }
    // At scale 2, "2.665" stays at 266 because it is even, "2.675" goes from 267 to 268, and
    // "2.6651" goes to 267 because of the digit after the 5.
    if (roundDigit > 5 || (roundDigit == 5 && (sticky || (magnitude & 1) != 0)))
        ++magnitude;

    return TDecimal(Narrow(negative ? -magnitude : magnitude, "parse"), scale);
}

TDecimal TDecimal::Rescaled(int scale) const
{
    CheckScale(scale);
    if (scale == m_scale)
        return *this;
    // Widening is exact or throws; only narrowing rounds.
    if (scale > m_scale)
        return TDecimal(Narrow(Scaled(*this, scale), "rescale"), scale);
    return TDecimal(DivRoundHalfEven(m_units, Pow10(m_scale - scale)), scale);
}

double TDecimal::ToDouble() const
{
    return double(m_units) / double(Pow10(m_scale));
}

qint64 TDecimal::ToInteger() const
{
    return DivRoundHalfEven(m_units, Pow10(m_scale));
}

QString TDecimal::ToString() const
{
    // Bounds the loop below: it writes at least scale + 1 digits, and the buffer has a fixed size.
    CheckScale(m_scale);
    // Through an unsigned magnitude so that the most negative value prints.
    quint64 magnitude = m_units < 0 ? 0 - quint64(m_units) : quint64(m_units);
    char buffer[48];
    char *p = buffer + sizeof buffer;
    int written = 0;
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
        ++written;
        // Digits come out last first, so the point goes in once the decimals are written; at scale
        // 0 this never matches. The loop runs on until one digit stands before the point: -5 units
        // at scale 2 print as "-0.05".
        if (written == m_scale)
            *--p = '.';
    } while (magnitude != 0 || written <= m_scale);
    if (m_units < 0)
        *--p = '-';
    return QString::fromLatin1(p, int(buffer + sizeof buffer - p));
}

TDecimal TDecimal::operator+(const TDecimal &other) const
{
    const int scale = qMax(m_scale, other.m_scale);
    // The result takes the finer scale, 1.5 + 0.25 being 150 + 25 = 175 units at scale 2. Only the
    // final sum has to fit 64 bits, not the widened operands.
    return TDecimal(Narrow(Scaled(*this, scale) + Scaled(other, scale), "addition"), scale);
}

TDecimal TDecimal::operator-(const TDecimal &other) const
{
    const int scale = qMax(m_scale, other.m_scale);
    return TDecimal(Narrow(Scaled(*this, scale) - Scaled(other, scale), "subtraction"), scale);
}

// Compares values, not representations, so 1.5 equals 1.50. Nothing is narrowed, so widening an
// operand past 64 bits does no harm here.
int TDecimal::Compare(const TDecimal &other) const
{
    const int scale = qMax(m_scale, other.m_scale);
    const Int128 a = Scaled(*this, scale);
    const Int128 b = Scaled(other, scale);
    return a < b ? -1 : a > b ? 1 : 0;
}

TMoney TMoney::FromDecimal(const TDecimal &value)
{
    return FromUnits(value.Rescaled(4).Units());
}

std::optional<TMoney> TMoney::Parse(const QString &text)
{
    // Thousands commas must group the integer digits by three, so that a
    // mistyped "12,34" is refused rather than read as 1234.
    const QString trimmed = text.trimmed();
    QString plain;
    plain.reserve(trimmed.size());
    int groupDigits = -1; // digits since the last comma, -1 before any comma
    int leadingDigits = 0;
    bool inInteger = true;
    for (const QChar c : trimmed) {
        if (inInteger && c == u',') {
            // The first comma needs one to three digits before it, each later one exactly three
            // since the last: "1,234,567" passes, "1234,567" does not.
            if (groupDigits < 0 ? leadingDigits == 0 || leadingDigits > 3 : groupDigits != 3)
                return std::nullopt;
            groupDigits = 0;
            continue;
        }
        if (inInteger && c.isDigit()) {
            if (groupDigits >= 0)
                ++groupDigits;
            else
                ++leadingDigits;
        } else if (c == u'.') {
            inInteger = false;
        }
        // Signs and stray characters go through as they are, as does a comma after the point;
        // TDecimal::Parse refuses what does not belong.
        plain.append(c);
    }
    // The last group has no comma after it to check it, so "1,23" and "1,2345" are caught here.
    if (groupDigits >= 0 && groupDigits != 3)
        return std::nullopt;
    const std::optional<TDecimal> value = TDecimal::Parse(plain, 4);
    if (!value)
        return std::nullopt;
    return FromUnits(value->Units());
}

TMoney TMoney::RoundedToCents() const
{
    // 12350 units are 123.5 cents, which round to 124 and give 12400 units; 12250 give 12200.
    return FromUnits(Narrow(Int128(Cents()) * UnitsPerCent, "rounding"));
}

qint64 TMoney::Cents() const
{
    return DivRoundHalfEven(m_units, UnitsPerCent);
}

TDecimal TMoney::ToDecimal(int scale) const
{
    return TDecimal(m_units, 4).Rescaled(scale);
}

QString TMoney::ToString() const
{
    return TDecimal(Cents(), 2).ToString();
}

TMoney TMoney::MultipliedBy(const TDecimal &factor) const
{
    // Two 64-bit factors always fit in 128 bits. Dividing by the factor's power of ten brings the
    // product back to 1/10000 with a single rounding: 100000 units times 0.075 (75 at scale 3) is
    // 7500000 / 1000 = 7500 units.
    const Int128 product = Int128(m_units) * factor.Units();
    const Int128 rounded = DivRoundHalfEven128(product, Pow10(factor.Scale()));
    return FromUnits(Narrow(rounded, "multiplication"));
}
