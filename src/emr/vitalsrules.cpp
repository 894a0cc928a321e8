#include "emr/vitalsrules.h"

#include "data/engine/decimal.h"
#include "framework/textroutines.h"

#include <cmath>

namespace Vitals {

double RoundHundredths(double value)
{
    return TDecimal::FromDouble(value, 2).ToDouble();
}

double InchesToCm(double inches)
{
    return RoundHundredths(inches * CmPerInch);
}

double CmToInches(double cm)
{
    return RoundHundredths(cm / CmPerInch);
}

double PoundsToKg(double pounds, double ounces)
{
    return RoundHundredths((pounds * 16 + ounces) * KgPerOunce);
}

TPoundsOunces KgToPounds(double kg)
{
    // A weight of whole ounces (73.71 kg is 2600 oz) divides to just below the whole number
    // in binary; without the allowance the split would lose that ounce.
    const double ounces = kg / KgPerOunce + 1e-7;
    TPoundsOunces result;
    result.Pounds = int(std::trunc(ounces / 16));
    // The ounce field holds whole ounces; what is left of one is dropped, so the split
    // never reads 16 ounces.
    result.Ounces = int(std::trunc(ounces - result.Pounds * 16.0));
    return result;
}

double FahrenheitToCelsius(double f)
{
    return RoundHundredths((f - 32) * 5 / 9);
}

double CelsiusToFahrenheit(double c)
{
    return RoundHundredths(c * 1.8 + 32);
}

QString BMIText(const QString &heightCm, const QString &weightKg)
{
    const double metres = TextToFloat(heightCm.trimmed()) / 100;
    if (metres <= 0.001)
        return {};
    return QString::asprintf("%.1f", TextToFloat(weightKg.trimmed()) / (metres * metres));
}

QString ReadingTime(const QTime &time)
{
    return time.toString(QStringLiteral("hh:mm AP"));
}

TOximetryFill OximetryFill(int reading, bool inhaledBlank, bool timeBlank, const QString &now)
{
    TOximetryFill fill;
    if (inhaledBlank)
        fill.Inhaled = QStringLiteral("Room Air");
    if (timeBlank && (reading != 1 || inhaledBlank))
        fill.Time = now;
    return fill;
}

double AgeInMonths(int years, int months, int days)
{
    return years * 12 + months + days / 30.0;
}

} // namespace Vitals
