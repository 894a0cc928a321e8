#pragma once

#include <QColor>
#include <QString>

// A colour as the report items and templates keep it: red in the low byte, then green,
// then blue.
using TColor = quint32;

constexpr TColor RgbToColor(int red, int green, int blue)
{
    return TColor(red & 0xff) | TColor(green & 0xff) << 8 | TColor(blue & 0xff) << 16;
}
QColor ToQColor(TColor color);
TColor FromQColor(const QColor &color);

constexpr TColor clBlack = RgbToColor(0, 0, 0);
constexpr TColor clSilver = RgbToColor(192, 192, 192);
constexpr TColor clWhite = RgbToColor(255, 255, 255);

// The fifteen colour words of the templates ("Maroon" ... "Silver"), compared without
// regard to case; any other word is black.
TColor ColorNameToValue(const QString &name);
// The word of a colour; "Black" for a value that is not one of the fifteen.
QString ColorValueToName(TColor color);
// The colour of a word for box and font colours of the statement and claim templates:
// the same words and values as ColorNameToValue.
TColor ColorFromName(const QString &name);
