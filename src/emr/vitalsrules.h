#pragma once

#include <QString>
#include <QTime>

// The unit conversions and derived texts of the vitals panel. Converted measures are
// rounded half to even to hundredths, as the visit's two-decimal fields keep them.
namespace Vitals {

constexpr double CmPerInch = 2.54;
constexpr double KgPerOunce = 0.02835;
constexpr double KgPerPound = 0.45359237;

double RoundHundredths(double value);
double InchesToCm(double inches);
double CmToInches(double cm);
double PoundsToKg(double pounds, double ounces);
// Kilograms as whole pounds and the whole ounces left over.
struct TPoundsOunces
{
    int Pounds = 0;
    int Ounces = 0;
};
TPoundsOunces KgToPounds(double kg);
double FahrenheitToCelsius(double f);
double CelsiusToFahrenheit(double c);

// The body-mass index label from the height in cm and the weight in kg as typed: empty
// without a height, else "%.1f".
QString BMIText(const QString &heightCm, const QString &weightKg);

// The time a pulse-oximetry reading is stamped with, "hh:mm AM/PM".
QString ReadingTime(const QTime &time);

// What a pulse-oximetry reading given its saturation fills in where it is blank: room air
// for the oxygen inhaled and the time of the reading. The first reading takes the time only
// along with room air; every later one takes each on its own. Empty: left as it is.
struct TOximetryFill
{
    QString Inhaled;
    QString Time;
};
TOximetryFill OximetryFill(int reading, bool inhaledBlank, bool timeBlank, const QString &now);

// Age in months as the growth lookups take it.
double AgeInMonths(int years, int months, int days);

} // namespace Vitals
