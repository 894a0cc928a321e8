#pragma once

#include "data/engine/decimal.h"

#include <QString>

#include <optional>

// The currency sign money is shown with; start-up may set the one of the system's regional
// settings.
extern QString CurrencyString;

// An amount in the currency format: the sign, thousands separated by commas, two decimals
// (rounded half to even to the cent), a negative amount in parentheses: "$1,234.50",
// "($12.00)".
QString MoneyText(const TMoney &amount);

// Reads an amount typed by a user or read from a file, exactly: blanks and the currency sign
// around it are ignored, a minus may lead or parentheses may enclose it, and the integer
// digits may be grouped by threes with commas (or the region's own separator). Anything else
// ("12,34", "5-", "1O0.00", "12.34.56") is not an amount. An empty text is no amount either:
// callers that take an empty box as zero say so themselves.
std::optional<TMoney> ParseMoneyText(const QString &text);
// The refusal of a text that is not an amount, naming the box or column it was typed into.
QString NotAnAmount(const QString &caption, const QString &text);

// What the template functions "DOLLARS(" and "CENTS(" print of an amount. Both parts come
// from the amount rounded half to even to the cent, so that together they read as that
// amount (12.995 gives 13 and 00), and both carry its sign (-0.50 gives -0 and -50);
// CENTS is two digits.
QString DollarsPart(const TDecimal &amount);
QString CentsPart(const TDecimal &amount);
