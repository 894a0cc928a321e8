/*
 * Converts colours between the templates' words, the stored number and Qt's QColor. Both word
 * lookups walk the same table, so a word and its value always agree in both directions.
 */
#include "reports/colorwords.h"

namespace {

struct TColorWord
{
    const char *word;
    TColor color;
};

// Black is left out because both lookups fall back to it when nothing matches.
constexpr TColorWord colorWords[] = {
    {"Maroon", RgbToColor(128, 0, 0)},   {"Red", RgbToColor(255, 0, 0)},
    {"Green", RgbToColor(0, 128, 0)},    {"Lime", RgbToColor(0, 255, 0)},
    {"Olive", RgbToColor(128, 128, 0)},  {"Yellow", RgbToColor(255, 255, 0)},
    {"Navy", RgbToColor(0, 0, 128)},     {"Blue", RgbToColor(0, 0, 255)},
    {"Purple", RgbToColor(128, 0, 128)}, {"Fuchsia", RgbToColor(255, 0, 255)},
    {"Teal", RgbToColor(0, 128, 128)},   {"Aqua", RgbToColor(0, 255, 255)},
    {"Gray", RgbToColor(128, 128, 128)}, {"White", RgbToColor(255, 255, 255)},
    {"Silver", RgbToColor(192, 192, 192)},
};

} // namespace

QColor ToQColor(TColor color)
{
    // Teal is stored as 0x808000, which gives red 0, green 128 and blue 128; the top byte is
    // ignored.
    return QColor(int(color & 0xff), int(color >> 8 & 0xff), int(color >> 16 & 0xff));
}

TColor FromQColor(const QColor &color)
{
    // Transparency is lost, as a TColor has no place for it.
    return RgbToColor(color.red(), color.green(), color.blue());
}

TColor ColorNameToValue(const QString &name)
{
    for (const TColorWord &entry : colorWords)
        if (name.compare(QLatin1String(entry.word), Qt::CaseInsensitive) == 0)
            return entry.color;
    return clBlack;
}

QString ColorValueToName(TColor color)
{
    for (const TColorWord &entry : colorWords)
        if (entry.color == color)
            return QLatin1String(entry.word);
    return QStringLiteral("Black");
}

TColor ColorFromName(const QString &name)
{
    return ColorNameToValue(name);
}
