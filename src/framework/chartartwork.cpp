/*
 * Paints the dental chart pictures and the tool glyphs with QPainter and keeps them in static
 * variables. Draw paints the upper jaw tooth by tooth, mirrors it to get the lower jaw and adds
 * the labels last; DrawGlyph paints a small tooth and one tool's mark on it. Outlines are closed
 * and drawn without antialiasing, because the chart renderer later floods the white areas inside
 * them.
 */
#include "framework/chartartwork.h"

#include "framework/dentalchart.h"

#include <QPainter>
#include <QPolygon>

#include <array>

// All three channels exceed 192, but red and green differ by 12 where TChartRenderer::ChangeColor
// allows less than 10, so a fill cannot spread over the background.
const QColor TChartArtwork::Background(196, 208, 226);
const QColor TChartArtwork::Outline(46, 58, 84);

namespace {

// Posts and bars have every channel below the 192 that ChangeColor asks for, so fills stop at them
// too.
const QColor PostColour(140, 148, 166);
const QColor BarColour(104, 112, 132);
const QColor DoneFill(123, 167, 222);
const QColor PlanFill(238, 130, 137);
const QColor DoneLine(60, 83, 129);
const QColor PlanLine(202, 79, 87);

enum class TKind { Teeth, Primary, Implants, Bridges, Abutments };

// Digits and the letters A to T, three by five pixels, row by row.
const char *PixelGlyph(QChar c)
{
    static const char *const digits[] = {"111101101101111", "010110010010111", "111001111100111",
                                         "111001111001111", "101101111001001", "111100111001111",
                                         "111100111101111", "111001001010010", "111101111101111",
                                         "111101111001111"};
    static const char *const letters[] = {
        "010101111101101", "110101110101110", "011100100100011", "110101101101110",
        "111100110100111", "111100110100100", "011100101101011", "101101111101101",
        "111010010010111", "001001001101010", "101101110101101", "100100100100111",
        "101111111101101", "110101101101101", "010101101101010", "110101110100100",
        "010101101110011", "110101110101101", "011100010001110", "111010010010010"};
    if (c.isDigit())
        return digits[c.unicode() - u'0'];
    if (c >= u'A' && c <= u'T')
        return letters[c.unicode() - u'A'];
    // DrawLabel leaves an empty space of one character for null.
    return nullptr;
}

// A label centred on x, its top at y, in pixels doubled.
void DrawLabel(QImage &image, int x, int y, const QString &text)
{
    // A character takes 6 pixels and a gap of 2, and the last gap is dropped: "16" is 14 wide and
    // starts at x - 7.
    const int width = text.size() * 8 - 2;
    int left = x - width / 2;
    for (const QChar c : text) {
        if (const char *glyph = PixelGlyph(c))
            for (int row = 0; row < 5; ++row)
                for (int col = 0; col < 3; ++col)
                    if (glyph[row * 3 + col] == '1')
                        for (int dy = 0; dy < 2; ++dy)
                            for (int dx = 0; dx < 2; ++dx)
                                image.setPixelColor(left + col * 2 + dx, y + row * 2 + dy,
                                                    TChartArtwork::Outline);
        left += 8;
    }
}

// Half the crown's width in a column: molars, premolars, canines, incisors.
int CrownHalfWidth(int column)
{
    if (column <= 3 || column >= 14)
        return 13;
    if (column <= 5 || column >= 12)
        return 12;
    if (column == 6 || column == 11)
        return 11;
    return 10;
}

QPainter &Plain(QPainter &painter)
{
    // Smoothed edges would put blended pixels between outline and white, and a fill would stop
    // short of the outline or leak into it.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(TChartArtwork::Outline, 1));
    painter.setBrush(Qt::white);
    return painter;
}

// One upper tooth drawn crown down; the lower jaw is its mirror image.
void DrawUpperTooth(QPainter &painter, int column, TKind kind, bool primary)
{
    // Columns count from 1, the array from 0.
    const int x = TDentalChart::ToothCentreX[column - 1];
    // Primary teeth are 2 pixels narrower on each side, and their roots start 10 lower, which
    // makes them shorter.
    const int w = CrownHalfWidth(column) - (primary ? 2 : 0);
    const int rootTop = primary ? 30 : 20;
    Plain(painter);
    if (kind == TKind::Implants) {
        painter.setBrush(PostColour);
        painter.drawRect(x - 4, 24, 8, 46);
        // Thread lines at y 28, 34 and so on to 64; the crown's top edge follows at 70.
        for (int y = 28; y < 70; y += 6)
            painter.drawLine(x - 4, y, x + 4, y);
        painter.setBrush(Qt::white);
    } else if (kind != TKind::Bridges) {
        painter.drawPolygon(QPolygon({QPoint(x - w + 3, 70), QPoint(x - 5, rootTop),
                                      QPoint(x + 5, rootTop), QPoint(x + w - 3, 70)}));
        // The root canal: its own closed area from y 41 to 67.
        painter.drawRect(x - 3, 40, 6, 28);
    }
    // The crown starts at y 70, on the lower edge of the root or post, and closes the shape there.
    painter.drawPolygon(QPolygon({QPoint(x - w, 70), QPoint(x + w, 70), QPoint(x + w, 96),
                                  QPoint(x + w - 6, 102), QPoint(x - w + 6, 102),
                                  QPoint(x - w, 96)}));
    if (kind == TKind::Bridges || kind == TKind::Abutments) {
        // Without a pen a rectangle covers exactly its width. For a molar (w = 13) the bars cover
        // x - 18 to x - 14 and x + 14 to x + 18, filling the cell on both sides right up to the
        // crown's outline.
        painter.setPen(Qt::NoPen);
        painter.setBrush(BarColour);
        painter.drawRect(x - 18, 80, 18 - w, 9);
        painter.drawRect(x + w + 1, 80, 18 - w, 9);
        // The diagram below needs the outline pen and white brush again.
        Plain(painter);
    }
    // The surface diagram: a centre and four sides.
    const QPoint centre(x, 129);
    painter.drawEllipse(centre, 15, 15);
    painter.drawEllipse(centre, 5, 5);
    // Each diagonal runs from about 4.2 to 15.6 pixels off the centre, so it starts inside the
    // inner circle and ends beyond the outer one. That leaves no gap, and the ring splits into
    // four areas that can be filled one by one.
    for (const QPoint d : {QPoint(1, 1), QPoint(1, -1), QPoint(-1, 1), QPoint(-1, -1)})
        painter.drawLine(centre + d * 3, centre + d * 11);
}

QImage Draw(TKind kind)
{
    const bool primary = kind == TKind::Primary;
    QImage upper(TChartArtwork::Width, TChartArtwork::Height, QImage::Format_RGB32);
    upper.fill(TChartArtwork::Background);
    {
        // The inner block ends the painter before the picture is mirrored and its rows are read.
        QPainter painter(&upper);
        for (int column = 1; column <= 16; ++column)
            if (!primary || (column >= 4 && column <= 13))
                DrawUpperTooth(painter, column, kind, primary);
    }
    // Row y of the lower half mirrors row 309 - y of the upper.
    QImage image = upper.mirrored(false, true);
    // Puts the upright upper jaw back over the mirrored rows. A diagram centred at y 129 thus also
    // appears at 309 - 129 = 180. Reading rows as QRgb relies on the 32-bit format chosen above.
    for (int y = 0; y <= 154; ++y)
        std::copy_n(reinterpret_cast<const QRgb *>(upper.constScanLine(y)), image.width(),
                    reinterpret_cast<QRgb *>(image.scanLine(y)));
    // Labels come after the mirroring, or the lower ones would stand upside down. Column 1 gets 1
    // above and 32 below, column 16 gets 16 and 17; on the primary chart column 4 gets A and T,
    // column 13 J and K.
    for (int column = 1; column <= 16; ++column) {
        const int x = TDentalChart::ToothCentreX[column - 1];
        if (primary) {
            if (column < 4 || column > 13)
                continue;
            DrawLabel(image, x, 4, QString(QChar(u'A' + column - 4)));
            DrawLabel(image, x, 296, QString(QChar(u'T' - (column - 4))));
        } else {
            DrawLabel(image, x, 4, QString::number(column));
            DrawLabel(image, x, 296, QString::number(33 - column));
        }
    }
    return image;
}

QImage DrawGlyph(int index)
{
    // Index 15, for example, is in the plan half and 15 % 11 = 4, the crown.
    const bool plan = index >= TChartArtwork::GlyphsPerHalf;
    const int tool = index % TChartArtwork::GlyphsPerHalf;
    const QColor line = plan ? PlanLine : DoneLine;
    const QColor fill = plan ? PlanFill : DoneFill;
    QImage glyph(TChartArtwork::GlyphWidth, TChartArtwork::GlyphHeight, QImage::Format_RGB32);
    glyph.fill(TChartArtwork::Background);
    QPainter painter(&glyph);
    Plain(painter);
    const QPolygon root({QPoint(12, 34), QPoint(18, 6), QPoint(26, 6), QPoint(32, 34)});
    const QRect crown(8, 34, 28, 24);
    // The order is the glyph numbering promised in the header; changing it moves every tool's
    // picture.
    enum { Veneer, Abscess, Abutment, Apico, Crown, Endo, Impaction, Extraction, Restoration,
           Implant, Pontic };
    // An implant has a post in place of the root, a pontic has neither.
    if (tool == Implant) {
        painter.setBrush(PostColour);
        painter.drawRect(18, 8, 8, 26);
    } else if (tool != Pontic) {
        painter.drawPolygon(root);
    }
    // For these four tools the whole crown takes the tool's colour; the others keep it white and
    // show colour only in their mark.
    painter.setBrush(tool == Crown || tool == Abutment || tool == Pontic || tool == Implant
                         ? fill
                         : QColor(Qt::white));
    painter.drawRect(crown);
    painter.setPen(QPen(line, 1));
    painter.setBrush(fill);
    // Crown and implant have no case of their own: the coloured crown already drawn is their mark.
    switch (tool) {
    case Veneer:
        painter.setBrush(QBrush(line, Qt::DiagCrossPattern));
        painter.drawRect(crown.adjusted(2, 2, -2, -2));
        break;
    case Abscess:
        painter.drawEllipse(QRect(16, 2, 12, 12));
        break;
    case Abutment:
        // One bar, on the right, marks an abutment; a pontic gets one on each side.
        painter.fillRect(36, 42, 8, 8, BarColour);
        break;
    case Apico:
        painter.drawPolygon(QPolygon({QPoint(22, 3), QPoint(28, 13), QPoint(16, 13)}));
        break;
    case Endo:
        painter.drawRect(20, 10, 4, 24);
        break;
    case Impaction:
        painter.setPen(QPen(line, 2));
        // No brush, or the ellipse would cover the tooth it surrounds.
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRect(3, 3, 38, 60));
        break;
    case Extraction:
        painter.setPen(QPen(line, 2));
        painter.drawLine(6, 6, 38, 60);
        painter.drawLine(38, 6, 6, 60);
        break;
    case Restoration:
        painter.drawRect(16, 40, 12, 10);
        break;
    case Pontic:
        painter.fillRect(0, 42, 8, 8, BarColour);
        painter.fillRect(36, 42, 8, 8, BarColour);
        break;
    default:
        break;
    }
    return glyph;
}

} // namespace

