/*
 * Reads the position list of a report item and measures or wraps text in a report's font slots.
 * Positions and widths are kept in points, 72 to the inch, and the fonts are sized in pixels for
 * the resolution they are measured at.
 */
#include "reports/itemlayout.h"

#include "framework/textroutines.h"
#include "reports/reportform.h"

#include <QFont>
#include <QFontMetrics>
#include <QRegularExpression>

// Starts at i, inside the brackets, and returns the index after the closing one.
// "1,0.5,2,center,F3]" gives X 72, Y 36, Width 144, Justify 1 and Font 3. Once the list ends, the
// remaining fields keep the caller's values; with listDone set on entry nothing is read.
int ReadItemLayout(const QString &line, int i, bool listDone, TItemLayout &layout)
{
    const int n = int(line.size());
    // Parts left out read as 0.
    const auto nextValue = [&](QString &value) -> bool {
        if (listDone)
            return false;
        int end = i;
        while (end < n && line.at(end) != u',' && line.at(end) != u']')
            ++end;
        value = line.mid(i, end - i);
        // The end of the line closes the list just as a bracket does.
        if (end >= n || line.at(end) == u']')
            listDone = true;
        i = end < n ? end + 1 : n;
        return true;
    };
    QString value;
    if (nextValue(value))
        layout.X = NearInt(TextToFloat(value) * 72);
    if (nextValue(value))
        layout.Y = NearInt(TextToFloat(value) * 72);
    if (nextValue(value))
        layout.Width = NearInt(TextToFloat(value) * 72);
    if (nextValue(value)) {
        const QString word = value.trimmed().toLower();
        layout.Justify = word == u"center" ? 1 : word == u"right" ? 2 : 0;
    }
    if (nextValue(value)) {
        QString digits;
        for (const QChar c : value)
            if (c >= u'0' && c <= u'9')
                digits += c;
        layout.Font = digits.toInt();
    }
    // Anything after the font up to the closing bracket.
    while (!listDone && i < n)
        if (line.at(i++) == u']')
            listDone = true;
    return i;
}

// The first matching slot wins. A number not in the table is taken as a slot itself if it is in
// range, otherwise slot 0 is used.
int FontSlotOfNumber(const qint16 *numbers, int count, int number)
{
    for (int slot = 0; slot < count; ++slot)
        if (numbers[slot] == number)
            return slot;
    return number >= 0 && number < TReportForm::FontSlots ? number : 0;
}

namespace {

QFont SlotFont(const TReportForm &form, int slot, int pixelsPerInch)
{
    slot = qBound(0, slot, TReportForm::FontSlots - 1);
    QFont font(form.FontName[slot].isEmpty() ? QStringLiteral("Arial") : form.FontName[slot]);
    font.setPixelSize(qMax(1, NearInt(qMax(1, form.FontSize[slot]) * pixelsPerInch / 72.0)));
    font.setBold(form.FontStyle[slot].testFlag(fsBold));
    font.setItalic(form.FontStyle[slot].testFlag(fsItalic));
    return font;
}

} // namespace

int TextWidthInPoints(const TReportForm &form, const QString &text, int slot)
{
    const int pixels =
        QFontMetrics(SlotFont(form, slot, form.PixelsPerInchY)).horizontalAdvance(text);
    // An advance of 300 pixels at 600 per inch gives 36 points.
    return NearInt(pixels * 72.0 / qMax(1, form.PixelsPerInchX));
}

QStringList WrapToWidth(const TReportForm &form, const QString &text, int width, int slot)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    const QStringList paragraphs = text.split(lineBreak);
    if (width <= 0)
        return paragraphs;
    const int screen = ScreenPixelsPerInch();
    const QFontMetrics metrics(SlotFont(form, slot, screen));
    // Just 90% of the width is used: 200 points at 96 pixels per inch leave 240 pixels.
    const int room = qMax(1, NearInt(width * 0.9 * screen / 72.0));
    QStringList lines;
    for (const QString &paragraph : paragraphs) {
        QString current;
        for (const QString &word : paragraph.split(u' ')) {
            const QString candidate = current.isEmpty() ? word : current + u' ' + word;
            // A word wider than the room is not split but gets its own line.
            if (!current.isEmpty() && metrics.horizontalAdvance(candidate) > room) {
                lines << current;
                current = word;
            } else {
                current = candidate;
            }
        }
        // Also keeps an empty paragraph, as an empty line.
        lines << current;
    }
    return lines;
}
