#pragma once

#include "data/engine/decimal.h"

#include <QString>

// The currency sign money is shown with; start-up may set the one of the system's regional
// settings.
extern QString CurrencyString;

// An amount in the currency format: the sign, thousands separated by commas, two decimals
// (rounded half to even to the cent), a negative amount in parentheses: "$1,234.50",
// "($12.00)".
QString MoneyText(const TMoney &amount);