const QImage &TChartArtwork::Teeth()
{
    // A function's static variable is initialised once, even with several threads calling, and the
    // returned reference stays valid until the program ends.
    static const QImage image = Draw(TKind::Teeth);
    return image;
}

const QImage &TChartArtwork::Primary()
{
    static const QImage image = Draw(TKind::Primary);
    return image;
}

const QImage &TChartArtwork::Implants()
{
    static const QImage image = Draw(TKind::Implants);
    return image;
}

const QImage &TChartArtwork::Bridges()
{
    static const QImage image = Draw(TKind::Bridges);
    return image;
}

const QImage &TChartArtwork::Abutments()
{
    static const QImage image = Draw(TKind::Abutments);
    return image;
}

const QImage &TChartArtwork::Glyph(int index)
{
    // The first call draws all 22 glyphs, whichever index it asks for.
    static const std::array<QImage, 2 * GlyphsPerHalf> glyphs = [] {
        std::array<QImage, 2 * GlyphsPerHalf> all;
        for (int i = 0; i < 2 * GlyphsPerHalf; ++i)
            all[i] = DrawGlyph(i);
        return all;
    }();
    // An index out of range gets a null image, static so that the reference outlives the call.
    static const QImage none;
    return index >= 0 && index < 2 * GlyphsPerHalf ? glyphs[index] : none;
}
