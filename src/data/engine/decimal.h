#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include <compare>
#include <optional>

// An exact decimal number: a 64-bit count of units of 10^-scale. Numeric fields
// of the tables carry their values in this form, so stored amounts never pass
// through binary floating point.
class TDecimal
{
public:
    static constexpr int MaxScale = 9;

    constexpr TDecimal() = default;
    constexpr TDecimal(qint64 units, int scale) : m_units(units), m_scale(scale) {}

    static TDecimal FromInteger(qint64 value) { return TDecimal(value, 0); }
    // Rounds half to even to the given scale.
    static TDecimal FromDouble(double value, int scale);
    // Accepts an optional sign, digits, an optional point and digits; blanks
    // around are ignored. Extra decimals are rounded half to even.
    static std::optional<TDecimal> Parse(const QString &text, int scale);

    qint64 Units() const { return m_units; }
    int Scale() const { return m_scale; }

    // Same value at another scale; extra decimals are rounded half to even.
    TDecimal Rescaled(int scale) const;
    double ToDouble() const;
    qint64 ToInteger() const; // rounded half to even
    // Plain text with exactly Scale() decimals, for example "-12.50".
    QString ToString() const;

    TDecimal operator+(const TDecimal &other) const;
    TDecimal operator-(const TDecimal &other) const;
    TDecimal operator-() const { return TDecimal(-m_units, m_scale); }
    bool operator==(const TDecimal &other) const { return Compare(other) == 0; }
    std::strong_ordering operator<=>(const TDecimal &other) const
    {
        const int c = Compare(other);
        return c < 0 ? std::strong_ordering::less
                     : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
    }
    int Compare(const TDecimal &other) const;
    bool IsZero() const { return m_units == 0; }

private:
    qint64 m_units = 0;
    int m_scale = 0;
};

// Rounds units / divisor to the nearest whole number, ties to even.
qint64 DivRoundHalfEven(qint64 units, qint64 divisor);
qint64 Pow10(int exponent);

// Money for sums and postings: a 64-bit count of 1/10000 units. Sums are formed
// at this precision and rounded half to even to cents when they are stored.
class TMoney
{
public:
    static constexpr qint64 UnitsPerCent = 100;
    static constexpr qint64 UnitsPerDollar = 10000;

    constexpr TMoney() = default;
    static constexpr TMoney FromUnits(qint64 units) { TMoney m; m.m_units = units; return m; }
    static constexpr TMoney FromCents(qint64 cents) { return FromUnits(cents * UnitsPerCent); }
    static TMoney FromDecimal(const TDecimal &value);
    static std::optional<TMoney> Parse(const QString &text);

    qint64 Units() const { return m_units; }
    // Rounded half to even to whole cents.
    TMoney RoundedToCents() const;
    qint64 Cents() const; // rounded half to even
    TDecimal ToDecimal(int scale) const; // rounded half to even
    double ToDouble() const { return double(m_units) / UnitsPerDollar; }
    QString ToString() const; // two decimals, rounded half to even

    TMoney operator+(TMoney o) const { return FromUnits(m_units + o.m_units); }
    TMoney operator-(TMoney o) const { return FromUnits(m_units - o.m_units); }
    TMoney operator-() const { return FromUnits(-m_units); }
    TMoney &operator+=(TMoney o) { m_units += o.m_units; return *this; }
    TMoney &operator-=(TMoney o) { m_units -= o.m_units; return *this; }
    // Product with a rate or quantity, rounded half to even to 1/10000.
    TMoney MultipliedBy(const TDecimal &factor) const;
    auto operator<=>(const TMoney &) const = default;
    bool IsZero() const { return m_units == 0; }

private:
    qint64 m_units = 0;
};

Q_DECLARE_METATYPE(TDecimal)
